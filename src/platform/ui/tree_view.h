// TreeView: the platform's tree control: dotted lines joining the items, a boxed plus or minus
// on those that can expand, whole labels and horizontal scrolling when they are wider than the
// view.
#pragma once

#include <QFont>
#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/item_view.h"

namespace zubrel::platform::ui {

class TreeView : public ItemView {
    Q_OBJECT

  public:
    explicit TreeView(QWidget* parent = nullptr);
    ~TreeView() override;

    // Whether the item shows an expand button: it has children, or is marked as having some.
    static bool ShowsButton(const QTreeWidgetItem* item);

    // Also scrolls sideways so that the item's button, icon and label show when they fit, and
    // their start when they do not.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  signals:
    // The selection changed, from any cause; nullptr when no item is left selected.
    void selectedItemChanged(QTreeWidgetItem* item);

  protected:
    // The base's width, kept until the labels, the expanded items, the rows in view or the font
    // change: the header asks for it several times per change, and each answer lays out the
    // text of up to a thousand rows.
    int sizeHintForColumn(int column) const override;
    void doItemsLayout() override;
    void changeEvent(QEvent* event) override;
    // Return (the Action key) expands or collapses the current item, as a tap on its button.
    void keyPressEvent(QKeyEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

  private:
    // What the base's width depends on besides the rows themselves.
    struct WidthInputs {
        std::uint64_t generation;  // of the rows: counts their changes
        int scrolled;              // vertically, in pixels: which rows it looks at
        int viewHeight;
        int indentation;
        QSize iconSize;
        QFont font;
        bool operator==(const WidthInputs&) const = default;
    };
    struct ColumnWidth {
        WidthInputs inputs;
        int width;
    };

    void OnSelectionChanged();
    void ForgetColumnWidth() { ++m_contentGeneration; }

    std::vector<QMetaObject::Connection> m_rowWatch;  // each change of the rows
    std::uint64_t m_contentGeneration = 0;
    mutable std::optional<ColumnWidth> m_columnWidth;
};

}  // namespace zubrel::platform::ui
