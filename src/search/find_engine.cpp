// The Find Next walk: keys and values in enumeration order, depth first, tested only after the
// start position.
#include "search/find_engine.h"

#include <bit>
#include <utility>

#include "platform/registry/case_fold.h"
#include "registry/limits.h"
#include "registry/value_type.h"

namespace zubrel::search {

namespace {

using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;
using registry::RootKey;

// The text of string data: its units up to the first NUL, never past the bytes read.
std::u16string_view DataText(char16_t* units, std::uint32_t bytes) {
    const std::size_t count = bytes / 2;
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < count; ++i) {
            units[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
        }
    }
    const std::u16string_view text(units, count);
    return text.substr(0, text.find(u'\0'));
}

// One FindNext: the start, the options, whether testing has begun, and the buffers the walk
// reads names and data into.
class Walk {
  public:
    Walk(const registry::RegistryStore& store, const SearchPosition& start,
         const SearchOptions& options, const std::function<void(const EarlyEnd&)>& onEarlyEnd)
        : m_store(store), m_start(start), m_options(options), m_onEarlyEnd(onEarlyEnd) {}

    bool Run() {
        m_started = m_start.root == RootKey::None;
        for (const RootKey root : registry::kRootKeys) {
            m_root = root;
            m_subpath.clear();
            if ((m_started || LeadsToStart()) && VisitKey(registry::RootHandle(root), u"")) {
                return true;
            }
        }
        return false;
    }

    const SearchPosition& Match() const { return m_match; }

  private:
    // The key at m_root and m_subpath, which is `relative` below the open key `parent`.
    // `relative` serves only to open it.
    bool VisitKey(KeyHandle parent, std::u16string_view relative) {
        const bool wasStarted = m_started;
        if (m_root == m_start.root && m_subpath == m_start.subpath) {
            m_started = true;
        }
        registry::ScopedKey key(m_store);
        const Status opened = m_store.OpenKey(parent, relative, key.Out());
        if (opened != ERROR_SUCCESS) {
            Report(EarlyEnd::Kind::Open, 0, opened);
            return false;
        }
        if (m_started && ScanValues(key.Get(), wasStarted)) {
            return true;
        }
        const std::size_t length = m_subpath.size();
        for (std::uint32_t index = 0;; ++index) {
            std::uint32_t units = registry::kNameCapacity;
            const Status status = m_store.EnumSubkey(key.Get(), index, m_keyName, &units);
            if (status != ERROR_SUCCESS) {
                Report(EarlyEnd::Kind::Subkeys, index, status);
                return false;
            }
            const std::u16string_view name(m_keyName, units);
            m_subpath += u'\\';
            m_subpath += name;
            if (m_started && m_options.lookAtKeys && TextMatches(name, m_options)) {
                m_match = {m_root, m_subpath, std::nullopt};
                return true;
            }
            // Before the start, only the way down to it can hold anything to test; the
            // subtrees beside it are passed over instead of walked untested.
            if ((m_started || LeadsToStart()) && VisitKey(key.Get(), name)) {
                return true;
            }
            m_subpath.resize(length);
        }
    }

    bool ScanValues(KeyHandle key, bool wasStarted) {
        bool eligible = !m_start.valueName.has_value() || wasStarted;
        for (std::uint32_t index = 0;; ++index) {
            std::uint32_t units = registry::kNameCapacity;
            std::uint32_t type = 0;
            std::uint32_t bytes = registry::kDataCapacity;
            // The data buffer is not zeroed first: nothing past the bytes read is looked at.
            const Status status =
                m_store.EnumValue(key, index, m_valueName, &units, &type,
                                  reinterpret_cast<std::uint8_t*>(m_data), &bytes);
            if (status != ERROR_SUCCESS) {
                Report(EarlyEnd::Kind::Values, index, status);
                return false;
            }
            const std::u16string_view name(m_valueName, units);
            if (!eligible) {
                eligible = name == *m_start.valueName;
                continue;
            }
            const bool matched =
                (m_options.lookAtValues && TextMatches(name, m_options)) ||
                (m_options.lookAtData && (type == registry::REG_SZ || type == registry::REG_EXPAND_SZ) &&
                 TextMatches(DataText(m_data, bytes), m_options));
            if (matched) {
                m_match = {m_root, m_subpath, std::u16string(name)};
                return true;
            }
        }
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

    const registry::RegistryStore& m_store;
    const SearchPosition& m_start;
    const SearchOptions& m_options;
    const std::function<void(const EarlyEnd&)>& m_onEarlyEnd;
    bool m_started = false;
    RootKey m_root = RootKey::None;
    std::u16string m_subpath;
    SearchPosition m_match;
    char16_t m_keyName[registry::kNameCapacity];
    char16_t m_valueName[registry::kNameCapacity];
    char16_t m_data[registry::kDataCapacity / 2];  // read as bytes, looked at as UTF-16 units
};

}  // namespace

SearchOptions SearchOptions::FromFindFlags(std::uint32_t findFlags, std::u16string findText) {
    return SearchOptions{(findFlags & kFindKeys) != 0, (findFlags & kFindValues) != 0,
                         (findFlags & kFindData) != 0, (findFlags & kFindWholeString) != 0,
                         std::move(findText)};
}

SearchPosition SearchPosition::AtKey(const registry::KeyLocation& key) {
    return SearchPosition{key.root, key.subpath, std::nullopt};
}

SearchPosition SearchPosition::AtValue(const registry::KeyLocation& key,
                                       std::u16string valueName) {
    return SearchPosition{key.root, key.subpath, std::move(valueName)};
}

bool TextMatches(std::u16string_view candidate, const SearchOptions& options) {
    if (options.matchWholeString) {
        return platform::registry::NamesEqualFolded(candidate, options.findText);
    }
    return candidate.find(options.findText) != std::u16string_view::npos;
}

bool FindEngine::FindNext(SearchPosition& position, const SearchOptions& options) const {
    Walk walk(*m_store, position, options, m_onEarlyEnd);
    bool walked = false;
    bool found = false;
    // One state of the registry for the whole walk, whatever other processes change meanwhile.
    m_store->RunSnapshot([&] {
        walked = true;
        found = walk.Run();
        return ERROR_SUCCESS;
    });
    if (!walked) {
        // The file could not be held still; each read then sees the registry as it comes.
        found = walk.Run();
    }
    if (found) {
        position = walk.Match();
    }
    return found;
}

}  // namespace zubrel::search
