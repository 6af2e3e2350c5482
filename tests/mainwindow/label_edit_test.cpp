// In-place label edits of keys and values, driven as a person: F2 or Rename, typing on the soft
// input panel or the keyboard, Enter or Escape, and the boxes that refuse a rename.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "editor_fixture.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/full_screen_dialog.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "platform/ui/soft_input_panel.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using platform::ui::IsInputPanelUp;
using platform::ui::MessageBoxIcon;
using platform::ui::MessageBoxWidget;
using registry::REG_BINARY;
using registry::REG_DWORD;
using registry::REG_SZ;
using registry::RootKey;
using namespace resources;

// Drives the main window's tree and value list through renames, then compares the registry, the
// shown labels, the soft input panel and the message boxes with what each edit should leave. A
// test fills the registry first, calls Start, opens an edit with F2 or the Rename command, types
// into the line edit and ends with a key or a tap. Whatever answers a message box or dialog is set
// up before the input that brings it up. Tests that run several cases in one body rebuild the
// Software key and pair Start with Exit in each round.
constexpr RootKey kHklm = RootKey::HKEY_LOCAL_MACHINE;

// What a message box said, once it was answered with OK.
struct SeenBox {
    // Stays false when no box came up, which tells a missing box from one with empty texts.
    bool shown = false;
    QString caption;
    QString text;
    MessageBoxIcon icon = MessageBoxIcon::None;
};

// Call this before the key press that raises the box, for the handler is only armed here. The
// result is shared between the caller and the handler, so it outlives whichever of them goes
// first. Caption, text and icon are copied before the click on OK, since that click ends the box.
std::shared_ptr<SeenBox> AnswerNextBox() {
    auto seen = std::make_shared<SeenBox>();
    test::OnMessageBox([seen](MessageBoxWidget* box) {
        seen->shown = true;
        seen->caption = box->Caption();
        seen->text = box->Text();
        seen->icon = box->Icon();
        QTest::mouseClick(box->Button(platform::ui::kIdOk), Qt::LeftButton);
    });
    return seen;
}

// Answers every box that comes up while it lives and counts them; none may be expected.
class BoxWatcher {
  public:
    BoxWatcher() {
        // A QTimer fires from whichever event loop is running, a nested one included, so a box can
        // be answered while the key press that raised it is still being handled. Without this an
        // unexpected box could hold up the test instead of failing it through Count.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* screen = platform::ui::DeviceScreen::Current();
            if (MessageBoxWidget* box = screen != nullptr ? screen->ActiveMessageBox() : nullptr) {
                ++m_count;
                box->Done(platform::ui::kIdOk);
            }
        });
        m_timer.start(5);
    }
    int Count() const { return m_count; }

  private:
    QTimer m_timer;
    int m_count = 0;
};

// The usual order is MakeApps, Start, OpenApps, F2, TypeOver, Press. The fields are looked up
// again through TreeField or ListField at each use, because a key such as Return or Escape closes
// the edit and an earlier pointer may then be stale.
class LabelEditTest : public EditorTest {
  protected:
    // HKLM\Software\Apps (values, a subtree) beside HKLM\Software\Zed.
    void MakeApps() {
        m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Name", REG_SZ, Utf16(u"Pocket"));
        m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Size", REG_DWORD, Word(7));
        m_registry.CreateKey(kHklm, u"\\Software\\Apps\\Inner\\Deep");
        // The data sits two levels below Apps and under the empty value name, so a rename that
        // carried only the key's own values, or only named ones, would be noticed.
        m_registry.SetValue(kHklm, u"\\Software\\Apps\\Inner\\Deep", u"", REG_BINARY, {1, 2});
        m_registry.CreateKey(kHklm, u"\\Software\\Zed");
    }

    // Returns the node of Apps so that a test can read its label after the edit. The focus is set
    // after navigating, since the edit is to begin in the tree and not in the value list.
    KeyNode* OpenApps() {
        KeyNode* apps = Tree().Navigate(kHklm, u"\\Software\\Apps");
        Tree().setFocus();
        return apps;
    }

    // Null when the tree has no edit open, for qobject_cast passes null through; tests assert on
    // it before typing.
    QLineEdit* TreeField() { return qobject_cast<QLineEdit*>(Tree().LabelEditor()); }
    QLineEdit* ListField() { return qobject_cast<QLineEdit*>(Values().LabelEditor()); }

    void F2(QWidget& view) {
        QTest::keyClick(&view, Qt::Key_F2);
        Settle();
    }

    // Replaces the field's text as a person does: everything selected, then typed over.
    void TypeOver(QLineEdit* field, const QString& text) {
        field->selectAll();
        // Typing an empty string sends no key at all and would leave the selected old name in
        // place, so Backspace clears it instead.
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(field, text);
        }
    }

    // The key may close the edit and with it the field, so callers must not use `field` after this
    // returns.
    void Press(QLineEdit* field, Qt::Key key) {
        QTest::keyClick(field, key);
        Settle();
    }

    void TapPanelKey(const char* name) {
        QAbstractButton* key = m_session->Screen().InputPanel()->Key(QString::fromLatin1(name));
        // A failed ASSERT leaves only this helper: the null key is never clicked, but the calling
        // test goes on to its next line.
        ASSERT_NE(key, nullptr) << name;
        QTest::mouseClick(key, Qt::LeftButton);
    }
};

TEST_F(LabelEditTest, KeyRenamedWithThePenMovesTheSubtreeAndSortsTheNode) {
    MakeApps();
    // The last check of this test reads the LastKey setting, so the settings key is created before
    // the window starts.
    m_registry.CreateSettingsKey();
    Start();
    KeyNode* apps = OpenApps();
    KeyNode* software = apps->parent();
    ASSERT_TRUE(apps->isExpanded());
    F2(Tree());
    QLineEdit* field = TreeField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(IsInputPanelUp());
    EXPECT_EQ(field->text(), QStringLiteral("Apps"));
    EXPECT_TRUE(field->hasSelectedText());
    // F2 left the whole name selected, so the first z replaces \"Apps\" and the second makes
    // \"zz\". Shift then raises only the letter after it, which gives \"zzQ\".
    for (const char* key : {"z", "z", "Shift", "q"}) {
        TapPanelKey(key);
    }
    EXPECT_EQ(field->text(), QStringLiteral("zzQ"));
    TapPanelKey("Enter");
    Settle();

    EXPECT_EQ(Tree().LabelEditor(), nullptr);
    EXPECT_FALSE(IsInputPanelUp());
    // Apps stood before Zed; as zzQ it must come after, because without regard to case \"ze\"
    // sorts before \"zz\". The node has to move within its level, not just change its text.
    EXPECT_EQ(ChildLabels(software), QStringList({"Zed", "zzQ"}));
    EXPECT_EQ(apps->text(0), QStringLiteral("zzQ"));
    // The pointer taken before the rename is compared here, so the same node must survive the
    // move, still selected and, below, still expanded.
    EXPECT_EQ(Tree().SelectedNode(), apps);
    EXPECT_TRUE(apps->isExpanded());
    EXPECT_EQ(StatusText(), QStringLiteral("\\HKLM\\Software\\zzQ"));
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Software\\Apps"));
    EXPECT_EQ(m_registry.Value(kHklm, u"\\Software\\zzQ", u"Name"),
              (StoredValue{REG_SZ, Utf16(u"Pocket")}));
    EXPECT_EQ(m_registry.Value(kHklm, u"\\Software\\zzQ", u"Size"),
              (StoredValue{REG_DWORD, Word(7)}));
    EXPECT_EQ(m_registry.Value(kHklm, u"\\Software\\zzQ\\Inner\\Deep", u""),
              (StoredValue{REG_BINARY, {1, 2}}));
    // The window shows the key under its new name, and opens it there next time.
    EXPECT_EQ(m_registry.Setting(u"LastKey"),
              (StoredValue{REG_SZ, Utf16(u"\\HKEY_LOCAL_MACHINE\\Software\\zzQ")}));
}

TEST_F(LabelEditTest, EscapeAndTapsChangeNothing) {
    MakeApps();
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Other", REG_SZ, Utf16(u"x"));
    Start();
    KeyNode* apps = OpenApps();
    F2(Tree());
    ASSERT_NE(TreeField(), nullptr);
    // \"Other\" is free as a key name, so if Escape applied the text the rename would succeed and
    // the two registry checks below would fail.
    TypeOver(TreeField(), QStringLiteral("Other"));
    Press(TreeField(), Qt::Key_Escape);
    EXPECT_EQ(Tree().LabelEditor(), nullptr);
    EXPECT_FALSE(IsInputPanelUp());
    EXPECT_EQ(apps->text(0), QStringLiteral("Apps"));
    EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\Apps"));
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Software\\Other"));

    // Taps and double taps select; they open no edit.
    TapNode(apps);
    QTest::mouseDClick(Tree().viewport(), Qt::LeftButton, {}, NodePoint(apps));
    Settle();
    EXPECT_EQ(Tree().LabelEditor(), nullptr);
    // visualItemRect gives coordinates of the viewport, so the click is sent to the viewport and
    // not to the list itself.
    const QRect row = Values().visualItemRect(Values().topLevelItem(0));
    QTest::mouseDClick(Values().viewport(), Qt::LeftButton, {}, row.center());
    Settle();
    EXPECT_EQ(Values().LabelEditor(), nullptr);

    // The Rename command names no target, so the list gets the focus and a current row first;
    // otherwise it could act on the tree.
    Values().setFocus();
    Values().SelectRow(0);
    Command(kCmdRename);
    ASSERT_NE(ListField(), nullptr);
    TypeOver(ListField(), QStringLiteral("Size"));
    Press(ListField(), Qt::Key_Escape);
    EXPECT_EQ(RowNames(), QStringList({"Name", "Other", "Size"}));
    EXPECT_TRUE(m_registry.Value(kHklm, u"\\Software\\Apps", u"Name").has_value());
}

TEST_F(LabelEditTest, MyDeviceAndRootsCannotBeEdited) {
    Start();
    // The refusal must be silent: no edit, no input panel and no box. The watcher lives through
    // both nodes, so one count at the end covers F2 and the command on each.
    const BoxWatcher boxes;
    for (KeyNode* node : {Tree().TopNode(), Node({"HKEY_CURRENT_USER"})}) {
        TapNode(node);
        F2(Tree());
        EXPECT_EQ(Tree().LabelEditor(), nullptr) << node->text(0).toStdString();
        Command(kCmdRename);
        EXPECT_EQ(Tree().LabelEditor(), nullptr);
        EXPECT_FALSE(IsInputPanelUp());
    }
    EXPECT_EQ(boxes.Count(), 0);
}

// One name to type over \"Apps\" and the exact text of the box that refuses it.
struct KeyRefusal {
    const char* typed;
    const char* text;
};

TEST_F(LabelEditTest, RefusedKeyRenamesSayWhyAndLeaveEverything) {
    MakeApps();
    // One character over the limit of 255. It must outlive the table below, which keeps only a
    // pointer to its characters.
    const std::string tooLong(256, 'k');
    // The first entry types the unchanged name, which counts as existing too. \"zED\" collides
    // with Zed, so the comparison ignores case. The empty name, the backslash and the excess
    // length each have a message of their own.
    const KeyRefusal refusals[] = {
        {"Apps",
         "Cannot rename Apps:  The specified key name already exists. Type another name "
         "and try again."},
        {"zED",
         "Cannot rename Apps:  The specified key name already exists. Type another name "
         "and try again."},
        {"", "Cannot rename Apps:  A key name cannot be empty. Type a name and try again."},
        {"a\\b",
         "Cannot rename Apps:  A key name cannot contain a backslash. Type another name "
         "and try again."},
        {tooLong.c_str(),
         "Cannot rename Apps:  The new name is longer than 255 characters. Type "
         "a shorter name and try again."},
    };
    Start();
    KeyNode* apps = OpenApps();
    for (const KeyRefusal& refusal : refusals) {
        SCOPED_TRACE(refusal.typed);
        // Each refusal closes the edit, so every round opens a new one, and a name left over from
        // the round before would show up in the checks.
        F2(Tree());
        ASSERT_NE(TreeField(), nullptr);
        TypeOver(TreeField(), QString::fromLatin1(refusal.typed));
        const auto seen = AnswerNextBox();
        Press(TreeField(), Qt::Key_Return);
        EXPECT_TRUE(seen->shown);
        EXPECT_EQ(seen->caption, QStringLiteral("Error Renaming Key"));
        EXPECT_EQ(seen->text, QString::fromLatin1(refusal.text));
        EXPECT_EQ(seen->icon, MessageBoxIcon::Stop);
        EXPECT_EQ(apps->text(0), QStringLiteral("Apps"));
        EXPECT_FALSE(IsInputPanelUp());
        // The deepest value is checked to show that nothing was moved before the refusal.
        EXPECT_EQ(m_registry.Value(kHklm, u"\\Software\\Apps\\Inner\\Deep", u""),
                  (StoredValue{REG_BINARY, {1, 2}}));
        EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\Zed"));
    }
    EXPECT_EQ(ChildLabels(apps->parent()), QStringList({"Apps", "Zed"}));
}

TEST_F(LabelEditTest, KeyWithABigValueIsRenamedAndOneThatIsGoneKeepsItsName) {
    MakeApps();
    // 4097 bytes, one more than 4096, in a subkey: the value must come through the rename
    // complete, not cut or left out.
    m_registry.SetValue(kHklm, u"\\Software\\Apps\\Inner", u"Big", REG_BINARY, Bytes(4097, 9));
    m_registry.CreateKey(kHklm, u"\\Software\\Gone");
    m_registry.CreateKey(kHklm, u"\\Lost\\Child");
    Start();
    KeyNode* apps = OpenApps();
    {
        // The watcher ends with this block. If it lived on, it could answer the box expected
        // further down before the handler of AnswerNextBox had read its text.
        const BoxWatcher boxes;
        F2(Tree());
        TypeOver(TreeField(), QStringLiteral("Copy"));
        Press(TreeField(), Qt::Key_Return);
        EXPECT_EQ(boxes.Count(), 0);
    }
    EXPECT_EQ(apps->text(0), QStringLiteral("Copy"));
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Software\\Apps"));
    EXPECT_EQ(m_registry.Value(kHklm, u"\\Software\\Copy\\Inner", u"Big"),
              (StoredValue{REG_BINARY, Bytes(4097, 9)}));

    // Another program deletes the key while its label is edited.
    KeyNode* gone = Tree().Navigate(kHklm, u"\\Software\\Gone");
    Tree().setFocus();
    F2(Tree());
    TypeOver(TreeField(), QStringLiteral("Back"));
    // Deleted after the text is typed and before Return, so the edit opened on a key that existed
    // and only applying it can fail.
    m_registry.DeleteKey(kHklm, u"\\Software\\Gone");
    auto seen = AnswerNextBox();
    Press(TreeField(), Qt::Key_Return);
    EXPECT_EQ(seen->text, QStringLiteral("Cannot rename Gone:  The key cannot be opened (not "
                                         "found)."));
    // The typed \"Back\" must not stay in the label, even though the key behind the old name is
    // gone as well.
    EXPECT_EQ(gone->text(0), QStringLiteral("Gone"));
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Software\\Back"));

    // ... or its parent: the label returns without a message.
    KeyNode* child = Tree().Navigate(kHklm, u"\\Lost\\Child");
    Tree().setFocus();
    F2(Tree());
    TypeOver(TreeField(), QStringLiteral("Found"));
    m_registry.DeleteKey(kHklm, u"\\Lost");
    // Here no box is expected, so a watcher stands in place of AnswerNextBox. It is created after
    // the earlier refusal has been answered and cannot interfere with it.
    const BoxWatcher boxes;
    Press(TreeField(), Qt::Key_Return);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(child->text(0), QStringLiteral("Child"));
    EXPECT_FALSE(m_registry.KeyExists(kHklm, u"\\Found"));
}

TEST_F(LabelEditTest, KeyNameTooLongToRenameIsRefusedWhenTheEditBegins) {
    const std::u16string longName(256, u'n');
    m_registry.CreateKey(kHklm, u"\\" + longName);
    Start();
    Tree().Navigate(kHklm, u"\\" + longName);
    Tree().setFocus();
    // Armed before F2 and not before Return, since the refusal comes as the edit begins: the name
    // of 256 characters is already one over the limit, and no field may open.
    const auto seen = AnswerNextBox();
    F2(Tree());
    EXPECT_EQ(Tree().LabelEditor(), nullptr);
    EXPECT_FALSE(IsInputPanelUp());
    EXPECT_EQ(seen->text, QStringLiteral("Cannot rename ") + QString(256, 'n') +
                              QStringLiteral(":  A key name longer than 255 characters cannot be "
                                             "renamed."));
}

TEST_F(LabelEditTest, ValueRenamedInPlaceAndItsRefusals) {
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Colour", REG_SZ, Utf16(u"red"));
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Shape", REG_DWORD, Word(3));
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Huge", REG_BINARY, Bytes(4, 1));
    Start();
    Tree().Navigate(kHklm, u"\\Software\\Apps");
    Values().setFocus();
    ASSERT_EQ(RowNames(), QStringList({"Colour", "Huge", "Shape"}));

    const char* const exists =
        "Cannot rename Colour:  The specified value name already exists. Type another name and "
        "try again.";
    // Typed names are QString here because one is built at run time. \"colour\" differs from the
    // row's own name only in case and is still refused as existing; \"SHAPE\" collides with
    // another row.
    const struct {
        QString typed;
        const char* text;
    } refusals[] = {
        {QStringLiteral("colour"), exists},
        {QStringLiteral("SHAPE"), exists},
        {QString(300, 'v'),  // the field keeps 256 of them
         "Cannot rename Colour:  The new name is longer than 255 characters. Type a shorter name "
         "and try again."},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.typed.toStdString());
        // Row 0 is Colour in every round, since a refused rename leaves the rows and their order
        // unchanged.
        Values().SelectRow(0);
        F2(Values());
        ASSERT_NE(ListField(), nullptr);
        EXPECT_TRUE(IsInputPanelUp());
        TypeOver(ListField(), refusal.typed);
        // Of the 300 characters typed at most 256 stay, still one over the limit of 255, so Return
        // meets the refusal for length.
        EXPECT_LE(ListField()->text().size(), 256);
        const auto seen = AnswerNextBox();
        Press(ListField(), Qt::Key_Return);
        EXPECT_EQ(seen->caption, QStringLiteral("Error Renaming Value"));
        EXPECT_EQ(seen->text, QString::fromLatin1(refusal.text));
        EXPECT_EQ(seen->icon, MessageBoxIcon::Stop);
        EXPECT_FALSE(IsInputPanelUp());
        EXPECT_EQ(RowNames(), QStringList({"Colour", "Huge", "Shape"}));
        EXPECT_EQ(m_registry.Value(kHklm, u"\\Software\\Apps", u"Colour"),
                  (StoredValue{REG_SZ, Utf16(u"red")}));
    }
    Values().SelectRow(0);
    F2(Values());
    // The field takes one character more than a name may have. With a limit of 255 a name too long
    // would be cut silently to a valid one and applied.
    EXPECT_EQ(ListField()->maxLength(), 256);
    Press(ListField(), Qt::Key_Escape);

    // A value grown past 4096 bytes while its name is edited is renamed whole, without a
    // message.
    Values().SelectRow(1);
    F2(Values());
    TypeOver(ListField(), QStringLiteral("Small"));
    // The value had 4 bytes when the edit opened. The 4097 found under the new name show that the
    // rename uses the data as it is at Return, not as it was at F2.
    m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Huge", REG_BINARY, Bytes(4097, 1));
    const BoxWatcher boxes;
    Press(ListField(), Qt::Key_Return);
    EXPECT_EQ(boxes.Count(), 0);
    // Small keeps the place of Huge, although by name it would follow Shape: a renamed row is not
    // sorted again, unlike a renamed key in the tree.
    EXPECT_EQ(RowNames(), QStringList({"Colour", "Small", "Shape"}));
    EXPECT_EQ(m_registry.Value(kHklm, u"\\Software\\Apps", u"Small"),
              (StoredValue{REG_BINARY, Bytes(4097, 1)}));
    EXPECT_FALSE(m_registry.Value(kHklm, u"\\Software\\Apps", u"Huge").has_value());

    Values().SelectRow(0);
    // The same edit reached through the Rename command instead of F2.
    Command(kCmdRename);
    TypeOver(ListField(), QStringLiteral("Hue"));
    Press(ListField(), Qt::Key_Return);
    EXPECT_EQ(RowNames(), QStringList({"Hue", "Small", "Shape"}));
    EXPECT_EQ(m_registry.Value(kHklm, u"\\Software\\Apps", u"Hue"),
              (StoredValue{REG_SZ, Utf16(u"red")}));
    EXPECT_FALSE(m_registry.Value(kHklm, u"\\Software\\Apps", u"Colour").has_value());
}

// The keys during a key's label edit (F2 on Apps, "Exi" typed over the name): only Return
// applies the text; Ctrl+A selects it; a shortcut cancels the edit before it acts.
TEST_F(LabelEditTest, KeysDuringAnEditApplyOnlyWhatReturnEnds) {
    using test::Ctrl;
    using test::Key;
    using test::Type;
    // The keys are pressed after \"Exi\" has replaced the name, in an edit that is still open.
    struct Case {
        std::vector<test::Stroke> keys;
        QString keyAfter;  // the key's name in the registry and in the tree
    };
    // Ctrl+A followed by \"Zed2\" replaces the text, where without the selection it would read
    // \"ExiZed2\". Home and Delete take the E away and leave \"xi\". Tab neither applies nor
    // cancels, so Return still applies \"Exi\". The cases without Return, and the one with Escape
    // after Ctrl+F, leave \"Apps\".
    const Case cases[] = {
        {{Ctrl(Qt::Key_A), Type("Zed2"), Key(Qt::Key_Return)}, "Zed2"},
        {{Ctrl(Qt::Key_A), Key(Qt::Key_Escape)}, "Apps"},
        {{Key(Qt::Key_F5)}, "Apps"},
        {{Ctrl(Qt::Key_F), Key(Qt::Key_Escape)}, "Apps"},
        {{Key(Qt::Key_Home), Key(Qt::Key_Delete), Key(Qt::Key_Return)}, "xi"},
        {{Key(Qt::Key_Tab), Key(Qt::Key_Return)}, "Exi"},
    };
    for (const Case& c : cases) {
        // The rounds share one registry, and the round before may have left Apps under another
        // name. The check covers the first round, where Software need not exist yet.
        if (m_registry.KeyExists(kHklm, u"\\Software")) {
            m_registry.DeleteKey(kHklm, u"\\Software");
        }
        MakeApps();
        Start();
        QStringList dialogs;
        // Connected after Start, since the window it compares with belongs to this round. It notes
        // the title of each window that comes to the front, except the main window, whose return
        // after a dialog is no finding.
        const QMetaObject::Connection watch =
            QObject::connect(&m_session->Screen(), &platform::ui::DeviceScreen::foregroundChanged,
                             [&dialogs, main = &Window()](platform::ui::ShellWindow* window) {
                                 if (window != nullptr && window != main) {
                                     dialogs.push_back(window->windowTitle());
                                 }
                             });
        BoxWatcher boxes;
        OpenApps();
        F2(Tree());
        ASSERT_NE(TreeField(), nullptr);
        test::PressKeys({Type("Exi")});
        // Pressed in one run, so that the Escape after Ctrl+F reaches the Find dialog which that
        // shortcut opens.
        test::PressKeys(c.keys);
        const std::string keys = test::Describe(c.keys).toStdString();
        EXPECT_EQ(Tree().LabelEditor(), nullptr) << keys;
        // F5 reads the tree again; otherwise the level shows the key's name.
        if (KeyNode* software = Node({"HKEY_LOCAL_MACHINE", "Software"})) {
            QStringList labels{c.keyAfter, "Zed"};
            // Sorted as the tree sorts, without regard to case: \"xi\" comes before \"Zed\". A
            // plain comparison would put the capital Z first and expect the wrong order.
            labels.sort(Qt::CaseInsensitive);
            EXPECT_EQ(ChildLabels(software), labels) << keys;
        }
        EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\" + c.keyAfter.toStdU16String()))
            << keys;
        // Of all the names a case could leave, only its own may exist, so a rename that left the
        // old key behind or applied half-typed text fails here.
        for (const char16_t* other : {u"Apps", u"Exi", u"Zed2", u"xi"}) {
            if (c.keyAfter.toStdU16String() != other) {
                EXPECT_FALSE(m_registry.KeyExists(kHklm, std::u16string(u"\\Software\\") + other))
                    << keys;
            }
        }
        EXPECT_EQ(boxes.Count(), 0) << keys;
        // Only the Find dialog its shortcut asks for: About never opens over an edit.
        const bool find = c.keys.front().key == Qt::Key_F;
        EXPECT_EQ(dialogs, find ? QStringList{"Find"} : QStringList{}) << keys;
        // The slot writes to this round's `dialogs` by reference, so it is disconnected before the
        // list goes out of scope.
        QObject::disconnect(watch);
        Exit();
    }
}

// What takes the focus from an edit with the pen: a dialog chosen from the menu bar, or a tap
// in the other view, cancels it; a tap elsewhere in the same view applies it.
TEST_F(LabelEditTest, PenTakingTheFocusCancelsTheEditButATapInTheSameViewApplies) {
    enum class Tap { AboutFromTheMenuBar, ValueList, OtherNode };
    struct Case {
        Tap tap;
        // The name expected both as the node's label and in the registry.
        QString keyAfter;
    };
    for (const Case& c : {Case{Tap::AboutFromTheMenuBar, "Apps"}, Case{Tap::ValueList, "Apps"},
                          Case{Tap::OtherNode, "Exi"}}) {
        if (m_registry.KeyExists(kHklm, u"\\Software")) {
            m_registry.DeleteKey(kHklm, u"\\Software");
        }
        MakeApps();
        Start();
        BoxWatcher boxes;
        KeyNode* apps = OpenApps();
        F2(Tree());
        ASSERT_NE(TreeField(), nullptr);
        // No Return follows, so the text is still pending and only the tap decides whether it is
        // applied.
        test::PressKeys({test::Type("Exi")});
        switch (c.tap) {
            case Tap::AboutFromTheMenuBar: {
                bool shown = false;
                // Both handlers are armed before the click on the Tools button: the first picks
                // About when the popup opens, the second closes the dialog that follows.
                test::OnPopupMenu([](QMenu* menu) { test::TapMenuItem(menu, kCmdAbout); });
                test::OnDialog<platform::ui::FullScreenDialog>(
                    [&shown](platform::ui::FullScreenDialog* about) {
                        shown = true;
                        about->EndDialog(1);
                    });
                QTest::mouseClick(Window().GetMenuBar()->Button(kToolsButtonId), Qt::LeftButton);
                // `shown` is local to this block and the handler writes to it, so the wait lasts
                // until the handler has run and the main window is in front again.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return shown && m_session->Screen().Foreground() == &Window(); }));
                break;
            }
            case Tap::ValueList:
                // The tap opens the row's editor, as any tap on a row does.
                test::OnDialog<platform::ui::FullScreenDialog>(
                    [](platform::ui::FullScreenDialog* editor) { editor->EndDialog(0); });
                QTest::mouseClick(Values().viewport(), Qt::LeftButton, {},
                                  Values().visualItemRect(Values().topLevelItem(0)).center());
                break;
            case Tap::OtherNode:
                // Zed is in the same tree as the edit, so this tap, unlike the other two, applies
                // \"Exi\".
                TapNode(Node({"HKEY_LOCAL_MACHINE", "Software", "Zed"}));
                break;
        }
        Settle();
        EXPECT_EQ(Tree().LabelEditor(), nullptr) << static_cast<int>(c.tap);
        // The node taken before the edit is read in all three cases: it shows \"Apps\" again after
        // a cancel and \"Exi\" once applied.
        EXPECT_EQ(apps->text(0), c.keyAfter) << static_cast<int>(c.tap);
        EXPECT_TRUE(m_registry.KeyExists(kHklm, u"\\Software\\" + c.keyAfter.toStdU16String()));
        EXPECT_EQ(boxes.Count(), 0);
        Exit();
    }
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
