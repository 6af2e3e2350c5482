// Ids of the program's resources: menus, menu bar, strings, shortcuts, bitmaps, icon, texts.
#pragma once

#include <cstdint>

namespace zubrel::resources {

// Menus.
inline constexpr std::uint32_t kMainMenuId = 102;     // popups "Edit", "View", "Tools"
inline constexpr std::uint32_t kContextMenuId = 111;  // popups "TV1", "LV1", "LV2", "VIEW"
inline constexpr int kTreeMenuIndex = 0;              // "TV1"
inline constexpr int kValueMenuIndex = 1;             // "LV1"
inline constexpr int kEmptySpaceMenuIndex = 2;        // "LV2"
inline constexpr int kViewModeMenuIndex = 3;          // "VIEW"

// The menu bar of the main window, built over menu 102.
inline constexpr std::uint32_t kMainMenuBarId = 102;

// String table.
inline constexpr std::uint32_t kTitleStringId = 1;
inline constexpr std::uint32_t kClassNameStringId = 3;
inline constexpr std::uint32_t kMyDeviceStringId = 302;

// Keyboard shortcuts of the main window.
inline constexpr std::uint32_t kMainAcceleratorsId = 3;

// Bitmaps: strips of 16 x 16 images, magenta transparent.
inline constexpr std::uint32_t kTreeImagesId = 106;     // device, folder, open folder
inline constexpr std::uint32_t kValueImagesId = 107;    // the six value type icons
inline constexpr std::uint32_t kMenuBarImagesId = 109;  // Favorites, Switch View
inline constexpr int kImageSize = 16;

// The find bar's close glyph: 11 x 11, black X on white, no transparent colour.
inline constexpr std::uint32_t kCloseGlyphId = 139;
inline constexpr int kCloseGlyphSize = 11;

// The program icon, in 32 x 32 and 16 x 16.
inline constexpr std::uint32_t kProgramIconId = 101;

// The About dialog's long text.
inline constexpr std::uint32_t kAboutTextId = 130;

}  // namespace zubrel::resources
