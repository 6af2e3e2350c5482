// The tree's and the list's selection stays highlighted while they do not have the focus.
#pragma once

class QAbstractItemView;

namespace zubrel::mainwindow {

void KeepSelectionHighlighted(QAbstractItemView& view);

}  // namespace zubrel::mainwindow
