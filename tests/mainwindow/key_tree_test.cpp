// The key tree: lazy population, sorted siblings, outside changes, open failures, selection
// handling, collapse, the tap-and-hold menu and Refresh.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "editor_fixture.h"
#include "platform/ui/message_box.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using registry::REG_SZ;
using registry::RootKey;
using namespace resources;

// Plays the pen and keyboard against a running editor window and compares tree, value list, status
// text and registry with what each gesture should leave. A test usually seeds m_registry, calls
// Start(), then finds nodes by their labels from the top node down, an empty label list meaning
// the top node itself. Boxes and menus are answered by handlers that have to be registered before
// the gesture that opens them. A KeyNode pointer is good only while its level stays listed, since
// a collapse or a tree refresh drops the nodes below, so tests look nodes up again afterwards.
constexpr RootKey kHklm = RootKey::HKEY_LOCAL_MACHINE;

TEST_F(EditorTest, TreeIsReadOneLevelPerExpansionInSortedOrder) {
    // The names are created out of order and in mixed case on purpose. Sorting by character code
    // would put "C" before "a"; the expected a, b, C holds only if siblings are compared without
    // regard to case.
    for (const char16_t* name :
         {u"\\Software\\b", u"\\Software\\a\\deep\\deeper", u"\\Software\\C"}) {
        m_registry.CreateKey(kHklm, name);
    }
    Start();
    KeyNode* hklm = Node({"HKEY_LOCAL_MACHINE"});
    EXPECT_EQ(hklm->childCount(), 0);
    // HasChildren() answers from the registry's subkeys, not from the items: here HKLM has no
    // child items yet and still offers its expand button.
    EXPECT_TRUE(Tree().HasChildren(hklm));
    EXPECT_FALSE(Tree().HasChildren(Node({"HKEY_CLASSES_ROOT"})));

    TapExpandButton(hklm);
    KeyNode* software = Node({"HKEY_LOCAL_MACHINE", "Software"});
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(software->childCount(), 0);
    TapExpandButton(software);
    EXPECT_EQ(ChildLabels(software), QStringList({"a", "b", "C"}));
    KeyNode* a = Node({"HKEY_LOCAL_MACHINE", "Software", "a"});
    EXPECT_TRUE(Tree().HasChildren(a));
    EXPECT_EQ(a->childCount(), 0);  // grandchildren are counted, never listed
    EXPECT_FALSE(Tree().HasChildren(Node({"HKEY_LOCAL_MACHINE", "Software", "b"})));

    // Another program changes the registry: the tree shows it at the next expansion. A key
    // whose subkeys went keeps its button until it is expanded.
    m_registry.DeleteKey(kHklm, u"\\Software\\a\\deep");
    EXPECT_TRUE(Tree().HasChildren(a));
    TapExpandButton(a);
    EXPECT_EQ(a->childCount(), 0);
    m_registry.CreateKey(kHklm, u"\\Software\\d");
    m_registry.DeleteKey(kHklm, u"\\Software\\b");
    // Software is still expanded, so its level is the old reading: "b" stays although its key is
    // gone, and "d" is missing although its key exists.
    EXPECT_EQ(ChildLabels(software), QStringList({"a", "b", "C"}));
    // The first tap collapses and empties the level, the second reads it again. The pointer a
    // belongs to the dropped level, which is why the last check finds the node by its labels.
    TapExpandButton(software);
    EXPECT_EQ(software->childCount(), 0);
    TapExpandButton(software);
    EXPECT_EQ(ChildLabels(software), QStringList({"a", "C", "d"}));
    EXPECT_FALSE(Tree().HasChildren(Node({"HKEY_LOCAL_MACHINE", "Software", "a"})));

    // Collapsing "My Device" drops the whole tree; expanding it makes the roots anew.
    TapExpandButton(Tree().TopNode());
    EXPECT_EQ(Tree().TopNode()->childCount(), 0);
    TapExpandButton(Tree().TopNode());
    EXPECT_EQ(Tree().TopNode()->childCount(), 4);
    EXPECT_EQ(Node({"HKEY_LOCAL_MACHINE"})->childCount(), 0);
}

TEST_F(EditorTest, KeyGoneSinceItsNodeWasMadeIsReportedAtEachExpansion) {
    m_registry.CreateKey(kHklm, u"\\Gone\\Child");
    Start();
    TapExpandButton(Node({"HKEY_LOCAL_MACHINE"}));
    KeyNode* gone = Node({"HKEY_LOCAL_MACHINE", "Gone"});
    m_registry.DeleteKey(kHklm, u"\\Gone");
    int reports = 0;
    // The second pass shows that a failed expansion leaves the node in a state from which it can
    // be tried again, with a new report.
    for (int attempt = 0; attempt < 2; ++attempt) {
        test::OnMessageBox([&](platform::ui::MessageBoxWidget* box) {
            ++reports;
            EXPECT_EQ(box->Text(), QStringLiteral("error while opening the key"));
            EXPECT_EQ(box->Caption(), QStringLiteral("error"));
            EXPECT_EQ(box->Icon(), platform::ui::MessageBoxIcon::None);
            EXPECT_EQ(box->Buttons(), platform::ui::MessageBoxButtons::Ok);
            box->Done(platform::ui::kIdOk);
        });
        TapExpandButton(gone);  // expands and fails
        EXPECT_EQ(gone->childCount(), 0);
        // The button must survive the failure. This differs from a key that opens but has no
        // subkeys, whose expansion is silent.
        EXPECT_TRUE(Tree().HasChildren(gone));
        // Even with no children the node counts as expanded, so this tap only closes it. The final
        // count of 2 means one box for each expansion and none for a collapse.
        TapExpandButton(gone);  // collapses
    }
    EXPECT_EQ(reports, 2);
}

TEST_F(EditorTest, SelectingANodeShowsItsPathFillsTheListAndWritesLastKey) {
    // One selection has three spellings: the label may carry a remark, as in "HKEY_USERS (not
    // standard)", the status text shortens the root to \HKU, and LastKey stores the full
    // \HKEY_USERS.
    struct Case {
        QStringList labels;
        QString status;
        std::u16string lastKey;
        QStringList rows;
    };
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Version", REG_SZ, Utf16(u"1"));
    m_registry.SetValue(RootKey::HKEY_USERS, u"", u"AtRoot", REG_SZ, Utf16(u"x"));
    // LastKey is written only where the settings key already exists, as the next test shows from
    // the other side.
    m_registry.CreateSettingsKey();
    const Case cases[] = {
        {{"HKEY_LOCAL_MACHINE", "Software", "Apps"},
         "\\HKLM\\Software\\Apps",
         u"\\HKEY_LOCAL_MACHINE\\Software\\Apps",
         {"Version"}},
        {{"HKEY_USERS (not standard)"}, "\\HKU", u"\\HKEY_USERS", {"AtRoot"}},
        {{}, "\\", u"\\", {}},
    };
    Start();
    // Navigate() opens the path so that the first case has its node, but also selects it. Tapping
    // the top node next moves the selection away, so that case's tap is a real change of
    // selection.
    Tree().Navigate(kHklm, u"\\Software\\Apps");
    TapNode(Tree().TopNode());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        TapNode(Node(c.labels));
        EXPECT_EQ(Tree().SelectedNode(), Node(c.labels));
        EXPECT_EQ(StatusText(), c.status);
        EXPECT_EQ(RowNames(), c.rows);
        EXPECT_EQ(m_registry.Setting(u"LastKey"), (StoredValue{REG_SZ, Utf16(c.lastKey)}));
    }
}

TEST_F(EditorTest, WithoutSettingsKeySelectingWritesNothing) {
    m_registry.CreateKey(kHklm, u"\\Software");
    Start();
    TapExpandButton(Node({"HKEY_LOCAL_MACHINE"}));
    TapNode(Node({"HKEY_LOCAL_MACHINE", "Software"}));
    EXPECT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software"));
    // Checking the first level under HKCU is enough: creating any key below \Software would have
    // made this one too.
    EXPECT_FALSE(m_registry.KeyExists(RootKey::HKEY_CURRENT_USER, u"\\Software"));
}

TEST_F(EditorTest, CollapseHidingTheSelectionSelectsTheCollapsedNode) {
    m_registry.CreateKey(kHklm, u"\\Software\\Apps");
    m_registry.CreateSettingsKey();
    Start();
    KeyNode* apps = Tree().Navigate(kHklm, u"\\Software\\Apps");
    ASSERT_NE(apps, nullptr);
    // Navigate() left HKLM expanded, so this tap closes it and takes away the selected node two
    // levels down. Status text and LastKey must follow the selection to HKLM, just as after a tap
    // on it.
    TapExpandButton(Node({"HKEY_LOCAL_MACHINE"}));
    KeyNode* hklm = Node({"HKEY_LOCAL_MACHINE"});
    EXPECT_EQ(Tree().SelectedNode(), hklm);
    EXPECT_EQ(hklm->childCount(), 0);
    EXPECT_EQ(StatusText(), QStringLiteral("\\HKLM"));
    EXPECT_EQ(m_registry.Setting(u"LastKey"),
              (StoredValue{REG_SZ, Utf16(u"\\HKEY_LOCAL_MACHINE")}));
}

TEST_F(EditorTest, TapAndHoldMenuItemStates) {
    struct Case {
        const char* what;
        QStringList labels;
        bool deleteAndRename;
        bool copyKeyName;
    };
    const Case cases[] = {
        {"My Device", {}, false, false},
        {"a root", {"HKEY_LOCAL_MACHINE"}, false, true},
        {"a key", {"HKEY_LOCAL_MACHINE", "Software"}, true, true},
    };
    m_registry.CreateKey(kHklm, u"\\Software");
    Start();
    Tree().Navigate(kHklm, u"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyNode* node = Node(c.labels);
        // Keyed by command id and compared whole, so an extra or missing menu item fails as well
        // as a wrong enabled state.
        std::map<std::uint32_t, bool> enabled;
        test::OnPopupMenu([&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator()) {
                    enabled[action->data().toUInt()] = action->isEnabled();
                }
            }
            // Closing without choosing runs no command, so Software still exists for the cases
            // that follow.
            menu->close();
        });
        HoldAt(Tree(), NodePoint(node));
        // The hold selects the node under the pen, so the menu's commands apply to that node and
        // not to the one selected before.
        EXPECT_EQ(Tree().SelectedNode(), node);
        EXPECT_TRUE(Tree().hasFocus());
        const std::map<std::uint32_t, bool> expected = {{kCmdDelete, c.deleteAndRename},
                                                        {kCmdRename, c.deleteAndRename},
                                                        {kCmdExport, true},
                                                        {kCmdCopyKeyName, c.copyKeyName},
                                                        {kCmdRefresh, true}};
        EXPECT_EQ(enabled, expected);
    }

    // Below the nodes: only "Refresh", and the selection stays.
    KeyNode* selected = Tree().SelectedNode();
    QStringList items;
    test::OnPopupMenu([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            // Separators are not skipped here; one would add an empty text and break the
            // comparison with the single "Refresh".
            items.push_back(action->text());
        }
        menu->close();
    });
    // Three pixels above the bottom edge lies well below the few rows this tree shows.
    HoldAt(Tree(), QPoint(100, Tree().viewport()->height() - 3));
    EXPECT_EQ(items, QStringList{"Refresh"});
    EXPECT_EQ(Tree().SelectedNode(), selected);
}

TEST_F(EditorTest, RefreshFromTheTreeRebuildsItFromTheListOnlyRefills) {
    m_registry.CreateKey(kHklm, u"\\Software\\Apps");
    Start();
    KeyNode* apps = Tree().Navigate(kHklm, u"\\Software\\Apps");
    // Added after Navigate() filled the list, so the row can appear only if Refresh reads the
    // values again.
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Later", REG_SZ, Utf16(u"x"));

    test::OnPopupMenu([](QMenu* menu) { test::TapMenuItem(menu, kCmdRefresh); });
    HoldAt(Values(), QPoint(50, Values().viewport()->height() - 3));
    EXPECT_EQ(RowNames(), QStringList{"Later"});
    // The same pointer is still selected, which shows that the list's Refresh did not rebuild the
    // tree.
    EXPECT_EQ(Tree().SelectedNode(), apps);

    test::OnPopupMenu([](QMenu* menu) { test::TapMenuItem(menu, kCmdRefresh); });
    HoldAt(Tree(), NodePoint(apps));
    // The rebuild drops the node apps pointed to; from here on the test reaches nodes through
    // TopNode() only.
    EXPECT_EQ(Tree().SelectedNode(), Tree().TopNode());
    ASSERT_EQ(Tree().TopNode()->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Tree().TopNode()->child(i)->childCount(), 0);
    }
    EXPECT_TRUE(RowNames().isEmpty());
}

// NOTE: names longer than 255 characters are used whole; a cut name would address another key.
TEST_F(EditorTest, KeyWithALongNameIsAddressedByItsWholeName) {
    const std::u16string name(258, u'k');
    m_registry.SetValue(kHklm, u"\\" + name, u"Inside", REG_SZ, Utf16(u"1"));
    // A decoy whose name is the first 255 of the 258 characters. Were the name cut there, the tap
    // would open this existing, empty key without an error, and the row "Inside" would be missing.
    m_registry.CreateKey(kHklm, u"\\" + name.substr(0, 255));
    Start();
    TapExpandButton(Node({"HKEY_LOCAL_MACHINE"}));
    TapNode(Node({"HKEY_LOCAL_MACHINE", QString::fromStdU16String(name)}));
    EXPECT_EQ(Tree().LocationOf(Tree().SelectedNode()).subpath, u"\\" + name);
    EXPECT_EQ(RowNames(), QStringList{"Inside"});
}

// A name past the 259 characters of the system's buffers gets its node, and so does every
// subkey the registry lists after it.
TEST_F(EditorTest, SubkeyNamedPastTheBufferHasItsNodeAndEndsNoLevel) {
    const std::u16string name(300, u'k');
    m_registry.CreateKey(kHklm, u"\\After");
    m_registry.SetValue(kHklm, u"\\" + name, u"Inside", REG_SZ, Utf16(u"1"));
    // The long name is created between two short ones. A listing that stopped at it would lose
    // whichever sibling the registry returns later, while the sorted labels below demand all
    // three.
    m_registry.CreateKey(kHklm, u"\\Before");
    Start();
    TapExpandButton(Node({"HKEY_LOCAL_MACHINE"}));
    EXPECT_EQ(ChildLabels(Node({"HKEY_LOCAL_MACHINE"})),
              QStringList({"After", "Before", QString::fromStdU16String(name)}));
    TapNode(Node({"HKEY_LOCAL_MACHINE", QString::fromStdU16String(name)}));
    EXPECT_EQ(RowNames(), QStringList{"Inside"});
}

// The tree reports an in-place edit and leaves the label to the receiver of its end.
TEST_F(EditorTest, LabelEditIsReportedAtItsBeginAndEnd) {
    m_registry.CreateKey(kHklm, u"\\Software");
    Start();
    KeyNode* software = Tree().Navigate(kHklm, u"\\Software");
    ASSERT_NE(software, nullptr);
    software->setFlags(software->flags() | Qt::ItemIsEditable);  // who may edit is not the view's
    QSignalSpy begun(&Tree(), &KeyTree::labelEditBegun);
    QSignalSpy ended(&Tree(), &KeyTree::labelEditEnded);
    struct Case {
        Qt::Key key;
        bool accepted;
    };
    // The order matters: Return has to come first, because the pass with Escape expects the label
    // to read "Renamed" already.
    for (const Case c : {Case{Qt::Key_Return, true}, Case{Qt::Key_Escape, false}}) {
        SCOPED_TRACE(c.accepted);
        // Both spies are emptied so that the count of 1 and the index 0 below refer to this pass
        // alone.
        begun.clear();
        ended.clear();
        Tree().editItem(software);
        Settle();
        ASSERT_EQ(begun.count(), 1);
        EXPECT_EQ(begun.at(0).at(0).value<KeyNode*>(), software);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        // With the old label selected, typing replaces it instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, "Renamed");
        QTest::keyClick(editor, c.key);
        Settle();
        ASSERT_EQ(ended.count(), 1);
        EXPECT_EQ(ended.at(0).at(0).value<KeyNode*>(), software);
        // The end signal carries node, text and accepted flag; a cancelled edit reports an empty
        // text, not what was typed.
        EXPECT_EQ(ended.at(0).at(1).toString(), c.accepted ? QString("Renamed") : QString());
        EXPECT_EQ(ended.at(0).at(2).toBool(), c.accepted);
        // The window renames the key on Enter; Escape then leaves the new label.
        EXPECT_EQ(software->text(0), QStringLiteral("Renamed"));
    }
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
