// SpinControl: the up/down control, two arrow buttons stacked beside an edit. It keeps a
// position in its range and, on each step, proposes a change of it; the owner decides what the
// step does to its edit. Holding an arrow repeats the step.
#pragma once

#include <QWidget>

class QToolButton;

namespace zubrel::platform::ui {

class SpinControl : public QWidget {
    Q_OBJECT

  public:
    // The default range runs from 100 (the bottom) up to 0: the up arrow lowers the position,
    // so it proposes a change of -1, and the down arrow +1.
    explicit SpinControl(QWidget* parent = nullptr);

    void SetRange(int bottom, int top);
    int Position() const { return m_position; }

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

  signals:
    // A step proposes moving the position by `delta`. Proposed also at the end of the range,
    // where the position itself stays.
    void stepProposed(int delta);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Step(int towardTop);

    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int m_bottom = 100;
    int m_top = 0;
    int m_position = 100;
};

}  // namespace zubrel::platform::ui
