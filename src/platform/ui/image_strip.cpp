// XPM bitmaps with magenta as the transparent colour, and strips cut into images.
#include "platform/ui/image_strip.h"

#include <QImage>

namespace zubrel::platform::ui {

// Turns an XPM into a pixmap with its magenta pixels cleared, which SplitImageStrip then cuts into
// equal images.
QPixmap BitmapPixmap(const BitmapResource& bitmap) {
    if (bitmap.xpm == nullptr) {
        return QPixmap();
    }
    // ARGB32 gives each pixel one 32-bit QRgb, which the scan line cast below relies on.
    QImage image = QPixmap(bitmap.xpm).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFFu) == 0xFF00FFu) {
                line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }
    return QPixmap::fromImage(image);
}

std::vector<QPixmap> SplitImageStrip(const BitmapResource& bitmap, int imageWidth) {
    std::vector<QPixmap> images;
    const QPixmap strip = BitmapPixmap(bitmap);
    // A width of zero would keep the loop below from advancing.
    if (strip.isNull() || imageWidth <= 0) {
        return images;
    }
    // A narrower rest is dropped: 40 pixels cut at 16 give two images, at 0 and 16.
    for (int x = 0; x + imageWidth <= strip.width(); x += imageWidth) {
        images.push_back(strip.copy(x, 0, imageWidth, strip.height()));
    }
    return images;
}

}  // namespace zubrel::platform::ui
