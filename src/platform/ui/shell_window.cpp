// ShellWindow: menu bar ownership, posted commands and messages, and the close request.
#include "platform/ui/shell_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include "platform/ui/device_screen.h"
#include "platform/ui/keyboard_focus.h"
#include "platform/ui/menu_bar.h"

namespace zubrel::platform::ui {

namespace {
// How often a pending close looks again whether the nested loops above the window have ended.
constexpr int kCloseRetryMilliseconds = 10;
}  // namespace

ShellWindow::ShellWindow(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

ShellWindow::~ShellWindow() {
    // The QPointer is null if the bar has already been destroyed, and the delete then does
    // nothing.
    delete m_menuBar.data();
    if (DeviceScreen* screen = DeviceScreen::Of(this)) {
        screen->RemoveWindow(this);
    }
}

MenuBar* ShellWindow::GetMenuBar() const {
    return m_menuBar.data();
}

void ShellWindow::SetMenuBar(MenuBar* bar) {
    // Without this test, setting the current bar again would delete it and then keep it.
    if (bar == m_menuBar) {
        return;
    }
    delete m_menuBar.data();
    m_menuBar = bar;
    if (bar != nullptr) {
        bar->SetOwner(this);
    }
    DeviceScreen* screen = DeviceScreen::Of(this);
    // The chrome shows the foreground window's state, so a change to another window does not
    // redraw it.
    if (screen != nullptr && screen->Foreground() == this) {
        screen->UpdateChrome();
    }
}

void ShellWindow::SetAccelerators(const std::vector<AcceleratorResource>& table) {
    m_accelerators = table;
}

void ShellWindow::SetDoneButton(bool shown) {
    m_doneButton = shown;
    DeviceScreen* screen = DeviceScreen::Of(this);
    if (screen != nullptr && screen->Foreground() == this) {
        screen->UpdateChrome();
    }
}

void ShellWindow::PostCommand(std::uint32_t id) {
    // With this window as the context, Qt drops the queued call if the window is destroyed before
    // it runs.
    QMetaObject::invokeMethod(
        this, [this, id] { OnCommand(id); }, Qt::QueuedConnection);
}

void ShellWindow::PostMessage(std::uint32_t message) {
    QMetaObject::invokeMethod(
        this, [this, message] { OnMessage(message); }, Qt::QueuedConnection);
}

void ShellWindow::CloseWindow() {
    if (m_closing) {
        return;
    }
    // Set once and not cleared here, so repeated requests start only one FinishClose sequence.
    m_closing = true;
    if (DeviceScreen* screen = DeviceScreen::Of(this)) {
        screen->EndModals(this);
    }
    // Control returns to the event loop first, which lets the caller, perhaps itself inside a
    // nested loop, unwind.
    QTimer::singleShot(0, this, &ShellWindow::FinishClose);
}

void ShellWindow::FinishClose() {
    DeviceScreen* screen = DeviceScreen::Of(this);
    // Closing while a loop above this window still unwinds would pull the window from under it.
    if (screen != nullptr && (screen->ActiveMessageBox() != nullptr ||
                              (screen->Foreground() != this && screen->ModalDepth() > 0))) {
        // Asked again on every retry, so that a box or dialog opened since the last look is ended
        // too.
        screen->EndModals(this);
        QTimer::singleShot(kCloseRetryMilliseconds, this, &ShellWindow::FinishClose);
        return;
    }
    // OnClose comes before the removal, so the handler still finds the window on the screen;
    // closed() is emitted last, when it has left.
    OnClose();
    if (screen != nullptr) {
        screen->RemoveWindow(this);
    }
    emit closed();
}

void ShellWindow::keyPressEvent(QKeyEvent* event) {
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    // The focus may be in another window, so only an enabled push button inside this one is
    // clicked; any other key press goes on to QWidget.
    if (IsReturnKey(*event) && button != nullptr && isAncestorOf(button) && button->isEnabled()) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The handlers do nothing by default, so a derived window overrides just those it needs.
void ShellWindow::OnCommand(std::uint32_t) {}
void ShellWindow::OnInitMenuPopup(Menu&) {}
void ShellWindow::OnHelp() {}
void ShellWindow::OnMessage(std::uint32_t) {}
void ShellWindow::OnClose() {}

}  // namespace zubrel::platform::ui
