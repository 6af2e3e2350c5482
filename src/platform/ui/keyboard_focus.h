// Which control a key belongs to: a text field keeps the keys that edit text, and Return
// presses the focused push button, or else the default one.
#pragma once

class QKeyEvent;
class QWidget;

namespace zubrel::platform::ui {

// A single- or multi-line edit, or a spin box's field.
bool IsTextField(const QWidget* widget);

// Return or Enter, with no modifier but the keypad's.
bool IsReturnKey(const QKeyEvent& event);

// Return within `scope` (a dialog, a message box): clicks the enabled push button that has the
// focus inside it, else its enabled default push button. False when neither exists.
bool PressReturnButton(QWidget& scope);

}  // namespace zubrel::platform::ui
