// FullScreenDialog: the modal loop, the dialog's chrome and its title line.
#include "platform/ui/full_screen_dialog.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "platform/launcher/launcher.h"
#include "platform/ui/control_id.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/keyboard_focus.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/soft_input_panel.h"
#include "platform/ui/theme.h"

namespace zubrel::platform::ui {

// Runs a dialog as a nested event loop: Exec shows it on the owner's device screen and blocks
// until EndDialog stores a result and makes the loop exit. Commands reach EndDialog through
// OnCommand, while m_loop and m_ended decide whether a call still counts. The DialogConvention
// fixes the chrome at construction and is read again when the dialog runs, paints or is asked for
// help.
QLabel* CreateTitleLabel(QWidget& parent, const QString& text, const DialogUnits& units,
                         bool coloured) {
    auto* label = new QLabel(text, &parent);
    // QLabel would otherwise guess the format and could render a title containing tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    SetControlId(label, kTitleLabelId);
    QFont bold = DialogFont();
    bold.setBold(true);
    label->setFont(bold);
    // With base units of 6 and 13 this is (6, 5), 186 by 16 pixels, which ends above the line at y
    // = 24.
    label->setGeometry(units.Rect(4, 3, 124, 10));
    if (coloured) {
        QPalette caption = label->palette();
        caption.setColor(QPalette::WindowText, ActiveCaptionColor());
        caption.setColor(QPalette::Window, Qt::white);
        label->setPalette(caption);
        // Without this the label would not paint the white set for its Window role.
        label->setAutoFillBackground(true);
    }
    return label;
}

void PaintTitleLine(QWidget& widget) {
    QPainter painter(&widget);
    painter.setPen(QPen(Qt::black, 0));
    // Both end points are drawn, hence width() - 1.
    painter.drawLine(0, kTitleLineY, widget.width() - 1, kTitleLineY);
}

FullScreenDialog::FullScreenDialog(const QString& title, const DialogConvention& convention,
                                   QWidget* owner)
    : ShellWindow(nullptr), m_convention(convention), m_owner(owner), m_units(DialogFont()) {
    setWindowTitle(title);
    setFont(DialogFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    SetDoneButton(convention.doneButton);
    SetMenuBar(new MenuBar);
    if (convention.titleLine) {
        m_titleLabel =
            CreateTitleLabel(*this, convention.titleText.isEmpty() ? title : convention.titleText,
                             m_units, convention.colouredTitle);
    }
}

FullScreenDialog::~FullScreenDialog() {
    EndDialog(m_result);
}

int FullScreenDialog::Exec() {
    // If the owner is null or already destroyed, the QPointer yields nullptr and the screen
    // created last is used.
    DeviceScreen* screen = DeviceScreen::Of(m_owner != nullptr ? m_owner.data() : nullptr);
    // A second Exec while the loop runs returns 0 and leaves the first one running.
    if (screen == nullptr || screen->IsClosing() || m_loop != nullptr) {
        return 0;
    }
    if (m_convention.lowerInputPanel) {
        screen->InputPanel()->SetUp(false);
    }
    QEventLoop loop;
    m_loop = &loop;
    // Reset for each run: with m_ended still true from an earlier one, IsRunning would stay false
    // and EndDialog would do nothing.
    m_ended = false;
    m_result = 0;
    screen->ShowWindow(this);
    screen->EnterModal();
    loop.exec(QEventLoop::DialogExec);
    screen->LeaveModal();
    // The loop is a local of this call, so the pointer is cleared before the window is removed;
    // EndDialog is ignored from here on.
    m_loop = nullptr;
    screen->RemoveWindow(this);
    return m_result;
}

void FullScreenDialog::EndDialog(int result) {
    if (IsRunning()) {
        m_result = result;
        m_ended = true;
        // The loop's own exit code is unused; Exec returns m_result.
        m_loop->exit(0);
    }
}

QRect FullScreenDialog::MapDialogRect(int x, int y, int width, int height) const {
    return m_units.Rect(x, y, width, height);
}

void FullScreenDialog::OnCommand(std::uint32_t id) {
    if (id == static_cast<std::uint32_t>(kIdOk)) {
        EndDialog(1);
    } else if (id == static_cast<std::uint32_t>(kIdCancel)) {
        EndDialog(0);
    }
}

void FullScreenDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        auto* cancel = FindControl<QAbstractButton>(this, kIdCancel);
        // With a hidden or disabled button, Escape falls through to the base class.
        if (cancel != nullptr && cancel->isEnabled() && cancel->isVisible()) {
            cancel->click();
            return;
        }
    }
    if (IsReturnKey(*event) && PressReturnButton(*this)) {
        return;
    }
    // Without a button for Return (About, the favourites sheet), Return gives the dialog Done's
    // command, as a tap on Done does: the keyboard always has a way out.
    if (IsReturnKey(*event) && HasDoneButton()) {
        PostCommand(static_cast<std::uint32_t>(kIdOk));
        return;
    }
    ShellWindow::keyPressEvent(event);
}

void FullScreenDialog::OnHelp() {
    if (!m_convention.helpTopic.isEmpty()) {
        launcher::ShowHelpTopic(m_convention.helpTopic);
    }
}

void FullScreenDialog::paintEvent(QPaintEvent* event) {
    ShellWindow::paintEvent(event);
    if (m_convention.titleLine) {
        PaintTitleLine(*this);
    }
}

}  // namespace zubrel::platform::ui
