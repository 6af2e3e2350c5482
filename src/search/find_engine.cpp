// Find Next over the device registry: the walk held at one state of the registry, the search
// options and the matching rule.
#include "search/find_engine.h"

#include <utility>

#include "platform/registry/case_fold.h"
#include "search/find_walk.h"

namespace zubrel::search {

SearchOptions SearchOptions::FromFindFlags(std::uint32_t findFlags, std::u16string findText) {
    return SearchOptions{(findFlags & kFindKeys) != 0, (findFlags & kFindValues) != 0,
                         (findFlags & kFindData) != 0, (findFlags & kFindWholeString) != 0,
                         std::move(findText)};
}

SearchPosition SearchPosition::AtKey(const registry::KeyLocation& key) {
    return SearchPosition{key.root, key.subpath, std::nullopt};
}

SearchPosition SearchPosition::AtValue(const registry::KeyLocation& key, std::u16string valueName) {
    return SearchPosition{key.root, key.subpath, std::move(valueName)};
}

bool TextMatches(std::u16string_view candidate, const SearchOptions& options) {
    // Folding keeps every code point in its plane, so no rule matches a shorter candidate.
    if (candidate.size() < options.findText.size()) {
        return false;
    }
    if (options.matchWholeString) {
        return platform::registry::NamesEqualFolded(candidate, options.findText);
    }
    if (options.ignoreCase) {
        return platform::registry::ContainsFolded(candidate, options.findText);
    }
    return candidate.find(options.findText) != std::u16string_view::npos;
}

namespace {

// Runs the walk over one state of the registry, whatever other processes change meanwhile.
template <typename Walk>
void RunHeldStill(const registry::RegistryStore& store, Walk& walk) {
    bool walked = false;
    store.RunSnapshot([&] {
        walked = true;
        walk.Run();
        return platform::ERROR_SUCCESS;
    });
    if (!walked) {
        // The file could not be held still; each read then sees the registry as it comes.
        walk.Run();
    }
}

}  // namespace

bool FindEngine::FindNext(SearchPosition& position, const SearchOptions& options) const {
    FindWalk<const registry::RegistryStore> walk(*m_store, position, options, m_onEarlyEnd);
    RunHeldStill(*m_store, walk);
    if (walk.Found()) {
        position = walk.Match();
    }
    return walk.Found();
}

bool FindEngine::FindAll(const SearchPosition& position, const SearchOptions& options,
                         const std::function<bool(const SearchPosition&)>& onMatch) const {
    FindWalk<const registry::RegistryStore> walk(*m_store, position, options, m_onEarlyEnd,
                                                 &onMatch);
    RunHeldStill(*m_store, walk);
    return walk.Found();
}

}  // namespace zubrel::search
