// The Export command: save dialog, filter to flavour, the export under the wait cursor, result.
#include <QFile>
#include <filesystem>
#include <optional>

#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "platform/files/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"
#include "regfile/export_format.h"
#include "regfile/reg_exporter.h"

namespace zubrel::mainwindow {

namespace {

using platform::ui::MessageBoxButtons;
using platform::ui::MessageBoxIcon;

// The name buffer of the save dialog, in UTF-16 units with the terminator.
constexpr int kFileNameCapacity = 260;

platform::files::FileDialogOptions ExportDialogOptions() {
    platform::files::FileDialogOptions options;
    for (const regfile::ExportFilter& filter : regfile::kExportFilters) {
        options.filters.push_back({QString::fromStdU16String(std::u16string(filter.label)),
                                   QString::fromStdU16String(std::u16string(filter.pattern))});
    }
    options.filterIndex = 0;  // none chosen: the dialog opens on the first
    options.maxPathLength = kFileNameCapacity;
    return options;
}

}  // namespace

void RunExportCommand(MainWindow& window) {
    const std::optional<platform::files::FileDialogResult> chosen =
        platform::files::GetSaveFileName(&window, ExportDialogOptions());
    if (!chosen) {
        return;
    }
    const KeyTree& tree = *window.Tree();
    const registry::KeyLocation location = tree.LocationOf(tree.SelectedNode());
    // The dialog gives back one of its own filters; should it not, it showed the first.
    const regfile::ExportFormat format = regfile::ExportFormatForFilter(chosen->filterIndex)
                                             .value_or(regfile::kExportFilters.front().format);
    const std::filesystem::path fileName(QFile::encodeName(chosen->path).toStdString());

    regfile::ExportResult result;
    {
        const platform::ui::WaitCursor waiting;
        result = regfile::RegExporter(window.Store())
                     .ExportFile(fileName, location.root, location.subpath, format);
    }

    if (result.status != platform::ERROR_SUCCESS) {
        platform::ui::ShowMessageBox(
            &window,
            QStringLiteral("Cannot export to %1: %2")
                .arg(chosen->path, QString::fromLocal8Bit(result.reason.c_str())),
            QStringLiteral("Error"), MessageBoxButtons::Ok, MessageBoxIcon::Stop);
        return;
    }
    platform::ui::ShowMessageBox(&window, QStringLiteral("Finished"), QStringLiteral("Exporting"),
                                 MessageBoxButtons::Ok, MessageBoxIcon::None);
}

}  // namespace zubrel::mainwindow
