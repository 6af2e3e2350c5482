// The dialogs by keyboard: where the focus opens, the order Tab follows, the texts that open
// selected, Return in the Find dialog, and a name for every control a screen reader meets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>

#include "dialogs/add_favorite.h"
#include "dialogs/dword_editor.h"
#include "dialogs/favorites_sheet.h"
#include "dialogs/import_confirmation.h"
#include "dialogs/value_editor.h"
#include "editor_fixture.h"
#include "platform/files/file_dialog.h"
#include "platform/ui/full_screen_dialog.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/soft_input_panel.h"
#include "registry/value_type.h"
#include "resources/command_ids.h"
#include "search/find_dialog.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {
namespace {

using platform::ui::FullScreenDialog;
using registry::RootKey;
using test::Ctrl;
using test::Key;
using test::Type;

constexpr RootKey kHklm = RootKey::HKEY_LOCAL_MACHINE;

// The controls that take the focus by Tab, as the focus visits them from the one it opens on.
std::vector<QWidget*> TabCycle(QWidget& dialog) {
    std::vector<QWidget*> visited{QApplication::focusWidget()};
    for (int step = 0; step < 16; ++step) {
        test::PressKeys({Key(Qt::Key_Tab)});
        QWidget* now = QApplication::focusWidget();
        if (now == visited.front() || now == nullptr || !dialog.isAncestorOf(now)) {
            break;
        }
        visited.push_back(now);
    }
    return visited;
}

QString Describe(const std::vector<QWidget*>& controls, QWidget& dialog) {
    QStringList parts;
    for (QWidget* control : controls) {
        const QPoint at = control->mapTo(&dialog, QPoint(0, 0));
        parts.push_back(QStringLiteral("%1(%2,%3)")
                            .arg(QString::fromLatin1(control->metaObject()->className()))
                            .arg(at.x())
                            .arg(at.y()));
    }
    return parts.join(QStringLiteral(" "));
}

// Top to bottom, and left to right along a row, from the top-most control round to it again.
bool InReadingOrder(std::vector<QWidget*> cycle, QWidget& dialog) {
    const auto position = [&dialog](QWidget* w) {
        const QPoint at = w->mapTo(&dialog, QPoint(0, 0));
        return std::pair(at.y(), at.x());
    };
    const auto top = std::min_element(cycle.begin(), cycle.end(), [&](QWidget* a, QWidget* b) {
        return position(a) < position(b);
    });
    std::rotate(cycle.begin(), top, cycle.end());
    return std::is_sorted(cycle.begin(), cycle.end(),
                          [&](QWidget* a, QWidget* b) { return position(a) < position(b); });
}

// Every control a person can reach or read a value from, inside `root`.
std::vector<QWidget*> Controls(QWidget& root) {
    std::vector<QWidget*> controls;
    const auto widgets = root.findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(&root) || qobject_cast<QHeaderView*>(w) != nullptr) {
            continue;
        }
        const bool control = qobject_cast<QAbstractButton*>(w) != nullptr ||
                             qobject_cast<QLineEdit*>(w) != nullptr ||
                             qobject_cast<QComboBox*>(w) != nullptr ||
                             qobject_cast<QPlainTextEdit*>(w) != nullptr ||
                             qobject_cast<QAbstractItemView*>(w) != nullptr;
        if (control && w->parentWidget() != nullptr &&
            qobject_cast<QAbstractItemView*>(w->parentWidget()->parentWidget()) == nullptr) {
            controls.push_back(w);
        }
    }
    return controls;
}

QStringList Unnamed(QWidget& root) {
    QStringList unnamed;
    for (QWidget* control : Controls(root)) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
            const QPoint at = control->mapTo(&root, QPoint(0, 0));
            unnamed.push_back(QStringLiteral("%1 at %2,%3")
                                  .arg(QString::fromLatin1(control->metaObject()->className()))
                                  .arg(at.x())
                                  .arg(at.y()));
        }
    }
    return unnamed;
}

class DialogKeyboardTest : public EditorTest {
  protected:
    // HKLM\Software\Apps with a value of each editor's kind.
    void StartOnApps() {
        m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Name", registry::REG_SZ,
                            Utf16(u"Pocket"));
        m_registry.SetValue(kHklm, u"\\Software\\Apps", u"Size", registry::REG_DWORD, Word(7));
        m_registry.SetValue(kHklm, u"\\Software\\Apps", u"List", registry::REG_MULTI_SZ,
                            Concat({Utf16(u"a"), Utf16(u"")}));
        m_registry.CreateKey(RootKey::HKEY_CURRENT_USER,
                             u"\\Software\\Zubrel\\Registry Editor\\Favorites");
        Start();
        Tree().Navigate(kHklm, u"\\Software\\Apps");
        Tree().setFocus();
        Settle();
    }

    void FocusRow(const char16_t* name) {
        Values().setFocus();
        Values().SelectRow(*Values().FindRow(name));
        Settle();
    }

    // Presses `open`, runs `check` on the dialog of type T that comes up, then ends it.
    template <class T>
    void InDialog(const std::vector<test::Stroke>& open, std::function<void(T&)> check) {
        bool seen = false;
        test::OnDialog<T>([&](T* dialog) {
            seen = true;
            QTest::qWait(20);
            check(*dialog);
            dialog->EndDialog(0);
        });
        test::PressKeys(open);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return seen && m_session->Screen().Foreground() == &Window(); }));
    }
};

// Each editor opens with the focus on its data, and Tab goes name, data, the checked base, OK,
// Cancel, as they stand on the screen.
TEST_F(DialogKeyboardTest, EditorsOpenOnTheirDataAndTabFollowsTheScreen) {
    StartOnApps();
    struct Case {
        const char16_t* row;
        std::vector<test::Stroke> open;
    };
    const Case cases[] = {
        {u"Name", {Key(Qt::Key_Return)}},
        {u"List", {Key(Qt::Key_Return)}},
        {u"Size", {Key(Qt::Key_Return)}},
        // Modify Binary Data, the first item of the row's menu.
        {u"Name", {Key(Qt::Key_Menu), Key(Qt::Key_Return)}},
    };
    for (const Case& c : cases) {
        FocusRow(c.row);
        InDialog<dialogs::ValueEditor>(c.open, [&](dialogs::ValueEditor& editor) {
            EXPECT_EQ(QApplication::focusWidget(), editor.DataControl())
                << editor.windowTitle().toStdString();
            const std::vector<QWidget*> cycle = TabCycle(editor);
            std::vector<QWidget*> expected{editor.DataControl()};
            if (auto* dword = dynamic_cast<dialogs::DwordEditor*>(&editor)) {
                expected.push_back(dword->BaseButton(10));
            }
            for (QWidget* control : std::initializer_list<QWidget*>{
                     editor.OkButton(), editor.CancelButton(), editor.NameField()}) {
                expected.push_back(control);
            }
            EXPECT_EQ(cycle, expected) << editor.windowTitle().toStdString() << ": "
                                       << Describe(cycle, editor).toStdString();
        });
    }
}

// In the DWORD editor Tab stops at the checked base only; the arrows choose another, which
// becomes the stop.
TEST_F(DialogKeyboardTest, DwordBaseIsChosenWithTheArrows) {
    StartOnApps();
    FocusRow(u"Size");
    InDialog<dialogs::DwordEditor>({Key(Qt::Key_Return)}, [](dialogs::DwordEditor& editor) {
        test::PressKeys({Key(Qt::Key_Tab), Key(Qt::Key_Down)});
        EXPECT_TRUE(editor.BaseButton(16)->isChecked());
        EXPECT_TRUE(editor.BaseButton(16)->hasFocus());
        test::PressKeys({Key(Qt::Key_Tab), Key(Qt::Key_Backtab)});
        EXPECT_TRUE(editor.BaseButton(16)->hasFocus());
        test::PressKeys({Key(Qt::Key_Up), Key(Qt::Key_Up)});
        EXPECT_TRUE(editor.BaseButton(2)->isChecked());
        EXPECT_EQ(editor.DataField()->text(), QStringLiteral("111"));
        test::PressKeys({Key(Qt::Key_Backtab), Key(Qt::Key_Backtab)});
        EXPECT_EQ(QApplication::focusWidget(), editor.NameField());
    });
}

// The other dialogs: Tab follows the screen from top to bottom; Find opens on "Find what", Add
// to Favorites on the favourite's name.
TEST_F(DialogKeyboardTest, TabFollowsTheScreenInEveryDialog) {
    StartOnApps();
    InDialog<search::FindDialog>({Ctrl(Qt::Key_F)}, [](search::FindDialog& find) {
        EXPECT_EQ(QApplication::focusWidget(), find.FindWhat());
        const std::vector<QWidget*> cycle = TabCycle(find);
        EXPECT_EQ(cycle.size(), 7u) << Describe(cycle, find).toStdString();
        EXPECT_TRUE(InReadingOrder(cycle, find)) << Describe(cycle, find).toStdString();
    });
    InDialog<FullScreenDialog>({Ctrl(Qt::Key_A)}, [](FullScreenDialog& about) {
        const std::vector<QWidget*> cycle = TabCycle(about);
        EXPECT_TRUE(InReadingOrder(cycle, about)) << Describe(cycle, about).toStdString();
    });
    // The save dialog of Export..., the third item of the key's menu.
    InDialog<platform::files::FileDialog>(
        {Key(Qt::Key_Menu), Key(Qt::Key_Down), Key(Qt::Key_Down), Key(Qt::Key_Return)},
        [](platform::files::FileDialog& save) {
            EXPECT_EQ(QApplication::focusWidget(), save.NameField());
            const std::vector<QWidget*> cycle = TabCycle(save);
            EXPECT_TRUE(InReadingOrder(cycle, save)) << Describe(cycle, save).toStdString();
            EXPECT_TRUE(Unnamed(save).isEmpty()) << Unnamed(save).join(", ").toStdString();
        });
    // Favorites from the menu bar (its fourth button), then "Add / Remove" and "Add...".
    bool added = false;
    test::OnDialog<dialogs::FavoritesSheet>([&](dialogs::FavoritesSheet* sheet) {
        test::OnDialog<dialogs::AddFavoriteDialog>([&](dialogs::AddFavoriteDialog* add) {
            added = true;
            EXPECT_EQ(QApplication::focusWidget(), add->NameEdit());
            const std::vector<QWidget*> cycle = TabCycle(*add);
            EXPECT_EQ(cycle.size(), 4u) << Describe(cycle, *add).toStdString();
            EXPECT_TRUE(InReadingOrder(cycle, *add)) << Describe(cycle, *add).toStdString();
            EXPECT_TRUE(Unnamed(*add).isEmpty()) << Unnamed(*add).join(", ").toStdString();
            add->EndDialog(0);
        });
        sheet->AddRemovePage()->AddButton()->setFocus();
        test::PressKeys({Key(Qt::Key_Space)});
    });
    test::PressKeys({Key(Qt::Key_F10), Key(Qt::Key_Right), Key(Qt::Key_Right), Key(Qt::Key_Right),
                     Key(Qt::Key_Return)});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return added && m_session->Screen().Foreground() == &Window(); }));
}

// The value list's in-place edit and "Find what" on reopening open with their text selected:
// typing replaces it.
TEST_F(DialogKeyboardTest, EditFieldsOpenWithTheirTextSelected) {
    StartOnApps();
    FocusRow(u"Name");
    test::PressKeys({Key(Qt::Key_F2)});
    auto* field = qobject_cast<QLineEdit*>(Values().LabelEditor());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->selectedText(), QStringLiteral("Name"));
    test::PressKeys({Type("Title"), Key(Qt::Key_Return)});
    EXPECT_TRUE(m_registry.Value(kHklm, u"\\Software\\Apps", u"Title").has_value());
    EXPECT_FALSE(m_registry.Value(kHklm, u"\\Software\\Apps", u"Name").has_value());

    Window().SetFindText(u"Pocket");
    InDialog<search::FindDialog>({Ctrl(Qt::Key_F)}, [](search::FindDialog& find) {
        EXPECT_EQ(find.FindWhat()->selectedText(), QStringLiteral("Pocket"));
    });
}

// Return confirms the Find dialog from each control but a push button that has the focus:
// Cancel cancels.
TEST_F(DialogKeyboardTest, ReturnConfirmsTheFindDialogFromEveryControl) {
    StartOnApps();
    for (int tabs = 0; tabs <= 6; ++tabs) {
        Window().SetFindText(std::nullopt);
        std::vector<test::Stroke> keys{Ctrl(Qt::Key_F), Type("Zzz")};
        keys.insert(keys.end(), static_cast<std::size_t>(tabs), Key(Qt::Key_Tab));
        keys.push_back(Key(Qt::Key_Return));
        const bool confirmed = tabs < 6;  // six Tabs reach Cancel
        if (confirmed) {
            // The search finds nothing: its end box, answered.
            test::OnMessageBox([](platform::ui::MessageBoxWidget* box) { box->Done(1); });
        }
        test::PressKeys(keys);
        QTest::qWait(30);
        EXPECT_EQ(Window().FindText().has_value(), confirmed) << tabs;
        EXPECT_EQ(m_session->Screen().Foreground(), &Window()) << tabs;
    }
}

// A name for every control: its text or label, an image button's tooltip.
TEST_F(DialogKeyboardTest, EveryControlHasAnAccessibleName) {
    StartOnApps();
    Window().SetFindText(u"Pocket");
    test::OnMessageBox([](platform::ui::MessageBoxWidget* box) {
        EXPECT_TRUE(Unnamed(*box).isEmpty()) << Unnamed(*box).join(", ").toStdString();
        box->Done(1);
    });
    test::OnDialog<search::FindDialog>([](search::FindDialog* find) {
        EXPECT_TRUE(Unnamed(*find).isEmpty()) << Unnamed(*find).join(", ").toStdString();
        find->EndDialog(1);
    });
    test::PressKeys({Ctrl(Qt::Key_F)});
    QTest::qWait(50);
    ASSERT_NE(Window().FindBar(), nullptr);
    platform::ui::ShowInputPanel();
    EXPECT_TRUE(Unnamed(m_session->Screen()).isEmpty())
        << Unnamed(m_session->Screen()).join(", ").toStdString();
    for (const char16_t* row : {u"Name", u"List", u"Size"}) {
        FocusRow(row);
        InDialog<dialogs::ValueEditor>({Key(Qt::Key_Return)}, [](dialogs::ValueEditor& editor) {
            EXPECT_TRUE(Unnamed(editor).isEmpty()) << Unnamed(editor).join(", ").toStdString();
        });
    }
    InDialog<FullScreenDialog>({Ctrl(Qt::Key_A)}, [](FullScreenDialog& about) {
        EXPECT_TRUE(Unnamed(about).isEmpty()) << Unnamed(about).join(", ").toStdString();
    });
    InDialog<dialogs::FavoritesSheet>(
        {Key(Qt::Key_F10), Key(Qt::Key_Left), Key(Qt::Key_Left), Key(Qt::Key_Return)},
        [](dialogs::FavoritesSheet& sheet) {
            EXPECT_TRUE(Unnamed(sheet).isEmpty()) << Unnamed(sheet).join(", ").toStdString();
        });
    QFile file(m_registry.Folder() + QStringLiteral("/shown.reg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("REGEDIT4\r\n");
    file.close();
    test::OnDialog<dialogs::ImportConfirmation>([](dialogs::ImportConfirmation* confirmation) {
        EXPECT_TRUE(Unnamed(*confirmation).isEmpty())
            << Unnamed(*confirmation).join(", ").toStdString();
        confirmation->EndDialog(0);
    });
    dialogs::ImportConfirmation::Run(QFile::encodeName(file.fileName()).toStdString(), &Window());
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
