// ValueList: the values of the selected key, one row per value (name, data text, type icon),
// sorted by name, with the tap-and-hold menus LV1 and LV2.
#pragma once

#include <QIcon>
#include <QPoint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainwindow/value_text.h"
#include "platform/ui/list_view.h"
#include "registry/key_location.h"
#include "registry/registry_store.h"

namespace zubrel::platform::ui {
class ShellWindow;
}

namespace zubrel::mainwindow {

class ValueList : public platform::ui::ListView {
    Q_OBJECT

  public:
    static constexpr int kNameColumnWidth = 122;
    static constexpr int kDataColumnWidth = 105;

    // A child of `owner`, which receives the commands of the tap-and-hold menus. Starts without
    // column headings.
    ValueList(const registry::RegistryStore& store, platform::ui::ShellWindow& owner);
    static ValueList* Create(const registry::RegistryStore& store,
                             platform::ui::ShellWindow& mainWindow);

    // Empties the list and lists the values of the key; "My Device", or a key that cannot be
    // opened, leaves it empty.
    void Fill(const registry::KeyLocation& location);

    std::optional<int> FocusedRow() const;
    // The row's name column, whole.
    std::u16string RowName(int row) const;
    // The first row whose name equals `name` without regard to case.
    std::optional<int> FindRow(std::u16string_view name) const;
    void SelectRow(int row);
    void ScrollToFocusedRow();

    int RowCount() const { return topLevelItemCount(); }
    QString RowDataText(int row) const;
    ValueIcon RowIcon(int row) const;

    // A tap-and-hold at a point of the screen: LV1 over a row, LV2 elsewhere.
    void OnContextMenu(QPoint screenPoint);
    // The Menu key or Shift+F10: LV1 for the current row, LV2 without one; its first item marked.
    void OnMenuKey(QTreeWidgetItem* row, QPoint screenPoint);

  private:
    void ShowMenu(bool onRow, QPoint screenPoint, bool byKey);

    const registry::RegistryStore* m_store;
    platform::ui::ShellWindow* m_owner;
    std::vector<QIcon> m_icons;
};

}  // namespace zubrel::mainwindow
