// The program's resources, looked up by id as the platform loads them.
//
// menus.cpp         menus 102 and 111, menu bar 102
// strings.cpp       the string table
// accelerators.cpp  the keyboard shortcuts
// tree_images.cpp, value_images.cpp, menubar_images.cpp, close_glyph.cpp, program_icon.cpp
//                   the pixel art
// about_text.cpp    text #130, the About dialog's version and credit lines, the product page
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/resource_types.h"

namespace zubrel::resources {

// Null when no menu, menu bar or bitmap has the id.
const platform::ui::MenuResource* FindMenu(std::uint32_t id);
const platform::ui::MenuBarResource* FindMenuBar(std::uint32_t id);
const platform::ui::BitmapResource* FindBitmap(std::uint32_t id);

// The string of that id cut to `capacity` units including the terminator, as the platform's
// string loader fills a buffer; "" for an unknown id.
std::u16string LoadString(std::uint32_t id, std::size_t capacity);

// Empty for an unknown id.
const std::vector<platform::ui::AcceleratorResource>& FindAccelerators(std::uint32_t id);

// The program icon in its two sizes, XPM text with magenta transparent.
struct IconResource {
    std::uint32_t id = 0;
    const char* const* large = nullptr;  // 32 x 32
    const char* const* small = nullptr;  // 16 x 16
};
const IconResource* FindIcon(std::uint32_t id);

// A text resource ("Text" #130), without its terminator; empty for an unknown id.
std::u16string_view FindText(std::uint32_t id);

// The About dialog's lines.
std::u16string_view AboutVersionLine();
std::u16string_view AboutCreditLine1();
std::u16string_view AboutCreditLine2();
std::u16string_view ProductPageUrl();

}  // namespace zubrel::resources
