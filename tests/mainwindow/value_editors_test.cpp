// The value editors driven as a person drives them: a tap on a row opens the editor, typing on
// the soft input panel reaches its field, OK, Cancel and Done answer as they say.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "dialogs/binary_editor.h"
#include "dialogs/dword_editor.h"
#include "dialogs/limited_text_edit.h"
#include "dialogs/multi_string_editor.h"
#include "dialogs/string_editor.h"
#include "editor_fixture.h"
#include "mainwindow/commands.h"
#include "platform/ui/soft_input_panel.h"
#include "platform/ui/spin_control.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

// Drives the value editors through simulated taps and key presses and checks what lands in the
// registry. Tests usually put values in the registry first and start the session at one key. They
// then register a handler for the dialog or message box to come before the tap or command that
// brings it up. Checks on the open editor run inside that handler, which must also close the
// editor; checks on the stored bytes and on the refilled list follow once the tap has returned.
// PrintTo lets a failed googletest comparison show a QString as readable text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace zubrel::mainwindow::testing {
namespace {

using namespace registry;
using dialogs::ValueEditor;
using platform::ui::MessageBoxWidget;

constexpr RootKey kHkcu = RootKey::HKEY_CURRENT_USER;
constexpr std::u16string_view kKey = u"\\Key";
// "a", NUL, "b", NUL, NUL in little-endian UTF-16: two strings and the NUL that closes the list,
// ten bytes in all.
const Bytes kAbList = {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0};

class ValueEditorsTest : public EditorTest {
  protected:
    // Writes to the registry behind the window's back. A value set before StartAtKey is there when
    // the list first fills; one set later needs a Refresh before TapRow can find its row.
    void Set(std::u16string_view name, std::uint32_t type, const Bytes& data) {
        m_registry.SetValue(kHkcu, kKey, name, type, data);
    }
    std::optional<StoredValue> Stored(std::u16string_view name) {
        return m_registry.Value(kHkcu, kKey, name);
    }
    // The key is created before navigation so that a test which has set no value yet still has a
    // key to stand on. Tests call Set first when they want rows at once.
    void StartAtKey() {
        m_registry.CreateKey(kHkcu, kKey);
        Start();
        Tree().Navigate(kHkcu, kKey);
        Settle();
    }
    // An ASSERT here ends only this helper, not the test that called it, so callers that depend on
    // the tap need a check of their own, as WithEditorOf has with its flag.
    void TapRow(std::u16string_view name) {
        const std::optional<int> row = Values().FindRow(name);
        ASSERT_TRUE(row.has_value());
        // The click goes to a viewport position, so the row must be scrolled into view before its
        // rectangle is taken; otherwise the point could lie outside the visible area.
        Values().scrollToItem(Values().topLevelItem(*row));
        QTest::mouseClick(Values().viewport(), Qt::LeftButton, {},
                          Values().visualItemRect(Values().topLevelItem(*row)).center());
        Settle();
    }
    // Raises the input panel when it is down and taps its keys: characters, or "Enter".
    void TypeOnPanel(const QStringList& keys) {
        platform::ui::SoftInputPanel* panel = m_session->Screen().InputPanel();
        // The button toggles the panel, so it is pressed only when the panel is down; a second
        // press would put it away again.
        if (!panel->IsUp()) {
            QTest::mouseClick(m_session->Screen().InputPanelButton(), Qt::LeftButton);
            QApplication::processEvents();
        }
        ASSERT_TRUE(panel->IsUp());
        for (const QString& key : keys) {
            // Keys are looked up by their caption, and a caption the panel lacks gives null and
            // ends the typing. The tapped key acts on the field that has the focus, so callers set
            // focus and selection first.
            QAbstractButton* button = panel->Key(key);
            ASSERT_NE(button, nullptr) << key.toStdString();
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    // Splits the text into one tap per character, so "Enter" passed here would tap five letter
    // keys. Named keys such as "Bksp" need the list overload.
    void TypeOnPanel(const QString& text) {
        QStringList keys;
        for (QChar c : text) {
            keys.push_back(QString(c));
        }
        TypeOnPanel(keys);
    }
    // Opens the row's editor with a tap and runs `act` on it while it is up; `act` ends it.
    template <class Editor>
    void WithEditorOf(std::u16string_view name, std::function<void(Editor*)> act) {
        // Without this flag a tap that opened no editor would skip the expectations inside `act`,
        // and the test would pass having checked nothing.
        bool ran = false;
        // The handler must be in place before the tap. It refers to locals of this function, so it
        // has to run before TapRow returns, which the check on `ran` confirms.
        test::OnDialog<Editor>([&](Editor* editor) {
            ran = true;
            act(editor);
        });
        TapRow(name);
        EXPECT_TRUE(ran);
        // Leaves the panel down for the next editor; the first test expects to find it so when an
        // editor opens.
        LowerPanel();
    }
    // The pen puts the panel down with its button.
    void LowerPanel() {
        if (m_session->Screen().InputPanel()->IsUp()) {
            QTest::mouseClick(m_session->Screen().InputPanelButton(), Qt::LeftButton);
            Settle();
        }
    }
    static void Press(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The cursor to the end of the field's text.
    static void ToEnd(QWidget* field) {
        // End alone moves to the end of the current line, which is enough in a one-line field. In
        // a multi-line field only Ctrl+End reaches the end of the whole text.
        if (qobject_cast<QLineEdit*>(field) != nullptr) {
            QTest::keyClick(field, Qt::Key_End);
        } else {
            QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        }
    }
    // Accepts the two kinds of data field the editors use. The field must be a QLineEdit or a
    // QPlainTextEdit, as the second cast is used without a check.
    static QString FieldText(QWidget* field) {
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            return line->text();
        }
        return qobject_cast<QPlainTextEdit*>(field)->toPlainText();
    }
};

// Runs one value of each kind through the whole path: tap, title, type text, focus, help, typing,
// OK, stored bytes. The type has to survive the save as well, even the unknown type 42.
TEST_F(ValueEditorsTest, EachEditorOpensByATapAndSavesWhatIsTypedOnThePanel) {
    struct Case {
        std::u16string name;
        std::uint32_t type;
        Bytes stored;
        QString title;
        QString typeText;
        QString topic;
        bool toEnd;  // the pen puts the cursor after the text; else the selected text is replaced
        QString typed;
        QString fieldAfter;
        Bytes saved;
    };
    // In the List row each NUL shows as a line break, so the ten stored bytes read "a\nb\n\n".
    // Typing "c" at the end saves those bytes followed by 63 00, with no terminator added. In the
    // Blob row " ff" appears in capitals and adds one byte, and in the Odd row the lone digit 8 is
    // a byte of its own. A big-endian DWORD opens in the binary editor, not the DWORD one.
    const Case cases[] = {
        {u"Greeting", REG_SZ, Utf16(u"hello"), "Edit String Value", "REG_SZ", "dlgeditstring",
         false, "bye", "bye", Utf16(u"bye")},
        {u"Path", REG_EXPAND_SZ, Utf16(u"%windir%"), "Edit String Value", "REG_EXPAND_SZ",
         "dlgeditstring", true, "x", "%windir%x", Utf16(u"%windir%x")},
        {u"Link", REG_LINK, Utf16(u"l"), "Edit String Value", "REG_LINK", "dlgeditstring", false,
         "", "l", Utf16(u"l")},
        {u"List", REG_MULTI_SZ, kAbList, "Edit Multi-String Value", "REG_MULTI_SZ",
         "dlgeditmultistring", true, "c", "a\nb\n\nc", Concat({kAbList, {0x63, 0}})},
        {u"Count", REG_DWORD, Word(9), "Edit DWORD Value", "REG_DWORD", "dlgeditdword", false, "12",
         "12", Word(12)},
        {u"Blob",
         REG_BINARY,
         {1, 2},
         "Edit Binary Value",
         "REG_BINARY",
         "dlgeditbinary",
         true,
         " ff",
         "01 02 FF",
         {1, 2, 0xFF}},
        {u"Big",
         REG_DWORD_BIG_ENDIAN,
         {0, 0, 1, 0},
         "Edit Binary Value",
         "REG_DWORD_BIG_ENDIAN",
         "dlgeditbinary",
         true,
         "",
         "00 00 01 00",
         {0, 0, 1, 0}},
        {u"Odd",
         42,
         {7},
         "Edit Binary Value",
         "Unknown",
         "dlgeditbinary",
         true,
         " 8",
         "07 8",
         {7, 8}},
        {u"Nothing",
         REG_NONE,
         {},
         "Edit Binary Value",
         "REG_NONE",
         "dlgeditbinary",
         true,
         "",
         "",
         {}},
    };
    // The values are stored before the start, so the first fill already has a row for each case.
    for (const Case& c : cases) {
        Set(c.name, c.type, c.stored);
    }
    StartAtKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.name).toStdString());
        // A new log for each case, so that the comparison after the editor closes sees just the
        // one help launch of this editor.
        test::LaunchLog log;
        WithEditorOf<ValueEditor>(c.name, [&](ValueEditor* editor) {
            auto& screen = m_session->Screen();
            EXPECT_EQ(screen.TitleLabel()->text(), c.title);
            EXPECT_TRUE(screen.DoneButton()->isVisible());
            EXPECT_FALSE(screen.InputPanel()->IsUp());
            EXPECT_EQ(editor->NameField()->text(), QString::fromStdU16String(c.name));
            EXPECT_EQ(editor->TypeText()->text(), c.typeText);
            EXPECT_EQ(QApplication::focusWidget(), editor->DataControl());
            // F1 should launch help at this editor's own topic; the launch is read from the log
            // once the editor has closed.
            QTest::keyClick(editor, Qt::Key_F1);
            // When the cursor is not moved, the text selected on opening stays selected, and the
            // first key typed replaces it: 9 becomes 12, not 912.
            if (c.toEnd) {
                ToEnd(editor->DataControl());
            }
            // With nothing to type the panel is not raised, so these rows show that OK on an
            // untouched field keeps the data.
            if (!c.typed.isEmpty()) {
                TypeOnPanel(c.typed);
            }
            EXPECT_EQ(FieldText(editor->DataControl()), c.fieldAfter);
            Press(editor->OkButton());
        });
        EXPECT_EQ(Stored(c.name), (StoredValue{c.type, c.saved}));
        EXPECT_EQ(log.Lines(), QStringList{"peghelp.exe file:zubhelp.htm#" + c.topic});
        EXPECT_TRUE(Values().FindRow(c.name).has_value()) << "the list is filled again";
    }
}

TEST_F(ValueEditorsTest, DoneAsksToSaveAndCancelWritesNothing) {
    Set(u"Greeting", REG_SZ, Utf16(u"hello"));
    StartAtKey();
    struct Case {
        const char* what;
        int answer;  // 0: Cancel instead of Done
        Bytes stored;
    };
    // The cases share one value and run in this order on purpose of the data: the first two must
    // leave "hello" in place, and only the last one changes it.
    const Case cases[] = {
        {"Done, No", platform::ui::kIdNo, Utf16(u"hello")},
        {"Cancel", 0, Utf16(u"hello")},
        {"Done, Yes", platform::ui::kIdYes, Utf16(u"hi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WithEditorOf<ValueEditor>(u"Greeting", [&](ValueEditor* editor) {
            TypeOnPanel("hi");
            // Cancel must close the editor without a question, so no message box handler is set on
            // this path.
            if (c.answer == 0) {
                Press(editor->CancelButton());
                return;
            }
            QString text, caption;
            platform::ui::MessageBoxIcon icon{};
            // The box comes up while the press on Done is being handled, so its handler is set
            // first. It copies the texts out, and they are compared after the press has returned
            // and the box is gone.
            test::OnMessageBox([&](MessageBoxWidget* box) {
                text = box->Text();
                caption = box->Caption();
                icon = box->Icon();
                Press(box->Button(c.answer));
            });
            Press(m_session->Screen().DoneButton());
            EXPECT_EQ(text, "Save changes?");
            EXPECT_EQ(caption, "Zubrel Registry Editor");
            EXPECT_EQ(icon, platform::ui::MessageBoxIcon::Question);
        });
        EXPECT_EQ(Stored(u"Greeting"), (StoredValue{REG_SZ, c.stored}));
        // The main window is in front again, so the editor has closed whichever way it was
        // answered.
        EXPECT_EQ(m_session->Screen().Foreground(), &Window());
    }
}

TEST_F(ValueEditorsTest, RenameWritesTheNewNameOrIsRefusedForATakenOne) {
    Set(u"Colour", REG_SZ, Utf16(u"red"));
    StartAtKey();
    // Colour -> colour: the name is taken (letter case aside); the editor stays with the text.
    WithEditorOf<dialogs::StringEditor>(u"Colour", [&](dialogs::StringEditor* editor) {
        // The panel types into the focused widget and the opening focus is on the data field, so
        // the name field needs both the focus and a full selection before its text can be
        // replaced.
        editor->NameField()->setFocus();
        editor->NameField()->selectAll();
        TypeOnPanel("colour");
        editor->DataField()->setFocus();
        editor->DataField()->selectAll();
        TypeOnPanel("blue");
        QString text, caption;
        // The refusal is answered with OK inside the press on the editor's own OK button, after
        // which control comes back here with the editor still open.
        test::OnMessageBox([&](MessageBoxWidget* box) {
            text = box->Text();
            caption = box->Caption();
            EXPECT_EQ(box->Icon(), platform::ui::MessageBoxIcon::Stop);
            Press(box->Button(platform::ui::kIdOk));
        });
        Press(editor->OkButton());
        EXPECT_EQ(caption, "Error Renaming Value");
        // The message names the value by its stored name, Colour, and not by the text typed into
        // the name field.
        EXPECT_EQ(text,
                  "Cannot rename Colour:  The specified value name already exists. Type "
                  "another name and try again.");
        EXPECT_TRUE(editor->IsRunning());
        EXPECT_EQ(editor->NameField()->text(), "colour");
        EXPECT_EQ(editor->DataField()->text(), "blue");
        // Colour -> Color with other data.
        editor->NameField()->setFocus();
        editor->NameField()->selectAll();
        TypeOnPanel("color");
        // Only the name was retyped after the refusal. The "blue" entered earlier is saved along
        // with the new name, which the check on the stored value shows.
        Press(editor->OkButton());
    });
    EXPECT_EQ(Stored(u"color"), (StoredValue{REG_SZ, Utf16(u"blue")}));
    // A rename must leave one value behind, not a copy under the new name beside the old one.
    EXPECT_EQ(Stored(u"Colour"), std::nullopt);
    EXPECT_EQ(RowNames(), QStringList{"color"});
}

TEST_F(ValueEditorsTest, DwordBasesConvertTheFieldAndTheSpinSteps) {
    Set(u"Count", REG_DWORD, Word(255));
    StartAtKey();
    WithEditorOf<dialogs::DwordEditor>(u"Count", [&](dialogs::DwordEditor* editor) {
        QLineEdit* field = editor->DataField();
        EXPECT_EQ(field->text(), "255");
        EXPECT_TRUE(editor->BaseButton(10)->isChecked());
        // A step performs one action and then compares the field's text. Each step starts from the
        // text and the base that the one before it left.
        struct Step {
            std::function<void()> act;
            QString field;
        };
        platform::ui::SpinControl* spin = editor->Spin();
        EXPECT_GE(spin->geometry().left(), field->geometry().right());
        // The click gives the field the focus and has to come before selectAll, since a click into
        // the text would drop the selection and the typed digits would be inserted instead of
        // replacing it.
        const auto setField = [&](const QString& text) {
            QTest::mouseClick(field, Qt::LeftButton);
            field->selectAll();
            TypeOnPanel(text);
        };
        // The base buttons rewrite the same number: 255, FF, 11111111, 255. The spin buttons stop
        // at both ends of the 32-bit range, so down from 0 stays 0 and up from 4294967295 stays
        // there. A number that is too large may be typed, and changing the base turns 99999999999
        // into the highest value, FFFFFFFF. Reordering the steps changes what the later ones
        // expect.
        const Step steps[] = {
            {[&] { Press(editor->BaseButton(16)); }, "FF"},
            {[&] { Press(editor->BaseButton(2)); }, "11111111"},
            {[&] { Press(editor->BaseButton(10)); }, "255"},
            {[&] { setField("9"); }, "9"},
            {[&] { Press(spin->UpButton()); }, "10"},
            {[&] { Press(spin->DownButton()); }, "9"},
            {[&] { setField("0"); }, "0"},
            {[&] { Press(spin->DownButton()); }, "0"},
            {[&] { setField("4294967295"); }, "4294967295"},
            {[&] { Press(spin->UpButton()); }, "4294967295"},
            {[&] { setField("99999999999"); }, "99999999999"},
            {[&] { Press(editor->BaseButton(16)); }, "FFFFFFFF"},
            // "0x" before hexadecimal digits is the prefix the conversion allows.
            {[&] { setField("0x10"); }, "0X10"},
            {[&] { Press(editor->BaseButton(10)); }, "16"},
            {[&] { Press(editor->BaseButton(16)); }, "10"},
            // The tap on a base left the focus in the field.
            {[&] {
                 field->selectAll();
                 TypeOnPanel("1g");
             },
             "1G"},
        };
        for (const Step& step : steps) {
            step.act();
            EXPECT_EQ(field->text(), step.field);
        }
        Press(editor->OkButton());
    });
    // The field held "1G" in base 16 when OK was pressed. Conversion stops at the first character
    // that is not a digit of the base, so 1 is saved.
    EXPECT_EQ(Stored(u"Count"), (StoredValue{REG_DWORD, Word(1)}));
}

TEST_F(ValueEditorsTest, BinaryTextsSaveOneBytePerGroup) {
    Set(u"Blob", REG_BINARY, {0xAA});
    Set(u"Text", REG_SZ, Utf16(u"ab"));
    StartAtKey();
    struct Case {
        QStringList keys;
        Bytes saved;
    };
    // Digits without spaces are taken in pairs, so 0102 gives the bytes 1 and 2. Backspace over
    // the selected text leaves an empty field, which saves a value of zero length and does not
    // delete it.
    const Case cases[] = {
        {{"0", "1", "0", "2"}, {1, 2}},
        {{"1", " ", "2", " ", "3"}, {1, 3}},
        {{"Bksp"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.join("").toStdString());
        WithEditorOf<dialogs::BinaryEditor>(u"Blob", [&](dialogs::BinaryEditor* editor) {
            // Each case opens the bytes the previous case saved, so the whole text is selected to
            // make the result depend on the typed keys alone.
            editor->DataField()->selectAll();
            TypeOnPanel(c.keys);
            Press(editor->OkButton());
        });
        EXPECT_EQ(Stored(u"Blob"), (StoredValue{REG_BINARY, c.saved}));
    }
    // Modify Binary Data on a string: its bytes, saved back with its own type.
    Values().SelectRow(*Values().FindRow(u"Text"));
    // A tap would open the string editor for this value, so WithEditorOf cannot be used. The row
    // is selected and the command sent instead, with a flag of its own to prove the editor came
    // up.
    bool opened = false;
    test::OnDialog<dialogs::BinaryEditor>([&](dialogs::BinaryEditor* editor) {
        opened = true;
        // "ab" and its NUL as little-endian UTF-16, two bytes for each character, so the
        // terminator shows as the last 00 00.
        EXPECT_EQ(editor->DataField()->toPlainText(), "61 00 62 00 00 00");
        EXPECT_EQ(editor->TypeText()->text(), "REG_SZ");
        editor->DataField()->selectAll();
        // 63 00 is "c" and 00 00 its terminator. Here the terminator comes from the typed bytes;
        // the type stays REG_SZ though the binary editor saved it.
        TypeOnPanel("63 00 00 00");
        Press(editor->OkButton());
    });
    Command(resources::kCmdModifyBinary);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Stored(u"Text"), (StoredValue{REG_SZ, Utf16(u"c")}));
}

// Data that the field cannot show in full must survive OK when nothing was edited: text behind the
// first NUL, a list of nothing but NULs, a DWORD of eight bytes, and a string without a
// terminator. Rebuilding the data from the visible text would lose or add bytes.
TEST_F(ValueEditorsTest, UnchangedFieldsWriteBackTheStoredBytes) {
    const Bytes afterNul = Concat({Utf16(u"a"), Utf16(u"hidden")});
    const Bytes nuls(4096, 0);
    const Bytes longWord = Concat({Word(5), Word(6)});
    Set(u"AfterNul", REG_SZ, afterNul);
    Set(u"Nuls", REG_MULTI_SZ, nuls);
    Set(u"LongWord", REG_DWORD, longWord);
    Set(u"NoNul", REG_SZ, Utf16(u"abc", false));
    StartAtKey();
    for (std::u16string_view name : {u"AfterNul", u"Nuls", u"LongWord", u"NoNul"}) {
        // The comparison covers type and bytes as read just before the editor opens, so a change
        // of either one fails.
        const std::optional<StoredValue> before = Stored(name);
        WithEditorOf<ValueEditor>(name, [&](ValueEditor* editor) { Press(editor->OkButton()); });
        EXPECT_EQ(Stored(name), before);
    }
    // An empty string saves its NUL alone.
    WithEditorOf<dialogs::StringEditor>(u"NoNul", [&](dialogs::StringEditor* editor) {
        // The text is selected on opening, so a single Backspace empties it. Now that the field
        // has changed, the data is built from its text and gets the terminator it lacked before.
        TypeOnPanel(QStringList{"Bksp"});
        Press(editor->OkButton());
    });
    EXPECT_EQ(Stored(u"NoNul"), (StoredValue{REG_SZ, Bytes{0, 0}}));
}

// Each field takes what saves in 4096 bytes and no more; a longer text it was given may shrink.
TEST_F(ValueEditorsTest, FieldsRefuseInputPastWhatCanBeSaved) {
    // The start lengths sit next to the limit. 2046 characters and a NUL take 4094 bytes, leaving
    // room for one more. The list is saved without an added NUL, so its 2047 characters also take
    // 4094 bytes. 4096 bytes show as 12287 characters, two digits each with spaces between. The
    // long string has 2048 characters, one more than fits beside a NUL.
    Set(u"String", REG_SZ, Utf16(std::u16string(2046, u'a')));
    Set(u"List", REG_MULTI_SZ, Utf16(std::u16string(2047, u'a'), false));
    Set(u"Blob", REG_BINARY, Bytes(4096, 0xFF));
    Set(u"Long", REG_SZ, Utf16(std::u16string(2048, u'z'), false));
    StartAtKey();
    struct Case {
        std::u16string name;
        QStringList typed;
        int fieldLength;
        std::size_t savedBytes;
    };
    // In the first three rows the first key still fits and the later ones are refused: "b" enters,
    // "c" and Enter do not. For the long string Backspace brings 2048 down to 2047, which is
    // already the limit, so "x" and "y" are refused.
    const Case cases[] = {
        {u"String", {"b", "c"}, 2047, 4096},
        {u"List", {"b", "Enter", "c"}, 2048, 4096},
        {u"Blob", {" ", "1", "2"}, 12288, 4096},
        {u"Long", {"Bksp", "x", "y"}, 2047, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.name).toStdString());
        WithEditorOf<ValueEditor>(c.name, [&](ValueEditor* editor) {
            ToEnd(editor->DataControl());
            TypeOnPanel(c.typed);
            EXPECT_EQ(FieldText(editor->DataControl()).size(), c.fieldLength);
            Press(editor->OkButton());
        });
        EXPECT_EQ(Stored(c.name)->data.size(), c.savedBytes);
    }
    // Sizes alone would not tell which of the typed keys got in, so the contents are compared too.
    EXPECT_EQ(Stored(u"String")->data, Utf16(std::u16string(2046, u'a') + u"b"));
    EXPECT_EQ(Stored(u"List")->data, Utf16(std::u16string(2047, u'a') + u"b", false));
    EXPECT_EQ(Stored(u"Long")->data, Utf16(std::u16string(2047, u'z')));
}

// With the input panel up every editor keeps its fields, OK and Cancel on screen above the
// panel, and they take their places again when it goes down.
TEST_F(ValueEditorsTest, WithTheInputPanelUpOkAndCancelStayOnScreen) {
    Set(u"String", REG_SZ, Utf16(u"text"));
    Set(u"List", REG_MULTI_SZ, Utf16(u"a"));
    Set(u"Count", REG_DWORD, Word(1));
    Set(u"Blob", REG_BINARY, {1, 2});
    StartAtKey();
    auto& screen = m_session->Screen();
    for (const char16_t* name : {u"String", u"List", u"Count", u"Blob"}) {
        SCOPED_TRACE(QString::fromStdU16String(name).toStdString());
        WithEditorOf<ValueEditor>(name, [&](ValueEditor* editor) {
            // Positions are mapped to the screen widget because the fields and buttons may sit at
            // different depths. QRect::bottom() is the last row inside the rectangle, so a widget
            // that just touches the panel's top edge still counts as above it.
            const auto onScreen = [&](QWidget* widget) {
                const QRect rect(widget->mapTo(&screen, QPoint(0, 0)), widget->size());
                return widget->isVisible() &&
                       rect.bottom() < screen.InputPanel()->geometry().top() && rect.top() >= 0;
            };
            // Taken before the panel rises, for the comparison after it has gone down again.
            const QRect before = editor->OkButton()->geometry();
            QTest::mouseClick(screen.InputPanelButton(), Qt::LeftButton);
            Settle();
            ASSERT_TRUE(screen.InputPanel()->IsUp());
            for (QWidget* widget :
                 {static_cast<QWidget*>(editor->OkButton()),
                  static_cast<QWidget*>(editor->CancelButton()),
                  static_cast<QWidget*>(editor->NameField()), editor->DataControl()}) {
                EXPECT_TRUE(onScreen(widget)) << widget->metaObject()->className();
            }
            // Nothing of the editor lies over the buttons.
            for (QWidget* child : editor->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (child->isVisible() && child != editor->OkButton() &&
                    child != editor->CancelButton()) {
                    EXPECT_FALSE(child->geometry().intersects(editor->OkButton()->geometry()) ||
                                 child->geometry().intersects(editor->CancelButton()->geometry()))
                        << child->metaObject()->className();
                }
            }
            // What does not fit scrolls: the control Tab gives the focus to comes into view.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            Settle();
            QWidget* next = QApplication::focusWidget();
            ASSERT_NE(next, nullptr);
            // The visible region leaves out what ancestors clip away, so it equals the full
            // rectangle only when the whole control has been scrolled into view.
            EXPECT_EQ(next->visibleRegion().boundingRect(), next->rect())
                << next->metaObject()->className();
            QTest::mouseClick(screen.InputPanelButton(), Qt::LeftButton);
            Settle();
            EXPECT_EQ(editor->OkButton()->geometry(), before);
            // Cancel closes the editor without the question Done would ask, so no message box has
            // to be handled here.
            Press(editor->CancelButton());
        });
    }
}

// A paste that would pass what the field can save is cut to fit, in every field.
TEST_F(ValueEditorsTest, PasteIsCutToWhatTheFieldCanSave) {
    Set(u"String", REG_SZ, Utf16(std::u16string(2040, u'a')));
    Set(u"Empty", REG_SZ, Utf16(u""));
    Set(u"List", REG_MULTI_SZ, Utf16(std::u16string(2040, u'a'), false));
    Set(u"Count", REG_DWORD, Word(1));
    StartAtKey();
    struct Case {
        std::u16string name;
        QString pasted;
        QString field;  // afterwards
    };
    // A string saves with a NUL, so its field holds 2047 characters and 2040 leaves room for 7.
    // The list has no added NUL and holds 2048, so 8 fit. The DWORD field stops at 259 characters:
    // the "1" already there and 258 of the pasted sevens.
    const Case cases[] = {
        {u"String", QString(20, 'b'), QString(2040, 'a') + QString(7, 'b')},
        {u"Empty", QString(3000, 'c'), QString(2047, 'c')},
        {u"List", QString(20, 'b'), QString(2040, 'a') + QString(8, 'b')},
        {u"Count", QString(300, '7'), "1" + QString(258, '7')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.name).toStdString());
        QGuiApplication::clipboard()->setText(c.pasted);
        WithEditorOf<ValueEditor>(c.name, [&](ValueEditor* editor) {
            // Without this the paste would replace the text selected on opening and the cut would
            // fall at another place.
            ToEnd(editor->DataControl());
            QTest::keyClick(editor->DataControl(), Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(FieldText(editor->DataControl()), c.field);
            // Only the field's text matters here, so the editor is cancelled and the pasted text
            // is not saved.
            Press(editor->CancelButton());
        });
    }
}

// With #1 and #3 taken the gap at #2 must be filled. #0 is free as well but is not expected, so
// the numbering starts at 1.
TEST_F(ValueEditorsTest, NewValuesOfEachTypeTakeTheFirstFreeName) {
    Set(u"New Value #1", REG_SZ, Utf16(u"1"));
    Set(u"New Value #3", REG_SZ, Utf16(u"3"));
    StartAtKey();
    struct Case {
        std::uint32_t command;
        QString title;
        std::uint32_t type;
        Bytes saved;
    };
    // What OK saves from an empty field depends on the type: the string types save a lone NUL of
    // two bytes, binary and multi-string save no bytes at all, and a DWORD saves 0 in four bytes.
    const Case cases[] = {
        {resources::kCmdNewString, "Edit String Value", REG_SZ, {0, 0}},
        {resources::kCmdNewBinary, "Edit Binary Value", REG_BINARY, {}},
        {resources::kCmdNewDword, "Edit DWORD Value", REG_DWORD, Word(0)},
        {resources::kCmdNewMultiString, "Edit Multi-String Value", REG_MULTI_SZ, {}},
        {resources::kCmdNewExpandString, "Edit String Value", REG_EXPAND_SZ, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // Cancel runs first and must leave no value behind; only then is #2 still free when the
        // same command is confirmed in the second round.
        for (bool confirm : {false, true}) {
            test::OnDialog<ValueEditor>([&](ValueEditor* editor) {
                EXPECT_EQ(m_session->Screen().TitleLabel()->text(), c.title);
                EXPECT_EQ(editor->NameField()->text(), "New Value #2");
                EXPECT_EQ(editor->TypeText()->text(),
                          QString::fromStdU16String(std::u16string(TypeName(c.type))));
                EXPECT_EQ(FieldText(editor->DataControl()), "");
                Press(confirm ? editor->OkButton() : editor->CancelButton());
            });
            Command(c.command);
            LowerPanel();
            EXPECT_EQ(
                Stored(u"New Value #2"),
                confirm ? std::optional<StoredValue>(StoredValue{c.type, c.saved}) : std::nullopt);
            EXPECT_EQ(Values().hasFocus(), true);
        }
        EXPECT_TRUE(Values().FindRow(u"New Value #2").has_value());
        // The confirmed round has taken #2. Rebuilding the key with just #1 and #3 makes #2 free
        // again for the next type.
        m_registry.DeleteKey(kHkcu, kKey);
        m_registry.SetValue(kHkcu, kKey, u"New Value #1", REG_SZ, Utf16(u"1"));
        m_registry.SetValue(kHkcu, kKey, u"New Value #3", REG_SZ, Utf16(u"3"));
    }
}

TEST_F(ValueEditorsTest, AValueGoneOrGrownSinceTheFillOpensNoEditor) {
    StartAtKey();
    struct Case {
        std::u16string name;
        // Changes the registry after the list has been filled, so the row on screen no longer
        // matches what is stored.
        std::function<void(platform::registry::KeyHandle)> change;
        QString text;
        bool listed;  // after the fill that follows
    };
    // The first change removes the value and its row must go. The second makes it 5000 bytes, over
    // the 4096 the editor holds, so the editor is refused but the row stays. The texts are
    // compared letter for letter.
    const Case cases[] = {
        {u"Gone", [&](auto key) { m_registry.Device().DeleteValue(key, u"Gone"); },
         "Error retriving this value from the registry.", false},
        {u"Huge", [&](auto key) { m_registry.Set(key, u"Huge", REG_BINARY, Bytes(5000, 1)); },
         "The value is larger than the 4096 bytes this editor can hold", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.name).toStdString());
        Set(c.name, REG_SZ, Utf16(u"x"));
        Values().setFocus();
        Command(resources::kCmdRefresh);
        // The row must be listed before the change; otherwise the tap would have nothing to hit
        // and the case would prove nothing.
        ASSERT_TRUE(Values().FindRow(c.name).has_value());
        platform::registry::KeyHandle key = m_registry.Create(RootHandle(kHkcu), kKey);
        c.change(key);
        m_registry.Device().CloseKey(key);
        QString text, caption;
        test::OnMessageBox([&](MessageBoxWidget* box) {
            text = box->Text();
            caption = box->Caption();
            EXPECT_EQ(box->Icon(), platform::ui::MessageBoxIcon::Stop);
            Press(box->Button(platform::ui::kIdOk));
        });
        // The list still shows the old row, so this tap has to notice the change by reading the
        // value anew, report it in the box and then fill the list again.
        TapRow(c.name);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(caption, "Error");
        EXPECT_EQ(m_session->Screen().Foreground(), &Window());
        EXPECT_EQ(Values().FindRow(c.name).has_value(), c.listed) << "the list is filled again";
        // Drops what this case left so that the next one starts from an empty key.
        m_registry.DeleteKey(kHkcu, kKey);
        m_registry.CreateKey(kHkcu, kKey);
    }
}

TEST_F(ValueEditorsTest, WithEveryNewValueNameTakenTheCommandSaysSo) {
    m_registry.CreateKey(kHkcu, kKey);
    platform::registry::KeyHandle key = m_registry.Create(RootHandle(kHkcu), kKey);
    const RegistryStore& store = m_registry.Store();
    const Bytes none;
    // Fills #0 to #65534 in one batch, with #65535 left out. An error from any write is returned
    // from the batch and fails the assertion.
    ASSERT_EQ(store.RunBatch([&] {
        // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop.
        for (std::uint32_t n = 0; n <= 0xFFFF; ++n) {
            const std::string name = "New Value #" + std::to_string(n);
            if (n == 65535) {
                continue;
            }
            // SetValue returns zero on success, so only an error enters this branch. Copying the
            // name character by character into UTF-16 works because it is plain ASCII.
            if (auto status = store.SetValue(key, std::u16string(name.begin(), name.end()),
                                             REG_BINARY, none.data(), 0)) {
                return status;
            }
        }
        return platform::ERROR_SUCCESS;
    }),
              platform::ERROR_SUCCESS);
    // Checks the last number of the range first: with one name left the search must reach it, and
    // once that is taken as well it must give up with no name.
    EXPECT_EQ(ChooseNewValueName(store, key), std::optional<std::u16string>(u"New Value #65535"));
    Set(u"New Value #65535", REG_BINARY, none);
    EXPECT_EQ(ChooseNewValueName(store, key), std::nullopt);
    m_registry.Device().CloseKey(key);

    // The key already exists with its values, so StartAtKey and its CreateKey are not needed here.
    Start();
    Tree().Navigate(kHkcu, kKey);
    QString caption;
    test::OnMessageBox([&](MessageBoxWidget* box) {
        caption = box->Caption();
        EXPECT_EQ(box->Icon(), platform::ui::MessageBoxIcon::Stop);
        Press(box->Button(platform::ui::kIdOk));
    });
    // With no free name the command must end in an error box. The handler above answers it, and an
    // unchanged empty caption would show that it never came up.
    Command(resources::kCmdNewString);
    EXPECT_EQ(caption, "Error");
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
