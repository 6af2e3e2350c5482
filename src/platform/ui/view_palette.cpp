// The views' border and selection colours.
#include "platform/ui/view_palette.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPalette>

#include "platform/ui/theme.h"

namespace zubrel::platform::ui {

// The layouts of the system place views one pixel outside their space to hide this border.
void ApplyViewBorder(QAbstractItemView& view) {
    view.setFrameStyle(QFrame::Box | QFrame::Plain);
    view.setLineWidth(1);
    view.setMidLineWidth(0);
}

// Qt draws a selection inactive only when the whole window is; the device draws it so in every
// view without the focus. Both colour groups follow the view's own focus.
void ShowSelectionAs(QAbstractItemView& view, bool focused) {
    QPalette palette = view.palette();
    const QPalette standard = QApplication::palette();
    const QColor highlight =
        focused ? standard.color(QPalette::Active, QPalette::Highlight) : InactiveSelectionColor();
    const QColor text = focused ? standard.color(QPalette::Active, QPalette::HighlightedText)
                                : InactiveSelectionTextColor();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, text);
    }
    view.setPalette(palette);
}

}  // namespace zubrel::platform::ui
