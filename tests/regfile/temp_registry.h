// Test helpers: a temporary folder, an empty device registry in it, and value setters.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "registry/registry_store.h"
#include "registry/value_type.h"
#include "temp_folder.h"

namespace zubrel::regfile::testing {

using TempDir = zubrel::testsupport::TempFolder;

// An empty device registry (the four roots) in its own folder.
class TempRegistry {
  public:
    TempRegistry() {
        auto opened = platform::registry::DeviceRegistry::Open(m_dir.Path() / "device.reg.db");
        m_device = std::move(opened.registry);
        EXPECT_TRUE(m_device) << opened.message;
        if (m_device) {
            m_store = std::make_unique<registry::RegistryStore>(*m_device);
        }
    }

    platform::registry::DeviceRegistry& Device() { return *m_device; }
    const registry::RegistryStore& Store() const { return *m_store; }
    const std::filesystem::path& Dir() const { return m_dir.Path(); }

    // Creates `subpath` under `root` and gives it open; the caller closes it.
    platform::registry::KeyHandle Create(platform::registry::KeyHandle root,
                                         std::u16string_view subpath) {
        platform::registry::KeyHandle key = platform::registry::kNullHandle;
        EXPECT_EQ(m_device->CreateKey(root, subpath, u"", &key, nullptr), platform::ERROR_SUCCESS);
        return key;
    }

    void Set(platform::registry::KeyHandle key, std::u16string_view name, registry::ValueType type,
             const std::vector<std::uint8_t>& data) {
        EXPECT_EQ(m_device->SetValue(key, name, type, data.data(),
                                     static_cast<std::uint32_t>(data.size())),
                  platform::ERROR_SUCCESS);
    }

    // A REG_SZ stored as the system stores text: the units and a NUL.
    void SetText(platform::registry::KeyHandle key, std::u16string_view name,
                 std::u16string_view text) {
        std::vector<std::uint8_t> data;
        for (const char16_t unit : text) {
            data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        data.insert(data.end(), {0, 0});
        Set(key, name, registry::REG_SZ, data);
    }

  private:
    TempDir m_dir;
    std::unique_ptr<platform::registry::DeviceRegistry> m_device;
    std::unique_ptr<registry::RegistryStore> m_store;
};

// UTF-16LE bytes of `text`, as the wide flavours write it.
inline std::string Utf16Le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace zubrel::regfile::testing
