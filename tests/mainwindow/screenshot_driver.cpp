// zubrel-screenshot-driver DIR SUFFIX: runs the editor on a fresh factory registry on the real
// display (Xvfb in scripts/screenshots), acts on it as a person would, and writes what the
// display shows: the main window, the open View popup, the About dialog, the Export save dialog,
// both pages of the Favorites sheet, "Add to Favorites", a label edited in place, the four value
// editors, an editor with the input panel up, a key with a value over 4096 bytes, the Find
// dialog and the main window with the find bar.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/editor_session.h"
#include "dialogs/about_dialog.h"
#include "dialogs/add_favorite.h"
#include "dialogs/favorites_key.h"
#include "dialogs/favorites_sheet.h"
#include "dialogs/value_editor.h"
#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/settings.h"
#include "mainwindow/value_list.h"
#include "platform/files/file_dialog.h"
#include "platform/regload/device_file.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/soft_input_panel.h"
#include "registry/root_key.h"
#include "registry/value_data.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "search/find_dialog.h"

namespace {

using namespace zubrel;

// Handles pending events first, so that outstanding paints are done, then copies the screen area
// under the device screen. Taking the pixels from the display rather than rendering the widget
// brings in popups and dialogs that are separate windows above it. A failed write is reported on
// stderr and returned as false; a written path goes to stdout.
bool Save(const QWidget& screen, const QString& path) {
    QApplication::processEvents();
    const QRect area(screen.mapToGlobal(QPoint(0, 0)), screen.size());
    const QPixmap shot =
        screen.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Runs `act` once `ready` holds, while whatever modal loop is running goes on.
void WhenReady(std::function<bool()> ready, std::function<void()> act) {
    // Polls from a timer because the action often has to happen inside a dialog's or popup's own
    // loop, where the code that opened it is still waiting. The timer keeps firing in such a loop.
    // Both functions are copied into the connection, but what they capture by reference must live
    // until the action has run.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, act] {
        if (ready()) {
            // Stopped before the action: the actions wait in event loops of their own, and a
            // running timer would start the same action again from there. deleteLater is used
            // because the timer is still emitting its signal here.
            timer->stop();
            timer->deleteLater();
            act();
        }
    });
    timer->start(20);
}

// Stores the path as the REG_SZ value LastKey in the settings key under HKEY_CURRENT_USER. The
// size passed on is in bytes, not characters, which is why the text is turned into bytes first.
void SetLastKey(const registry::RegistryStore& store, std::u16string_view path) {
    registry::ScopedKey key(store);
    registry::OpenLocation(
        store, {registry::RootKey::HKEY_CURRENT_USER, std::u16string(mainwindow::kSettingsSubpath)},
        key);
    const std::vector<std::uint8_t> data = registry::TextBytes(path);
    store.SetValue(key.Get(), u"LastKey", registry::REG_SZ, data.data(),
                   static_cast<std::uint32_t>(data.size()));
}

// Adds one favorite: the value's name is the label and its data is the full key path. A second
// call with the same name would replace the path.
void SetFavorite(const registry::RegistryStore& store, std::u16string_view name,
                 std::u16string_view path) {
    registry::ScopedKey key(store);
    registry::OpenLocation(
        store, {registry::RootKey::HKEY_CURRENT_USER, std::u16string(dialogs::kFavoritesSubpath)},
        key);
    const std::vector<std::uint8_t> data = registry::TextBytes(path);
    store.SetValue(key.Get(), name, registry::REG_SZ, data.data(),
                   static_cast<std::uint32_t>(data.size()));
}

// True when the foreground is a T whose loop is running. The cast gives null for a dialog of
// another type, so the check can be polled while something else is still in front.
template <class T>
bool IsUp(app::EditorSession& session) {
    auto* dialog = dynamic_cast<T*>(session.Screen().Foreground());
    return dialog != nullptr && dialog->IsRunning();
}

}  // namespace

// Plays one scene after another in a single session. For most dialogs and popups the picture is
// arranged with WhenReady first and the command or click that opens the thing comes second, since
// the opening may not return until it is closed. A failed picture clears ok and the run goes on; a
// missing window or row ends it. The exit code is 0 when all pictures were written, 1 on failure
// and 2 on wrong arguments.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zubrel-screenshot-driver DIR SUFFIX\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const QString suffix = QString::fromLocal8Bit(argv[2]);
    platform::ui::DeviceScreen::ApplyZoomFromEnvironment();
    // Qt is shown the program name alone, so DIR and SUFFIX are not read as Qt options.
    // QApplication keeps a reference to the count, so the variable has to outlive it.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    // Declared before the registry, so it is destroyed after it and the folder goes away once the
    // file in it is no longer in use.
    QTemporaryDir folder;
    auto opened = platform::regload::OpenDeviceRegistry(
        (folder.path() + "/device.reg.db").toStdString(), platform::regload::Seed::Factory);
    if (opened.registry == nullptr) {
        std::fprintf(stderr, "cannot open the factory registry: %s\n", opened.message.c_str());
        return 1;
    }
    const registry::RegistryStore store(*opened.registry);
    // The last key and the favorites are written before the session exists, so they are in place
    // for whatever it reads when it starts.
    SetLastKey(store, u"\\HKEY_CURRENT_USER\\ControlPanel\\Owner");
    SetFavorite(store, u"Owner", u"\\HKEY_CURRENT_USER\\ControlPanel\\Owner");
    SetFavorite(store, u"My Device", u"\\");
    SetFavorite(store, u"Text files", u"\\HKEY_CLASSES_ROOT\\txtfile");

    app::EditorSession session(store);
    session.Show();
    // Without a window on the display there would be nothing to copy, so the run ends here.
    if (!QTest::qWaitForWindowExposed(&session.Screen())) {
        return 1;
    }
    QTest::qWait(200);
    bool ok = Save(session.Screen(), prefix + "main-window" + suffix + ".png");

    QAbstractButton* switchView = session.Window().GetMenuBar()->Button(resources::kCmdSwitchView);
    // Arranged before the click below, because the click may not return until the popup is closed,
    // and closing it is this action's last step.
    WhenReady([] { return QApplication::activePopupWidget() != nullptr; },
              [&] {
                  QTest::qWait(100);
                  // Save stands to the left of && so that the picture is still taken after an
                  // earlier one has failed. The scenes below do the same.
                  ok = Save(session.Screen(), prefix + "view-popup" + suffix + ".png") && ok;
                  QApplication::activePopupWidget()->close();
              });
    // Clicks three pixels from the right edge, halfway down: on a button of 80 by 24 pixels that
    // is the point (77, 12). The position matters, as the popup is expected from this part of the
    // button.
    QTest::mouseClick(switchView, Qt::LeftButton, {},
                      QPoint(switchView->width() - 3, switchView->height() / 2));

    WhenReady(
        [&] {
            auto* about = dynamic_cast<dialogs::AboutDialog*>(session.Screen().Foreground());
            return about != nullptr && about->IsRunning();
        },
        [&] {
            QTest::qWait(100);
            ok = Save(session.Screen(), prefix + "about" + suffix + ".png") && ok;
            session.Screen().Foreground()->PostCommand(platform::ui::kIdOk);
        });
    // Ctrl+A is the shortcut of the About command. It is sent to the tree, which is not a text
    // field that would take the key for itself.
    QTest::keyClick(session.Window().Tree(), Qt::Key_A, Qt::ControlModifier);
    QTest::qWait(300);
    WhenReady(
        [&] {
            auto* save = dynamic_cast<platform::files::FileDialog*>(session.Screen().Foreground());
            return save != nullptr && save->IsRunning();
        },
        [&] {
            QTest::qWait(100);
            ok = Save(session.Screen(), prefix + "export-dialog" + suffix + ".png") && ok;
            // The condition has just found a file dialog in front, so a static_cast is enough
            // here.
            auto* save = static_cast<platform::files::FileDialog*>(session.Screen().Foreground());
            // Cancelled, so the scene leaves no exported file behind.
            save->CancelButton()->click();
        });
    session.Window().Tree()->Navigate(registry::RootKey::HKEY_LOCAL_MACHINE, u"");
    // The command is posted and handled in the wait that follows, so the timer set up above can
    // find the dialog and close it.
    session.Window().PostCommand(resources::kCmdExport);
    QTest::qWait(300);

    // The Favorites sheet over HKEY_CURRENT_USER\ControlPanel\Owner: "Open", then "Add / Remove",
    // then "Add to Favorites" from it.
    session.Window().Tree()->NavigateToFullKeyPath(u"\\HKEY_CURRENT_USER\\ControlPanel\\Owner");
    WhenReady(
        [&] { return IsUp<dialogs::FavoritesSheet>(session); },
        [&] {
            QTest::qWait(100);
            ok = Save(session.Screen(), prefix + "favorites-open" + suffix + ".png") && ok;
            auto* sheet = static_cast<dialogs::FavoritesSheet*>(session.Screen().Foreground());
            // The click goes to the tab bar because tabRect is in its coordinates. Index 1 is the
            // second page, "Add / Remove".
            QTest::mouseClick(sheet->Tabs(), Qt::LeftButton, {},
                              sheet->Tabs()->tabRect(1).center());
            QTest::qWait(100);
            ok = Save(session.Screen(), prefix + "favorites-add-remove" + suffix + ".png") && ok;
            // A second wait is set up from inside the first action. It has to come before the Add
            // button's click, which may not return until the dialog it opens has been cancelled.
            WhenReady([&] { return IsUp<dialogs::AddFavoriteDialog>(session); },
                      [&] {
                          QTest::qWait(100);
                          ok = Save(session.Screen(), prefix + "add-favorite" + suffix + ".png") &&
                               ok;
                          static_cast<dialogs::AddFavoriteDialog*>(session.Screen().Foreground())
                              ->CancelButton()
                              ->click();
                      });
            sheet->AddRemovePage()->AddButton()->click();
        });
    QTest::mouseClick(session.Window().GetMenuBar()->Button(resources::kCmdFavorites),
                      Qt::LeftButton);
    QTest::qWait(300);

    // A key's label edited in place, the soft input panel up.
    mainwindow::KeyTree* tree = session.Window().Tree();
    tree->Navigate(registry::RootKey::HKEY_CURRENT_USER, u"\\ControlPanel\\Owner");
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F2);
    QTest::qWait(100);
    // There is no field if F2 did not start an edit. The run then counts as failed, but the
    // remaining pictures are still taken.
    if (QWidget* field = tree->LabelEditor()) {
        QTest::keyClicks(field, QStringLiteral("Owner name"));
        QTest::qWait(200);
        ok = Save(session.Screen(), prefix + "label-edit" + suffix + ".png") && ok;
        // Escape drops the typed text, so the key keeps its name.
        QTest::keyClick(field, Qt::Key_Escape);
    } else {
        ok = false;
    }
    QTest::qWait(100);

    // One value of each editor's kind, in a key of their own.
    {
        // The key handle lives in this block alone and is gone before the tree moves to the new
        // key.
        registry::ScopedKey samples(store);
        store.CreateKey(registry::RootHandle(registry::RootKey::HKEY_LOCAL_MACHINE),
                        u"Software\\Samples", u"", samples.Out());
        const auto set = [&](std::u16string_view name, registry::ValueType type,
                             const std::vector<std::uint8_t>& data) {
            store.SetValue(samples.Get(), name, type, data.data(),
                           static_cast<std::uint32_t>(data.size()));
        };
        set(u"Greeting", registry::REG_SZ, registry::TextBytes(u"Hello from the handheld"));
        std::vector<std::uint8_t> languages;
        // A REG_MULTI_SZ is a row of null-ended strings closed by an empty one, which is what the
        // empty text at the end supplies.
        for (std::u16string_view language : {u"English", u"Deutsch", u"Fran\u00E7ais", u""}) {
            registry::AppendTextBytes(languages, language);
        }
        set(u"Languages", registry::REG_MULTI_SZ, languages);
        const auto timeout = registry::DwordBytes(30);
        set(u"Timeout", registry::REG_DWORD, {timeout.begin(), timeout.end()});
        set(u"Signature", registry::REG_BINARY,
            {0x5A, 0x52, 0x45, 0x47, 0x01, 0x00, 0x02, 0x00, 0xFF, 0x10, 0x20, 0x30, 0xAB, 0xCD,
             0xEF, 0x00, 0x7F, 0x80});
    }
    session.Window().Tree()->Navigate(registry::RootKey::HKEY_LOCAL_MACHINE,
                                      u"\\Software\\Samples");
    QTest::qWait(100);
    // Each editor as it opens; the multi-string editor again with the input panel up, where OK
    // and Cancel stay above the panel.
    const struct {
        // The value to open, the middle part of the picture's file name, and whether the panel is
        // raised first. "Languages" comes twice, and the different file names keep its two
        // pictures apart.
        std::u16string_view name;
        const char* file;
        bool panelUp;
    } editors[] = {
        {u"Greeting", "edit-string", false},      {u"Languages", "edit-multi-string", false},
        {u"Timeout", "edit-dword", false},        {u"Signature", "edit-binary", false},
        {u"Languages", "edit-input-panel", true},
    };
    for (const auto& [name, file, panelUp] : editors) {
        // Looked up by name in each round, so the order in which the list shows the values does
        // not matter.
        const std::optional<int> row = session.Window().Values()->FindRow(name);
        if (!row) {
            std::fprintf(stderr, "no row for an editor\n");
            return 1;
        }
        // The lambda that acts copies file and panelUp under their own names, because a structured
        // binding cannot be captured by reference before C++20.
        WhenReady(
            [&] {
                auto* editor = dynamic_cast<dialogs::ValueEditor*>(session.Screen().Foreground());
                return editor != nullptr && editor->IsRunning();
            },
            [&, file = file, panelUp = panelUp] {
                QTest::qWait(150);
                if (panelUp) {
                    QTest::mouseClick(session.Screen().InputPanelButton(), Qt::LeftButton);
                    QTest::qWait(200);
                }
                ok = Save(session.Screen(), prefix + file + suffix + ".png") && ok;
                auto* editor = static_cast<dialogs::ValueEditor*>(session.Screen().Foreground());
                // Cancel leaves the sample value as it was, so "Languages" shows the same lines
                // the second time.
                editor->CancelButton()->click();
            });
        mainwindow::OpenValueEditorForRow(session.Window(), *row, false);
        QTest::qWait(100);
        // The panel can still be up after its editor has closed. The button switches it both ways,
        // so it is clicked just when the panel is up; otherwise the click would raise it.
        if (session.Screen().InputPanel()->IsUp()) {
            QTest::mouseClick(session.Screen().InputPanelButton(), Qt::LeftButton);
            QTest::qWait(100);
        }
    }

    // Waits up to five seconds, the default of qWaitFor, for the main window to be in front again.
    // A dialog left open would cover the remaining pictures.
    if (!QTest::qWaitFor([&] { return session.Screen().Foreground() == &session.Window(); })) {
        std::fprintf(stderr, "the save dialog did not close\n");
        return 1;
    }

    // A key whose gamma table holds more than 4096 bytes: listed, its text cut with "…".
    session.Window().Tree()->Navigate(registry::RootKey::HKEY_LOCAL_MACHINE,
                                      u"\\Drivers\\BuiltIn\\Display");
    if (const std::optional<int> row = session.Window().Values()->FindRow(u"GammaTable")) {
        // The row is selected and the list given the focus, so the picture shows the long value as
        // the current one.
        session.Window().Values()->SelectRow(*row);
        session.Window().Values()->setFocus();
    } else {
        std::fprintf(stderr, "no row for the value over 4096 bytes\n");
        return 1;
    }
    QTest::qWait(200);
    ok = Save(session.Screen(), prefix + "big-value" + suffix + ".png") && ok;

    WhenReady(
        [&] {
            auto* find = dynamic_cast<search::FindDialog*>(session.Screen().Foreground());
            return find != nullptr && find->IsRunning();
        },
        [&] {
            // Fills in the dialog before the picture: the text to look for, with the Values and
            // Data boxes ticked.
            auto* find = static_cast<search::FindDialog*>(session.Screen().Foreground());
            QTest::keyClicks(find->FindWhat(), QStringLiteral("Serial"));
            find->ValuesBox()->setChecked(true);
            find->DataBox()->setChecked(true);
            QTest::qWait(100);
            ok = Save(session.Screen(), prefix + "find-dialog" + suffix + ".png") && ok;
            // Starts the search after the picture is taken. The longer wait below gives it time to
            // get going, so that the last picture shows the main window with the find bar.
            find->FindNextButton()->click();
        });
    session.Window().PostCommand(resources::kCmdFind);
    QTest::qWait(500);
    ok = Save(session.Screen(), prefix + "find-bar" + suffix + ".png") && ok;
    return ok ? 0 : 1;
}
