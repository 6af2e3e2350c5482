// TapAndHold: the pen held still on a widget for half a second, or a right click, reported with
// its point.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace zubrel::platform::ui {

class TapAndHold : public QObject {
    Q_OBJECT

  public:
    static constexpr int kHoldMilliseconds = 500;

    // Watches `target` (for a scroll area such as a tree or list view: its viewport). Owned by
    // `target`. The release that ends a hold does not reach the widget, so it is not a tap.
    explicit TapAndHold(QWidget* target);

  signals:
    // The point in screen coordinates.
    void held(QPoint screenPoint);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Fire();

    QPointer<QWidget> m_watched;
    QTimer m_timer;
    QPoint m_pressPoint;
    bool m_eatRelease = false;
};

}  // namespace zubrel::platform::ui
