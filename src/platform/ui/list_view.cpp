// ListView: report view set-up, row taps and the selection signal.
#include "platform/ui/list_view.h"

#include <QHeaderView>

namespace zubrel::platform::ui {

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

void ListView::OnRowTapped(QTreeWidgetItem* item) {
    emit rowTapped(indexOfTopLevelItem(item));
}

void ListView::OnSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    emit selectedRowChanged(selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.front()));
}

}  // namespace zubrel::platform::ui
