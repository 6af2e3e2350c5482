// DeviceStyle: Fusion, with the scroll bars the device draws and focus frames always shown.
#include "platform/ui/device_style.h"

#include <QStyleFactory>
#include <QStyleOptionButton>

namespace zubrel::platform::ui {

DeviceStyle::DeviceStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int DeviceStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    if (metric == PM_ScrollBarExtent) {
        return kScrollBarExtent;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void DeviceStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    // Fusion draws the frame only after the keyboard has moved the focus in the window.
    if (element == CE_PushButton && option != nullptr && (option->state & State_HasFocus)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton shown(*button);
            shown.state |= State_KeyboardFocusChange;
            QProxyStyle::drawControl(element, &shown, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

}  // namespace zubrel::platform::ui
