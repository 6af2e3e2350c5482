// The file dialogs on the device screen: filtered entries, the chosen filter's number, folders,
// cancel, the overwrite question and the name buffer limit.
#include "platform/files/file_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "recording_window.h"
#include "ui_test_support.h"

namespace zubrel::platform::files {
namespace {

using ui::MessageBoxWidget;

// Drives the open and save dialogs by taps on a device screen, over a temporary folder with three
// files and a subfolder. The dialog call returns only once the dialog is closed, so each test
// first hands test::OnDialog a function that works the dialog while it runs, then makes the call
// and checks the result. Message boxes raised from within a dialog are answered the same way,
// through test::OnMessageBox.
class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first because Qt widgets cannot be made before the application object exists.
        test::EnsureApplication();
        ASSERT_TRUE(m_folder.isValid());
        // Made out of alphabetical order, so the sorted list the tests expect cannot come from the
        // order of creation.
        for (const char* name : {"b.reg", "a.reg", "notes.txt"}) {
            QFile file(m_folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("sub")));
        m_screen = std::make_unique<ui::DeviceScreen>();
        m_window = std::make_unique<test::RecordingWindow>();
        m_screen->ShowWindow(m_window.get());
        m_screen->show();
        // Taps are aimed by item geometry, so the screen must be up before a test begins.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
    }

    void TearDown() override {
        // The window goes before the screen that shows it. Left to the destructors the order would
        // be the other way round, as m_screen is declared last.
        m_window.reset();
        m_screen.reset();
    }

    FileDialogOptions Options() const {
        FileDialogOptions options;
        options.filters = {{QStringLiteral("Registration Files (*.reg)"), QStringLiteral("*.reg")},
                           {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")}};
        options.initialFolder = m_folder.path();
        return options;
    }

    // The texts in the order shown, so comparing the lists checks sorting as well as filtering.
    static QStringList Entries(FileDialog* dialog) {
        QStringList names;
        for (int i = 0; i < dialog->Entries()->count(); ++i) {
            names << dialog->Entries()->item(i)->text();
        }
        return names;
    }

    static void Tap(FileDialog* dialog, const QString& name) {
        const auto items = dialog->Entries()->findItems(name, Qt::MatchExactly);
        // A failed ASSERT leaves only this function; the calling test goes on without the tap.
        ASSERT_EQ(items.size(), 1);
        const QRect rect = dialog->Entries()->visualItemRect(items.front());
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the list itself.
        QTest::mouseClick(dialog->Entries()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    QTemporaryDir m_folder;
    std::unique_ptr<test::RecordingWindow> m_window;
    std::unique_ptr<ui::DeviceScreen> m_screen;
};

TEST_F(FileDialogTest, OpenListsFilteredEntriesAndReturnsThePathAndFilterNumber) {
    test::OnDialog<FileDialog>([](FileDialog* dialog) {
        EXPECT_EQ(ui::DeviceScreen::Current()->TitleLabel()->text(), QStringLiteral("Open"));
        EXPECT_EQ(Entries(dialog), (QStringList{"sub", "a.reg", "b.reg"}));
        EXPECT_EQ(dialog->NameField()->maxLength(), 259);
        // The combo box counts from 0 and filterIndex from 1: index 1 here comes back as 2.
        dialog->FilterList()->setCurrentIndex(1);
        EXPECT_EQ(Entries(dialog), (QStringList{"sub", "a.reg", "b.reg", "notes.txt"}));
        Tap(dialog, QStringLiteral("notes.txt"));
        EXPECT_EQ(dialog->NameField()->text(), QStringLiteral("notes.txt"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    const auto result = GetOpenFileName(m_window.get(), Options());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->path, m_folder.filePath(QStringLiteral("notes.txt")));
    EXPECT_EQ(result->filterIndex, 2);
}

TEST_F(FileDialogTest, FoldersOpenAndCancelReturnsNothing) {
    test::OnDialog<FileDialog>([this](FileDialog* dialog) {
        // One tap opens a folder, whereas a tap on a file only fills in the name field.
        Tap(dialog, QStringLiteral("sub"));
        EXPECT_EQ(dialog->Folder(), m_folder.filePath(QStringLiteral("sub")));
        EXPECT_TRUE(Entries(dialog).isEmpty());
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    EXPECT_FALSE(GetOpenFileName(m_window.get(), Options()).has_value());
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAnExistingFile) {
    int questions = 0;
    test::OnDialog<FileDialog>([&](FileDialog* dialog) {
        // filterIndex 3, set in the options below, is the combo box's index 2.
        EXPECT_EQ(dialog->FilterList()->currentIndex(), 2);
        dialog->NameField()->setText(QStringLiteral("a.reg"));
        // Set before the click, because the question is asked and answered while the click is
        // still being handled.
        test::OnMessageBox([&](MessageBoxWidget* box) {
            ++questions;
            EXPECT_EQ(box->Buttons(), ui::MessageBoxButtons::YesNo);
            EXPECT_TRUE(box->Text().startsWith(QStringLiteral("a.reg already exists.")));
            QTest::mouseClick(box->Button(ui::kIdNo), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        // Answering No returns to the dialog with nothing chosen, so a second try is possible.
        EXPECT_TRUE(dialog->IsRunning());
        test::OnMessageBox([&](MessageBoxWidget* box) {
            ++questions;
            QTest::mouseClick(box->Button(ui::kIdYes), Qt::LeftButton);
        });
        // Done in the navigation bar does what OK does.
        QTest::mouseClick(ui::DeviceScreen::Current()->DoneButton(), Qt::LeftButton);
    });
    FileDialogOptions options = Options();
    options.filters.push_back(
        {QStringLiteral("Win RegEdit 4 (Win9X/NT4)"), QStringLiteral("*.reg")});
    options.filterIndex = 3;
    const auto result = GetSaveFileName(m_window.get(), options);
    ASSERT_TRUE(result.has_value());
    // Shows that both answers were really asked for, one through OK and one through Done.
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(result->path, m_folder.filePath(QStringLiteral("a.reg")));
    EXPECT_EQ(result->filterIndex, 3);

    // No message box is expected for a new name, so no answer is prepared.
    test::OnDialog<FileDialog>([](FileDialog* dialog) {
        dialog->NameField()->setText(QStringLiteral("new.reg"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    const auto fresh = GetSaveFileName(m_window.get(), Options());
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->path, m_folder.filePath(QStringLiteral("new.reg")));
    // Options() names no filter, and the result is the first one.
    EXPECT_EQ(fresh->filterIndex, 1);
}

TEST_F(FileDialogTest, PathLongerThanTheNameBufferIsRefused) {
    FileDialogOptions options = Options();
    // With a folder of n characters, "/x.reg" takes 6 and the terminator 1, which just fits n + 7.
    // "/xy.reg" would need n + 8 and is refused.
    options.maxPathLength = m_folder.path().size() + 7;  // room for "/x.reg" and the terminator
    bool refused = false;
    test::OnDialog<FileDialog>([&](FileDialog* dialog) {
        dialog->NameField()->setText(QStringLiteral("xy.reg"));
        test::OnMessageBox([&](MessageBoxWidget* box) {
            // Stays false if the box never appears, so the check after the call covers both its
            // appearance and its wording.
            refused = box->Text() == QStringLiteral("The file name is too long.");
            QTest::mouseClick(box->Button(ui::kIdOk), Qt::LeftButton);
        });
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        // The refusal leaves the dialog open, and the shorter name is then accepted in the same
        // run.
        dialog->NameField()->setText(QStringLiteral("x.reg"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    const auto result = GetSaveFileName(m_window.get(), options);
    EXPECT_TRUE(refused);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->path, m_folder.filePath(QStringLiteral("x.reg")));
}

}  // namespace
}  // namespace zubrel::platform::files
