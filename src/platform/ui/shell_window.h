// ShellWindow: a window hosted on the device screen, with its menu bar, commands, shortcuts,
// help request, posted messages and close request.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/ui/resource_types.h"

namespace zubrel::platform::ui {

class Menu;
class MenuBar;

// Command ids of dialogs and results of message boxes, numbered as on the device.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// A window of the system: the main window and every full-screen dialog derive from it. Its
// windowTitle() is what the navigation bar shows while it is the foreground window. Commands from
// its menu bar, popup menus, shortcut table and Done button arrive at OnCommand, posted (they run
// after the event that caused them has been handled).
class ShellWindow : public QWidget {
    Q_OBJECT

  public:
    explicit ShellWindow(QWidget* parent = nullptr);
    ~ShellWindow() override;

    // Takes ownership of `bar` (nullptr destroys the current one). The bar stands at the bottom of
    // the screen while this window is in the foreground.
    void SetMenuBar(MenuBar* bar);
    MenuBar* GetMenuBar() const;

    // The keyboard shortcut table: a match anywhere within this window, while it is in the
    // foreground, posts the command (even when an edit field has the focus).
    void SetAccelerators(const std::vector<AcceleratorResource>& table);
    const std::vector<AcceleratorResource>& Accelerators() const { return m_accelerators; }

    // Whether the navigation bar shows "Done" for this window; tapping it posts kIdOk.
    void SetDoneButton(bool shown);
    bool HasDoneButton() const { return m_doneButton; }

    void SendCommand(std::uint32_t id) { OnCommand(id); }
    void PostCommand(std::uint32_t id);
    void PostMessage(std::uint32_t message);

    // A close request (Exit, a posted close message, SIGTERM, the desktop's close button): the
    // dialogs and message boxes open above this window end first, as cancelled (message boxes
    // answer No, or OK), and once their loops have returned OnClose runs and the window leaves
    // the screen. Safe to call from inside a nested loop.
    void CloseWindow();
    bool IsClosing() const { return m_closing; }

    // Handlers, the window procedure of this platform.
    virtual void OnCommand(std::uint32_t id);
    // Called before any popup menu of this window opens: a menu-bar popup or a popup at a point.
    virtual void OnInitMenuPopup(Menu& menu);
    // F1 while this window is in the foreground.
    virtual void OnHelp();
    // A message posted by PostMessage or by another process (see platform/instance).
    virtual void OnMessage(std::uint32_t message);
    // The window is closing (see CloseWindow); it is still on the screen while this runs.
    virtual void OnClose();

  signals:
    void closed();

  protected:
    // Return on a push button that has the focus presses it, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FinishClose();

    QPointer<MenuBar> m_menuBar;
    std::vector<AcceleratorResource> m_accelerators;
    bool m_doneButton = false;
    bool m_closing = false;
};

}  // namespace zubrel::platform::ui
