// TreeView: lines, buttons, whole labels and the selection signal.
#include "platform/ui/tree_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <vector>

#include "platform/ui/keyboard_focus.h"

namespace zubrel::platform::ui {

namespace {

// By the model's row, which Qt finds without a search: an item's own index among its siblings
// is a linear search, felt at the end of a long level on every painted row.
bool HasNextSibling(const QModelIndex& index) {
    return index.row() < index.model()->rowCount(index.parent()) - 1;
}

}  // namespace

// The one column is as wide as its widest label, so that no label is cut and a deep or long one
// is reached by scrolling sideways.
TreeView::TreeView(QWidget* parent) : ItemView(parent) {
    setColumnCount(1);
    header()->hide();
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setExpandsOnDoubleClick(true);
    setAnimated(false);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &TreeView::OnSelectionChanged);

    // Every change of what the rows show or of which rows there are, on both of its sides; the
    // expand and collapse signals reach these connections before those of a subclass.
    const QAbstractItemModel* rows = model();
    const auto watch = [&](const auto* sender, auto change) {
        m_rowWatch.push_back(connect(sender, change, this, &TreeView::ForgetColumnWidth));
    };
    for (auto change :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsInserted,
          &QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsRemoved,
          &QAbstractItemModel::columnsAboutToBeInserted, &QAbstractItemModel::columnsInserted,
          &QAbstractItemModel::columnsAboutToBeRemoved, &QAbstractItemModel::columnsRemoved}) {
        watch(rows, change);
    }
    watch(rows, &QAbstractItemModel::rowsAboutToBeMoved);
    watch(rows, &QAbstractItemModel::rowsMoved);
    watch(rows, &QAbstractItemModel::modelAboutToBeReset);
    watch(rows, &QAbstractItemModel::modelReset);
    watch(rows, &QAbstractItemModel::dataChanged);
    watch(rows, &QAbstractItemModel::layoutAboutToBeChanged);
    watch(rows, &QAbstractItemModel::layoutChanged);
    watch(this, &QTreeWidget::itemExpanded);
    watch(this, &QTreeWidget::itemCollapsed);
}

// The base's destruction removes every row, after this part of the view is gone.
TreeView::~TreeView() {
    for (const QMetaObject::Connection& connection : m_rowWatch) {
        disconnect(connection);
    }
}

bool TreeView::ShowsButton(const QTreeWidgetItem* item) {
    return item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || item->childCount() > 0;
}

void TreeView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // The column and the scroll range follow the labels now, not at the next layout pass.
    executeDelayedItemsLayout();
    header()->resizeSections(QHeaderView::ResizeToContents);
    updateGeometries();
    ItemView::scrollTo(index, hint);
    if (!index.isValid()) {
        return;
    }
    const QRect cell = visualRect(index);
    const int start = cell.left() - indentation();
    const int end = cell.left() + sizeHintForIndex(index).width();
    const int shown = viewport()->width();
    QScrollBar* sideways = horizontalScrollBar();
    if (start < 0 || end - start > shown) {
        sideways->setValue(sideways->value() + start);
    } else if (end > shown) {
        sideways->setValue(sideways->value() + end - shown);
    }
}

int TreeView::sizeHintForColumn(int column) const {
    if (column != 0) {
        return ItemView::sizeHintForColumn(column);
    }
    const WidthInputs now{m_contentGeneration,  verticalScrollBar()->value(),
                          viewport()->height(), indentation(),
                          iconSize(),           font()};
    if (m_columnWidth && m_columnWidth->inputs == now) {
        return m_columnWidth->width;
    }
    const int width = ItemView::sizeHintForColumn(0);
    // No width while a layout of the rows is pending: it is asked again once that has run.
    m_columnWidth.reset();
    if (width >= 0) {
        m_columnWidth = ColumnWidth{now, width};
    }
    return width;
}

void TreeView::doItemsLayout() {
    ForgetColumnWidth();
    ItemView::doItemsLayout();
    ForgetColumnWidth();
}

void TreeView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        ForgetColumnWidth();
    }
    ItemView::changeEvent(event);
}

void TreeView::keyPressEvent(QKeyEvent* event) {
    if (IsReturnKey(*event) && hasFocus()) {
        event->accept();
        QTreeWidgetItem* item = currentItem();
        if (item != nullptr && ShowsButton(item)) {
            item->setExpanded(!item->isExpanded());
        }
        return;
    }
    ItemView::keyPressEvent(event);
}

void TreeView::OnSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    emit selectedItemChanged(selected.isEmpty() ? nullptr : selected.front());
}

void TreeView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const QTreeWidgetItem* item = itemFromIndex(index);
    if (item == nullptr) {
        return;
    }
    std::vector<QModelIndex> chain;  // the item and its ancestors, the item first
    for (QModelIndex above = index.siblingAtColumn(0); above.isValid(); above = above.parent()) {
        chain.push_back(above);
    }
    const int step = indentation();
    const int levels = static_cast<int>(chain.size());
    const int top = rect.top();
    const int bottom = rect.bottom();
    const int middleY = rect.center().y();
    QPen dotted(palette().color(QPalette::Mid));
    dotted.setCosmetic(true);
    dotted.setDashPattern({1, 1});
    painter->save();
    painter->setPen(dotted);
    for (int level = 0; level < levels; ++level) {
        const QModelIndex& at = chain[static_cast<std::size_t>(levels - 1 - level)];
        const int left = rect.right() + 1 - (levels - level) * step;
        const int middleX = left + step / 2;
        if (level + 1 < levels) {
            if (HasNextSibling(at)) {
                painter->drawLine(middleX, top, middleX, bottom);
            }
            continue;
        }
        const bool first = !at.parent().isValid() && at.row() == 0;
        painter->drawLine(middleX, first ? middleY : top, middleX,
                          HasNextSibling(at) ? bottom : middleY);
        painter->drawLine(middleX, middleY, left + step - 2, middleY);
        if (ShowsButton(item)) {
            const QRect box(middleX - 4, middleY - 4, 8, 8);
            painter->setPen(palette().color(QPalette::Dark));
            painter->setBrush(palette().color(QPalette::Base));
            painter->drawRect(box);
            painter->setPen(palette().color(QPalette::Text));
            painter->drawLine(middleX - 2, middleY, middleX + 2, middleY);
            if (!item->isExpanded()) {
                painter->drawLine(middleX, middleY - 2, middleX, middleY + 2);
            }
        }
    }
    painter->restore();
}

}  // namespace zubrel::platform::ui
