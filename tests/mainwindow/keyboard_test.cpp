// Every command without the pen: keys on the views, the shortcuts, the boxes and editors they
// open, each ending in the registry state the person meant.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <optional>

#include "dialogs/about_dialog.h"
#include "editor_fixture.h"
#include "platform/ui/device_screen.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "search/find_dialog.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using registry::REG_DWORD;
using registry::REG_SZ;
using registry::RootKey;
using test::Ctrl;
using test::Key;
using test::Type;

constexpr RootKey kHklm = RootKey::HKEY_LOCAL_MACHINE;

class KeyboardTest : public EditorTest {
  protected:
    // HKLM\Software\Apps, its values "Name" and "Size" and its subkey Inner; beside it Zed.
    void MakeApps() {
        if (m_registry.KeyExists(kHklm, u"\\Software")) {
            m_registry.DeleteKey(kHklm, u"\\Software");
        }
        m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Name", REG_SZ, Utf16(u"Pocket"));
        m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Size", REG_DWORD, Word(7));
        m_registry.CreateKey(kHklm, u"\\Software\\Apps\\Inner");
        m_registry.CreateKey(kHklm, u"\\Software\\Zed");
    }

    // Apps selected in the tree, which has the focus.
    void FocusApps() {
        Tree().Navigate(kHklm, u"\\Software\\Apps");
        Tree().setFocus();
        Settle();
    }

    // The row "Name" current in the list, which has the focus.
    void FocusNameRow() {
        FocusApps();
        Values().setFocus();
        Values().SelectRow(*Values().FindRow(u"Name"));
        Settle();
    }

    // The keys of Software that exist now, of the names the cases use.
    QStringList SoftwareKeys() {
        QStringList names;
        for (const char16_t* name : {u"Apps", u"Moved", u"Zed"}) {
            if (m_registry.KeyExists(kHklm, std::u16string(u"\\Software\\") + name)) {
                names.push_back(QString::fromStdU16String(name));
            }
        }
        return names;
    }

    std::optional<StoredValue> NameValue(const char16_t* key = u"\\Software\\Apps") {
        return m_registry.Value(kHklm, key, u"Name");
    }
};

enum class Focus { TreeOnApps, ListOnName };

// Key sequences from the tree or the list, through the boxes and editors they open, and the
// registry state they leave: the keys under Software and the value "Name" of Apps.
TEST_F(KeyboardTest, KeySequencesLeaveTheRegistryAsThePersonMeant) {
    const QStringList all{"Apps", "Zed"};
    const std::optional<StoredValue> pocket = StoredValue{REG_SZ, Utf16(u"Pocket")};
    const std::optional<StoredValue> phone = StoredValue{REG_SZ, Utf16(u"Phone")};
    struct Case {
        Focus start;
        std::vector<test::Stroke> keys;
        QStringList keysAfter;
        std::optional<StoredValue> nameAfter;
    };
    const Case cases[] = {
        // Delete and its confirmation: Return takes the focused button.
        {Focus::ListOnName, {Key(Qt::Key_Delete), Key(Qt::Key_Return)}, all, std::nullopt},
        {Focus::ListOnName,
         {Key(Qt::Key_Delete), Key(Qt::Key_Tab), Key(Qt::Key_Return)},
         all,
         pocket},
        {Focus::ListOnName,
         {Key(Qt::Key_Delete), Key(Qt::Key_Tab), Key(Qt::Key_Space)},
         all,
         pocket},
        {Focus::ListOnName, {Key(Qt::Key_Delete), Key(Qt::Key_Escape)}, all, pocket},
        {Focus::TreeOnApps, {Key(Qt::Key_Delete), Key(Qt::Key_Return)}, {"Zed"}, std::nullopt},
        {Focus::TreeOnApps,
         {Key(Qt::Key_Delete), Key(Qt::Key_Tab), Key(Qt::Key_Return)},
         all,
         pocket},
        // Return on a row opens its editor, the data selected; Tab goes to OK, then Cancel.
        {Focus::ListOnName, {Key(Qt::Key_Return), Type("Phone"), Key(Qt::Key_Return)}, all, phone},
        {Focus::ListOnName,
         {Key(Qt::Key_Return), Type("Phone"), Key(Qt::Key_Tab), Key(Qt::Key_Return)},
         all,
         phone},
        {Focus::ListOnName,
         {Key(Qt::Key_Return), Type("Phone"), Key(Qt::Key_Tab), Key(Qt::Key_Tab),
          Key(Qt::Key_Return)},
         all,
         pocket},
        {Focus::ListOnName,
         {Key(Qt::Key_Return), Type("Phone"), Key(Qt::Key_Tab), Key(Qt::Key_Tab), Key(Qt::Key_Tab),
          Type("Label"), Key(Qt::Key_Escape)},
         all,
         pocket},
        // The Menu key and Shift+F10 open the row's or the node's menu, its first item marked.
        {Focus::ListOnName,
         {Key(Qt::Key_Menu), Key(Qt::Key_Down), Key(Qt::Key_Return), Key(Qt::Key_Return)},
         all,
         std::nullopt},
        {Focus::ListOnName,
         {Key(Qt::Key_F10, Qt::ShiftModifier), Key(Qt::Key_Down), Key(Qt::Key_Return),
          Key(Qt::Key_Tab), Key(Qt::Key_Return)},
         all,
         pocket},
        {Focus::TreeOnApps,
         {Key(Qt::Key_Menu), Key(Qt::Key_Return), Key(Qt::Key_Return)},
         {"Zed"},
         std::nullopt},
        {Focus::TreeOnApps,
         {Key(Qt::Key_Menu), Key(Qt::Key_Escape), Key(Qt::Key_Delete), Key(Qt::Key_Escape)},
         all,
         pocket},
        // F2 and Return rename; Delete in the field deletes a character, not the key.
        {Focus::TreeOnApps,
         {Key(Qt::Key_F2), Type("Moved"), Key(Qt::Key_Left), Key(Qt::Key_Delete), Type("d"),
          Key(Qt::Key_Return)},
         {"Moved", "Zed"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        MakeApps();
        Start();
        if (c.start == Focus::TreeOnApps) {
            FocusApps();
        } else {
            FocusNameRow();
        }
        test::PressKeys(c.keys);
        const std::string keys = test::Describe(c.keys).toStdString();
        EXPECT_EQ(m_session->Screen().Foreground(), &Window()) << keys;
        EXPECT_EQ(m_session->Screen().ActiveMessageBox(), nullptr) << keys;
        EXPECT_EQ(SoftwareKeys(), c.keysAfter) << keys;
        EXPECT_EQ(NameValue(), c.nameAfter) << keys;
        Exit();
    }
}

// The Menu key opens the menu of the selected node or row at its line, the first item marked.
TEST_F(KeyboardTest, MenuKeyOpensTheMenuAtTheNodeOrRow) {
    MakeApps();
    Start();
    struct Case {
        bool list;
        QString marked;
    };
    for (const Case& c : {Case{false, "Delete"}, Case{true, "Modify Binary Data"}}) {
        if (c.list) {
            FocusNameRow();
        } else {
            FocusApps();
        }
        QAbstractItemView& view = c.list ? static_cast<QAbstractItemView&>(Values())
                                         : static_cast<QAbstractItemView&>(Tree());
        const QRect local = view.visualRect(view.currentIndex());
        const QRect row(view.viewport()->mapToGlobal(local.topLeft()), local.size());
        QRect menu;
        QString marked;
        test::OnPopupMenu([&](QMenu* shown) {
            menu = shown->geometry();
            marked = shown->activeAction() != nullptr ? shown->activeAction()->text() : QString();
            test::PressKeys({Key(Qt::Key_Escape)});
        });
        test::PressKeys({Key(Qt::Key_Menu)});
        EXPECT_EQ(marked, c.marked);
        EXPECT_TRUE(menu.top() <= row.bottom() + 1 && menu.bottom() >= row.top() - 1)
            << menu.top() << ".." << menu.bottom() << " row " << row.top() << ".." << row.bottom();
    }
}

// Return on a node opens or closes it, as a tap on its button; the arrows move as they do.
TEST_F(KeyboardTest, ReturnOnANodeExpandsAndCollapsesIt) {
    MakeApps();
    Start();
    FocusApps();
    KeyNode* apps = Tree().SelectedNode();
    ASSERT_TRUE(apps->isExpanded());
    test::PressKeys({Key(Qt::Key_Return)});
    EXPECT_FALSE(apps->isExpanded());
    test::PressKeys({Key(Qt::Key_Return)});
    EXPECT_TRUE(apps->isExpanded());
    EXPECT_EQ(ChildLabels(apps), QStringList{"Inner"});
    test::PressKeys({Key(Qt::Key_Down), Key(Qt::Key_Return)});
    EXPECT_EQ(Tree().SelectedNode()->text(0), QStringLiteral("Inner"));
    EXPECT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\Apps\\Inner"));
}

// F5 reads the registry again; Ctrl+F opens Find; F3 is the find bar's Find Next once there is
// a bar, else Find; Ctrl+A outside a text field is About.
TEST_F(KeyboardTest, FunctionKeysAndShortcutsRunTheirCommands) {
    MakeApps();
    Start();
    FocusApps();
    m_registry.CreateKey(kHklm, u"\\Software\\Apps\\Later");
    test::PressKeys({Key(Qt::Key_F5)});
    EXPECT_EQ(Tree().SelectedNode(), Tree().TopNode());
    KeyNode* apps = Tree().Navigate(kHklm, u"\\Software\\Apps");
    EXPECT_EQ(ChildLabels(apps), (QStringList{"Inner", "Later"}));
    Tree().setFocus();

    QStringList shown;
    QObject::connect(&m_session->Screen(), &platform::ui::DeviceScreen::foregroundChanged,
                     &Window(), [&shown](platform::ui::ShellWindow* window) {
                         if (window != nullptr) {
                             shown.push_back(window->windowTitle());
                         }
                     });
    // F3 without a find bar is Find...: the dialog takes the text and the Data box, Return
    // finds "Pocket" in Apps.
    test::OnDialog<search::FindDialog>([](search::FindDialog* dialog) {
        dialog->DataBox()->setChecked(true);
        test::PressKeys({Type("Pocket"), Key(Qt::Key_Return)});
    });
    test::PressKeys({Key(Qt::Key_F3)});
    QTest::qWait(50);
    ASSERT_NE(Window().FindBar(), nullptr);
    EXPECT_EQ(Values().FocusedRow(), Values().FindRow(u"Name"));
    // With the bar, F3 goes on from the match: the end-of-search box, answered with Return.
    test::OnMessageBox(
        [](platform::ui::MessageBoxWidget*) { test::PressKeys({Key(Qt::Key_Return)}); });
    test::PressKeys({Key(Qt::Key_F3)});
    QTest::qWait(50);
    // Ctrl+F opens Find again; Escape cancels it.
    test::OnDialog<search::FindDialog>(
        [](search::FindDialog*) { test::PressKeys({Key(Qt::Key_Escape)}); });
    test::PressKeys({Ctrl(Qt::Key_F)});
    QTest::qWait(50);
    test::OnDialog<dialogs::AboutDialog>([](dialogs::AboutDialog* about) { about->EndDialog(1); });
    test::PressKeys({Ctrl(Qt::Key_A)});
    QTest::qWait(50);
    EXPECT_EQ(shown, (QStringList{"Find", MainWindow::Title(), "Find", MainWindow::Title(),
                                  "About Zubrel Registry Editor", MainWindow::Title()}));
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
