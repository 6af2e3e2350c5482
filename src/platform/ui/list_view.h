// ListView: the platform's list control in report view: rows of columns, one row selected at a
// time and selected whole by a tap anywhere in it, column headings that do not react to taps.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/item_view.h"

namespace zubrel::platform::ui {

class ListView : public ItemView {
    Q_OBJECT

  public:
    explicit ListView(QWidget* parent = nullptr);

    void SetColumnHeadingsShown(bool shown);
    bool ColumnHeadingsShown() const;

    // The first column's label of `row`, at most `maxUnits` long; "" when there is no such row.
    std::u16string RowLabel(int row, std::size_t maxUnits) const;

  signals:
    // A tap or a double tap on a row, or Return (the Action key) on the current row.
    void rowTapped(int row);
    // The selected row changed; -1 when none is left selected.
    void selectedRowChanged(int row);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void OnRowTapped(QTreeWidgetItem* item);
    void OnSelectionChanged();
};

}  // namespace zubrel::platform::ui
