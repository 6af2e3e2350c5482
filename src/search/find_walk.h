// The Find Next walk, written once over any store with the registry's read calls: the engine
// runs it over RegistryStore, the benchmarks over a plain in-memory tree.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/registry/walk_marks.h"
#include "platform/status.h"
#include "registry/limits.h"
#include "registry/root_key.h"
#include "registry/value_type.h"
#include "search/find_engine.h"

namespace zubrel::search {

namespace walk_detail {

using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;
using registry::RootKey;

// What the value visitor returns when a value matches: it ends the visit. No registry call
// gives it.
inline constexpr Status kMatched = 0xFFFFFFF0u;

// The text of string data as the rest of the program reads it (registry::TextOf): its units up
// to the first NUL, an odd final byte a unit with a zero high byte. Read in place: `units` holds
// the data and room for one unit more.
inline std::u16string_view DataText(char16_t* units, std::size_t bytes) {
    const std::size_t count = (bytes + 1) / 2;
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            units[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
        }
    }
    if (bytes % 2 != 0) {
        units[count - 1] &= 0x00FF;
    }
    const std::u16string_view text(units, count);
    return text.substr(0, text.find(u'\0'));
}

// When a walk scans every row once (ScanForWalk) and from then on goes only where that found
// something. Walking a key costs about twice what scanning it does, so a walk that may end at
// its first match scans once it has walked about half a scan's worth: one that ends soon never
// pays for it, and one that goes far pays at most about half again what it would otherwise.
// A walk from "My Device" that reports every match goes to the end, and scans at once.
inline constexpr std::uint64_t kKeysBeforeScan = 1024;
inline constexpr std::uint64_t kScanShareOfKeys = 4;
// Beyond so many marked keys the marks would cost more memory than they spare work.
inline constexpr std::size_t kMarkLimit = 65536;

// Whether the store can tell a walk where its tests can pass (the registry's can, through one
// scan of its rows; a plain tree need not).
template <typename Store>
concept MarksWalks = requires(Store& store, KeyHandle key, std::int64_t* id,
                              platform::registry::WalkMarks* marks) {
    { store.KeyId(key, id) } -> std::same_as<Status>;
    {
        store.ScanForWalk(platform::registry::WalkTests{}, std::size_t{}, marks)
        } -> std::same_as<Status>;
    { store.KeyCountBound() } -> std::convertible_to<std::uint64_t>;
};

// What a walk does with a match when it reports every match: true goes on to the next one.
using MatchReport = std::function<bool(const SearchPosition&)>;

// One FindNext over `Store`, which offers the registry's read calls as RegistryStore does
// (OpenSubkeyAt, VisitValues, CloseKey): the start, the options, whether testing has
// begun, and the buffers the walk reads names and data into. With `onMatch` the walk hands it
// every match in turn, as FindNext called again from each match would find them, instead of
// ending at the first.
template <typename Store>
class FindWalk {
  public:
    FindWalk(Store& store, const SearchPosition& start, const SearchOptions& options,
             const std::function<void(const EarlyEnd&)>& onEarlyEnd,
             const MatchReport* onMatch = nullptr)
        : m_store(store),
          m_start(start),
          m_options(options),
          m_onEarlyEnd(onEarlyEnd),
          m_onMatch(onMatch) {}

    // True when the walk ended at a match.
    bool Run() {
        m_started = m_start.root == RootKey::None;
        if constexpr (MarksWalks<Store>) {
            m_keysBeforeScan =
                m_onMatch != nullptr && m_started
                    ? 0
                    : std::max(kKeysBeforeScan, m_store.KeyCountBound() / kScanShareOfKeys);
        }
        for (const RootKey root : registry::kRootKeys) {
            m_root = root;
            m_subpath.clear();
            // A root is always open: it is walked through its own handle.
            if ((m_started || LeadsToStart()) && VisitKey(registry::RootHandle(root))) {
                return true;
            }
        }
        return false;
    }

    const SearchPosition& Match() const { return m_match; }
    // Whether anything matched.
    bool Found() const { return m_found; }

  private:
    // The open key at m_root and m_subpath.
    bool VisitKey(KeyHandle key) {
        const bool wasStarted = m_started;
        if (m_root == m_start.root && m_subpath == m_start.subpath) {
            m_started = true;
        }
        if (m_started) {
            ScanWhenDue();
        }
        if (m_started && (!m_marked || Marked(key, &platform::registry::WalkMarks::HasValue)) &&
            ScanValues(key, wasStarted)) {
            return true;
        }
        const std::size_t length = m_subpath.size();
        for (std::uint32_t index = 0;; ++index) {
            // Each subkey is opened as it is listed, so its name is never looked up.
            OpenedKey child{m_store};
            const Status status = OpenSubkey(key, index, &child.handle);
            if (status != ERROR_SUCCESS) {
                Report(EarlyEnd::Kind::Subkeys, index, status);
                return false;
            }
            const std::u16string_view name(m_name.data(), m_nameUnits);
            m_subpath += u'\\';
            m_subpath += name;
            if (m_started && m_options.lookAtKeys && TextMatches(name, m_options) &&
                StopsAt({m_root, m_subpath, std::nullopt})) {
                return true;
            }
            // Before the start, only the way down to it can hold anything to test; the
            // subtrees beside it are passed over instead of walked untested. After a scan, so
            // is every subtree where it found nothing.
            const bool toStart = LeadsToStart();
            if ((toStart ||
                 (m_started &&
                  (!m_marked || Marked(child.handle, &platform::registry::WalkMarks::Leads)))) &&
                VisitKey(child.handle)) {
                return true;
            }
            m_subpath.resize(length);
        }
    }

    // Opens the subkey at `index` with its name in m_name, however long the name is.
    Status OpenSubkey(KeyHandle key, std::uint32_t index, KeyHandle* subkey) {
        m_nameUnits = static_cast<std::uint32_t>(m_name.size());
        Status status = m_store.OpenSubkeyAt(key, index, m_name.data(), &m_nameUnits, subkey);
        if (status == platform::ERROR_MORE_DATA) {
            m_name.resize(std::size_t{m_nameUnits} + 1);
            m_nameUnits = static_cast<std::uint32_t>(m_name.size());
            status = m_store.OpenSubkeyAt(key, index, m_name.data(), &m_nameUnits, subkey);
        }
        return status;
    }

    // The values are handed over one by one as the registry reads them, none kept: a walk
    // of the whole registry holds no value it has passed.
    bool ScanValues(KeyHandle key, bool wasStarted) {
        bool eligible = !m_start.valueName.has_value() || wasStarted;
        std::uint32_t index = 0;
        const Status status = m_store.VisitValues(
            key,
            [&](std::u16string_view name, std::uint32_t type, std::span<const std::uint8_t> data) {
                ++index;
                if (!eligible) {
                    eligible = name == *m_start.valueName;
                    return ERROR_SUCCESS;
                }
                if (ValuePasses(name, type, data) &&
                    StopsAt({m_root, m_subpath, std::u16string(name)})) {
                    return kMatched;
                }
                return ERROR_SUCCESS;
            });
        if (status == kMatched) {
            return true;
        }
        if (status != ERROR_SUCCESS) {
            Report(EarlyEnd::Kind::Values, index, status);
        }
        return false;
    }

    // Data too short to hold the text is not tested.
    bool ValuePasses(std::u16string_view name, std::uint32_t type,
                     std::span<const std::uint8_t> data) {
        return (m_options.lookAtValues && TextMatches(name, m_options)) ||
               (m_options.lookAtData &&
                (type == registry::REG_SZ || type == registry::REG_EXPAND_SZ) &&
                (data.size() + 1) / 2 >= m_options.findText.size() && DataPasses(data));
    }

    // String data is read where it lies when it is whole units on a unit boundary, as the
    // registry hands it over; else from a copy. A substring in the text up to its first NUL is
    // one whose first occurrence ends before any NUL, so the plain rule looks for the text first.
    bool DataPasses(std::span<const std::uint8_t> data) {
        if constexpr (std::endian::native == std::endian::little) {
            if (data.size() % 2 == 0 &&
                reinterpret_cast<std::uintptr_t>(data.data()) % alignof(char16_t) == 0) {
                const std::u16string_view units(reinterpret_cast<const char16_t*>(data.data()),
                                                data.size() / 2);
                if (m_options.matchWholeString || m_options.ignoreCase) {
                    return TextMatches(units.substr(0, units.find(u'\0')), m_options);
                }
                const std::size_t at = units.find(m_options.findText);
                return at != std::u16string_view::npos &&
                       units.substr(0, at + m_options.findText.size()).find(u'\0') ==
                           std::u16string_view::npos;
            }
        }
        return TextMatches(TextOf(data), m_options);
    }

    // A match: the walk ends there, unless it reports every match and this one asks for more.
    bool StopsAt(SearchPosition match) {
        m_found = true;
        m_match = std::move(match);
        return m_onMatch == nullptr || !(*m_onMatch)(m_match);
    }

    // Once the walk has tested its share of keys, one scan of every row marks where the rest
    // can find anything; when it cannot tell (a damaged file, too many marks, no snapshot) the
    // walk goes on testing everything.
    void ScanWhenDue() {
        if constexpr (MarksWalks<Store>) {
            if (m_scanned || m_keysTested++ < m_keysBeforeScan) {
                return;
            }
            m_scanned = true;
            platform::registry::WalkTests tests;
            if (m_options.lookAtKeys) {
                tests.keyName = [&](std::u16string_view name) {
                    return TextMatches(name, m_options);
                };
            }
            if (m_options.lookAtValues || m_options.lookAtData) {
                tests.value = [&](std::u16string_view name, std::uint32_t type,
                                  std::span<const std::uint8_t> data) {
                    return ValuePasses(name, type, data);
                };
            }
            // No rule matches a candidate shorter than the text.
            tests.shortest = m_options.findText.size();
            m_marked = m_store.ScanForWalk(tests, kMarkLimit, &m_marks) == ERROR_SUCCESS;
        }
    }

    // Whether the marks hold `key` by `has`; a key whose id cannot be told is walked, and the
    // walk meets whatever is wrong with it as it always did.
    bool Marked(KeyHandle key,
                bool (platform::registry::WalkMarks::*has)(std::int64_t) const) const {
        if constexpr (MarksWalks<Store>) {
            std::int64_t id = 0;
            return m_store.KeyId(key, &id) != ERROR_SUCCESS || (m_marks.*has)(id);
        } else {
            return true;
        }
    }

    // String data copied where DataText reads it in place, with room for one unit more.
    std::u16string_view TextOf(std::span<const std::uint8_t> data) {
        const std::size_t units = data.size() / 2 + 1;
        if (m_text.size() < units) {
            m_text.resize(units);
        }
        if (!data.empty()) {
            std::memcpy(m_text.data(), data.data(), data.size());
        }
        return DataText(m_text.data(), data.size());
    }

    // Whether the current key is the start key or one of the keys above it.
    bool LeadsToStart() const {
        if (m_root != m_start.root || !m_start.subpath.starts_with(m_subpath)) {
            return false;
        }
        return m_start.subpath.size() == m_subpath.size() ||
               m_start.subpath[m_subpath.size()] == u'\\';
    }

    // Every early end that reaches here costs the search something: the walk is past the
    // start, or on the way down to it.
    void Report(EarlyEnd::Kind kind, std::uint32_t index, Status status) const {
        if (status == ERROR_NO_MORE_ITEMS || !m_onEarlyEnd) {
            return;
        }
        m_onEarlyEnd(EarlyEnd{{m_root, m_subpath}, kind, index, status});
    }

    // Closes the key when the walk leaves it, match or not.
    struct OpenedKey {
        Store& store;
        KeyHandle handle = platform::registry::kNullHandle;
        ~OpenedKey() {
            if (handle != platform::registry::kNullHandle) {
                store.CloseKey(handle);
            }
        }
    };

    Store& m_store;
    const SearchPosition& m_start;
    const SearchOptions& m_options;
    const std::function<void(const EarlyEnd&)>& m_onEarlyEnd;
    const MatchReport* m_onMatch;
    bool m_started = false;
    bool m_found = false;
    // The scan: after how many tested keys it runs, whether it has, and whether its marks hold.
    std::uint64_t m_keysBeforeScan = kKeysBeforeScan;
    std::uint64_t m_keysTested = 0;
    bool m_scanned = false;
    bool m_marked = false;
    platform::registry::WalkMarks m_marks;
    RootKey m_root = RootKey::None;
    std::u16string m_subpath;
    SearchPosition m_match;
    std::vector<char16_t> m_name = std::vector<char16_t>(registry::kNameCapacity);
    std::uint32_t m_nameUnits = 0;
    std::vector<char16_t> m_text;
};

}  // namespace walk_detail

using walk_detail::FindWalk;
using walk_detail::MatchReport;

}  // namespace zubrel::search
