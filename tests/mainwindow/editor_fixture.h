// Test helpers: a fresh device registry shaped as another program would shape it, and the
// editor started over it on the device screen, driven as a person drives it.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor_session.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "mainwindow/value_list.h"
#include "platform/registry/device_registry.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"
#include "temp_registry.h"
#include "value_bytes.h"

namespace zubrel::mainwindow::testing {

using testsupport::Bytes;
using testsupport::Concat;
using testsupport::StoredValue;
using testsupport::Utf16;
using testsupport::Word;

// The tests' temporary registry, with the main window's settings key at hand.
class TempRegistry : public testsupport::TempRegistry {
  public:
    QString Folder() const { return QString::fromStdString(Dir().string()); }

    // HKEY_CURRENT_USER\Software\Zubrel\Registry Editor, and its values.
    void CreateSettingsKey();
    void SetSetting(std::u16string_view name, std::uint32_t type, const Bytes& data);
    std::optional<StoredValue> Setting(std::u16string_view name) const;
    void DeleteSetting(std::u16string_view name);
};

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The creation sequence over the registry, then the window shown on the device screen.
    void Start();
    // Exit, as by the Tools item: the exit sequence runs and the window goes.
    void Exit();

    MainWindow& Window() { return m_session->Window(); }
    KeyTree& Tree() { return *Window().Tree(); }
    ValueList& Values() { return *Window().Values(); }
    QString StatusText();

    // The node reached from "My Device" by the labels, without expanding anything.
    KeyNode* Node(const QStringList& labels);
    QStringList ChildLabels(KeyNode* node);
    QStringList RowNames();

    // A tap on a node's row, a hold (right click) there or on a point of the view.
    void TapNode(KeyNode* node);
    void HoldAt(QAbstractItemView& view, QPoint point);
    QPoint NodePoint(KeyNode* node);
    // A tap on the node's expand/collapse button (the row itself is not selected).
    void TapExpandButton(KeyNode* node);
    // A command from the menu bar, the popups or a shortcut, run as it arrives.
    void Command(std::uint32_t id);
    void Settle();

    TempRegistry m_registry;
    std::unique_ptr<app::EditorSession> m_session;
    bool m_closed = false;
};

}  // namespace zubrel::mainwindow::testing
