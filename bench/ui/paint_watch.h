// PaintWatch and WaitForPaint: the first painted frame of a window, as the start-up figures see it.
#pragma once

#include <QObject>

class QEvent;
class QWidget;

namespace zubrel::bench {

// Notes the first paint of a window or of anything in it. A window covered by its children
// gets no paint event of its own.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget& window);
    ~PaintWatch() override;

    bool Painted() const { return m_painted; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* m_window;
    bool m_painted = false;
};

// Runs the event loop until the watched window has painted, then once more so that the frame
// is flushed to the screen.
void WaitForPaint(const PaintWatch& watch);

}  // namespace zubrel::bench
