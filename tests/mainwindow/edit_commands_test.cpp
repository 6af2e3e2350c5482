// New Key, Delete and the Edit popup's enabling, driven as a person on a fresh registry.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "editor_fixture.h"
#include "mainwindow/commands.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using platform::ui::MessageBoxButtons;
using platform::ui::MessageBoxIcon;
using platform::ui::MessageBoxWidget;
using registry::REG_SZ;
using registry::RootKey;
using namespace resources;

constexpr RootKey kHklm = RootKey::HKEY_LOCAL_MACHINE;
constexpr RootKey kHkcu = RootKey::HKEY_CURRENT_USER;

// The defaults stand until a box has been answered. If none came up, the caption and text stay
// empty, so a test that compares them fails instead of passing on nothing.
struct Answered {
    QString caption;
    QString text;
    MessageBoxIcon icon = MessageBoxIcon::None;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
};

// Answers the next box with `id` (pressing its button) and keeps what it said.
std::shared_ptr<Answered> Answer(int id) {
    // The handler outlives this call and writes when the box comes up, so it and the caller share
    // ownership of the result. Call Answer before the step that raises the box and read the result
    // after that step.
    auto seen = std::make_shared<Answered>();
    // The box's contents are copied before the click, because the click answers the box and may
    // end it.
    test::OnMessageBox([seen, id](MessageBoxWidget* box) {
        *seen = {box->Caption(), box->Text(), box->Icon(), box->Buttons()};
        QTest::mouseClick(box->Button(id), Qt::LeftButton);
    });
    return seen;
}

class EditCommandsTest : public EditorTest {
  protected:
    // Null while no label is being edited. Look the field up again for each edit instead of
    // keeping the pointer, since the editor belongs to one edit.
    QLineEdit* TreeField() { return qobject_cast<QLineEdit*>(Tree().LabelEditor()); }

    // Replaces the whole proposed name and commits it with Return. The assertion returns from this
    // helper alone, so a test that needs the field open asserts that itself first.
    void Type(const QString& text) {
        ASSERT_NE(TreeField(), nullptr);
        TreeField()->selectAll();
        QTest::keyClicks(TreeField(), text);
        QTest::keyClick(TreeField(), Qt::Key_Return);
        Settle();
    }
};

TEST_F(EditCommandsTest, NewKeyOnAnUnexpandedKeyIsItsOnlyShownChildAndIsNamedByTyping) {
    m_registry.CreateKey(kHklm, u"\\Software\\Old");
    Start();
    TapExpandButton(Node({"HKEY_LOCAL_MACHINE"}));
    KeyNode* software = Node({"HKEY_LOCAL_MACHINE", "Software"});
    TapNode(software);
    // Precondition of the case: the registry already holds Old, but a node gets its children when
    // it is expanded, so the tree shows none yet.
    ASSERT_EQ(software->childCount(), 0);
    Command(kCmdNewKey);
    ASSERT_NE(TreeField(), nullptr);
    EXPECT_TRUE(Tree().hasFocus() || TreeField()->hasFocus());
    EXPECT_EQ(TreeField()->text(), QStringLiteral("New key"));
    // The key is in the registry while its name is still being edited. Typing a name afterwards is
    // a rename, which is why "New key" has to be gone below.
    EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\New key"));
    EXPECT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\New key"));
    Type(QStringLiteral("Made"));
    EXPECT_EQ(ChildLabels(software), QStringList({"Made"}));
    EXPECT_TRUE(software->isExpanded());
    EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\Made"));
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Software\\New key"));
    EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\Old"));
    EXPECT_EQ(Tree().SelectedNode(), Node({"HKEY_LOCAL_MACHINE", "Software", "Made"}));

    // Collapsed and expanded, the key shows what the registry holds.
    TapExpandButton(software);
    // The node was left expanded by the new key, so the tap above collapses it and this one
    // expands it. That reads the children afresh and brings Old in beside Made.
    TapExpandButton(software);
    EXPECT_EQ(ChildLabels(software), QStringList({"Made", "Old"}));
}

// "New key" and "New key #2" are taken, so the first command must propose "New key #3" and, once
// that exists, the second "New key #4". The value Kept shows that the existing "New key" was left
// alone.
TEST_F(EditCommandsTest, NewKeyOnARootTakesTheFirstFreeNameAndNeverOpensAnExistingKey) {
    m_registry.SetValue(kHkcu, u"\\New key", u"Kept", REG_SZ, Utf16(u"yes"));
    m_registry.CreateKey(kHkcu, u"\\New key #2");
    Start();
    KeyNode* hkcu = Node({"HKEY_CURRENT_USER"});
    TapNode(hkcu);
    Command(kCmdNewKey);
    ASSERT_NE(TreeField(), nullptr);
    EXPECT_EQ(TreeField()->text(), QStringLiteral("New key #3"));
    // Escape gives up the edit of the name, not the key: "New key #3" is already created and
    // stays.
    QTest::keyClick(TreeField(), Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(m_registry.KeyExists(kHkcu, u"\\New key #3"));
    EXPECT_EQ(m_registry.Value(kHkcu, u"\\New key", u"Kept"), (StoredValue{REG_SZ, Utf16(u"yes")}));
    KeyNode* made = Tree().SelectedNode();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), hkcu);
    EXPECT_EQ(made->text(0), QStringLiteral("New key #3"));
    // The root was never expanded: the new node is all it shows.
    EXPECT_EQ(ChildLabels(hkcu), QStringList({"New key #3"}));

    // The Part's unchanged name: Enter on "New key #3" names an existing key.
    TapNode(hkcu);
    Command(kCmdNewKey);
    EXPECT_EQ(TreeField()->text(), QStringLiteral("New key #4"));
    const auto seen = Answer(platform::ui::kIdOk);
    QTest::keyClick(TreeField(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(seen->caption, QStringLiteral("Error Renaming Key"));
    EXPECT_TRUE(m_registry.KeyExists(kHkcu, u"\\New key #4"));
}

TEST_F(EditCommandsTest, DeleteKeyAsksRemovesTheSubtreeAndTheLastSubkeysButton) {
    m_registry.SetValue(kHklm, u"\\Software\\Apps\\A\\B", u"v", REG_SZ, Utf16(u"x"));
    m_registry.CreateKey(kHklm, u"\\Software\\Apps\\Only");
    m_registry.CreateKey(kHklm, u"\\Software\\Zed");
    Start();
    KeyNode* apps = Tree().Navigate(kHklm, u"\\Software\\Apps\\A");
    // The parent is kept because the node of A goes away with its key, while Apps stays through
    // both deletions. Navigate leaves A selected, and that is the key the first Delete asks about.
    apps = apps->parent();

    // No keeps the key.
    Tree().setFocus();
    auto seen = Answer(platform::ui::kIdNo);
    Command(kCmdDelete);
    EXPECT_EQ(seen->caption, QStringLiteral("Confirm Key Delete"));
    EXPECT_EQ(seen->text, QStringLiteral("Are you sure you want to delete this key?"));
    EXPECT_EQ(seen->icon, MessageBoxIcon::Exclamation);
    EXPECT_EQ(seen->buttons, MessageBoxButtons::YesNo);
    EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\Apps\\A\\B"));

    // Yes deletes the key with its subtree; the next sibling is selected.
    seen = Answer(platform::ui::kIdYes);
    Command(kCmdDelete);
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Software\\Apps\\A"));
    EXPECT_EQ(ChildLabels(apps), QStringList({"Only"}));
    EXPECT_EQ(Tree().SelectedNode(), Node({"HKEY_LOCAL_MACHINE", "Software", "Apps", "Only"}));
    EXPECT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\Apps\\Only"));

    // The last subkey: its parent loses the expand button and is selected.
    seen = Answer(platform::ui::kIdYes);
    Command(kCmdDelete);
    EXPECT_EQ(apps->childCount(), 0);
    EXPECT_FALSE(Tree().HasChildren(apps));
    EXPECT_EQ(Tree().SelectedNode(), apps);
    EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\Apps"));
    EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\Zed"));
}

// The first box to appear is already the error, so no confirmation is asked before the refusal.
// The four children of the top node are the root keys, and all must still be there after each
// attempt.
TEST_F(EditCommandsTest, RootsAndMyDeviceCannotBeDeleted) {
    Start();
    for (KeyNode* node : {Node({"HKEY_LOCAL_MACHINE"}), Tree().TopNode()}) {
        TapNode(node);
        const auto seen = Answer(platform::ui::kIdOk);
        Command(kCmdDelete);
        EXPECT_EQ(seen->caption, QStringLiteral("Error"));
        EXPECT_EQ(seen->text, QStringLiteral("You cannot delete a root key."));
        EXPECT_EQ(seen->icon, MessageBoxIcon::Stop);
        EXPECT_EQ(Tree().TopNode()->childCount(), 4);
    }
}

TEST_F(EditCommandsTest, DeleteValueAsksAndRefillsTheList) {
    m_registry.SetValue(kHklm, u"\\Apps", u"One", REG_SZ, Utf16(u"1"));
    m_registry.SetValue(kHklm, u"\\Apps", u"Two", REG_SZ, Utf16(u"2"));
    Start();
    Tree().Navigate(kHklm, u"\\Apps");
    // Delete follows the focus: with the list focused it asks about the selected value, with the
    // tree focused about the key.
    Values().setFocus();
    // Rows count from 0, so this is Two.
    Values().SelectRow(1);
    auto seen = Answer(platform::ui::kIdNo);
    Command(kCmdDelete);
    EXPECT_EQ(seen->caption, QStringLiteral("Confirm Value Delete"));
    EXPECT_EQ(seen->text, QStringLiteral("Are you sure you want to delete this value?"));
    EXPECT_EQ(RowNames(), QStringList({"One", "Two"}));
    seen = Answer(platform::ui::kIdYes);
    Command(kCmdDelete);
    EXPECT_EQ(seen->caption, QStringLiteral("Confirm Value Delete"));
    EXPECT_EQ(RowNames(), QStringList({"One"}));
    EXPECT_FALSE(m_registry.Value(kHklm, u"\\Apps", u"Two").has_value());

    // A value another program deleted meanwhile: the failure is shown.
    Values().SelectRow(0);
    // Three is added behind the list's back. Its row at the end proves that the list was read
    // again even though the deletion failed.
    m_registry.SetValue(kHklm, u"\\Apps", u"Three", REG_SZ, Utf16(u"3"));
    // Deleting through the device's own calls leaves the editor's list unrefreshed, so the row of
    // One is still selected when the command runs.
    platform::registry::KeyHandle key = platform::registry::kNullHandle;
    ASSERT_EQ(m_registry.Device().OpenKey(registry::RootHandle(kHklm), u"\\Apps", &key), 0u);
    m_registry.Device().DeleteValue(key, u"One");
    m_registry.Device().CloseKey(key);
    test::OnMessageBox([](MessageBoxWidget* box) {
        QTest::mouseClick(box->Button(platform::ui::kIdYes), Qt::LeftButton);
    });
    // A fresh record, so that the text of the earlier confirmation can't be mistaken for the
    // error's. It must be made before the lambda below copies the pointer.
    seen = std::make_shared<Answered>();
    // One command raises two boxes here. The handler above says Yes to the confirmation, and this
    // one waits for a box captioned "Error", so it can't answer the confirmation by mistake.
    test::WhenReady(
        [] {
            auto* screen = platform::ui::DeviceScreen::Current();
            return screen->ActiveMessageBox() != nullptr &&
                   screen->ActiveMessageBox()->Caption() == QStringLiteral("Error");
        },
        [seen] {
            MessageBoxWidget* box = platform::ui::DeviceScreen::Current()->ActiveMessageBox();
            seen->text = box->Text();
            box->Done(platform::ui::kIdOk);
        });
    Command(kCmdDelete);
    EXPECT_EQ(seen->text, QStringLiteral("Error when deleting this value."));
    EXPECT_EQ(RowNames(), QStringList({"Three"}));
}

TEST_F(EditCommandsTest, NewItemsAreEnabledOnKeysOnly) {
    Start();
    platform::ui::MenuBar* bar = Window().GetMenuBar();
    TapNode(Tree().TopNode());
    // The enabling is worked out from the current selection, so it has to be updated after each
    // tap and before the items are looked at.
    UpdateEditPopup(Window());
    for (std::uint32_t id : {kCmdNewKey, kCmdNewString, kCmdNewDword, kCmdPaste}) {
        EXPECT_FALSE(bar->IsItemEnabled(id)) << id;
    }
    TapNode(Node({"HKEY_CLASSES_ROOT"}));
    UpdateEditPopup(Window());
    // Paste is left out of this list because it depends on the clipboard holding a value record as
    // well as on the selection.
    for (std::uint32_t id : {kCmdNewKey, kCmdNewString, kCmdNewBinary, kCmdNewDword,
                             kCmdNewMultiString, kCmdNewExpandString}) {
        EXPECT_TRUE(bar->IsItemEnabled(id)) << id;
    }
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
