// The device screen: its layout, the input panel, shortcut tables, help requests and close
// requests.
#include "platform/ui/device_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "platform/ui/full_screen_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/soft_input_panel.h"
#include "platform/ui/wait_cursor.h"
#include "recording_window.h"
#include "ui_test_support.h"

namespace zubrel::platform::ui {
namespace {

using test::RecordingWindow;

// Sends mouse clicks and key strokes to a device screen that shows one recording window, and
// checks the layout, the input panel and what reaches the window. The fixture gives that window a
// text field, a button and a shortcut table, and waits for the screen to become active before a
// test starts. Commands, help requests and closes are read from the window's records, mostly with
// a retrying compare, because they may arrive through the event loop. The wait cursor and the zoom
// setting are tested without the fixture.
class DeviceScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApplication();
        m_screen = std::make_unique<DeviceScreen>();
        m_window = std::make_unique<RecordingWindow>();
        m_window->setWindowTitle(QStringLiteral("Zubrel Registry Editor"));
        m_edit = new QLineEdit(m_window.get());
        m_button = new QPushButton(QStringLiteral("Press"), m_window.get());
        auto* layout = new QVBoxLayout(m_window.get());
        layout->addWidget(m_edit);
        layout->addWidget(m_button);
        layout->addStretch(1);
        // Each entry is the Ctrl flag, the key and the command it sends; a fourth member, used
        // further down, leaves the key to a text field.
        m_window->SetAccelerators({{true, u'A', 40003}, {true, u'Q', 40015}});
        m_screen->ShowWindow(m_window.get());
        m_screen->show();
        // A widget has the keyboard focus only in an active window, so setFocus and the key tests
        // depend on this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
        m_edit->setFocus();
    }

    void TearDown() override {
        // The window goes while its screen still exists. The field and the button are its children
        // and go with it.
        m_window.reset();
        m_screen.reset();
    }

    std::unique_ptr<DeviceScreen> m_screen;
    std::unique_ptr<RecordingWindow> m_window;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_button = nullptr;
};

TEST_F(DeviceScreenTest, LayoutFollowsTheScreenSize) {
    struct Case {
        QSize screen;
        QRect client;
    };
    // The first size comes again at the end, so the layout is checked both growing and shrinking.
    // The client height is the screen's less 26 above and 26 below: 320 gives 268, 480 gives 428.
    for (const Case& c : {Case{{240, 320}, {0, 26, 240, 268}}, Case{{320, 480}, {0, 26, 320, 428}},
                          Case{{240, 320}, {0, 26, 240, 268}}}) {
        m_screen->resize(c.screen);
        QCoreApplication::processEvents();
        EXPECT_EQ(m_window->geometry(), c.client);
        EXPECT_EQ(m_screen->ClientRect(), c.client);
        EXPECT_EQ(m_screen->TitleLabel()->parentWidget()->geometry(),
                  QRect(0, 0, c.screen.width(), DeviceScreen::kNavigationBarHeight));
        const QRect sip = m_screen->InputPanelButton()->geometry();
        // QRect's bottom and right are the last pixel inside, so a button flush with a 320-pixel
        // screen ends at 319.
        EXPECT_EQ(sip.bottom(), c.screen.height() - 1);
        EXPECT_EQ(sip.right(), c.screen.width() - 1);
        EXPECT_EQ(sip.height(), DeviceScreen::kMenuBarHeight);
    }
    EXPECT_EQ(m_screen->TitleLabel()->text(), QStringLiteral("Zubrel Registry Editor"));
    EXPECT_FALSE(m_screen->DoneButton()->isVisible());
}

TEST_F(DeviceScreenTest, InputPanelTypesIntoTheFocusedControlAndShrinksTheClientArea) {
    // Showing the window may already have resized it, so only the growth from here counts.
    const int resizesBefore = m_window->resizes;
    QTest::mouseClick(m_screen->InputPanelButton(), Qt::LeftButton);
    ASSERT_TRUE(IsInputPanelUp());
    EXPECT_EQ(m_window->geometry(), QRect(0, 26, 240, 268 - SoftInputPanel::kHeight));
    EXPECT_GT(m_window->resizes, resizesBefore);

    SoftInputPanel* panel = m_screen->InputPanel();
    // Shift holds for one key: were it a lock, the second press would release it and "1" would not
    // come out as "!". The "x" is there for Bksp to remove, which leaves "hiA! ".
    for (const char* key : {"h", "i", "Shift", "a", "Shift", "1", " ", "x", "Bksp"}) {
        QAbstractButton* button = panel->Key(QString::fromLatin1(key));
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(m_edit->text(), QStringLiteral("hiA! "));
    // The panel's keys must not take the focus when clicked, or the next character would miss the
    // field.
    EXPECT_TRUE(m_edit->hasFocus());

    HideInputPanel();
    EXPECT_FALSE(IsInputPanelUp());
    EXPECT_EQ(m_window->geometry(), QRect(0, 26, 240, 268));
    ShowInputPanel();
    EXPECT_TRUE(m_screen->InputPanel()->isVisible());
    LowerInputPanel();
    EXPECT_FALSE(m_screen->InputPanel()->isVisible());
}

TEST_F(DeviceScreenTest, ShortcutsActWhereverTheFocusIsInTheForegroundWindow) {
    QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
    // A plain letter still reaches the field. The text "b" at the end shows that neither shortcut
    // was typed into it as well.
    QTest::keyClick(m_edit, Qt::Key_B);
    m_button->setFocus();
    QTest::keyClick(m_button, Qt::Key_Q, Qt::ControlModifier);
    QTRY_COMPARE(m_window->commands, (std::vector<std::uint32_t>{40003, 40015}));
    EXPECT_EQ(m_edit->text(), QStringLiteral("b"));

    // Under a dialog the window's table is not consulted.
    FullScreenDialog dialog(QStringLiteral("Find"), DialogConvention{}, m_window.get());
    auto* field = new QLineEdit(&dialog);
    // Set before Exec, which does not return until the dialog ends; the handler runs while the
    // dialog is open.
    test::OnDialog<FullScreenDialog>([field](FullScreenDialog* shown) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::processEvents();
        shown->EndDialog(3);
    });
    EXPECT_EQ(dialog.Exec(), 3);
    // Events are processed both inside the dialog and after it, so a command that was only delayed
    // would still be counted. The two expected are those from the first half.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_window->commands.size(), 2u);
}

// A shortcut marked so leaves a text field its key: Ctrl+A selects the field's text, Delete
// deletes a character; elsewhere the same keys run their commands. Function keys act anywhere.
TEST_F(DeviceScreenTest, TextFieldsKeepTheKeysTheirShortcutsLeaveThem) {
    m_window->SetAccelerators({{true, u'A', 40003, true},
                               {false, kVkDelete, 40028, true},
                               {false, kVkF5, 40032},
                               {true, u'Q', 40015}});
    m_edit->setText(QStringLiteral("abc"));
    // With the cursor after "a", Delete removes "b"; Ctrl+A then selects the remaining "ac".
    m_edit->setCursorPosition(1);
    QTest::keyClick(m_edit, Qt::Key_Delete);
    QTest::keyClick(m_edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_edit->selectedText(), QStringLiteral("ac"));
    QTest::keyClick(m_edit, Qt::Key_F5);
    m_button->setFocus();
    QTest::keyClick(m_button, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_button, Qt::Key_Delete);
    // F5 comes first because the field kept the two earlier keys; had they run their commands,
    // 40028 and 40003 would stand before 40032.
    QTRY_COMPARE(m_window->commands, (std::vector<std::uint32_t>{40032, 40003, 40028}));
}

TEST_F(DeviceScreenTest, F1IsAHelpRequestOfTheForegroundWindow) {
    QTest::keyClick(m_edit, Qt::Key_F1);
    QTRY_COMPARE(m_window->helpRequests, 1);
}

TEST_F(DeviceScreenTest, DoneButtonGivesTheWindowItsOkCommand) {
    m_window->SetDoneButton(true);
    ASSERT_TRUE(m_screen->DoneButton()->isVisible());
    QTest::mouseClick(m_screen->DoneButton(), Qt::LeftButton);
    QTRY_COMPARE(m_window->commands, std::vector<std::uint32_t>{kIdOk});
}

TEST_F(DeviceScreenTest, CloseRequestEndsOpenDialogsAndBoxesFirst) {
    FullScreenDialog dialog(QStringLiteral("Edit String Value"), DialogConvention{},
                            m_window.get());
    int boxAnswer = 0;
    auto* ask = new QPushButton(QStringLiteral("Ask"), &dialog);
    QObject::connect(ask, &QPushButton::clicked, &dialog, [&] {
        boxAnswer = ShowMessageBox(&dialog, QStringLiteral("Save changes?"),
                                   QStringLiteral("Zubrel Registry Editor"),
                                   MessageBoxButtons::YesNo, MessageBoxIcon::Question);
    });
    test::OnDialog<FullScreenDialog>([ask](FullScreenDialog*) {
        // Set before the click, which returns only once the box is answered. The close request
        // thus arrives with a box open over a dialog over the window, and they end in that order:
        // the box with No, the dialog with 0.
        test::OnMessageBox([](MessageBoxWidget*) { DeviceScreen::Current()->close(); });
        QTest::mouseClick(ask, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Exec(), 0);
    EXPECT_EQ(boxAnswer, kIdNo);
    // The window has not been closed when Exec returns; its close follows from the event loop,
    // after the code waiting on the dialog has gone on.
    EXPECT_EQ(m_window->closes, 0);
    QTRY_COMPARE(m_window->closes, 1);
    EXPECT_TRUE(m_screen->Windows().empty());
    // Nothing modal opens on a closing screen.
    EXPECT_EQ(ShowMessageBox(m_window.get(), QStringLiteral("late"), QStringLiteral("Error"),
                             MessageBoxButtons::Ok, MessageBoxIcon::Stop),
              kIdOk);
}

TEST(WaitCursor, IsTheOverrideCursorWhileItLives) {
    test::EnsureApplication();
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        WaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Two at once check that each takes back only its own override: after the block none is
        // left.
        WaitCursor inner;
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(DeviceScreenZoom, ZoomVariableBecomesTheScaleFactorUnlessOneIsSet) {
    struct Case {
        const char* zoom;
        const char* preset;
        QByteArray expected;
    };
    // The text is passed on as it stands, "1.5" included. "x" and "100" set nothing, which reads
    // back as empty, and a scale factor already present wins over the zoom.
    const Case cases[] = {
        {"2", nullptr, "2"},  {"1.5", nullptr, "1.5"}, {"x", nullptr, ""},
        {"100", nullptr, ""}, {"2", "3", "3"},
    };
    for (const Case& c : cases) {
        qputenv("ZUBREL_ZOOM", c.zoom);
        if (c.preset != nullptr) {
            qputenv("QT_SCALE_FACTOR", c.preset);
        } else {
            // The call under test sets this variable itself, so without the reset the "x" case
            // would read the "1.5" of the case before it.
            qunsetenv("QT_SCALE_FACTOR");
        }
        DeviceScreen::ApplyZoomFromEnvironment();
        EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), c.expected) << c.zoom;
    }
    // The environment belongs to the whole process and would carry over into later tests.
    qunsetenv("ZUBREL_ZOOM");
    qunsetenv("QT_SCALE_FACTOR");
}

}  // namespace
}  // namespace zubrel::platform::ui
