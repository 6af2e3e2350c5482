// Edits on a write-protected device file: every change is refused, and each refusal is shown
// with its reason; nothing looks like success. The editor runs in a child process that has given
// up root, for which the file is really read-only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "app/editor_session.h"
#include "child_process.h"
#include "dialogs/add_favorite.h"
#include "dialogs/favorites_key.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "mainwindow/value_list.h"
#include "platform/registry/device_registry.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/message_box.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "temp_folder.h"
#include "ui_test_support.h"
#include "value_bytes.h"

namespace zubrel::mainwindow::testing {
namespace {

using platform::registry::DeviceRegistry;
using platform::registry::FileAccess;
using platform::registry::KeyHandle;
using platform::ui::MessageBoxWidget;
using registry::RootKey;
using namespace resources;

constexpr RootKey kHklm = RootKey::HKEY_LOCAL_MACHINE;

// Logs the next box's caption and text and presses `id` on it; then `next` waits for the box
// that follows.
void Record(std::string& log, int id, std::function<void()> next = {}) {
    // The handler runs after Record has returned, so `id` and `next` are copied, while the log is
    // held by reference and must outlive the box. The text is logged before the click that closes
    // the box, and `next` runs inside the handler, ready for a box that follows.
    test::OnMessageBox([&log, id, next](MessageBoxWidget* box) {
        log += box->Caption().toStdString() + ": " + box->Text().toStdString() + "\n";
        QTest::mouseClick(box->Button(id), Qt::LeftButton);
        if (next) {
            next();
        }
    });
}

// The second pass picks up events that were posted while the first was being handled.
void Settle() {
    QApplication::processEvents();
    QApplication::processEvents();
}

TEST(ReadOnlyDevice, EveryEditIsRefusedAndSaysSo) {
    testsupport::TempFolder folder;
    const std::string path = folder.File("device.reg.db");
    {
        // The inner scope ends the parent's work on the device before the file is write-protected
        // and the child opens it.
        auto opened = DeviceRegistry::Open(path);
        ASSERT_NE(opened.registry, nullptr) << opened.message;
        DeviceRegistry& device = *opened.registry;
        KeyHandle key = platform::registry::kNullHandle;
        // One call makes both levels: "\\Apps" is opened below without having been created
        // separately.
        ASSERT_EQ(device.CreateKey(registry::RootHandle(kHklm), u"\\Apps\\Sub", u"", &key, nullptr),
                  0u);
        device.CloseKey(key);
        ASSERT_EQ(device.OpenKey(registry::RootHandle(kHklm), u"\\Apps", &key), 0u);
        const testsupport::Bytes name = testsupport::Utf16(u"x");
        ASSERT_EQ(device.SetValue(key, u"Name", registry::REG_SZ, name.data(),
                                  static_cast<std::uint32_t>(name.size())),
                  0u);
        device.CloseKey(key);
        // The favorites key has to be made now, while the file can still be written.
        ASSERT_EQ(device.CreateKey(registry::RootHandle(RootKey::HKEY_CURRENT_USER),
                                   dialogs::kFavoritesSubpath, u"", &key, nullptr),
                  0u);
        device.CloseKey(key);
    }
    // Mode bits do not hold back root, so 0444 takes effect for the child after it has given up
    // root. The folder's 0755 lets that other user reach the file.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);

    // The child does not use gtest assertions. It writes down what it sees, and the parent
    // compares the text as a whole.
    const std::string report = testsupport::RunInChild([&] {
        // Root is given up before the device is opened, so the open already happens with the
        // reduced rights.
        testsupport::DropRoot();
        test::EnsureApplication();
        // Change access is asked for although the file is read-only. The open is expected to
        // succeed and the refusals to come from the single edits. If it fails, its message becomes
        // the report and shows up in the comparison.
        auto opened = DeviceRegistry::Open(path, FileAccess::Change);
        if (!opened.registry) {
            return "open: " + opened.message;
        }
        const registry::RegistryStore store(*opened.registry);
        app::EditorSession session(store);
        session.Show();
        Settle();
        MainWindow& window = session.Window();
        KeyTree& tree = *window.Tree();
        std::string log;

        tree.Navigate(kHklm, u"\\Apps");
        tree.setFocus();
        // The handler must be waiting before the command is posted, as the box appears while
        // Settle handles it.
        Record(log, platform::ui::kIdOk);
        window.PostCommand(kCmdNewKey);
        Settle();
        // A count of 1 means that "Sub" is still the one child and no new key was left in the
        // tree.
        log += "nodes " + std::to_string(tree.SelectedNode()->childCount()) + "\n";

        tree.Navigate(kHklm, u"\\Apps\\Sub");
        tree.setFocus();
        // Two boxes follow one another: Yes on the question, then OK on the error. The second
        // handler is set from within the first.
        Record(log, platform::ui::kIdYes, [&log] { Record(log, platform::ui::kIdOk); });
        window.PostCommand(kCmdDelete);
        Settle();
        log += "still " + tree.SelectedNode()->text(0).toStdString() + "\n";

        QTest::keyClick(&tree, Qt::Key_F2);
        // If no editor opens, the block is skipped and the report lacks the rename error, so the
        // comparison fails.
        if (auto* field = qobject_cast<QLineEdit*>(tree.LabelEditor())) {
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("Other"));
            Record(log, platform::ui::kIdOk);
            QTest::keyClick(field, Qt::Key_Return);
            Settle();
        }
        // Shows that the label has gone back to the old name after the refused rename.
        log += "label " + tree.SelectedNode()->text(0).toStdString() + "\n";

        tree.Navigate(kHklm, u"\\Apps");
        ValueList& list = *window.Values();
        list.setFocus();
        list.SelectRow(0);
        Record(log, platform::ui::kIdYes, [&log] { Record(log, platform::ui::kIdOk); });
        window.PostCommand(kCmdDelete);
        Settle();
        // The row of the value "Name" must still be listed after the refused delete.
        log += "rows " + std::to_string(list.RowCount()) + "\n";

        // Add to Favorites: the failed write is shown, and the dialog stays with what was typed.
        dialogs::AddFavoriteDialog add(store, {kHklm, u"\\Apps"}, &window);
        // Exec() blocks until the dialog ends, so these steps are queued first and run from its
        // event loop.
        QTimer::singleShot(0, &add, [&] {
            add.NameEdit()->setText(QStringLiteral("Mine"));
            Record(log, platform::ui::kIdOk);
            QTest::mouseClick(add.OkButton(), Qt::LeftButton);
            Settle();
            log += "still open " + std::to_string(add.IsRunning()) + " with " +
                   add.NameEdit()->text().toStdString() + "\n";
            // The failed write left the dialog running, so it takes Cancel to end it. Exec() then
            // returns the 2 seen in the report.
            QTest::mouseClick(add.CancelButton(), Qt::LeftButton);
        });
        log += "add gives " + std::to_string(add.Exec()) + "\n";
        window.CloseWindow();
        Settle();
        return log;
    });
    // One comparison covers the whole run, so a missing box, an extra one or a changed order fails
    // as surely as a wrong text.
    EXPECT_EQ(
        report,
        "Error: Cannot create a new key under \\HKLM\\Apps (the registry file is read-only).\n"
        "nodes 1\n"
        "Confirm Key Delete: Are you sure you want to delete this key?\n"
        "Error: Error when deleting this key.\n"
        "still Sub\n"
        "Error Renaming Key: Cannot rename Sub:  The registry cannot be changed (the "
        "registry file is read-only). Nothing was renamed.\n"
        "label Sub\n"
        "Confirm Value Delete: Are you sure you want to delete this value?\n"
        "Error: Error when deleting this value.\n"
        "rows 1\n"
        "Error: The favorite could not be stored (the registry file is read-only).\n"
        "still open 1 with Mine\n"
        "add gives 2\n");
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
