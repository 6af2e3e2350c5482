// The clipboard between processes on a real X display: what the editor cuts or copies reaches
// another program while the editor runs, and another program's record pastes into the editor.
// Skipped without a display (scripts/test gives one).
#include <gtest/gtest.h>
#include <signal.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include "clipboard_fixture.h"
#include "mainwindow/commands.h"
#include "platform/clipboard/clipboard.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"

namespace zubrel::mainwindow::testing {
namespace {

using registry::REG_BINARY;
using registry::REG_DWORD;
using registry::RootKey;
using namespace resources;

constexpr RootKey kHklm = RootKey::HKEY_LOCAL_MACHINE;

QString RecordMimeType() {
    return platform::clipboard::MimeTypeOf(
        platform::clipboard::RegisterFormat(MainWindow::kClipboardFormatName));
}

QByteArray UnitsHex(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2).toHex();
}

class ClipboardOnX11 : public ClipboardTest {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X display";
        }
        ClipboardTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    static void StartHelper(QProcess& helper, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(ZUBREL_CLIPBOARD_HELPER), arguments);
        ASSERT_TRUE(helper.waitForStarted());
    }

    // What the other program reads while this editor keeps running: the text's units and the
    // record, in hex.
    static std::pair<QByteArray, QByteArray> ReadElsewhere() {
        QProcess reader;
        StartHelper(reader, {"read", RecordMimeType()});
        EXPECT_TRUE(QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 20000));
        QByteArray text, data;
        for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
            if (line.startsWith("text ")) {
                text = line.mid(5);
            } else if (line.startsWith("data ")) {
                data = line.mid(5);
            }
        }
        return {text, data};
    }

    // Another program takes the clipboard with `record` and a text, and keeps it until `owner`
    // is closed.
    static void OwnElsewhere(QProcess& owner, const QByteArray& record) {
        StartHelper(owner, {"own", RecordMimeType(), QString::fromLatin1(record.toHex()),
                            "from elsewhere"});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return owner.canReadLine() && owner.readLine().startsWith("ready"); }, 20000));
    }

    static void EndOwner(QProcess& owner) {
        owner.closeWriteChannel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return owner.state() == QProcess::NotRunning; }, 20000));
    }
};

TEST_F(ClipboardOnX11, WhatTheEditorCopiesAnotherProgramReads) {
    m_registry.SetValue(kHklm, u"Key", u"View", REG_BINARY, {0x0E, 0, 0, 0});
    Start();
    GoTo({"HKEY_LOCAL_MACHINE", "Key"});
    HoldRowAndTap("View", kCmdCopy);
    const auto [text, data] = ReadElsewhere();
    EXPECT_EQ(text, UnitsHex(QStringLiteral("\"View\"=hex:\\\r\n      0E,00,00,00")));
    EXPECT_EQ(data, HandMadeRecord(u"View", REG_BINARY, {0x0E, 0, 0, 0}).toHex());

    HoldNodeAndTap(Tree().SelectedNode(), kCmdCopyKeyName);
    const auto [keyName, noRecord] = ReadElsewhere();
    EXPECT_EQ(keyName, UnitsHex(QStringLiteral("HKEY_LOCAL_MACHINE\\Key")));
    EXPECT_EQ(noRecord, QByteArray());
}

TEST_F(ClipboardOnX11, RecordOfAnotherProgramPastesAndItsOwnerIsNotAskedAtEveryPopup) {
    m_registry.CreateKey(kHklm, u"Key");
    Start();
    GoTo({"HKEY_LOCAL_MACHINE", "Key"});
    EXPECT_FALSE(OpenEditPopup(false));

    QProcess owner;
    OwnElsewhere(owner, HandMadeRecord(u"Outside", REG_DWORD, Word(42)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ClipboardHoldsValueRecord(Window()); }, 20000));
    // An owner that answers nobody: the popup still shows "Paste" enabled at once.
    ASSERT_EQ(kill(static_cast<pid_t>(owner.processId()), SIGSTOP), 0);
    EXPECT_TRUE(OpenEditPopup(false));
    ASSERT_EQ(kill(static_cast<pid_t>(owner.processId()), SIGCONT), 0);

    EXPECT_TRUE(OpenEditPopup(true));
    EXPECT_EQ(m_registry.Value(kHklm, u"Key", u"Outside"), (StoredValue{REG_DWORD, Word(42)}));
    // The record stays with its owner; when the owner ends, it goes.
    const auto [text, data] = ReadElsewhere();
    EXPECT_EQ(text, UnitsHex(QStringLiteral("from elsewhere")));
    EXPECT_EQ(data, HandMadeRecord(u"Outside", REG_DWORD, Word(42)).toHex());
    EndOwner(owner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ClipboardHoldsValueRecord(Window()); }, 20000));
    EXPECT_FALSE(OpenEditPopup(false));

    // A block of the private format that is no sound record pastes nothing.
    QProcess wrong;
    OwnElsewhere(wrong, HandMadeRecord(u"Wrong", REG_DWORD, Word(1)).left(4623));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ClipboardHoldsValueRecord(Window()); }, 20000));
    EXPECT_TRUE(OpenEditPopup(true));
    EXPECT_EQ(m_registry.Value(kHklm, u"Key", u"Wrong"), std::nullopt);
    EXPECT_EQ(RowNames(), QStringList({"Outside"}));
    EndOwner(wrong);
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
