// Menu bar and popup menus: upward popups, ids reaching the owner, item states, the drop-down
// arrow, the notification before a popup opens, and placement on the screen.
#include "platform/ui/menu.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/device_screen.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/tap_and_hold.h"
#include "recording_window.h"
#include "ui_test_support.h"

namespace zubrel::platform::ui {
namespace {

using test::RecordingWindow;

// Two 16 x 16 images side by side: the left one red on magenta, the right one blue.
const char* const kStrip[] = {"32 16 3 1",
                              "m c #FF00FF",
                              "r c #FF0000",
                              "b c #0000FF",
                              "mmmmmmmmmmmmmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmrrrrrrrrmmmmbbbbbbbbbbbbbbbb",
                              "mmmmmmmmmmmmmmmmbbbbbbbbbbbbbbbb",
                              "mmmmmmmmmmmmmmmmbbbbbbbbbbbbbbbb"};

// Fields not passed here keep the defaults of MenuItemResource, so TestMenu has to set the check
// mark of 2001 afterwards.
MenuItemResource Item(std::uint32_t id, const char16_t* text, bool grayed = false) {
    MenuItemResource item;
    item.id = id;
    item.text = text;
    item.grayed = grayed;
    return item;
}

MenuItemResource Separator() {
    MenuItemResource item;
    item.separator = true;
    return item;
}

// The order of the two popups matters: TestBar refers to them by index, Edit as 0 and View as 1,
// and the tests fetch View with Popup(1). Two items start in a special state that tests rely on:
// 1002 is grayed and 2001 is checked.
MenuResource TestMenu() {
    MenuItemResource edit;
    edit.text = u"Edit";
    edit.children = {Item(1001, u"New Key"), Separator(), Item(1002, u"Paste", true)};
    MenuItemResource view;
    view.text = u"View";
    view.children = {Item(2001, u"Status Bar"), Item(2002, u"Columns Headings")};
    view.children[0].checked = true;
    return MenuResource{102, {edit, view}};
}

// The two numbers after the text are indexes, with -1 for none: first the popup in TestMenu, then
// the image in the strip. The button order counts as well, because the keyboard test steps from
// 40007 through 40010 and 101 to 500.
MenuBarResource TestBar() {
    MenuBarResource bar;
    bar.id = 102;
    bar.menuId = 102;
    bar.buttons = {
        {MenuBarButtonKind::TextPopup, 40007, u"Edit", 0, -1, u""},
        {MenuBarButtonKind::TextPopup, 40010, u"View", 1, -1, u""},
        {MenuBarButtonKind::ImagePush, 101, u"", -1, 0, u"Favorites"},
        {MenuBarButtonKind::ImageDropDown, 500, u"", -1, 1, u"Switch View"},
    };
    return bar;
}

// Puts a recording window with a menu bar on a shown device screen, so that a test can tap the bar
// and then read which commands and popup notifications the window received.
class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApplication();
        m_screen = std::make_unique<DeviceScreen>();
        m_window = std::make_unique<RecordingWindow>();
        // Filled before the bar is built, because the bar is given the address of this member.
        m_images = BitmapResource{109, kStrip};
        m_window->SetMenuBar(new MenuBar(TestBar(), TestMenu(), &m_images));
        m_screen->ShowWindow(m_window.get());
        m_screen->show();
        // The tests compare screen positions and send mouse input, which needs a window that is
        // really showing. When the wait fails, the assertion keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
    }

    void TearDown() override {
        // A test that stops at a failed assertion can leave its popup open; it is closed here
        // while the window it belongs to still exists.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        // The window goes before the screen that shows it, the reverse of their use in SetUp.
        m_window.reset();
        m_screen.reset();
    }

    MenuBar* Bar() { return m_window->GetMenuBar(); }

    // Declared ahead of the window, so it is destroyed after it and the address handed to the bar
    // stays good for as long as the window lives.
    BitmapResource m_images;
    std::unique_ptr<DeviceScreen> m_screen;
    std::unique_ptr<RecordingWindow> m_window;
};

TEST_F(MenuTest, TextButtonOpensItsPopupAboveTheBarAndTheChosenIdReachesTheOwner) {
    QAbstractButton* edit = Bar()->Button(40007);
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    QMenu* popup = test::ActivePopupMenu();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(m_window->popups, std::vector<QString>{QStringLiteral("Edit")});
    const QRect button = Bar()->ButtonScreenRect(40007);
    // QRect::bottom() is the last row inside the rectangle, so a strict comparison means that
    // popup and button share no row.
    EXPECT_LT(popup->geometry().bottom(), button.top());
    EXPECT_EQ(popup->geometry().left(), button.left());

    ASSERT_TRUE(test::TapMenuItem(popup, 1001));
    // Retries while events run, since the command may reach the window after the tap has returned.
    QTRY_COMPARE(m_window->commands, std::vector<std::uint32_t>{1001});
    EXPECT_EQ(test::ActivePopupMenu(), nullptr);
}

TEST_F(MenuTest, GrayedItemCannotBeChosen) {
    QTest::mouseClick(Bar()->Button(40007), Qt::LeftButton);
    QMenu* popup = test::ActivePopupMenu();
    ASSERT_NE(popup, nullptr);
    // The tap has to report success even for a grayed item; otherwise the empty command list below
    // could simply mean that nothing was tapped.
    ASSERT_TRUE(test::TapMenuItem(popup, 1002));
    // Gives a posted command the chance to arrive, so that the check for none is not made too
    // early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->commands.empty());
}

// The image button has no text, so its name has to appear as the tooltip, and a non-null icon
// shows that an image was taken from the strip.
TEST_F(MenuTest, ImageButtonPostsItsCommandAndShowsItsTooltip) {
    QAbstractButton* favorites = Bar()->Button(101);
    ASSERT_NE(favorites, nullptr);
    EXPECT_EQ(favorites->toolTip(), QStringLiteral("Favorites"));
    EXPECT_FALSE(favorites->icon().isNull());
    QTest::mouseClick(favorites, Qt::LeftButton);
    QTRY_COMPARE(m_window->commands, std::vector<std::uint32_t>{101});
}

// The screen rectangle of the tooltip showing `text`, wherever the system put it; empty when none.
QRect ShownTip(const QString& text) {
    // Qt shows a tooltip in a label window of its own, not in the button, so the search covers all
    // widgets. Hidden labels are passed over because one may outlast its tip.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (label != nullptr && label->isVisible() && label->text() == text) {
            return QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
        }
    }
    return QRect();
}

TEST_F(MenuTest, ButtonTooltipShowsAboveTheBarInsideTheScreenOnRestOrHold) {
    // Tooltip and button rectangles are in global coordinates, so the device screen is mapped to
    // them too before it is compared.
    const QRect screen(m_screen->mapToGlobal(QPoint(0, 0)), m_screen->size());
    QAbstractButton* favorites = Bar()->Button(101);
    const QRect button = Bar()->ButtonScreenRect(101);

    // The pointer resting on the button.
    const QPoint inside(favorites->width() / 2, favorites->height() / 2);
    // Sending the event by hand stands for the pointer at rest and avoids waiting for the hover
    // delay of Qt.
    QHelpEvent rest(QEvent::ToolTip, inside, favorites->mapToGlobal(inside));
    QApplication::sendEvent(favorites, &rest);
    QTRY_VERIFY(!ShownTip(QStringLiteral("Favorites")).isEmpty());
    QRect tip = ShownTip(QStringLiteral("Favorites"));
    EXPECT_TRUE(screen.contains(tip)) << tip.x() << "," << tip.y();
    EXPECT_LT(tip.bottom(), button.top());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(favorites, &leave);
    // Hiding after a leave event may take a moment, hence the retry.
    QTRY_VERIFY(ShownTip(QStringLiteral("Favorites")).isEmpty());

    // The pen held on the button: the tooltip comes after the hold time and goes on release.
    QTest::mousePress(favorites, Qt::LeftButton, {}, inside);
    // Half the hold time must not be enough to bring up the tooltip; the retry below then covers
    // the rest.
    QTest::qWait(TapAndHold::kHoldMilliseconds / 2);
    EXPECT_TRUE(ShownTip(QStringLiteral("Favorites")).isEmpty());
    QTRY_VERIFY(!ShownTip(QStringLiteral("Favorites")).isEmpty());
    tip = ShownTip(QStringLiteral("Favorites"));
    EXPECT_TRUE(screen.contains(tip));
    EXPECT_LT(tip.bottom(), button.top());
    QTest::mouseRelease(favorites, Qt::LeftButton, {}, inside);
    // Checked without a retry: the release itself has to hide the tooltip before mouseRelease
    // returns.
    EXPECT_TRUE(ShownTip(QStringLiteral("Favorites")).isEmpty());
}

TEST_F(MenuTest, DropDownArrowIsReportedWithTheButtonRectAndIsNotAClick) {
    QAbstractButton* switchView = Bar()->Button(500);
    ASSERT_NE(switchView, nullptr);
    QSignalSpy arrow(Bar(), &MenuBar::dropDownArrowClicked);
    // Three pixels from the right edge falls on the arrow part of the button; the later click, six
    // pixels from the left edge, falls on the image part.
    QTest::mouseClick(switchView, Qt::LeftButton, {},
                      QPoint(switchView->width() - 3, switchView->height() / 2));
    ASSERT_EQ(arrow.count(), 1);
    EXPECT_EQ(arrow.at(0).at(0).value<std::uint32_t>(), 500u);
    // The signal carries the button's screen rectangle, the same one ButtonScreenRect gives, so a
    // receiver can place a popup against it.
    EXPECT_EQ(arrow.at(0).at(1).toRect(), Bar()->ButtonScreenRect(500));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->commands.empty());

    QTest::mouseClick(switchView, Qt::LeftButton, {}, QPoint(6, switchView->height() / 2));
    QTRY_COMPARE(m_window->commands, std::vector<std::uint32_t>{500});
    // Still one: the click on the image part posted 500 without reporting the arrow again.
    EXPECT_EQ(arrow.count(), 1);
}

// The bar finds an item by id in whichever popup holds it: 1002 is in Edit, 2001 and 2002 are in
// View. An id found in neither, such as 9999, makes the setter return false.
TEST_F(MenuTest, BarItemStatesActAcrossItsPopups) {
    EXPECT_TRUE(Bar()->IsItemChecked(2001));
    EXPECT_FALSE(Bar()->IsItemEnabled(1002));
    EXPECT_TRUE(Bar()->SetItemEnabled(1002, true));
    EXPECT_TRUE(Bar()->SetItemChecked(2001, false));
    EXPECT_TRUE(Bar()->SetItemChecked(2002, true));
    EXPECT_TRUE(Bar()->IsItemEnabled(1002));
    EXPECT_FALSE(Bar()->IsItemChecked(2001));
    EXPECT_TRUE(Bar()->IsItemChecked(2002));
    EXPECT_FALSE(Bar()->SetItemEnabled(9999, true));
}

// One menu serves all the cases in turn, so each also shows that the previous mark is cleared:
// 40068 is marked first, then 40066 takes the mark over. With 40069, outside the range, no item
// stays marked, yet the call still returns true.
TEST_F(MenuTest, RadioMarkMovesWithinTheRange) {
    MenuItemResource popup;
    popup.text = u"VIEW";
    popup.children = {Item(40066, u"View Keys"), Item(40067, u"View Values"),
                      Item(40068, u"View Both")};
    Menu menu(popup);
    struct Case {
        std::uint32_t check;
        bool keys, values, both;
    };
    for (const Case& c : {Case{40068, false, false, true}, Case{40066, true, false, false},
                          Case{40069, false, false, false}}) {
        EXPECT_TRUE(menu.CheckRadioItem(40066, 40068, c.check));
        EXPECT_EQ(menu.IsItemRadioChecked(40066), c.keys) << c.check;
        EXPECT_EQ(menu.IsItemRadioChecked(40067), c.values) << c.check;
        EXPECT_EQ(menu.IsItemRadioChecked(40068), c.both) << c.check;
        // The radio mark is kept apart from the ordinary check mark, so choosing an item here must
        // not make it count as checked.
        EXPECT_FALSE(menu.IsItemChecked(c.check));
    }
}

TEST_F(MenuTest, TrackNotifiesTheOwnerThenReturnsOrPostsTheChoice) {
    Menu* view = Bar()->Popup(1);
    ASSERT_NE(view, nullptr);
    const QPoint point = m_screen->mapToGlobal(QPoint(20, 60));

    // Track does not return until the popup is closed, so the tap has to be arranged before the
    // call.
    test::OnPopupMenu([](QMenu* menu) { test::TapMenuItem(menu, 2002); });
    TrackOptions returning;
    // With this option the choice comes back as the return value alone, which is why the window's
    // command list must stay empty after events have run.
    returning.returnCommand = true;
    EXPECT_EQ(view->Track(point, m_window.get(), returning), 2002u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->commands.empty());
    EXPECT_EQ(m_window->popups, std::vector<QString>{QStringLiteral("View")});

    test::OnPopupMenu([](QMenu* menu) { test::TapMenuItem(menu, 2001); });
    // By default the id is both returned and posted to the owner.
    EXPECT_EQ(view->Track(point, m_window.get()), 2001u);
    QTRY_COMPARE(m_window->commands, std::vector<std::uint32_t>{2001});

    test::OnPopupMenu([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
    // Zero stands for a popup closed without a choice, so it cannot serve as the id of an item.
    EXPECT_EQ(view->Track(point, m_window.get()), 0u);
}

TEST_F(MenuTest, CommandFromAPopupFindsTheFocusBackWhereItWas) {
    auto* first = new QLineEdit(m_window.get());
    auto* second = new QLineEdit(m_window.get());
    first->show();
    second->show();
    Menu* view = Bar()->Popup(1);
    const QPoint point = m_screen->mapToGlobal(QPoint(20, 60));
    // The target changes on every pass, so a focus remembered from an earlier popup would give the
    // wrong field.
    for (QLineEdit* target : {second, first, second}) {
        target->setFocus();
        test::OnPopupMenu([](QMenu* menu) { test::TapMenuItem(menu, 2001); });
        view->Track(point, m_window.get());
        QCoreApplication::processEvents();
        ASSERT_FALSE(m_window->focusAtCommand.empty());
        EXPECT_EQ(m_window->focusAtCommand.back(), target);
    }
    // The same rule for a popup opened from the bar; the loop left the focus in the second field.
    QTest::mouseClick(Bar()->Button(40007), Qt::LeftButton);
    ASSERT_NE(test::ActivePopupMenu(), nullptr);
    test::TapMenuItem(test::ActivePopupMenu(), 1001);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_window->focusAtCommand.back(), second);
}

// F10, or Alt alone, puts the keyboard on the bar: Left and Right move between its buttons,
// Down or Return press one as a tap does (a popup opens with its first item marked), Escape
// leaves the bar.
TEST_F(MenuTest, KeyboardReachesEveryButtonOfTheBar) {
    using test::Key;
    struct Case {
        std::vector<test::Stroke> keys;
        std::vector<std::uint32_t> commands;
        int arrows;  // taps reported on the Switch View arrow
    };
    // In the third case F10 marks Edit, Right moves to View, Down opens it with 2001 marked, Down
    // moves to 2002 and Return chooses it. Left from the first button wraps round to 500, where
    // Return posts the command but Down reports the arrow. Escape in an open popup leaves the bar
    // too, so the Return after it does nothing.
    const Case cases[] = {
        {{Key(Qt::Key_F10), Key(Qt::Key_Return), Key(Qt::Key_Return)}, {1001}, 0},
        {{Key(Qt::Key_Alt), Key(Qt::Key_Down), Key(Qt::Key_Return)}, {1001}, 0},
        {{Key(Qt::Key_F10), Key(Qt::Key_Right), Key(Qt::Key_Down), Key(Qt::Key_Down),
          Key(Qt::Key_Return)},
         {2002},
         0},
        {{Key(Qt::Key_F10), Key(Qt::Key_Right), Key(Qt::Key_Right), Key(Qt::Key_Return)}, {101}, 0},
        {{Key(Qt::Key_F10), Key(Qt::Key_Left), Key(Qt::Key_Return)}, {500}, 0},
        {{Key(Qt::Key_F10), Key(Qt::Key_Left), Key(Qt::Key_Down), Key(Qt::Key_Escape)}, {}, 1},
        {{Key(Qt::Key_F10), Key(Qt::Key_Escape), Key(Qt::Key_Return)}, {}, 0},
        {{Key(Qt::Key_F10), Key(Qt::Key_F10), Key(Qt::Key_Down)}, {}, 0},
        {{Key(Qt::Key_F10), Key(Qt::Key_Return), Key(Qt::Key_Escape), Key(Qt::Key_Return)}, {}, 0},
    };
    for (const Case& c : cases) {
        m_window->commands.clear();
        int arrows = 0;
        // The lambda refers to a counter that lives for one pass of the loop, so the connection is
        // cut before the pass ends.
        const QMetaObject::Connection watch =
            QObject::connect(Bar(), &MenuBar::dropDownArrowClicked, [&arrows] { ++arrows; });
        test::PressKeys(c.keys);
        QCoreApplication::processEvents();
        QObject::disconnect(watch);
        const std::string keys = test::Describe(c.keys).toStdString();
        EXPECT_EQ(m_window->commands, c.commands) << keys;
        EXPECT_EQ(arrows, c.arrows) << keys;
        // Every sequence must end with the bar left and no popup open, which also gives the next
        // case a clean start.
        EXPECT_FALSE(Bar()->InKeyboardMode()) << keys;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << keys;
    }
}

TEST_F(MenuTest, KeyboardModeMarksOneButtonAtATime) {
    test::PressKeys({test::Key(Qt::Key_F10)});
    ASSERT_TRUE(Bar()->InKeyboardMode());
    EXPECT_EQ(Bar()->MarkedButton(), Bar()->Button(40007));
    test::PressKeys({test::Key(Qt::Key_Right)});
    EXPECT_EQ(Bar()->MarkedButton(), Bar()->Button(40010));
    // A tap anywhere gives the keyboard back.
    QTest::mouseClick(m_window.get(), Qt::LeftButton);
    EXPECT_FALSE(Bar()->InKeyboardMode());
    EXPECT_EQ(Bar()->MarkedButton(), nullptr);
}

// PopupPosition works from the rectangles passed to it, so this test needs neither the fixture nor
// a window.
TEST(MenuPlacement, PopupStaysOnTheScreenAndClearOfTheExcludedRect) {
    const QRect screen(0, 0, 240, 320);
    const QSize size(100, 60);
    struct Case {
        QPoint point;
        QRect exclude;
        QPoint expected;
    };
    // At y 300 a popup 60 high would reach 360 on a screen of 320, so it opens at 300 - 60 = 240.
    // At x 200 a width of 100 would pass 240, so it moves to 140. For the bar button both apply:
    // 295 - 60 = 235 and again 140. An empty rectangle excludes nothing.
    const Case cases[] = {
        {{10, 10}, {}, {10, 10}},                      // fits below and right of the point
        {{10, 300}, {}, {10, 240}},                    // near the bottom: opens upward
        {{200, 10}, {}, {140, 10}},                    // near the right edge: moved left
        {{150, 295}, {150, 295, 37, 24}, {140, 235}},  // a bar button: above its rectangle
        {{10, 100}, {10, 80, 30, 20}, {10, 100}},      // room below the rectangle
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Menu::PopupPosition(size, c.point, c.exclude, screen), c.expected)
            << c.point.x() << "," << c.point.y();
    }
}

}  // namespace
}  // namespace zubrel::platform::ui
