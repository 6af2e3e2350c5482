// Icon 101: a cube of small cyan blocks with three loose blocks beside it, 32 x 32 and 16 x 16.
#include "resources/pixel_art.h"

namespace zubrel::resources {

// clang-format off
const char* const kProgramIcon32Xpm[] = {
    "32 32 5 1",
    ". c #FF00FF",
    "C c #B8F8FF",
    "D c #0088A8",
    "e c #004858",
    "m c #00C8E8",
    "................................",
    "....................eeeee.......",
    "...................eCCCee.......",
    "..................eCCCeDe.......",
    ".................eeeeeDDe.......",
    ".................emmmeDDe.......",
    ".................emmmeDe........",
    ".................emmmee.........",
    ".................eeeee..........",
    ".........eeeeeeeeeeeee..........",
    "........eCCCeCCCeCCCee..........",
    ".......eCCCeCCCeCCCeDe..........",
    "......eeeeeeeeeeeeeDDe....eeeee.",
    ".....eCCCeCCCeCCCeeDDe...eCCCee.",
    "....eCCCeCCCeCCCeDeDee..eCCCeDe.",
    "...eeeeeeeeeeeeeDDeeDe.eeeeeDDe.",
    "..eCCCeCCCeCCCeeDDeDDe.emmmeDDe.",
    ".eCCCeCCCeCCCeDeDeeDDe.emmmeDe..",
    "eeeeeeeeeeeeeDDeeDeDee.emmmee...",
    "emmmemmmemmmeDDeDDeeDe.eeeee....",
    "emmmemmmemmmeDeeDDeDDe..........",
    "emmmemmmemmmeeDeDeeDDe..........",
    "eeeeeeeeeeeeeDDeeDeDe...........",
    "emmmemmmemmmeDDeDDee......eeeee.",
    "emmmemmmemmmeDeeDDe......eCCCee.",
    "emmmemmmemmmeeDeDe......eCCCeDe.",
    "eeeeeeeeeeeeeDDee......eeeeeDDe.",
    "emmmemmmemmmeDDe.......emmmeDDe.",
    "emmmemmmemmmeDe........emmmeDe..",
    "emmmemmmemmmee.........emmmee...",
    "eeeeeeeeeeeee..........eeeee....",
    "................................"
};

// The header line promises 16 columns, 16 rows, 5 colours and 1 character per pixel, so 5 colour
// lines and then 16 rows of 16 characters must follow, 22 strings in all. The extern declaration
// gives no array length, so a reader has only these numbers to go by. This is a drawing of its
// own, not the large icon scaled down: the cube's front shows 2 x 2 blocks here against 3 x 3
// there, so a change to one has to be redrawn in the other. Including pixel_art.h also gives this
// const array external linkage, which other units need to link to it.
const char* const kProgramIcon16Xpm[] = {
    "16 16 5 1",
    ". c #FF00FF",
    "C c #B8F8FF",
    "D c #0088A8",
    "e c #004858",
    "m c #00C8E8",
    "................",
    ".............eee",
    "............eeee",
    "............emee",
    "....eeeeeee.eee.",
    "...eCCeCCee.....",
    "..eeeeeeeDe..eee",
    ".eCCeCCeeDe.eeee",
    "eeeeeeeDeee.emee",
    "emmemmeDeDe.eee.",
    "emmemmeeeDe.....",
    "eeeeeeeDee...eee",
    "emmemmeDe...eeee",
    "emmemmee....emee",
    "eeeeeee.....eee.",
    "................"
};
// clang-format on

}  // namespace zubrel::resources
