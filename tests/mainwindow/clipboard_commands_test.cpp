// Copy Key Name, Cut, Copy and Paste as a person uses them, the value record's layout and the
// checks on a record from outside, and the Edit popup's "Paste".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <span>

#include "child_process.h"
#include "clipboard_fixture.h"
#include "mainwindow/clipboard_value_record.h"
#include "platform/registry/device_registry.h"
#include "platform/ui/message_box.h"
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

// Tests the clipboard commands from the record's bytes up to taps in the window. The first two
// tests check ClipboardValueRecord alone against HandMadeRecord, which lays out the bytes
// independently. The ClipboardTest cases fill m_registry, start the editor, select a key with
// GoTo, choose commands through the popups and then compare the registry, the rows and the
// clipboard's text and record. The last test runs this program a second time as a child over a
// read-only file, with an environment variable telling the two roles apart.
constexpr RootKey kHklm = RootKey::HKEY_LOCAL_MACHINE;

QByteArray AsByteArray(std::span<const std::uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// The span views the array's own bytes, so the array must outlive it; AsByteArray copies instead.
std::span<const std::uint8_t> AsBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

TEST(ClipboardValueRecord, FieldsLieAtTheirOffsetsAndTheRestIsZero) {
    const Bytes data{0x0E, 0x00, 0x00, 0x00};
    const auto record = ClipboardValueRecord::Make(u"View", REG_BINARY, data);
    ASSERT_TRUE(record.has_value());
    // The comparison covers all 4624 bytes: 520 for the name, 4 for the type at 520, 4096 for the
    // data at 524 and 4 for the size at 4620. Stray bytes in an unused part would fail it.
    EXPECT_EQ(AsByteArray(record->Bytes()), HandMadeRecord(u"View", REG_BINARY, data));
    EXPECT_EQ(record->Name(), u"View");
    EXPECT_EQ(record->Type(), REG_BINARY);
    EXPECT_EQ(record->Size(), 4u);
    EXPECT_EQ(Bytes(record->Data().begin(), record->Data().end()), data);
    EXPECT_EQ(AsByteArray(ClipboardValueRecord().Bytes()), QByteArray(4624, '\0'));

    // The longest input that fits: 259 units and a NUL fill the 520 name bytes, and 4096 bytes
    // fill the data. Each refused call below breaks just one of the two limits, so both must be
    // checked.
    EXPECT_TRUE(ClipboardValueRecord::Make(std::u16string(259, u'n'), REG_SZ, Bytes(4096, 1)));
    EXPECT_FALSE(ClipboardValueRecord::Make(std::u16string(260, u'n'), REG_SZ, {}));
    EXPECT_FALSE(ClipboardValueRecord::Make(u"n", REG_BINARY, Bytes(4097, 1)));
}

TEST(ClipboardValueRecord, BlockFromOutsideIsTakenOnlyWhenSound) {
    const QByteArray good = HandMadeRecord(u"Name", REG_DWORD, Word(7));
    QByteArray longest = HandMadeRecord(std::u16string(259, u'x'), REG_BINARY, Bytes(4096, 0xAB));
    QByteArray noNul = HandMadeRecord(std::u16string(260, u'x'), REG_SZ, {});
    QByteArray sizeTooLarge = good;
    // The size is little-endian: 0x01 at 4620 and 0x10 at 4621 make 0x1001, one more than the 4096
    // data bytes.
    sizeTooLarge[4621] = 0x10;  // 4097
    sizeTooLarge[4620] = 0x01;
    QByteArray sizeHuge = good;
    // Sets the top bit of the size, which becomes 0x80000004. Read as a signed number it would be
    // negative and pass a plain comparison with 4096.
    sizeHuge[4623] = static_cast<char>(0x80);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool taken;
    };
    const Case cases[] = {
        {"sound", good, true},
        {"259-unit name and 4096 bytes", longest, true},
        {"one byte short", good.left(4623), false},
        {"one byte over", good + QByteArray(1, '\0'), false},
        {"empty", QByteArray(), false},
        {"name without NUL", noNul, false},
        {"size 4097", sizeTooLarge, false},
        {"size over 2^31", sizeHuge, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto record = ClipboardValueRecord::FromBytes(AsBytes(c.bytes));
        ASSERT_EQ(record.has_value(), c.taken);
        if (record) {
            EXPECT_EQ(AsByteArray(record->Bytes()), c.bytes);
        }
    }
    const auto record = ClipboardValueRecord::FromBytes(AsBytes(good));
    EXPECT_EQ(record->Name(), u"Name");
    EXPECT_EQ(record->Type(), REG_DWORD);
    EXPECT_EQ(Bytes(record->Data().begin(), record->Data().end()), Word(7));
}

// Colour is the value moved; Other stays, to show that the cut takes only the held row. No replace
// question is expected, because the name is free in Target and, after the cut, in Source again.
TEST_F(ClipboardTest, CutThenPasteMovesTheValueAndTheRecordStays) {
    m_registry.SetValue(kHklm, u"Source", u"Colour", REG_SZ, Utf16(u"red"));
    m_registry.SetValue(kHklm, u"Source", u"Other", REG_DWORD, Word(1));
    m_registry.CreateKey(kHklm, u"Target");
    Start();
    GoTo({"HKEY_LOCAL_MACHINE", "Source"});
    HoldRowAndTap("Colour", kCmdCut);
    EXPECT_EQ(m_registry.Value(kHklm, u"Source", u"Colour"), std::nullopt);
    EXPECT_EQ(RowNames(), QStringList({"Other"}));
    EXPECT_EQ(ClipboardText(), QStringLiteral("\"Colour\"=\"red\""));
    EXPECT_EQ(ClipboardRecord(), HandMadeRecord(u"Colour", REG_SZ, Utf16(u"red")));

    GoTo({"HKEY_LOCAL_MACHINE", "Target"});
    EXPECT_TRUE(OpenEditPopup(true));
    EXPECT_EQ(m_registry.Value(kHklm, u"Target", u"Colour"), (StoredValue{REG_SZ, Utf16(u"red")}));
    EXPECT_EQ(RowNames(), QStringList({"Colour"}));
    // The record is still there: it pastes again, here into the key it came from.
    EXPECT_EQ(ClipboardRecord(), HandMadeRecord(u"Colour", REG_SZ, Utf16(u"red")));
    GoTo({"HKEY_LOCAL_MACHINE", "Source"});
    EXPECT_TRUE(OpenEditPopup(true));
    EXPECT_EQ(m_registry.Value(kHklm, u"Source", u"Colour"), (StoredValue{REG_SZ, Utf16(u"red")}));
}

TEST_F(ClipboardTest, PasteIntoTheSameKeyAsksAndOnlyYesReplaces) {
    m_registry.SetValue(kHklm, u"Key", u"Count", REG_DWORD, Word(5));
    Start();
    GoTo({"HKEY_LOCAL_MACHINE", "Key"});
    HoldRowAndTap("Count", kCmdCopy);
    EXPECT_EQ(ClipboardText(), QStringLiteral("\"Count\"=dword:00000005"));
    // The stored value now differs from the copied one, so the outcome shows which was kept: 9
    // after No, 5 after Yes.
    m_registry.SetValue(kHklm, u"Key", u"Count", REG_DWORD, Word(9));

    // No comes first because it has to leave 9 in place; after a Yes the value would already be 5,
    // and a No could not be told from a replacement.
    for (const int answer : {platform::ui::kIdNo, platform::ui::kIdYes}) {
        SCOPED_TRACE(answer);
        QString text, caption, shown;
        platform::ui::MessageBoxIcon icon{};
        // Set before Paste is tapped, since the box appears while OpenEditPopup is still running.
        // The callback reads the box and then answers it, so the locals are filled by the time the
        // checks run.
        test::OnMessageBox([&](platform::ui::MessageBoxWidget* box) {
            text = box->Text();
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("text"))) {
                shown = label->text();
            }
            caption = box->Caption();
            icon = box->Icon();
            box->Done(answer);
        });
        EXPECT_TRUE(OpenEditPopup(true));
        EXPECT_EQ(text, QStringLiteral("This key already contains a value named 'Count'.\r\rDo "
                                       "you want to replace the old value with the one in the "
                                       "clipboard?"));
        // The two CRs show as two line breaks.
        EXPECT_TRUE(shown.contains(QStringLiteral("'Count'.\n\nDo you"))) << shown.toStdString();
        EXPECT_EQ(caption, QStringLiteral("Confirm Value Replace"));
        EXPECT_EQ(icon, platform::ui::MessageBoxIcon::Exclamation);
        EXPECT_EQ(m_registry.Value(kHklm, u"Key", u"Count"),
                  (StoredValue{REG_DWORD, Word(answer == platform::ui::kIdYes ? 5 : 9)}));
    }
    // After a No the clipboard works on for other programs.
    QGuiApplication::clipboard()->setText(QStringLiteral("elsewhere"));
    EXPECT_EQ(ClipboardText(), QStringLiteral("elsewhere"));
    EXPECT_FALSE(OpenEditPopup(false));
}

// Name and string data are treated differently in the text: double quotes in the name are copied
// as they are, while a backslash in the data is doubled, so one backslash between a and b becomes
// two. The record carries the name and data unchanged.
TEST_F(ClipboardTest, CopyPlacesTheTextFormWithTheNameAsStored) {
    struct Case {
        const char* what;
        std::u16string name;
        std::uint32_t type;
        Bytes data;
        QString rowName;
        QString text;
    };
    const Case cases[] = {
        {"the unnamed value", u"", REG_SZ, Utf16(u"abc"), "", "\"\"=\"abc\""},
        {"a name with a double quote", u"say \"hi\"", REG_SZ, Utf16(u"a\\b"), "say \"hi\"",
         "\"say \"hi\"\"=\"a\\\\b\""},
        {"a binary value",
         u"View",
         REG_BINARY,
         {0x0E, 0, 0, 0},
         "View",
         "\"View\"=hex:\\\r\n      0E,00,00,00"},
    };
    for (const Case& c : cases) {
        m_registry.SetValue(kHklm, u"Key", c.name, c.type, c.data);
    }
    Start();
    GoTo({"HKEY_LOCAL_MACHINE", "Key"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HoldRowAndTap(c.rowName, kCmdCopy);
        EXPECT_EQ(ClipboardText(), c.text);
        EXPECT_EQ(ClipboardRecord(), HandMadeRecord(c.name, c.type, c.data));
    }
}

// A value the record cannot hold is listed, and Cut and Copy refuse it with a word: nothing is
// placed and nothing deleted.
TEST_F(ClipboardTest, CutAndCopyOfAValueTheRecordCannotHoldAreRefused) {
    // 300 units are over the limit of 259, and 4097 bytes are one over the data limit, so each
    // value breaks a different rule and gets its own message.
    const std::u16string longName(300, u'n');
    m_registry.SetValue(kHklm, u"Key", u"Large", REG_BINARY, Bytes(4097, 0x5A));
    m_registry.SetValue(kHklm, u"Key", longName, REG_SZ, Utf16(u"x"));
    Start();
    // A known text on the clipboard makes an unwanted write visible: it must still be there,
    // without a record, after every refusal.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    GoTo({"HKEY_LOCAL_MACHINE", "Key"});
    const struct {
        QString row;
        std::uint32_t command;
        QString text;
    } cases[] = {
        {"Large", kCmdCut, "The value is larger than the 4096 bytes this editor can hold"},
        {"Large", kCmdCopy, "The value is larger than the 4096 bytes this editor can hold"},
        {QString(300, 'n'), kCmdCut,
         "The value name is longer than the 259 characters this editor can hold"},
        {QString(300, 'n'), kCmdCopy,
         "The value name is longer than the 259 characters this editor can hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.command == kCmdCut ? " (Cut)" : " (Copy)"));
        // Starts empty in each round, so a box that never shows fails the comparison too.
        QStringList box;
        test::OnMessageBox([&box](platform::ui::MessageBoxWidget* shown) {
            box = {shown->Text(), shown->Caption(),
                   shown->Icon() == platform::ui::MessageBoxIcon::Stop ? "stop" : "?"};
            shown->Done(platform::ui::kIdOk);
        });
        HoldRowAndTap(c.row, c.command);
        EXPECT_EQ(box, QStringList({c.text, "Error", "stop"}));
        EXPECT_EQ(ClipboardText(), QStringLiteral("before"));
        EXPECT_EQ(ClipboardRecord(), QByteArray());
    }
    EXPECT_EQ(m_registry.Value(kHklm, u"Key", u"Large"),
              (StoredValue{REG_BINARY, Bytes(4097, 0x5A)}));
    EXPECT_EQ(m_registry.Value(kHklm, u"Key", longName), (StoredValue{REG_SZ, Utf16(u"x")}));
}

TEST_F(ClipboardTest, CopyKeyNameGivesTheRootsLongNameAndThePath) {
    m_registry.CreateKey(kHklm, u"Software\\Apps");
    Start();
    HoldNodeAndTap(Node({"HKEY_CURRENT_USER"}), kCmdCopyKeyName);
    EXPECT_EQ(ClipboardText(), QStringLiteral("HKEY_CURRENT_USER"));
    // A key name is placed as text only, so there is no record that could be pasted as a value.
    EXPECT_EQ(ClipboardRecord(), QByteArray());
    GoTo({"HKEY_LOCAL_MACHINE", "Software", "Apps"});
    HoldNodeAndTap(Tree().SelectedNode(), kCmdCopyKeyName);
    EXPECT_EQ(ClipboardText(), QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Apps"));
}

TEST_F(ClipboardTest, PasteIsEnabledOnlyWithARecordAndOnAKey) {
    m_registry.SetValue(kHklm, u"Key", u"Name", REG_SZ, Utf16(u"x"));
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    Start();
    GoTo({"HKEY_LOCAL_MACHINE", "Key"});
    EXPECT_FALSE(OpenEditPopup(false));
    HoldRowAndTap("Name", kCmdCopy);
    EXPECT_TRUE(OpenEditPopup(false));
    // The record is still on the clipboard, but the top node does not count as a key, so Paste is
    // disabled; a root key such as HKEY_CURRENT_USER does count.
    TapNode(Tree().TopNode());
    EXPECT_FALSE(OpenEditPopup(false));
    GoTo({"HKEY_CURRENT_USER"});
    EXPECT_TRUE(OpenEditPopup(false));
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(OpenEditPopup(false));
}

// Paste is enabled even for the refused records, so OpenEditPopup returns true for them: the menu
// goes by the format being on the clipboard, not by sound bytes. The refusal comes once Paste is
// tapped, and it is silent: the key stays empty and no message box shows.
TEST_F(ClipboardTest, RecordOfAnotherProgramPastesOnlyWhenSound) {
    m_registry.CreateKey(kHklm, u"Key");
    Start();
    GoTo({"HKEY_LOCAL_MACHINE", "Key"});
    QByteArray noNul = HandMadeRecord(std::u16string(260, u'x'), REG_SZ, Utf16(u"v"));
    QByteArray sizeTooLarge = HandMadeRecord(u"Big", REG_BINARY, {1});
    sizeTooLarge[4621] = 0x10;
    sizeTooLarge[4620] = 0x01;
    for (const QByteArray& refused :
         {HandMadeRecord(u"Short", REG_SZ, Utf16(u"v")).left(4623), noNul, sizeTooLarge}) {
        PlaceRecord(refused);
        EXPECT_TRUE(OpenEditPopup(true));
        Settle();
        EXPECT_EQ(RowNames(), QStringList());
        EXPECT_EQ(m_session->Screen().ActiveMessageBox(), nullptr);
    }
    // A sound record pasted the same way must arrive, which shows that the refusals above came
    // from the bytes.
    PlaceRecord(HandMadeRecord(u"Outside", REG_BINARY, {1, 2, 3}));
    EXPECT_TRUE(OpenEditPopup(true));
    EXPECT_EQ(m_registry.Value(kHklm, u"Key", u"Outside"), (StoredValue{REG_BINARY, {1, 2, 3}}));
}

// The same test run again in a child process without root's rights, over this device file.
constexpr char kReadOnlyRegistryVariable[] = "ZUBREL_CLIPBOARD_READ_ONLY_REGISTRY";

// Adds to the fixture an editor over a registry file given by path, used instead of m_registry,
// and a recorder for message boxes.
class ClipboardOnReadOnlyFile : public ClipboardTest {
  protected:
    // In the child: the editor over the read-only file, as the parent shaped it.
    void RunInChild(const std::string& path) {
        auto opened =
            platform::registry::DeviceRegistry::Open(path, platform::registry::FileAccess::Change);
        ASSERT_NE(opened.registry, nullptr) << opened.message;
        m_childDevice = std::move(opened.registry);
        m_childStore = std::make_unique<registry::RegistryStore>(*m_childDevice);
        m_session = std::make_unique<app::EditorSession>(*m_childStore);
        QObject::connect(&Window(), &MainWindow::closed, [this] { m_closed = true; });
        m_session->Show();
        Settle();

        GoTo({"HKEY_LOCAL_MACHINE", "Source"});
        AnswerNextBox();
        // Cut copies first and deletes second. When the delete fails, the value stays in the list
        // while its text and record are already on the clipboard, and the paste below uses that
        // record.
        HoldRowAndTap("Colour", kCmdCut);
        EXPECT_EQ(m_box, QStringList({"The value 'Colour' was copied to the clipboard but could "
                                      "not be deleted (the registry file is read-only).",
                                      "Error", "stop"}));
        EXPECT_EQ(RowNames(), QStringList({"Colour"}));
        EXPECT_EQ(ClipboardText(), QStringLiteral("\"Colour\"=\"red\""));

        GoTo({"HKEY_LOCAL_MACHINE", "Target"});
        AnswerNextBox();
        EXPECT_TRUE(OpenEditPopup(true));
        EXPECT_EQ(m_box, QStringList({"The value 'Colour' could not be written (the registry "
                                      "file is read-only).",
                                      "Error", "stop"}));
        EXPECT_EQ(RowNames(), QStringList());
    }

    // m_box is filled in when the next message box shows: its text, caption and "stop" for the
    // stop icon; the box is answered with OK.
    void AnswerNextBox() {
        // Emptied first, so that the texts of an earlier box cannot satisfy the next comparison.
        m_box.clear();
        test::OnMessageBox([this](platform::ui::MessageBoxWidget* box) {
            m_box = QStringList{box->Text(), box->Caption(),
                                box->Icon() == platform::ui::MessageBoxIcon::Stop ? "stop" : "?"};
            EXPECT_EQ(box->Buttons(), platform::ui::MessageBoxButtons::Ok);
            box->Done(platform::ui::kIdOk);
        });
    }

    QStringList m_box;
    // Outlive the session, which the fixture ends after the test.
    std::unique_ptr<platform::registry::DeviceRegistry> m_childDevice;
    // Declared after the device it is built on, so it is destroyed before it.
    std::unique_ptr<registry::RegistryStore> m_childStore;
};

TEST_F(ClipboardOnReadOnlyFile, FailedDeleteAndWriteAreReportedAndChangeNothing) {
    // Holds the path of the device file in the child and is empty in the parent. Taking this
    // branch and returning also keeps the child from starting a child of its own.
    const QByteArray childPath = qgetenv(kReadOnlyRegistryVariable);
    if (!childPath.isEmpty()) {
        RunInChild(childPath.toStdString());
        return;
    }
    testsupport::TempFolder folder;
    const std::string path = folder.File("device.reg.db");
    {
        auto opened = platform::registry::DeviceRegistry::Open(path);
        ASSERT_NE(opened.registry, nullptr);
        // These objects end with the block, keys before the store and the store before the device,
        // so the parent no longer holds the registry when the mode changes and the child starts.
        const registry::RegistryStore store(*opened.registry);
        registry::ScopedKey source(store);
        ASSERT_EQ(store.CreateKey(registry::RootHandle(kHklm), u"Source", u"", source.Out()),
                  platform::ERROR_SUCCESS);
        const Bytes red = Utf16(u"red");
        ASSERT_EQ(store.SetValue(source.Get(), u"Colour", REG_SZ, red.data(),
                                 static_cast<std::uint32_t>(red.size())),
                  platform::ERROR_SUCCESS);
        registry::ScopedKey target(store);
        ASSERT_EQ(store.CreateKey(registry::RootHandle(kHklm), u"Target", u"", target.Out()),
                  platform::ERROR_SUCCESS);
    }
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The child may run as another user and must be able to enter the folder to reach the file;
    // 0755 still lets nobody but the owner create files in it.
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kReadOnlyRegistryVariable, QString::fromStdString(path));
    // The offscreen platform lets the child run without a display, and HOME points it to the
    // temporary folder instead of the real home.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", QString::fromStdString(folder.Path().string()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Without root's rights, so that the file's mode holds for the child.
    child.setChildProcessModifier([] { testsupport::DropRoot(); });
    // Starts this same test program; the filter selects only this test, which takes the child's
    // branch because the variable is set.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ClipboardOnReadOnlyFile.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << said.constData();
    // The exit code alone would also be 0 if the filter matched no test, so the count of passed
    // tests is checked too.
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.constData();

    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    auto reopened =
        platform::registry::DeviceRegistry::Open(path, platform::registry::FileAccess::Change);
    ASSERT_NE(reopened.registry, nullptr);
    const registry::RegistryStore store(*reopened.registry);
    registry::ScopedKey target(store);
    ASSERT_EQ(store.OpenKey(registry::RootHandle(kHklm), u"Target", target.Out()),
              platform::ERROR_SUCCESS);
    // The file itself is read here, not the editor's rows: the failed paste must have left no
    // value in Target, and the failed cut must have left the one in Source.
    EXPECT_NE(store.QueryValue(target.Get(), u"Colour"), platform::ERROR_SUCCESS);
    registry::ScopedKey source(store);
    ASSERT_EQ(store.OpenKey(registry::RootHandle(kHklm), u"Source", source.Out()),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(store.QueryValue(source.Get(), u"Colour"), platform::ERROR_SUCCESS);
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
