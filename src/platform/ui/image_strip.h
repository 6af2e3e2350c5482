// Bitmaps from XPM resources: magenta made transparent, strips cut into images.
#pragma once

#include <QPixmap>
#include <vector>

#include "platform/ui/resource_types.h"

namespace zubrel::platform::ui {

// The whole bitmap, magenta (#FF00FF) transparent; a null pixmap when the resource is empty.
QPixmap BitmapPixmap(const BitmapResource& bitmap);

// The strip cut into images of `imageWidth` pixels, left to right.
std::vector<QPixmap> SplitImageStrip(const BitmapResource& bitmap, int imageWidth = 16);

}  // namespace zubrel::platform::ui
