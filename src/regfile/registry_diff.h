// Comparing two registries: what turns registry A into registry B, key by key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "regfile/diff_source.h"
#include "registry/registry_store.h"
#include "registry/root_key.h"

namespace zubrel::regfile {

// Respelled: in both, its name spelled otherwise in B (letter case), whatever its data.
enum class ValueChange { Added, Changed, Removed, Respelled };

// One value that differs. The name is spelled as in B (as in A for a removed value); type and
// data are B's (A's for a removed value); `position` is where B lists it (A for a removed
// value), counted from 0. The views last for the sink call only.
struct ValueDifference {
    ValueChange change = ValueChange::Added;
    std::u16string_view name;
    std::uint32_t type = 0;
    std::span<const std::uint8_t> data;
    std::uint32_t position = 0;
};

// Respelled: a key in both, spelled otherwise in B (letter case); it comes after A's spelling
// was reported removed, and its values and subkeys come as Added.
enum class KeyChange { Added, Changed, Respelled };

// What goes with a key only in A: every key below it and every value of the subtree.
struct RemovedSubtree {
    std::uint64_t subkeys = 0;
    std::uint64_t values = 0;
};

// Receives the differences in walk order: keys depth-first in pre-order, siblings and values
// sorted by name as the registry matches names (without regard to case). Names that differ only
// in letter case differ: a value so is Respelled, a key so comes as removed under A's spelling
// and then added, with its whole subtree, under B's. Key paths are the root's long name and the
// key names below it ("HKEY_LOCAL_MACHINE\Software"), spelled as in B (as in A for a removed
// key). A failing call stops the walk.
class DiffSink {
  public:
    virtual ~DiffSink() = default;
    // A key only in A, with its subtree; nothing below it is reported.
    virtual platform::Status KeyRemoved(std::u16string_view keyPath,
                                        const RemovedSubtree& subtree) = 0;
    // A key only in B (Added: every value of it comes as Added, and each of its subkeys follows
    // as Added too; Respelled likewise), or a key in both whose values differ (Changed). `position`
    // is where B lists the key among its siblings, counted from 0 (0 for a root or the compared
    // key).
    virtual platform::Status KeyDiffers(std::u16string_view keyPath, KeyChange change,
                                        std::uint32_t position,
                                        std::span<const ValueDifference> values) = 0;
    // After the last difference, when there was one.
    virtual platform::Status End() { return platform::ERROR_SUCCESS; }
    // Why the last failing call failed, for people.
    virtual std::string Reason() const = 0;
};

struct DiffResult {
    platform::Status status = platform::ERROR_SUCCESS;
    std::string reason;   // what could not be read, or the sink's reason; empty on success
    bool differ = false;  // whether the sink was called at all
};

// Compares the key `root` + `subpath` of A and B with their subtrees (`root` None: the whole
// registries), each inside a read snapshot. Names match as the registry matches them and then
// compare exactly; types and data compare exactly, whatever their size. Each registry is walked
// once, each key's names sorted once: O(n log n) in the size of the registries.
DiffResult DiffRegistries(const registry::RegistryStore& a, const registry::RegistryStore& b,
                          registry::RootKey root, std::u16string_view subpath, DiffSink& sink);
// The same for any two sources (a registry, a .reg file held in memory).
DiffResult DiffSources(const DiffSource& a, const DiffSource& b, registry::RootKey root,
                       std::u16string_view subpath, DiffSink& sink);

}  // namespace zubrel::regfile
