// The up/down control.
#include "platform/ui/spin_control.h"

#include <QToolButton>
#include <algorithm>

namespace zubrel::platform::ui {

namespace {

// Two auto-repeating buttons feed Step, which moves a clamped position and emits the change; a
// held arrow clicks again after 400 ms, then every 80 ms.
QToolButton* ArrowButton(Qt::ArrowType arrow, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(400);
    button->setAutoRepeatInterval(80);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

SpinControl::SpinControl(QWidget* parent) : QWidget(parent) {
    m_up = ArrowButton(Qt::UpArrow, this);
    m_down = ArrowButton(Qt::DownArrow, this);
    m_up->setAccessibleName(QStringLiteral("Up"));
    m_down->setAccessibleName(QStringLiteral("Down"));
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// bottom may exceed top, but std::clamp needs ascending limits, hence min and max. A position
// moved by the new range emits no signal.
void SpinControl::SetRange(int bottom, int top) {
    m_bottom = bottom;
    m_top = top;
    m_position = std::clamp(m_position, std::min(bottom, top), std::max(bottom, top));
}

void SpinControl::Step(int towardTop) {
    const int delta = (m_top >= m_bottom ? 1 : -1) * towardTop;
    // With bottom 0, top 10 and position 10, the up arrow leaves 10 in place and still emits 1.
    m_position =
        std::clamp(m_position + delta, std::min(m_bottom, m_top), std::max(m_bottom, m_top));
    emit stepProposed(delta);
}

void SpinControl::resizeEvent(QResizeEvent*) {
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    // An odd height gives the down arrow the extra pixel: 21 splits into 10 and 11.
    m_down->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace zubrel::platform::ui
