// Listing, reading, storing and removing favourites.
#include "dialogs/favorites_key.h"

#include <cstdint>

#include "registry/limits.h"
#include "registry/root_key.h"
#include "registry/value_data.h"
#include "registry/value_type.h"

namespace zubrel::dialogs {

namespace {

using platform::ERROR_MORE_DATA;
using platform::ERROR_SUCCESS;
using platform::Status;
using registry::RegistryStore;
using registry::ScopedKey;

// Big enough for the paths of most favourites; a longer one grows the buffer.
constexpr std::uint32_t kFirstDataCapacity = 512;

bool OpenFavoritesKey(const RegistryStore& store, ScopedKey& key) {
    const registry::KeyLocation location{registry::RootKey::HKEY_CURRENT_USER,
                                         std::u16string(kFavoritesSubpath)};
    return registry::OpenLocation(store, location, key) == ERROR_SUCCESS;
}

// Reads with `read(buffer, &bytes)` until the data fits: a value too large for the buffer
// reports its size, and the buffer grows to it.
template <class Read>
Status ReadGrowing(std::vector<std::uint8_t>& buffer, Read read) {
    for (;;) {
        std::uint32_t bytes = static_cast<std::uint32_t>(buffer.size());
        const Status status = read(buffer.data(), &bytes);
        if (status == ERROR_MORE_DATA && bytes > buffer.size()) {
            buffer.resize(bytes);
            continue;
        }
        if (status == ERROR_SUCCESS) {
            buffer.resize(bytes);
        }
        return status;
    }
}

}  // namespace

std::vector<FavoriteEntry> ListFavorites(const RegistryStore& store) {
    std::vector<FavoriteEntry> favorites;
    ScopedKey key(store);
    if (!OpenFavoritesKey(store, key)) {
        return favorites;
    }
    // One state of the registry for the whole listing: an index names the same value when a
    // read is repeated with a larger buffer.
    store.RunSnapshot([&] {
        char16_t name[registry::kNameCapacity];
        for (std::uint32_t index = 0;; ++index) {
            std::vector<std::uint8_t> data(kFirstDataCapacity);
            std::uint32_t nameUnits = 0;
            const Status status =
                ReadGrowing(data, [&](std::uint8_t* buffer, std::uint32_t* bytes) {
                    nameUnits = registry::kNameCapacity;
                    const Status read =
                        store.EnumValue(key.Get(), index, name, &nameUnits, nullptr, buffer, bytes);
                    // A name too long for the buffer ends the listing, however large the data.
                    if (read == ERROR_MORE_DATA && nameUnits >= registry::kNameCapacity) {
                        *bytes = 0;
                    }
                    return read;
                });
            if (status != ERROR_SUCCESS) {
                break;
            }
            favorites.push_back({std::u16string(name, nameUnits), registry::TextOf(data) == u"\\"});
        }
        return ERROR_SUCCESS;
    });
    return favorites;
}

std::optional<std::u16string> ReadFavoritePath(const RegistryStore& store,
                                               std::u16string_view name) {
    ScopedKey key(store);
    if (!OpenFavoritesKey(store, key)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> data(kFirstDataCapacity);
    if (ReadGrowing(data, [&](std::uint8_t* buffer, std::uint32_t* bytes) {
            return store.QueryValue(key.Get(), name, nullptr, buffer, bytes);
        }) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return registry::TextOf(data);
}

Status StoreFavorite(const RegistryStore& store, std::u16string_view name,
                     std::u16string_view fullKeyPath) {
    ScopedKey key(store);
    const registry::KeyLocation location{registry::RootKey::HKEY_CURRENT_USER,
                                         std::u16string(kFavoritesSubpath)};
    const Status opened = registry::OpenLocation(store, location, key);
    if (opened != ERROR_SUCCESS) {
        return opened;
    }
    const std::vector<std::uint8_t> data = registry::TextBytes(fullKeyPath);
    return store.SetValue(key.Get(), name, registry::REG_SZ, data.data(),
                          static_cast<std::uint32_t>(data.size()));
}

void RemoveFavorite(const RegistryStore& store, std::u16string_view name) {
    ScopedKey key(store);
    if (OpenFavoritesKey(store, key)) {
        store.DeleteValue(key.Get(), name);
    }
}

}  // namespace zubrel::dialogs
