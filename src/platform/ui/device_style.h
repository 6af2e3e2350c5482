// DeviceStyle: the widget style of the device screen: Qt's Fusion with the device's metrics and
// focus frames.
#pragma once

#include <QProxyStyle>

namespace zubrel::platform::ui {

class DeviceStyle : public QProxyStyle {
    Q_OBJECT

  public:
    // The width of a vertical scroll bar and the height of a horizontal one.
    static constexpr int kScrollBarExtent = 13;

    DeviceStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    // A push button with the focus is drawn with its focus frame, also before any key was
    // pressed: Return and Space press it, so the person sees which one that is.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace zubrel::platform::ui
