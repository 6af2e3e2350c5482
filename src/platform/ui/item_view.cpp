// ItemView: focus, presses, tap-and-hold and label edits of the tree and list views.
#include "platform/ui/item_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <utility>

#include "platform/ui/tap_and_hold.h"
#include "platform/ui/view_palette.h"

namespace zubrel::platform::ui {

ItemView::ItemView(QWidget* parent) : QTreeWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setUniformRowHeights(true);
    ApplyViewBorder(*this);
    ShowSelectionAs(*this, false);
    auto* hold = new TapAndHold(viewport());
    connect(hold, &TapAndHold::held, this, &ItemView::heldAt);
}

// Item views make the first item current when they gain the focus; here only a tap, the
// keyboard or a command moves the current item.
void ItemView::focusInEvent(QFocusEvent* event) {
    const bool hadCurrent = currentIndex().isValid();
    QTreeWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    ShowSelectionAs(*this, true);
}

// A popup menu opened over the view, or another program activated, leaves the view the one
// that commands act on.
void ItemView::focusOutEvent(QFocusEvent* event) {
    QTreeWidget::focusOutEvent(event);
    const bool menuOpened =
        event->reason() == Qt::PopupFocusReason && QApplication::activePopupWidget() != nullptr;
    if (!menuOpened && event->reason() != Qt::ActiveWindowFocusReason) {
        ShowSelectionAs(*this, false);
    }
}

// A press on blank space: nothing changes (item views would clear the selection).
void ItemView::mousePressEvent(QMouseEvent* event) {
    if (itemAt(event->position().toPoint()) == nullptr) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void ItemView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        if (m_labelEditEnabled && state() != QAbstractItemView::EditingState) {
            StartLabelEdit(currentItem());
        }
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool ItemView::StartLabelEdit(QTreeWidgetItem* item) {
    if (item == nullptr || state() == QAbstractItemView::EditingState) {
        return false;
    }
    // Items are made read-only; the one whose edit starts becomes editable.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    const QModelIndex index = indexFromItem(item, 0);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    return edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void ItemView::CancelLabelEdit() {
    if (QWidget* editor = LabelEditor()) {
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

QWidget* ItemView::LabelEditor() const {
    return m_edited.isValid() ? indexWidget(m_edited) : nullptr;
}

bool ItemView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool wasEditing = state() == QAbstractItemView::EditingState;
    const bool opened = QTreeWidget::edit(index, trigger, event);
    if (opened && !wasEditing && state() == QAbstractItemView::EditingState) {
        m_edited = index;
        m_editedText.reset();
        emit labelEditBegun(itemFromIndex(index));
    }
    return opened;
}

void ItemView::commitData(QWidget* editor) {
    const QMetaProperty text = editor->metaObject()->userProperty();
    m_editedText = text.isValid() ? text.read(editor).toString() : QString();
}

void ItemView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const QPersistentModelIndex edited = std::exchange(m_edited, QPersistentModelIndex());
    const std::optional<QString> text = std::exchange(m_editedText, std::nullopt);
    QTreeWidget::closeEditor(editor, hint);
    if (edited.isValid()) {
        emit labelEditEnded(itemFromIndex(edited), text.value_or(QString()), text.has_value());
    }
}

}  // namespace zubrel::platform::ui
