// Every command of the command table from the main window with the keyboard alone: not one
// mouse event, and after each command the registry holds what that command must leave.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "dialogs/favorites_sheet.h"
#include "editor_fixture.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/message_box.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using registry::RootKey;
using test::Ctrl;
using test::Key;
using test::Type;
using namespace resources;

constexpr RootKey kHklm = RootKey::HKEY_LOCAL_MACHINE;
constexpr Qt::Key kDown = Qt::Key_Down;

// Counts the mouse events that reach any object while it lives.
class MouseCounter : public QObject {
  public:
    MouseCounter() { qApp->installEventFilter(this); }
    ~MouseCounter() override { qApp->removeEventFilter(this); }
    int Count() const { return m_count; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (dynamic_cast<QMouseEvent*>(event) != nullptr) {
            ++m_count;
        }
        return false;
    }

  private:
    int m_count = 0;
};

class KeyboardWalkTest : public EditorTest {
  protected:
    void Keys(const std::vector<test::Stroke>& strokes) { test::PressKeys(strokes); }

    // Tab, or Shift+Tab, until `target` has the focus.
    void TabTo(QWidget* target, bool back = false) {
        for (int step = 0; step < 8 && !target->hasFocus(); ++step) {
            Keys({back ? Key(Qt::Key_Backtab) : Key(Qt::Key_Tab)});
        }
        ASSERT_TRUE(target->hasFocus()) << target->metaObject()->className();
    }

    // The menu bar's popup (Edit 0, View 1, Tools 2) with the item `downs` below the first.
    std::vector<test::Stroke> MenuBarItem(int button, int downs) {
        std::vector<test::Stroke> keys{Key(Qt::Key_F10)};
        keys.insert(keys.end(), static_cast<std::size_t>(button), Key(Qt::Key_Right));
        keys.push_back(Key(Qt::Key_Return));
        keys.insert(keys.end(), static_cast<std::size_t>(downs), Key(kDown));
        keys.push_back(Key(Qt::Key_Return));
        return keys;
    }

    // The tap-and-hold menu of the focused view, the item `downs` below the first enabled one.
    std::vector<test::Stroke> MenuKeyItem(int downs) {
        std::vector<test::Stroke> keys{Key(Qt::Key_Menu)};
        keys.insert(keys.end(), static_cast<std::size_t>(downs), Key(kDown));
        keys.push_back(Key(Qt::Key_Return));
        return keys;
    }

    // `first`, then `then`: in one run of keys, for a dialog that `first` opens takes `then`.
    static std::vector<test::Stroke> Then(std::vector<test::Stroke> first,
                                          const std::vector<test::Stroke>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    }

    std::optional<StoredValue> AppsValue(const char16_t* name) {
        return m_registry.Value(kHklm, u"\\Software\\Apps", name);
    }
    std::optional<StoredValue> ZedValue(const char16_t* name) {
        return m_registry.Value(kHklm, u"\\Software\\Zed", name);
    }
    ViewFlags Mode() { return ViewMode(Window().Flags()); }
};

TEST_F(KeyboardWalkTest, EveryCommandByKeyboardAlone) {
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Name", registry::REG_SZ, Utf16(u"Pocket"));
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Blob", registry::REG_BINARY, {1, 2});
    m_registry.CreateKey(kHklm, u"\\Software\\Zed");
    m_registry.CreateKey(RootKey::HKEY_CURRENT_USER,
                         u"\\Software\\Zubrel\\Registry Editor\\Favorites");
    Start();
    const MouseCounter mice;
    const auto text = [](const char16_t* s) { return StoredValue{registry::REG_SZ, Utf16(s)}; };

    // The focus opens on the list; Tab reaches the tree, the arrows go down to Apps.
    TabTo(&Tree());
    Keys({Key(kDown), Key(kDown), Key(kDown), Key(Qt::Key_Right), Key(kDown), Key(Qt::Key_Right),
          Key(kDown)});
    ASSERT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\Apps"));

    // View: Status Bar (40021) and Columns Headings (40022).
    Keys(MenuBarItem(1, 0));
    EXPECT_EQ(Window().Flags() & kStatusBarShown, 0u);
    Keys(MenuBarItem(1, 0));
    EXPECT_NE(Window().Flags() & kStatusBarShown, 0u);
    Keys(MenuBarItem(1, 1));
    EXPECT_EQ(Window().Flags() & kColumnHeadingsShown, 0u);

    // Switch View (500) and its popup: View Keys, View Values, View Both (40066 to 40068).
    Keys({Key(Qt::Key_F10), Key(Qt::Key_Left), Key(Qt::Key_Return)});
    EXPECT_EQ(Mode(), kKeysOnly);
    for (const auto& [downs, mode] : {std::pair(2, kValuesOnly), std::pair(3, kKeysAndValues),
                                      std::pair(1, kKeysOnly), std::pair(3, kKeysAndValues)}) {
        std::vector<test::Stroke> keys{Key(Qt::Key_F10), Key(Qt::Key_Left), Key(kDown)};
        keys.insert(keys.end(), static_cast<std::size_t>(downs), Key(kDown));
        keys.push_back(Key(Qt::Key_Return));
        Keys(keys);
        EXPECT_EQ(Mode(), mode) << downs;
    }
    TabTo(&Tree());
    ASSERT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\Apps"));

    // Edit: New Key (40016), named in its label edit.
    Keys(Then(MenuBarItem(0, 0), {Type("Child"), Key(Qt::Key_Return)}));
    EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\Apps\\Child"));
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Software\\Apps\\New key"));
    Keys({Key(Qt::Key_Left)});
    ASSERT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\Apps"));

    // The five New value items (40017 to 40020, 40051), each editor confirmed with Return (the
    // multi-string one, where Return starts a line, with Tab and Return on OK).
    Keys(Then(MenuBarItem(0, 1), {Type("text"), Key(Qt::Key_Return)}));
    EXPECT_EQ(AppsValue(u"New Value #1"), text(u"text"));
    TabTo(&Tree(), true);
    Keys(Then(MenuBarItem(0, 2), {Type("0A 0B"), Key(Qt::Key_Return)}));
    EXPECT_EQ(AppsValue(u"New Value #2"), (StoredValue{registry::REG_BINARY, {0x0A, 0x0B}}));
    TabTo(&Tree(), true);
    Keys(Then(MenuBarItem(0, 3), {Type("42"), Key(Qt::Key_Return)}));
    EXPECT_EQ(AppsValue(u"New Value #3"), (StoredValue{registry::REG_DWORD, Word(42)}));
    TabTo(&Tree(), true);
    Keys(Then(MenuBarItem(0, 4), {Type("a"), Key(Qt::Key_Tab), Key(Qt::Key_Return)}));
    EXPECT_EQ(AppsValue(u"New Value #4"), (StoredValue{registry::REG_MULTI_SZ, {0x61, 0}}));
    TabTo(&Tree(), true);
    Keys(Then(MenuBarItem(0, 5), {Type("%x%"), Key(Qt::Key_Return)}));
    EXPECT_EQ(AppsValue(u"New Value #5"), (StoredValue{registry::REG_EXPAND_SZ, Utf16(u"%x%")}));

    // Refresh (40032) from the list: the rows are read again.
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Later", registry::REG_SZ, Utf16(u"l"));
    TabTo(&Values());
    Keys({Key(Qt::Key_F5)});
    EXPECT_TRUE(RowNames().contains("Later"));

    // Copy (40040) of "Name" from its menu; Paste (40041), the Edit popup's last item, in Zed.
    Keys({Key(Qt::Key_Home), Key(kDown), Key(kDown)});
    ASSERT_EQ(Values().FocusedRow(), Values().FindRow(u"Name"));
    Keys(MenuKeyItem(4));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\"Name\"=\"Pocket\""));
    TabTo(&Tree());
    Keys({Key(kDown), Key(kDown)});
    ASSERT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\Zed"));
    Keys({Key(Qt::Key_F10), Key(Qt::Key_Return), Key(Qt::Key_Up), Key(Qt::Key_Return)});
    EXPECT_EQ(ZedValue(u"Name"), text(u"Pocket"));

    // Cut (40039) takes it out of Zed; Paste puts it back; Rename (40027) and Delete (40028)
    // from the row's menu and the Delete key.
    TabTo(&Values());
    Keys({Key(Qt::Key_Home)});
    Keys(MenuKeyItem(3));
    EXPECT_FALSE(ZedValue(u"Name").has_value());
    TabTo(&Tree(), true);
    Keys({Key(Qt::Key_F10), Key(Qt::Key_Return), Key(Qt::Key_Up), Key(Qt::Key_Return)});
    EXPECT_EQ(ZedValue(u"Name"), text(u"Pocket"));
    TabTo(&Values());
    Keys({Key(Qt::Key_Home)});
    Keys(MenuKeyItem(2));
    Keys({Type("Title"), Key(Qt::Key_Return)});
    EXPECT_EQ(ZedValue(u"Title"), text(u"Pocket"));
    EXPECT_FALSE(ZedValue(u"Name").has_value());
    Keys({Key(Qt::Key_Home), Key(Qt::Key_Delete), Key(Qt::Key_Return)});
    EXPECT_FALSE(ZedValue(u"Title").has_value());

    // Modify Binary Data (40038), the first item of the row's menu, on Apps' "Blob".
    TabTo(&Tree(), true);
    Keys({Key(Qt::Key_Up), Key(Qt::Key_Up)});
    ASSERT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\Apps"));
    TabTo(&Values());
    Keys({Key(Qt::Key_Home)});
    Keys(Then(MenuKeyItem(0), {Ctrl(Qt::Key_A), Type("FF"), Key(Qt::Key_Return)}));
    EXPECT_EQ(AppsValue(u"Blob"), (StoredValue{registry::REG_BINARY, {0xFF}}));

    // The tree's menu: Copy Key Name (40023) and Export... (40014) into a file typed in the save
    // dialog, its "Finished" answered with Return.
    TabTo(&Tree(), true);
    Keys(MenuKeyItem(3));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Apps"));
    const QString exported = m_registry.Folder() + QStringLiteral("/apps.reg");
    Keys(Then(MenuKeyItem(2), {Type(exported), Key(Qt::Key_Return), Key(Qt::Key_Return)}));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(file.readAll().constData()))
                    .contains(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Apps]")));

    // Find... (40063) for data "Pocket", the Data box ticked with Space; the find bar's Find
    // Next (40064) and its close button (40065) reached with Tab.
    Keys({Ctrl(Qt::Key_F), Type("Pocket"), Key(Qt::Key_Tab), Key(Qt::Key_Tab), Key(Qt::Key_Tab),
          Key(Qt::Key_Space), Key(Qt::Key_Return)});
    ASSERT_NE(Window().FindBar(), nullptr);
    EXPECT_EQ(Window().SearchFlags() & 0xF, 4u);
    EXPECT_EQ(Values().FocusedRow(), Values().FindRow(u"Name"));
    QList<QAbstractButton*> bar = Window().FindBar()->findChildren<QAbstractButton*>();
    ASSERT_EQ(bar.size(), 3);
    // Nothing after the match: the end-of-search box, answered with Return.
    bool ended = false;
    test::OnMessageBox([&](platform::ui::MessageBoxWidget* box) {
        ended = box->Text().startsWith(QStringLiteral("Finished searching"));
        Keys({Key(Qt::Key_Return)});
    });
    TabTo(bar[0]);
    Keys({Key(Qt::Key_Return)});
    QTest::qWait(30);
    EXPECT_TRUE(ended);
    EXPECT_EQ(m_session->Screen().ActiveMessageBox(), nullptr);
    TabTo(bar[0]);
    Keys({Key(Qt::Key_Tab), Key(Qt::Key_Tab), Key(Qt::Key_Space)});
    QTest::qWait(20);
    EXPECT_EQ(Window().FindBar(), nullptr);

    // Favorites (101), the menu bar's fourth button: "Add / Remove" with Ctrl+Tab, "Add..."
    // with Space, the proposed name stored with Return.
    TabTo(&Tree());
    test::OnDialog<dialogs::FavoritesSheet>([this](dialogs::FavoritesSheet* sheet) {
        Keys({Ctrl(Qt::Key_Tab)});
        TabTo(sheet->AddRemovePage()->AddButton());
        Keys({Key(Qt::Key_Space), Key(Qt::Key_Return)});
    });
    Keys({Key(Qt::Key_F10), Key(Qt::Key_Left), Key(Qt::Key_Left), Key(Qt::Key_Return)});
    QTest::qWait(50);
    EXPECT_EQ(m_registry.Value(RootKey::HKEY_CURRENT_USER,
                               u"\\Software\\Zubrel\\Registry Editor\\Favorites", u"Apps"),
              text(u"\\HKEY_LOCAL_MACHINE\\Software\\Apps"));
    EXPECT_EQ(m_session->Screen().Foreground(), &Window());

    // About (40003) with Ctrl+A, left with Return; "Import..." (40013) stays out of reach: the
    // Tools popup opens on its first item that can be chosen.
    TabTo(&Tree());
    bool about = false;
    test::OnDialog<platform::ui::FullScreenDialog>([&](platform::ui::FullScreenDialog* shown) {
        about = shown->windowTitle() == QStringLiteral("About Zubrel Registry Editor");
        Keys({Key(Qt::Key_Return)});
    });
    Keys({Ctrl(Qt::Key_A)});
    QTest::qWait(50);
    EXPECT_TRUE(about);
    EXPECT_EQ(m_session->Screen().Foreground(), &Window());
    Keys({Key(Qt::Key_F10), Key(Qt::Key_Right), Key(Qt::Key_Right), Key(Qt::Key_Return)});
    QMenu* tools = test::ActivePopupMenu();
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(tools->activeAction(), nullptr);
    EXPECT_EQ(tools->activeAction()->data().toUInt(), kCmdFind);
    Keys({Key(Qt::Key_Escape)});

    // Rename (40027) of the key from the tree's menu, Delete (40028) of Zed with the Delete key.
    TabTo(&Tree());
    Keys(MenuKeyItem(1));
    Keys({Type("Moved"), Key(Qt::Key_Return)});
    EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\Moved\\Child"));
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Software\\Apps"));
    Keys({Key(kDown), Key(kDown)});
    ASSERT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\Zed"));
    Keys({Key(Qt::Key_Delete), Key(Qt::Key_Return)});
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Software\\Zed"));

    // Exit (40015): Ctrl+Q saves the settings.
    EXPECT_EQ(mice.Count(), 0);
    Keys({Ctrl(Qt::Key_Q)});
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_closed; }));
    EXPECT_EQ(m_registry.Setting(u"View"), (StoredValue{registry::REG_BINARY, Word(6)}));
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
