// Subtree listings, scratch registries and oversized items for the rename tests.
#include "subtree_listing.h"

#include <cstdio>

#include "registry/limits.h"
#include "registry/root_key.h"
#include "registry/value_type.h"

namespace zubrel::registry::testing {

namespace {

using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using platform::registry::kEngineMaxClassUnits;
using platform::registry::kEngineMaxDataBytes;
using platform::registry::kEngineMaxNameUnits;

}  // namespace

// Printable ASCII as it is; every other unit, and the separators, as \uXXXX.
std::string ListingText(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F && unit != u'|' && unit != u'\\') {
            out += static_cast<char>(unit);
        } else {
            // Eight chars are enough: a backslash, the u, at most four digits for a 16-bit unit
            // and the NUL make seven.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    return out;
}

namespace {

// High half of each byte first and nothing between bytes: {0x5A, 0x01} gives "5A01". A size of
// zero gives "" without reading `data`.
std::string Hex(const std::uint8_t* data, std::uint32_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint32_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
    return out;
}

// Walks a subtree depth first with one set of buffers that all levels of the recursion share. The
// next store call may overwrite them, so whatever must last is copied out first.
class Lister {
  public:
    explicit Lister(const RegistryStore& store)
        : m_store(store),
          m_name(kEngineMaxNameUnits + 1),
          m_class(kEngineMaxClassUnits + 1),
          m_data(kEngineMaxDataBytes) {}

    // Appends to `out` and never clears it; `paths` may be null. A failure becomes a line starting
    // with "!" or a "!" in the class field, and the walk goes on with what can still be read.
    void List(KeyHandle key, const std::u16string& path, Listing& out,
              std::vector<std::u16string>* paths) {
        // The count goes in as the buffer's capacity and comes back as the class's length. If the
        // query fails, the key still gets its line, with "!" and the status where the class would
        // be.
        std::uint32_t classUnits = static_cast<std::uint32_t>(m_class.size());
        Status status = m_store.QueryKeyInfo(key, nullptr, m_class.data(), &classUnits);
        out.push_back("k " + ListingText(path) + "|" +
                      (status == ERROR_SUCCESS ? ListingText({m_class.data(), classUnits})
                                               : "!" + std::to_string(status)));
        if (paths != nullptr) {
            paths->push_back(path);
        }
        for (std::uint32_t index = 0;; ++index) {
            // Both counts are set again on each round because the call replaces them with lengths.
            // Carried over, a three-unit name would leave the next one room for only three.
            std::uint32_t nameUnits = static_cast<std::uint32_t>(m_name.size());
            std::uint32_t type = 0;
            std::uint32_t bytes = static_cast<std::uint32_t>(m_data.size());
            status = m_store.EnumValue(key, index, m_name.data(), &nameUnits, &type, m_data.data(),
                                       &bytes);
            if (status != ERROR_SUCCESS) {
                break;
            }
            out.push_back("v " + ListingText(path) + "|" + ListingText({m_name.data(), nameUnits}) +
                          "|" + std::to_string(type) + "|" + Hex(m_data.data(), bytes));
        }
        // The loop stops at any failure, so the last status tells a complete enumeration from one
        // cut short, which leaves a line of its own.
        if (status != ERROR_NO_MORE_ITEMS) {
            out.push_back("! values end with " + std::to_string(status));
        }
        // All subkey names are gathered before the first descent, since the recursive call
        // enumerates into the same m_name.
        std::vector<std::u16string> children;
        for (std::uint32_t index = 0;; ++index) {
            std::uint32_t nameUnits = static_cast<std::uint32_t>(m_name.size());
            status = m_store.EnumSubkey(key, index, m_name.data(), &nameUnits);
            if (status != ERROR_SUCCESS) {
                break;
            }
            children.emplace_back(m_name.data(), nameUnits);
        }
        if (status != ERROR_NO_MORE_ITEMS) {
            out.push_back("! subkeys end with " + std::to_string(status));
        }
        for (const std::u16string& child : children) {
            // Declared inside the loop so that the child's handle stays held through the recursion
            // below and is let go before the next sibling is opened.
            ScopedKey opened(m_store);
            status = m_store.OpenKey(key, child, opened.Out());
            if (status != ERROR_SUCCESS) {
                out.push_back("! " + ListingText(child) + " opens with " + std::to_string(status));
                continue;
            }
            // The listed key's own path is empty, so its child App becomes "\App" and a key Sub
            // below that "\App\Sub".
            List(opened.Get(), path + u'\\' + child, out, paths);
        }
    }

  private:
    const RegistryStore& m_store;
    std::vector<char16_t> m_name;
    std::vector<char16_t> m_class;
    std::vector<std::uint8_t> m_data;
};

}  // namespace

// Paths start empty at `key`, so equal subtrees under different names or roots give equal
// listings. The handle stays the caller's to close.
Listing ListSubtree(const RegistryStore& store, KeyHandle key) {
    Listing listing;
    Lister(store).List(key, u"", listing, nullptr);
    return listing;
}

Listing ListSubtree(const RegistryStore& store, const KeyLocation& location) {
    ScopedKey key(store);
    const Status status = store.OpenKey(RootHandle(location.root), location.subpath, key.Out());
    if (status != ERROR_SUCCESS) {
        return {"!" + std::to_string(status)};
    }
    return ListSubtree(store, key.Get());
}

std::string FirstDifference(const Listing& found, const Listing& expected) {
    for (std::size_t i = 0; i < found.size() || i < expected.size(); ++i) {
        const std::string a = i < found.size() ? found[i] : "(nothing)";
        const std::string b = i < expected.size() ? expected[i] : "(nothing)";
        if (a != b) {
            // Cut to 200 chars because a value's hex can be very long; two lines that differ only
            // beyond that look the same in the message.
            return "line " + std::to_string(i) + " of " + std::to_string(expected.size()) +
                   ": found " + a.substr(0, 200) + ", expected " + b.substr(0, 200);
        }
    }
    return "";
}

// An opened key always yields at least its own subpath, so an empty result means that the open
// failed.
std::vector<std::u16string> KeySubpaths(const RegistryStore& store, const KeyLocation& location) {
    ScopedKey key(store);
    if (store.OpenKey(RootHandle(location.root), location.subpath, key.Out()) != ERROR_SUCCESS) {
        return {};
    }
    Listing ignored;
    std::vector<std::u16string> paths;
    Lister(store).List(key.Get(), u"", ignored, &paths);
    // The walk's paths are relative, the first being "", so the prefix turns them into
    // `location.subpath` itself, then for example "\Apps" + "\Sub".
    for (std::u16string& path : paths) {
        path = location.subpath + path;
    }
    return paths;
}

Status CreateKeyAt(const RegistryStore& store, const KeyLocation& location,
                   std::u16string_view keyClass) {
    ScopedKey key(store);
    return store.CreateKey(RootHandle(location.root), location.subpath, keyClass, key.Out());
}

// The key must exist already: it is opened, not created, and a failed open is returned before
// anything is written.
Status SetValueAt(const RegistryStore& store, const KeyLocation& location, std::u16string_view name,
                  std::uint32_t type, const std::vector<std::uint8_t>& data) {
    ScopedKey key(store);
    const Status status = store.OpenKey(RootHandle(location.root), location.subpath, key.Out());
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return store.SetValue(key.Get(), name, type, data.data(),
                          static_cast<std::uint32_t>(data.size()));
}

// "?" is reached only by a value outside the enumerators.
const char* OversizedName(Oversized what) {
    switch (what) {
        case Oversized::ValueData:
            return "ValueData";
        case Oversized::ValueName:
            return "ValueName";
        case Oversized::SubkeyName:
            return "SubkeyName";
        case Oversized::SubkeyClass:
            return "SubkeyClass";
    }
    return "?";
}

// The value cases need the key at `location` to exist, while the subkey cases create a key below
// it. Names and classes are exactly as long as the capacity, which leaves no unit for a NUL; data
// has no NUL and so goes one byte over.
Status AddOversized(const RegistryStore& store, const KeyLocation& location, Oversized what) {
    // Ordinary data for the long-named value, so that the name alone is too big.
    const std::vector<std::uint8_t> small = {1, 2, 3, 4};
    switch (what) {
        case Oversized::ValueData:
            return SetValueAt(store, location, u"TooBig", REG_BINARY,
                              std::vector<std::uint8_t>(kDataCapacity + 1, 0x5A));
        case Oversized::ValueName:
            return SetValueAt(store, location, std::u16string(kNameCapacity, u'n'), REG_BINARY,
                              small);
        case Oversized::SubkeyName:
            return CreateKeyAt(store, {location.root, location.subpath + u'\\' +
                                                          std::u16string(kNameCapacity, u'k')});
        case Oversized::SubkeyClass:
            return CreateKeyAt(store, {location.root, location.subpath + u"\\Classy"},
                               std::u16string(kClassCapacity, u'c'));
    }
    return platform::ERROR_INVALID_PARAMETER;
}

}  // namespace zubrel::registry::testing
