// The editors on a device file that cannot be written: a failed write says why, and the editor
// stays open with what the user typed. The editor runs in a child process that cannot write the
// file (as root it gives up its rights first), started afresh from this test binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <string>

#include "app/editor_session.h"
#include "child_process.h"
#include "dialogs/string_editor.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/value_list.h"
#include "platform/ui/soft_input_panel.h"
#include "registry/root_key.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "temp_registry.h"
#include "ui_test_support.h"
#include "value_bytes.h"

namespace zubrel {
namespace {

using platform::ui::MessageBoxWidget;
using registry::RootKey;
using testsupport::Utf16;

// Names the environment variable that hands the registry file's path from the parent test to the
// child. When it is unset, the child test skips itself.
constexpr const char* kFileVariable = "ZUBREL_TEST_READ_ONLY_REGISTRY";

// Runs the event loop once after the click, so that what the click queued is handled before the
// caller's next check.
void Press(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
}

// The editor of `open` is up: type on the panel, OK, and expect the Error box; then Cancel.
void ExpectWriteRefused(dialogs::StringEditor* editor, app::EditorSession& session, bool* checked) {
    platform::ui::SoftInputPanel* panel = session.Screen().InputPanel();
    Press(session.Screen().InputPanelButton());
    for (const char* key : {"b", "y", "e"}) {
        Press(panel->Key(QString::fromLatin1(key)));
    }
    QString text;
    QString caption;
    // The handler has to be set before OK is pressed, since it answers the box while that click is
    // being handled. It copies the text and caption out because the box is gone when they are
    // compared. If no box comes up, both strings stay empty and the comparisons fail.
    test::OnMessageBox([&](MessageBoxWidget* box) {
        text = box->Text();
        caption = box->Caption();
        EXPECT_EQ(box->Icon(), platform::ui::MessageBoxIcon::Stop);
        Press(box->Button(platform::ui::kIdOk));
    });
    Press(editor->OkButton());
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(text, "The value could not be saved: the registry file is read-only.");
    EXPECT_TRUE(editor->IsRunning());
    // Compares the end alone, so the check holds whatever the field had before the typing; the
    // stored Greeting is "hello".
    EXPECT_TRUE(editor->DataField()->text().endsWith("bye"));
    Press(editor->CancelButton());
    // The same button that raised the panel puts it down again, so a second call starts from the
    // same state.
    Press(session.Screen().InputPanelButton());
    *checked = true;
}

// Run by the test below in a child process; skipped when run on its own.
TEST(ReadOnlyEditorChild, FailedWritesAreReportedAndTheEditorStays) {
    const char* path = std::getenv(kFileVariable);
    if (path == nullptr) {
        GTEST_SKIP() << "run by ReadOnlyEditor";
    }
    // Opening for change must succeed although the file has mode 0444: the refusal is expected
    // later, at the write.
    auto opened =
        platform::registry::DeviceRegistry::Open(path, platform::registry::FileAccess::Change);
    ASSERT_TRUE(opened.registry) << opened.message;
    const registry::RegistryStore store(*opened.registry);
    test::EnsureApplication();
    app::EditorSession session(store);
    session.Show();
    QApplication::processEvents();
    mainwindow::MainWindow& window = session.Window();
    window.Tree()->Navigate(RootKey::HKEY_CURRENT_USER, u"\\Key");
    QApplication::processEvents();

    // Set by the last step of ExpectWriteRefused. It stays false if no editor opens, which would
    // otherwise pass unnoticed.
    bool edited = false;
    test::OnDialog<dialogs::StringEditor>(
        [&](dialogs::StringEditor* editor) { ExpectWriteRefused(editor, session, &edited); });
    mainwindow::ValueList& list = *window.Values();
    const std::optional<int> row = list.FindRow(u"Greeting");
    ASSERT_TRUE(row.has_value());
    // An item view takes its mouse events on the viewport, and visualItemRect gives viewport
    // coordinates, so the click goes there.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(*row)).center());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(edited);

    bool created = false;
    test::OnDialog<dialogs::StringEditor>(
        [&](dialogs::StringEditor* editor) { ExpectWriteRefused(editor, session, &created); });
    window.SendCommand(resources::kCmdNewString);
    // No events are processed in between, so the command must have run the editor to its end
    // before returning.
    EXPECT_TRUE(created);
    EXPECT_EQ(list.RowCount(), 1);
}

TEST(ReadOnlyEditor, FailedWritesAreReportedAndNothingChanges) {
    testsupport::TempRegistry registry;
    registry.SetValue(RootKey::HKEY_CURRENT_USER, u"\\Key", u"Greeting", registry::REG_SZ,
                      Utf16(u"hello"));
    // Mode 0444 takes away the right to write the file, and 0755 on the directory lets a child
    // that is no longer root still reach it by path.
    ASSERT_EQ(chmod(registry.Path().c_str(), 0444), 0);
    ASSERT_EQ(chmod(registry.Dir().c_str(), 0755), 0);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both output streams go into the pipe, so a failed check in the child can be printed by
        // the parent.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        // Rights are dropped before the exec, so the whole child run is bound by the file mode,
        // which root would pass over.
        testsupport::DropRoot();
        setenv(kFileVariable, registry.Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        unsetenv("XDG_RUNTIME_DIR");
        // The filter names the child suite alone. It does not match "ReadOnlyEditor.", so the
        // child cannot start children of its own.
        execl("/proc/self/exe", "read_only_editor_test", "--gtest_filter=ReadOnlyEditorChild.*",
              static_cast<char*>(nullptr));
        // Reached if execl fails. _exit leaves without running the exit handlers copied from the
        // parent, and status 4 fails the check below.
        _exit(4);
    }
    // The parent's copy of the write end must be closed, or read would not see the end of the
    // output and the loop would hang.
    close(fds[1]);
    std::string output;
    char buffer[4096];
    // The pipe is emptied before waitpid: a child blocked on a full pipe would not exit, and both
    // would wait for each other.
    for (ssize_t got = 0; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    // A skipped test also ends with status 0, so the exit code alone does not prove that the
    // checks ran.
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    chmod(registry.Path().c_str(), 0644);
    EXPECT_EQ(registry.Value(RootKey::HKEY_CURRENT_USER, u"\\Key", u"Greeting")->data,
              Utf16(u"hello"));
    EXPECT_FALSE(registry.Value(RootKey::HKEY_CURRENT_USER, u"\\Key", u"New Value #1").has_value());
}

}  // namespace
}  // namespace zubrel
