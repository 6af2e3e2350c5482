// Lookup of the bitmaps and the icon by id.
#include <array>

#include "resources/pixel_art.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::resources {

// Finds the program's bitmaps and its icon by resource id. Both lookups return pointers into
// function-local statics, which are set up on the first call and last until the program ends, so
// callers must not free them. An unknown id gives nullptr.
const platform::ui::BitmapResource* FindBitmap(std::uint32_t id) {
    static const std::array<platform::ui::BitmapResource, 4> kBitmaps = {{
        {kTreeImagesId, kTreeImagesXpm},
        {kValueImagesId, kValueImagesXpm},
        {kMenuBarImagesId, kMenuBarImagesXpm},
        {kCloseGlyphId, kCloseGlyphXpm},
    }};
    for (const platform::ui::BitmapResource& bitmap : kBitmaps) {
        if (bitmap.id == id) {
            return &bitmap;
        }
    }
    return nullptr;
}

const IconResource* FindIcon(std::uint32_t id) {
    static const IconResource kIcon = {kProgramIconId, kProgramIcon32Xpm, kProgramIcon16Xpm};
    return id == kProgramIconId ? &kIcon : nullptr;
}

}  // namespace zubrel::resources
