// MenuBar: the bar at the bottom of the screen built from a menu-bar resource: text buttons with
// popups that open upward, image push buttons and drop-down buttons.
#pragma once

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/ui/resource_types.h"

class QAbstractButton;
class QKeyEvent;
class QHBoxLayout;
class QLabel;

namespace zubrel::platform::ui {

class Menu;
class ShellWindow;

class MenuBar : public QWidget {
    Q_OBJECT

  public:
    // An empty menu bar, as full-screen dialogs have.
    explicit MenuBar(QWidget* parent = nullptr);
    // Text buttons open the popups of `menu`; image buttons take 16 x 16 images from `images`
    // (a strip, magenta transparent; may be null).
    MenuBar(const MenuBarResource& bar, const MenuResource& menu, const BitmapResource* images,
            QWidget* parent = nullptr);
    ~MenuBar() override;

    void AppendButton(const MenuBarButtonResource& button);

    // The window that receives commands and popup notifications (set by ShellWindow::SetMenuBar).
    ShellWindow* Owner() const { return m_owner; }
    void SetOwner(ShellWindow* owner) { m_owner = owner; }

    int PopupCount() const { return static_cast<int>(m_popups.size()); }
    Menu* Popup(int index) const;
    // The popup a text button opens, or nullptr.
    Menu* PopupOfButton(std::uint32_t buttonId) const;

    // Item states across all popups of the bar; false when no item has that id.
    bool SetItemEnabled(std::uint32_t id, bool enabled);
    bool SetItemChecked(std::uint32_t id, bool checked);
    bool IsItemEnabled(std::uint32_t id) const;
    bool IsItemChecked(std::uint32_t id) const;

    // The button of that id, or nullptr. A drop-down button has an arrow part whose taps emit
    // dropDownArrowClicked instead of the button's command.
    QAbstractButton* Button(std::uint32_t id) const;
    QRect ButtonScreenRect(std::uint32_t id) const;

    // Opens a text button's popup above the button (what a tap on the button does); opened by a
    // key, its first item is marked.
    void OpenPopup(std::uint32_t buttonId, bool byKey = false);

    // Keyboard mode (F10, or Alt alone): one button is marked. Left and Right move the mark;
    // Down or Return press the marked button as a tap does (Down on a drop-down button is a tap
    // on its arrow) and end the mode; Escape ends it. Every key goes to the bar meanwhile. False
    // when the bar has no button.
    bool StartKeyboardMode();
    void EndKeyboardMode();
    bool InKeyboardMode() const { return m_marked >= 0; }
    QAbstractButton* MarkedButton() const;
    void KeyboardKey(const QKeyEvent& event);

    // A button's tooltip shows when the pointer rests on it or the pen is held on it, just above
    // the bar and inside the device screen; nullptr while none shows.
    QLabel* ShownToolTip() const;

  signals:
    void dropDownArrowClicked(std::uint32_t buttonId, QRect buttonScreenRect);

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        MenuBarButtonResource resource;
        QAbstractButton* button = nullptr;
    };

    void ShowToolTip(QAbstractButton* button);
    void HideToolTip();
    void Mark(int index);
    void PressMarked(bool down);

    const BitmapResource* m_images = nullptr;
    ShellWindow* m_owner = nullptr;
    QHBoxLayout* m_layout = nullptr;
    std::vector<Menu*> m_popups;
    std::vector<Entry> m_entries;
    // Lives on the device screen, above everything; deleted with the bar.
    QPointer<QLabel> m_tip;
    QPointer<QAbstractButton> m_held;
    QTimer m_holdTimer;
    int m_marked = -1;  // the entry marked in keyboard mode
    QWidget* m_mark = nullptr;
};

}  // namespace zubrel::platform::ui
