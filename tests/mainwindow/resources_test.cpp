// The resources: menus, menu bar, strings, shortcuts, pixel art and the About texts.
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <string>
#include <vector>

#include "resources/command_ids.h"
#include "resources/resource_ids.h"

namespace zubrel::resources {
namespace {

using platform::ui::MenuItemResource;

// "id text" per item, "-" for a separator, a trailing " (grayed)" for a grayed item.
std::vector<std::string> Describe(const MenuItemResource& popup) {
    std::vector<std::string> items;
    for (const MenuItemResource& item : popup.children) {
        if (item.separator) {
            items.push_back("-");
            // A separator gives just the dash; its id and text are not looked at.
            continue;
        }
        // The UTF-16 text is narrowed unit by unit, which is enough for the plain ASCII labels
        // here. Id 40013 with the text "Import..." and the grayed flag becomes "40013 Import...
        // (grayed)".
        std::string text =
            std::to_string(item.id) + " " + std::string(item.text.begin(), item.text.end());
        if (item.grayed) {
            text += " (grayed)";
        }
        items.push_back(text);
    }
    return items;
}

// One expected popup: the menu's id, the popup's zero-based place in that menu, its title, and its
// items in the form Describe gives.
struct MenuCase {
    std::uint32_t menuId;
    int popup;
    std::string name;
    std::vector<std::string> items;
};

TEST(Resources, MenusHoldTheirItemsInOrder) {
    const std::vector<MenuCase> cases = {
        {102,
         0,
         "Edit",
         {"40016 New Key", "-", "40017 New String Value", "40018 New Binary Value",
          "40019 New DWORD Value", "40020 New Multi-String Value",
          "40051 New Expandable String Value", "-", "40041 Paste"}},
        {102, 1, "View", {"40021 Status Bar", "40022 Columns Headings"}},
        {102,
         2,
         "Tools",
         {"40013 Import... (grayed)", "40063 Find...", "-", "40003 About...", "-", "40015 Exit"}},
        {111,
         0,
         "TV1",
         {"40028 Delete", "40027 Rename", "-", "40014 Export...", "-", "40023 Copy Key Name", "-",
          "40032 Refresh"}},
        {111,
         1,
         "LV1",
         {"40038 Modify Binary Data", "-", "40028 Delete", "40027 Rename", "-", "40039 Cut",
          "40040 Copy", "-", "40032 Refresh"}},
        {111, 2, "LV2", {"40032 Refresh"}},
        {111, 3, "VIEW", {"40066 View Keys", "40067 View Values", "40068 View Both"}},
    };
    // The two assertions come before the indexing: a missing menu or too few popups ends the test
    // instead of reading past the end.
    for (const MenuCase& c : cases) {
        const platform::ui::MenuResource* menu = FindMenu(c.menuId);
        ASSERT_NE(menu, nullptr) << c.menuId;
        ASSERT_LT(c.popup, static_cast<int>(menu->popups.size())) << c.name;
        const MenuItemResource& popup = menu->popups[c.popup];
        EXPECT_EQ(std::string(popup.text.begin(), popup.text.end()), c.name);
        EXPECT_EQ(Describe(popup), c.items) << c.name;
    }
    // The table would not notice a popup it does not list, so the counts are checked too. An id
    // without a menu gives null.
    EXPECT_EQ(FindMenu(102)->popups.size(), 3u);
    EXPECT_EQ(FindMenu(111)->popups.size(), 4u);
    EXPECT_EQ(FindMenu(103), nullptr);
}

TEST(Resources, MenuBarHasTheThreeTextButtons) {
    const platform::ui::MenuBarResource* bar = FindMenuBar(kMainMenuBarId);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->menuId, kMainMenuId);
    ASSERT_EQ(bar->buttons.size(), 3u);
    const std::uint32_t ids[] = {40007, 40010, 40036};
    const std::u16string texts[] = {u"Edit", u"View", u"Tools"};
    // Each button must open the popup at its own position: Edit 0, View 1, Tools 2, the order the
    // popups have in menu 102.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bar->buttons[i].kind, platform::ui::MenuBarButtonKind::TextPopup);
        EXPECT_EQ(bar->buttons[i].id, ids[i]);
        EXPECT_EQ(bar->buttons[i].text, texts[i]);
        EXPECT_EQ(bar->buttons[i].popupIndex, i);
    }
}

TEST(Resources, StringsLoadIntoABufferOfTheGivenCapacity) {
    struct Case {
        std::uint32_t id;
        std::size_t capacity;
        std::u16string text;
    };
    // The capacity counts the closing null, as for a C buffer: 7 leaves room for six characters,
    // so "Zubrel Registry Editor" is cut to "Zubrel". Capacity 0 gives an empty text, and so does
    // id 2 with plenty of room.
    const std::vector<Case> cases = {
        {1, 100, u"Zubrel Registry Editor"},
        {3, 100, u"REGEDIT"},
        {302, 100, u"My Device"},
        {1, 7, u"Zubrel"},
        {302, 0, u""},
        {2, 100, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadString(c.id, c.capacity), c.text) << c.id << " " << c.capacity;
    }
}

// Ctrl+A and Ctrl+Q first, as the device has them; then the keys that give a keyboard every
// command of the pen. Ctrl+A and Delete leave a text field its own key.
TEST(Resources, ShortcutTableHoldsCtrlAAndCtrlQAndTheKeyboardRows) {
    using platform::ui::AcceleratorResource;
    // The columns are ctrl, key, command and textFieldFirst, the order in which the loop below
    // compares them.
    const std::vector<AcceleratorResource> expected = {
        {true, u'A', kCmdAbout, true},
        {true, u'Q', kCmdExit, false},
        {false, platform::ui::kVkDelete, kCmdDelete, true},
        {false, platform::ui::kVkF5, kCmdRefresh, false},
        {true, u'F', kCmdFind, false},
        {false, platform::ui::kVkF3, kCmdFindAgain, false},
    };
    const auto& table = FindAccelerators(kMainAcceleratorsId);
    // Equal sizes are required first, because the loop indexes the table by the expected rows.
    // Rows are compared by position, so a changed order fails as well.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(table[row].ctrl, expected[row].ctrl) << row;
        EXPECT_EQ(table[row].key, expected[row].key) << row;
        EXPECT_EQ(table[row].command, expected[row].command) << row;
        EXPECT_EQ(table[row].textFieldFirst, expected[row].textFieldFirst) << row;
    }
    EXPECT_TRUE(FindAccelerators(4).empty());
}

// Every 16 x 16 image of a strip has transparent (magenta) and drawn pixels.
void ExpectStrip(const char* const* xpm, int images, int size) {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on
    // with its next strip.
    const QImage strip(xpm);
    ASSERT_FALSE(strip.isNull());
    ASSERT_EQ(strip.width(), images * size);
    ASSERT_EQ(strip.height(), size);
    // qRgb sets full alpha and pixel() returns alpha too, so the background must be opaque
    // magenta; a pixel with alpha 0 would count as drawn.
    const QRgb magenta = qRgb(255, 0, 255);
    for (int image = 0; image < images; ++image) {
        int transparent = 0;
        int drawn = 0;
        for (int y = 0; y < size; ++y) {
            // Images lie side by side, so image 2 of a 16-pixel strip covers columns 32 to 47.
            for (int x = image * size; x < (image + 1) * size; ++x) {
                (strip.pixel(x, y) == magenta ? transparent : drawn) += 1;
            }
        }
        EXPECT_GT(transparent, 0) << "image " << image;
        // More than a quarter of the image must be drawn: over 64 of 256 pixels at size 16, over
        // 256 of 1024 at size 32.
        EXPECT_GT(drawn, size * size / 4) << "image " << image;
    }
}

TEST(Resources, BitmapsAreStripsOfSixteenPixelImages) {
    // Pairs a bitmap id with the number of images in its strip; 106 with 3 images must be 48
    // pixels wide and 16 high.
    const struct {
        std::uint32_t id;
        int images;
    } cases[] = {{106, 3}, {107, 6}, {109, 2}};
    for (const auto& c : cases) {
        // Adds the id to failures reported inside ExpectStrip, which knows the pixels but not the
        // bitmap they came from.
        SCOPED_TRACE(c.id);
        const platform::ui::BitmapResource* bitmap = FindBitmap(c.id);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->id, c.id);
        ExpectStrip(bitmap->xpm, c.images, kImageSize);
    }
    EXPECT_EQ(FindBitmap(108), nullptr);

    const IconResource* icon = FindIcon(kProgramIconId);
    ASSERT_NE(icon, nullptr);
    // An icon is checked as a strip of one image, once for each of its two sizes.
    ExpectStrip(icon->large, 1, 32);
    ExpectStrip(icon->small, 1, 16);
}

// Bitmap 139: a black X on white, a white margin on every side, strokes two or three pixels wide.
TEST(Resources, CloseGlyphIsABlackCrossOnWhite) {
    const platform::ui::BitmapResource* bitmap = FindBitmap(kCloseGlyphId);
    ASSERT_NE(bitmap, nullptr);
    const QImage glyph(bitmap->xpm);
    ASSERT_EQ(glyph.size(), QSize(kCloseGlyphSize, kCloseGlyphSize));
    const int last = kCloseGlyphSize - 1;
    auto black = [&](int x, int y) { return glyph.pixel(x, y) == qRgb(0, 0, 0); };
    // Goes through the glyph row by row and gathers the lengths of the black runs. A run is stored
    // at the white pixel that follows it, so a row of white, black, black, white gives one run of
    // 2. The right margin must be white, which closes the last run of a row.
    for (int y = 0; y <= last; ++y) {
        int run = 0;
        std::vector<int> runs;
        for (int x = 0; x <= last; ++x) {
            const QRgb pixel = glyph.pixel(x, y);
            // Any colour but pure black and white ends the test, so blended edge pixels are not
            // accepted.
            ASSERT_TRUE(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255)) << x << "," << y;
            if (x == 0 || y == 0 || x == last || y == last) {
                EXPECT_FALSE(black(x, y)) << "margin " << x << "," << y;
            }
            // The cross is the same seen in a mirror, either way.
            EXPECT_EQ(black(x, y), black(last - x, y));
            EXPECT_EQ(black(x, y), black(x, last - y));
            if (black(x, y)) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
        for (int width : runs) {
            EXPECT_TRUE(width == 2 || width == 3) << "row " << y;
        }
        // Every row but the first and the last must have black in it, so the strokes run without a
        // gap from margin to margin.
        EXPECT_EQ(runs.empty(), y == 0 || y == last) << "row " << y;
    }
    // These points show that the strokes reach the corners inside the margin and meet in the
    // middle. The two lower corners follow from the mirror checks above.
    EXPECT_TRUE(black(1, 1) && black(last - 1, 1) && black(last / 2, last / 2));
}

TEST(Resources, AboutTextIsTheNoticeAndLicenceWithCrLfLines) {
    const std::u16string_view text = FindText(kAboutTextId);
    // The length is in UTF-16 units, and the CR and LF of each line end count as one each.
    EXPECT_EQ(text.size(), 2266u);
    // Checks the pairing from both sides, so neither a lone LF nor a lone CR passes. The tests on
    // i come first in each condition and keep the neighbour's index inside the text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == u'\r') << i;
        }
        if (text[i] == u'\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == u'\n') << i;
        }
    }
    // 35 is the length of the sentence with its full stop, so the text must begin with exactly
    // these words.
    EXPECT_EQ(text.substr(0, 35), u"Zubrel Registry Editor is freeware.");
    EXPECT_NE(text.find(u"MIT License\r\n"), std::u16string_view::npos);
    EXPECT_NE(text.find(u"Permission is hereby granted, free of charge"),
              std::u16string_view::npos);
    EXPECT_TRUE(FindText(131).empty());
}

TEST(Resources, AboutLines) {
    const std::u16string_view version = AboutVersionLine();
    EXPECT_EQ(version.substr(0, 8), u"Version ");
    // The empty u"" in front joins with the macro's literal, so the version is compared as UTF-16
    // text.
    EXPECT_NE(version.find(u"" ZUBREL_VERSION), std::u16string_view::npos);
    // "for Pocket PC" has 13 characters and must be the end of the line, with nothing after the
    // version but this.
    EXPECT_EQ(version.substr(version.size() - 13), u"for Pocket PC");
    EXPECT_FALSE(AboutCreditLine1().empty());
    EXPECT_FALSE(AboutCreditLine2().empty());
    EXPECT_EQ(ProductPageUrl(), u"http://www.zubrel.example/Products");
}

}  // namespace
}  // namespace zubrel::resources
