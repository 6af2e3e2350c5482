// The favourites in the registry: one REG_SZ value per favourite in the Favorites key under the
// settings key, named by the favourite and holding its key's FullKeyPath. The key is opened,
// never created: without it there are no favourites. No Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry_store.h"

namespace zubrel::dialogs {

inline constexpr std::u16string_view kFavoritesSubpath =
    u"\\Software\\Zubrel\\Registry Editor\\Favorites";

// What "Add to Favorites" reads of its name field.
inline constexpr std::size_t kFavoriteNameLength = 129;

struct FavoriteEntry {
    std::u16string name;
    bool isMyDevice = false;  // its path is "\" alone
};

// The favourites in the registry's order. The listing ends at the first value that cannot be read
// or whose name is longer than 259 characters; the length of a path does not matter. Empty when
// the key does not open.
std::vector<FavoriteEntry> ListFavorites(const registry::RegistryStore& store);

// The path of the favourite of that name, whatever its length; nullopt when it cannot be read.
std::optional<std::u16string> ReadFavoritePath(const registry::RegistryStore& store,
                                               std::u16string_view name);

// Stores the favourite, replacing one of the same name. Nothing happens when the key does not
// open: the status of the open is returned then, otherwise that of the write.
platform::Status StoreFavorite(const registry::RegistryStore& store, std::u16string_view name,
                               std::u16string_view fullKeyPath);

// Deletes the favourite; a failure goes unreported.
void RemoveFavorite(const registry::RegistryStore& store, std::u16string_view name);

}  // namespace zubrel::dialogs
