// Menu: a popup menu built from a menu resource item, with item states by id and tracking at a
// point of the screen.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/ui/resource_types.h"

class QAction;
class QMenu;

namespace zubrel::platform::ui {

class ShellWindow;

struct TrackOptions {
    bool returnCommand = false;    // return the chosen id instead of posting it to the owner
    QRect exclude;                 // screen rectangle the popup keeps clear of (empty: none)
    bool firstItemActive = false;  // opened by a key: the first enabled item is marked
};

class Menu : public QObject {
    Q_OBJECT

  public:
    // `popup`'s text is the menu's name, its children the items (separators, submenus).
    explicit Menu(const MenuItemResource& popup, QObject* parent = nullptr);
    ~Menu() override;

    QString Name() const { return m_name; }
    QMenu* Widget() const { return m_menu.get(); }

    // The item of that command id in this menu or its submenus, or nullptr.
    QAction* Action(std::uint32_t id) const;

    // Each returns false when no item has that id.
    bool SetItemEnabled(std::uint32_t id, bool enabled);
    bool SetItemChecked(std::uint32_t id, bool checked);
    // Marks `check` with a radio bullet and clears the marks of the other items whose ids lie in
    // [first, last]; a `check` outside the range clears them all.
    bool CheckRadioItem(std::uint32_t first, std::uint32_t last, std::uint32_t check);
    bool IsItemEnabled(std::uint32_t id) const;
    bool IsItemChecked(std::uint32_t id) const;
    bool IsItemRadioChecked(std::uint32_t id) const;

    // Shows the menu with its top-left corner at `screenPoint` (moved to stay on the device
    // screen and clear of options.exclude: near the bottom edge it opens upward) and runs until
    // an item is chosen or the menu is dismissed. The owner's OnInitMenuPopup runs first. Returns
    // the chosen id, or 0; unless options.returnCommand, the id is also posted to the owner.
    std::uint32_t Track(QPoint screenPoint, ShellWindow* owner, const TrackOptions& options = {});
    // The same without waiting: the menu stays open after the call and the chosen id is posted
    // to the owner (options.returnCommand is ignored).
    void Popup(QPoint screenPoint, ShellWindow* owner, const TrackOptions& options = {});

    // Where the menu would open for a point and exclusion rectangle, on a screen of `bounds`.
    static QPoint PopupPosition(QSize menuSize, QPoint screenPoint, const QRect& exclude,
                                const QRect& bounds);

  private:
    void MarkFirstItem();
    QPoint Place(QPoint screenPoint, ShellWindow* owner, const TrackOptions& options) const;

    QString m_name;
    std::unique_ptr<QMenu> m_menu;
    ShellWindow* m_popupOwner = nullptr;
    QPointer<QWidget> m_popupFocus;
};

}  // namespace zubrel::platform::ui
