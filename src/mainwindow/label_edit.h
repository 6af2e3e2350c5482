// LabelEdits: the in-place edits of key labels in the tree and value names in the list. The
// begin handlers refuse what cannot be renamed and remember the old name; the end handlers apply
// what the user typed as a key or value rename, or restore the old label and say why.
#pragma once

#include <QString>
#include <string>

class QTreeWidgetItem;

namespace zubrel::mainwindow {

class MainWindow;

class LabelEdits {
  public:
    explicit LabelEdits(MainWindow& window) : m_window(&window) {}

    void OnKeyEditBegun(QTreeWidgetItem* node);
    void OnKeyEditEnded(QTreeWidgetItem* node, const QString& label, bool accepted);
    void OnValueEditBegun(QTreeWidgetItem* row);
    void OnValueEditEnded(QTreeWidgetItem* row, const QString& label, bool accepted);

  private:
    MainWindow* m_window;
    // The names when the running edits began; one edit runs at a time in each view.
    std::u16string m_oldKeyName;
    std::u16string m_oldValueName;
    bool m_keyEditing = false;
    bool m_valueEditing = false;
};

}  // namespace zubrel::mainwindow
