// Control ids kept as a property of the widget.
#include "platform/ui/control_id.h"

#include <QVariant>

namespace zubrel::platform::ui {

namespace {
// Keeps a control's id as a dynamic property on the widget and finds a dialog's descendant by it.
constexpr const char* kIdProperty = "zubrelControlId";
}

void SetControlId(QWidget* control, int id) {
    control->setProperty(kIdProperty, id);
}

int ControlId(const QWidget* control) {
    return control->property(kIdProperty).toInt();
}

QWidget* FindControl(const QWidget* dialog, int id) {
    // A widget without the property reads as 0, so searching for 0 would match an unnumbered
    // control.
    if (id == 0) {
        return nullptr;
    }
    const auto children = dialog->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (ControlId(child) == id) {
            return child;
        }
    }
    return nullptr;
}

}  // namespace zubrel::platform::ui
