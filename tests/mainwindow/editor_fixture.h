// Test helpers: a fresh device registry shaped as another program would shape it, and the
// editor started over it on the device screen, driven as a person drives it.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QStringList>
#include <QTemporaryDir>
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

namespace zubrel::mainwindow::testing {

using Bytes = std::vector<std::uint8_t>;

// UTF-16LE bytes of a text, with its NUL unless `withNul` is false.
Bytes Utf16(std::u16string_view text, bool withNul = true);
// A 32-bit word, little-endian.
Bytes Word(std::uint32_t word);

struct StoredValue {
    std::uint32_t type = 0;
    Bytes data;
    bool operator==(const StoredValue&) const = default;
};

// An empty device registry (the four roots) in its own temporary folder.
class TempRegistry {
  public:
    TempRegistry();

    const registry::RegistryStore& Store() const { return *m_store; }
    std::string Path() const;
    QString Folder() const { return m_dir.path(); }

    void CreateKey(registry::RootKey root, std::u16string_view subpath);
    void DeleteKey(registry::RootKey root, std::u16string_view subpath);
    void SetValue(registry::RootKey root, std::u16string_view subpath, std::u16string_view name,
                  std::uint32_t type, const Bytes& data);
    bool KeyExists(registry::RootKey root, std::u16string_view subpath) const;
    std::optional<StoredValue> Value(registry::RootKey root, std::u16string_view subpath,
                                     std::u16string_view name) const;

    // HKEY_CURRENT_USER\Software\Zubrel\Registry Editor, and its values.
    void CreateSettingsKey();
    void SetSetting(std::u16string_view name, std::uint32_t type, const Bytes& data);
    std::optional<StoredValue> Setting(std::u16string_view name) const;
    void DeleteSetting(std::u16string_view name);

  private:
    QTemporaryDir m_dir;
    std::unique_ptr<platform::registry::DeviceRegistry> m_device;
    std::unique_ptr<registry::RegistryStore> m_store;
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
