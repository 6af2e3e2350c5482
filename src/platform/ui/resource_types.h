// Resource records of the platform: menus, menu bars, string and accelerator tables. Plain data,
// kept in the source under the ids the system uses (src/resources), turned into widgets by the
// shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zubrel::platform::ui {

// One item of a popup menu. A separator has id 0 and no text; a submenu has children.
struct MenuItemResource {
    std::uint32_t id = 0;
    std::u16string text;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    std::vector<MenuItemResource> children;
};

// A menu resource: its popups in order (menu 102: "Edit", "View", "Tools"; menu 111: "TV1", ...).
struct MenuResource {
    std::uint32_t id = 0;
    std::vector<MenuItemResource> popups;  // each popup's text is its name, children its items
};

// A button of a menu bar.
enum class MenuBarButtonKind { TextPopup, ImagePush, ImageDropDown };

struct MenuBarButtonResource {
    MenuBarButtonKind kind = MenuBarButtonKind::TextPopup;
    std::uint32_t id = 0;  // button id or command id
    std::u16string text;   // text buttons
    int popupIndex = -1;   // which popup of the menu the text button opens
    int imageIndex = -1;   // image buttons: index into the bar's image strip
    std::u16string tooltip;
};

// A menu-bar resource: the menu whose popups its text buttons open, and its buttons.
struct MenuBarResource {
    std::uint32_t id = 0;
    std::uint32_t menuId = 0;
    std::vector<MenuBarButtonResource> buttons;
};

// Virtual-key codes of the keys a shortcut may name besides the letters 'A' to 'Z'.
inline constexpr std::uint16_t kVkDelete = 0x2E;
inline constexpr std::uint16_t kVkF1 = 0x70;  // F2 to F12 follow it
inline constexpr std::uint16_t kVkF3 = kVkF1 + 2;
inline constexpr std::uint16_t kVkF5 = kVkF1 + 4;

struct AcceleratorResource {
    bool ctrl = false;
    std::uint16_t key = 0;  // a virtual-key code: an upper-case letter, or one of kVk...
    std::uint32_t command = 0;
    // While a text field has the focus the key is the field's (Ctrl+A selects its text, Delete
    // deletes a character), and the shortcut does not act.
    bool textFieldFirst = false;
};

// A bitmap kept as XPM text; magenta (#FF00FF) is the transparent colour.
struct BitmapResource {
    std::uint32_t id = 0;
    const char* const* xpm = nullptr;
};

}  // namespace zubrel::platform::ui
