// Test helpers for the main window's tests.
#include "editor_fixture.h"

#include <QApplication>
#include <QTest>

#include "mainwindow/settings.h"
#include "platform/ui/status_bar.h"
#include "resources/command_ids.h"
#include "ui_test_support.h"

namespace zubrel::mainwindow::testing {

using platform::ERROR_SUCCESS;
using registry::RootHandle;
using registry::RootKey;

// Gives tests a registry with one settings key at hand, and an editor session over it that is
// driven by synthetic clicks and posted commands. Start has to come before anything that reaches
// Window(), Tree() or Values(), since these go through m_session. Clicks and commands end in
// Settle, so their events are handled before a test looks at the result.
void TempRegistry::CreateSettingsKey() {
    CreateKey(RootKey::HKEY_CURRENT_USER, kSettingsSubpath);
}

void TempRegistry::SetSetting(std::u16string_view name, std::uint32_t type, const Bytes& data) {
    SetValue(RootKey::HKEY_CURRENT_USER, kSettingsSubpath, name, type, data);
}

std::optional<StoredValue> TempRegistry::Setting(std::u16string_view name) const {
    return Value(RootKey::HKEY_CURRENT_USER, kSettingsSubpath, name);
}

void TempRegistry::DeleteSetting(std::u16string_view name) {
    platform::registry::KeyHandle key = platform::registry::kNullHandle;
    // The settings key must already exist. A failed ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_EQ(Device().OpenKey(RootHandle(RootKey::HKEY_CURRENT_USER), kSettingsSubpath, &key),
              ERROR_SUCCESS);
    Device().DeleteValue(key, name);
    Device().CloseKey(key);
}

void EditorTest::SetUp() {
    test::EnsureApplication();
}

void EditorTest::TearDown() {
    // A test that never started has no session, and one that has already exited has m_closed set;
    // neither gets an exit command here.
    if (m_session != nullptr && !m_closed) {
        Exit();
    }
    m_session.reset();
}

void EditorTest::Start() {
    m_closed = false;
    m_session = std::make_unique<app::EditorSession>(m_registry.Store());
    QObject::connect(&Window(), &MainWindow::closed, [this] { m_closed = true; });
    m_session->Show();
    m_session->Screen().activateWindow();
    Settle();
}

void EditorTest::Exit() {
    Command(resources::kCmdExit);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_closed; }));
}

void EditorTest::Settle() {
    // The second round can pick up events posted while the first was being handled.
    QApplication::processEvents();
    QApplication::processEvents();
}

QString EditorTest::StatusText() {
    return Window().Status()->Text();
}

KeyNode* EditorTest::Node(const QStringList& labels) {
    KeyNode* node = Tree().TopNode();
    for (const QString& label : labels) {
        KeyNode* next = nullptr;
        // A label without a match leaves node null, and the null check carries that to the end, so
        // the caller gets null. Among equal labels the last child wins, since the loop does not
        // stop at a match.
        for (int i = 0; node != nullptr && i < node->childCount(); ++i) {
            if (node->child(i)->text(0) == label) {
                next = node->child(i);
            }
        }
        node = next;
    }
    return node;
}

QStringList EditorTest::ChildLabels(KeyNode* node) {
    QStringList labels;
    for (int i = 0; i < node->childCount(); ++i) {
        labels.push_back(node->child(i)->text(0));
    }
    return labels;
}

QStringList EditorTest::RowNames() {
    QStringList names;
    for (int row = 0; row < Values().RowCount(); ++row) {
        names.push_back(QString::fromStdU16String(Values().RowName(row)));
    }
    return names;
}

QPoint EditorTest::NodePoint(KeyNode* node) {
    // Scrolling comes first because visualItemRect is in viewport coordinates, which move with the
    // scroll position.
    Tree().scrollToItem(node);
    // A label wider than the view is tapped on the part that shows.
    return Tree().visualItemRect(node).intersected(Tree().viewport()->rect()).center();
}

void EditorTest::TapNode(KeyNode* node) {
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, NodePoint(node));
    Settle();
}

void EditorTest::HoldAt(QAbstractItemView& view, QPoint point) {
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, point);
    Settle();
}

void EditorTest::TapExpandButton(KeyNode* node) {
    const QPoint row = NodePoint(node);
    const QRect rect = Tree().visualItemRect(node);
    // The button lies in the indentation left of the item: with rect.left() at 40 and an
    // indentation of 20, the click lands at x = 30.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() - Tree().indentation() / 2, row.y()));
    Settle();
}

void EditorTest::Command(std::uint32_t id) {
    Window().PostCommand(id);
    Settle();
}

}  // namespace zubrel::mainwindow::testing
