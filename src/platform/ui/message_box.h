// Message boxes: a small modal box inside the device screen with caption, icon, text and buttons.
#pragma once

#include <QFrame>
#include <QString>
#include <vector>

class QPushButton;
class QEventLoop;

namespace zubrel::platform::ui {

enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxIcon { None, Stop, Exclamation, Question };

// Shows the box over the screen of `owner` and runs its loop; returns kIdOk (1), kIdYes (6) or
// kIdNo (7). On a closing screen it returns at once: kIdNo for Yes/No, kIdOk for OK.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                   MessageBoxButtons buttons, MessageBoxIcon icon);

// The box on screen; tests find it with DeviceScreen::ActiveMessageBox and press its buttons.
// Return and Space press the focused button, and Return the default one (OK or Yes) when no
// button has the focus; Escape answers as the last button (OK or No). Tab stays among the
// buttons.
class MessageBoxWidget : public QFrame {
    Q_OBJECT

  public:
    MessageBoxWidget(const QString& text, const QString& caption, MessageBoxButtons buttons,
                     MessageBoxIcon icon, QWidget* parent);
    ~MessageBoxWidget() override;

    QString Caption() const { return m_caption; }
    QString Text() const { return m_text; }
    MessageBoxIcon Icon() const { return m_icon; }
    MessageBoxButtons Buttons() const { return m_buttons; }
    // The button that answers `id` (kIdOk, kIdYes, kIdNo), or nullptr.
    QPushButton* Button(int id) const;

    int Exec();
    void Done(int id);
    // The answer when the box is ended without a choice.
    int SafeAnswer() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    QString m_text;
    QString m_caption;
    MessageBoxButtons m_buttons;
    MessageBoxIcon m_icon;
    std::vector<std::pair<int, QPushButton*>> m_buttonIds;
    QEventLoop* m_loop = nullptr;
    int m_result = 0;
};

}  // namespace zubrel::platform::ui
