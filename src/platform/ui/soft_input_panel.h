// SoftInputPanel: the on-screen keyboard; its keys type into the focused control.
#pragma once

#include <QWidget>

class QAbstractButton;

namespace zubrel::platform::ui {

class SoftInputPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 80;

    explicit SoftInputPanel(QWidget* parent = nullptr);

    bool IsUp() const { return m_up; }
    void SetUp(bool up);

    // The key that types `text` ("a", "1", " "), or a named key: "Shift", "Bksp", "Enter",
    // "Tab"; nullptr when there is none.
    QAbstractButton* Key(const QString& text) const;

  signals:
    void upChanged(bool up);

  private:
    void Press(const QString& name);
    void SetShifted(bool shifted);

    bool m_up = false;
    bool m_shifted = false;
};

// The calls the system makes, acting on the current device screen's panel. Lower is the
// request a dialog makes when it opens: the panel goes down.
void ShowInputPanel();
void HideInputPanel();
void LowerInputPanel();
bool IsInputPanelUp();

}  // namespace zubrel::platform::ui
