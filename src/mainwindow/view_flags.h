// ViewFlags: the view mode, the status bar and the column headings, in one 32-bit word.
#pragma once

#include <cstdint>

namespace zubrel::mainwindow {

using ViewFlags = std::uint32_t;

// Bits 0-1: the view mode. 3 arises only from a stored value and shows neither view.
inline constexpr ViewFlags kViewModeMask = 0x3;
inline constexpr ViewFlags kKeysOnly = 0;
inline constexpr ViewFlags kValuesOnly = 1;
inline constexpr ViewFlags kKeysAndValues = 2;
inline constexpr ViewFlags kNeitherView = 3;

inline constexpr ViewFlags kStatusBarShown = 1u << 2;
inline constexpr ViewFlags kColumnHeadingsShown = 1u << 3;
// Bits 4-31 mean nothing and are kept as stored.

// Both views, status bar and column headings.
inline constexpr ViewFlags kDefaultViewFlags = 14;

constexpr ViewFlags ViewMode(ViewFlags flags) {
    return flags & kViewModeMask;
}
constexpr ViewFlags WithViewMode(ViewFlags flags, ViewFlags mode) {
    return (flags & ~kViewModeMask) | (mode & kViewModeMask);
}
constexpr bool ShowsTree(ViewFlags flags) {
    return ViewMode(flags) == kKeysOnly || ViewMode(flags) == kKeysAndValues;
}
constexpr bool ShowsList(ViewFlags flags) {
    return ViewMode(flags) == kValuesOnly || ViewMode(flags) == kKeysAndValues;
}

}  // namespace zubrel::mainwindow
