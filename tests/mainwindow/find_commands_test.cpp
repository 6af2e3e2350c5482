// The Find dialog, the find bar and Find Next, used as a person uses them: Tools, "Find...",
// typing, ticking, the bar's buttons, the end-of-search message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "editor_fixture.h"
#include "mainwindow/layout.h"
#include "platform/ui/device_screen.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/soft_input_panel.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/theme.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "search/find_bar.h"
#include "search/find_dialog.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using platform::ui::DeviceScreen;
using platform::ui::MessageBoxWidget;
using registry::REG_BINARY;
using registry::REG_DWORD;
using registry::REG_EXPAND_SZ;
using registry::REG_SZ;
using registry::RootKey;
using search::FindBar;
using search::FindDialog;
using namespace resources;

const QString kEndOfSearch = QStringLiteral(
    "Finished searching through the registry.\r\n\r\nStart the search again from \"My Device\" "
    "to search the whole registry.");

// What a message box showed, and whether the wait cursor was still up behind it.
struct Box {
    QString caption;
    QString text;
    platform::ui::MessageBoxIcon icon = platform::ui::MessageBoxIcon::Stop;
    platform::ui::MessageBoxButtons buttons = platform::ui::MessageBoxButtons::YesNo;
    bool waitCursor = false;
};

class FindCommandsTest : public EditorTest {
  protected:
    // The registry's own order is newest first, so each list is made from its last item up.
    void SetUp() override {
        EditorTest::SetUp();
        m_registry.CreateSettingsKey();
        m_registry.SetValue(RootKey::HKEY_CLASSES_ROOT, u"\\.first", u"Content", REG_SZ,
                            Utf16(u"text/plain"));
        m_registry.CreateKey(RootKey::HKEY_CURRENT_USER, u"\\Software\\ANeedle");
        m_registry.CreateKey(RootKey::HKEY_CURRENT_USER, u"\\Software\\ZNeedle");
        m_registry.CreateKey(RootKey::HKEY_LOCAL_MACHINE, u"\\needle");
        m_registry.CreateKey(RootKey::HKEY_LOCAL_MACHINE, u"\\Drivers\\NeedleDriver");
        const std::u16string viewer = u"\\Apps\\Viewer";
        m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, viewer, u"Plain", REG_SZ,
                            Utf16(u"has abc"));
        m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, viewer, u"Path", REG_EXPAND_SZ,
                            Utf16(u"%abc%\\x"));
        m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, viewer, u"Binary", REG_BINARY,
                            Utf16(u"abc"));
        m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, viewer, u"ABC", REG_SZ, Utf16(u"nothing"));
        m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, viewer, u"xabcx", REG_DWORD, Word(1));
        m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, viewer, u"", REG_SZ, Utf16(u"no"));
    }

    FindBar* Bar() { return qobject_cast<FindBar*>(Window().FindBar()); }

    // Tools, "Find...", then `work` fills in the dialog and presses one of its buttons. Returns
    // once the command, with any Find Next and message box it ran, is over.
    void FindFromToolsMenu(const std::function<void(FindDialog*)>& work) {
        bool worked = false;
        test::OnPopupMenu([&](QMenu* menu) {
            test::OnDialog<FindDialog>([&](FindDialog* dialog) {
                // Keys and taps reach a control only while the device screen is active.
                EXPECT_TRUE(
                    QTest::qWaitFor([] { return DeviceScreen::Current()->isActiveWindow(); }));
                work(dialog);
                worked = true;
            });
            EXPECT_TRUE(test::TapMenuItem(menu, kCmdFind));
        });
        Window().GetMenuBar()->OpenPopup(kToolsButtonId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return worked; }));
        Settle();
    }

    // Ticks or clears a check box with a tap on its square.
    static void SetTicked(QCheckBox* box, bool ticked) {
        if (box->isChecked() != ticked) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        }
        EXPECT_EQ(box->isChecked(), ticked) << box->text().toStdString();
    }

    // Replaces the field's text by typing, as on a keyboard.
    static void TypeFindText(FindDialog* dialog, const QString& text) {
        QTest::keyClick(dialog->FindWhat(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog->FindWhat(), Qt::Key_Delete);
        QTest::keyClicks(dialog->FindWhat(), text);
    }

    void Tap(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        Settle();
    }

    // The next message box is noted and answered OK.
    void ExpectMessageBox(Box& seen) {
        test::OnMessageBox([&seen](MessageBoxWidget* box) {
            seen = Box{box->Caption(), box->Text(), box->Icon(), box->Buttons(),
                       QGuiApplication::overrideCursor() != nullptr};
            QTest::mouseClick(box->Button(platform::ui::kIdOk), Qt::LeftButton);
        });
    }

    QString SelectedPath() { return StatusText(); }
    QString FocusedRowName() {
        const std::optional<int> row = Values().FocusedRow();
        return row ? QString::fromStdU16String(Values().RowName(*row)) : QStringLiteral("<none>");
    }
};

TEST_F(FindCommandsTest, FindTypedAndConfirmedMakesTheBarAndSelectsTheKeyInRegistryOrder) {
    Start();
    const QRect listWithoutBar = Values().geometry();
    FindFromToolsMenu([&](FindDialog* dialog) {
        EXPECT_EQ(QApplication::focusWidget(), dialog->FindWhat());
        EXPECT_EQ(dialog->FindWhat()->text(), QString());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Needle"));
        SetTicked(dialog->KeysBox(), true);
        Tap(dialog->FindNextButton());
    });
    EXPECT_EQ(DeviceScreen::Current()->Foreground(), &Window());
    EXPECT_EQ(Window().SearchFlags(), 1u);
    EXPECT_EQ(Window().FindText(), std::optional<std::u16string>(u"Needle"));
    ASSERT_NE(Bar(), nullptr);
    EXPECT_TRUE(Bar()->isVisible());
    // The worked example of the layout: a 240 x 268 client area, both views, the status bar.
    EXPECT_EQ(Bar()->geometry(), QRect(-1, 239, 242, 30));
    EXPECT_EQ(Window().Status()->geometry(), QRect(0, 217, 240, 22));
    EXPECT_EQ(Values().geometry(), QRect(-1, 113, 242, 106));
    EXPECT_NE(Values().geometry(), listWithoutBar);

    // ZNeedle was made last, so the registry lists it before ANeedle; "needle" differs in case.
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKCU\\Software\\ZNeedle"));
    EXPECT_TRUE(Tree().hasFocus());
    EXPECT_EQ(Values().FocusedRow(), std::nullopt);

    Tap(Bar()->FindNextButton());
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKCU\\Software\\ANeedle"));
    Tap(Bar()->FindNextButton());
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKLM\\Drivers\\NeedleDriver"));
    EXPECT_TRUE(Tree().hasFocus());

    Box box;
    ExpectMessageBox(box);
    Tap(Bar()->FindNextButton());
    EXPECT_EQ(box.text, kEndOfSearch);
    EXPECT_EQ(box.caption, QStringLiteral("Zubrel Registry Editor"));
    EXPECT_EQ(box.icon, platform::ui::MessageBoxIcon::None);
    EXPECT_EQ(box.buttons, platform::ui::MessageBoxButtons::Ok);
    EXPECT_TRUE(box.waitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKLM\\Drivers\\NeedleDriver"));
    EXPECT_EQ(Window().FindBar(), Bar());
}

// After a value match the row has the focus, so the next search goes on after it in the same key;
// names are matched with case, data only of the two string types.
TEST_F(FindCommandsTest, FindNextStepsFromValueToValueAfterTheFocusedRow) {
    m_registry.SetSetting(u"LastKey", REG_SZ, Utf16(u"\\HKEY_LOCAL_MACHINE\\Apps\\Viewer"));
    Start();
    Values().setFocus();
    QTest::keyClick(&Values(), Qt::Key_Home);
    ASSERT_EQ(FocusedRowName(), QString());  // the unnamed value, first in the list

    FindFromToolsMenu([&](FindDialog* dialog) {
        TypeFindText(dialog, QStringLiteral("abc"));
        SetTicked(dialog->ValuesBox(), true);
        SetTicked(dialog->DataBox(), true);
        Tap(dialog->FindNextButton());
    });
    const QString viewer = QStringLiteral("\\HKLM\\Apps\\Viewer");
    EXPECT_EQ(SelectedPath(), viewer);
    EXPECT_EQ(FocusedRowName(), QStringLiteral("xabcx"));
    EXPECT_TRUE(Values().hasFocus());
    EXPECT_TRUE(Values().currentItem()->isSelected());

    for (const char* next : {"Path", "Plain"}) {
        Tap(Bar()->FindNextButton());
        EXPECT_EQ(SelectedPath(), viewer);
        EXPECT_EQ(FocusedRowName(), QString::fromLatin1(next));
        EXPECT_TRUE(Values().hasFocus());
    }
    Box box;
    ExpectMessageBox(box);
    Tap(Bar()->FindNextButton());
    EXPECT_EQ(box.text, kEndOfSearch);
    EXPECT_EQ(FocusedRowName(), QStringLiteral("Plain"));
}

// Every value of a key is searched, whole: one over 4096 bytes is found by text past its 4096th
// byte, the values after it are found too, and text with an odd last byte is found as the list
// shows it; the search steps from one to the next in the registry's order.
TEST_F(FindCommandsTest, FindNextSearchesEveryValueWhole) {
    const std::u16string key = u"\\Big";
    m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, key, u"Odd", REG_SZ,
                        {0x6E, 0, 0x65, 0, 0x65, 0, 0x64, 0, 0x6C, 0, 0x65});
    m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, key, u"After", REG_SZ, Utf16(u"a needle"));
    m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, key, u"Huge", REG_SZ,
                        Utf16(std::u16string(3000, u'x') + u"needle"));
    m_registry.SetValue(RootKey::HKEY_LOCAL_MACHINE, key, std::u16string(300, u'n'), REG_SZ,
                        Utf16(u"x"));
    m_registry.SetSetting(u"LastKey", REG_SZ, Utf16(u"\\HKEY_LOCAL_MACHINE\\Big"));
    Start();
    ASSERT_EQ(RowNames(), QStringList({"After", "Huge", QString(300, 'n'), "Odd"}));
    FindFromToolsMenu([&](FindDialog* dialog) {
        TypeFindText(dialog, QStringLiteral("needle"));
        SetTicked(dialog->KeysBox(), false);
        SetTicked(dialog->ValuesBox(), false);
        SetTicked(dialog->DataBox(), true);
        Tap(dialog->FindNextButton());
    });
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKLM\\Big"));
    EXPECT_EQ(FocusedRowName(), QStringLiteral("Huge"));
    for (const char* next : {"After", "Odd"}) {
        Tap(Bar()->FindNextButton());
        EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKLM\\Big"));
        EXPECT_EQ(FocusedRowName(), QString::fromLatin1(next));
    }
}

// The unnamed value is a value like any other: with it focused, Find Next goes on past it rather
// than finding it again and again.
TEST_F(FindCommandsTest, FindNextFromTheUnnamedValueGoesOnPastIt) {
    m_registry.SetSetting(u"LastKey", REG_SZ, Utf16(u"\\HKEY_LOCAL_MACHINE\\Apps\\Viewer"));
    Start();
    Values().setFocus();
    QTest::keyClick(&Values(), Qt::Key_Home);
    ASSERT_EQ(FocusedRowName(), QString());
    FindFromToolsMenu([&](FindDialog* dialog) {
        SetTicked(dialog->ValuesBox(), true);
        Tap(dialog->FindNextButton());
    });
    EXPECT_EQ(FocusedRowName(), QStringLiteral("xabcx"));
    Tap(Bar()->FindNextButton());
    EXPECT_EQ(FocusedRowName(), QStringLiteral("ABC"));
}

TEST_F(FindCommandsTest, OptionsReopensTheDialogWithTheCurrentChoicesAndKeepsOneBar) {
    Start();
    FindFromToolsMenu([&](FindDialog* dialog) {
        TypeFindText(dialog, QStringLiteral("zneedle"));
        SetTicked(dialog->KeysBox(), true);
        SetTicked(dialog->WholeStringBox(), true);
        Tap(dialog->FindNextButton());
    });
    ASSERT_NE(Bar(), nullptr);
    // Whole-string matching ignores case and wants the whole name.
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKCU\\Software\\ZNeedle"));
    FindBar* firstBar = Bar();
    const QRect barPlace = Bar()->geometry();

    bool seen = false;
    test::OnDialog<FindDialog>([&](FindDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->FindWhat()->text(), QStringLiteral("zneedle"));
        EXPECT_TRUE(dialog->KeysBox()->isChecked());
        EXPECT_FALSE(dialog->ValuesBox()->isChecked());
        EXPECT_FALSE(dialog->DataBox()->isChecked());
        EXPECT_TRUE(dialog->WholeStringBox()->isChecked());
        SetTicked(dialog->WholeStringBox(), false);
        TypeFindText(dialog, QStringLiteral("Needle"));
        // Enter in the field confirms, as the Find Next button does.
        QTest::keyClick(dialog->FindWhat(), Qt::Key_Return);
    });
    Tap(Bar()->OptionsButton());
    EXPECT_TRUE(seen);
    // Find Next ran at once from the selection, now with substring matching.
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKCU\\Software\\ANeedle"));
    EXPECT_EQ(Window().SearchFlags(), 1u);
    EXPECT_EQ(Bar(), firstBar);
    EXPECT_EQ(Window().findChildren<FindBar*>().size(), 1);
    EXPECT_EQ(Bar()->geometry(), barPlace);
}

TEST_F(FindCommandsTest, CancelChangesNothingAndSearchesNothing) {
    m_registry.SetSetting(u"FindFlags", REG_BINARY, Word(0x12));
    m_registry.SetSetting(u"FindString", REG_SZ, Utf16(u"keep"));
    Start();
    const QRect listPlace = Values().geometry();
    bool boxShown = false;
    test::OnMessageBox([&](MessageBoxWidget* box) {
        boxShown = true;
        box->Done(platform::ui::kIdOk);
    });
    FindFromToolsMenu([&](FindDialog* dialog) {
        EXPECT_EQ(dialog->FindWhat()->text(), QStringLiteral("keep"));
        EXPECT_FALSE(dialog->KeysBox()->isChecked());
        EXPECT_TRUE(dialog->ValuesBox()->isChecked());
        QTest::keyClicks(dialog->FindWhat(), QStringLiteral("er"));
        SetTicked(dialog->KeysBox(), true);
        Tap(dialog->CancelButton());
    });
    EXPECT_EQ(Window().SearchFlags(), 0x12u);
    EXPECT_EQ(Window().FindText(), std::optional<std::u16string>(u"keep"));
    EXPECT_EQ(Window().FindBar(), nullptr);
    EXPECT_EQ(Tree().SelectedNode(), Tree().TopNode());
    EXPECT_EQ(Values().geometry(), listPlace);
    QTest::qWait(50);
    EXPECT_FALSE(boxShown);
    Exit();
    EXPECT_EQ(m_registry.Setting(u"FindFlags"), (StoredValue{REG_BINARY, Word(0x12)}));
    EXPECT_EQ(m_registry.Setting(u"FindString"), (StoredValue{REG_SZ, Utf16(u"keep")}));
}

// Held down: a white X on black; otherwise a black X on a light grey, black-outlined box.
TEST_F(FindCommandsTest, CloseButtonLooksPressedWhileHeldAndClosesTheBar) {
    Start();
    const QRect listWithoutBar = Values().geometry();
    FindFromToolsMenu([&](FindDialog* dialog) { Tap(dialog->CancelButton()); });
    EXPECT_EQ(Window().FindBar(), nullptr);
    Command(kCmdCloseFindBar);  // no bar: nothing happens

    FindFromToolsMenu([&](FindDialog* dialog) {
        SetTicked(dialog->KeysBox(), true);
        TypeFindText(dialog, QStringLiteral("Needle"));
        Tap(dialog->FindNextButton());
    });
    ASSERT_NE(Bar(), nullptr);
    search::FindBarCloseButton* close = Bar()->CloseButton();
    const int g = search::FindBarCloseButton::kGlyphOffset;
    struct Pixel {
        const char* what;
        QPoint at;
        QColor released;
        QColor pressed;
    };
    const QColor grey = platform::ui::WindowBackgroundColor();
    const Pixel pixels[] = {
        {"outline", {0, 0}, Qt::black, Qt::black},
        {"box", {2, 2}, grey, Qt::black},
        {"glyph margin", {g, g}, Qt::white, Qt::black},
        {"glyph centre", {g + 5, g + 5}, Qt::black, Qt::white},
        {"glyph corner stroke", {g + 1, g + 1}, Qt::black, Qt::white},
        {"glyph ground", {g + 5, g + 1}, Qt::white, Qt::black},
    };
    const QImage released = close->grab().toImage();
    QTest::mousePress(close, Qt::LeftButton);
    const QImage pressed = close->grab().toImage();
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(released.pixelColor(p.at), p.released);
        EXPECT_EQ(pressed.pixelColor(p.at), p.pressed);
    }
    EXPECT_NE(Window().FindBar(), nullptr);
    QTest::mouseRelease(close, Qt::LeftButton);
    Settle();
    EXPECT_EQ(Window().FindBar(), nullptr);
    Settle();
    EXPECT_TRUE(Window().findChildren<FindBar*>().isEmpty());
    EXPECT_EQ(Values().geometry(), listWithoutBar);
    // Closing keeps the choices; the next confirmed dialog makes a new bar.
    EXPECT_EQ(Window().SearchFlags(), 1u);
    FindFromToolsMenu([&](FindDialog* dialog) { Tap(dialog->FindNextButton()); });
    EXPECT_NE(Bar(), nullptr);
}

TEST_F(FindCommandsTest, FlagBitsAboveTheFourSurviveAndTheChoicesAreSavedAtExit) {
    m_registry.SetSetting(u"FindFlags", REG_BINARY, Word(0xA0000004));
    m_registry.SetSetting(u"FindString", REG_SZ, Utf16(u"old"));
    Start();
    FindFromToolsMenu([&](FindDialog* dialog) {
        EXPECT_EQ(dialog->FindWhat()->text(), QStringLiteral("old"));
        EXPECT_TRUE(dialog->DataBox()->isChecked());
        SetTicked(dialog->DataBox(), false);
        SetTicked(dialog->KeysBox(), true);
        SetTicked(dialog->WholeStringBox(), true);
        TypeFindText(dialog, QStringLiteral("NEEDLEDRIVER"));
        Tap(dialog->FindNextButton());
    });
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKLM\\Drivers\\NeedleDriver"));
    Exit();
    EXPECT_EQ(m_registry.Setting(u"FindFlags"), (StoredValue{REG_BINARY, Word(0xA0000009)}));
    EXPECT_EQ(m_registry.Setting(u"FindString"), (StoredValue{REG_SZ, Utf16(u"NEEDLEDRIVER")}));
}

// An empty field is an empty find text, not none: it occurs in every candidate.
TEST_F(FindCommandsTest, EmptyFindTextMatchesTheFirstCandidateAndIsSavedAsJustItsNul) {
    Start();
    FindFromToolsMenu([&](FindDialog* dialog) {
        SetTicked(dialog->ValuesBox(), true);
        Tap(dialog->FindNextButton());
    });
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKCR\\.first"));
    EXPECT_EQ(FocusedRowName(), QStringLiteral("Content"));
    EXPECT_TRUE(Values().hasFocus());
    EXPECT_EQ(Window().FindText(), std::optional<std::u16string>(u""));
    Exit();
    EXPECT_EQ(m_registry.Setting(u"FindString"), (StoredValue{REG_SZ, {0, 0}}));
}

TEST_F(FindCommandsTest, NothingToLookAtEndsWithTheMessage) {
    Start();
    Box box;
    ExpectMessageBox(box);
    FindFromToolsMenu([&](FindDialog* dialog) {
        TypeFindText(dialog, QStringLiteral("Needle"));
        Tap(dialog->FindNextButton());
    });
    EXPECT_EQ(box.text, kEndOfSearch);
    EXPECT_EQ(Tree().SelectedNode(), Tree().TopNode());
    EXPECT_NE(Bar(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The dialog's look and its help topic; typed on the input panel, whose Enter confirms and which
// goes down when the dialog ends. The bar's help is the general topic.
TEST_F(FindCommandsTest, DialogLookPanelTypingAndHelpTopics) {
    test::LaunchLog log;
    Start();
    FindFromToolsMenu([&](FindDialog* dialog) {
        DeviceScreen* screen = DeviceScreen::Current();
        EXPECT_EQ(screen->TitleLabel()->text(), QStringLiteral("Find"));
        EXPECT_FALSE(screen->DoneButton()->isVisible());
        ASSERT_NE(dialog->TitleLabel(), nullptr);
        EXPECT_EQ(dialog->TitleLabel()->text(), QStringLiteral("Find"));
        EXPECT_EQ(dialog->TitleLabel()->palette().color(QPalette::WindowText),
                  platform::ui::ActiveCaptionColor());
        EXPECT_EQ(dialog->Notes()->text(),
                  QStringLiteral("Find release notes:\r\n- Substring search is case sensitive.\r\n"
                                 "- Whole string search is case insensitive.\r\n- Search is "
                                 "performed based on the real registry order (not alphabetical "
                                 "order)."));
        QTest::keyClick(dialog, Qt::Key_F1);
        QApplication::processEvents();

        SetTicked(dialog->KeysBox(), true);
        QTest::mouseClick(dialog->FindWhat(), Qt::LeftButton);
        QTest::mouseClick(screen->InputPanelButton(), Qt::LeftButton);
        ASSERT_TRUE(platform::ui::IsInputPanelUp());
        for (const char* key : {"Shift", "n", "e", "e", "d", "l", "e", "Enter"}) {
            QAbstractButton* button = screen->InputPanel()->Key(QString::fromLatin1(key));
            ASSERT_NE(button, nullptr) << key;
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    EXPECT_FALSE(platform::ui::IsInputPanelUp());
    EXPECT_EQ(Window().FindText(), std::optional<std::u16string>(u"Needle"));
    EXPECT_EQ(SelectedPath(), QStringLiteral("\\HKCU\\Software\\ZNeedle"));

    // The panel goes down when the dialog opens, and when it is cancelled.
    platform::ui::ShowInputPanel();
    bool lowered = false;
    test::OnDialog<FindDialog>([&](FindDialog* dialog) {
        lowered = !platform::ui::IsInputPanelUp();
        platform::ui::ShowInputPanel();
        Tap(dialog->CancelButton());
    });
    Tap(Bar()->OptionsButton());
    EXPECT_TRUE(lowered);
    EXPECT_FALSE(platform::ui::IsInputPanelUp());

    QTest::keyClick(&Tree(), Qt::Key_F1);
    Settle();
    EXPECT_EQ(log.Lines(), QStringList({"peghelp.exe file:zubhelp.htm#dlgfind",
                                        "peghelp.exe file:zubhelp.htm#MAIN_CONTENTS"}));
}

// The strip is 138 x 15 dialog units; its controls are placed in those units.
TEST_F(FindCommandsTest, BarControlsSitAtTheirDialogUnits) {
    Start();
    Box box;
    ExpectMessageBox(box);
    FindFromToolsMenu([&](FindDialog* dialog) { Tap(dialog->FindNextButton()); });
    ASSERT_NE(Bar(), nullptr);
    const platform::ui::DialogUnits& units = Bar()->Units();
    EXPECT_EQ(Bar()->FindNextButton()->text(), QStringLiteral("Find Next"));
    EXPECT_EQ(Bar()->OptionsButton()->text(), QStringLiteral("Options"));
    EXPECT_EQ(Bar()->FindNextButton()->geometry(), units.Rect(2, 2, 42, 12));
    EXPECT_EQ(Bar()->OptionsButton()->geometry(), units.Rect(45, 2, 42, 12));
    EXPECT_EQ(Bar()->CloseButton()->geometry(), units.Rect(124, 2, 12, 12));
    // The close button ends inside the strip that the layout gives the bar.
    EXPECT_LE(Bar()->CloseButton()->geometry().right(), Bar()->width() - 1);
    EXPECT_LE(Bar()->CloseButton()->geometry().bottom(), Bar()->height() - 1);
    EXPECT_GE(Bar()->CloseButton()->width(), search::FindBarCloseButton::kGlyphOffset + 11);
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
