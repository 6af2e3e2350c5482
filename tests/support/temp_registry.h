// An empty device registry (the four roots) in its own temporary folder, and short calls that
// shape it as another program would. Every test folder uses this one fixture for a registry
// file, the engine's own tests included.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/device_registry.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"
#include "registry/value_type.h"
#include "temp_folder.h"
#include "value_bytes.h"

namespace zubrel::testsupport {

struct StoredValue {
    std::uint32_t type = 0;
    Bytes data;
    bool operator==(const StoredValue&) const = default;
};

// A failure to make or change it fails the running test.
class TempRegistry {
  public:
    TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    // False when the file could not be opened (the test has failed then).
    bool Ok() const { return m_device != nullptr; }
    platform::registry::DeviceRegistry& Device() const { return *m_device; }
    const registry::RegistryStore& Store() const { return *m_store; }
    const std::filesystem::path& Dir() const { return m_dir.Path(); }
    // The registry file.
    std::string Path() const { return m_dir.File("device.reg.db"); }
    // Another file in the same temporary folder.
    std::string File(std::string_view name) const { return m_dir.File(name); }
    // Closes the file and opens it again: nothing cached survives. Device() and Store() are new
    // objects afterwards.
    void Reopen();
    // Closes the file; Reopen() opens it again.
    void Close();

    // By handle: `Create` gives the key open, and the caller closes it.
    platform::registry::KeyHandle Create(platform::registry::KeyHandle parent,
                                         std::u16string_view subpath);
    void Set(platform::registry::KeyHandle key, std::u16string_view name, std::uint32_t type,
             const Bytes& data);
    // A REG_SZ stored as the system stores text: the units and a NUL.
    void SetText(platform::registry::KeyHandle key, std::u16string_view name,
                 std::u16string_view text);

    // By root and subpath, each opening and closing its key.
    void CreateKey(registry::RootKey root, std::u16string_view subpath);
    void DeleteKey(registry::RootKey root, std::u16string_view subpath);
    void SetValue(registry::RootKey root, std::u16string_view subpath, std::u16string_view name,
                  std::uint32_t type, const Bytes& data);
    bool KeyExists(registry::RootKey root, std::u16string_view subpath) const;
    std::optional<StoredValue> Value(registry::RootKey root, std::u16string_view subpath,
                                     std::u16string_view name) const;

  private:
    TempFolder m_dir;
    std::unique_ptr<platform::registry::DeviceRegistry> m_device;
    std::unique_ptr<registry::RegistryStore> m_store;
};

}  // namespace zubrel::testsupport
