// The Export command from the tree's tap-and-hold menu: the save dialog, the flavour of each
// filter, the node exported, cancel, the replace question and files that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/files/file_dialog.h"
#include "platform/ui/message_box.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using platform::files::FileDialog;
using platform::ui::DeviceScreen;
using platform::ui::MessageBoxButtons;
using platform::ui::MessageBoxIcon;
using platform::ui::MessageBoxWidget;
using registry::RootKey;

// Runs the Export command from the held node to the finished file, and compares the dialog, the
// message box and the bytes on disk with what is expected. ExportFromMenu is the shared path: it
// sets the hooks for popup, dialog and final box, lets the test's callback work the dialog, and
// returns what it saw in a Seen. The tests then check the output folder or the registry's own
// file. Each hook has to be in place before the action that opens what it waits for.
constexpr RootKey kHkcu = RootKey::HKEY_CURRENT_USER;

// The defaulted comparison covers all five fields, so one EXPECT_EQ checks caption, text, icon,
// buttons and cursor state together.
struct Box {
    QString caption;
    QString text;
    MessageBoxIcon icon = MessageBoxIcon::None;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    bool waitCursorGone = false;
    bool operator==(const Box&) const = default;
};

// The save dialog as it opened, and the message box shown after it closed, if any.
struct Seen {
    QString title;
    QStringList filters;
    // Counted from 0 as in the combo box; -1 remains if the dialog handler never ran.
    int filterShown = -1;
    QString name;
    int nameLimit = 0;
    QString folder;
    // Stays empty when the command ends without a box, as after Cancel.
    std::optional<Box> box;
};

// Every file and folder under `folder`, hidden ones included, files with their bytes.
QStringList Listing(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Paths are relative, so expected lists do not depend on the temporary folder's name: a
        // file out.reg holding "old" becomes "out.reg=old", and a folder of that name becomes
        // "out.reg/".
        const QString name = QDir(folder).relativeFilePath(info.filePath());
        if (info.isDir()) {
            entries.push_back(name + QLatin1Char('/'));
        } else {
            QFile file(info.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            entries.push_back(name + QLatin1Char('=') + QString::fromLatin1(file.readAll()));
        }
    }
    // QDirIterator promises no order, so the entries are sorted, and expected lists must be
    // written in sorted order too.
    entries.sort();
    return entries;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened and an empty file both give an empty array, so a caller that needs
// to tell them apart must check for itself.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Utf16Le(const std::string& ascii) {
    // Each char is widened to one UTF-16 unit, which is right for ASCII text only.
    const std::string bytes = testsupport::Utf16Le(std::u16string(ascii.begin(), ascii.end()));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void Press(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

class ExportCommandTest : public EditorTest {
  protected:
    QString OutPath(const QString& name) const { return m_out.filePath(name); }

    // A person's export: hold the pen on the node, tap "Export...", then `fill` works the save
    // dialog (its name, filter and buttons). A message box that follows is noted and answered OK.
    Seen ExportFromMenu(KeyNode* node, std::function<void(FileDialog*)> fill) {
        Seen seen;
        // Tells the watch below that the command has ended, so that an export without a message
        // box does not leave it waiting for one.
        bool commandOver = false;
        bool watchOver = false;
        // The handlers are nested in the order they fire: the popup handler sets the dialog hook
        // before it taps the item that opens the dialog. They capture this function's locals by
        // reference, so the function must not return before the last of them has run.
        test::OnPopupMenu([&](QMenu* menu) {
            test::OnDialog<FileDialog>([&](FileDialog* dialog) {
                // Everything is read before fill runs, because fill changes the name and the
                // filter.
                seen.title = DeviceScreen::Current()->TitleLabel()->text();
                for (int i = 0; i < dialog->FilterList()->count(); ++i) {
                    seen.filters.push_back(dialog->FilterList()->itemText(i));
                }
                seen.filterShown = dialog->FilterList()->currentIndex();
                seen.name = dialog->NameField()->text();
                seen.nameLimit = dialog->NameField()->maxLength();
                seen.folder = dialog->Folder();
                fill(dialog);
                // Set only after fill returns, so a replace question that fill has already
                // answered is not taken for the box that ends the export.
                test::WhenReady(
                    [&] {
                        MessageBoxWidget* box = DeviceScreen::Current()->ActiveMessageBox();
                        return commandOver || (box != nullptr && box->isVisible());
                    },
                    [&] {
                        // Set ahead of the early return, so the wait at the end of the function is
                        // released with or without a box.
                        watchOver = true;
                        MessageBoxWidget* box = DeviceScreen::Current()->ActiveMessageBox();
                        // No box here means that commandOver ended the watch; seen.box then stays
                        // empty.
                        if (box == nullptr) {
                            return;
                        }
                        // Copied before OK is pressed, since the press dismisses the box.
                        seen.box = Box{box->Caption(), box->Text(), box->Icon(), box->Buttons(),
                                       QGuiApplication::overrideCursor() == nullptr};
                        Press(box->Button(platform::ui::kIdOk));
                    });
            });
            EXPECT_TRUE(test::TapMenuItem(menu, resources::kCmdExport));
        });
        HoldAt(Tree(), NodePoint(node));
        // If no box came up, this is what makes the watch's condition true.
        commandOver = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return watchOver; }));
        // Holds for every way out of the dialog: the main window is in front again and no wait
        // cursor is left behind.
        EXPECT_EQ(DeviceScreen::Current()->Foreground(), &Window());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        return seen;
    }

    // Fresh for each test but shared by the cases within one, so these use different names or
    // clear up first.
    QTemporaryDir m_out;
};

TEST_F(ExportCommandTest, EachFilterWritesItsFlavourOfTheHeldNode) {
    // The two bodies differ only in the value's data, a\b: here the backslash is doubled in the
    // file, as "a\\b", while body4 has it single, as "a\b".
    const std::string body =
        "[HKEY_CURRENT_USER\\Software\\Test]\r\n\"Path\"=\"a\\\\b\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Test\\Sub]\r\n\r\n";
    const std::string body4 =
        "[HKEY_CURRENT_USER\\Software\\Test]\r\n\"Path\"=\"a\\b\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Test\\Sub]\r\n\r\n";
    const std::string regedit4 = "REGEDIT4\r\n\r\n";
    struct Case {
        bool myDevice;
        int filter;  // counted from 1, in the dialog's order
        QByteArray file;
    };
    // Filter 1 expects bare UTF-16 text, and filter 2 puts the bytes FF FE and a version line in
    // front of the same body. Filters 3 and 4 expect one byte per character after the REGEDIT4
    // line, and only filter 4 uses body4. The last row exports from the top node, so all four
    // roots appear, with the test key in its place under HKEY_CURRENT_USER.
    const Case cases[] = {
        {false, 1, Utf16Le(body)},
        {false, 2,
         QByteArray("\xFF\xFE", 2) +
             Utf16Le("Windows Registry Editor Version 5.00\r\n\r\n" + body)},
        {false, 3, QByteArray::fromStdString(regedit4 + body)},
        {false, 4, QByteArray::fromStdString(regedit4 + body4)},
        {true, 4,
         QByteArray::fromStdString(regedit4 +
                                   "[HKEY_CLASSES_ROOT]\r\n\r\n[HKEY_CURRENT_USER]\r\n\r\n"
                                   "[HKEY_CURRENT_USER\\Software]\r\n\r\n" +
                                   body4 + "[HKEY_LOCAL_MACHINE]\r\n\r\n[HKEY_USERS]\r\n\r\n")},
    };
    m_registry.SetValue(kHkcu, u"\\Software\\Test", u"Path", registry::REG_SZ, Utf16(u"a\\b"));
    m_registry.CreateKey(kHkcu, u"\\Software\\Test\\Sub");
    Start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        KeyNode* node = c.myDevice ? Tree().TopNode() : Tree().Navigate(kHkcu, u"\\Software\\Test");
        // A new name for each case, out0.reg to out4.reg, keeps the replace question from coming
        // up.
        const QString path = OutPath(QStringLiteral("out%1.reg").arg(i));
        const Seen seen = ExportFromMenu(node, [&](FileDialog* dialog) {
            dialog->NameField()->setText(path);
            // The table counts from 1 and the combo box from 0, so filter 4 is index 3.
            dialog->FilterList()->setCurrentIndex(c.filter - 1);
            Press(dialog->OkButton());
        });
        EXPECT_EQ(seen.title, QStringLiteral("Save As"));
        EXPECT_EQ(seen.filters,
                  QStringList({"WinCE Registration Files (*.reg)", "eVT Remote RegEdit (*.reg)",
                               "Win RegEdit 5 (Win2K/XP/NET)", "Win RegEdit 4 (Win9X/NT4)"}));
        // Checked on each pass, so it also shows that the filter picked in the pass before is not
        // carried over; the same goes for the empty name.
        EXPECT_EQ(seen.filterShown, 0);
        EXPECT_EQ(seen.name, QString());
        EXPECT_EQ(seen.nameLimit, 259);
        EXPECT_EQ(seen.folder, QDir::currentPath());
        EXPECT_EQ(seen.box, (Box{"Exporting", "Finished", MessageBoxIcon::None,
                                 MessageBoxButtons::Ok, true}));
        EXPECT_EQ(ReadFile(path), c.file);
    }
}

TEST_F(ExportCommandTest, CancelAndAnsweringNoToReplaceWriteAndShowNothing) {
    struct Case {
        const char* what;
        bool existing;
        std::optional<int> replaceAnswer;  // none: Cancel without OK
        QStringList listing;
    };
    const Case cases[] = {
        {"cancel", false, std::nullopt, {}},
        {"no to replace, then cancel", true, platform::ui::kIdNo, {"out.reg=old"}},
        {"yes to replace",
         true,
         platform::ui::kIdYes,
         {"out.reg=REGEDIT4\r\n\r\n[HKEY_CURRENT_USER]\r\n\r\n"}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case left; when there is no such file the call just returns
        // false.
        QFile::remove(OutPath("out.reg"));
        if (c.existing) {
            WriteFile(OutPath("out.reg"), "old");
        }
        // Stays empty if the replace question never appears, which the ASSERT below then reports.
        std::optional<Box> question;
        const Seen seen = ExportFromMenu(Node({"HKEY_CURRENT_USER"}), [&](FileDialog* dialog) {
            dialog->NameField()->setText(OutPath("out.reg"));
            dialog->FilterList()->setCurrentIndex(3);
            // Returns before a message box hook is set, since this case brings up no question to
            // answer.
            if (!c.replaceAnswer) {
                Press(dialog->CancelButton());
                return;
            }
            // Must be set before OK is pressed, because that press brings up the question.
            test::OnMessageBox([&](MessageBoxWidget* box) {
                // The cursor field is simply filled with true here, not measured, and is not
                // checked afterwards.
                question = Box{box->Caption(), box->Text(), box->Icon(), box->Buttons(), true};
                Press(box->Button(*c.replaceAnswer));
            });
            Press(dialog->OkButton());
            // Answering No leaves the dialog running, so it takes Cancel to end the command.
            if (*c.replaceAnswer == platform::ui::kIdNo) {
                EXPECT_TRUE(dialog->IsRunning());
                Press(dialog->CancelButton());
            }
        });
        if (c.replaceAnswer) {
            ASSERT_TRUE(question.has_value());
            EXPECT_EQ(question->buttons, MessageBoxButtons::YesNo);
            EXPECT_TRUE(question->text.startsWith(QStringLiteral("out.reg already exists.")));
        }
        // An empty optional never equals a value, so the plain cancel case counts as not exported,
        // just like the No case.
        const bool exported = c.replaceAnswer == platform::ui::kIdYes;
        EXPECT_EQ(seen.box.has_value(), exported);
        // The whole folder is compared, so a stray file left beside out.reg would fail the test as
        // well.
        EXPECT_EQ(Listing(m_out.path()), c.listing);
    }
}

TEST_F(ExportCommandTest, FileThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    struct Case {
        const char* what;
        QString typed;
        QString reason;
        QStringList listing;
    };
    const Case cases[] = {
        // The dialog opens a folder it is given, so the folder takes the file's place while the
        // replace question is up, as another program could do.
        {"a folder of that name", "out.reg", "Is a directory", {"out.reg/", "out.reg/keep=k"}},
        {"a folder that does not exist", "missing/out.reg", "No such file or directory", {}},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears everything, including the folder that the first case puts in place of the file,
        // and makes the directory again at the same path so that m_out stays usable.
        QDir(m_out.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_out.path()));
        const bool replaced = c.typed == QLatin1String("out.reg");
        if (replaced) {
            WriteFile(OutPath("out.reg"), "old");
        }
        const Seen seen = ExportFromMenu(Tree().TopNode(), [&](FileDialog* dialog) {
            dialog->NameField()->setText(OutPath(c.typed));
            // Only the first case has a file to replace; the missing folder case brings up no
            // question, so no hook is set for it.
            if (replaced) {
                test::OnMessageBox([&](MessageBoxWidget* box) {
                    ASSERT_TRUE(QFile::remove(OutPath("out.reg")));
                    ASSERT_TRUE(QDir(m_out.path()).mkdir("out.reg"));
                    // With a file inside, the listing can show that the folder and its content
                    // both survive the failed export.
                    WriteFile(OutPath("out.reg/keep"), "k");
                    Press(box->Button(platform::ui::kIdYes));
                });
            }
            Press(dialog->OkButton());
        });
        // The message is expected to carry the cleaned path followed by the system's reason, for
        // example "Cannot export to", the path, a colon and "Is a directory".
        EXPECT_EQ(seen.box, (Box{"Error",
                                 QStringLiteral("Cannot export to %1: %2")
                                     .arg(QDir::cleanPath(OutPath(c.typed)), c.reason),
                                 MessageBoxIcon::Stop, MessageBoxButtons::Ok, true}));
        EXPECT_EQ(Listing(m_out.path()), c.listing);
    }
}

// The device file chosen as the export's file: the replace question is answered Yes, and the
// Error box says what the file is; the registry's file is as it was.
TEST_F(ExportCommandTest, TheDeviceFileIsNeverWrittenOver) {
    Start();
    const QString device = QString::fromStdString(m_registry.Path());
    // Read after Start, so anything written to the file during startup is already part of the
    // comparison.
    const QByteArray before = ReadFile(device);
    // Without this, two failed reads would both be empty and the final comparison would pass.
    ASSERT_FALSE(before.isEmpty());
    const Seen seen = ExportFromMenu(Tree().TopNode(), [&](FileDialog* dialog) {
        dialog->NameField()->setText(device);
        test::OnMessageBox(
            [&](MessageBoxWidget* box) { Press(box->Button(platform::ui::kIdYes)); });
        Press(dialog->OkButton());
    });
    ASSERT_TRUE(seen.box);
    EXPECT_EQ(seen.box->caption, QStringLiteral("Error"));
    EXPECT_TRUE(
        seen.box->text.endsWith(QStringLiteral("is the device file; it is not written over")))
        << seen.box->text.toStdString();
    EXPECT_EQ(ReadFile(device), before);
}

// A file with a second hard link is written in place; when that write fails (the file size
// limit acts as a full disk) the Error box says that the old content is lost.
TEST_F(ExportCommandTest, FailedWriteInPlaceSaysTheOldContentIsLost) {
    Start();
    WriteFile(OutPath("out.reg"), "old");
    ASSERT_EQ(::link(QFile::encodeName(OutPath("out.reg")).constData(),
                     QFile::encodeName(OutPath("second.reg")).constData()),
              0);
    // The limit and the signal handler belong to the whole process, so both are saved here and put
    // back after the export.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process; when it is
    // ignored, the write fails with an error instead.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    const Seen seen = ExportFromMenu(Tree().TopNode(), [&](FileDialog* dialog) {
        dialog->NameField()->setText(OutPath("out.reg"));
        test::OnMessageBox([&](MessageBoxWidget* box) {
            rlimit small = saved;
            // Only the soft limit is lowered, so it can be raised again without privileges. Eight
            // bytes is too little for the export: the first root's line, [HKEY_CLASSES_ROOT], is
            // 19 characters, or 38 bytes in UTF-16. Setting it while the question is up leaves the
            // earlier writes unaffected.
            small.rlim_cur = 8;
            ::setrlimit(RLIMIT_FSIZE, &small);
            Press(box->Button(platform::ui::kIdYes));
        });
        Press(dialog->OkButton());
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);
    // Checked only after the limit and the handler are restored, because a failed ASSERT returns
    // at once and would leave them in force for later tests.
    ASSERT_TRUE(seen.box);
    EXPECT_EQ(seen.box->caption, QStringLiteral("Error"));
    EXPECT_TRUE(seen.box->text.startsWith(
        QStringLiteral("Cannot export to %1: ").arg(QDir::cleanPath(OutPath("out.reg")))))
        << seen.box->text.toStdString();
    EXPECT_TRUE(seen.box->text.contains(QStringLiteral("old content is lost")))
        << seen.box->text.toStdString();
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
