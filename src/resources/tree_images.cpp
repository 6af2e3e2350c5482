// Bitmap 106: the key tree's images (handheld device, folder with a key, open folder with a key).
#include "resources/pixel_art.h"

namespace zubrel::resources {

// clang-format off
const char* const kTreeImagesXpm[] = {
    "48 16 8 1",
    ". c #FF00FF",
    "a c #F8C000",
    "k c #000000",
    "l c #C0C0C0",
    "n c #404040",
    "o c #C89000",
    "s c #A8E8D0",
    "y c #FFE060",
    "................................................",
    "....kkkkkkkk....................................",
    "...knnnnnnnnk.....kkkkk...........kkkkk.........",
    "...knkkkkkknk....kyyyyyk.........kyyyyyk........",
    "...knkssssknk....kyyyyyykkkkkkk..kyyyyyykkkkkk..",
    "...knkssssknk....kyyyyyyyyyyyyok.kyyyyyyyyyyyok.",
    "...knkssssknk....kyyyyyyyyyyyyok.kyykkkkkkkkkkkk",
    "...knkssssknk....kyyyyyyyyyyyyok.kykaaaaaaaaaaak",
    "...knkssssknk....kyyyyyyyyyyyyok.kkaaaaaaaaaaak.",
    "...knkkkkkknk....kyynnyyyyyyyyok.kkaannaaaaaaak.",
    "...knnnnnnnnk....kynyynnnnnnnyok.kkanaannnnnnnk.",
    "...knlnllnlnk....kynyynnnnnnnyok.kkanaannnnnnnk.",
    "...knnnnnnnnk....kyynnyyyynynyok.kkaaannaaaanak.",
    "...knnnlnnnnk....kyyyyyyyyyyyyok.kkaaaaaaaaaaak.",
    "....kkkkkkkk.....koooooooooooook.kkkkkkkkkkkkk..",
    "..................kkkkkkkkkkkkk................."
};
// clang-format on

}  // namespace zubrel::resources
