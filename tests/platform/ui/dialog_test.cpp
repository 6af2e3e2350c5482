// Full-screen dialogs and message boxes: chrome, Done, results of their loops, the title line,
// the input panel on open, help topics, and the boxes' buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "platform/ui/control_id.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/full_screen_dialog.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "platform/ui/soft_input_panel.h"
#include "platform/ui/theme.h"
#include "recording_window.h"
#include "ui_test_support.h"

namespace zubrel::platform::ui {
namespace {

using test::RecordingWindow;

// Runs full-screen dialogs and message boxes over a recording window and checks their chrome,
// their results and their keys. Exec and ShowMessageBox block until answered, so each test first
// registers a handler with OnDialog or OnMessageBox, which acts on the dialog or box once it is
// open. Results are then compared after the blocking call returns. Several handlers also start a
// two-second timer that ends the loop with -1, a result no case expects, so that a key without
// effect shows up as a wrong answer.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApplication();
        m_screen = std::make_unique<DeviceScreen>();
        m_window = std::make_unique<RecordingWindow>();
        m_window->setWindowTitle(QStringLiteral("Zubrel Registry Editor"));
        MenuBarResource bar;
        // Button 40007 marks the window's own bar; a dialog's bar lacks it, which tells the two
        // apart.
        bar.buttons = {{MenuBarButtonKind::TextPopup, 40007, u"Edit", 0, -1, u""}};
        MenuItemResource edit;
        edit.text = u"Edit";
        m_window->SetMenuBar(new MenuBar(bar, MenuResource{102, {edit}}, nullptr));
        m_screen->ShowWindow(m_window.get());
        m_screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
    }

    void TearDown() override {
        m_window.reset();
        m_screen.reset();
    }

    // The menu bar now at the bottom of the screen.
    QWidget* ShownMenuBar() const {
        // Every bar is a page of one stacked widget, so the current page is the visible bar. This
        // takes the first stacked widget found under the screen.
        return m_screen->findChild<QStackedWidget*>()->currentWidget();
    }

    std::unique_ptr<DeviceScreen> m_screen;
    std::unique_ptr<RecordingWindow> m_window;
};

// Leaves doneButton at its default, which shows the Done button; the tests that want none switch
// it off themselves.
DialogConvention About() {
    DialogConvention convention;
    convention.titleLine = true;
    convention.colouredTitle = true;
    convention.helpTopic = QStringLiteral("MAIN_CONTENTS");
    return convention;
}

TEST_F(DialogTest, DoneEndsTheDialogWithOkAndTheMainWindowComesBack) {
    FullScreenDialog dialog(QStringLiteral("About Zubrel Registry Editor"), About(),
                            m_window.get());
    // Set by the handler, so that expectations which never ran cannot pass for met ones.
    bool checked = false;
    test::OnDialog<FullScreenDialog>([&](FullScreenDialog* shown) {
        EXPECT_EQ(shown, &dialog);
        EXPECT_EQ(m_screen->TitleLabel()->text(), QStringLiteral("About Zubrel Registry Editor"));
        EXPECT_TRUE(m_screen->DoneButton()->isVisible());
        auto* bar = qobject_cast<MenuBar*>(ShownMenuBar());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar, dialog.GetMenuBar());
        EXPECT_EQ(bar->Button(40007), nullptr);
        EXPECT_EQ(dialog.geometry(), QRect(0, 26, 240, 268));
        // The window behind is disabled for as long as the dialog runs, and must be enabled again
        // once Exec returns.
        EXPECT_FALSE(m_window->isEnabled());
        checked = true;
        QTest::mouseClick(m_screen->DoneButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Exec(), 1);
    EXPECT_TRUE(checked);
    // From here on, everything the dialog replaced has to be the window's again: title, Done
    // button, menu bar and foreground.
    EXPECT_EQ(m_screen->TitleLabel()->text(), QStringLiteral("Zubrel Registry Editor"));
    EXPECT_FALSE(m_screen->DoneButton()->isVisible());
    EXPECT_EQ(ShownMenuBar(), m_window->GetMenuBar());
    EXPECT_EQ(m_screen->Foreground(), m_window.get());
    EXPECT_TRUE(m_window->isEnabled());
}

TEST_F(DialogTest, NestedDialogsReturnTheirOwnResults) {
    DialogConvention plain;
    plain.doneButton = false;
    FullScreenDialog outer(QStringLiteral("Favorites"), plain, m_window.get());
    // The inner dialog has the outer one as its parent and exists before either runs; it opens
    // only with its own Exec.
    FullScreenDialog inner(QStringLiteral("Add to Favorites"), DialogConvention{}, &outer);
    auto* add = new QPushButton(QStringLiteral("Add..."), &outer);
    int innerResult = -1;
    QObject::connect(add, &QPushButton::clicked, &outer, [&] {
        // Registered when the outer dialog is already open, just before the inner Exec, so it
        // meets the inner one.
        test::OnDialog<FullScreenDialog>([](FullScreenDialog* shown) { shown->EndDialog(42); });
        innerResult = inner.Exec();
        // Reached only after the inner loop has returned 42, so the outer dialog must have
        // survived the end of the inner one.
        outer.EndDialog(7);
    });
    test::OnDialog<FullScreenDialog>([&](FullScreenDialog* shown) {
        EXPECT_FALSE(m_screen->DoneButton()->isVisible());
        // The click is delivered at once, so the whole run of the inner dialog takes place inside
        // this call.
        QTest::mouseClick(add, Qt::LeftButton);
        EXPECT_EQ(shown, &outer);
    });
    EXPECT_EQ(outer.Exec(), 7);
    EXPECT_EQ(innerResult, 42);
}

TEST_F(DialogTest, TitleLineIsABlackRowAtY24UnderTheColouredTitleLabel) {
    FullScreenDialog dialog(QStringLiteral("Find"), About(), m_window.get());
    // Taken while the dialog is shown and examined after it has closed.
    QImage image;
    test::OnDialog<FullScreenDialog>([&](FullScreenDialog* shown) {
        image = shown->grab().toImage();
        shown->EndDialog(0);
    });
    dialog.Exec();
    ASSERT_FALSE(image.isNull());
    // A grabbed image is measured in device pixels, so each logical position is multiplied: at a
    // ratio of 2, x 120 is column 240.
    const qreal scale = image.devicePixelRatio();
    // Both edges and the middle: 239 is the last column of a 240-pixel dialog, so the line has to
    // run the full width.
    for (int x : {0, 120, 239}) {
        EXPECT_EQ(image.pixelColor(int(x * scale), int(kTitleLineY * scale)), QColor(Qt::black))
            << x;
        // White two rows further down shows that the black is a thin line and not a filled area.
        EXPECT_EQ(image.pixelColor(int(x * scale), int((kTitleLineY + 2) * scale)),
                  QColor(Qt::white))
            << x;
    }
    QLabel* title = dialog.TitleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(FindControl(&dialog, kTitleLabelId), title);
    EXPECT_EQ(title->text(), QStringLiteral("Find"));
    EXPECT_LT(title->geometry().bottom(), kTitleLineY);
    // Smoothed glyph edges blend with the background, so a single pixel of the exact caption
    // colour is enough, and both loops stop at the first.
    bool caption = false;
    const QRect area = title->geometry();
    for (int y = area.top(); y <= area.bottom() && !caption; ++y) {
        for (int x = area.left(); x <= area.right() && !caption; ++x) {
            caption = image.pixelColor(int(x * scale), int(y * scale)) == ActiveCaptionColor();
        }
    }
    EXPECT_TRUE(caption);
}

TEST_F(DialogTest, InputPanelIsLoweredOnOpenWhenTheConventionSaysSo) {
    for (bool lower : {true, false}) {
        // Raised anew for each case, since the case before may have lowered it; the second case
        // expects it to stay up.
        ShowInputPanel();
        DialogConvention convention;
        convention.lowerInputPanel = lower;
        FullScreenDialog dialog(QStringLiteral("Add to Favorites"), convention, m_window.get());
        bool up = !lower;
        test::OnDialog<FullScreenDialog>([&](FullScreenDialog* shown) {
            up = IsInputPanelUp();
            shown->EndDialog(0);
        });
        dialog.Exec();
        EXPECT_EQ(up, !lower);
    }
}

TEST_F(DialogTest, HelpRequestStartsTheHelpViewerAtTheDialogsTopic) {
    test::LaunchLog log;
    struct Case {
        QString topic;
        QStringList lines;
    };
    const Case cases[] = {
        {QStringLiteral("dlgfind"), {QStringLiteral("peghelp.exe file:zubhelp.htm#dlgfind")}},
        {QString(), {}},
    };
    // The log keeps its lines from case to case, so the expected list grows too: one line after
    // the first dialog, and the same single line after the one without a topic.
    QStringList expected;
    for (const Case& c : cases) {
        DialogConvention convention;
        convention.helpTopic = c.topic;
        FullScreenDialog dialog(QStringLiteral("Find"), convention, m_window.get());
        test::OnDialog<FullScreenDialog>([](FullScreenDialog* shown) {
            QTest::keyClick(shown, Qt::Key_F1);
            // Queued, so the dialog closes only after anything the key press has already posted to
            // it.
            QMetaObject::invokeMethod(
                shown, [shown] { shown->EndDialog(0); }, Qt::QueuedConnection);
        });
        dialog.Exec();
        QCoreApplication::processEvents();
        expected += c.lines;
        EXPECT_EQ(log.Lines(), expected);
    }
    // The dialogs keep F1 to themselves, even the one with no topic; the window behind is not
    // asked.
    EXPECT_EQ(m_window->helpRequests, 0);
}

TEST_F(DialogTest, MessageBoxAnswersWithThePressedButton) {
    struct Case {
        MessageBoxButtons buttons;
        MessageBoxIcon icon;
        int press;
    };
    const Case cases[] = {
        {MessageBoxButtons::Ok, MessageBoxIcon::Stop, kIdOk},
        {MessageBoxButtons::YesNo, MessageBoxIcon::Exclamation, kIdYes},
        {MessageBoxButtons::YesNo, MessageBoxIcon::Question, kIdNo},
        {MessageBoxButtons::Ok, MessageBoxIcon::None, kIdOk},
    };
    // The label named "icon" must exist exactly when the box has an icon. A button the box lacks
    // is reported as null, so each case checks both the buttons it should have and those it should
    // not.
    for (const Case& c : cases) {
        bool seen = false;
        test::OnMessageBox([&](MessageBoxWidget* box) {
            seen = true;
            EXPECT_EQ(box->Caption(), QStringLiteral("Confirm Key Delete"));
            EXPECT_EQ(box->Text(), QStringLiteral("Are you sure?"));
            EXPECT_EQ(box->Icon(), c.icon);
            EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("icon")) != nullptr,
                      c.icon != MessageBoxIcon::None);
            EXPECT_TRUE(m_screen->rect().contains(box->geometry()));
            EXPECT_EQ(box->Button(kIdOk) != nullptr, c.buttons == MessageBoxButtons::Ok);
            EXPECT_EQ(box->Button(kIdYes) != nullptr, c.buttons == MessageBoxButtons::YesNo);
            QTest::mouseClick(box->Button(c.press), Qt::LeftButton);
        });
        EXPECT_EQ(ShowMessageBox(m_window.get(), QStringLiteral("Are you sure?"),
                                 QStringLiteral("Confirm Key Delete"), c.buttons, c.icon),
                  c.press);
        EXPECT_TRUE(seen);
        // An answered box must no longer be the screen's active one by the time the call returns.
        EXPECT_EQ(m_screen->ActiveMessageBox(), nullptr);
    }
}

TEST_F(DialogTest, EscapeAnswersAMessageBoxAsItsLastButton) {
    struct Case {
        MessageBoxButtons buttons;
        int answer;
    };
    // The last button stands for the cautious answer: No where there is a choice, OK where it is
    // the only button.
    for (const Case& c :
         {Case{MessageBoxButtons::YesNo, kIdNo}, Case{MessageBoxButtons::Ok, kIdOk}}) {
        test::OnMessageBox([](MessageBoxWidget* box) {
            // Unanswered, the box ends with -1 instead of waiting for ever.
            QTimer::singleShot(2000, box, [box] { box->Done(-1); });
            // The key goes to the widget with the focus, as typing would, and to the box itself
            // only if nothing has it.
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus != nullptr ? focus : box, Qt::Key_Escape);
        });
        EXPECT_EQ(ShowMessageBox(m_window.get(), QStringLiteral("Are you sure?"),
                                 QStringLiteral("Confirm Value Delete"), c.buttons,
                                 MessageBoxIcon::Exclamation),
                  c.answer);
    }
}

TEST_F(DialogTest, EscapePressesTheCancelButtonOnlyWhereThereIsOne) {
    DialogConvention plain;
    plain.doneButton = false;
    FullScreenDialog dialog(QStringLiteral("Favorites"), plain, m_window.get());
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    // Marks the button as the dialog's cancel control; a new QPushButton has been given no control
    // id.
    SetControlId(cancel, kIdCancel);
    int cancelled = 0;
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        ++cancelled;
        // 5 can come only from the button and -1 only from the timer, so the result tells which of
        // them ended the dialog.
        dialog.EndDialog(5);
    });
    auto* field = new QLineEdit(&dialog);
    test::OnDialog<FullScreenDialog>([&](FullScreenDialog*) {
        QTimer::singleShot(2000, &dialog, [&dialog] { dialog.EndDialog(-1); });
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.Exec(), 5);
    EXPECT_EQ(cancelled, 1);

    // Disabled, or absent: Escape does nothing.
    cancel->setEnabled(false);
    bool open = false;
    test::OnDialog<FullScreenDialog>([&](FullScreenDialog* shown) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        // Gives a posted effect of Escape the chance to close the dialog before its state is read.
        QApplication::processEvents();
        open = shown->IsRunning();
        shown->EndDialog(9);
    });
    EXPECT_EQ(dialog.Exec(), 9);
    EXPECT_TRUE(open);
    // Still the one press from the first run: Escape must not click a disabled button.
    EXPECT_EQ(cancelled, 1);
}

// Return and Space press the button with the focus; Return takes the default one only when no
// button has it. Tab goes round the box's own buttons.
TEST_F(DialogTest, KeysAnswerAMessageBoxWithTheFocusedButton) {
    using test::Key;
    struct Case {
        MessageBoxButtons buttons;
        std::vector<test::Stroke> keys;
        int answer;
    };
    // The focus starts on Yes. One Tab moves it to No, two bring it round to Yes again, three to
    // No, and Backtab from Yes wraps to No. With a lone OK button, Tab has nowhere else to go.
    const Case cases[] = {
        {MessageBoxButtons::YesNo, {Key(Qt::Key_Return)}, kIdYes},
        {MessageBoxButtons::YesNo, {Key(Qt::Key_Tab), Key(Qt::Key_Return)}, kIdNo},
        {MessageBoxButtons::YesNo, {Key(Qt::Key_Tab), Key(Qt::Key_Enter)}, kIdNo},
        {MessageBoxButtons::YesNo, {Key(Qt::Key_Tab), Key(Qt::Key_Space)}, kIdNo},
        {MessageBoxButtons::YesNo, {Key(Qt::Key_Space)}, kIdYes},
        {MessageBoxButtons::YesNo, {Key(Qt::Key_Backtab), Key(Qt::Key_Return)}, kIdNo},
        {MessageBoxButtons::YesNo,
         {Key(Qt::Key_Tab), Key(Qt::Key_Tab), Key(Qt::Key_Return)},
         kIdYes},
        {MessageBoxButtons::YesNo,
         {Key(Qt::Key_Tab), Key(Qt::Key_Tab), Key(Qt::Key_Tab), Key(Qt::Key_Return)},
         kIdNo},
        {MessageBoxButtons::Ok, {Key(Qt::Key_Tab), Key(Qt::Key_Return)}, kIdOk},
    };
    for (const Case& c : cases) {
        // 0 stands for "not answered yet"; the wait below relies on every real answer being
        // different from it.
        int answer = 0;
        // Opened from a timer, the box comes up during the wait below, by which time the handler
        // has been registered.
        QTimer::singleShot(0, m_window.get(), [&] {
            answer = ShowMessageBox(m_window.get(), QStringLiteral("Are you sure?"),
                                    QStringLiteral("Confirm Value Delete"), c.buttons,
                                    MessageBoxIcon::Exclamation);
        });
        test::OnMessageBox([&](MessageBoxWidget*) { test::PressKeys(c.keys); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer != 0; }))
            << test::Describe(c.keys).toStdString();
        EXPECT_EQ(answer, c.answer) << test::Describe(c.keys).toStdString();
    }
}

// In a dialog Return presses the push button that has the focus, else the default button,
// whichever control has the focus.
TEST_F(DialogTest, ReturnInADialogPressesTheFocusedOrTheDefaultButton) {
    DialogConvention plain;
    // With Done switched off, only the two push buttons lead out of the dialog.
    plain.doneButton = false;
    FullScreenDialog dialog(QStringLiteral("Find"), plain, m_window.get());
    auto* field = new QLineEdit(&dialog);
    // No layout manages this dialog, so each control is placed by hand.
    field->setGeometry(5, 30, 100, 20);
    auto* box = new QCheckBox(QStringLiteral("Keys"), &dialog);
    box->setGeometry(5, 55, 100, 20);
    auto* ok = new QPushButton(QStringLiteral("Find Next"), &dialog);
    ok->setGeometry(5, 80, 60, 20);
    // The default button answers for the controls that are not push buttons; Cancel answers for
    // itself when it has the focus.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setGeometry(70, 80, 60, 20);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] { dialog.EndDialog(1); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] { dialog.EndDialog(2); });
    struct Case {
        QWidget* focus;
        Qt::Key key;
        int result;
    };
    // Return in the field or on the check box gives the default's 1; on Cancel, Return and Space
    // both give its own 2. Key_Enter is the keypad's key and has to act like Return.
    for (const Case& c : {Case{field, Qt::Key_Return, 1}, Case{box, Qt::Key_Return, 1},
                          Case{cancel, Qt::Key_Return, 2}, Case{cancel, Qt::Key_Space, 2},
                          Case{ok, Qt::Key_Return, 1}, Case{field, Qt::Key_Enter, 1}}) {
        test::OnDialog<FullScreenDialog>([&](FullScreenDialog* shown) {
            QTimer::singleShot(2000, shown, [shown] { shown->EndDialog(-1); });
            c.focus->setFocus();
            test::PressKeys({test::Key(c.key)});
        });
        EXPECT_EQ(dialog.Exec(), c.result) << c.focus->metaObject()->className() << " " << c.key;
    }
}

// A dialog whose only way out is Done (About) is left with Return as with Done.
TEST_F(DialogTest, WithoutButtonsReturnIsDone) {
    FullScreenDialog dialog(QStringLiteral("About Zubrel Registry Editor"), About(),
                            m_window.get());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        test::OnDialog<FullScreenDialog>([&](FullScreenDialog* shown) {
            QTimer::singleShot(2000, shown, [shown] { shown->EndDialog(-1); });
            test::PressKeys({test::Key(key)});
        });
        // 1 is also what a click on Done returns, so a caller cannot tell the two ways out apart.
        EXPECT_EQ(dialog.Exec(), 1) << key;
    }
}

// The focused push button is drawn with a frame as soon as it has the focus, before any key.
TEST_F(DialogTest, FocusedPushButtonShowsItsFocusFrame) {
    auto* first = new QPushButton(QStringLiteral("Yes"), m_window.get());
    auto* second = new QPushButton(QStringLiteral("No"), m_window.get());
    first->setGeometry(10, 10, 60, 24);
    second->setGeometry(80, 10, 60, 24);
    first->show();
    second->show();
    // The focus is first parked on the other button, so the picture of this one is surely taken
    // without it.
    second->setFocus(Qt::OtherFocusReason);
    const QImage unfocused = first->grab().toImage();
    // The reason given is not a Tab or shortcut one, so a style that draws the frame only after
    // keyboard navigation would leave both pictures alike.
    first->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_NE(first->grab().toImage(), unfocused);
}

TEST_F(DialogTest, MessageBoxTakesTheInputUntilAnswered) {
    auto* button = new QPushButton(QStringLiteral("Behind"), m_window.get());
    // The button fills the whole client area, so a point near its corner lies on it and clear of
    // the box.
    button->setGeometry(0, 0, 240, 268);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    test::OnMessageBox([&](MessageBoxWidget* box) {
        // Translated into the screen's coordinates, which childAt and the box's geometry are both
        // compared in.
        const QPoint outside = m_screen->mapFromGlobal(button->mapToGlobal(QPoint(5, 5)));
        ASSERT_FALSE(box->geometry().contains(outside));
        // The click goes to whatever lies on top at that point, as a real one would; sent straight
        // to the button it would bypass anything laid over it.
        QTest::mouseClick(m_screen->childAt(outside), Qt::LeftButton);
        // Yes has the focus when the box opens, so Return answers with it, and the earlier click
        // outside must not have moved that focus or ended the box.
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(
        ShowMessageBox(m_window.get(), QStringLiteral("Finished"), QStringLiteral("Exporting"),
                       MessageBoxButtons::YesNo, MessageBoxIcon::None),
        kIdYes);
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace zubrel::platform::ui
