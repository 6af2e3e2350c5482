// RegistryStore: every registry operation of the system passes through here, one to one onto the
// device registry's functions. No cache, no lock, no policy; no state beyond the device it uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/registry/device_registry.h"
#include "platform/status.h"

namespace zubrel::registry {

using platform::Status;
using platform::registry::KeyHandle;
using platform::registry::ValueVisitor;

class RegistryStore {
  public:
    explicit RegistryStore(platform::registry::DeviceRegistry& device) : m_device(&device) {}

    // The file the registry lives in, so that no output of ours is written over it.
    const std::string& DeviceFile() const { return m_device->Path(); }

    // `subpath` may be "", which opens the parent itself.
    Status OpenKey(KeyHandle parent, std::u16string_view subpath, KeyHandle* key) const;
    // `disposition` (may be null) tells platform::registry::REG_CREATED_NEW_KEY from
    // platform::registry::REG_OPENED_EXISTING_KEY. `keyClass` "" means none.
    Status CreateKey(KeyHandle parent, std::u16string_view name, std::u16string_view keyClass,
                     KeyHandle* key, std::uint32_t* disposition = nullptr) const;
    // Closing a root key does nothing.
    Status CloseKey(KeyHandle key) const;

    // `nameUnits`/`classUnits`: capacity in (terminator included), length out.
    Status EnumSubkey(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameUnits,
                      char16_t* keyClass = nullptr, std::uint32_t* classUnits = nullptr) const;
    // Opens the subkey EnumSubkey lists at `index` and gives its name, in one call: the name is
    // always the opened key's. Nothing is opened when the name does not fit.
    Status OpenSubkeyAt(KeyHandle key, std::uint32_t index, char16_t* name,
                        std::uint32_t* nameUnits, KeyHandle* subkey) const;
    // Without `data` every value is delivered; with it, data larger than `*dataBytes` fails.
    Status EnumValue(KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* nameUnits,
                     std::uint32_t* type = nullptr, std::uint8_t* data = nullptr,
                     std::uint32_t* dataBytes = nullptr) const;
    // Every value of `key`, newest first as EnumValue numbers them, each whole whatever its size,
    // read straight from the file when the registry does not hold it. `visit` may read the
    // registry but not change it; its first failure ends the visit and is returned.
    Status VisitValues(KeyHandle key, const ValueVisitor& visit) const;
    Status QueryKeyInfo(KeyHandle key, std::uint32_t* subKeys, char16_t* keyClass = nullptr,
                        std::uint32_t* classUnits = nullptr) const;
    // With no outputs at all: an existence test.
    Status QueryValue(KeyHandle key, std::u16string_view name, std::uint32_t* type = nullptr,
                      std::uint8_t* data = nullptr, std::uint32_t* dataBytes = nullptr) const;
    Status SetValue(KeyHandle key, std::u16string_view name, std::uint32_t type,
                    const std::uint8_t* data, std::uint32_t dataBytes) const;
    // Removes the key with all its subkeys and values in one call.
    Status DeleteKey(KeyHandle parent, std::u16string_view name) const;
    Status DeleteValue(KeyHandle key, std::u16string_view name) const;

    // The key's row id, the same for as long as it exists (DeviceRegistry::KeyId).
    Status KeyId(KeyHandle key, std::int64_t* id) const;
    // One pass over every row for a walk that tests every name and value, inside a snapshot
    // (DeviceRegistry::ScanForWalk).
    Status ScanForWalk(const platform::registry::WalkTests& tests, std::size_t limit,
                       platform::registry::WalkMarks* marks) const;
    // At least as many as the registry's keys.
    std::uint64_t KeyCountBound() const;

    // The calls `body` makes land together when it returns ERROR_SUCCESS, and none lands
    // otherwise; the first failure is returned. Batches do not nest.
    Status RunBatch(const std::function<Status()>& body) const;
    // Every read `body` makes sees one state of the registry, whatever other processes change
    // meanwhile; changing calls inside it fail.
    Status RunSnapshot(const std::function<Status()>& body) const;

  private:
    platform::registry::DeviceRegistry* m_device;
};

// Owns one open key and closes it when it ends. Root handles may be held too: closing a root
// does nothing.
class ScopedKey {
  public:
    explicit ScopedKey(const RegistryStore& store) : m_store(&store) {}
    ScopedKey(const RegistryStore& store, KeyHandle key) : m_store(&store), m_key(key) {}
    ~ScopedKey() { Reset(); }

    ScopedKey(ScopedKey&& other) noexcept : m_store(other.m_store), m_key(other.Release()) {}
    ScopedKey& operator=(ScopedKey&& other) noexcept;
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    KeyHandle Get() const { return m_key; }
    explicit operator bool() const { return m_key != platform::registry::kNullHandle; }

    // Closes what is held and gives the slot for an OpenKey/CreateKey to fill.
    KeyHandle* Out();
    void Reset();
    KeyHandle Release();

  private:
    const RegistryStore* m_store;
    KeyHandle m_key = platform::registry::kNullHandle;
};

}  // namespace zubrel::registry
