// Windows found across processes: finding, bringing to the front with the open dialog, posting
// 0x3FF, windows of two documents apart, a socket left by a killed process, SIGTERM and SIGINT,
// the private socket folder; and the resolved path that names a document.
#include "platform/instance/instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "platform/instance/resolved_path.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/full_screen_dialog.h"
#include "recording_window.h"
#include "ui_test_support.h"

namespace zubrel::platform::instance {
namespace {

// Checks that windows in separate processes find and reach each other by class, title and
// document, and that ResolvedPath turns the names of one file into one path. InstanceTest points
// XDG_RUNTIME_DIR at a temporary folder before starting helper processes, which inherit it and so
// arrive at the same socket path. A listening helper prints a line for what reaches it, and
// NextLine reads it back. The ResolvedPath test uses no windows and builds its own tree of files
// and links.
const QString kClass = QStringLiteral("REGEDIT");
const QString kTitle = QStringLiteral("Zubrel Registry Editor");
// The tests don't create this file; the path serves only as the third part of a window's identity.
const std::string kDocument = "/home/someone/device.reg.db";

class InstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApplication();
        // The chmod that follows matters: a runtime folder open to others is passed over, and the
        // sockets would land outside this temporary folder.
        ASSERT_TRUE(m_runtime.isValid());
        ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
        m_previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override {
        // Helpers are stopped and waited for before the variable is put back, so none keeps
        // listening into the next test. Killing one that has already ended does no harm.
        for (QProcess* helper : m_helpers) {
            helper->kill();
            helper->waitForFinished();
            delete helper;
        }
        qputenv("XDG_RUNTIME_DIR", m_previous);
    }

    // Starts the helper; for "listen", waits until it says it is ready unless told otherwise.
    QProcess* Helper(const QString& mode, bool waitUntilReady = true,
                     const std::string& document = kDocument) {
        auto* helper = new QProcess;
        m_helpers.push_back(helper);
        // The helper expects exactly these four arguments after its program name. It encodes the
        // document name again, undoing the decodeName here.
        helper->start(QStringLiteral(ZUBREL_INSTANCE_HELPER),
                      {mode, kClass, kTitle, QFile::decodeName(document.c_str())});
        EXPECT_TRUE(helper->waitForStarted());
        if (mode == QLatin1String("listen") && waitUntilReady) {
            // Waiting for "ready" ensures that the socket is listening before a test looks for the
            // window; otherwise FindWindow could run too early.
            EXPECT_TRUE(helper->waitForReadyRead(5000));
            EXPECT_EQ(helper->readLine().trimmed(), "ready");
        }
        return helper;
    }

    // Buffered lines are used first, as one read may bring several, and a partial line keeps the
    // loop waiting. After 5 seconds of silence, or when the helper ends, the text "(nothing)"
    // makes the caller's comparison fail.
    static QByteArray NextLine(QProcess* helper) {
        while (!helper->canReadLine()) {
            if (!helper->waitForReadyRead(5000)) {
                return "(nothing)";
            }
        }
        return helper->readLine().trimmed();
    }

    QTemporaryDir m_runtime;
    QByteArray m_previous;
    // Owns the processes: Helper adds each one on creation, tests hold plain pointers, and
    // TearDown deletes them.
    std::vector<QProcess*> m_helpers;
};

TEST_F(InstanceTest, AnotherProcessFindsTheWindowBringsItForwardAndClosesIt) {
    QProcess* window = Helper(QStringLiteral("listen"));
    EXPECT_TRUE(FindWindow(kClass, kTitle, kDocument));
    EXPECT_FALSE(FindWindow(kClass, QStringLiteral("Another Title"), kDocument));
    EXPECT_FALSE(FindWindow(QStringLiteral("OTHER"), kTitle, kDocument));

    EXPECT_TRUE(BringWindowToFront(kClass, kTitle, kDocument));
    EXPECT_EQ(NextLine(window), "front");
    EXPECT_TRUE(PostWindowMessage(kClass, kTitle, kDocument, 7));
    EXPECT_EQ(NextLine(window), "message 7");
    EXPECT_TRUE(PostWindowMessage(kClass, kTitle, kDocument, kCloseMessage));
    // kCloseMessage is 0x3FF, printed in decimal as 1023. The helper quits its event loop on it,
    // hence the exit code 0 below.
    EXPECT_EQ(NextLine(window), "message 1023");
    ASSERT_TRUE(window->waitForFinished(5000));
    EXPECT_EQ(window->exitCode(), 0);
    EXPECT_FALSE(FindWindow(kClass, kTitle, kDocument));
}

TEST_F(InstanceTest, WindowsOfTwoDocumentsLiveSideBySideAndAreReachedApart) {
    const std::string other = "/home/someone/other.reg.db";
    QProcess* first = Helper(QStringLiteral("listen"));
    QProcess* second = Helper(QStringLiteral("listen"), true, other);
    // Class and title match both running windows, so only the document can make this lookup fail.
    EXPECT_FALSE(FindWindow(kClass, kTitle, "/home/someone/third.reg.db"));
    EXPECT_NE(SocketPath(kClass, kTitle, kDocument), SocketPath(kClass, kTitle, other));

    EXPECT_TRUE(BringWindowToFront(kClass, kTitle, other));
    EXPECT_EQ(NextLine(second), "front");
    EXPECT_TRUE(BringWindowToFront(kClass, kTitle, kDocument));
    EXPECT_EQ(NextLine(first), "front");
    EXPECT_TRUE(PostWindowMessage(kClass, kTitle, other, kCloseMessage));
    EXPECT_EQ(NextLine(second), "message 1023");
    ASSERT_TRUE(second->waitForFinished(5000));
    // Closing the second window must leave the first one both findable and running.
    EXPECT_TRUE(FindWindow(kClass, kTitle, kDocument));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(InstanceTest, ALiveWindowKeepsItsNameAndAKilledOneDoesNot) {
    QProcess* first = Helper(QStringLiteral("listen"));
    WindowListener second;
    EXPECT_EQ(second.Listen(kClass, kTitle, kDocument), ERROR_FILE_EXISTS);

    // The kill gives the helper no chance to clean up, so its socket file stays. The next checks
    // show that the file alone doesn't count as a window and that its name can be taken over.
    first->kill();
    ASSERT_TRUE(first->waitForFinished(5000));
    EXPECT_TRUE(QFileInfo::exists(SocketPath(kClass, kTitle, kDocument)));
    EXPECT_FALSE(FindWindow(kClass, kTitle, kDocument));
    // The listener that was refused above is used again, so a failed Listen must leave the object
    // fit for another try.
    EXPECT_EQ(second.Listen(kClass, kTitle, kDocument), ERROR_SUCCESS);
    // Not waiting for "ready" is needed here, because this helper is expected to print "taken" and
    // exit.
    QProcess* third = Helper(QStringLiteral("listen"), false);
    EXPECT_TRUE(third->waitForFinished(5000));
    EXPECT_EQ(third->readAllStandardOutput().trimmed(), "taken");
}

TEST_F(InstanceTest, TermAndInterruptSignalsAreCloseRequests) {
    // Each signal gets a fresh helper under the same name, which works only if the previous one
    // has ended and released it.
    for (int signal : {SIGTERM, SIGINT}) {
        QProcess* window = Helper(QStringLiteral("listen"));
        ASSERT_EQ(::kill(static_cast<pid_t>(window->processId()), signal), 0);
        EXPECT_EQ(NextLine(window), "close") << signal;
        ASSERT_TRUE(window->waitForFinished(5000));
        // A process ended by the signal itself would report CrashExit; NormalExit shows that the
        // signal became a request and the event loop finished.
        EXPECT_EQ(window->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window->exitCode(), 0);
    }
}

TEST_F(InstanceTest, SocketsLiveInAPrivateFolder) {
    struct stat info {};
    // No listener has been started, yet the folder is examined right below, so asking for the path
    // must be enough to create it.
    const QString folder = QFileInfo(SocketPath(kClass, kTitle, kDocument)).path();
    EXPECT_TRUE(folder.startsWith(m_runtime.path()));
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A runtime folder open to everybody is not used.
    ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0777);
    const QString fallback = QFileInfo(SocketPath(kClass, kTitle, kDocument)).path();
    EXPECT_FALSE(fallback.startsWith(m_runtime.path()));
    ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The owner is checked too: mode 0700 protects the sockets only if the folder belongs to this
    // user.
    EXPECT_EQ(info.st_uid, ::getuid());
}

// The shared temporary folder's name taken by another user: single instance keeps working, in
// a private folder under the user's state folder.
TEST_F(InstanceTest, AFallbackFolderTakenBySomeoneElseGivesWayToTheStateFolder) {
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QByteArray previousTemp = qgetenv("TMPDIR");
    const QByteArray previousState = qgetenv("XDG_STATE_HOME");
    // This is the name the fallback would use below TMPDIR, ending in the user id, for example
    // "zubrel-regedit-1000" for id 1000.
    const QString taken =
        other.path() + QStringLiteral("/tmp/zubrel-regedit-") + QString::number(::getuid());
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
    // With mode 0700 the permissions are as required, so only the foreign owner can cause the
    // refusal.
    ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 0700), 0);
    const QString state = other.path() + QStringLiteral("/home/state");
    // Restoring in a destructor also covers an ASSERT that returns early, so later tests don't
    // inherit these folders.
    struct Restore {
        QByteArray temp;
        QByteArray state;
        ~Restore() {
            for (const auto& [name, value] :
                 {std::pair{"TMPDIR", temp}, {"XDG_STATE_HOME", state}}) {
                // A null value means the variable was not set before, which differs from set but
                // empty, so it is removed again.
                if (value.isNull()) {
                    qunsetenv(name);
                } else {
                    qputenv(name, value);
                }
            }
        }
    } restore{previousTemp, previousState};
    // The variables are set before SocketPath runs and before the helper starts, so both processes
    // see them. With the runtime folder opened to all and the temporary one taken, the state
    // folder is what remains.
    qputenv("TMPDIR", QFile::encodeName(other.path() + QStringLiteral("/tmp")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0777);

    const QString path = SocketPath(kClass, kTitle, kDocument);
    EXPECT_TRUE(path.startsWith(state + QStringLiteral("/zubrel-regedit/"))) << path.toStdString();
    struct stat info {};
    // The test never creates this folder, so it must have been made by SocketPath, and with
    // private permissions.
    ASSERT_EQ(::stat(QFile::encodeName(state).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    Helper(QStringLiteral("listen"));
    EXPECT_TRUE(FindWindow(kClass, kTitle, kDocument));
    WindowListener second;
    EXPECT_EQ(second.Listen(kClass, kTitle, kDocument), ERROR_FILE_EXISTS);
}

TEST_F(InstanceTest, BringingTheScreenForwardBringsItsOpenDialog) {
    ui::DeviceScreen screen;
    test::RecordingWindow window;
    screen.ShowWindow(&window);
    screen.show();
    WindowListener listener;
    ASSERT_EQ(listener.Listen(kClass, kTitle, kDocument), ERROR_SUCCESS);
    QObject::connect(&listener, &WindowListener::bringToFrontRequested, &screen,
                     &ui::DeviceScreen::BringToFront);
    // A second window takes the activation away from the screen, so that the screen being active
    // later can only follow from the request.
    QWidget other;
    other.show();

    ui::FullScreenDialog dialog(QStringLiteral("Find"), ui::DialogConvention{}, &window);
    // The steps are handed over before Exec, which doesn't return until the dialog ends;
    // EndDialog(5) inside them supplies the 5 expected at the end.
    test::OnDialog<ui::FullScreenDialog>([&](ui::FullScreenDialog* shown) {
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QProcess* front = Helper(QStringLiteral("front"));
        // QTRY_VERIFY keeps this process's event loop turning while it waits. The listener lives
        // here, so a blocking wait would keep it from handling the helper's request.
        QTRY_VERIFY(front->state() == QProcess::NotRunning);
        EXPECT_EQ(front->exitCode(), 0);
        QTRY_VERIFY(screen.isActiveWindow());
        EXPECT_EQ(screen.Foreground(), shown);
        shown->EndDialog(5);
    });
    EXPECT_EQ(dialog.Exec(), 5);
}

// Every name of one file gives one path, whether the file exists yet or not.
TEST(ResolvedPathTest, FollowsEveryLinkAndDotsForFilesThatMayNotExist) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The temporary folder may itself lie behind a link. Its canonical path is used so that the
    // expected results contain no link of their own.
    const std::string base = QFileInfo(scratch.path()).canonicalFilePath().toStdString();
    const auto at = [&](const std::string& name) { return base + "/" + name; };
    ASSERT_EQ(::mkdir(at("dir").c_str(), 0700), 0);
    QFile file(QString::fromStdString(at("dir/file.db")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::symlink("dir/file.db", at("to-file").c_str()), 0);
    ASSERT_EQ(::symlink(at("dir").c_str(), at("to-dir").c_str()), 0);
    // A relative link is read from the folder that holds it: from dir, "../to-dir/missing.db"
    // leads through to-dir back to dir/missing.db, which doesn't exist.
    ASSERT_EQ(::symlink("../to-dir/missing.db", at("dir/dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", at("loop").c_str()), 0);

    // Links and dots are taken step by step: "to-dir/../to-file" goes to dir, up to the base, then
    // through to-file to dir/file.db. Below the missing no-dir, ".." simply drops "deeper", and a
    // link to itself comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {at("dir/file.db"), at("dir/file.db")},
        {at("to-file"), at("dir/file.db")},
        {at("dir/../dir/./file.db"), at("dir/file.db")},
        {at("to-dir/file.db"), at("dir/file.db")},
        {at("to-dir//missing.db"), at("dir/missing.db")},
        {at("dir/dangling"), at("dir/missing.db")},
        {at("no-dir/deeper/../x.db"), at("no-dir/x.db")},
        {at("to-dir/../to-file"), at("dir/file.db")},
        {at("loop"), at("loop")},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(ResolvedPath(path), expected) << path;
    }
    const QString previous = QDir::currentPath();
    // Relative names start from the current folder, entered here through a link, and must still
    // come out below dir.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(at("to-dir"))));
    EXPECT_EQ(ResolvedPath("file.db"), at("dir/file.db"));
    EXPECT_EQ(ResolvedPath("./new.db"), at("dir/new.db"));
    // The current folder belongs to the whole process, so it is put back before scratch goes out
    // of scope and removes the tree.
    ASSERT_TRUE(QDir::setCurrent(previous));
}

}  // namespace
}  // namespace zubrel::platform::instance
