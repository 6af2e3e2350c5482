// DeviceScreen: the one top-level window playing the Pocket PC screen: navigation bar, the
// foreground window's client area, its menu bar, the input-panel button and the input panel.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace zubrel::platform::ui {

class MenuBar;
class MessageBoxWidget;
class ShellWindow;
class SoftInputPanel;

class DeviceScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDefaultWidth = 240;
    static constexpr int kDefaultHeight = 320;
    static constexpr int kNavigationBarHeight = 26;
    static constexpr int kMenuBarHeight = 26;

    // Before the QApplication exists: ZUBREL_ZOOM (a factor such as 2) becomes QT_SCALE_FACTOR
    // unless that is already set, so that text is drawn at the zoomed size, not scaled up.
    static void ApplyZoomFromEnvironment();

    // Also gives the application the device's style, palette and fonts.
    explicit DeviceScreen(QWidget* parent = nullptr);
    ~DeviceScreen() override;

    // The screen created last and still alive, or nullptr.
    static DeviceScreen* Current();
    // The screen that hosts `widget` (a hosted window, a control in it), else Current().
    static DeviceScreen* Of(const QWidget* widget);

    // Puts `window` in the foreground, above the windows shown before; it is sized to the client
    // area and its menu bar and title replace the previous window's.
    void ShowWindow(ShellWindow* window);
    // Takes `window` off the screen; the window below it comes back to the foreground.
    void RemoveWindow(ShellWindow* window);
    ShellWindow* Foreground() const;
    // The windows on the screen, bottom first.
    std::vector<ShellWindow*> Windows() const;

    // The foreground window's area in this widget's coordinates: below the navigation bar, above
    // the menu bar, and above the input panel while it is up.
    QRect ClientRect() const;

    SoftInputPanel* InputPanel() const { return m_inputPanel; }
    QLabel* TitleLabel() const { return m_title; }
    QAbstractButton* DoneButton() const { return m_done; }
    QAbstractButton* InputPanelButton() const { return m_inputPanelButton; }

    // The message box on top, or nullptr.
    MessageBoxWidget* ActiveMessageBox() const;
    // Number of nested loops (dialogs, message boxes) running on this screen.
    int ModalDepth() const { return m_modalDepth; }

    // Raises the screen, and with it whatever dialog is open, and activates it.
    void BringToFront();

    // Used by dialogs and message boxes.
    void EnterModal() { ++m_modalDepth; }
    void LeaveModal() { --m_modalDepth; }
    void PushMessageBox(MessageBoxWidget* box);
    void PopMessageBox(MessageBoxWidget* box);
    // Ends every running dialog from `window` up (result 0) and every message box (No, or OK),
    // and closes an open popup menu.
    void EndModals(ShellWindow* window);
    // True while the bottom window is closing, and after it has closed until another window is
    // shown: dialogs and message boxes then end at once.
    bool IsClosing() const;
    // Shows the foreground window's title, Done button and menu bar again.
    void UpdateChrome();

  signals:
    void foregroundChanged(ShellWindow* window);
    void messageBoxShown(MessageBoxWidget* box);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Relayout();
    void PlaceMessageBox(MessageBoxWidget* box);
    void Prune();
    bool RouteKey(QObject* receiver, QKeyEvent* event);
    bool RouteKeyRelease(QObject* receiver, QKeyEvent* event);
    MenuBar* ForegroundMenuBar() const;
    void ToggleMenuBarKeyboard();
    void EndMenuBarKeyboard();

    QWidget* m_navigationBar = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_done = nullptr;
    QStackedWidget* m_menuBars = nullptr;
    QWidget* m_emptyMenuBar = nullptr;
    QWidget* m_shield = nullptr;
    QAbstractButton* m_inputPanelButton = nullptr;
    SoftInputPanel* m_inputPanel = nullptr;
    struct Hosted {
        QPointer<ShellWindow> window;
        QPointer<QWidget> focus;  // where the focus was when a window covered it
    };

    std::vector<Hosted> m_windows;
    std::vector<QPointer<MessageBoxWidget>> m_messageBoxes;
    int m_modalDepth = 0;
    bool m_closed = false;
    bool m_altAlone = false;  // Alt is down and no other key came since
};

}  // namespace zubrel::platform::ui
