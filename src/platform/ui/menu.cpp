// Menu: QMenu built from a menu resource, item states by id, placement on the device screen.
#include "platform/ui/menu.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include "platform/ui/device_screen.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/text_conversion.h"

namespace zubrel::platform::ui {

namespace {

// Builds a QMenu tree from a resource and finds its items again by the command id kept in each
// action's data. An item carries a tick, a radio bullet or no mark, and this dynamic property
// tells the two marks apart. Track runs the menu in a nested event loop and handles the choice
// when that loop ends; Popup returns at once and leaves the owner and the focused control in
// members for the triggered handler.
constexpr const char* kRadioProperty = "zubrelRadio";

// An item with children becomes a submenu and its own id is not stored, so only its children can
// be found by id.
void Fill(QMenu* menu, const std::vector<MenuItemResource>& items) {
    for (const MenuItemResource& item : items) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        if (!item.children.empty()) {
            QMenu* sub = menu->addMenu(ToQString(item.text));
            sub->setEnabled(!item.grayed);
            Fill(sub, item.children);
            continue;
        }
        QAction* action = menu->addAction(ToQString(item.text));
        action->setData(item.id);
        action->setEnabled(!item.grayed);
        // Only a ticked item is checkable, so unticked ones show no empty box.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
    }
}

// Searches depth-first in menu order, so the first of several items with the same id wins.
// Separators and submenu headings are passed over, as their empty data would read as id 0.
QAction* Find(const QMenu* menu, std::uint32_t id) {
    const auto actions = menu->actions();
    for (QAction* action : actions) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = Find(sub, id)) {
                return found;
            }
        } else if (!action->isSeparator() && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

// Takes the radio bullet off an item (and its single-item group).
void ClearRadio(QAction* action) {
    if (QActionGroup* group = action->actionGroup()) {
        group->removeAction(action);
        delete group;
    }
    action->setProperty(kRadioProperty, false);
    action->setChecked(false);
    action->setCheckable(false);
}

// Clearing first deletes the group of an earlier call, so repeated calls do not pile up groups
// under the owner. The new group holds this one item and unchecks no other; CheckRadioItem clears
// the rest itself.
void SetRadio(QAction* action, QObject* owner) {
    ClearRadio(action);
    // An exclusive group is what makes the style draw a bullet instead of a tick.
    auto* group = new QActionGroup(owner);
    group->setExclusive(true);
    group->addAction(action);
    action->setCheckable(true);
    action->setChecked(true);
    action->setProperty(kRadioProperty, true);
}

// A command acts on the focused control: the focus goes back before the command runs, not when
// the platform gets round to reactivating the screen after the popup.
void RestoreFocus(QWidget* screen, QWidget* focus) {
    if (screen == nullptr || focus == nullptr) {
        return;
    }
    // In an inactive window setFocus only records which child is to have the focus, so the screen
    // is activated first.
    if (QApplication::activeWindow() != screen) {
        QApplication::setActiveWindow(screen);
    }
    focus->setFocus(Qt::PopupFocusReason);
}

}  // namespace

Menu::Menu(const MenuItemResource& popup, QObject* parent)
    : QObject(parent), m_name(ToQString(popup.text)), m_menu(std::make_unique<QMenu>(m_name)) {
    Fill(m_menu.get(), popup.children);
    connect(m_menu.get(), &QMenu::triggered, this, [this](QAction* action) {
        // The owner is set by Popup alone. Under Track it is null here, so this handler posts
        // nothing and Track posts the id.
        ShellWindow* owner = m_popupOwner;
        m_popupOwner = nullptr;
        RestoreFocus(DeviceScreen::Of(owner), m_popupFocus);
        if (owner != nullptr && action->data().toUInt() != 0) {
            owner->PostCommand(action->data().toUInt());
        }
    });
}

Menu::~Menu() = default;

QAction* Menu::Action(std::uint32_t id) const {
    return Find(m_menu.get(), id);
}

bool Menu::SetItemEnabled(std::uint32_t id, bool enabled) {
    QAction* action = Action(id);
    if (action == nullptr) {
        return false;
    }
    action->setEnabled(enabled);
    return true;
}

bool Menu::SetItemChecked(std::uint32_t id, bool checked) {
    QAction* action = Action(id);
    if (action == nullptr) {
        return false;
    }
    // With the radio property left true, IsItemChecked would report false for the new tick.
    ClearRadio(action);
    action->setCheckable(checked);
    action->setChecked(checked);
    return true;
}

bool Menu::CheckRadioItem(std::uint32_t first, std::uint32_t last, std::uint32_t check) {
    bool any = false;
    // The 64-bit counter lets the loop end when `last` is 0xFFFFFFFF, where a 32-bit one would
    // wrap to 0. With first > last nothing is visited and the result is false.
    for (std::uint64_t wide = first; wide <= last; ++wide) {
        const auto id = static_cast<std::uint32_t>(wide);
        QAction* action = Action(id);
        if (action == nullptr) {
            continue;
        }
        any = true;
        if (id == check) {
            SetRadio(action, this);
        } else {
            ClearRadio(action);
        }
    }
    return any;
}

bool Menu::IsItemEnabled(std::uint32_t id) const {
    const QAction* action = Action(id);
    return action != nullptr && action->isEnabled();
}

bool Menu::IsItemChecked(std::uint32_t id) const {
    const QAction* action = Action(id);
    // Qt counts a bullet as checked too, so the property decides which of the two marks it is.
    return action != nullptr && action->isChecked() && !action->property(kRadioProperty).toBool();
}

bool Menu::IsItemRadioChecked(std::uint32_t id) const {
    const QAction* action = Action(id);
    return action != nullptr && action->isChecked() && action->property(kRadioProperty).toBool();
}

// Tries below the point and the excluded rectangle, then above both, then clamps. With bounds 240
// by 320 at the origin, a menu of 100 by 80, point (0, 319) and a 40 by 26 button at (0, 294), y
// starts at 320, does not fit, and becomes 294 - 80 = 214: the menu ends just above the button.
QPoint Menu::PopupPosition(QSize size, QPoint point, const QRect& exclude, const QRect& bounds) {
    // One past the last row, unlike QRect::bottom(), so a menu that ends exactly at the edge still
    // fits.
    const int bottom = bounds.y() + bounds.height();
    const int right = bounds.x() + bounds.width();
    int x = point.x();
    int y = point.y();
    if (exclude.isValid()) {
        y = std::max(point.y(), exclude.y() + exclude.height());
        if (y + size.height() > bottom) {
            y = std::min(point.y(), exclude.y()) - size.height();
        }
    } else if (y + size.height() > bottom) {
        y = point.y() - size.height();
    }
    if (x + size.width() > right) {
        x = right - size.width();
    }
    // The left and top limits are applied last, so a menu larger than the bounds starts at their
    // edge and runs over the far side.
    x = std::max(x, bounds.x());
    y = std::max(std::min(y, bottom - size.height()), bounds.y());
    return QPoint(x, y);
}

QPoint Menu::Place(QPoint screenPoint, ShellWindow* owner, const TrackOptions& options) const {
    QRect bounds;
    if (DeviceScreen* screen = DeviceScreen::Of(owner)) {
        bounds = QRect(screen->mapToGlobal(QPoint(0, 0)), screen->size());
    } else if (QScreen* primary = QGuiApplication::primaryScreen()) {
        bounds = primary->availableGeometry();
    }
    // The size hint depends on the style, which may not be applied yet to a menu that was never
    // shown.
    m_menu->ensurePolished();
    return PopupPosition(m_menu->sizeHint(), screenPoint, options.exclude, bounds);
}

std::uint32_t Menu::Track(QPoint screenPoint, ShellWindow* owner, const TrackOptions& options) {
    DeviceScreen* screen = DeviceScreen::Of(owner);
    // No nested event loop is started on a closing screen; the caller gets 0, as for a dismissed
    // menu.
    if (screen != nullptr && screen->IsClosing()) {
        return 0;
    }
    if (owner != nullptr) {
        // Runs before Place, so the menu is measured with whatever the owner changes here.
        owner->OnInitMenuPopup(*this);
    }
    // Drops the owner left by an earlier Popup that was dismissed. Otherwise the triggered handler
    // would post the id as well as Track.
    m_popupOwner = nullptr;
    // The control that had the focus for the menu (it may have been given the focus just now,
    // while the screen was not yet active again after an earlier popup).
    QPointer<QWidget> focus = screen != nullptr ? screen->focusWidget() : nullptr;
    if (options.firstItemActive) {
        // exec does not return until the menu closes, so the marking is queued to run inside its
        // event loop.
        QMetaObject::invokeMethod(
            m_menu.get(), [this] { MarkFirstItem(); }, Qt::QueuedConnection);
    }
    QAction* chosen = m_menu->exec(Place(screenPoint, owner, options));
    const std::uint32_t id = chosen != nullptr ? chosen->data().toUInt() : 0;
    // If the control was destroyed while the menu was open, the guarded pointer is null and the
    // focus is left alone.
    RestoreFocus(screen, focus);
    if (id != 0 && !options.returnCommand && owner != nullptr) {
        owner->PostCommand(id);
    }
    return id;
}

void Menu::Popup(QPoint screenPoint, ShellWindow* owner, const TrackOptions& options) {
    if (owner != nullptr) {
        owner->OnInitMenuPopup(*this);
    }
    const QPoint position = Place(screenPoint, owner, options);
    m_popupOwner = owner;
    DeviceScreen* screen = DeviceScreen::Of(owner);
    m_popupFocus = screen != nullptr ? screen->focusWidget() : nullptr;
    m_menu->popup(position);
    // popup() has already shown the menu and returned, so the item can be marked directly, with no
    // queued call as in Track.
    if (options.firstItemActive) {
        MarkFirstItem();
    }
}

// Disabled and hidden items are skipped, a submenu heading counts, and nothing is marked when no
// item qualifies.
void Menu::MarkFirstItem() {
    const auto actions = m_menu->actions();
    for (QAction* action : actions) {
        if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
            m_menu->setActiveAction(action);
            return;
        }
    }
}

}  // namespace zubrel::platform::ui
