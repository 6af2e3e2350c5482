// EditorSession: the running editor — the device screen, the main window over the device
// registry, and the ways other processes reach it (bring to front, message 0x3FF, SIGTERM).
#pragma once

#include <string>

#include "mainwindow/main_window.h"
#include "platform/instance/instance.h"
#include "platform/ui/device_screen.h"
#include "registry/registry_store.h"

namespace zubrel::app {

class EditorSession {
  public:
    // Creates the main window (the creation sequence runs); nothing is shown yet.
    explicit EditorSession(const registry::RegistryStore& store);

    // Makes the window findable by its class name, title and `document` (the device file, as
    // platform::instance::ResolvedPath gives it). ERROR_FILE_EXISTS when another window already
    // answers to them.
    platform::Status Listen(const std::string& document);
    // Shows the screen with the main window in the foreground.
    void Show();
    // The import confirmation over the main window, for a non-empty command line (the file
    // system's bytes, which need not be UTF-8).
    void ConfirmImport(const std::string& commandLine);

    platform::ui::DeviceScreen& Screen() { return m_screen; }
    mainwindow::MainWindow& Window() { return m_window; }

  private:
    platform::ui::DeviceScreen m_screen;
    mainwindow::MainWindow m_window;
    platform::instance::WindowListener m_listener;
    platform::instance::CloseSignals m_closeSignals;
};

}  // namespace zubrel::app
