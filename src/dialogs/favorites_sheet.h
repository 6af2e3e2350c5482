// FavoritesSheet: the two-page sheet "Favorites". "Open" lists the favourites and opens the one
// tapped; "Add / Remove" lists them too, removes the one chosen, and adds the key selected in the
// tree through "Add to Favorites". Each list is filled from the registry when its page becomes
// active, sorted by name.
#pragma once

#include <QIcon>
#include <optional>
#include <string>

#include "platform/ui/list_view.h"
#include "platform/ui/property_sheet.h"
#include "registry/key_location.h"
#include "registry/registry_store.h"

class QPushButton;

namespace zubrel::dialogs {

class FavoritesSheet;

// The favourites, one row each: the name, and the device icon for "My Device" or the folder
// icon of the tree's strip.
class FavoritesList : public platform::ui::ListView {
    Q_OBJECT

  public:
    FavoritesList(int columnWidth, QWidget* parent);

    // Empties the list and lists the favourites in the registry.
    void Fill(const registry::RegistryStore& store);
    int RowCount() const { return topLevelItemCount(); }
    // The row's text, at most 259 characters.
    std::u16string RowName(int row) const;
    // Whether the row shows the device icon (image 0 of the tree's strip) rather than the folder.
    bool RowShowsDevice(int row) const;
    std::optional<int> FocusedRow() const;

  private:
    QIcon m_deviceIcon;
    QIcon m_keyIcon;
};

// "Open": a tap on a favourite opens it and closes the sheet.
class FavoritesOpenPage : public platform::ui::PropertyPage {
    Q_OBJECT

  public:
    static constexpr int kColumnWidth = 225;
    static constexpr int kListTop = 25;

    explicit FavoritesOpenPage(FavoritesSheet& sheet);
    FavoritesList* List() const { return m_list; }
    void OnSetActive() override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OpenRow(int row);

    FavoritesSheet* m_sheet;
    FavoritesList* m_list = nullptr;
};

// "Add / Remove": "Remove" deletes the favourite of the focused row; "Add..." runs "Add to
// Favorites" and closes the sheet.
class FavoritesAddRemovePage : public platform::ui::PropertyPage {
    Q_OBJECT

  public:
    static constexpr int kColumnWidth = 202;

    explicit FavoritesAddRemovePage(FavoritesSheet& sheet);
    FavoritesList* List() const { return m_list; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    void OnSetActive() override;

  private:
    void UpdateRemoveButton();
    void Add();
    void Remove();

    FavoritesSheet* m_sheet;
    FavoritesList* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
};

class FavoritesSheet : public platform::ui::PropertySheet {
    Q_OBJECT

  public:
    // `selected`: the key selected in the tree, for "Add to Favorites". `owner` owns the sheet
    // and the Add dialog.
    FavoritesSheet(const registry::RegistryStore& store, const registry::KeyLocation& selected,
                   QWidget* owner);

    // Runs modally. The FullKeyPath of the favourite opened, when its path could be read: the
    // caller navigates to it.
    static std::optional<std::u16string> Run(const registry::RegistryStore& store,
                                             const registry::KeyLocation& selected, QWidget* owner);

    const registry::RegistryStore& Store() const { return *m_store; }
    const registry::KeyLocation& SelectedKey() const { return m_selected; }
    QWidget* Owner() const { return m_owner; }
    FavoritesOpenPage* OpenPage() const { return m_openPage; }
    FavoritesAddRemovePage* AddRemovePage() const { return m_addRemovePage; }
    const std::optional<std::u16string>& OpenedPath() const { return m_opened; }

    // The favourite's path to open (nullopt: none could be read); the sheet then closes.
    void Open(std::optional<std::u16string> fullKeyPath);

    int OnGetVersion() const override { return kPocketPcVersion; }

  private:
    const registry::RegistryStore* m_store;
    registry::KeyLocation m_selected;
    QWidget* m_owner;
    FavoritesOpenPage* m_openPage = nullptr;
    FavoritesAddRemovePage* m_addRemovePage = nullptr;
    std::optional<std::u16string> m_opened;
};

}  // namespace zubrel::dialogs
