// DeviceStyle: Fusion, with the scroll bars the device draws.
#include "platform/ui/device_style.h"

#include <QStyleFactory>

namespace zubrel::platform::ui {

DeviceStyle::DeviceStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int DeviceStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    if (metric == PM_ScrollBarExtent) {
        return kScrollBarExtent;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace zubrel::platform::ui
