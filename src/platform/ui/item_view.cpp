// ItemView: focus, presses, tap-and-hold and label edits of the tree and list views.
#include "platform/ui/item_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

#include "platform/ui/tap_and_hold.h"
#include "platform/ui/view_palette.h"

namespace zubrel::platform::ui {

namespace {

// The label edit's field keeps the keyboard until the person ends the edit. Qt's delegate
// would apply the text whenever the field loses the focus, so that a shortcut or a dialog
// opening over it renamed the item with half a name.
class LabelEditDelegate : public QStyledItemDelegate {
  public:
    explicit LabelEditDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {}

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* field = qobject_cast<QWidget*>(object);
        if (field == nullptr) {
            return QStyledItemDelegate::eventFilter(object, event);
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                return true;  // the edit goes on
            }
        }
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            QWidget* now = QApplication::focusWidget();
            if (now == field || (now != nullptr && field->isAncestorOf(now)) ||
                reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
                // A menu, or another program, for a while: the field gets the focus back.
                return false;
            }
            if (reason == Qt::MouseFocusReason && now == m_view) {
                return QStyledItemDelegate::eventFilter(object, event);  // applies the text
            }
            emit closeEditor(field, QAbstractItemDelegate::RevertModelCache);
            return false;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    QAbstractItemView* m_view;
};

}  // namespace

ItemView::ItemView(QWidget* parent) : QTreeWidget(parent) {
    setItemDelegate(new LabelEditDelegate(this));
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
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Keys that a label edit's field lets through come here too; they stay the field's.
    if (hasFocus() && ((event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                       (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier))) {
        event->accept();
        QTreeWidgetItem* item = currentItem();
        emit menuKeyPressed(item, MenuPoint(item));
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

QPoint ItemView::MenuPoint(QTreeWidgetItem* item) {
    QPoint point(0, 0);
    if (item != nullptr) {
        scrollToItem(item, QAbstractItemView::EnsureVisible);
        const QRect row = visualItemRect(item).intersected(viewport()->rect());
        if (!row.isEmpty()) {
            point = QPoint(row.left() + std::min(row.width() / 2, iconSize().width() * 2),
                           row.center().y());
        }
    }
    return viewport()->mapToGlobal(point);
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
