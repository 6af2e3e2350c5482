// RegistryStore and ScopedKey.
#include "registry/registry_store.h"

#include <utility>

namespace zubrel::registry {

// Hands registry calls to the device registry and returns its status unchanged; QueryKeyInfo alone
// reshapes a result, taking one count out of a larger record. ScopedKey builds on these calls: Out
// lends the slot that OpenKey or CreateKey fills, and Reset closes what is held through CloseKey.
// The null handle marks an empty ScopedKey. A move goes through Release, so one object at a time
// owns the handle and closes it.
Status RegistryStore::OpenKey(KeyHandle parent, std::u16string_view subpath, KeyHandle* key) const {
    return m_device->OpenKey(parent, subpath, key);
}

Status RegistryStore::CreateKey(KeyHandle parent, std::u16string_view name,
                                std::u16string_view keyClass, KeyHandle* key,
                                std::uint32_t* disposition) const {
    return m_device->CreateKey(parent, name, keyClass, key, disposition);
}

Status RegistryStore::CloseKey(KeyHandle key) const {
    return m_device->CloseKey(key);
}

Status RegistryStore::EnumSubkey(KeyHandle key, std::uint32_t index, char16_t* name,
                                 std::uint32_t* nameUnits, char16_t* keyClass,
                                 std::uint32_t* classUnits) const {
    return m_device->EnumKey(key, index, name, nameUnits, keyClass, classUnits);
}

Status RegistryStore::OpenSubkeyAt(KeyHandle key, std::uint32_t index, char16_t* name,
                                   std::uint32_t* nameUnits, KeyHandle* subkey) const {
    return m_device->OpenKeyAt(key, index, name, nameUnits, subkey);
}

Status RegistryStore::EnumValue(KeyHandle key, std::uint32_t index, char16_t* name,
                                std::uint32_t* nameUnits, std::uint32_t* type, std::uint8_t* data,
                                std::uint32_t* dataBytes) const {
    return m_device->EnumValue(key, index, name, nameUnits, type, data, dataBytes);
}

Status RegistryStore::VisitValues(KeyHandle key, const ValueVisitor& visit) const {
    return m_device->VisitValues(key, visit);
}

Status RegistryStore::QueryKeyInfo(KeyHandle key, std::uint32_t* subKeys, char16_t* keyClass,
                                   std::uint32_t* classUnits) const {
    platform::registry::KeyInfo info;
    const Status status = m_device->QueryInfoKey(key, keyClass, classUnits, &info);
    // The count is written only on success, so after a failure the caller's variable keeps what it
    // had. A caller that wants just the class passes null, as RenameKey does.
    if (status == platform::ERROR_SUCCESS && subKeys != nullptr) {
        *subKeys = info.subKeys;
    }
    return status;
}

Status RegistryStore::QueryValue(KeyHandle key, std::u16string_view name, std::uint32_t* type,
                                 std::uint8_t* data, std::uint32_t* dataBytes) const {
    return m_device->QueryValue(key, name, type, data, dataBytes);
}

Status RegistryStore::SetValue(KeyHandle key, std::u16string_view name, std::uint32_t type,
                               const std::uint8_t* data, std::uint32_t dataBytes) const {
    return m_device->SetValue(key, name, type, data, dataBytes);
}

Status RegistryStore::DeleteKey(KeyHandle parent, std::u16string_view name) const {
    return m_device->DeleteKey(parent, name);
}

Status RegistryStore::DeleteValue(KeyHandle key, std::u16string_view name) const {
    return m_device->DeleteValue(key, name);
}

Status RegistryStore::RunBatch(const std::function<Status()>& body) const {
    return m_device->RunBatch(body);
}

Status RegistryStore::KeyId(KeyHandle key, std::int64_t* id) const {
    return m_device->KeyId(key, id);
}

Status RegistryStore::ScanForWalk(const platform::registry::WalkTests& tests, std::size_t limit,
                                  platform::registry::WalkMarks* marks) const {
    return m_device->ScanForWalk(tests, limit, marks);
}

std::uint64_t RegistryStore::KeyCountBound() const {
    return m_device->KeyCountBound();
}

Status RegistryStore::RunSnapshot(const std::function<Status()>& body) const {
    return m_device->RunSnapshot(body);
}

ScopedKey& ScopedKey::operator=(ScopedKey&& other) noexcept {
    // Without this test, moving an object onto itself would close its key and leave it empty.
    if (this != &other) {
        // The old key is closed first, while m_store is still the store it belongs to.
        Reset();
        m_store = other.m_store;
        m_key = other.Release();
    }
    return *this;
}

// The pointer leads to the member itself, so the object must stay alive and in place until the
// call has filled it. Resetting first keeps a reused object from overwriting a handle that is
// still open.
KeyHandle* ScopedKey::Out() {
    Reset();
    return &m_key;
}

void ScopedKey::Reset() {
    if (m_key != platform::registry::kNullHandle) {
        // The slot is emptied before CloseKey runs, so a second Reset, or the destructor after
        // this one, closes nothing. The status of the close is not passed on.
        m_store->CloseKey(std::exchange(m_key, platform::registry::kNullHandle));
    }
}

// The caller takes over closing the handle; this object is left empty and its destructor does
// nothing.
KeyHandle ScopedKey::Release() {
    return std::exchange(m_key, platform::registry::kNullHandle);
}

}  // namespace zubrel::registry
