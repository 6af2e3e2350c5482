// The device's colours and fonts.
#include "platform/ui/theme.h"

#include <QStringList>

namespace zubrel::platform::ui {

namespace {

// DejaVu Sans Condensed is about as narrow as the device's Tahoma, so that texts sized for the
// device fit; plain DejaVu Sans stands in where it is missing. At 12 pixels both have the base
// units 7 x 14, with which a 137 x 154 dialog template fills the 240 x 268 client area.
QFont DeviceFace(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans")});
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

QColor InactiveSelectionColor() {
    return QColor(192, 192, 192);
}
QColor InactiveSelectionTextColor() {
    return QColor(Qt::black);
}

QFont ShellFont() {
    return DeviceFace(12);
}
QFont DialogFont() {
    return DeviceFace(12);
}

}  // namespace zubrel::platform::ui
