// The look the tree and list views share: a one-pixel border, and a selection drawn in the
// highlight colour while the view has the focus and in the inactive colour while it has not.
#pragma once

class QAbstractItemView;

namespace zubrel::platform::ui {

void ApplyViewBorder(QAbstractItemView& view);
// The selection stays visible without the focus, in the inactive colour, so that a person sees
// which view the commands act on.
void ShowSelectionAs(QAbstractItemView& view, bool focused);

}  // namespace zubrel::platform::ui
