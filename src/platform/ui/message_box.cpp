// Message boxes drawn inside the device screen, each running its own loop.
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstddef>

#include "platform/ui/device_screen.h"
#include "platform/ui/keyboard_focus.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/theme.h"

namespace zubrel::platform::ui {

namespace {

// None has no picture and comes out as SP_CustomBase. The constructor tests for None before it
// calls this, so that value is not used to load an icon.
QStyle::StandardPixmap IconPixmap(MessageBoxIcon icon) {
    switch (icon) {
        case MessageBoxIcon::Stop:
            return QStyle::SP_MessageBoxCritical;
        case MessageBoxIcon::Exclamation:
            return QStyle::SP_MessageBoxWarning;
        case MessageBoxIcon::Question:
            return QStyle::SP_MessageBoxQuestion;
        case MessageBoxIcon::None:
            break;
    }
    return QStyle::SP_CustomBase;
}

}  // namespace

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                   MessageBoxButtons buttons, MessageBoxIcon icon) {
    DeviceScreen* screen = DeviceScreen::Of(owner);
    // The box is a local object whose parent is the screen, and its destructor takes it off the
    // screen when the function returns. Without a screen the parent is null, and Exec then shows
    // the box as a window of its own.
    MessageBoxWidget box(text, caption, buttons, icon, screen);
    return box.Exec();
}

MessageBoxWidget::MessageBoxWidget(const QString& text, const QString& caption,
                                   MessageBoxButtons buttons, MessageBoxIcon icon, QWidget* parent)
    : QFrame(parent), m_text(text), m_caption(caption), m_buttons(buttons), m_icon(icon) {
    // An explicit hide keeps Qt from showing the box along with its parent before Exec runs.
    hide();
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    // The margin of 1 leaves room for the frame line, so the caption strip reaches right up to the
    // border.
    layout->setContentsMargins(1, 1, 1, 8);
    layout->setSpacing(8);

    auto* title = new QLabel(caption, this);
    title->setObjectName(QStringLiteral("caption"));
    QFont bold = ShellFont();
    bold.setBold(true);
    title->setFont(bold);
    title->setAutoFillBackground(true);
    title->setContentsMargins(5, 3, 5, 3);
    QPalette captionColours = title->palette();
    captionColours.setColor(QPalette::Window, NavigationBarColor());
    captionColours.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(captionColours);
    layout->addWidget(title);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->setSpacing(8);
    if (icon != MessageBoxIcon::None) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setObjectName(QStringLiteral("icon"));
        iconLabel->setPixmap(style()->standardIcon(IconPixmap(icon)).pixmap(32, 32));
        iconLabel->setAlignment(Qt::AlignTop);
        body->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    // A CR breaks the line, as a CR LF does.
    QString shown = text;
    // The pairs must go first: "a\r\nb" becomes one break, whereas replacing the lone CR first
    // would turn it into two. Only the copy changes, and Text() still returns the text as given.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    auto* message = new QLabel(shown, this);
    message->setObjectName(QStringLiteral("text"));
    // Without this the label would guess the format, and text that looks like markup would be
    // rendered instead of shown.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->addWidget(message, 1);
    layout->addLayout(body, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The order of the calls matters: m_buttonIds keeps the buttons from left to right, its front
    // is the default button and gets the first focus, and Tab follows the same order.
    auto addButton = [&](int id, const QString& label) {
        auto* button = new QPushButton(label, this);
        button->setMinimumWidth(60);
        connect(button, &QPushButton::clicked, this, [this, id] { Done(id); });
        row->addWidget(button);
        m_buttonIds.emplace_back(id, button);
    };
    if (buttons == MessageBoxButtons::YesNo) {
        addButton(kIdYes, QStringLiteral("Yes"));
        addButton(kIdNo, QStringLiteral("No"));
    } else {
        addButton(kIdOk, QStringLiteral("OK"));
    }
    m_buttonIds.front().second->setDefault(true);
    row->addStretch(1);
    layout->addLayout(row);
}

// Ends a loop that is still running; after a normal Exec m_loop is null and Done does nothing.
MessageBoxWidget::~MessageBoxWidget() {
    Done(SafeAnswer());
}

QPushButton* MessageBoxWidget::Button(int id) const {
    for (const auto& [buttonId, button] : m_buttonIds) {
        if (buttonId == id) {
            return button;
        }
    }
    return nullptr;
}

int MessageBoxWidget::SafeAnswer() const {
    return m_buttons == MessageBoxButtons::YesNo ? kIdNo : kIdOk;
}

int MessageBoxWidget::Exec() {
    auto* screen = qobject_cast<DeviceScreen*>(parentWidget());
    // One box runs one loop at a time. A nested call, or a call on a closing screen, gets the safe
    // answer without showing anything.
    if (m_loop != nullptr || (screen != nullptr && screen->IsClosing())) {
        return SafeAnswer();
    }
    // The control that had the focus gets it back, so that a command after the box acts on the
    // same view as before it.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    QEventLoop loop;
    m_loop = &loop;
    // Set before the loop starts, so that a loop ended by anything other than Done still returns
    // No, or OK.
    m_result = SafeAnswer();
    if (screen != nullptr) {
        screen->PushMessageBox(this);
        screen->EnterModal();
    } else {
        setWindowTitle(m_caption);
        setWindowModality(Qt::ApplicationModal);
        show();
    }
    m_buttonIds.front().second->setFocus(Qt::OtherFocusReason);
    loop.exec(QEventLoop::DialogExec);
    // The loop is a local of this function, so the pointer is cleared as soon as exec returns; a
    // later Done then finds no loop, and the box can be run again.
    m_loop = nullptr;
    if (screen != nullptr) {
        // Undoes the two calls made before the loop, in reverse order.
        screen->LeaveModal();
        screen->PopMessageBox(this);
    } else {
        hide();
    }
    // The QPointer turns null if the control was destroyed while the box was up, and a control
    // hidden meanwhile does not get the focus.
    if (focused != nullptr && focused->isVisible()) {
        focused->setFocus(Qt::OtherFocusReason);
    }
    return m_result;
}

// Only records the answer and asks the loop to stop; the box leaves the screen in Exec, after the
// loop has returned. With no loop running the call has no effect.
void MessageBoxWidget::Done(int id) {
    if (m_loop != nullptr) {
        m_result = id;
        m_loop->exit(0);
    }
}

void MessageBoxWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Done(m_buttons == MessageBoxButtons::Ok ? kIdOk : kIdNo);
        return;
    }
    if (IsReturnKey(*event) && PressReturnButton(*this)) {
        return;
    }
    QFrame::keyPressEvent(event);
}

// Tab goes round the box's buttons: the window under the box is not reached.
bool MessageBoxWidget::focusNextPrevChild(bool next) {
    const auto count = static_cast<std::ptrdiff_t>(m_buttonIds.size());
    std::ptrdiff_t at = 0;
    while (at < count && !m_buttonIds[static_cast<std::size_t>(at)].second->hasFocus()) {
        ++at;
    }
    // Going back is a step of count - 1, which keeps the sum positive: with Yes and No, back from
    // Yes is (0 + 1) % 2 = 1, which is No. With a single button the step comes round to the same
    // button.
    const std::ptrdiff_t step = next ? 1 : count - 1;
    // When no button has the focus, at equals count and either direction starts at the first
    // button.
    const std::ptrdiff_t target = at == count ? 0 : (at + step) % count;
    m_buttonIds[static_cast<std::size_t>(target)].second->setFocus(next ? Qt::TabFocusReason
                                                                        : Qt::BacktabFocusReason);
    // True tells Qt that the move is done, so it does not look for another widget outside the box.
    return true;
}

}  // namespace zubrel::platform::ui
