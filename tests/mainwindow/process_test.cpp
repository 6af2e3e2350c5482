// The program as a process: a second start on the same device file (through any name) brings
// the first forward with its open dialog, while editors on two files run side by side; message
// 0x3FF and SIGTERM close it as Exit does, and a device registry that cannot be opened ends it
// with status 1; --help and --version alone print and end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "dialogs/about_dialog.h"
#include "editor_fixture.h"
#include "platform/instance/instance.h"
#include "platform/instance/resolved_path.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using registry::REG_BINARY;
using registry::REG_SZ;

// Runs real child processes of the editor beside the in-process one from the base fixture. Both
// sides use the same runtime folder, which lets the test find a child's window and lets a child
// find the window of the test.
class ProcessTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        // Windows are found through sockets in the runtime folder: one of its own per test.
        ASSERT_TRUE(m_runtime.isValid());
        // A runtime folder is meant to be open to its owner alone, so the mode is set to 0700
        // explicitly.
        QFile::setPermissions(m_runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // This is for lookups and listening in the test process itself. The children get the same
        // folder from StartProgram.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // Starts the program without a display and with its own device file. The caller owns the
    // process object and passes it in, because gtest's ASSERT macros need a function that returns
    // void.
    void StartProgram(QProcess& process, const QString& registryPath,
                      const QStringList& arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("ZUBREL_REGISTRY", registryPath);
        environment.insert("XDG_RUNTIME_DIR", m_runtime.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZUBREL_REGEDIT), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // The running window's name: its device file, whatever name reached it.
    static std::string Document(const QString& registryPath) {
        // A link or a path with "/./" resolves to the same name as the file itself, so a window is
        // found under whichever spelling a test uses.
        return platform::instance::ResolvedPath(registryPath.toStdString());
    }
    // True once the window for this device file can be found. Tests poll it to learn that a child
    // is up, and to check that a window has survived.
    static bool Listening(const QString& registryPath) {
        return platform::instance::FindWindow(MainWindow::ClassName(), MainWindow::Title(),
                                              Document(registryPath));
    }
    QString RegistryPath() const { return QString::fromStdString(m_registry.Path()); }
    // A symbolic link in the test's folder to the device file.
    QString LinkToRegistry() const {
        const QString link = m_registry.Folder() + "/link.reg.db";
        // EXPECT and not ASSERT, since this function returns a value.
        EXPECT_TRUE(QFile::link(RegistryPath(), link));
        return link;
    }

    QTemporaryDir m_runtime;
};

TEST_F(ProcessTest, MessageAndSigtermCloseTheWindowAndSaveTheSettings) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "message 0x3FF");
        m_registry.CreateSettingsKey();
        // The first round saves View when it exits. Without the deletion the check for a missing
        // value below would fail in the second round.
        m_registry.DeleteSetting(u"View");
        QProcess program;
        StartProgram(program, RegistryPath());
        // The child is a separate program that needs time to start, hence up to 20 seconds of
        // polling.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Listening(RegistryPath()); }, 20000));
        // LastKey is already written at the start, while View waits for the exit. Its absence here
        // proves that the value found at the end was saved by the close.
        EXPECT_EQ(m_registry.Setting(u"LastKey"), (StoredValue{REG_SZ, Utf16(u"\\")}));
        EXPECT_EQ(m_registry.Setting(u"View"), std::nullopt);
        if (bySignal) {
            // On Unix terminate() sends SIGTERM. The normal exit expected below means the program
            // handled the signal and was not killed by it.
            program.terminate();
        } else {
            ASSERT_TRUE(platform::instance::PostWindowMessage(
                MainWindow::ClassName(), MainWindow::Title(), Document(RegistryPath()),
                platform::instance::kCloseMessage));
        }
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(m_registry.Setting(u"View"), (StoredValue{REG_BINARY, Word(14)}));
    }
}

TEST_F(ProcessTest, SecondStartBringsTheRunningWindowAndItsDialogForward) {
    Start();
    // Makes the in-process editor the running one for this device file, so that the child started
    // below has a window to find.
    ASSERT_EQ(m_session->Listen(Document(RegistryPath())), platform::ERROR_SUCCESS);
    const QString link = LinkToRegistry();
    // A second window takes the activation away first. Otherwise the editor would be active all
    // along and bringing it forward could not be seen.
    QWidget elsewhere;
    elsewhere.show();
    bool broughtForward = false;
    int secondExit = -1;
    // Set up before the command that opens the dialog, because these steps run while the dialog is
    // open.
    test::OnDialog<dialogs::AboutDialog>([&](dialogs::AboutDialog* about) {
        elsewhere.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &elsewhere; }));
        QProcess second;
        StartProgram(second, link, {m_registry.Folder() + "/some file.reg"});
        // qWaitFor keeps this process handling events, which it must do to answer the second
        // start. A blocking waitForFinished() would hold up the very window the child is calling.
        EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
        secondExit = second.exitCode();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == &m_session->Screen(); }));
        // Recorded while the dialog is still open, since the state is gone once OK has closed it.
        // The dialog must be in front and still running.
        broughtForward = QApplication::activeWindow() == &m_session->Screen() &&
                         m_session->Screen().Foreground() == about && about->IsRunning();
        // Ends the dialog so that the command that opened it can finish.
        about->PostCommand(platform::ui::kIdOk);
    });
    Command(resources::kCmdAbout);
    EXPECT_TRUE(broughtForward);
    EXPECT_EQ(secondExit, 0);
}

TEST_F(ProcessTest, EditorsOnTwoDeviceFilesRunSideBySide) {
    Start();
    ASSERT_EQ(m_session->Listen(Document(RegistryPath())), platform::ERROR_SUCCESS);
    // Another file, missing until that editor makes it.
    const QString other = m_registry.Folder() + "/other.reg.db";
    QProcess second;
    StartProgram(second, other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listening(other); }, 20000));
    EXPECT_TRUE(QFile::exists(other));

    // A start on the second file through another name goes to the second window.
    QProcess third;
    StartProgram(third, m_registry.Folder() + "/./other.reg.db");
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(third.exitCode(), 0);
    // The third start ended with 0 while the second editor still runs, so it handed over to that
    // window and did not replace it.
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_TRUE(Listening(RegistryPath()));

    // Both windows have the same class and title. The document is what directs the message to the
    // second editor, and the first must still be listening afterwards.
    ASSERT_TRUE(platform::instance::PostWindowMessage(MainWindow::ClassName(), MainWindow::Title(),
                                                      Document(other),
                                                      platform::instance::kCloseMessage));
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(Listening(RegistryPath()));
}

TEST_F(ProcessTest, RegistryThatCannotBeOpenedIsReportedWithStatusOne) {
    const QString path = m_registry.Folder() + "/not-a-registry.db";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("This is a text file, not a device registry.\n");
    file.close();
    QProcess program;
    StartProgram(program, path);
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Error output can arrive in pieces and each read takes away what it returns, so the
            // text is collected across the polls.
            said += program.readAllStandardError();
            return said.contains("cannot be opened");
        },
        20000));
    EXPECT_TRUE(said.contains(QFile::encodeName(path))) << said.constData();
    EXPECT_EQ(program.state(), QProcess::Running);  // the message box waits for the user
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    // Closing the message box by signal must not turn the failure into a normal end: the status
    // stays 1.
    EXPECT_EQ(program.exitCode(), 1);
}

TEST_F(ProcessTest, HelpAndVersionAlonePrintAndEndWithoutTheRegistry) {
    // This file does not exist at the start. It would be created if the program opened its
    // registry, so its absence afterwards shows that it did not.
    const QString unused = m_registry.Folder() + "/unused.reg.db";
    for (const char* request : {"--help", "--version"}) {
        SCOPED_TRACE(request);
        QProcess program;
        StartProgram(program, unused, {QString::fromLatin1(request)});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 0);
        const QByteArray said = program.readAllStandardOutput();
        // Comparing with a std::string compares the text and not the two pointers. Just the start
        // of the output is checked, so more help text may follow.
        EXPECT_TRUE(said.startsWith(request == std::string("--help")
                                        ? QByteArray("Usage: zubrel-regedit [FILE]\n")
                                        : QByteArray("zubrel-regedit (Zubrel Registry Editor) ") +
                                              ZUBREL_VERSION + "\n"))
            << said.constData();
        EXPECT_FALSE(QFile::exists(unused));
    }
}

TEST_F(ProcessTest, AnyOtherCommandLineIsAPathAndStartsTheWindow) {
    QProcess program;
    // "--version" counts as a request when it is the sole argument. With "x" after it the window
    // opens and nothing is printed.
    StartProgram(program, RegistryPath(), {"--version", "x"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Listening(RegistryPath()); }, 20000));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray());
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
