// Bitmap 109: the menu bar's images (a folder with a star, a window with two arrows).
#include "resources/pixel_art.h"

namespace zubrel::resources {

// clang-format off
const char* const kMenuBarImagesXpm[] = {
    "32 16 7 1",
    ". c #FF00FF",
    "d c #000080",
    "k c #000000",
    "o c #C89000",
    "r c #E00000",
    "w c #FFFFFF",
    "y c #FFE060",
    "................................",
    ".................kkkkkkkkkkkkkk.",
    "..kkkkk..........kddddddddddddk.",
    ".kyyyyyk.........kkkkkkkkkkkkkk.",
    ".kyyyyyykkkkkkk..kwwwwwwwwwwwwk.",
    ".kyyyyyyyyyyyyok.kwwwkwwwkkkwwk.",
    ".kyyyyyyyryyyyok.kwwkkkwwkkkwwk.",
    ".kyyyyyyrrryyyok.kwkkkkkwkkkwwk.",
    ".kyyyyrrrrrrryok.kwwkkkwwkkkwwk.",
    ".kyyyyyrrrrryyok.kwwkkkwkkkkkwk.",
    ".kyyyyyyrrryyyok.kwwkkkwwkkkwwk.",
    ".kyyyyyrryrryyok.kwwkkkwwwkwwwk.",
    ".kyyyyyryyyryyok.kwwwwwwwwwwwwk.",
    ".kyyyyyyyyyyyyok.kwwwwwwwwwwwwk.",
    ".koooooooooooook.kkkkkkkkkkkkkk.",
    "..kkkkkkkkkkkkk................."
};
// clang-format on

}  // namespace zubrel::resources
