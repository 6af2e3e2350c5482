// Helpers for tests that drive the shell as a person does: the application object, acting on a
// dialog, message box or popup menu once it is on screen (while the code under test waits in its
// nested loop), and tapping popup items.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/device_screen.h"
#include "platform/ui/full_screen_dialog.h"
#include "platform/ui/message_box.h"

namespace zubrel::test {

// The process's QApplication, made on first use (tests run on the offscreen platform, or on the
// one ZUBREL_TEST_QPA_PLATFORM names).
QApplication& EnsureApplication();

// Runs `act` once `ready` returns true, polling the event loop. If it never does within a few
// seconds, the open dialogs and message boxes are ended so that a failing test cannot hang, and
// the test is marked failed. The wait belongs to the current screen and ends with it.
void WhenReady(std::function<bool()> ready, std::function<void()> act);

// Runs `act` on the next message box shown on the current screen.
void OnMessageBox(std::function<void(platform::ui::MessageBoxWidget*)> act);

// Runs `act` on the next running dialog of type T in the foreground of the current screen.
template <class T>
void OnDialog(std::function<void(T*)> act) {
    WhenReady(
        [] {
            auto* screen = platform::ui::DeviceScreen::Current();
            auto* dialog = screen != nullptr ? dynamic_cast<T*>(screen->Foreground()) : nullptr;
            return dialog != nullptr && dialog->IsRunning() &&
                   screen->ActiveMessageBox() == nullptr;
        },
        [act] { act(dynamic_cast<T*>(platform::ui::DeviceScreen::Current()->Foreground())); });
}

// Runs `act` on the next popup menu shown.
void OnPopupMenu(std::function<void(QMenu*)> act);

// The open popup menu, or nullptr.
QMenu* ActivePopupMenu();

// Taps the item of that command id in `menu`; false when it has none.
bool TapMenuItem(QMenu* menu, std::uint32_t id);

// One key pressed and released, or a text typed, by a person at the keyboard.
struct Stroke {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;  // typed character by character when not empty
};
inline Stroke Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return Stroke{key, modifiers, {}};
}
inline Stroke Ctrl(int key) {
    return Key(key, Qt::ControlModifier);
}
inline Stroke Type(const QString& text) {
    return Stroke{0, Qt::NoModifier, text};
}
// A readable list of strokes, for failure messages.
QString Describe(const std::vector<Stroke>& strokes);

// Presses the strokes one after another, each on the control that has the keyboard then (the
// open popup menu, else the focus widget, else the current screen), letting the program run
// between them: message boxes and dialogs come up in their loops and take the next keys.
// Returns once every stroke has been pressed and the program has handled it.
void PressKeys(const std::vector<Stroke>& strokes);

// The widget that receives the keyboard now: the open popup, the focus widget, else the
// current screen's focus widget or the screen.
QWidget* KeyboardTarget();

// The lines appended to a launch log since the test pointed ZUBREL_LAUNCH_LOG at it.
class LaunchLog {
  public:
    LaunchLog();
    ~LaunchLog();
    QStringList Lines() const;

  private:
    QString m_path;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

}  // namespace zubrel::test
