// zubrel-icon-export DIR: writes the program icon as DIR/hicolor/NxN/apps/zubrel-regedit.png for
// the theme sizes, each an integer enlargement of the 16 or 32 pixel art (no blur).
#include <QDir>
#include <QImage>
#include <QString>
#include <array>
#include <cstdio>

#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace {

// Turns the program icon's two XPM drawings into PNG files of six sizes. Transparent loads each
// drawing and makes its pure magenta pixels fully transparent, and main then enlarges the drawing
// that fits and saves it. The first folder or file that cannot be written ends the run with status
// 1, leaving the sizes already written in place.
QImage Transparent(const char* const* xpm) {
    QImage image = QImage(xpm).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 0, 255)) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zubrel-icon-export DIR\n");
        return 2;
    }
    const zubrel::resources::IconResource* icon =
        zubrel::resources::FindIcon(zubrel::resources::kProgramIconId);
    const QImage small = Transparent(icon->small);
    const QImage large = Transparent(icon->large);
    constexpr std::array<int, 6> kSizes = {16, 32, 48, 64, 128, 256};
    for (int size : kSizes) {
        // Sizes 16 and 48 use the small art, enlarged 1 and 3 times; 32, 64, 128 and 256 use the
        // large art, enlarged 1, 2, 4 and 8 times.
        const QImage& art = size % 32 == 0 ? large : small;
        const QImage scaled = art.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QString folder =
            QStringLiteral("%1/hicolor/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!QDir().mkpath(folder) ||
            !scaled.save(folder + QStringLiteral("/zubrel-regedit.png"), "PNG")) {
            std::fprintf(stderr, "zubrel-icon-export: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
