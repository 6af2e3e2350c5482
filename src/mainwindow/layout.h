// Where the find bar, the status bar and the two views go in the main window's client area.
#pragma once

#include <QRect>
#include <optional>

#include "mainwindow/view_flags.h"

namespace zubrel::mainwindow {

inline constexpr int kFindBarCover = 29;  // rows the find bar takes from the bottom
inline constexpr int kViewSplitBand = 4;  // light grey band between tree and list

// Unset rectangles are not moved (hidden views keep their last place).
struct MainLayout {
    std::optional<QRect> findBar;
    std::optional<QRect> statusBar;
    std::optional<QRect> tree;
    std::optional<QRect> list;
};

// `client` is the client area; its right and bottom edges are exclusive, as on the device.
MainLayout ComputeLayout(const QRect& client, ViewFlags flags, bool hasFindBar);

}  // namespace zubrel::mainwindow
