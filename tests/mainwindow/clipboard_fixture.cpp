// Helpers of the clipboard tests.
#include "clipboard_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include "platform/clipboard/clipboard.h"
#include "platform/ui/menu_bar.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {

namespace {

// Drives the editor through holds and clicks, and reads or fills the clipboard for the clipboard
// tests. Each popup helper sets its callback before the hold or click that opens the menu, waits
// until the callback has run and then lets the window settle, so results can be checked on return.
// HandMadeRecord builds record bytes without the code under test, and RecordMimeType gives reading
// and placing the same format.
QString RecordMimeType() {
    return platform::clipboard::MimeTypeOf(
        platform::clipboard::RegisterFormat(MainWindow::kClipboardFormatName));
}

// The shifts write the low byte first whatever the host's byte order: 4097 becomes 01 10 00 00.
void PutLe32(QByteArray& bytes, int offset, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>((word >> (8 * i)) & 0xFF);
    }
}

}  // namespace

// Does not refuse unsound input, so tests can build bad records: 260 units fill the name's 520
// bytes and leave no NUL. The size at 4620 is that of data as given, even where the copy stops at
// 4096.
QByteArray HandMadeRecord(std::u16string_view name, std::uint32_t type, const Bytes& data) {
    QByteArray record(4624, '\0');
    const Bytes nameBytes = Utf16(name, false);
    for (std::size_t i = 0; i < nameBytes.size() && i < 520; ++i) {
        record[static_cast<int>(i)] = static_cast<char>(nameBytes[i]);
    }
    PutLe32(record, 520, type);
    for (std::size_t i = 0; i < data.size() && i < 4096; ++i) {
        record[524 + static_cast<int>(i)] = static_cast<char>(data[i]);
    }
    PutLe32(record, 4620, static_cast<std::uint32_t>(data.size()));
    return record;
}

void ClipboardTest::GoTo(const QStringList& labels) {
    for (int depth = 1; depth < labels.size(); ++depth) {
        KeyNode* node = Node(labels.mid(0, depth));
        ASSERT_NE(node, nullptr) << labels.mid(0, depth).join('\\').toStdString();
        // Parents are opened from the root down; tapping one that is already open would close it.
        if (!node->isExpanded()) {
            TapExpandButton(node);
        }
    }
    KeyNode* node = Node(labels);
    ASSERT_NE(node, nullptr) << labels.join('\\').toStdString();
    TapNode(node);
    ASSERT_EQ(Tree().SelectedNode(), node);
}

void ClipboardTest::HoldNodeAndTap(KeyNode* node, std::uint32_t command) {
    bool tapped = false;
    bool done = false;
    test::OnPopupMenu([&](QMenu* menu) {
        // Kept apart from done, so that a menu without the command ends the wait and fails on
        // tapped.
        tapped = test::TapMenuItem(menu, command);
        done = true;
    });
    HoldAt(Tree(), NodePoint(node));
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
    Settle();
    EXPECT_TRUE(tapped) << command;
}

void ClipboardTest::HoldRowAndTap(const QString& rowName, std::uint32_t command) {
    const std::optional<int> row = Values().FindRow(rowName.toStdU16String());
    ASSERT_TRUE(row.has_value()) << rowName.toStdString();
    bool tapped = false;
    bool done = false;
    test::OnPopupMenu([&](QMenu* menu) {
        tapped = test::TapMenuItem(menu, command);
        done = true;
    });
    HoldAt(Values(), Values().visualItemRect(Values().topLevelItem(*row)).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
    Settle();
    EXPECT_TRUE(tapped) << command;
}

// Returns whether Paste was enabled when the menu opened, not whether anything was pasted. A
// disabled Paste is not tapped even when asked for; the menu is closed instead.
bool ClipboardTest::OpenEditPopup(bool tapPaste) {
    QAbstractButton* edit = Window().GetMenuBar()->Button(resources::kEditButtonId);
    EXPECT_NE(edit, nullptr);
    if (edit == nullptr) {
        return false;
    }
    bool enabled = false;
    bool seen = false;
    bool done = false;
    test::OnPopupMenu([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->data().toUInt() == resources::kCmdPaste) {
                seen = true;
                enabled = action->isEnabled();
            }
        }
        if (tapPaste && enabled) {
            test::TapMenuItem(menu, resources::kCmdPaste);
        } else {
            menu->close();
        }
        done = true;
    });
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }));
    Settle();
    EXPECT_TRUE(seen);
    return enabled;
}

QString ClipboardTest::ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

QByteArray ClipboardTest::ClipboardRecord() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // Without this format on the clipboard, data() gives an empty array, which the tests read as
    // no record.
    return mime != nullptr ? mime->data(RecordMimeType()) : QByteArray();
}

void ClipboardTest::PlaceRecord(const QByteArray& record) {
    auto* mime = new QMimeData;
    mime->setData(RecordMimeType(), record);
    mime->setText(QStringLiteral("placed by another program"));
    // The clipboard takes ownership of mime, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

}  // namespace zubrel::mainwindow::testing
