// The Favorites sheet and "Add to Favorites", reached through the menu bar's Favorites button
// and driven as a person drives them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <functional>

#include "dialogs/add_favorite.h"
#include "dialogs/favorites_key.h"
#include "dialogs/favorites_sheet.h"
#include "editor_fixture.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/soft_input_panel.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::dialogs {
namespace {

using mainwindow::testing::EditorTest;
using mainwindow::testing::StoredValue;
using mainwindow::testing::Utf16;
using registry::REG_SZ;
using registry::RootKey;

// Drives the Favorites sheet and the Add to Favorites dialog with simulated taps and keys, then
// compares the rows, the tree selection, the status text and the registry. Favorites are REG_SZ
// values under one key of HKEY_CURRENT_USER, each name holding a full key path, so tests can seed
// and read them without the dialogs. Each test seeds the registry before Start(). To act on a
// dialog, the fixture first registers a callback and then clicks the button that opens it; the
// callback has to close the dialog before the test can go on.
constexpr RootKey kHkcu = RootKey::HKEY_CURRENT_USER;
constexpr int kOpenTab = 0;
constexpr int kAddRemoveTab = 1;

QStringList Rows(const FavoritesList* list) {
    QStringList rows;
    for (int row = 0; row < list->RowCount(); ++row) {
        rows.push_back(QString::fromStdU16String(list->RowName(row)));
    }
    return rows;
}

// An absent name gives nullopt, not indexOf's -1, so a caller can assert on the result and row 0
// still counts as found.
std::optional<int> RowNamed(const FavoritesList* list, const QString& name) {
    const int row = static_cast<int>(Rows(list).indexOf(name));
    return row < 0 ? std::nullopt : std::optional<int>(row);
}

// The message boxes shown on the screen while it lives.
class MessageBoxCount : public QObject {
  public:
    explicit MessageBoxCount(platform::ui::DeviceScreen& screen) {
        // Passing this as the context ends the connection when the counter is destroyed, so the
        // screen can outlive it.
        connect(&screen, &platform::ui::DeviceScreen::messageBoxShown, this, [this] { ++count; });
    }
    int count = 0;
};

void TapTab(FavoritesSheet* sheet, int tab) {
    // The tab's rectangle is in the tab bar's own coordinates, so the click goes to the bar and
    // not to the sheet.
    QTest::mouseClick(sheet->Tabs(), Qt::LeftButton, {}, sheet->Tabs()->tabRect(tab).center());
    QApplication::processEvents();
}

// A failed assertion here leaves this helper and not the calling test, which carries on without
// the tap.
void TapRow(FavoritesList* list, int row) {
    ASSERT_LT(row, list->RowCount());
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    // visualItemRect is relative to the viewport; a click sent to the list itself would be off by
    // the frame.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QApplication::processEvents();
}

void Tap(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
}

class FavoritesTest : public EditorTest {
  protected:
    void CreateFavoritesKey() { m_registry.CreateKey(kHkcu, kFavoritesSubpath); }
    void SetFavorite(std::u16string_view name, std::u16string_view path) {
        m_registry.SetValue(kHkcu, kFavoritesSubpath, name, REG_SZ, Utf16(path));
    }
    // Deletes through the device and past the dialogs, as another program would. The deletion is
    // checked with EXPECT, so the handle is closed even when it fails.
    void DeleteFavorite(std::u16string_view name) {
        platform::registry::KeyHandle key = platform::registry::kNullHandle;
        ASSERT_EQ(m_registry.Device().OpenKey(registry::RootHandle(kHkcu), kFavoritesSubpath, &key),
                  platform::ERROR_SUCCESS);
        EXPECT_EQ(m_registry.Device().DeleteValue(key, name), platform::ERROR_SUCCESS);
        m_registry.Device().CloseKey(key);
    }
    std::optional<StoredValue> Favorite(std::u16string_view name) const {
        return m_registry.Value(kHkcu, kFavoritesSubpath, name);
    }
    // The value names of the Favorites key, in the registry's order.
    QStringList StoredNames() const {
        QStringList names;
        platform::registry::KeyHandle key = platform::registry::kNullHandle;
        // A missing key and a key without values both give an empty list; a test that must tell
        // them apart has to ask KeyExists.
        if (m_registry.Device().OpenKey(registry::RootHandle(kHkcu), kFavoritesSubpath, &key) !=
            platform::ERROR_SUCCESS) {
            return names;
        }
        char16_t name[300];
        for (std::uint32_t index = 0;; ++index) {
            // The count goes in as the buffer's size and comes back as the name's length, so it
            // has to be set again for each value.
            std::uint32_t units = 300;
            // Any status but success ends the listing, whether the values have run out or a name
            // could not be read.
            if (m_registry.Device().EnumValue(key, index, name, &units, nullptr, nullptr,
                                              nullptr) != platform::ERROR_SUCCESS) {
                break;
            }
            names.push_back(QString::fromStdU16String(std::u16string(name, units)));
        }
        m_registry.Device().CloseKey(key);
        return names;
    }

    // Taps the Favorites button of the menu bar; `act` runs on the sheet once it is up and must
    // close it. Returns once the sheet has gone.
    void TapFavoritesButton(std::function<void(FavoritesSheet*)> act) {
        bool acted = false;
        // The callback has to be in place before the click, because the sheet is up by the time
        // control returns here.
        test::OnDialog<FavoritesSheet>([&](FavoritesSheet* sheet) {
            acted = true;
            act(sheet);
            if (sheet->IsRunning()) {
                ADD_FAILURE() << "the sheet did not close";
                // Closing a sheet the callback left open turns a forgotten close into a reported
                // failure and lets the waits below finish.
                sheet->EndDialog(0);
            }
        });
        QAbstractButton* button = Window().GetMenuBar()->Button(resources::kCmdFavorites);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
        // Waiting for the callback comes first: the main window is also in the foreground before
        // the sheet opens, so the second wait alone could succeed too early.
        EXPECT_TRUE(QTest::qWaitFor([&] { return acted; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_session->Screen().Foreground() == &Window(); }))
            << "the sheet is still open";
    }

    // On the sheet: "Add / Remove", "Add...", and `act` on "Add to Favorites", which must close
    // it. The sheet closes after it.
    void AddFromSheet(FavoritesSheet* sheet, std::function<void(AddFavoriteDialog*)> act) {
        TapTab(sheet, kAddRemoveTab);
        bool acted = false;
        test::OnDialog<AddFavoriteDialog>([&](AddFavoriteDialog* dialog) {
            acted = true;
            act(dialog);
            if (dialog->IsRunning()) {
                ADD_FAILURE() << "Add to Favorites did not close";
                dialog->EndDialog(0);
            }
        });
        Tap(sheet->AddRemovePage()->AddButton());
        // No wait is needed here, unlike in TapFavoritesButton: the tap on Add... comes back after
        // the dialog has run and closed.
        EXPECT_TRUE(acted);
        EXPECT_FALSE(sheet->IsRunning()) << "Add... closes the sheet";
    }

    // Takes a path with the root's full name, such as \HKEY_CURRENT_USER\Software, although the
    // status text shows the short form \HKCU\Software. Navigation finds the node and the tap then
    // selects it as a person would.
    void SelectKey(std::u16string_view fullKeyPath) {
        mainwindow::KeyNode* node = Tree().NavigateToFullKeyPath(fullKeyPath);
        ASSERT_NE(node, nullptr);
        TapNode(node);
    }
};

TEST_F(FavoritesTest, SheetTakesTheScreenOnOpenWithPenSizedTabsAndDoneClosesIt) {
    CreateFavoritesKey();
    SetFavorite(u"Apps", u"\\HKEY_CURRENT_USER");
    Start();
    platform::ui::SoftInputPanel* panel = m_session->Screen().InputPanel();
    // The panel is raised beforehand so that finding it down on the sheet proves that opening the
    // sheet lowered it.
    panel->SetUp(true);
    TapNode(Node({"HKEY_CURRENT_USER"}));
    const MessageBoxCount boxes(m_session->Screen());
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        EXPECT_EQ(m_session->Screen().TitleLabel()->text(), QStringLiteral("Favorites"));
        EXPECT_TRUE(m_session->Screen().DoneButton()->isVisible());
        EXPECT_FALSE(panel->IsUp());
        EXPECT_EQ(sheet->geometry(), m_session->Screen().ClientRect());
        // The sheet brings its own menu bar, and that bar has no Favorites button to open a second
        // sheet with.
        EXPECT_EQ(sheet->GetMenuBar()->Button(resources::kCmdFavorites), nullptr);

        QTabBar* tabs = sheet->Tabs();
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(kOpenTab), QStringLiteral("Open"));
        EXPECT_EQ(tabs->tabText(kAddRemoveTab), QStringLiteral("Add / Remove"));
        EXPECT_EQ(sheet->ActivePage(), sheet->OpenPage());
        // Along the bottom, each tab big enough to hit with the pen and to show its text.
        EXPECT_EQ(tabs->geometry().bottom(), sheet->height() - 1);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            const QRect rect = tabs->tabRect(tab);
            EXPECT_GE(rect.height(), 18);
            EXPECT_GE(rect.width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(tab)));
            EXPECT_TRUE(tabs->rect().contains(rect));
        }

        FavoritesOpenPage* open = sheet->OpenPage();
        ASSERT_NE(open->TitleLabel(), nullptr);
        EXPECT_EQ(open->TitleLabel()->text(), QStringLiteral("Favorites"));
        EXPECT_EQ(open->List()->geometry(), QRect(0, 25, 240, 222));
        EXPECT_EQ(open->List()->columnWidth(0), 225);
        EXPECT_TRUE(open->List()->header()->isHidden());
        EXPECT_EQ(Rows(open->List()), QStringList({"Apps"}));

        // Both pages exist from the start and a tab switch changes which one is visible, so the
        // pointer to the Open page stays good for the checks below.
        TapTab(sheet, kAddRemoveTab);
        FavoritesAddRemovePage* addRemove = sheet->AddRemovePage();
        EXPECT_EQ(sheet->ActivePage(), addRemove);
        EXPECT_TRUE(addRemove->isVisible());
        EXPECT_FALSE(open->isVisible());
        EXPECT_EQ(addRemove->TitleLabel()->text(), QStringLiteral("Favorites"));
        EXPECT_EQ(addRemove->List()->columnWidth(0), 202);
        EXPECT_TRUE(addRemove->List()->header()->isHidden());
        EXPECT_NE(addRemove->List()->frameShape(), QFrame::NoFrame);
        EXPECT_NE(addRemove->findChild<QLabel*>(), nullptr);
        EXPECT_EQ(addRemove->AddButton()->text(), QStringLiteral("Add..."));
        EXPECT_EQ(addRemove->RemoveButton()->text(), QStringLiteral("Remove"));
        EXPECT_TRUE(addRemove->List()->geometry().right() < sheet->width());
        EXPECT_TRUE(addRemove->RemoveButton()->geometry().bottom() < tabs->geometry().top());

        TapTab(sheet, kOpenTab);
        EXPECT_EQ(sheet->ActivePage(), open);
        // The Done button belongs to the screen and acts on whichever dialog is in front, here the
        // sheet.
        Tap(m_session->Screen().DoneButton());
        EXPECT_FALSE(sheet->IsRunning());
    });
    EXPECT_EQ(boxes.count, 0);
    // Opening the sheet, switching pages and leaving with Done moves neither the tree selection
    // nor any stored favorite.
    EXPECT_EQ(StatusText(), QStringLiteral("\\HKCU"));
    EXPECT_EQ(StoredNames(), QStringList({"Apps"}));
}

TEST_F(FavoritesTest, AddProposesTheKeysOwnNameAndShowsItsPathReadOnly) {
    CreateFavoritesKey();
    m_registry.CreateKey(kHkcu, u"\\ControlPanel\\Owner");
    struct Case {
        std::u16string select;
        QString name;
        QString path;
    };
    // The proposed name is the last part of the path. A root key proposes its own name, and the
    // lone backslash has no last part, so its name is empty.
    const Case cases[] = {
        {u"\\HKEY_CURRENT_USER\\ControlPanel\\Owner", "Owner",
         "\\HKEY_CURRENT_USER\\ControlPanel\\Owner"},
        {u"\\HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE", "\\HKEY_LOCAL_MACHINE"},
        {u"\\", "", "\\"},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        SelectKey(c.select);
        TapFavoritesButton([&](FavoritesSheet* sheet) {
            AddFromSheet(sheet, [&](AddFavoriteDialog* dialog) {
                EXPECT_EQ(m_session->Screen().TitleLabel()->text(),
                          QStringLiteral("Add to Favorites"));
                // A failed assertion inside a callback returns from the callback alone;
                // AddFromSheet then closes the dialog, so the test does not hang.
                ASSERT_NE(dialog->TitleLabel(), nullptr);
                EXPECT_EQ(dialog->TitleLabel()->text(), QStringLiteral("Add to Favorites"));
                EXPECT_TRUE(m_session->Screen().DoneButton()->isVisible());
                EXPECT_EQ(dialog->NameEdit()->text(), c.name);
                EXPECT_EQ(dialog->PathEdit()->text(), c.path);
                EXPECT_TRUE(dialog->PathEdit()->isReadOnly());
                // AddFromSheet also expects the sheet to be gone afterwards, so each pass shows
                // that cancelling the dialog closes the sheet behind it too.
                Tap(dialog->CancelButton());
                EXPECT_FALSE(dialog->IsRunning());
            });
        });
    }
    EXPECT_TRUE(StoredNames().isEmpty());
}

TEST_F(FavoritesTest, OkAndDoneStoreTheFavoriteAndReplaceOneOfTheSameNameWithoutAQuestion) {
    CreateFavoritesKey();
    // Differs from the name the dialog will propose in case alone, and holds another path, so that
    // a replacement can be seen.
    SetFavorite(u"OWNER", u"\\HKEY_LOCAL_MACHINE\\Old");
    m_registry.CreateKey(kHkcu, u"\\ControlPanel\\Owner");
    m_registry.CreateKey(kHkcu, u"\\Software\\Apps");
    Start();
    const MessageBoxCount boxes(m_session->Screen());

    SelectKey(u"\\HKEY_CURRENT_USER\\ControlPanel\\Owner");
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        AddFromSheet(sheet, [&](AddFavoriteDialog* dialog) {
            Tap(dialog->OkButton());
            EXPECT_FALSE(dialog->IsRunning());
        });
    });
    EXPECT_EQ(Favorite(u"Owner"),
              (StoredValue{REG_SZ, Utf16(u"\\HKEY_CURRENT_USER\\ControlPanel\\Owner")}));
    // Value names match without regard to case: the new path went into the existing value, which
    // keeps its old spelling, and no second entry appears.
    EXPECT_EQ(StoredNames(), QStringList({"OWNER"}));

    // Done does what OK does; the name typed is the one stored.
    SelectKey(u"\\HKEY_CURRENT_USER\\Software\\Apps");
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        AddFromSheet(sheet, [&](AddFavoriteDialog* dialog) {
            // Selecting the proposed name first makes the typed text replace it instead of adding
            // to it.
            dialog->NameEdit()->selectAll();
            QTest::keyClicks(dialog->NameEdit(), QStringLiteral("My apps"));
            Tap(m_session->Screen().DoneButton());
            EXPECT_FALSE(dialog->IsRunning());
        });
    });
    EXPECT_EQ(Favorite(u"My apps"),
              (StoredValue{REG_SZ, Utf16(u"\\HKEY_CURRENT_USER\\Software\\Apps")}));
    EXPECT_EQ(boxes.count, 0);
}

// A path cut short would name another key, or none: the whole path is stored and opened. The
// name is what the field holds, at most 129 characters.
TEST_F(FavoritesTest, LongPathIsStoredWholeAndOpensItsKey) {
    CreateFavoritesKey();
    const std::u16string prefix = u"\\HKEY_CURRENT_USER\\Software\\";
    // The prefix is 28 characters long, so 112 letters bring the whole path to exactly 140.
    const std::u16string keyName(140 - prefix.size(), u'k');
    const std::u16string path = prefix + keyName;
    ASSERT_EQ(path.size(), 140u);
    m_registry.CreateKey(kHkcu, u"\\Software\\" + keyName);
    // A decoy: its path is 28 + 110 = 138 characters, the beginning of the real one. A path cut to
    // that length would open an existing but wrong key and not simply fail.
    m_registry.CreateKey(kHkcu, u"\\Software\\" + keyName.substr(0, 110));
    Start();
    SelectKey(path);
    // Longer than the name field accepts, so the stored name below shows where the field stops
    // taking keys.
    const QString typed(135, QLatin1Char('n'));
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        AddFromSheet(sheet, [&](AddFavoriteDialog* dialog) {
            EXPECT_EQ(dialog->PathEdit()->text(), QString::fromStdU16String(path));
            dialog->NameEdit()->selectAll();
            QTest::keyClicks(dialog->NameEdit(), typed);
            Tap(dialog->OkButton());
        });
    });
    const std::u16string stored(kFavoriteNameLength, u'n');
    EXPECT_EQ(StoredNames(), QStringList({QString::fromStdU16String(stored)}));
    EXPECT_EQ(Favorite(stored), (StoredValue{REG_SZ, Utf16(path)}));

    // Moves the selection off the long key; otherwise the final checks would pass even if the
    // favorite opened nothing.
    TapNode(Node({}));
    EXPECT_EQ(StatusText(), QStringLiteral("\\"));
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        FavoritesList* list = sheet->OpenPage()->List();
        ASSERT_EQ(list->RowCount(), 1);
        TapRow(list, 0);
        EXPECT_FALSE(sheet->IsRunning());
    });
    EXPECT_EQ(Tree().LocationOf(Tree().SelectedNode()),
              (registry::KeyLocation{kHkcu, u"\\Software\\" + keyName}));
    EXPECT_EQ(StatusText(), QString::fromStdU16String(u"\\HKCU\\Software\\" + keyName));
}

// Listed in the registry's order (newest first) up to a name too long to read, shown sorted.
TEST_F(FavoritesTest, BothPagesListTheFavoritesSortedByNameEachTimeTheyBecomeActive) {
    CreateFavoritesKey();
    SetFavorite(u"zeta", u"\\HKEY_CURRENT_USER");
    // This name is too long to read and stops the listing. Newest first the order is C, a, Device,
    // b and then this one, so zeta, which is older, is not shown.
    SetFavorite(std::u16string(260, u'x'), u"\\HKEY_CURRENT_USER");
    SetFavorite(u"b", u"\\HKEY_LOCAL_MACHINE\\Software");
    SetFavorite(u"Device", u"\\");
    // A path of over 300 characters does not keep its favorite out of the list; the length of the
    // name is what ends the listing.
    SetFavorite(u"a", u"\\HKEY_LOCAL_MACHINE\\" + std::u16string(300, u'p'));
    SetFavorite(u"C", u"\\HKEY_CLASSES_ROOT");
    Start();
    TapNode(Node({"HKEY_LOCAL_MACHINE"}));
    // Sorted without regard to case: by character code, C would come before a.
    const QStringList sorted{"a", "b", "C", "Device"};
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        for (FavoritesList* list : {sheet->OpenPage()->List(), sheet->AddRemovePage()->List()}) {
            // The Open page is active when the sheet appears, so just the second list needs its
            // tab tapped before it is filled.
            if (list == sheet->AddRemovePage()->List()) {
                TapTab(sheet, kAddRemoveTab);
            }
            EXPECT_EQ(Rows(list), sorted);
            for (int row = 0; row < list->RowCount(); ++row) {
                // Row 3 is Device, the one favorite here whose path is the lone backslash.
                EXPECT_EQ(list->RowShowsDevice(row), row == 3) << row;
            }
        }
        // Another program adds one while the sheet is up: the next page to show lists it.
        SetFavorite(u"B2", u"\\HKEY_USERS");
        // The page already showing keeps its rows; lists are filled when a page becomes active,
        // not when the registry changes.
        EXPECT_EQ(Rows(sheet->AddRemovePage()->List()), sorted);
        TapTab(sheet, kOpenTab);
        EXPECT_EQ(Rows(sheet->OpenPage()->List()), QStringList({"a", "b", "B2", "C", "Device"}));
        // B2 has pushed Device from row 3 to row 4. Opening it selects the top node, although the
        // tree stood on HKEY_LOCAL_MACHINE.
        TapRow(sheet->OpenPage()->List(), 4);
        EXPECT_FALSE(sheet->IsRunning());
    });
    EXPECT_EQ(Tree().SelectedNode(), Tree().TopNode());
    EXPECT_EQ(StatusText(), QStringLiteral("\\"));
}

TEST_F(FavoritesTest, FavoriteWhoseKeyOrValueIsGoneOnlyClosesTheSheet) {
    CreateFavoritesKey();
    SetFavorite(u"gone", u"\\HKEY_CURRENT_USER\\Missing\\Deeper");
    // Points at a key that exists, so if the tap used a path remembered from the listing, the tree
    // would move to \HKCU and the status check would fail.
    SetFavorite(u"deleted", u"\\HKEY_CURRENT_USER");
    m_registry.CreateKey(kHkcu, u"\\Software");
    Start();
    const MessageBoxCount boxes(m_session->Screen());
    SelectKey(u"\\HKEY_CURRENT_USER\\Software");

    // Another program deletes the favourite between the listing and the tap: no navigation.
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        FavoritesList* list = sheet->OpenPage()->List();
        ASSERT_TRUE(RowNamed(list, "deleted"));
        DeleteFavorite(u"deleted");
        // The row is still on show after the deletion, because the list is not refreshed while its
        // page stays active.
        TapRow(list, *RowNamed(list, "deleted"));
        EXPECT_FALSE(sheet->IsRunning());
    });
    EXPECT_EQ(StatusText(), QStringLiteral("\\HKCU\\Software"));

    // A key that is no longer there: the levels found stay expanded and no node is selected.
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        FavoritesList* list = sheet->OpenPage()->List();
        EXPECT_EQ(Rows(list), QStringList({"gone"}));
        // Enter on the focused row opens it as a tap does.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_FALSE(sheet->IsRunning());
    });
    EXPECT_EQ(Tree().SelectedNode(), nullptr);
    EXPECT_TRUE(Node({"HKEY_CURRENT_USER"})->isExpanded());
    // The status text reads the same with no selection as with the top node selected; the null
    // check on SelectedNode is what tells them apart.
    EXPECT_EQ(StatusText(), QStringLiteral("\\"));
    EXPECT_EQ(boxes.count, 0);
}

TEST_F(FavoritesTest, RemoveIsEnabledOnlyWhileARowHasTheFocus) {
    CreateFavoritesKey();
    for (const char16_t* name : {u"a", u"b", u"c"}) {
        SetFavorite(name, u"\\HKEY_CURRENT_USER");
    }
    Start();
    const MessageBoxCount boxes(m_session->Screen());
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        TapTab(sheet, kAddRemoveTab);
        FavoritesAddRemovePage* page = sheet->AddRemovePage();
        FavoritesList* list = page->List();
        QPushButton* remove = page->RemoveButton();
        EXPECT_FALSE(remove->isEnabled());
        // Qt ignores a click on a disabled button, so no row may go here.
        Tap(remove);
        EXPECT_EQ(Rows(list), QStringList({"a", "b", "c"}));

        TapRow(list, 1);
        EXPECT_TRUE(remove->isEnabled());
        Tap(remove);
        EXPECT_EQ(Rows(list), QStringList({"a", "c"}));
        // The registry lists newest first and the page sorts by name, so the same two favorites
        // appear in opposite orders.
        EXPECT_EQ(StoredNames(), QStringList({"c", "a"}));
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_TRUE(list->hasFocus());
        // The list keeps the keyboard focus but no row has it, so a second tap on Remove cannot
        // delete the neighbour that moved up.
        EXPECT_FALSE(list->FocusedRow().has_value());
        EXPECT_TRUE(sheet->IsRunning()) << "Remove leaves the sheet open";

        // The keyboard gives a row the focus as a tap does.
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_TRUE(remove->isEnabled());
        // Row 1 is now c, since b has gone and the rows below it moved up.
        TapRow(list, 1);
        Tap(remove);
        EXPECT_EQ(Rows(list), QStringList({"a"}));
        EXPECT_FALSE(remove->isEnabled());

        // The page shown again lists the registry afresh, with nothing focused.
        TapTab(sheet, kOpenTab);
        TapTab(sheet, kAddRemoveTab);
        EXPECT_EQ(Rows(list), QStringList({"a"}));
        EXPECT_FALSE(remove->isEnabled());
        Tap(m_session->Screen().DoneButton());
    });
    EXPECT_EQ(StoredNames(), QStringList({"a"}));
    EXPECT_EQ(boxes.count, 0);
}

TEST_F(FavoritesTest, WithoutTheFavoritesKeyTheListsAreEmptyAndAddStoresNothing) {
    // Makes the settings key but not the Favorites key, whose absence is checked again at the end.
    m_registry.CreateSettingsKey();
    Start();
    const MessageBoxCount boxes(m_session->Screen());
    TapNode(Node({"HKEY_CURRENT_USER"}));
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        EXPECT_EQ(sheet->OpenPage()->List()->RowCount(), 0);
        AddFromSheet(sheet, [&](AddFavoriteDialog* dialog) {
            // The sheet is still alive behind the dialog, so its page can be inspected from within
            // the inner callback.
            EXPECT_EQ(sheet->AddRemovePage()->List()->RowCount(), 0);
            EXPECT_FALSE(sheet->AddRemovePage()->RemoveButton()->isEnabled());
            // OK closes the dialog as usual with nowhere to store the favorite; it neither creates
            // the key nor shows a message.
            Tap(dialog->OkButton());
            EXPECT_FALSE(dialog->IsRunning());
        });
    });
    EXPECT_FALSE(m_registry.KeyExists(kHkcu, kFavoritesSubpath));
    EXPECT_EQ(boxes.count, 0);
}

// The input panel stays up for typing the name; F1 opens the dialog's help topic, while the
// sheet has none.
TEST_F(FavoritesTest, AddDialogKeepsTheInputPanelAndHasItsHelpTopic) {
    // Set up before any F1 is pressed, so that it catches a launch from the sheet as well as one
    // from the dialog.
    test::LaunchLog log;
    CreateFavoritesKey();
    Start();
    platform::ui::SoftInputPanel* panel = m_session->Screen().InputPanel();
    TapFavoritesButton([&](FavoritesSheet* sheet) {
        QTest::keyClick(sheet->OpenPage()->List(), Qt::Key_F1);
        QApplication::processEvents();
        TapTab(sheet, kAddRemoveTab);
        // Opening the sheet lowers the panel, so it has to be raised here, before Add..., to show
        // that the dialog leaves it up.
        Tap(m_session->Screen().InputPanelButton());
        ASSERT_TRUE(panel->IsUp());
        AddFromSheet(sheet, [&](AddFavoriteDialog* dialog) {
            EXPECT_TRUE(panel->IsUp());
            EXPECT_TRUE(dialog->NameEdit()->hasFocus());
            QTest::keyClick(dialog->NameEdit(), Qt::Key_F1);
            QApplication::processEvents();
            // The key on the panel has to reach the name field, which must therefore keep the
            // focus while the panel is tapped.
            Tap(panel->Key("a"));
            EXPECT_EQ(dialog->NameEdit()->text(), QStringLiteral("a"));
            Tap(dialog->CancelButton());
        });
    });
    // F1 was pressed twice but one launch is logged: the press on the sheet started nothing.
    EXPECT_EQ(log.Lines(), QStringList({"peghelp.exe file:zubhelp.htm#favorites"}));
    EXPECT_TRUE(StoredNames().isEmpty());
}

}  // namespace
}  // namespace zubrel::dialogs
