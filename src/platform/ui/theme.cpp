// The device's colours and fonts.
#include "platform/ui/theme.h"

#include <QStringList>

namespace zubrel::platform::ui {

namespace {

// Tahoma is the device's face; the others are metric-close faces found on Linux desktops.
QFont DeviceFace(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

QColor NavigationBarColor() {
    return QColor(0, 36, 107);
}
QColor ActiveCaptionColor() {
    return QColor(0, 51, 153);
}
QColor MenuBarColor() {
    return QColor(214, 211, 206);
}
QColor WindowBackgroundColor() {
    return QColor(192, 192, 192);
}

QFont ShellFont() {
    return DeviceFace(12);
}
QFont DialogFont() {
    return DeviceFace(12);
}

}  // namespace zubrel::platform::ui
