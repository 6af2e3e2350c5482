// Helpers of the rename tests: a subtree listed item by item in enumeration order, and items
// the system's buffers cannot hold.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "registry/key_location.h"
#include "registry/registry_store.h"

namespace zubrel::registry::testing {

// One line per item, in the order the registry enumerates them: a key's line ("k", its path
// below the listed key, its class), its values ("v", path, name, type, data in hex), then each
// subkey's listing. Read with the engine's own limits, so nothing is too big to be seen.
using Listing = std::vector<std::string>;
Listing ListSubtree(const RegistryStore& store, KeyHandle key);
// {"!<status>"} when the key cannot be opened.
Listing ListSubtree(const RegistryStore& store, const KeyLocation& location);

// A name or path as listings show it.
std::string ListingText(std::u16string_view text);

// "" when equal, else the first line where they part (or the one only one of them has).
std::string FirstDifference(const Listing& found, const Listing& expected);

// The subpaths of the key at `location` and of every key below it, in listing order.
std::vector<std::u16string> KeySubpaths(const RegistryStore& store, const KeyLocation& location);

// Creates the key at `location` with `keyClass` (and the keys on the way).
Status CreateKeyAt(const RegistryStore& store, const KeyLocation& location,
                   std::u16string_view keyClass = u"");
Status SetValueAt(const RegistryStore& store, const KeyLocation& location, std::u16string_view name,
                  std::uint32_t type, const std::vector<std::uint8_t>& data);

// What the system's buffers cannot hold, each placed in one key.
enum class Oversized { ValueData, ValueName, SubkeyName, SubkeyClass };
const char* OversizedName(Oversized what);
Status AddOversized(const RegistryStore& store, const KeyLocation& location, Oversized what);

}  // namespace zubrel::registry::testing
