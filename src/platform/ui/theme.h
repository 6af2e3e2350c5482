// The device's look: colours and fonts of the shell.
#pragma once

#include <QColor>
#include <QFont>

namespace zubrel::platform::ui {

QColor NavigationBarColor();     // dark blue
QColor ActiveCaptionColor();     // the system's active-caption colour
QColor MenuBarColor();           // light grey
QColor WindowBackgroundColor();  // the stock light grey brush
// The selection of a view without the focus: grey behind black text.
QColor InactiveSelectionColor();
QColor InactiveSelectionTextColor();

// The shell's text font and the dialog font that stands in for "System" 8 point.
QFont ShellFont();
QFont DialogFont();

}  // namespace zubrel::platform::ui
