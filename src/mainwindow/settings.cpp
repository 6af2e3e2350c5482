// Reading and writing the four settings values.
#include "mainwindow/settings.h"

#include <array>
#include <vector>

#include "registry/limits.h"
#include "registry/root_key.h"
#include "registry/value_data.h"
#include "registry/value_type.h"

namespace zubrel::mainwindow {

namespace {

using platform::ERROR_SUCCESS;
using registry::RegistryStore;
using registry::ScopedKey;

// "View" and "FindFlags" are written as four-byte binary values, "FindString" and "LastKey" as
// text.
constexpr std::u16string_view kViewValue = u"View";
constexpr std::u16string_view kFindFlagsValue = u"FindFlags";
constexpr std::u16string_view kFindStringValue = u"FindString";
constexpr std::u16string_view kLastKeyValue = u"LastKey";

// False covers every failure to open, a missing key included; readers then fall back on the
// defaults and writers do nothing.
bool OpenSettingsKey(const RegistryStore& store, ScopedKey& key) {
    const registry::KeyLocation location{registry::RootKey::HKEY_CURRENT_USER,
                                         std::u16string(kSettingsSubpath)};
    return registry::OpenLocation(store, location, key) == ERROR_SUCCESS;
}

// Whatever the stored type, at most 4 bytes; they replace the low-order bytes of `word`.
void ReadWord(const RegistryStore& store, const ScopedKey& key, std::u16string_view name,
              std::uint32_t& word) {
    // The buffer starts out holding the present word, so a shorter stored value changes only part
    // of it. With 0x00000103 in `word` and the single byte 05 stored, the result is 0x00000105.
    std::array<std::uint8_t, 4> bytes = registry::DwordBytes(word);
    std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
    // When the query fails, `word` is left as it came in; this is how a default outlives a missing
    // value.
    if (store.QueryValue(key.Get(), name, nullptr, bytes.data(), &size) == ERROR_SUCCESS) {
        word = registry::DwordOf(bytes);
    }
}

// The value at its full stored size.
std::optional<std::vector<std::uint8_t>> ReadWhole(const RegistryStore& store, const ScopedKey& key,
                                                   std::u16string_view name,
                                                   std::uint32_t capacity) {
    // The first query passes no buffer and only learns the size. `capacity` is in bytes, and a
    // larger value is refused whole rather than cut.
    std::uint32_t size = 0;
    if (store.QueryValue(key.Get(), name, nullptr, nullptr, &size) != ERROR_SUCCESS ||
        size > capacity) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(size);
    if (store.QueryValue(key.Get(), name, nullptr, data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The second query reports the size again, and the data is trimmed to what was actually read.
    data.resize(size);
    return data;
}

void SetText(const RegistryStore& store, const ScopedKey& key, std::u16string_view name,
             std::u16string_view text) {
    const std::vector<std::uint8_t> data = registry::TextBytes(text);
    store.SetValue(key.Get(), name, registry::REG_SZ, data.data(),
                   static_cast<std::uint32_t>(data.size()));
}

// The type written does not matter for reading back, as ReadWord passes null for the type and
// takes the bytes as they are.
void SetWord(const RegistryStore& store, const ScopedKey& key, std::u16string_view name,
             std::uint32_t word) {
    const std::array<std::uint8_t, 4> data = registry::DwordBytes(word);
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
    // Each field goes in holding its default and is overwritten only by what is stored, so one
    // missing value does not affect the others.
    ReadWord(store, key, kViewValue, settings.view);
    ReadWord(store, key, kFindFlagsValue, settings.findFlags);
    if (auto data =
            ReadWhole(store, key, kFindStringValue, platform::registry::kEngineMaxDataBytes)) {
        settings.findString = registry::TextOf(*data);
    }
    // A buffer of 260 units: a path of 260 characters or more is not restored.
    if (auto data = ReadWhole(store, key, kLastKeyValue, registry::kSubpathCapacity * 2)) {
        std::u16string path = registry::TextOf(*data);
        // The byte limit alone is not enough: 259 characters with a terminator take 520 bytes, but
        // so do 260 characters stored without one. The length check turns the second away.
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
    // An empty but set text is still written; only an unset one deletes the value, so that the
    // next ReadSettings finds no text instead of an old one.
    if (settings.findString) {
        SetText(store, key, kFindStringValue, *settings.findString);
    } else {
        store.DeleteValue(key.Get(), kFindStringValue);
    }
}

// Opens the key afresh on each call, as it runs on its own at every selection and after some
// renames, apart from WriteSettings.
void WriteLastKey(const RegistryStore& store, std::u16string_view fullKeyPath) {
    ScopedKey key(store);
    if (OpenSettingsKey(store, key)) {
        SetText(store, key, kLastKeyValue, fullKeyPath);
    }
}

}  // namespace zubrel::mainwindow
