// The About dialog and the import confirmation, reached as a person reaches them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <cstdio>
#include <string>

#include "dialogs/about_dialog.h"
#include "dialogs/import_confirmation.h"
#include "editor_fixture.h"
#include "platform/files/file_dialog.h"
#include "platform/ui/control_id.h"
#include "platform/ui/menu_bar.h"
#include "resources/command_ids.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"
#include "ui_test_support.h"

namespace zubrel::dialogs {
namespace {

using mainwindow::testing::EditorTest;
using namespace resources;

// Drives the dialogs inside a running editor with real clicks and key presses. A test first hands
// test::OnDialog a handler, then makes the call that opens the dialog; the handler inspects the
// dialog and must also end it, or the opening call would not come back. Handlers write their
// findings to locals of the test, which are checked afterwards and start at the failing value
// where a handler that never ran has to show. Input files come from the test data folder or are
// made in the registry fixture's folder.
QString DataFile(const char* name) {
    return QStringLiteral(ZUBREL_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

// The editor, its session and the test registry come from EditorTest; the helper here needs Start
// to have been called, since it opens the dialog over Window().
class DialogsTest : public EditorTest {
  protected:
    // What the confirmation shows for `path` given as the command line; "No" ends it with 0.
    QString ConfirmationText(const QString& path) {
        QString shown;
        // Starts true so that the check after Run fails if the handler never got to look at the
        // button.
        bool yesEnabled = true;
        test::OnDialog<ImportConfirmation>([&](ImportConfirmation* dialog) {
            shown = dialog->TextBox()->toPlainText();
            yesEnabled = dialog->YesButton()->isEnabled();
            // A click on the disabled Yes button must have no effect, so the dialog has to be
            // running still when No is clicked.
            QTest::mouseClick(dialog->YesButton(), Qt::LeftButton);
            EXPECT_TRUE(dialog->IsRunning());
            QTest::mouseClick(dialog->NoButton(), Qt::LeftButton);
        });
        EXPECT_EQ(ImportConfirmation::Run(QFile::encodeName(path).toStdString(), &Window()), 0);
        EXPECT_FALSE(yesEnabled);
        return shown;
    }
};

TEST_F(DialogsTest, ImportConfirmationShowsTheFileThroughTheAnsiCodePage) {
    const QString folder = m_registry.Folder();
    // The temporary QFile creates the file and closes it again at the end of the statement, which
    // leaves it empty.
    QFile(folder + "/empty.reg").open(QIODevice::WriteOnly);
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    // The confirmation has to come up with no text instead of waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo.reg").constData(), 0600), 0);
    QDir(folder).mkdir("folder.reg");
    QFile large(folder + "/large.reg");
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte more than kImportShowLimit, the smallest size that is over it. Resizing sets the
    // length without building that much text.
    ASSERT_TRUE(large.resize(kImportShowLimit + 1));
    large.close();

    struct Case {
        QString path;
        QString text;
    };
    // The expected texts separate lines with a single "\n", as toPlainText does, whatever line
    // ends the file has. The paths that give no readable text expect an empty box, and the dialog
    // must still open for them and be answered.
    const Case cases[] = {
        {DataFile("regedit4.reg"),
         QString::fromUtf8("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Imported]\n"
                           "\"Owner\"=\"Ren\u00e9\"\n")},
        // UTF-16 text is shown whole: the WinCE flavour without a byte-order mark, the remote
        // flavour after its mark.
        {DataFile("wince.reg"),
         QString::fromUtf8("[HKEY_CURRENT_USER\\Software\\Imported]\n\"Owner\"=\"Ren\u00e9\"\n")},
        {DataFile("remote.reg"),
         QString::fromUtf8(
             "REGEDIT\n[HKEY_CURRENT_USER\\Software\\Imported]\n\"Owner\"=\"Ren\u00e9\"\n")},
        {DataFile("zero_byte.reg"), "REGEDIT4\n[HKEY_CURRENT_USER\\Software]"},
        {folder + "/empty.reg", ""},
        {folder + "/missing.reg", ""},
        {folder + "/fifo.reg", ""},
        {folder + "/folder.reg", ""},
        {folder + "/large.reg", ""},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(ConfirmationText(c.path), c.text);
    }
    // The files shown above name keys under Software, so its absence after all the cases proves
    // that showing a file writes nothing to the registry.
    EXPECT_FALSE(m_registry.KeyExists(registry::RootKey::HKEY_CURRENT_USER, u"\\Software"));
}

TEST_F(DialogsTest, CommandLineConfirmationComesOverTheMainWindowAndImportsNothing) {
    Start();
    bool overMainWindow = false;
    test::OnDialog<ImportConfirmation>([&](ImportConfirmation* dialog) {
        // Two windows with the main one first in the list means that the dialog was added after
        // it, not opened in its place. The result is kept in a local so that a handler that never
        // ran fails the check below.
        overMainWindow = m_session->Screen().Windows().size() == 2 &&
                         m_session->Screen().Windows().front() == &Window();
        EXPECT_EQ(m_session->Screen().TitleLabel()->text(), QStringLiteral("Import registry file"));
        // This dialog is answered by its own buttons, so the screen's Done button stays hidden;
        // the About test expects it to be visible.
        EXPECT_EQ(m_session->Screen().DoneButton()->isVisible(), false);
        QTest::mouseClick(dialog->NoButton(), Qt::LeftButton);
    });
    m_session->ConfirmImport(QFile::encodeName(DataFile("regedit4.reg")).toStdString());
    EXPECT_TRUE(overMainWindow);
    EXPECT_EQ(m_session->Screen().Foreground(), &Window());
    // Being in front is not enough: the tap and the status text it leads to show that the main
    // window takes input again once the dialog is gone.
    TapNode(Node({"HKEY_CURRENT_USER"}));
    EXPECT_EQ(StatusText(), QStringLiteral("\\HKCU"));
    EXPECT_FALSE(m_registry.KeyExists(registry::RootKey::HKEY_CURRENT_USER, u"\\Software"));
}

// A path is the file system's bytes: a Latin-1 name is not UTF-8, yet it is the file's name.
// A path is the file system's bytes: a Latin-1 name is not UTF-8, yet it is the file's name.
TEST_F(DialogsTest, CommandLinePathThatIsNotUtf8OpensTheFileByItsBytes) {
    // The byte E9 would begin a longer sequence in UTF-8, and the dot after it cannot continue
    // one. The dot also ends the hex escape in the literal; a hex digit in its place would be read
    // as part of the escape.
    const std::string path = QFile::encodeName(m_registry.Folder()).toStdString() + "/Ren\xe9.reg";
    // Created through the C library, which takes the name as bytes. A trip through QString could
    // change the byte that this test is about.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("REGEDIT4\r\n", file);
    std::fclose(file);
    Start();
    QString shown;
    test::OnDialog<ImportConfirmation>([&](ImportConfirmation* dialog) {
        shown = dialog->TextBox()->toPlainText();
        QTest::mouseClick(dialog->NoButton(), Qt::LeftButton);
    });
    m_session->ConfirmImport(path);
    EXPECT_EQ(shown, QStringLiteral("REGEDIT4\n"));
}

// Escape, pressed wherever the focus is, does what No or Cancel does; the button is pressed by
// hand when it did not, so that a failure does not hang the test.
TEST_F(DialogsTest, EscapeAnswersNoAndCancel) {
    Start();
    auto escapePresses = [](QWidget* dialog, QAbstractButton* button) {
        // The spy has to be in place before the key is sent, as it counts only the clicks that
        // come after it.
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QWidget* focus = QApplication::focusWidget();
        // The key goes to the widget that has the focus, as it would from a keyboard. If the focus
        // is nowhere or outside the dialog, the dialog itself gets it.
        QTest::keyClick(focus != nullptr && dialog->isAncestorOf(focus) ? focus : dialog,
                        Qt::Key_Escape);
        // Read before the fallback click, which would raise the count itself. Exactly one click is
        // wanted, so a key handled twice fails as well.
        const bool pressed = clicked.count() == 1;
        if (!pressed) {
            button->click();
        }
        return pressed;
    };
    bool answeredNo = false;
    test::OnDialog<ImportConfirmation>([&](ImportConfirmation* dialog) {
        // A text box is the hard case, since it handles keys of its own and could keep Escape from
        // reaching the dialog.
        dialog->TextBox()->setFocus();
        answeredNo = escapePresses(dialog, dialog->NoButton());
    });
    EXPECT_EQ(ImportConfirmation::Run(QFile::encodeName(DataFile("regedit4.reg")).toStdString(),
                                      &Window()),
              0);
    // The 0 from Run does not settle it, because the fallback click on No gives the same result.
    // This flag tells whether Escape did the work.
    EXPECT_TRUE(answeredNo);

    bool cancelled = false;
    test::OnDialog<platform::files::FileDialog>([&](platform::files::FileDialog* dialog) {
        dialog->NameField()->setFocus();
        cancelled = escapePresses(dialog, dialog->CancelButton());
    });
    Command(kCmdImport);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_session->Screen().Foreground() == &Window(); }));
    EXPECT_TRUE(cancelled);

    // The About dialog has only Done: Escape leaves it open.
    bool stillOpen = false;
    test::OnDialog<AboutDialog>([&](AboutDialog* dialog) {
        QTest::keyClick(dialog->TextBox(), Qt::Key_Escape);
        // Lets events that the key may have queued run first, so that a dialog closed with a delay
        // is not mistaken for one that stayed open.
        QApplication::processEvents();
        stillOpen = dialog->IsRunning();
        dialog->PostCommand(platform::ui::kIdOk);
    });
    // 1 is the result of the command posted in the handler; the same value comes back when Done is
    // tapped in the About test.
    EXPECT_EQ(AboutDialog::Run(&Window()), 1);
    EXPECT_TRUE(stillOpen);
}

TEST_F(DialogsTest, ImportItemIsDisabledAndItsCommandOpensTheFileDialog) {
    Start();
    bool importEnabled = true;
    bool seen = false;
    test::OnPopupMenu([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            // Menu actions carry their command id as data, so the item is found without relying on
            // its label or place.
            if (action->data().toUInt() == kCmdImport) {
                importEnabled = action->isEnabled();
                seen = true;
            }
        }
        menu->close();
    });
    Window().GetMenuBar()->OpenPopup(kToolsButtonId);
    // Without this wait for the item to be found, a menu that lacks it would go unnoticed.
    // importEnabled starts true for the same reason.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }));
    EXPECT_FALSE(importEnabled);

    // Cancelled: nothing further.
    QStringList filters;
    test::OnDialog<platform::files::FileDialog>([&](platform::files::FileDialog* dialog) {
        for (int i = 0; i < dialog->FilterList()->count(); ++i) {
            filters.push_back(dialog->FilterList()->itemText(i));
        }
        EXPECT_EQ(dialog->FilterList()->currentIndex(), 0);
        EXPECT_TRUE(dialog->NameField()->text().isEmpty());
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    // The command is sent directly, past the disabled menu item, and still opens the file dialog.
    Command(kCmdImport);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_session->Screen().Foreground() == &Window(); }));
    EXPECT_EQ(filters, QStringList({"Registration Files (*.reg)", "All Files (*.*)"}));
    // A confirmation that followed the cancelled dialog late would appear while things settle, so
    // the foreground window is looked at once more afterwards.
    Settle();
    EXPECT_EQ(m_session->Screen().Foreground(), &Window());

    // A chosen file is shown for confirmation.
    QString shown;
    // Both handlers are set up before the command, because accepting the file dialog leads
    // straight on to the confirmation, which needs its answer waiting.
    test::OnDialog<platform::files::FileDialog>([](platform::files::FileDialog* dialog) {
        dialog->NameField()->setText(DataFile("zero_byte.reg"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    test::OnDialog<ImportConfirmation>([&](ImportConfirmation* dialog) {
        shown = dialog->TextBox()->toPlainText();
        QTest::mouseClick(dialog->NoButton(), Qt::LeftButton);
    });
    Command(kCmdImport);
    // The wait ends when text arrives, so the chosen file must be one that shows some; an empty
    // file would run into the timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringLiteral("REGEDIT4\n[HKEY_CURRENT_USER\\Software]"));
}

TEST_F(DialogsTest, HelpTopicsOfTheDialogs) {
    // Set up before anything is launched, so that the log holds both help calls in order. The
    // final comparison is of the whole list: a missing, extra or swapped launch fails it.
    test::LaunchLog log;
    Start();
    test::OnDialog<ImportConfirmation>([](ImportConfirmation* dialog) {
        QTest::keyClick(dialog, Qt::Key_F1);
        QApplication::processEvents();
        QTest::mouseClick(dialog->NoButton(), Qt::LeftButton);
    });
    m_session->ConfirmImport(QFile::encodeName(DataFile("regedit4.reg")).toStdString());
    test::OnDialog<AboutDialog>([](AboutDialog* dialog) {
        QTest::keyClick(dialog, Qt::Key_F1);
        dialog->PostCommand(platform::ui::kIdOk);
    });
    AboutDialog::Run(&Window());
    EXPECT_EQ(log.Lines(), QStringList({"peghelp.exe file:zubhelp.htm#dlgimportconfirm",
                                        "peghelp.exe file:zubhelp.htm#MAIN_CONTENTS"}));
}

// Taps the down arrow of a text box's scroll bar, line after line to the end: every stop shows
// whole lines only, the top one starting at the top edge, one line further each time.
void ExpectScrollingByWholeLines(QTextEdit* box, int lineHeight) {
    QScrollBar* bar = box->verticalScrollBar();
    EXPECT_EQ(box->viewport()->height() % lineHeight, 0) << "a half-cut line at the bottom";
    // A failed ASSERT returns from this function alone. The calling handler goes on to its next
    // statement, which closes the dialog, so a text too short to scroll does not leave it open.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0) << "opens at the first line";
    // The top of the line under the viewport's top edge, in viewport pixels.
    auto topLineY = [box] { return box->cursorRect(box->cursorForPosition(QPoint(4, 1))).top(); };
    // A thumb dragged between two lines settles on the nearer one.
    bar->setValue(lineHeight + lineHeight / 2 - 1);
    EXPECT_EQ(bar->value(), lineHeight);
    bar->setValue(0);
    // Halfway across the bar and 3 pixels above its bottom end, which is where the arrow is
    // expected to be.
    const QPoint downArrow(bar->width() / 2, bar->height() - 3);
    // The step limit ends the loop if the bar sticks before its maximum; the check after the loop
    // then reports it.
    for (int step = 0; step < 200 && bar->value() < bar->maximum(); ++step) {
        const int before = bar->value();
        QTest::mouseClick(bar, Qt::LeftButton, {}, downArrow);
        QApplication::processEvents();
        SCOPED_TRACE(step);
        EXPECT_GT(bar->value(), before);
        EXPECT_EQ(topLineY(), 0);
    }
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(DialogsTest, TextBoxesScrollByWholeLines) {
    Start();
    test::OnDialog<AboutDialog>([&](AboutDialog* dialog) {
        SCOPED_TRACE("About");
        ExpectScrollingByWholeLines(dialog->TextBox(),
                                    dialog->TextBox()->fontMetrics().lineSpacing());
        dialog->PostCommand(platform::ui::kIdOk);
    });
    AboutDialog::Run(&Window());

    const QString path = m_registry.Folder() + "/long.reg";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Long]\r\n");
    for (int i = 0; i < 40; ++i) {
        // The values grow from nothing at 0 to 117 letters at 39, which gives the box short lines
        // as well as long ones and more of them than it can show at once.
        file.write(QByteArray("\"Value") + QByteArray::number(i) + "\"=\"" +
                   QByteArray(i * 3, 'x') + "\"\r\n");
    }
    // Closing writes out what is still buffered, so the dialog reads the complete file.
    file.close();
    test::OnDialog<ImportConfirmation>([&](ImportConfirmation* dialog) {
        SCOPED_TRACE("Import");
        ExpectScrollingByWholeLines(dialog->TextBox(),
                                    dialog->TextBox()->fontMetrics().lineSpacing());
        QTest::mouseClick(dialog->NoButton(), Qt::LeftButton);
    });
    ImportConfirmation::Run(QFile::encodeName(path).toStdString(), &Window());
}

TEST_F(DialogsTest, AboutShowsTheProgramAndItsLinkOpensTheProductPage) {
    test::LaunchLog log;
    Start();
    bool checked = false;
    test::OnDialog<AboutDialog>([&](AboutDialog* dialog) {
        platform::ui::DeviceScreen& screen = m_session->Screen();
        EXPECT_EQ(screen.TitleLabel()->text(), QStringLiteral("About Zubrel Registry Editor"));
        EXPECT_TRUE(screen.DoneButton()->isVisible());
        ASSERT_NE(dialog->TitleLabel(), nullptr);
        EXPECT_EQ(dialog->TitleLabel()->text(), QStringLiteral("About Zubrel Registry Editor"));
        EXPECT_EQ(platform::ui::FindControl(dialog, kAboutLinkId), dialog->Link());
        EXPECT_EQ(dialog->Link()->text(), QStringLiteral("http://www.zubrel.example/Products"));
        // The resource text ends its lines with "\r\n" while the box gives back "\n", so it is
        // converted before the comparison.
        const std::u16string_view text = FindText(kAboutTextId);
        EXPECT_EQ(dialog->TextBox()->toPlainText(),
                  QString::fromStdU16String(std::u16string(text)).replace("\r\n", "\n"));
        EXPECT_TRUE(dialog->TextBox()->isReadOnly());

        QTest::mouseClick(dialog->Link(), Qt::LeftButton);
        EXPECT_TRUE(dialog->IsRunning());
        EXPECT_EQ(log.Lines(), QStringList{"iexplore.exe http://www.zubrel.example/Products"});
        // Set after the checks, because the ASSERT above leaves the handler early when it fails;
        // the test then sees that the rest was not checked.
        checked = true;
        // Done belongs to the screen, not to the dialog, yet it must end the dialog shown on it
        // with the result 1.
        QTest::mouseClick(screen.DoneButton(), Qt::LeftButton);
    });
    EXPECT_EQ(AboutDialog::Run(&Window()), 1);
    EXPECT_TRUE(checked);

    // Ctrl+A opens it from the main window.
    bool opened = false;
    test::OnDialog<AboutDialog>([&](AboutDialog* dialog) {
        opened = true;
        dialog->PostCommand(platform::ui::kIdOk);
    });
    // The shortcut is sent to the tree, so it has to work while that widget receives the keys. The
    // wait allows for the dialog opening after the key press has returned.
    QTest::keyClick(&Tree(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }));
}

}  // namespace
}  // namespace zubrel::dialogs
