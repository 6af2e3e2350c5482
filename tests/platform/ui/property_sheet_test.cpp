// The property sheet: the page shown first, pages told when they become active, tabs tapped with
// the pen or stepped with Ctrl+Tab, where the version puts the tabs, and how the sheet ends.
#include "platform/ui/property_sheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <memory>

#include "platform/ui/device_screen.h"
#include "recording_window.h"
#include "ui_test_support.h"

namespace zubrel::platform::ui {
namespace {

// Runs a three-page property sheet on a device screen and checks page activation, tab placement
// and the result. The pages count their activations and note whether they were visible at that
// moment, which shows that a page is told before it appears. Exec blocks until the sheet ends, so
// the checks sit in a callback registered beforehand with OnDialog, and that callback also has to
// close the sheet.
class CountingPage : public PropertyPage {
  public:
    explicit CountingPage(const QString& tab) : PropertyPage(tab, QStringLiteral("Title")) {
        field = new QLineEdit(this);
        field->setGeometry(MapDialogRect(7, 20, 100, 12));
    }
    void OnSetActive() override {
        ++activations;
        visibleWhenActivated = isVisible();
    }
    int activations = 0;
    // Starts as true, so a false value proves that OnSetActive ran while the page was hidden.
    bool visibleWhenActivated = true;
    QLineEdit* field = nullptr;
};

// Answers the version question with the constructor argument. That value is stored after the base
// class is built, so the base constructor cannot obtain it through OnGetVersion.
class Sheet : public PropertySheet {
  public:
    Sheet(int version, QWidget* owner)
        : PropertySheet(QStringLiteral("Sheet"), DialogConvention{}, owner), m_version(version) {
        for (const char* tab : {"One", "Two", "Three"}) {
            auto* page = new CountingPage(QString::fromLatin1(tab));
            // Kept in the order of AddPage, so an index into this list equals the page index of
            // the sheet.
            pages.push_back(page);
            AddPage(page);
        }
    }
    int OnGetVersion() const override { return m_version; }
    std::vector<CountingPage*> pages;

  private:
    int m_version;
};

class PropertySheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApplication();
        m_screen = std::make_unique<DeviceScreen>();
        m_window = std::make_unique<test::RecordingWindow>();
        m_screen->ShowWindow(m_window.get());
        m_screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
    }
    void TearDown() override {
        m_window.reset();
        m_screen.reset();
    }

    std::unique_ptr<DeviceScreen> m_screen;
    std::unique_ptr<test::RecordingWindow> m_window;
};

// Runs pending events after the click, so that the page change and the move of focus are done
// before the caller checks them.
void TapTab(QTabBar* tabs, int index) {
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    QApplication::processEvents();
}

TEST_F(PropertySheetTest, OpensOnTheFirstPageAndTellsEachPageWhenItBecomesActive) {
    Sheet sheet(PropertySheet::kPocketPcVersion, m_window.get());
    test::OnDialog<Sheet>([&](Sheet* shown) {
        ASSERT_EQ(shown, &sheet);
        EXPECT_EQ(sheet.ActiveIndex(), 0);
        EXPECT_EQ(sheet.pages[0]->activations, 1);
        EXPECT_TRUE(sheet.pages[0]->isVisible());
        EXPECT_TRUE(sheet.pages[0]->field->hasFocus());
        EXPECT_EQ(sheet.pages[1]->activations, 0);

        TapTab(sheet.Tabs(), 2);
        EXPECT_EQ(sheet.ActivePage(), sheet.pages[2]);
        EXPECT_FALSE(sheet.pages[2]->visibleWhenActivated) << "filled before it shows";
        EXPECT_TRUE(sheet.pages[2]->isVisible());
        EXPECT_FALSE(sheet.pages[0]->isVisible());
        EXPECT_TRUE(sheet.pages[2]->field->hasFocus());
        // Tapping the tab of the page already shown is not a change, so its count stays at 1.
        TapTab(sheet.Tabs(), 2);
        EXPECT_EQ(sheet.pages[2]->activations, 1) << "tapping the shown page's tab again";

        // Stepping wraps at both ends: Ctrl+Tab goes from page 2 to 0, and Ctrl+PageUp from 0 back
        // to 2.
        QTest::keyClick(sheet.pages[2]->field, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(sheet.ActiveIndex(), 0);
        QTest::keyClick(sheet.pages[0]->field, Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(sheet.ActiveIndex(), 2);
        QTest::keyClick(sheet.pages[2]->field, Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(sheet.ActiveIndex(), 1);
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 1);
        // Page 0 was activated at opening and by Ctrl+Tab, page 2 by the tap and by Ctrl+PageUp,
        // page 1 once by Ctrl+Shift+Tab.
        EXPECT_EQ(sheet.pages[0]->activations, 2);
        EXPECT_EQ(sheet.pages[1]->activations, 1);
        EXPECT_EQ(sheet.pages[2]->activations, 2);
        sheet.PressOk();
        EXPECT_FALSE(sheet.IsRunning());
        sheet.EndDialog(0);  // the first result given stands
    });
    // PressOk gave 1, and the later EndDialog(0) must not replace it.
    EXPECT_EQ(sheet.Exec(), 1);
    EXPECT_EQ(m_screen->Foreground(), m_window.get());
}

TEST_F(PropertySheetTest, TheVersionAnsweredPutsTheTabsAtTheBottomOrTheTop) {
    for (const int version : {PropertySheet::kPocketPcVersion, 0}) {
        SCOPED_TRACE(version);
        Sheet sheet(version, m_window.get());
        test::OnDialog<Sheet>([&](Sheet*) {
            const QRect tabs = sheet.Tabs()->geometry();
            // A page's geometry is relative to its parent widget, so it is shifted by the parent's
            // position to compare it with the tabs in sheet coordinates.
            const QRect page =
                sheet.pages[0]->geometry().translated(sheet.pages[0]->parentWidget()->pos());
            EXPECT_EQ(tabs.height(), PropertySheet::kTabBarHeight);
            EXPECT_EQ(tabs.width(), sheet.width());
            // Tabs and page together fill the height of the sheet, with no gap or overlap in
            // either layout.
            EXPECT_EQ(page.height() + tabs.height(), sheet.height());
            if (version == PropertySheet::kPocketPcVersion) {
                EXPECT_EQ(tabs.bottom(), sheet.height() - 1);
                EXPECT_EQ(page.top(), 0);
            } else {
                EXPECT_EQ(tabs.top(), 0);
                EXPECT_EQ(page.top(), tabs.height());
            }
            // Done gives the sheet its OK.
            m_screen->DoneButton()->click();
        });
        EXPECT_EQ(sheet.Exec(), 1);
    }
}

}  // namespace
}  // namespace zubrel::platform::ui
