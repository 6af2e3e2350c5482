// ItemView: what the tree view and the list view share: a one-pixel border, the selection kept
// visible (inactive colour) while the view has no focus, no current item made up on focus, a
// press on blank space that changes nothing, tap-and-hold and its keys (the Menu key and
// Shift+F10), and the label edits: Return, or a tap elsewhere in the view, ends one with its
// text; Escape, or anything else that takes the focus from it (a shortcut, a dialog, a message
// box), cancels it.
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

    // Whether F2 opens the in-place edit of the current item's label (off at first).
    void SetLabelEditEnabled(bool enabled) { m_labelEditEnabled = enabled; }
    // Opens the in-place edit of the item's first column, scrolled into view; false when no edit
    // opened (no item, or an edit already running).
    bool StartLabelEdit(QTreeWidgetItem* item);
    // Closes a running label edit as cancelled, as from the labelEditBegun receiver that refuses
    // it: labelEditEnded follows with no text.
    void CancelLabelEdit();
    // The edit field of the running label edit, or nullptr.
    QWidget* LabelEditor() const;

  signals:
    // The pen was held at a point of the screen (a right click does the same).
    void heldAt(QPoint screenPoint);
    // The Menu key or Shift+F10: the tap-and-hold menu of `item` (the current one, or nullptr),
    // shown at `screenPoint` on its row.
    void menuKeyPressed(QTreeWidgetItem* item, QPoint screenPoint);
    // An in-place edit of the item's label has opened.
    void labelEditBegun(QTreeWidgetItem* item);
    // The edit has closed: `accepted` with the text typed, or cancelled. The view does not write
    // the text itself: a receiver that accepts it sets the label.
    void labelEditEnded(QTreeWidgetItem* item, const QString& label, bool accepted);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    // On the current item's row, inside the view (its top-left corner without one).
    QPoint MenuPoint(QTreeWidgetItem* item);

    QPersistentModelIndex m_edited;
    std::optional<QString> m_editedText;
    bool m_labelEditEnabled = false;
};

}  // namespace zubrel::platform::ui
