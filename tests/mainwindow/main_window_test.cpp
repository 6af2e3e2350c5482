// The main window: first start, settings read at creation and saved at exit, the layout, the view
// commands and the Switch View popup.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QTest>

#include "editor_fixture.h"
#include "platform/clipboard/clipboard.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/status_bar.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using registry::REG_BINARY;
using registry::REG_DWORD;
using registry::REG_SZ;
using registry::RootKey;
using namespace resources;

// Reads the tick from the menu bar itself, so the tests can hold it against the window's flags and
// against what is really visible.
bool Ticked(MainWindow& window, std::uint32_t id) {
    return window.GetMenuBar()->IsItemChecked(id);
}

TEST_F(EditorTest, FirstStartWithoutSettingsKeyShowsTheDefaultsAndSavesNothing) {
    // The second run starts after the first has changed the view and exited. It would see other
    // defaults if the first had left something behind.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Start();
        // 14 is 2 + 4 + 8. The low two bits are the view mode (0 keys, 1 values, 2 both, 3
        // neither), 4 shows the status bar and 8 the column headings.
        EXPECT_EQ(Window().Flags(), 14u);
        EXPECT_EQ(Window().ClipboardFormat(),
                  platform::clipboard::RegisterFormat(u"Zubrel Registry Value"));
        EXPECT_NE(Window().ClipboardFormat(), 0u);
        EXPECT_TRUE(Tree().isVisible());
        EXPECT_TRUE(Values().isVisible());
        EXPECT_TRUE(Window().Status()->isVisible());
        EXPECT_TRUE(Values().ColumnHeadingsShown());
        EXPECT_TRUE(Ticked(Window(), kCmdStatusBar));
        EXPECT_TRUE(Ticked(Window(), kCmdColumnHeadings));
        EXPECT_EQ(Tree().SelectedNode(), Tree().TopNode());
        EXPECT_EQ(StatusText(), QStringLiteral("\\"));
        EXPECT_EQ(ChildLabels(Tree().TopNode()),
                  QStringList({"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                               "HKEY_USERS (not standard)"}));

        // View, status bar and selection are changed before the exit, so the empty registry
        // checked below shows that even altered settings are not saved while the settings key is
        // missing.
        Command(kCmdSwitchView);
        Command(kCmdStatusBar);
        TapNode(Node({"HKEY_CURRENT_USER"}));
        Exit();
        for (RootKey root : registry::kRootKeys) {
            // Starts at 1 so that the 0 expected below has to come from the query.
            std::uint32_t subkeys = 1;
            ASSERT_EQ(m_registry.Store().QueryKeyInfo(registry::RootHandle(root), &subkeys),
                      platform::ERROR_SUCCESS);
            EXPECT_EQ(subkeys, 0u);
            char16_t name[8];
            std::uint32_t units = 8;
            // Asking for the value at index 0 has to fail, which shows that the root holds no
            // values either.
            EXPECT_NE(m_registry.Store().EnumValue(registry::RootHandle(root), 0, name, &units),
                      platform::ERROR_SUCCESS);
        }
    }
}

TEST_F(EditorTest, ViewIsReadWhateverItsTypeAndWrittenBackAsFourBinaryBytes) {
    struct Case {
        const char* what;
        std::uint32_t type;
        Bytes stored;
        std::uint32_t flags;
        bool tree, list, statusBar, headings;
    };
    // Stored bytes and the flags they must give. Two bytes 09 00 overwrite the low half of the
    // default 14, whose high half is 0, so the result is 9: mode 1 plus the headings. Five bytes
    // are too many, and the default 14 stands. In 0x5A5A00F1 the low four bits are 0001, which
    // means values alone, no status bar and no headings.
    const Case cases[] = {
        {"values only, unknown bits kept", REG_BINARY, Word(0x5A5A00F1), 0x5A5A00F1, false, true,
         false, false},
        {"a REG_DWORD", REG_DWORD, Word(6), 6, true, true, true, false},
        {"two bytes replace the low half", REG_BINARY, {0x09, 0x00}, 9, false, true, false, true},
        {"mode 3 shows neither view", REG_BINARY, Word(15), 15, false, false, true, true},
        {"more than four bytes: the default",
         REG_BINARY,
         {1, 0, 0, 0, 0},
         14,
         true,
         true,
         true,
         true},
    };
    m_registry.CreateSettingsKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the value that the exit of the previous case wrote, so the cases do not depend
        // on one another.
        m_registry.SetSetting(u"View", c.type, c.stored);
        Start();
        EXPECT_EQ(Window().Flags(), c.flags);
        EXPECT_EQ(Tree().isVisible(), c.tree);
        EXPECT_EQ(Values().isVisible(), c.list);
        EXPECT_EQ(Window().Status()->isVisible(), c.statusBar);
        EXPECT_EQ(Ticked(Window(), kCmdStatusBar), c.statusBar);
        EXPECT_EQ(Values().ColumnHeadingsShown(), c.headings);
        EXPECT_EQ(Ticked(Window(), kCmdColumnHeadings), c.headings);
        Exit();
        // The type changes to REG_BINARY even where a REG_DWORD was read, and the unknown bits of
        // 0x5A5A00F1 come back unchanged. A value that was too long is overwritten with the
        // default.
        EXPECT_EQ(m_registry.Setting(u"View"), (StoredValue{REG_BINARY, Word(c.flags)}));
    }
}

TEST_F(EditorTest, SearchSettingsSurviveARun) {
    m_registry.CreateSettingsKey();
    // Stored as a REG_DWORD on purpose: the flags must be read from it and come back as four
    // binary bytes. The top bit is set to show that the full 32 bits survive.
    m_registry.SetSetting(u"FindFlags", REG_DWORD, Word(0x80000003));
    m_registry.SetSetting(u"FindString", REG_SZ, Utf16(u"Owner"));
    Start();
    EXPECT_EQ(Window().SearchFlags(), 0x80000003u);
    EXPECT_EQ(Window().FindText(), std::optional<std::u16string>(u"Owner"));
    Exit();
    EXPECT_EQ(m_registry.Setting(u"FindFlags"), (StoredValue{REG_BINARY, Word(0x80000003)}));
    EXPECT_EQ(m_registry.Setting(u"FindString"), (StoredValue{REG_SZ, Utf16(u"Owner")}));

    // An empty find text is saved as just its NUL; no find text at all deletes the value.
    Start();
    Window().SetFindText(u"");
    Exit();
    // The two zero bytes are one UTF-16 NUL, so an empty text stays distinct from a deleted value.
    EXPECT_EQ(m_registry.Setting(u"FindString"), (StoredValue{REG_SZ, {0, 0}}));
    Start();
    Window().SetFindText(std::nullopt);
    Exit();
    EXPECT_EQ(m_registry.Setting(u"FindString"), std::nullopt);
    EXPECT_EQ(m_registry.Setting(u"FindFlags"), (StoredValue{REG_BINARY, Word(0x80000003)}));
}

TEST_F(EditorTest, LastKeyIsNavigatedToAtStart) {
    struct Case {
        const char* what;
        std::optional<std::u16string> stored;
        QStringList selected;  // labels from "My Device"; empty: "My Device"
        bool nothingSelected;
        QString status;
        std::u16string lastKeyAfter;
    };
    // The prefix has 20 characters (two backslashes and an 18-letter root name), and 240 more make
    // 260, the shortest length that is refused. The assertion below guards this sum.
    const std::u16string tooLong = u"\\HKEY_LOCAL_MACHINE\\" + std::u16string(240, u'x');
    // Two kinds of failure behave differently. A path that is refused as a whole (unknown root,
    // too long) falls back to "My Device" and LastKey becomes a single backslash. A path with a
    // good root but a key that is not found leaves nothing selected, an empty status text and
    // LastKey as it was. Names must match in case: "hkey_local_machine" fails as a root and
    // "software" as a key.
    const Case cases[] = {
        {"an existing key",
         u"\\HKEY_LOCAL_MACHINE\\Software\\Apps",
         {"HKEY_LOCAL_MACHINE", "Software", "Apps"},
         false,
         "\\HKLM\\Software\\Apps",
         u"\\HKEY_LOCAL_MACHINE\\Software\\Apps"},
        {"a single backslash", u"\\", {}, false, "\\", u"\\"},
        {"none stored", std::nullopt, {}, false, "\\", u"\\"},
        {"an unknown root name", u"\\hkey_local_machine\\Software", {}, false, "\\", u"\\"},
        {"260 characters or more", tooLong, {}, false, "\\", u"\\"},
        {"a stale key",
         u"\\HKEY_LOCAL_MACHINE\\Software\\Missing\\Deeper",
         {},
         true,
         "",
         u"\\HKEY_LOCAL_MACHINE\\Software\\Missing\\Deeper"},
        {"a name of another case",
         u"\\HKEY_LOCAL_MACHINE\\software\\Apps",
         {},
         true,
         "",
         u"\\HKEY_LOCAL_MACHINE\\software\\Apps"},
    };
    m_registry.CreateKey(RootKey::HKEY_LOCAL_MACHINE, u"\\Software\\Apps");
    m_registry.CreateKey(RootKey::HKEY_LOCAL_MACHINE, u"\\Software\\Other");
    m_registry.CreateSettingsKey();
    ASSERT_EQ(tooLong.size(), 260u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored) {
            m_registry.SetSetting(u"LastKey", REG_SZ, Utf16(*c.stored));
        } else {
            // An earlier case has left a value here, so "none stored" needs it removed.
            m_registry.DeleteSetting(u"LastKey");
        }
        Start();
        if (c.nothingSelected) {
            EXPECT_EQ(Tree().SelectedNode(), nullptr);
            // The root was opened on the way to the key that could not be found, and it stays
            // open.
            EXPECT_TRUE(Node({"HKEY_LOCAL_MACHINE"})->isExpanded());
        } else {
            EXPECT_EQ(Tree().SelectedNode(), Node(c.selected));
            EXPECT_TRUE(Tree().SelectedNode()->isExpanded());
        }
        EXPECT_EQ(StatusText(), c.status);
        // Read before Exit, so it shows what the start itself left in the registry and not what is
        // saved at the end.
        EXPECT_EQ(m_registry.Setting(u"LastKey"), (StoredValue{REG_SZ, Utf16(c.lastKeyAfter)}));
        Exit();
    }
}

TEST_F(EditorTest, LayoutFollowsBothWorkedExamples) {
    Start();
    ASSERT_EQ(Window().size(), QSize(240, 268));
    // 268 rows less the 22 of the status bar put its top at 246. Both views start at -1 and are
    // 242 wide, so their side borders fall just outside the 240 columns.
    EXPECT_EQ(Window().Status()->geometry(), QRect(0, 246, 240, 22));
    EXPECT_EQ(Tree().geometry(), QRect(-1, 0, 242, 123));  // 247 rows: the tree gets 123
    // The list starts 4 rows below the tree's end (123 + 4 = 127) and ends at 248, two rows past
    // the top of the status bar.
    EXPECT_EQ(Values().geometry(), QRect(-1, 127, 242, 121));

    auto* findBar = new QWidget(&Window());
    Window().SetFindBar(findBar);
    // The find bar ends at 269, one row past the window, and pushes the status bar up to 239 - 22
    // = 217. The tree then gets 109 rows, half of 218, and the list starts at 109 + 4 = 113.
    EXPECT_EQ(findBar->geometry(), QRect(-1, 239, 242, 30));
    EXPECT_EQ(Window().Status()->geometry(), QRect(0, 217, 240, 22));
    EXPECT_EQ(Tree().geometry(), QRect(-1, 0, 242, 109));
    EXPECT_EQ(Values().geometry(), QRect(-1, 113, 242, 106));
    delete findBar;
    // Takes the find bar out of the layout again, so the figures below depend on the status bar
    // alone.
    Window().SetFindBar(nullptr);

    // Without the status bar the freed rows are split anew; the headings move nothing.
    Command(kCmdStatusBar);
    EXPECT_FALSE(Window().Status()->isVisible());
    EXPECT_FALSE(Ticked(Window(), kCmdStatusBar));
    EXPECT_EQ(Tree().geometry(), QRect(-1, 0, 242, 134));
    EXPECT_EQ(Values().geometry(), QRect(-1, 138, 242, 131));
    Command(kCmdColumnHeadings);
    EXPECT_FALSE(Values().ColumnHeadingsShown());
    EXPECT_FALSE(Ticked(Window(), kCmdColumnHeadings));
    EXPECT_EQ(Values().geometry(), QRect(-1, 138, 242, 131));
    // Hiding the status bar took 4 and hiding the headings took 8 from the default 14. What is
    // left is mode 2, both views.
    EXPECT_EQ(Window().Flags(), 2u);
}

TEST_F(EditorTest, ViewModeCommands) {
    struct Step {
        std::uint32_t command;
        std::uint32_t flags;
        bool tree, list;
    };
    // Each step starts from the state the one before it left, so the order matters. Switch View
    // goes from both to keys to values and back to both (14, 12, 13, 14), while the other three
    // commands set their mode directly. The bits 4 and 8 stay set throughout.
    const Step steps[] = {
        {kCmdSwitchView, 12, true, false}, {kCmdSwitchView, 13, false, true},
        {kCmdSwitchView, 14, true, true},  {kCmdViewKeys, 12, true, false},
        {kCmdViewBoth, 14, true, true},    {kCmdViewValues, 13, false, true},
    };
    Start();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        Command(step.command);
        EXPECT_EQ(Window().Flags(), step.flags);
        EXPECT_EQ(Tree().isVisible(), step.tree);
        EXPECT_EQ(Values().isVisible(), step.list);
    }
    // Values only: the list takes the whole space; the hidden tree keeps its last place.
    EXPECT_EQ(Values().geometry(), QRect(-1, 0, 242, 248));
    EXPECT_EQ(Tree().geometry(), QRect(-1, 0, 242, 123));
}

// Mode 3 shows neither view, and the step after it is mode 0: 15 becomes 12 with the bits for
// status bar and headings kept. The tree must also be laid out over the full space, not merely
// made visible.
TEST_F(EditorTest, SwitchViewFromStoredModeThreeGivesKeysOnly) {
    m_registry.CreateSettingsKey();
    m_registry.SetSetting(u"View", REG_BINARY, Word(15));
    Start();
    Command(kCmdSwitchView);
    EXPECT_EQ(Window().Flags(), 12u);
    EXPECT_TRUE(Tree().isVisible());
    EXPECT_EQ(Tree().geometry(), QRect(-1, 0, 242, 248));
}

TEST_F(EditorTest, SwitchViewArrowOpensTheViewPopupWithTheModeMarked) {
    struct Case {
        std::uint32_t startMode;
        std::uint32_t marked;  // 0: none
        std::uint32_t choice;
        std::uint32_t flags;
    };
    const Case cases[] = {{2, kCmdViewBoth, kCmdViewKeys, 12},
                          {1, kCmdViewValues, kCmdViewBoth, 14},
                          {3, 0, kCmdViewValues, 13}};
    m_registry.CreateSettingsKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startMode);
        // 12 keeps the status bar and headings on, and the start mode fills the low two bits.
        m_registry.SetSetting(u"View", REG_BINARY, Word(12 | c.startMode));
        Start();
        QAbstractButton* button = Window().GetMenuBar()->Button(kCmdSwitchView);
        ASSERT_NE(button, nullptr);
        QStringList marked;
        QRect popupRect;
        // The handler is set before the click that opens the menu. It copies the ticked texts and
        // the geometry while the menu is open, and its tap then makes the choice.
        test::OnPopupMenu([&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->isChecked()) {
                    marked.push_back(action->text());
                }
            }
            popupRect = menu->geometry();
            test::TapMenuItem(menu, c.choice);
        });
        // A click 3 pixels from the right edge lands on the arrow part of the button, which opens
        // the popup instead of switching the view.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 3, 5));
        Settle();
        const QStringList expected = c.marked == kCmdViewBoth     ? QStringList{"View Both"}
                                     : c.marked == kCmdViewValues ? QStringList{"View Values"}
                                                                  : QStringList{};
        EXPECT_EQ(marked, expected);
        // It opens upward, clear of the button.
        const QRect buttonRect = Window().GetMenuBar()->ButtonScreenRect(kCmdSwitchView);
        // QRect::bottom() is the last row inside the rectangle, so the menu may share one row with
        // the button but not reach further down.
        EXPECT_LE(popupRect.bottom(), buttonRect.top());
        EXPECT_EQ(Window().Flags(), c.flags);
        Exit();
    }
}

TEST_F(EditorTest, ShortcutsWorkWhereverTheFocusIs) {
    Start();
    // Focus is put on the list, away from the tree and the menu bar, to show that the shortcut
    // does not depend on them.
    Values().setFocus();
    QTest::keyClick(&Values(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_closed; }));
}

TEST_F(EditorTest, HelpRequestOpensTheMainTopic) {
    // The log has to exist before F1 is pressed. Comparing the whole list also catches a second
    // launch.
    test::LaunchLog log;
    Start();
    QTest::keyClick(&Tree(), Qt::Key_F1);
    Settle();
    EXPECT_EQ(log.Lines(), QStringList{"peghelp.exe file:zubhelp.htm#MAIN_CONTENTS"});
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
