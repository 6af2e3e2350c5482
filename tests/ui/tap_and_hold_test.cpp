// Tap-and-hold: a still press of half a second or a right click reports its point; a tap, or a
// press that moves, does not; the release ending a hold is not a tap.
#include "platform/ui/tap_and_hold.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include "ui_test_support.h"

namespace zubrel::platform::ui {
namespace {

// Drives a real list widget with simulated mouse events and watches the `held` signal of a
// TapAndHold made on it. SetUp shows the list and waits until it is exposed before any test sends
// events; a failure there keeps the test body from running. Events go to the viewport, in the same
// coordinates RowCentre gives.
class TapAndHoldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApplication();
        m_list = std::make_unique<QListWidget>();
        m_list->addItems(
            {QStringLiteral("Default"), QStringLiteral("Owner"), QStringLiteral("Path")});
        m_list->resize(240, 200);
        m_list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
        m_hold = new TapAndHold(m_list.get());
    }

    QPoint RowCentre(int row) { return m_list->visualItemRect(m_list->item(row)).center(); }
    QWidget* Viewport() { return m_list->viewport(); }

    std::unique_ptr<QListWidget> m_list;
    TapAndHold* m_hold = nullptr;
};

TEST_F(TapAndHoldTest, StillPressReportsItsScreenPointAndItsReleaseIsNoTap) {
    QSignalSpy held(m_hold, &TapAndHold::held);
    QSignalSpy clicked(m_list.get(), &QListWidget::itemClicked);
    const QPoint point = RowCentre(1);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, point);
    // Runs the event loop until the signal arrives, with the button still down.
    QTRY_COMPARE(held.count(), 1);
    EXPECT_EQ(held.at(0).at(0).toPoint(), Viewport()->mapToGlobal(point));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(clicked.count(), 0);
    // The press still selected its row, although the release gave no click.
    EXPECT_EQ(m_list->currentRow(), 1);

    // The next tap is an ordinary one again.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, RowCentre(2));
    // The count was 0 after the hold, so this one click comes from the second tap alone.
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(TapAndHoldTest, TapOrMovingPressIsNoHold) {
    QSignalSpy held(m_hold, &TapAndHold::held);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, RowCentre(0));
    // The button goes down on row 0 and the pointer moves to row 2 before the hold time is over.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, RowCentre(0));
    QTest::mouseMove(Viewport(), RowCentre(2));
    // Waits 150 ms beyond the hold time, so a hold that wrongly fired would be counted.
    QTest::qWait(TapAndHold::kHoldMilliseconds + 150);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, RowCentre(2));
    EXPECT_EQ(held.count(), 0);
}

TEST_F(TapAndHoldTest, RightClickHoldsAtOnceAfterTheRowIsSelected) {
    int rowWhenHeld = -1;
    QPoint heldAt;
    QObject::connect(m_hold, &TapAndHold::held, [&](QPoint point) {
        // The row is read inside the handler because the order matters: read after the click, it
        // would be 2 even if the signal had come before the selection. The starting -1 matches no
        // row, so the wait below needs the signal.
        rowWhenHeld = m_list->currentRow();
        heldAt = point;
    });
    QTest::mouseClick(Viewport(), Qt::RightButton, {}, RowCentre(2));
    QTRY_COMPARE(rowWhenHeld, 2);
    EXPECT_EQ(heldAt, Viewport()->mapToGlobal(RowCentre(2)));
}

}  // namespace
}  // namespace zubrel::platform::ui
