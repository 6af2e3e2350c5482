// The XPM texts of the bitmaps and the icon; magenta (#FF00FF) is transparent in each.
#pragma once

namespace zubrel::resources {

extern const char* const kTreeImagesXpm[];     // 48 x 16: three images
extern const char* const kValueImagesXpm[];    // 96 x 16: six images
extern const char* const kMenuBarImagesXpm[];  // 32 x 16: two images
extern const char* const kCloseGlyphXpm[];     // 11 x 11, two colours, nothing transparent
extern const char* const kProgramIcon32Xpm[];
extern const char* const kProgramIcon16Xpm[];

}  // namespace zubrel::resources
