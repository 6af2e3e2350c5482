// ListView: report view set-up, row taps and the selection signal.
#include "platform/ui/list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

#include "platform/ui/keyboard_focus.h"
#include "platform/ui/text_conversion.h"

namespace zubrel::platform::ui {

// Sets up a tree widget as a flat table and turns its item signals into row numbers. Taps, double
// taps and Return all pass through OnRowTapped, while selection changes take their own path, so a
// tap on the row already selected is still reported.
ListView::ListView(QWidget* parent) : ItemView(parent) {
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    connect(this, &QTreeWidget::itemClicked, this, &ListView::OnRowTapped);
    connect(this, &QTreeWidget::itemDoubleClicked, this, &ListView::OnRowTapped);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &ListView::OnSelectionChanged);
}

void ListView::SetColumnHeadingsShown(bool shown) {
    header()->setVisible(shown);
}

bool ListView::ColumnHeadingsShown() const {
    return !header()->isHidden();
}

std::u16string ListView::RowLabel(int row, std::size_t maxUnits) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) {
        return {};
    }
    std::u16string label = ToU16String(item->text(0));
    // The minimum keeps resize from padding a short label with zero units: 5 units stay 5 with
    // maxUnits 10 and become 3 with maxUnits 3.
    label.resize(std::min(label.size(), maxUnits));
    return label;
}

void ListView::keyPressEvent(QKeyEvent* event) {
    // Return is consumed even without a current item. While the focus is elsewhere, as in a label
    // editor, the key goes to ItemView.
    if (IsReturnKey(*event) && hasFocus()) {
        event->accept();
        if (QTreeWidgetItem* item = currentItem()) {
            OnRowTapped(item);
        }
        return;
    }
    ItemView::keyPressEvent(event);
}

void ListView::OnRowTapped(QTreeWidgetItem* item) {
    emit rowTapped(indexOfTopLevelItem(item));
}

void ListView::OnSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    emit selectedRowChanged(selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front()));
}

}  // namespace zubrel::platform::ui
