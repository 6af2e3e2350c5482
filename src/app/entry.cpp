// The start-up sequence and the message loop.
#include "app/entry.h"

#include <QApplication>
#include <QString>
#include <cstdio>
#include <optional>
#include <string>

#include "app/editor_session.h"
#include "app/information_request.h"
#include "mainwindow/main_window.h"
#include "platform/instance/instance.h"
#include "platform/instance/resolved_path.h"
#include "platform/regload/device_file.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/message_box.h"
#include "registry/registry_store.h"

namespace zubrel::app {

namespace {

// Kept as bytes: a file name need not be valid in any encoding, and decoding it would lose it.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line.push_back(' ');
        }
        line.append(argv[i]);
    }
    return line;
}

int ReportUnopenedRegistry(const std::string& path, const std::string& reason) {
    const QString text =
        QStringLiteral("The device registry %1 cannot be opened: %2")
            .arg(QString::fromLocal8Bit(path.c_str()), QString::fromLocal8Bit(reason.c_str()));
    platform::ui::DeviceScreen screen;
    // A close request (SIGTERM) answers the box as OK would.
    platform::instance::CloseSignals closeSignals;
    QObject::connect(&closeSignals, &platform::instance::CloseSignals::closeRequested, &screen,
                     [&screen] { screen.EndModals(nullptr); });
    std::fprintf(stderr, "zubrel-regedit: %s\n", text.toLocal8Bit().constData());
    screen.show();
    platform::ui::ShowMessageBox(&screen, text, QStringLiteral("Error"),
                                 platform::ui::MessageBoxButtons::Ok,
                                 platform::ui::MessageBoxIcon::Stop);
    return 1;
}

}  // namespace

int RunEditor(int argc, char** argv) {
    if (const std::optional<std::string> text = InformationRequest(argc, argv)) {
        std::fputs(text->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const std::string commandLine = CommandLine(argc, argv);
    platform::ui::DeviceScreen::ApplyZoomFromEnvironment();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);

    // One window per device file, whichever name or link reaches it; it is found before the
    // file is opened, and a missing file is named as it will be made.
    const QString className = mainwindow::MainWindow::ClassName();
    const QString title = mainwindow::MainWindow::Title();
    const std::string path = platform::regload::DeviceRegistryPath();
    const std::string document = platform::instance::ResolvedPath(path);
    if (platform::instance::BringWindowToFront(className, title, document)) {
        return 0;
    }

    platform::registry::DeviceRegistry::OpenResult opened =
        platform::regload::OpenDeviceRegistry(path);
    if (opened.registry == nullptr) {
        return ReportUnopenedRegistry(path, opened.message.empty()
                                                ? std::string(platform::StatusText(opened.status))
                                                : opened.message);
    }
    const registry::RegistryStore store(*opened.registry);

    EditorSession session(store);
    // Two starts at the same instant: the one that cannot listen defers to the other.
    if (session.Listen(document) == platform::ERROR_FILE_EXISTS) {
        platform::instance::BringWindowToFront(className, title, document);
        return 0;
    }
    QObject::connect(&session.Window(), &mainwindow::MainWindow::closed, &application,
                     &QApplication::quit, Qt::QueuedConnection);
    session.Show();
    session.ConfirmImport(commandLine);
    return application.exec();
}

}  // namespace zubrel::app
