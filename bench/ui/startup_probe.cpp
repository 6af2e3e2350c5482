// startup_probe bare|editor: one process start up to the first painted frame, then exit, for the
// whole-process start-up figures. `bare` shows a bare window of the device screen's size;
// `editor` starts as zubrel-regedit does, on the device registry that ZUBREL_REGISTRY names.
#include "startup_probe.h"

#include <QApplication>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/editor_session.h"
#include "mainwindow/main_window.h"
#include "paint_watch.h"
#include "platform/instance/instance.h"
#include "platform/instance/resolved_path.h"
#include "platform/regload/device_file.h"
#include "platform/status.h"
#include "platform/ui/device_screen.h"
#include "registry/registry_store.h"

namespace {

using namespace zubrel;

int ShowBareWindow() {
    QWidget window;
    window.resize(platform::ui::DeviceScreen::kDefaultWidth,
                  platform::ui::DeviceScreen::kDefaultHeight);
    bench::PaintWatch watch(window);
    window.show();
    bench::WaitForPaint(watch);
    return bench::kProbePainted;
}

// The program's own start-up, through the same calls, without the message loop after it.
int StartEditor() {
    const QString className = mainwindow::MainWindow::ClassName();
    const QString title = mainwindow::MainWindow::Title();
    const std::string path = platform::regload::DeviceRegistryPath();
    const std::string document = platform::instance::ResolvedPath(path);
    if (platform::instance::BringWindowToFront(className, title, document)) {
        return bench::kProbeOtherEditorRunning;
    }
    platform::registry::DeviceRegistry::OpenResult opened =
        platform::regload::OpenDeviceRegistry(path);
    if (opened.registry == nullptr) {
        std::fprintf(
            stderr, "startup_probe: cannot open %s: %s\n", path.c_str(),
            opened.message.empty() ? platform::StatusText(opened.status) : opened.message.c_str());
        return bench::kProbeCannotOpenRegistry;
    }
    const registry::RegistryStore store(*opened.registry);
    app::EditorSession session(store);
    if (session.Listen(document) == platform::ERROR_FILE_EXISTS) {
        return bench::kProbeOtherEditorRunning;
    }
    bench::PaintWatch watch(session.Screen());
    session.Show();
    bench::WaitForPaint(watch);
    return bench::kProbePainted;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode != "bare" && mode != "editor") {
        std::fprintf(stderr, "usage: startup_probe bare|editor\n");
        return bench::kProbeUsage;
    }
    if (mode == "editor") {
        platform::ui::DeviceScreen::ApplyZoomFromEnvironment();
    }
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    return mode == "editor" ? StartEditor() : ShowBareWindow();
}
