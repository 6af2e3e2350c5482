// Text fields and the push button that Return presses.
#include "platform/ui/keyboard_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace zubrel::platform::ui {

namespace {

// Sorts widgets and key events for code that routes the keyboard, and clicks a push button on
// behalf of Return. A focused button inside the scope decides first; otherwise the first default
// button that can be pressed is clicked. Visibility is judged relative to the scope, so the scope
// itself need not be on screen.
bool Pressable(const QPushButton* button, const QWidget& scope) {
    return button != nullptr && button->isEnabled() && button->isVisibleTo(&scope);
}

}  // namespace

bool IsTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

bool IsReturnKey(const QKeyEvent& event) {
    // The keypad's Enter carries KeypadModifier, so that bit is masked out before the test for no
    // modifiers.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           modifiers == Qt::NoModifier;
}

bool PressReturnButton(QWidget& scope) {
    QWidget* focus = QApplication::focusWidget();
    if (auto* focused = qobject_cast<QPushButton*>(focus);
        focused != nullptr && scope.isAncestorOf(focused)) {
        // A focused but disabled button ends the search: the default button is not clicked in its
        // place.
        if (!Pressable(focused, scope)) {
            return false;
        }
        focused->click();
        return true;
    }
    const auto buttons = scope.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->isDefault() && Pressable(button, scope)) {
            button->click();
            return true;
        }
    }
    return false;
}

}  // namespace zubrel::platform::ui
