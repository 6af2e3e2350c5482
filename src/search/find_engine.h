// The Find Next engine: the next key name, value name or string data after a position, in the
// registry's own order, depth first. No user interface; the Find commands and regtool share it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "registry/key_location.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"

namespace zubrel::search {

// The bits of the "FindFlags" setting the search reads; the others play no part in it.
inline constexpr std::uint32_t kFindKeys = 1u << 0;
inline constexpr std::uint32_t kFindValues = 1u << 1;
inline constexpr std::uint32_t kFindData = 1u << 2;
inline constexpr std::uint32_t kFindWholeString = 1u << 3;

// One search request, built afresh for every Find Next.
struct SearchOptions {
    bool lookAtKeys = false;        // test key names
    bool lookAtValues = false;      // test value names
    bool lookAtData = false;        // test the data of REG_SZ and REG_EXPAND_SZ values
    bool matchWholeString = false;  // whole candidate, any case, instead of a substring
    std::u16string findText;        // may be empty
    // A substring in any letter case, by the registry's own case rules (regtool find -i); the
    // Find dialog never sets it.
    bool ignoreCase = false;

    static SearchOptions FromFindFlags(std::uint32_t findFlags, std::u16string findText);
};

// Where testing begins, and on a match where it was found.
struct SearchPosition {
    registry::RootKey root = registry::RootKey::None;  // None: "My Device", before the roots
    std::u16string subpath;                            // the KeyLocation form; any length
    // The value of that key, or none for the key itself. "" is the unnamed value: it is a
    // value like any other, so that a search can step past it.
    std::optional<std::u16string> valueName;

    static SearchPosition AtKey(const registry::KeyLocation& key);
    static SearchPosition AtValue(const registry::KeyLocation& key, std::u16string valueName);

    registry::KeyLocation Location() const { return {root, subpath}; }
    bool IsValue() const { return valueName.has_value(); }

    bool operator==(const SearchPosition&) const = default;
};

// Without matchWholeString: the find text occurs in the candidate, unit by unit, case
// significant unless ignoreCase (an empty text occurs everywhere). With it: the two are equal
// without regard to case, by the registry's own case rules.
bool TextMatches(std::u16string_view candidate, const SearchOptions& options);

// A list the walk could not read to its end, or a key it could not open, where that cost the
// search something: items that would have been tested, or the way to the start position.
struct EarlyEnd {
    enum class Kind {
        Values,   // the key's values from `index` on, where a read failed
        Subkeys,  // the key's subkeys from `index` on, with their subtrees
        Open,     // the key itself, with its values and subtree
    };
    registry::KeyLocation key;
    Kind kind = Kind::Values;
    std::uint32_t index = 0;
    platform::Status status = platform::ERROR_SUCCESS;
};

class FindEngine {
  public:
    explicit FindEngine(const registry::RegistryStore& store) : m_store(&store) {}

    // Called during FindNext for every early end the walk meets; none by default.
    void SetEarlyEndHandler(std::function<void(const EarlyEnd&)> handler) {
        m_onEarlyEnd = std::move(handler);
    }

    // Tests everything after `position` in the registry's order: each key's values, then each
    // subkey's name followed by that subkey's own values and subkeys; the four root keys'
    // names never. True on a match, with `position` set to it (the key, and the value's name
    // for a value); false at the end of HKEY_USERS, with `position` unchanged. There is no
    // wrap-around; a start key that no longer exists finds nothing.
    bool FindNext(SearchPosition& position, const SearchOptions& options) const;
    // Every match after `position` in turn, handed to `onMatch` until it returns false: what
    // FindNext called again from each match finds, in one walk over one state of the registry.
    // True when anything matched.
    bool FindAll(const SearchPosition& position, const SearchOptions& options,
                 const std::function<bool(const SearchPosition&)>& onMatch) const;

  private:
    const registry::RegistryStore* m_store;
    std::function<void(const EarlyEnd&)> m_onEarlyEnd;
};

}  // namespace zubrel::search
