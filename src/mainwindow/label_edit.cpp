// The label edits of the key tree and the value list, and the renames they end in.
#include "mainwindow/label_edit.h"

#include <QLineEdit>
#include <optional>

#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "mainwindow/settings.h"
#include "mainwindow/value_list.h"
#include "platform/ui/message_box.h"
#include "platform/ui/soft_input_panel.h"
#include "platform/ui/text_conversion.h"
#include "registry/rename.h"

namespace zubrel::mainwindow {

namespace {

using platform::ui::ToQString;
using platform::ui::ToU16String;

// The value name field takes one character more than a name may have, so that a name too long
// is refused with its message rather than cut.
constexpr int kValueNameFieldMax = static_cast<int>(registry::kRenameNameMax) + 1;

// An empty `box` stands for an outcome that has no message, so callers pass the result of
// MessageBoxOf straight in without testing it first.
void ShowError(MainWindow& window, const std::optional<registry::RenameMessageBox>& box) {
    if (box) {
        platform::ui::ShowMessageBox(&window, ToQString(box->text), ToQString(box->caption),
                                     platform::ui::MessageBoxButtons::Ok,
                                     platform::ui::MessageBoxIcon::Stop);
    }
}

}  // namespace

// Decides whether the label may be edited at all. `m_keyEditing` is set only past the refusal, so
// an end report for a refused edit is dropped by the first check in OnKeyEditEnded.
void LabelEdits::OnKeyEditBegun(QTreeWidgetItem* node) {
    KeyTree& tree = *m_window->Tree();
    const registry::KeyLocation location = tree.LocationOf(node);
    if (const auto refusal = registry::KeyEditRefusal(location)) {
        // The edit is called off before the message box goes up, so the box does not open over a
        // running edit.
        tree.CancelLabelEdit();
        registry::KeyRenameResult refused;
        refused.outcome = *refusal;
        refused.oldName = ToU16String(node->text(0));
        ShowError(*m_window, registry::MessageBoxOf(refused));
        return;
    }
    m_keyEditing = true;
    platform::ui::ShowInputPanel();
    // RenameKey finds the key by its parent's location and this old name, so the name is taken
    // now, before the user has typed over it.
    m_oldKeyName = ToU16String(node->text(0));
    tree.scrollToItem(node, QAbstractItemView::EnsureVisible);
}

void LabelEdits::OnKeyEditEnded(QTreeWidgetItem* node, const QString& label, bool accepted) {
    if (!m_keyEditing) {
        return;
    }
    // Cleared ahead of the rename and its message box, so that a second end report for the same
    // edit does nothing.
    m_keyEditing = false;
    platform::ui::HideInputPanel();
    // The parent's location is needed for the rename, so a node without a parent cannot go
    // further.
    if (!accepted || node == nullptr || node->parent() == nullptr) {
        return;
    }
    KeyTree& tree = *m_window->Tree();
    const std::u16string newName = ToU16String(label);
    const registry::KeyRenameResult result =
        registry::RenameKey(m_window->Store(), tree.LocationOf(node->parent()), m_oldKeyName,
                            std::u16string_view(newName));
    if (result.outcome != registry::KeyRenameOutcome::Renamed) {
        ShowError(*m_window, registry::MessageBoxOf(result));
        return;
    }
    // The node takes the new label only once the store has accepted it. Sorting comes next, since
    // the new name may belong elsewhere among its siblings, and scrolling last, since sorting may
    // move the node.
    node->setText(0, label);
    m_window->ShowLocation(result.renamed);
    tree.SortChildren(node->parent());
    tree.scrollToItem(node, QAbstractItemView::EnsureVisible);
    // The key the window shows moved: the next start opens it under its new name.
    for (const QTreeWidgetItem* above = tree.SelectedNode(); above != nullptr;
         above = above->parent()) {
        // The renamed key may be the selected one or one above it. With A\B\C selected and A
        // renamed, the walk goes C, B, A and stops there, and the path is written anew; a rename
        // outside this chain leaves "LastKey" alone.
        if (above == node) {
            WriteLastKey(m_window->Store(),
                         registry::FormatFullKeyPath(tree.LocationOf(tree.SelectedNode())));
            break;
        }
    }
}

void LabelEdits::OnValueEditBegun(QTreeWidgetItem* row) {
    ValueList& list = *m_window->Values();
    const std::u16string name = ToU16String(row->text(0));
    if (const auto refusal = registry::ValueEditRefusal(name)) {
        list.CancelLabelEdit();
        registry::ValueRenameResult refused;
        refused.outcome = *refusal;
        refused.oldName = name;
        ShowError(*m_window, registry::MessageBoxOf(refused));
        return;
    }
    m_valueEditing = true;
    platform::ui::ShowInputPanel();
    list.scrollToItem(row, QAbstractItemView::EnsureVisible);
    m_oldValueName = name;
    // Without a line edit in the list the limit is skipped, and the edit goes on.
    if (auto* field = qobject_cast<QLineEdit*>(list.LabelEditor())) {
        field->setMaxLength(kValueNameFieldMax);
        // Setting the limit puts the text back with the cursor at its end: typing replaces the
        // old name, as in the tree.
        field->selectAll();
    }
}

// The counterpart of OnKeyEditEnded for values: the rename is made in the key selected when the
// edit ends, and the row keeps its place, as nothing is sorted here.
void LabelEdits::OnValueEditEnded(QTreeWidgetItem* row, const QString& label, bool accepted) {
    if (!m_valueEditing) {
        return;
    }
    m_valueEditing = false;
    platform::ui::HideInputPanel();
    if (!accepted || row == nullptr) {
        return;
    }
    KeyTree& tree = *m_window->Tree();
    const std::u16string newName = ToU16String(label);
    const registry::ValueRenameResult result =
        registry::RenameValue(m_window->Store(), tree.LocationOf(tree.SelectedNode()),
                              m_oldValueName, std::u16string_view(newName));
    if (result.outcome != registry::ValueRenameOutcome::Renamed) {
        ShowError(*m_window, registry::MessageBoxOf(result));
        return;
    }
    row->setText(0, label);
}

}  // namespace zubrel::mainwindow
