// ItemView: what the tree view and the list view share: a one-pixel border, the selection kept
// visible (inactive colour) while the view has no focus, no current item made up on focus, a
// press on blank space that changes nothing, tap-and-hold, and the label edit notifications.
#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QTreeWidget>
#include <optional>

namespace zubrel::platform::ui {

class ItemView : public QTreeWidget {
    Q_OBJECT

  public:
    explicit ItemView(QWidget* parent = nullptr);

  signals:
    // The pen was held at a point of the screen (a right click does the same).
    void heldAt(QPoint screenPoint);
    // An in-place edit of the item's label has opened.
    void labelEditBegun(QTreeWidgetItem* item);
    // The edit has closed: `accepted` with the text typed, or cancelled. The view does not write
    // the text itself: a receiver that accepts it sets the label.
    void labelEditEnded(QTreeWidgetItem* item, const QString& label, bool accepted);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    QPersistentModelIndex m_edited;
    std::optional<QString> m_editedText;
};

}  // namespace zubrel::platform::ui
