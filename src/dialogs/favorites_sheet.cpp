// The Favorites sheet: its two pages and their lists.
#include "dialogs/favorites_sheet.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "dialogs/add_favorite.h"
#include "dialogs/favorites_key.h"
#include "platform/ui/image_strip.h"
#include "platform/ui/text_conversion.h"
#include "registry/limits.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::dialogs {

namespace {

using platform::ui::ToQString;

// Presents the stored favourites on two pages of one sheet, one to open a favourite and one to add
// or remove them. Both pages use the same kind of list, refilled from the registry when the page
// becomes active, and both reach the store through the sheet they belong to. A row carries only
// its name and a device mark; the path is looked up by that name when the row is opened. The
// looked-up path is kept in the sheet, which is then closed as if by OK, and the static Run hands
// it to the caller.
constexpr int kDeviceRole = Qt::UserRole;

platform::ui::DialogConvention SheetConvention() {
    platform::ui::DialogConvention convention;
    convention.doneButton = true;
    convention.lowerInputPanel = true;
    convention.titleLine = false;  // each page has its own
    return convention;
}

const QString& PageTitle() {
    // One shared string for both pages, built on first use.
    static const QString title = QStringLiteral("Favorites");
    return title;
}

}  // namespace

FavoritesList::FavoritesList(int columnWidth, QWidget* parent) : ListView(parent) {
    setColumnCount(1);
    setColumnWidth(0, columnWidth);
    SetColumnHeadingsShown(false);
    setIconSize(QSize(resources::kImageSize, resources::kImageSize));
    // The bitmap is dereferenced without a test, so it must be among the resources, and its strip
    // must hold at least two images: the device first, then the key.
    const std::vector<QPixmap> images = platform::ui::SplitImageStrip(
        *resources::FindBitmap(resources::kTreeImagesId), resources::kImageSize);
    m_deviceIcon = QIcon(images.at(0));
    m_keyIcon = QIcon(images.at(1));
}

// Sorted by name as the list control sorts: without regard to case.
void FavoritesList::Fill(const registry::RegistryStore& store) {
    // Deletes the old rows, so filling again does not duplicate them.
    clear();
    struct Row {
        QString name;
        QString sortKey;
        bool isMyDevice;
    };
    std::vector<Row> rows;
    for (const FavoriteEntry& favorite : ListFavorites(store)) {
        const QString name = ToQString(favorite.name);
        rows.push_back({name, name.toCaseFolded(), favorite.isMyDevice});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Names that differ only in case have equal sort keys and fall back to the exact name, so
        // the order does not depend on the registry's: "Alpha" comes before "alpha".
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.name < b.name;
    });
    QList<QTreeWidgetItem*> items;
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem({row.name});
        item->setIcon(0, row.isMyDevice ? m_deviceIcon : m_keyIcon);
        // Kept on the item so that RowShowsDevice can answer without reading the registry again.
        item->setData(0, kDeviceRole, row.isMyDevice);
        items.push_back(item);
    }
    // The list takes ownership of the items here. Adding them in one call spares it an update per
    // row.
    addTopLevelItems(items);
}

std::u16string FavoritesList::RowName(int row) const {
    // The label is also the registry value's name, by which the favourite is opened or removed.
    // The limit is one less than the buffer ListFavorites reads names into.
    return RowLabel(row, registry::kNameCapacity - 1);
}

bool FavoritesList::RowShowsDevice(int row) const {
    // Qt returns null for a row outside the list, which counts as not a device.
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr && item->data(0, kDeviceRole).toBool();
}

std::optional<int> FavoritesList::FocusedRow() const {
    // The current item is the focused one, whether or not it is selected.
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr) {
        return std::nullopt;
    }
    return indexOfTopLevelItem(item);
}

FavoritesOpenPage::FavoritesOpenPage(FavoritesSheet& sheet)
    : PropertyPage(QStringLiteral("Open"), PageTitle()), m_sheet(&sheet) {
    m_list = new FavoritesList(kColumnWidth, this);
    m_list->setAccessibleName(QStringLiteral("Favorites"));
    // The list spans the page from edge to edge: no border.
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->installEventFilter(this);
    connect(m_list, &FavoritesList::rowTapped, this, &FavoritesOpenPage::OpenRow);
}

void FavoritesOpenPage::OnSetActive() {
    // Read afresh on activation, so favourites removed on the other page do not linger here.
    m_list->Fill(m_sheet->Store());
}

// 240 x 222 pixels on the device's screen: the page below the title line.
void FavoritesOpenPage::resizeEvent(QResizeEvent* event) {
    PropertyPage::resizeEvent(event);
    // The lower bound keeps the height from going negative while the page is shorter than the
    // space above the list.
    m_list->setGeometry(0, kListTop, width(), std::max(0, height() - kListTop));
}

// Enter on the focused row opens it, as a tap does.
bool FavoritesOpenPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->FocusedRow()) {
            OpenRow(*m_list->FocusedRow());
            // Consumes the key, so neither the list nor the sheet acts on the same press.
            return true;
        }
    }
    return PropertyPage::eventFilter(watched, event);
}

void FavoritesOpenPage::OpenRow(int row) {
    // Reached from both taps and Enter; a row outside the list or a sheet that is not running is
    // ignored.
    if (row < 0 || row >= m_list->RowCount() || !m_sheet->IsRunning()) {
        return;
    }
    // A path that cannot be read arrives as nullopt, and the sheet closes all the same.
    m_sheet->Open(ReadFavoritePath(m_sheet->Store(), m_list->RowName(row)));
}

FavoritesAddRemovePage::FavoritesAddRemovePage(FavoritesSheet& sheet)
    : PropertyPage(QStringLiteral("Add / Remove"), PageTitle()), m_sheet(&sheet) {
    auto* label = new QLabel(QStringLiteral("Select an item to remove:"), this);
    label->setGeometry(MapDialogRect(7, 17, 124, 9));

    m_list = new FavoritesList(kColumnWidth, this);
    m_list->setAccessibleName(QStringLiteral("Favorites"));
    m_list->setGeometry(MapDialogRect(7, 28, 124, 90));
    // The focus and the selection can change separately, so both signals lead to the same check;
    // running it twice does no harm.
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            &FavoritesAddRemovePage::UpdateRemoveButton);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &FavoritesAddRemovePage::UpdateRemoveButton);

    m_add = new QPushButton(QStringLiteral("Add..."), this);
    m_add->setGeometry(MapDialogRect(7, 123, 50, 14));
    connect(m_add, &QPushButton::clicked, this, &FavoritesAddRemovePage::Add);

    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setGeometry(MapDialogRect(81, 123, 50, 14));
    // The list is empty until OnSetActive fills it, so there is nothing to remove yet.
    m_remove->setEnabled(false);
    connect(m_remove, &QPushButton::clicked, this, &FavoritesAddRemovePage::Remove);
}

void FavoritesAddRemovePage::OnSetActive() {
    m_list->Fill(m_sheet->Store());
    // The refill has replaced the rows, so the button is set again from whatever is current now.
    UpdateRemoveButton();
}

// Enabled exactly while some row has the focus.
void FavoritesAddRemovePage::UpdateRemoveButton() {
    m_remove->setEnabled(m_list->FocusedRow().has_value());
}

void FavoritesAddRemovePage::Add() {
    if (!m_sheet->IsRunning()) {
        return;
    }
    // The result is not used: the sheet closes with OK after the dialog whether the favourite was
    // stored or cancelled. The dialog belongs to the sheet's owner rather than to this page.
    AddFavoriteDialog::Run(m_sheet->Store(), m_sheet->SelectedKey(), m_sheet->Owner());
    m_sheet->PressOk();
}

// No question, and a failed deletion goes unreported: the row goes either way.
void FavoritesAddRemovePage::Remove() {
    const std::optional<int> row = m_list->FocusedRow();
    if (!row) {
        return;
    }
    // The name has to be taken from the row before the row is deleted below.
    RemoveFavorite(m_sheet->Store(), m_list->RowName(*row));
    {
        // Keeps the list's signals from running UpdateRemoveButton while the row goes and the
        // current item shifts.
        const QSignalBlocker quiet(m_list);
        // takeTopLevelItem passes ownership of the item to the caller, so it has to be deleted
        // here.
        delete m_list->takeTopLevelItem(*row);
        // Clears the current item as well as the selection; otherwise a neighbouring row could
        // become current and a second press would remove it.
        m_list->selectionModel()->clear();
    }
    m_list->setFocus(Qt::OtherFocusReason);
    // Done by hand because the signals were blocked above, and after the focus change so that
    // nothing it raises has the last word.
    m_remove->setEnabled(false);
}

FavoritesSheet::FavoritesSheet(const registry::RegistryStore& store,
                               const registry::KeyLocation& selected, QWidget* owner)
    : PropertySheet(QStringLiteral("Favorites"), SheetConvention(), owner),
      m_store(&store),
      m_selected(selected),
      m_owner(owner) {
    m_openPage = new FavoritesOpenPage(*this);
    m_addRemovePage = new FavoritesAddRemovePage(*this);
    // The order of these calls is the order of the pages: Open first.
    AddPage(m_openPage);
    AddPage(m_addRemovePage);
}

std::optional<std::u16string> FavoritesSheet::Run(const registry::RegistryStore& store,
                                                  const registry::KeyLocation& selected,
                                                  QWidget* owner) {
    FavoritesSheet sheet(store, selected, owner);
    sheet.Exec();
    return sheet.OpenedPath();
}

void FavoritesSheet::Open(std::optional<std::u16string> fullKeyPath) {
    // Stored before PressOk, because Run reads the path once Exec has returned.
    m_opened = std::move(fullKeyPath);
    PressOk();
}

}  // namespace zubrel::dialogs
