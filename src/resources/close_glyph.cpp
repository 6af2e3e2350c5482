// Bitmap 139: the find bar's close glyph, a black X on white with a white margin all round.
#include "resources/pixel_art.h"

namespace zubrel::resources {

// clang-format off
const char* const kCloseGlyphXpm[] = {
    "11 11 2 1",
    "k c #000000",
    "w c #FFFFFF",
    "wwwwwwwwwww",
    "wkkwwwwwkkw",
    "wwkkwwwkkww",
    "wwwkkwkkwww",
    "wwwwkkkwwww",
    "wwwwkkkwwww",
    "wwwwkkkwwww",
    "wwwkkwkkwww",
    "wwkkwwwkkww",
    "wkkwwwwwkkw",
    "wwwwwwwwwww"
};
// clang-format on

}  // namespace zubrel::resources
