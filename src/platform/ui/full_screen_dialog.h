// FullScreenDialog: a modal dialog that takes the screen below the navigation bar, with an empty
// menu bar of its own, optional Done button and title line, and a help topic.
#pragma once

#include <QEventLoop>
#include <QPointer>
#include <QString>

#include "platform/ui/dialog_units.h"
#include "platform/ui/shell_window.h"

class QLabel;

namespace zubrel::platform::ui {

inline constexpr int kTitleLabelId = 1025;
inline constexpr int kTitleLineY = 24;

struct DialogConvention {
    bool doneButton = true;
    bool lowerInputPanel = true;
    bool titleLine = false;
    bool colouredTitle = false;  // title label in the active-caption colour on white
    QString titleText;           // the title label's text; empty: the dialog's title
    QString helpTopic;           // "dlgfind": F1 starts peghelp.exe file:zubhelp.htm#dlgfind
};

// The title line of a dialog or a property page: the title label (control id 1025, bold) at
// dialog units (4, 3, 124, 10), and the one-pixel black line PaintTitleLine draws across the
// whole width at y = 24.
QLabel* CreateTitleLabel(QWidget& parent, const QString& text, const DialogUnits& units,
                         bool coloured);
void PaintTitleLine(QWidget& widget);

class FullScreenDialog : public ShellWindow {
    Q_OBJECT

  public:
    // `owner` is the window the dialog belongs to; the dialog opens on its device screen.
    FullScreenDialog(const QString& title, const DialogConvention& convention,
                     QWidget* owner = nullptr);
    ~FullScreenDialog() override;

    // Shows the dialog in the foreground and runs its loop until EndDialog; returns its result.
    // A dialog opened while its screen is closing, or with no screen, returns 0 at once.
    int Exec();
    // The first call while the loop runs gives the result; the loop returns once the event being
    // handled is done, and later calls change nothing.
    void EndDialog(int result);
    // The loop runs and EndDialog has not been called.
    bool IsRunning() const { return m_loop != nullptr && !m_ended; }

    const DialogConvention& Convention() const { return m_convention; }
    // The title label (control id 1025), placed at dialog units (4, 3, 124, 10); nullptr without
    // a title line.
    QLabel* TitleLabel() const { return m_titleLabel; }
    const DialogUnits& Units() const { return m_units; }
    // Dialog units to pixels, with the dialog font's base units.
    QRect MapDialogRect(int x, int y, int width, int height) const;

    // kIdOk ends the dialog with 1, kIdCancel with 0; other ids are ignored.
    void OnCommand(std::uint32_t id) override;
    // Starts the help viewer at the dialog's topic, when it has one.
    void OnHelp() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    // Escape presses the dialog's No or Cancel button (control id kIdCancel), when it has one
    // that can be pressed. Return that no control took presses the focused push button, else
    // the default one; with neither, a dialog with Done gets Done's command.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    DialogConvention m_convention;
    QPointer<QWidget> m_owner;
    DialogUnits m_units;
    QLabel* m_titleLabel = nullptr;
    QEventLoop* m_loop = nullptr;
    bool m_ended = false;
    int m_result = 0;
};

}  // namespace zubrel::platform::ui
