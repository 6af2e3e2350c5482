// The main window's layout. The views are one pixel wider than the client area on each side,
// and reach one row below the space given to them, so their outer borders fall out of sight.
#include "mainwindow/layout.h"

#include "platform/ui/status_bar.h"

namespace zubrel::mainwindow {

MainLayout ComputeLayout(const QRect& client, ViewFlags flags, bool hasFindBar) {
    const int left = client.x();
    const int top = client.y();
    const int right = client.x() + client.width();
    int bottom = client.y() + client.height();
    MainLayout layout;
    if (hasFindBar) {
        layout.findBar = QRect(left - 1, bottom - kFindBarCover, right - left + 2, 30);
        bottom -= kFindBarCover;
    }
    if (flags & kStatusBarShown) {
        layout.statusBar = QRect(left, bottom - platform::ui::StatusBar::kHeight, right - left,
                                 platform::ui::StatusBar::kHeight);
        bottom -= platform::ui::StatusBar::kHeight - 1;
    }
    const QRect whole(left - 1, top, right - left + 2, bottom - top + 1);
    switch (ViewMode(flags)) {
        case kKeysOnly:
            layout.tree = whole;
            break;
        case kValuesOnly:
            layout.list = whole;
            break;
        case kKeysAndValues: {
            const int half = (bottom - top) / 2;
            layout.tree = QRect(left - 1, top, right - left + 2, half);
            const int listTop = top + half + kViewSplitBand;
            layout.list = QRect(left - 1, listTop, right - left + 2, bottom - listTop + 1);
            break;
        }
        default:
            break;
    }
    return layout;
}

}  // namespace zubrel::mainwindow
