// The editor session: window, screen, listener and close signals wired together.
#include "app/editor_session.h"

#include "dialogs/import_confirmation.h"

namespace zubrel::app {

// Turns requests from other processes into calls on the screen and the window, and puts the window
// on the screen when the session is shown. The listener and the close signals are declared after
// the screen and the window, so they are destroyed first and cannot signal a receiver that is
// gone.
EditorSession::EditorSession(const registry::RegistryStore& store) : m_window(store) {
    QObject::connect(&m_listener, &platform::instance::WindowListener::bringToFrontRequested,
                     &m_screen, &platform::ui::DeviceScreen::BringToFront);
    QObject::connect(&m_listener, &platform::instance::WindowListener::messagePosted, &m_window,
                     &mainwindow::MainWindow::PostMessage);
    QObject::connect(&m_closeSignals, &platform::instance::CloseSignals::closeRequested, &m_window,
                     &mainwindow::MainWindow::CloseWindow);
}

platform::Status EditorSession::Listen(const std::string& document) {
    return m_listener.Listen(mainwindow::MainWindow::ClassName(), mainwindow::MainWindow::Title(),
                             document);
}

void EditorSession::Show() {
    // The window is handed over first, so the screen already holds it when it appears.
    m_screen.ShowWindow(&m_window);
    m_screen.show();
}

void EditorSession::ConfirmImport(const std::string& commandLine) {
    if (!commandLine.empty()) {
        dialogs::ImportConfirmation::Run(commandLine, &m_window);
    }
}

}  // namespace zubrel::app
