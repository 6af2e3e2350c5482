// find_next_probe TEXT: the editor, started as zubrel-regedit starts on the device registry that
// ZUBREL_REGISTRY names, with "My Device" selected, runs one Find Next of TEXT over keys, values
// and data, and prints what the process held and what going back cost: "start_kib peak_kib
// end_kib seconds found tap_before_s tap_after_s". start is the resident set once the window
// has painted, peak the highest it rose to after that, end the resident set once the command
// has returned; a tap is one on the key the editor started on and one back on "My Device",
// before the Find Next and after it. The end-of-search message box is answered as a person
// would, with its OK button.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/editor_session.h"
#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "paint_watch.h"
#include "platform/regload/device_file.h"
#include "platform/status.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shell_window.h"
#include "registry/registry_store.h"
#include "search/find_engine.h"
#include "startup_probe.h"

namespace {

using namespace zubrel;

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
std::uint64_t StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoull(line.substr(field.size()));
        }
    }
    return 0;
}

int RunProbe(const std::u16string& text) {
    const std::string path = platform::regload::DeviceRegistryPath();
    platform::registry::DeviceRegistry::OpenResult opened =
        platform::regload::OpenDeviceRegistry(path);
    if (opened.registry == nullptr) {
        std::fprintf(
            stderr, "find_next_probe: cannot open %s: %s\n", path.c_str(),
            opened.message.empty() ? platform::StatusText(opened.status) : opened.message.c_str());
        return bench::kProbeCannotOpenRegistry;
    }
    const registry::RegistryStore store(*opened.registry);
    app::EditorSession session(store);
    bench::PaintWatch watch(session.Screen());
    session.Show();
    bench::WaitForPaint(watch);

    mainwindow::MainWindow& window = session.Window();
    mainwindow::KeyTree& tree = *window.Tree();
    // A tap on the key the editor started on, whose levels the start expanded, then on "My
    // Device" again: what a person pays to go back to where they were.
    mainwindow::KeyNode* const lastKey = tree.SelectedNode();
    const auto tapSeconds = [&] {
        constexpr int kTaps = 3;
        const auto begin = std::chrono::steady_clock::now();
        for (int tap = 0; tap < kTaps; ++tap) {
            tree.SelectNode(lastKey);
            QApplication::processEvents();
            tree.SelectNode(tree.TopNode());
            QApplication::processEvents();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() /
               kTaps;
    };
    const double tapBefore = tapSeconds();
    window.SetSearchFlags(search::kFindKeys | search::kFindValues | search::kFindData);
    window.SetFindText(text);

    // Pressing OK on the end-of-search box as soon as it is up.
    bool found = true;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (platform::ui::MessageBoxWidget* box = session.Screen().ActiveMessageBox()) {
            found = false;
            box->Button(platform::ui::kIdOk)->click();
        }
    });
    answer.start(5);

    const std::uint64_t startKiB = StatusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const auto begin = std::chrono::steady_clock::now();
    mainwindow::RunFindNext(window);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    answer.stop();
    QApplication::processEvents();
    const std::uint64_t peakKiB = StatusKiB("VmHWM:");
    const std::uint64_t endKiB = StatusKiB("VmRSS:");
    const double tapAfter = tapSeconds();
    // The next start is on the same key again.
    tree.SelectNode(lastKey);
    QApplication::processEvents();
    std::printf("%llu %llu %llu %.3f %d %.6f %.6f\n", static_cast<unsigned long long>(startKiB),
                static_cast<unsigned long long>(peakKiB), static_cast<unsigned long long>(endKiB),
                seconds, found ? 1 : 0, tapBefore, tapAfter);
    return bench::kProbePainted;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: find_next_probe TEXT\n");
        return bench::kProbeUsage;
    }
    const QString text = QString::fromLocal8Bit(argv[1]);
    platform::ui::DeviceScreen::ApplyZoomFromEnvironment();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    return RunProbe(text.toStdU16String());
}
