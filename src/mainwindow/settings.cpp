// Reading and writing the four settings values.
#include "mainwindow/settings.h"

#include <vector>

#include "registry/limits.h"
#include "registry/root_key.h"
#include "registry/value_type.h"

namespace zubrel::mainwindow {

namespace {

using platform::ERROR_SUCCESS;
using registry::RegistryStore;
using registry::ScopedKey;

constexpr std::u16string_view kViewValue = u"View";
constexpr std::u16string_view kFindFlagsValue = u"FindFlags";
constexpr std::u16string_view kFindStringValue = u"FindString";
constexpr std::u16string_view kLastKeyValue = u"LastKey";

bool OpenSettingsKey(const RegistryStore& store, ScopedKey& key) {
    return store.OpenKey(registry::RootHandle(registry::RootKey::HKEY_CURRENT_USER),
                         kSettingsSubpath, key.Out()) == ERROR_SUCCESS;
}

// Whatever the stored type, at most 4 bytes; they replace the low-order bytes of `word`.
void ReadWord(const RegistryStore& store, const ScopedKey& key, std::u16string_view name,
              std::uint32_t& word) {
    std::uint8_t bytes[4] = {};
    std::uint32_t size = sizeof bytes;
    if (store.QueryValue(key.Get(), name, nullptr, bytes, &size) != ERROR_SUCCESS) {
        return;
    }
    for (std::uint32_t i = 0; i < size; ++i) {
        word = (word & ~(0xFFu << (8 * i))) | (static_cast<std::uint32_t>(bytes[i]) << (8 * i));
    }
}

// UTF-16LE text up to the first NUL; a stored text without one ends with the data.
std::u16string TextOf(const std::vector<std::uint8_t>& data) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

// The value at its full stored size.
std::optional<std::vector<std::uint8_t>> ReadWhole(const RegistryStore& store, const ScopedKey& key,
                                                   std::u16string_view name,
                                                   std::uint32_t capacity) {
    std::uint32_t size = 0;
    if (store.QueryValue(key.Get(), name, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size > capacity) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(size);
    if (store.QueryValue(key.Get(), name, nullptr, data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    data.resize(size);
    return data;
}

std::vector<std::uint8_t> WordBytes(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

void SetText(const RegistryStore& store, const ScopedKey& key, std::u16string_view name,
             std::u16string_view text) {
    std::vector<std::uint8_t> data;
    data.reserve((text.size() + 1) * 2);
    for (char16_t unit : text) {
        data.push_back(static_cast<std::uint8_t>(unit));
        data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    store.SetValue(key.Get(), name, registry::REG_SZ, data.data(),
                   static_cast<std::uint32_t>(data.size()));
}

void SetWord(const RegistryStore& store, const ScopedKey& key, std::u16string_view name,
             std::uint32_t word) {
    const std::vector<std::uint8_t> data = WordBytes(word);
    store.SetValue(key.Get(), name, registry::REG_BINARY, data.data(),
                   static_cast<std::uint32_t>(data.size()));
}

}  // namespace

Settings ReadSettings(const RegistryStore& store) {
    Settings settings;
    ScopedKey key(store);
    if (!OpenSettingsKey(store, key)) {
        return settings;
    }
    ReadWord(store, key, kViewValue, settings.view);
    ReadWord(store, key, kFindFlagsValue, settings.findFlags);
    if (auto data =
            ReadWhole(store, key, kFindStringValue, platform::registry::kEngineMaxDataBytes)) {
        settings.findString = TextOf(*data);
    }
    // A buffer of 260 units: a path of 260 characters or more is not restored.
    if (auto data = ReadWhole(store, key, kLastKeyValue, registry::kSubpathCapacity * 2)) {
        std::u16string path = TextOf(*data);
        if (path.size() < registry::kSubpathCapacity) {
            settings.lastKey = std::move(path);
        }
    }
    return settings;
}

void WriteSettings(const RegistryStore& store, const Settings& settings) {
    ScopedKey key(store);
    if (!OpenSettingsKey(store, key)) {
        return;
    }
    SetWord(store, key, kViewValue, settings.view);
    SetWord(store, key, kFindFlagsValue, settings.findFlags);
    if (settings.findString) {
        SetText(store, key, kFindStringValue, *settings.findString);
    } else {
        store.DeleteValue(key.Get(), kFindStringValue);
    }
}

void WriteLastKey(const RegistryStore& store, std::u16string_view fullKeyPath) {
    ScopedKey key(store);
    if (OpenSettingsKey(store, key)) {
        SetText(store, key, kLastKeyValue, fullKeyPath);
    }
}

}  // namespace zubrel::mainwindow
