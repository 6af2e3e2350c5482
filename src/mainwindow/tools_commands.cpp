// The Tools menu's commands other than Find: About, Import and Exit.
#include "dialogs/about_dialog.h"
#include "dialogs/import_confirmation.h"
#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"

namespace zubrel::mainwindow {

void RunAbout(MainWindow& window) {
    dialogs::AboutDialog::Run(&window);
}

// The menu item stays disabled; the command still works when it arrives from elsewhere.
void RunImport(MainWindow& window) {
    dialogs::ChooseFileToImport(&window);
}

// The exit sequence runs when the window has closed (MainWindow::OnClose).
void RunExit(MainWindow& window) {
    window.CloseWindow();
}

}  // namespace zubrel::mainwindow
