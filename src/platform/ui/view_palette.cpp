// The views' border and selection colours.
#include "platform/ui/view_palette.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPalette>

#include "platform/ui/theme.h"

namespace zubrel::platform::ui {

void ApplyViewBorder(QAbstractItemView& view) {
    view.setFrameShape(QFrame::Box);
}

void ShowSelectionAs(QAbstractItemView& view, bool) {
    QPalette palette = view.palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    view.setPalette(palette);
}

}  // namespace zubrel::platform::ui
