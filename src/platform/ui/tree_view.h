// TreeView: the platform's tree control: dotted lines joining the items, a boxed plus or minus
// on those that can expand, whole labels and horizontal scrolling when they are wider than the
// view.
#pragma once

#include "platform/ui/item_view.h"

namespace zubrel::platform::ui {

class TreeView : public ItemView {
    Q_OBJECT

  public:
    explicit TreeView(QWidget* parent = nullptr);

    // Whether the item shows an expand button: it has children, or is marked as having some.
    static bool ShowsButton(const QTreeWidgetItem* item);

    // Also scrolls sideways so that the item's button, icon and label show when they fit, and
    // their start when they do not.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  signals:
    // The selection changed, from any cause; nullptr when no item is left selected.
    void selectedItemChanged(QTreeWidgetItem* item);

  protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

  private:
    void OnSelectionChanged();
};

}  // namespace zubrel::platform::ui
