// The value list: data texts and icons per type, row order, a row for every value, taps and
// the tap-and-hold menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "dialogs/value_editor.h"
#include "editor_fixture.h"
#include "platform/ui/text_conversion.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using namespace registry;
using namespace resources;

// Checks the value list against a registry filled beforehand: what each row shows, the order of
// the rows, and how the list answers taps, holds and menu commands. Tests store values, start the
// session and navigate the tree to a key, which fills the list; rows are then found by name,
// because their order differs from the order of creation. Handlers for menus, dialogs and message
// boxes are set before the input that brings them up. Values with more than 4096 bytes or with
// very long names run through several tests, as they must be listed even where they cannot be
// edited.
constexpr RootKey kHkcu = RootKey::HKEY_CURRENT_USER;

TEST_F(EditorTest, RowsShowTheDataTextAndIconOfTheirType) {
    struct Case {
        const char16_t* name;
        std::uint32_t type;
        Bytes data;
        QString text;
        ValueIcon icon;
    };
    // The hexadecimal part of a DWORD is padded to eight characters with the 0X counted in: the
    // short data 34 12 reads as 0x1234, or 4660, and shows as 0X001234. Zero gets no prefix and
    // shows eight zeros, while 0X80000002 needs all ten characters. A multi-string shows its first
    // string only, so an empty first string gives an empty text even when "two" follows.
    const Case cases[] = {
        {u"sz", REG_SZ, Utf16(u"hello"), "hello", ValueIcon::Text},
        {u"sz without NUL", REG_SZ, Utf16(u"abc", false), "abc", ValueIcon::Text},
        {u"sz empty", REG_SZ, {}, "", ValueIcon::Text},
        {u"expand", REG_EXPAND_SZ, Utf16(u"%windir%"), "%windir%", ValueIcon::Expandable},
        {u"link", REG_LINK, Utf16(u"\\Windows"), "\\Windows", ValueIcon::Blank},
        {u"dword", REG_DWORD, Word(2147483650u), "2147483650 (0X80000002)", ValueIcon::Number},
        {u"dword short", REG_DWORD, {0x34, 0x12}, "4660 (0X001234)", ValueIcon::Number},
        {u"dword zero", REG_DWORD, Word(0), "0 (00000000)", ValueIcon::Number},
        {u"multi", REG_MULTI_SZ, Concat({Utf16(u"one"), Utf16(u"two"), Utf16(u"")}), "one",
         ValueIcon::List},
        {u"multi first empty", REG_MULTI_SZ, Concat({Utf16(u""), Utf16(u"two")}), "",
         ValueIcon::List},
        {u"binary", REG_BINARY, {1, 171, 255}, "01 AB FF", ValueIcon::Bytes},
        {u"binary empty", REG_BINARY, {}, "", ValueIcon::Bytes},
        {u"binary zero", REG_BINARY, {0}, "00", ValueIcon::Bytes},
        {u"big endian", REG_DWORD_BIG_ENDIAN, {0, 0, 1, 0}, "00 00 01 00", ValueIcon::Number},
        {u"none", REG_NONE, {0xDE, 0xAD}, "DE AD", ValueIcon::Blank},
        {u"resource list", REG_RESOURCE_LIST, {0x0F}, "0F", ValueIcon::Blank},
        {u"unknown type", 0x1234, {0x10, 0x20}, "10 20", ValueIcon::Blank},
        // Past 4096 bytes: the text of the first 4096, and "…".
        {u"big text", REG_SZ, Utf16(std::u16string(3000, u'x')), QString(2048, 'x') + QChar(0x2026),
         ValueIcon::Text},
        {u"big bytes", REG_BINARY, Bytes(4097, 0xAB),
         QStringList(4096, QStringLiteral("AB")).join(' ') + QChar(0x2026), ValueIcon::Bytes},
    };
    for (const Case& c : cases) {
        m_registry.SetValue(kHkcu, u"\\Types", c.name, c.type, c.data);
    }
    Start();
    Tree().Navigate(kHkcu, u"\\Types");
    // One row for each value stored, so that neither empty data nor an unknown type drops a value
    // from the list.
    ASSERT_EQ(Values().RowCount(), static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.name).toStdString());
        // Rows are sorted by name and the cases are not, so the index has to be looked up.
        const std::optional<int> row = Values().FindRow(c.name);
        ASSERT_TRUE(row);
        EXPECT_EQ(Values().RowDataText(*row), c.text);
        EXPECT_EQ(Values().RowIcon(*row), c.icon);
    }
}

TEST_F(EditorTest, RowsStandInNameOrderAndEveryValueHasOne) {
    // Each case has a key of its own. The first has an unnamed value, and its names sort
    // differently from both creation order and its reverse. The others put a value of exactly 4096
    // bytes, one of 4097, and a name of 300 characters among small ones: an oversized entry must
    // neither vanish nor end the listing early.
    struct Case {
        const char16_t* key;
        std::vector<std::pair<std::u16string, std::size_t>> created;  // name, data bytes
        QStringList rows;
    };
    // The registry enumerates the newest value first.
    const Case cases[] = {
        {u"\\Order", {{u"c", 2}, {u"a", 2}, {u"b", 2}, {u"", 2}}, {"", "a", "b", "c"}},
        {u"\\Exact", {{u"full", 4096}, {u"small", 1}}, {"full", "small"}},
        {u"\\Over", {{u"last", 1}, {u"big", 4097}, {u"first", 1}}, {"big", "first", "last"}},
        {u"\\Long",
         {{u"z", 1}, {std::u16string(300, u'n'), 1}, {u"a", 1}},
         {"a", QString(300, 'n'), "z"}},
    };
    // All keys are filled before the start, so moving from one to the next in the tree is enough
    // to show their rows.
    for (const Case& c : cases) {
        for (const auto& [name, size] : c.created) {
            m_registry.SetValue(kHkcu, c.key, name, REG_BINARY, Bytes(size, 0x41));
        }
    }
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.key).toStdString());
        Tree().Navigate(kHkcu, c.key);
        EXPECT_EQ(RowNames(), c.rows);
    }
    // "My Device" and a root without values list nothing.
    Tree().Navigate(RootKey::None, u"");
    EXPECT_EQ(Values().RowCount(), 0);
    Tree().Navigate(RootKey::HKEY_CLASSES_ROOT, u"");
    EXPECT_EQ(Values().RowCount(), 0);
}

// A value over 4096 bytes, or with a name over 259 characters, is listed and acted on as a
// person acts: what needs the 4096-byte buffer or the name field says why it cannot, Delete and
// Rename work on the whole value. One step after the other, on the same key.
TEST_F(EditorTest, ValuesPastTheBuffersAreRefusedWithAWordOrHandledWhole) {
    // Past the 259 characters the name field holds, as the 5000 bytes below are past the 4096 of
    // the data buffer.
    const std::u16string longName(300, u'n');
    const Bytes large(5000, 0x5A);
    m_registry.SetValue(kHkcu, u"\\Big", u"Small", REG_SZ, Utf16(u"s"));
    m_registry.SetValue(kHkcu, u"\\Big", longName, REG_SZ, Utf16(u"x"));
    m_registry.SetValue(kHkcu, u"\\Big", u"Large", REG_BINARY, large);
    Start();
    Tree().Navigate(kHkcu, u"\\Big");
    ASSERT_EQ(RowNames(), QStringList({"Large", QString(300, 'n'), "Small"}));

    enum class Act { Tap, Hold };
    const QString tooLarge = "The value is larger than the 4096 bytes this editor can hold";
    const QString tooLong = "The value name is longer than the 259 characters this editor can hold";
    // An empty `box` means that no message may appear, and empty `rows` means that the list is not
    // compared after the step. A tap does not use `command`.
    const struct Step {
        const char* what;
        QString row;
        Act act;
        std::uint32_t command;  // from the row's tap-and-hold menu
        QString typed;          // into the name field of a Rename
        QString box;            // the message box that shows, answered Yes or OK
        QStringList rows;       // afterwards
    } steps[] = {
        {"tap on the large value", "Large", Act::Tap, 0, "", tooLarge, {}},
        {"Modify Binary Data", "Large", Act::Hold, kCmdModifyBinary, "", tooLarge, {}},
        {"tap on the long name", QString(300, 'n'), Act::Tap, 0, "", tooLong, {}},
        {"Modify Binary Data of the long name",
         QString(300, 'n'),
         Act::Hold,
         kCmdModifyBinary,
         "",
         tooLong,
         {}},
        {"Delete of the long name", QString(300, 'n'), Act::Hold, kCmdDelete, "",
         "Are you sure you want to delete this value?", QStringList({"Large", "Small"})},
        {"Rename of the large value", "Large", Act::Hold, kCmdRename, "Moved", "",
         QStringList({"Moved", "Small"})},
    };
    // The refused steps come first and must leave both values usable for the steps after them.
    // Delete then removes the long name, and Rename works on the two rows that remain.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Looked up again in each step, since a deletion or rename moves the rows.
        const std::optional<int> row = Values().FindRow(platform::ui::ToU16String(step.row));
        ASSERT_TRUE(row);
        const QPoint point = Values().visualItemRect(Values().topLevelItem(*row)).center();
        QString seen;
        // Copies the text and closes the box with the answer that lets the action go on: Yes where
        // it asks a question, OK where it only reports. If no box comes, `seen` stays empty.
        test::OnMessageBox([&seen](platform::ui::MessageBoxWidget* box) {
            seen = box->Text();
            box->Done(box->Buttons() == platform::ui::MessageBoxButtons::YesNo
                          ? platform::ui::kIdYes
                          : platform::ui::kIdOk);
        });
        if (step.act == Act::Tap) {
            QTest::mouseClick(Values().viewport(), Qt::LeftButton, {}, point);
        } else {
            // The menu handler has to be set before the hold that opens the menu. It picks the
            // step's command and fails when the menu does not offer it.
            test::OnPopupMenu(
                [&](QMenu* menu) { EXPECT_TRUE(test::TapMenuItem(menu, step.command)); });
            HoldAt(Values(), point);
        }
        Settle();
        if (!step.typed.isEmpty()) {
            // Rename edits the name in place in the list, not in a dialog. The old name is
            // selected so that typing replaces it, and Return commits the new one.
            auto* field = qobject_cast<QLineEdit*>(Values().LabelEditor());
            ASSERT_NE(field, nullptr);
            field->selectAll();
            QTest::keyClicks(field, step.typed);
            QTest::keyClick(field, Qt::Key_Return);
            Settle();
        }
        EXPECT_EQ(seen, step.box);
        if (!step.rows.isEmpty()) {
            // Refresh reads the key again, so the names compared are those in the registry and not
            // just what the list changed on screen.
            Values().setFocus();
            Command(kCmdRefresh);
            EXPECT_EQ(RowNames(), step.rows);
        }
        EXPECT_EQ(m_session->Screen().Foreground(), &Window());
    }
    // All 5000 bytes and the type must arrive under the new name, although the data is larger than
    // the editor's buffer.
    EXPECT_EQ(m_registry.Value(kHkcu, u"\\Big", u"Moved"), (StoredValue{REG_BINARY, large}));
    EXPECT_FALSE(m_registry.Value(kHkcu, u"\\Big", u"Large"));
    EXPECT_FALSE(m_registry.Value(kHkcu, u"\\Big", longName));
    EXPECT_EQ(m_registry.Value(kHkcu, u"\\Big", u"Small"), (StoredValue{REG_SZ, Utf16(u"s")}));
}

TEST_F(EditorTest, TapsAndHoldsOnTheList) {
    // Stored in the opposite of the expected order. Sorting ignores letter case, so alpha is row 0
    // and Beta row 1; by character code the capital B would come first.
    m_registry.SetValue(kHkcu, u"\\Key", u"Beta", REG_SZ, Utf16(u"2"));
    m_registry.SetValue(kHkcu, u"\\Key", u"alpha", REG_SZ, Utf16(u"1"));
    Start();
    Tree().Navigate(kHkcu, u"\\Key");
    EXPECT_EQ(Values().FocusedRow(), std::nullopt);
    EXPECT_EQ(Values().FindRow(u"BETA"), std::optional<int>(1));
    EXPECT_EQ(Values().FindRow(u"gamma"), std::nullopt);

    // Counts the taps reported for rows. Two clicks follow, and only the one on a row may be
    // counted.
    QSignalSpy taps(&Values(), &ValueList::rowTapped);
    // The tap on a row opens its editor; Cancel closes it.
    bool edited = false;
    test::OnDialog<dialogs::ValueEditor>([&](dialogs::ValueEditor* editor) {
        edited = true;
        QTest::mouseClick(editor->CancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(Values().viewport(), Qt::LeftButton, {},
                      Values().visualItemRect(Values().topLevelItem(1)).center());
    // Three pixels above the lower edge, below the two rows, so this click hits empty space and
    // must not report a tap.
    QTest::mouseClick(Values().viewport(), Qt::LeftButton, {},
                      QPoint(50, Values().viewport()->height() - 3));
    // An assertion, because the next line reads the first recorded signal.
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps.at(0).at(0).toInt(), 1);
    Settle();
    EXPECT_TRUE(edited);

    struct Case {
        const char* what;
        QPoint point;
        QStringList items;
        std::optional<int> focused;
    };
    // Separators appear as empty texts. The second case relies on the first: a hold on empty space
    // offers only Refresh and leaves the focused row where the hold on row 0 put it.
    const Case cases[] = {
        {"on a row",
         Values().visualItemRect(Values().topLevelItem(0)).center(),
         {"Modify Binary Data", "", "Delete", "Rename", "", "Cut", "Copy", "", "Refresh"},
         0},
        {"below the rows", QPoint(50, Values().viewport()->height() - 3), {"Refresh"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The focus is moved to the tree first, so that finding it on the list afterwards shows
        // that the hold brought it there.
        Tree().setFocus();
        QStringList items;
        bool allEnabled = true;
        test::OnPopupMenu([&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                items.push_back(action->text());
                allEnabled = allEnabled && action->isEnabled();
            }
            // Closed without a choice, so no command runs and the rows stay the same for the next
            // case.
            menu->close();
        });
        HoldAt(Values(), c.point);
        // This also catches a menu that never opened, since the collected texts would then be
        // empty.
        EXPECT_EQ(items, c.items);
        EXPECT_TRUE(allEnabled);
        EXPECT_TRUE(Values().hasFocus());
        EXPECT_EQ(Values().FocusedRow(), c.focused);
    }
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
