// TapAndHold: a timer started by a press, cancelled by moving or releasing; right clicks at once.
// A second timer grows the ring of dots while the first runs.
#include "platform/ui/tap_and_hold.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zubrel::platform::ui {

HoldRing::HoldRing(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    const int side = 2 * kRadius + kDotSize + 2;
    resize(side, side);
    hide();
}

void HoldRing::ShowDots(QPoint screenPoint, int dots) {
    m_dots = std::clamp(dots, 0, kDotCount);
    if (m_dots == 0) {
        hide();
        return;
    }
    move(parentWidget()->mapFromGlobal(screenPoint) - QPoint(width() / 2, height() / 2));
    raise();
    show();
    update();
}

QPoint HoldRing::Centre() const {
    return mapToGlobal(QPoint(width() / 2, height() / 2));
}

void HoldRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Clockwise from the top, as a clock hand sweeps.
    for (int i = 0; i < m_dots; ++i) {
        const double angle = 2 * std::numbers::pi * i / kDotCount;
        const QPointF dot = centre + QPointF(kRadius * std::sin(angle), -kRadius * std::cos(angle));
        painter.drawEllipse(dot, kDotSize / 2.0, kDotSize / 2.0);
    }
}

TapAndHold::TapAndHold(QWidget* target) : QObject(target) {
    auto* area = qobject_cast<QAbstractScrollArea*>(target);
    m_watched = area != nullptr ? area->viewport() : target;
    m_watched->installEventFilter(this);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kHoldMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &TapAndHold::Fire);
    m_ringTimer.setInterval(kHoldMilliseconds / HoldRing::kDotCount);
    connect(&m_ringTimer, &QTimer::timeout, this, &TapAndHold::Grow);
}

// The ring lives on the window, not on the watched widget, so that it is drawn over neighbours.
TapAndHold::~TapAndHold() {
    delete m_ring;
}

void TapAndHold::Fire() {
    Cancel();
    m_eatRelease = true;
    emit held(m_pressPoint);
}

// One dot for each elapsed eighth of the hold time, counted from the press, so that a late tick
// catches up instead of slowing the ring.
void TapAndHold::Grow() {
    if (m_watched == nullptr) {
        return;
    }
    if (m_ring == nullptr) {
        m_ring = new HoldRing(m_watched->window());
    }
    const auto dots = static_cast<int>(m_held.elapsed() * HoldRing::kDotCount / kHoldMilliseconds);
    m_ring->ShowDots(m_pressPoint, std::min(dots, HoldRing::kDotCount));
}

void TapAndHold::Cancel() {
    m_timer.stop();
    m_ringTimer.stop();
    if (m_ring != nullptr) {
        m_ring->ShowDots(m_pressPoint, 0);
    }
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
                m_held.start();
                m_ringTimer.start();
            } else if (mouse->button() == Qt::RightButton) {
                Cancel();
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
                Cancel();
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            Cancel();
            if (m_eatRelease) {
                m_eatRelease = false;
                return true;
            }
            return false;
        }
        case QEvent::Hide:
            Cancel();
            return false;
        case QEvent::ContextMenu:
            // Right clicks are reported on the press; the widget's own menu would come on top.
            return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
        default:
            return false;
    }
}

}  // namespace zubrel::platform::ui
