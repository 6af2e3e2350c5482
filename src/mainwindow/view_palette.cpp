// Inactive selection colours equal to the active ones.
#include "mainwindow/view_palette.h"

#include <QAbstractItemView>
#include <QPalette>

namespace zubrel::mainwindow {

void KeepSelectionHighlighted(QAbstractItemView& view) {
    QPalette palette = view.palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    view.setPalette(palette);
}

}  // namespace zubrel::mainwindow
