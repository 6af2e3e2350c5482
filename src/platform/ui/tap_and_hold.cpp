// TapAndHold: a timer started by a press, cancelled by moving or releasing; right clicks at once.
#include "platform/ui/tap_and_hold.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>

namespace zubrel::platform::ui {

TapAndHold::TapAndHold(QWidget* target) : QObject(target) {
    auto* area = qobject_cast<QAbstractScrollArea*>(target);
    m_watched = area != nullptr ? area->viewport() : target;
    m_watched->installEventFilter(this);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kHoldMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &TapAndHold::Fire);
}

void TapAndHold::Fire() {
    m_eatRelease = true;
    emit held(m_pressPoint);
}

bool TapAndHold::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_watched) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            m_eatRelease = false;
            if (mouse->button() == Qt::LeftButton) {
                m_pressPoint = mouse->globalPosition().toPoint();
                m_timer.start();
            } else if (mouse->button() == Qt::RightButton) {
                m_timer.stop();
                const QPoint point = mouse->globalPosition().toPoint();
                // After the widget has handled the press (a view selects the row under it).
                QMetaObject::invokeMethod(
                    this, [this, point] { emit held(point); }, Qt::QueuedConnection);
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_timer.isActive() &&
                (mouse->globalPosition().toPoint() - m_pressPoint).manhattanLength() >
                    QApplication::startDragDistance()) {
                m_timer.stop();
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            m_timer.stop();
            if (m_eatRelease) {
                m_eatRelease = false;
                return true;
            }
            return false;
        }
        case QEvent::ContextMenu:
            // Right clicks are reported on the press; the widget's own menu would come on top.
            return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
        default:
            return false;
    }
}

}  // namespace zubrel::platform::ui
