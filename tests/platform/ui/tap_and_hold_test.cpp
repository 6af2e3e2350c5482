// Tap-and-hold: a still press of half a second or a right click reports its point; a tap, or a
// press that moves, does not; the release ending a hold is not a tap.
#include "platform/ui/tap_and_hold.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <vector>

#include "ui_test_support.h"

namespace zubrel::platform::ui {
namespace {

// Drives a QListWidget with synthetic mouse events and checks what a TapAndHold attached to it
// emits and what its ring shows. Each test gets a fresh three-row list, already exposed, so that
// row rectangles and global positions are real. Presses and releases are sent separately to leave
// time for a hold between them, and the waits go through QTest, which keeps the event loop running
// meanwhile.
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

    // visualItemRect answers in viewport coordinates, so these points must be sent to Viewport()
    // and not to the list itself.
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
    // Keeps processing events until the signal has arrived; a plain comparison would run before
    // the hold time has passed.
    QTRY_COMPARE(held.count(), 1);
    EXPECT_EQ(held.at(0).at(0).toPoint(), Viewport()->mapToGlobal(point));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(clicked.count(), 0);
    // The press itself still selects the row, although its release reports no click.
    EXPECT_EQ(m_list->currentRow(), 1);

    // The next tap is an ordinary one again.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, RowCentre(2));
    // The spy has counted since the start of the test, so 1 means this tap and nothing from the
    // held press.
    EXPECT_EQ(clicked.count(), 1);
}

// What a person sees of the ring: the dots shown, polled until the hold fires or `until` ends.
std::vector<int> WatchRing(const TapAndHold& hold, const QSignalSpy& held, int until) {
    std::vector<int> seen;
    QElapsedTimer clock;
    clock.start();
    while (held.count() == 0 && clock.elapsed() < until) {
        const int dots = hold.Ring() != nullptr ? hold.Ring()->Dots() : 0;
        // Only changes are kept and zero is left out: polls of 0, 1, 1, 2 give {1, 2}. A ring that
        // shrank would leave a descending pair, which the caller's sort check catches.
        if (dots > 0 && (seen.empty() || seen.back() != dots)) {
            seen.push_back(dots);
        }
        QTest::qWait(5);
    }
    return seen;
}

TEST_F(TapAndHoldTest, RingOfDotsGrowsAroundThePenWhileHeldAndGoesWhenTheHoldFires) {
    QSignalSpy held(m_hold, &TapAndHold::held);
    const QPoint point = RowCentre(1);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, point);
    const std::vector<int> seen = WatchRing(*m_hold, held, 5000);
    ASSERT_EQ(held.count(), 1);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // A first sight below the full count shows that the ring does not appear complete at once.
    EXPECT_LT(seen.front(), HoldRing::kDotCount);
    ASSERT_NE(m_hold->Ring(), nullptr);
    EXPECT_EQ(m_hold->Ring()->Centre(), Viewport()->mapToGlobal(point));
    EXPECT_EQ(m_hold->Ring()->Dots(), 0);  // gone before the menu opens
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, point);
}

TEST_F(TapAndHoldTest, RingGoesOnReleaseAndIsDrawnRedAroundThePoint) {
    QSignalSpy held(m_hold, &TapAndHold::held);
    const QPoint point = RowCentre(2);
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, point);
    QTRY_VERIFY(m_hold->Ring() != nullptr && m_hold->Ring()->Dots() >= 1);
    // On a slow run the hold may already have fired and taken the ring away, so the picture is
    // checked only while no hold is reported.
    if (held.count() == 0) {
        // The first dot is at the top of the ring.
        const QImage shot = m_list->window()->grab().toImage();
        // The grabbed image starts at the window's corner, so the point goes from viewport to
        // screen to window, then up by one radius.
        const QPoint top = m_list->window()->mapFromGlobal(Viewport()->mapToGlobal(point)) -
                           QPoint(0, HoldRing::kRadius);
        EXPECT_EQ(shot.pixelColor(top), QColor(255, 0, 0));
    }
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, point);
    EXPECT_EQ(m_hold->Ring()->Dots(), 0);
}

TEST_F(TapAndHoldTest, TapOrMovingPressIsNoHold) {
    QSignalSpy held(m_hold, &TapAndHold::held);
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, RowCentre(0));
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, RowCentre(0));
    QTest::mouseMove(Viewport(), RowCentre(2));
    // Waits past the hold time, so that a hold wrongly left pending by the move would have fired
    // by now.
    QTest::qWait(TapAndHold::kHoldMilliseconds + 150);
    EXPECT_TRUE(m_hold->Ring() == nullptr || m_hold->Ring()->Dots() == 0);
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, RowCentre(2));
    EXPECT_EQ(held.count(), 0);
}

TEST_F(TapAndHoldTest, RightClickHoldsAtOnceAfterTheRowIsSelected) {
    int rowWhenHeld = -1;
    QPoint heldAt;
    QObject::connect(m_hold, &TapAndHold::held, [&](QPoint point) {
        // Read inside the signal, because the row must already be current when the hold is
        // reported, not merely afterwards.
        rowWhenHeld = m_list->currentRow();
        heldAt = point;
    });
    QTest::mouseClick(Viewport(), Qt::RightButton, {}, RowCentre(2));
    QTRY_COMPARE(rowWhenHeld, 2);
    EXPECT_EQ(heldAt, Viewport()->mapToGlobal(RowCentre(2)));
}

}  // namespace
}  // namespace zubrel::platform::ui
