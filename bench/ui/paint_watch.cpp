// PaintWatch and WaitForPaint.
#include "paint_watch.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace zubrel::bench {

PaintWatch::PaintWatch(QWidget& window) : m_window(&window) {
    // A filter on the application sees the events of every widget, so children need no filters of
    // their own.
    qApp->installEventFilter(this);
}

PaintWatch::~PaintWatch() {
    qApp->removeEventFilter(this);
}

bool PaintWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        m_painted = m_painted || widget == m_window || m_window->isAncestorOf(widget);
    }
    // False lets the event go on to its widget, so the paint still happens.
    return false;
}

// Returns only after a paint, so the window must be shown first.
void WaitForPaint(const PaintWatch& watch) {
    while (!watch.Painted()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QApplication::processEvents();
}

}  // namespace zubrel::bench
