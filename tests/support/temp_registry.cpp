// The tests' temporary device registry.
#include "temp_registry.h"

#include <gtest/gtest.h>

namespace zubrel::testsupport {

using platform::ERROR_SUCCESS;
using platform::registry::KeyHandle;
using platform::registry::kNullHandle;
using registry::RootHandle;
using registry::RootKey;

// Keeps a device registry open on a file in a temporary folder, with a RegistryStore built on top
// of it. The calls that take a root and a subpath get a key handle, do one thing and close it
// again. A change that fails is recorded as a non-fatal test failure, so the test runs on, while
// KeyExists and Value report a failed open only through their result.
TempRegistry::TempRegistry() {
    Reopen();
}

void TempRegistry::Close() {
    // The store was built on *m_device, so it goes before the device does.
    m_store.reset();
    m_device.reset();
}

void TempRegistry::Reopen() {
    // The old device lets go before the same file is opened again. If that open fails, both
    // pointers stay null and Ok() is false.
    Close();
    auto opened = platform::registry::DeviceRegistry::Open(Path());
    m_device = std::move(opened.registry);
    if (m_device == nullptr) {
        ADD_FAILURE() << "cannot open a device registry: " << opened.message;
        return;
    }
    m_store = std::make_unique<registry::RegistryStore>(*m_device);
}

KeyHandle TempRegistry::Create(KeyHandle parent, std::u16string_view subpath) {
    KeyHandle key = kNullHandle;
    EXPECT_EQ(m_device->CreateKey(parent, subpath, u"", &key, nullptr), ERROR_SUCCESS);
    return key;
}

void TempRegistry::Set(KeyHandle key, std::u16string_view name, std::uint32_t type,
                       const Bytes& data) {
    EXPECT_EQ(
        m_device->SetValue(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
        ERROR_SUCCESS);
}

void TempRegistry::SetText(KeyHandle key, std::u16string_view name, std::u16string_view text) {
    Set(key, name, registry::REG_SZ, Utf16(text));
}

void TempRegistry::CreateKey(RootKey root, std::u16string_view subpath) {
    // Only the handle is closed; the key itself stays in the registry.
    m_device->CloseKey(Create(RootHandle(root), subpath));
}

void TempRegistry::DeleteKey(RootKey root, std::u16string_view subpath) {
    EXPECT_EQ(m_device->DeleteKey(RootHandle(root), subpath), ERROR_SUCCESS);
}

void TempRegistry::SetValue(RootKey root, std::u16string_view subpath, std::u16string_view name,
                            std::uint32_t type, const Bytes& data) {
    // Going through Create means a missing key is made on the way, with no CreateKey call needed
    // first.
    const KeyHandle key = Create(RootHandle(root), subpath);
    Set(key, name, type, data);
    m_device->CloseKey(key);
}

bool TempRegistry::KeyExists(RootKey root, std::u16string_view subpath) const {
    KeyHandle key = kNullHandle;
    if (m_device->OpenKey(RootHandle(root), subpath, &key) != ERROR_SUCCESS) {
        return false;
    }
    m_device->CloseKey(key);
    return true;
}

std::optional<StoredValue> TempRegistry::Value(RootKey root, std::u16string_view subpath,
                                               std::u16string_view name) const {
    KeyHandle key = kNullHandle;
    if (m_device->OpenKey(RootHandle(root), subpath, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    StoredValue value;
    std::uint32_t size = 0;
    std::optional<StoredValue> result;
    // Asked twice: without a buffer for the size, then with one of that size for the bytes. A
    // value with no data still gives a result, with its type and empty `data`; nullopt means that
    // the key or value could not be read.
    if (m_device->QueryValue(key, name, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        if (m_device->QueryValue(key, name, &value.type, value.data.data(), &size) ==
            ERROR_SUCCESS) {
            value.data.resize(size);
            result = value;
        }
    }
    m_device->CloseKey(key);
    return result;
}

}  // namespace zubrel::testsupport
