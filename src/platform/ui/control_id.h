// Control ids: numbers given to the controls of a dialog, and finding a control by its id.
#pragma once

#include <QWidget>

namespace zubrel::platform::ui {

void SetControlId(QWidget* control, int id);
// The control's id, or 0.
int ControlId(const QWidget* control);
// The descendant of `dialog` with that id, or nullptr.
QWidget* FindControl(const QWidget* dialog, int id);

template <class T>
T* FindControl(const QWidget* dialog, int id) {
    return qobject_cast<T*>(FindControl(dialog, id));
}

}  // namespace zubrel::platform::ui
