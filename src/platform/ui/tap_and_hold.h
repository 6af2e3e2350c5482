// TapAndHold: the pen held still on a widget for half a second, or a right click, reported with
// its point; while the pen is held, a ring of dots grows around it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zubrel::platform::ui {

// The feedback of a hold in progress: dots on a circle around the pen point, one more each
// eighth of the hold time. Drawn over the window; takes no input.
class HoldRing : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kDotCount = 8;
    static constexpr int kRadius = 12;
    static constexpr int kDotSize = 4;

    explicit HoldRing(QWidget* window);

    // Centres the ring on `screenPoint` with `dots` dots (0 hides it).
    void ShowDots(QPoint screenPoint, int dots);
    int Dots() const { return isVisible() ? m_dots : 0; }
    // The centre in screen coordinates.
    QPoint Centre() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_dots = 0;
};

class TapAndHold : public QObject {
    Q_OBJECT

  public:
    static constexpr int kHoldMilliseconds = 500;

    // Watches `target` (for a scroll area such as a tree or list view: its viewport). Owned by
    // `target`. The release that ends a hold does not reach the widget, so it is not a tap.
    explicit TapAndHold(QWidget* target);
    ~TapAndHold() override;

    // The ring shown while the pen is held, or nullptr before the first press.
    const HoldRing* Ring() const { return m_ring; }

  signals:
    // The point in screen coordinates.
    void held(QPoint screenPoint);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Fire();
    void Grow();
    void Cancel();

    QPointer<QWidget> m_watched;
    QPointer<HoldRing> m_ring;
    QTimer m_timer;
    QTimer m_ringTimer;
    QElapsedTimer m_held;
    QPoint m_pressPoint;
    bool m_eatRelease = false;
};

}  // namespace zubrel::platform::ui
