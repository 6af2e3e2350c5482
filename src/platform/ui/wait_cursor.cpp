// The wait cursor as the application's override cursor.
#include "platform/ui/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace zubrel::platform::ui {

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace zubrel::platform::ui
