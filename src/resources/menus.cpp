// Menus 102 (the menu bar's popups) and 111 (tap-and-hold menus and the view-mode popup).
#include "resources/command_ids.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::resources {

namespace {

using platform::ui::MenuBarButtonKind;
using platform::ui::MenuBarButtonResource;
using platform::ui::MenuBarResource;
using platform::ui::MenuItemResource;
using platform::ui::MenuResource;

// Builds the program's menus and menu bar as plain data and hands them out by id. MainMenu and
// ContextMenu nest their entries through Item, Separator and Popup, while MainMenuBar holds no
// entries and instead names the main menu by id and a popup by position. The lookup functions keep
// the finished tables, so callers share constant data that stays valid until the program exits.
// The order of the popups matters as much as their content, because other code refers to them by
// number.
MenuItemResource Item(std::uint32_t id, std::u16string text, bool grayed = false) {
    MenuItemResource item;
    item.id = id;
    item.text = std::move(text);
    item.grayed = grayed;
    return item;
}

MenuItemResource Separator() {
    MenuItemResource item;
    item.separator = true;
    return item;
}

// A popup has the same type as an entry; what makes it a popup is its filled children list. No id
// is set here, so it keeps the type's default.
MenuItemResource Popup(std::u16string name, std::vector<MenuItemResource> items) {
    MenuItemResource popup;
    popup.text = std::move(name);
    popup.children = std::move(items);
    return popup;
}

MenuResource MainMenu() {
    MenuResource menu;
    menu.id = kMainMenuId;
    // The numbers in MainMenuBar count into this list: 0 is Edit, 1 is View, 2 is Tools. A popup
    // inserted ahead of View would make the View button point at the new one until those numbers
    // are changed too.
    menu.popups = {
        Popup(u"Edit",
              {Item(kCmdNewKey, u"New Key"), Separator(), Item(kCmdNewString, u"New String Value"),
               Item(kCmdNewBinary, u"New Binary Value"), Item(kCmdNewDword, u"New DWORD Value"),
               Item(kCmdNewMultiString, u"New Multi-String Value"),
               Item(kCmdNewExpandString, u"New Expandable String Value"), Separator(),
               Item(kCmdPaste, u"Paste")}),
        Popup(u"View",
              {Item(kCmdStatusBar, u"Status Bar"), Item(kCmdColumnHeadings, u"Columns Headings")}),
        // "Import..." is grayed here and nothing enables it.
        Popup(u"Tools",
              {Item(kCmdImport, u"Import...", true), Item(kCmdFind, u"Find..."), Separator(),
               Item(kCmdAbout, u"About..."), Separator(), Item(kCmdExit, u"Exit")}),
    };
    return menu;
}

MenuResource ContextMenu() {
    MenuResource menu;
    menu.id = kContextMenuId;
    // This order must agree with the index constants in resource_ids.h, from kTreeMenuIndex = 0
    // for TV1 to kViewModeMenuIndex = 3 for VIEW. A new popup can go at the end without shifting
    // them.
    menu.popups = {
        Popup(u"TV1",
              {Item(kCmdDelete, u"Delete"), Item(kCmdRename, u"Rename"), Separator(),
               Item(kCmdExport, u"Export..."), Separator(), Item(kCmdCopyKeyName, u"Copy Key Name"),
               Separator(), Item(kCmdRefresh, u"Refresh")}),
        Popup(u"LV1", {Item(kCmdModifyBinary, u"Modify Binary Data"), Separator(),
                       Item(kCmdDelete, u"Delete"), Item(kCmdRename, u"Rename"), Separator(),
                       Item(kCmdCut, u"Cut"), Item(kCmdCopy, u"Copy"), Separator(),
                       Item(kCmdRefresh, u"Refresh")}),
        Popup(u"LV2", {Item(kCmdRefresh, u"Refresh")}),
        Popup(u"VIEW", {Item(kCmdViewKeys, u"View Keys"), Item(kCmdViewValues, u"View Values"),
                        Item(kCmdViewBoth, u"View Both")}),
    };
    return menu;
}

MenuBarButtonResource TextButton(std::uint32_t id, std::u16string text, int popupIndex) {
    MenuBarButtonResource button;
    button.kind = MenuBarButtonKind::TextPopup;
    button.id = id;
    button.text = std::move(text);
    button.popupIndex = popupIndex;
    return button;
}

// The text buttons only: the main window appends its two image buttons when it builds the bar.
MenuBarResource MainMenuBar() {
    MenuBarResource bar;
    bar.id = kMainMenuBarId;
    // Bar and menu share the number 102 without clashing, since each kind has its own lookup
    // function.
    bar.menuId = kMainMenuId;
    bar.buttons = {TextButton(kEditButtonId, u"Edit", 0), TextButton(kViewButtonId, u"View", 1),
                   TextButton(kToolsButtonId, u"Tools", 2)};
    return bar;
}

}  // namespace

const MenuResource* FindMenu(std::uint32_t id) {
    // The first call builds both menus, whichever id it asks for, and C++ runs this initialization
    // once even when threads race to it.
    static const MenuResource kMain = MainMenu();
    static const MenuResource kContext = ContextMenu();
    if (id == kMainMenuId) {
        return &kMain;
    }
    if (id == kContextMenuId) {
        return &kContext;
    }
    return nullptr;
}

const MenuBarResource* FindMenuBar(std::uint32_t id) {
    static const MenuBarResource kBar = MainMenuBar();
    return id == kMainMenuBarId ? &kBar : nullptr;
}

}  // namespace zubrel::resources
