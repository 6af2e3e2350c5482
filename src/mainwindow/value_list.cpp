// The value list: fill from the registry, row access, headings and the tap-and-hold menus.
#include "mainwindow/value_list.h"

#include <algorithm>
#include <utility>

#include "mainwindow/label_order.h"
#include "platform/ui/image_strip.h"
#include "platform/ui/menu.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/text_conversion.h"
#include "registry/item_reader.h"
#include "registry/value_data.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::mainwindow {

namespace {

using platform::ui::ToQString;

// Shows the values of one registry key as rows sorted by name and answers questions about them by
// row number. Fill reads the values into plain Row records inside a registry snapshot, and makes
// the ValueItem objects only after the snapshot has ended, in the order LabelOrder gives. The
// icons are made once, in the constructor, and are picked by the number of the ValueIcon. A row
// number holds only until the next Fill, which throws the items away and builds new ones.
constexpr int kIconRole = Qt::UserRole;

// A row: its texts, its icon (one of the list's, shared by every row of its type) and its icon's
// number are held in fields rather than as item data, so that 100,000 rows are made and cleared
// in a moment.
class ValueItem : public QTreeWidgetItem {
  public:
    ValueItem(QString name, QString text, const QIcon& icon, ValueIcon kind)
        : m_texts{std::move(name), std::move(text)}, m_icon(icon), m_kind(kind) {}
    QVariant data(int column, int role) const override {
        if (column == 0 && role == Qt::DecorationRole) {
            return m_icon;
        }
        // RowIcon reads the kind back through this role, as the int made here.
        if (column == 0 && role == kIconRole) {
            return static_cast<int>(m_kind);
        }
        if ((column == 0 || column == 1) && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            return m_texts[column];
        }
        return QTreeWidgetItem::data(column, role);
    }
    // The two texts must be written to the fields, because data() answers from there and would
    // never show a text stored by the base class. That path skips the base setter, so it has to
    // announce the change itself for the view to repaint.
    void setData(int column, int role, const QVariant& value) override {
        if ((column == 0 || column == 1) && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            m_texts[column] = value.toString();
            emitDataChanged();
            return;
        }
        QTreeWidgetItem::setData(column, role, value);
    }

  private:
    QString m_texts[2];  // name, data text
    QIcon m_icon;        // shares the list's image
    ValueIcon m_kind;
};

// A value as read, before it has an item. Its position in Fill's vector is the index that
// LabelOrder returns.
struct Row {
    QString name;
    QString text;
    ValueIcon icon;
};

}  // namespace

ValueList* ValueList::Create(const registry::RegistryStore& store,
                             platform::ui::ShellWindow& mainWindow) {
    return new ValueList(store, mainWindow);
}

ValueList::ValueList(const registry::RegistryStore& store, platform::ui::ShellWindow& owner)
    : ListView(&owner), m_store(&store), m_owner(&owner) {
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Data")});
    setColumnWidth(0, kNameColumnWidth);
    setColumnWidth(1, kDataColumnWidth);
    SetColumnHeadingsShown(false);
    setIconSize(QSize(resources::kImageSize, resources::kImageSize));
    SetLabelEditEnabled(true);

    // The images must stand in the strip in the order of ValueIcon's numbers, since Fill uses the
    // enum as an index: List, which is 3, takes the fourth image.
    for (const QPixmap& image : platform::ui::SplitImageStrip(
             *resources::FindBitmap(resources::kValueImagesId), resources::kImageSize)) {
        m_icons.emplace_back(image);
    }
}

void ValueList::Fill(const registry::KeyLocation& location) {
    // Clearing comes first, so that a key that fails to open leaves an empty list and not the rows
    // of the previous key.
    clear();
    std::vector<Row> rows;
    LabelOrder order;
    // The values are read from one state of the registry, which also spares each call a look
    // for changes made meanwhile by other processes.
    const platform::Status opened = m_store->RunSnapshot([&] {
        // The key is local to the lambda, so it goes out of scope before the snapshot call
        // returns.
        registry::ScopedKey key(*m_store);
        const platform::Status status = registry::OpenLocation(*m_store, location, key);
        if (status != platform::ERROR_SUCCESS) {
            return status;
        }
        // Every value gets its row, however long its name or large its data.
        registry::ItemReader<const registry::RegistryStore> reader(*m_store);
        // Values are read by index until a read does not succeed; the rows gathered up to then are
        // listed.
        for (std::uint32_t index = 0; reader.ReadValue(key.Get(), index) == platform::ERROR_SUCCESS;
             ++index) {
            Row row;
            row.name = ToQString(reader.Name());
            row.text = ToQString(ValueRowText(reader.Type(), reader.Data()));
            row.icon = ValueIconOf(reader.Type());
            // The name is added before the row is moved from, and once for each row pushed, so
            // that the n-th name in `order` belongs to rows[n].
            order.Add(row.name);
            rows.push_back(std::move(row));
        }
        return platform::ERROR_SUCCESS;
    });
    if (opened != platform::ERROR_SUCCESS) {
        return;
    }

    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    // The rows themselves stay in reading order and only their indexes are sorted: for "beta" and
    // then "alpha" the indexes come as 1, 0.
    for (const std::uint32_t index : order.Sorted()) {
        const Row& row = rows[index];
        items.push_back(new ValueItem(row.name, row.text,
                                      m_icons[static_cast<std::size_t>(row.icon)], row.icon));
    }
    // The tree takes ownership of the items here, and clear() deletes them at the next Fill.
    // Adding them in one call spares the view an update for each row.
    addTopLevelItems(items);
}

std::optional<int> ValueList::FocusedRow() const {
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr) {
        return std::nullopt;
    }
    return indexOfTopLevelItem(item);
}

// The whole name: a name cut short could name another value of the key.
std::u16string ValueList::RowName(int row) const {
    return RowLabel(row, platform::registry::kEngineMaxNameUnits);
}

std::optional<int> ValueList::FindRow(std::u16string_view name) const {
    const QString wanted = ToQString(name);
    // A linear search in display order, so among names that differ only in case the topmost row is
    // found.
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->text(0).compare(wanted, Qt::CaseInsensitive) == 0) {
            return row;
        }
    }
    return std::nullopt;
}

void ValueList::SelectRow(int row) {
    // topLevelItem gives null for a row out of range, and the current row then stays as it is.
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        setCurrentItem(item);
    }
}

void ValueList::ScrollToFocusedRow() {
    if (QTreeWidgetItem* item = currentItem()) {
        scrollToItem(item, QAbstractItemView::EnsureVisible);
    }
}

QString ValueList::RowDataText(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    // A row out of range gives an empty text, which looks the same as a value whose text is empty.
    return item == nullptr ? QString() : item->text(1);
}

ValueIcon ValueList::RowIcon(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item == nullptr ? ValueIcon::Blank
                           : static_cast<ValueIcon>(item->data(0, kIconRole).toInt());
}

void ValueList::OnContextMenu(QPoint screenPoint) {
    // itemAt expects viewport coordinates, hence the mapping from the screen point.
    ShowMenu(itemAt(viewport()->mapFromGlobal(screenPoint)) != nullptr, screenPoint, false);
}

void ValueList::OnMenuKey(QTreeWidgetItem* row, QPoint screenPoint) {
    ShowMenu(row != nullptr, screenPoint, true);
}

void ValueList::ShowMenu(bool onRow, QPoint screenPoint, bool byKey) {
    setFocus(Qt::PopupFocusReason);
    const platform::ui::MenuResource& menus = *resources::FindMenu(resources::kContextMenuId);
    platform::ui::Menu menu(
        menus.popups[onRow ? resources::kValueMenuIndex : resources::kEmptySpaceMenuIndex]);
    platform::ui::TrackOptions options;
    // Only a menu opened from the keyboard starts with its first item marked.
    options.firstItemActive = byKey;
    menu.Track(screenPoint, m_owner, options);
}

}  // namespace zubrel::mainwindow
