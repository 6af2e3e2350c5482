// Command ids of the main window: menu items, menu-bar buttons, shortcuts, tap-and-hold menus.
#pragma once

#include <cstdint>

namespace zubrel::resources {

// Menu-bar buttons.
inline constexpr std::uint32_t kEditButtonId = 40007;
inline constexpr std::uint32_t kViewButtonId = 40010;
inline constexpr std::uint32_t kToolsButtonId = 40036;
inline constexpr std::uint32_t kCmdFavorites = 101;
inline constexpr std::uint32_t kCmdSwitchView = 500;

// Tools.
inline constexpr std::uint32_t kCmdAbout = 40003;
inline constexpr std::uint32_t kCmdImport = 40013;
inline constexpr std::uint32_t kCmdFind = 40063;
inline constexpr std::uint32_t kCmdExit = 40015;

// Edit.
inline constexpr std::uint32_t kCmdNewKey = 40016;
inline constexpr std::uint32_t kCmdNewString = 40017;
inline constexpr std::uint32_t kCmdNewBinary = 40018;
inline constexpr std::uint32_t kCmdNewDword = 40019;
inline constexpr std::uint32_t kCmdNewMultiString = 40020;
inline constexpr std::uint32_t kCmdNewExpandString = 40051;
inline constexpr std::uint32_t kCmdPaste = 40041;

// View.
inline constexpr std::uint32_t kCmdStatusBar = 40021;
inline constexpr std::uint32_t kCmdColumnHeadings = 40022;

// Tap-and-hold menus.
inline constexpr std::uint32_t kCmdExport = 40014;
inline constexpr std::uint32_t kCmdCopyKeyName = 40023;
inline constexpr std::uint32_t kCmdRename = 40027;
inline constexpr std::uint32_t kCmdDelete = 40028;
inline constexpr std::uint32_t kCmdRefresh = 40032;
inline constexpr std::uint32_t kCmdModifyBinary = 40038;
inline constexpr std::uint32_t kCmdCut = 40039;
inline constexpr std::uint32_t kCmdCopy = 40040;

// Find bar.
inline constexpr std::uint32_t kCmdFindNext = 40064;
inline constexpr std::uint32_t kCmdCloseFindBar = 40065;
// F3: the find bar's Find Next while there is a find bar, else Find...
inline constexpr std::uint32_t kCmdFindAgain = 40069;

// Switch View popup: view mode 0, 1, 2.
inline constexpr std::uint32_t kCmdViewKeys = 40066;
inline constexpr std::uint32_t kCmdViewValues = 40067;
inline constexpr std::uint32_t kCmdViewBoth = 40068;

}  // namespace zubrel::resources
