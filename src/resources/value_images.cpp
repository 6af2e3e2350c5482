// Bitmap 107: the value list's type icons (ab, 0 and 1 digits, D, m, xs, blank page).
#include "resources/pixel_art.h"

namespace zubrel::resources {

// clang-format off
const char* const kValueImagesXpm[] = {
    "96 16 8 1",
    ". c #FF00FF",
    "b c #0000FF",
    "d c #000080",
    "k c #000000",
    "l c #C0C0C0",
    "r c #E00000",
    "t c #007890",
    "w c #FFFFFF",
    "................................................................................................",
    "..kkkkkkkkk.......kkkkkkkkk.......kkkkkkkkk.......kkkkkkkkk.......kkkkkkkkk.......kkkkkkkkk.....",
    "..kwwwwwwwkk......kwwwwwwwkk......kwwwwwwwkk......kwwwwwwwkk......kwwwwwwwkk......kwwwwwwwkk....",
    "..kwwwwwwwklk.....kwwwwwwwklk.....kwwwwwwwklk.....kwwwwwwwklk.....kwwwwwwwklk.....kwwwwwwwklk...",
    "..kwwwwwwwkllk....kwwwwwwwkllk....kwwwwwwwkllk....kwwwwwwwkllk....kwwwwwwwkllk....kwwwwwwwkllk..",
    "..kwwwwwwwkkkkk...kwtttwtwtttkk...kwwwwwwwkkkkk...kwwwwwwwkkkkk...kwwwwwwwkkkkk...kwwwwwwwkkkkk.",
    "..kwwwwwrwwwwwk...kwtwtwtwtwtwk...kwwbbbbwwwwwk...kwwwwwwwwwwwk...kwwwwwwwwwwwk...kwwwwwwwwwwwk.",
    "..kwwwwwrwwwwwk...kwtwtwtwtwtwk...kwwbbwbbwwwwk...kwwwwwwwwwwwk...kwwwwwwwwwwwk...kwwwwwwwwwwwk.",
    "..kwrrwwrrrwwwk...kwtttwtwtttwk...kwwbbwwbbwwwk...kwwddddwwwwwk...kwrwrwwrrwwwk...kwwwwwwwwwwwk.",
    "..kwwwrwrwwrwwk...kwwwwwwwwwwwk...kwwbbwwbbwwwk...kwwdwdwdwwwwk...kwrwrwrwwwwwk...kwwwwwwwwwwwk.",
    "..kwrrrwrwwrwwk...kwtwtttwtwwwk...kwwbbwwbbwwwk...kwwdwdwdwwwwk...kwwrwwwrwwwwk...kwwwwwwwwwwwk.",
    "..krwwrwrwwrwwk...kwtwtwtwtwwwk...kwwbbwbbwwwwk...kwwdwdwdwwwwk...kwrwrwwwrwwwk...kwwwwwwwwwwwk.",
    "..kwrrrwrrrwwwk...kwtwtwtwtwwwk...kwwbbbbwwwwwk...kwwdwdwdwwwwk...kwrwrwrrwwwwk...kwwwwwwwwwwwk.",
    "..kwwwwwwwwwwwk...kwtwtttwtwwwk...kwwwwwwwwwwwk...kwwwwwwwwwwwk...kwwwwwwwwwwwk...kwwwwwwwwwwwk.",
    "..kkkkkkkkkkkkk...kkkkkkkkkkkkk...kkkkkkkkkkkkk...kkkkkkkkkkkkk...kkkkkkkkkkkkk...kkkkkkkkkkkkk.",
    "................................................................................................"
};
// clang-format on

}  // namespace zubrel::resources
