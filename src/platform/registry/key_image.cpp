// The in-memory image of a device registry.
#include "platform/registry/key_image.h"

#include <algorithm>
#include <cstring>

#include "platform/registry/case_fold.h"

namespace zubrel::platform::registry {
namespace {

// Rebuild once removed items hold more memory than the live ones, and more than this.
constexpr std::size_t kRebuildSlackBytes = 4u << 20;

// Erasing shifts the later items down instead of moving the last one into the gap: children and
// values must stay oldest first, and `NextValueSeq` relies on the last value having the highest
// seq. An item that is not in the list is ignored.
void EraseItem(std::vector<std::uint32_t>& items, std::uint32_t item) {
    const auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end()) {
        items.erase(it);
    }
}

}  // namespace

void KeyImage::Clear() {
    m_nodes.clear();
    m_values.clear();
    m_freeValues.clear();
    m_text.Clear();
    m_data.Clear();
    // The tail holds offsets into the two stores just emptied, so it has to be reset with them.
    m_tail = ValueTail{};
    m_keyIndex.Clear();
    m_valueIndex.Clear();
    m_idIndex.Clear();
    m_idsAscending = true;
    m_whole = true;
    m_deadNodes = 0;
    m_garbageUnits = 0;
    m_garbageBytes = 0;
}

// Until `FinishLoad`, `m_loading` makes `AddKey` leave names out of the key index and mark each
// key's values as still unread.
void KeyImage::BeginLoad(std::size_t keys) {
    Clear();
    m_nodes.reserve(keys);
    m_loading = true;
}

// A false return stops in the middle, with the remaining names not indexed, so `FindChild` cannot
// be relied on after it.
bool KeyImage::FinishLoad(bool whole) {
    m_loading = false;
    m_whole = whole;
    if (!whole) {
        for (ImageNode& key : m_nodes) {
            key.childrenLoaded = false;
        }
    }
    // Reserving for every node up front means no insert below makes the index grow; a rehash would
    // move the slots already prefetched. 20 nodes need 80 <= capacity * 3, so the capacity goes
    // from 16 to 32.
    m_keyIndex.Reserve(m_nodes.size());
    // The index is larger than the caches and each name lands at a random place in it: the
    // hashes of a few keys are taken, and their slots asked for, before those keys go in.
    constexpr std::uint32_t kAhead = 16;
    std::uint64_t hashes[kAhead];
    const auto count = static_cast<std::uint32_t>(m_nodes.size());
    // With 40 nodes the batches are 0 to 15, 16 to 31 and 32 to 39; `node - first` finds a node's
    // hash again in the second pass.
    for (std::uint32_t first = 0; first < count; first += kAhead) {
        const std::uint32_t end = std::min(count, first + kAhead);
        for (std::uint32_t node = first; node < end; ++node) {
            const ImageNode& key = m_nodes[node];
            hashes[node - first] = KeyHash(key.parent, Text(key.name));
            m_keyIndex.Prefetch(hashes[node - first]);
        }
        for (std::uint32_t node = first; node < end; ++node) {
            const ImageNode& key = m_nodes[node];
            // Roots have no parent to be looked up under, so they never enter the key index.
            if (key.parent == kNoItem) {
                continue;
            }
            const std::u16string_view name = Text(key.name);
            const bool unique =
                m_keyIndex.InsertUnique(hashes[node - first], node, [&](std::uint32_t other) {
                    return m_nodes[other].parent == key.parent &&
                           NamesEqualFolded(Text(m_nodes[other].name), name);
                });
            if (!unique) {
                return false;
            }
        }
    }
    return true;
}

TextRef KeyImage::AppendText(std::u16string_view text) {
    return TextRef{static_cast<std::uint32_t>(m_text.Append(text)),
                   static_cast<std::uint32_t>(text.size())};
}

std::uint64_t KeyImage::AppendData(std::span<const std::uint8_t> data) {
    return m_data.Append(data);
}

// The parent is mixed into the hash, so equal names under different parents normally land in
// different places. The index keeps only 32 bits of it, which is why every lookup still compares
// parent and name.
std::uint64_t KeyImage::KeyHash(std::uint32_t parent, std::u16string_view name) const {
    return FoldedNameHash(name, parent);
}

namespace {

// `NameIndex` picks a slot from the lowest bits of the hash; the shifts and multiplications let
// the high bits of an id affect those too. The work is done unsigned, where overflow wraps.
std::uint64_t IdHash(std::int64_t id) {
    auto x = static_cast<std::uint64_t>(id) + 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

}  // namespace

// No id index is kept while ids rise with node numbers, since `NodeById` can then halve. The first
// id out of order builds it: after ids 1, 2, 5, an added 3 clears the flag, enters nodes 0 to 2
// and then node 3. From there on each node is entered, until `Clear` sets the flag again.
void KeyImage::IndexId(std::uint32_t node) {
    if (m_idsAscending) {
        if (node == 0 || m_nodes[node - 1].id < m_nodes[node].id) {
            return;
        }
        m_idsAscending = false;
        m_idIndex.Reserve(m_nodes.size());
        for (std::uint32_t earlier = 0; earlier < node; ++earlier) {
            m_idIndex.Insert(IdHash(m_nodes[earlier].id), earlier);
        }
    }
    m_idIndex.Insert(IdHash(m_nodes[node].id), node);
}

std::uint64_t KeyImage::ValueHash(std::uint32_t key, std::u16string_view name) const {
    return FoldedNameHash(name, key);
}

// The node must be in `m_nodes` before `IndexId` runs, as that reads its id there. `added` stays
// valid to the end because nothing after `emplace_back` grows `m_nodes`; the parent is reached by
// number, since growth may have moved it.
std::uint32_t KeyImage::AppendNode(std::uint32_t parent, std::int64_t id, std::u16string_view name,
                                   std::u16string_view keyClass) {
    const auto node = static_cast<std::uint32_t>(m_nodes.size());
    ImageNode& added = m_nodes.emplace_back();
    added.id = id;
    added.parent = parent;
    m_tail.key = kNoItem;  // the last values stored are no longer the newest text
    added.name = AppendText(name);
    added.keyClass = AppendText(keyClass);
    if (parent != kNoItem) {
        added.depth = m_nodes[parent].depth + 1;
        m_nodes[parent].children.push_back(node);
    }
    IndexId(node);
    return node;
}

std::uint32_t KeyImage::AddKey(std::uint32_t parent, std::int64_t id, std::u16string_view name,
                               std::u16string_view keyClass) {
    const std::uint32_t node = AppendNode(parent, id, name, keyClass);
    ImageNode& added = m_nodes[node];
    added.valuesLoaded = !m_loading;
    added.childrenLoaded = true;
    // This insert does not look for an equal name, so outside a load the caller must already know
    // that the parent has no such child. During a load `FinishLoad` does both the check and the
    // indexing.
    if (parent != kNoItem && !m_loading) {
        m_keyIndex.Insert(KeyHash(parent, name), node);
    }
    return node;
}

std::uint32_t KeyImage::AddStoredKey(std::uint32_t parent, std::int64_t id,
                                     std::u16string_view name, std::u16string_view keyClass) {
    const auto node = static_cast<std::uint32_t>(m_nodes.size());
    // The number goes into the index before its node exists. That works because the predicate is
    // asked only about entries already there, and because `AppendNode` then takes this very
    // number, the current size of `m_nodes`.
    const bool unique =
        m_keyIndex.InsertUnique(KeyHash(parent, name), node, [&](std::uint32_t other) {
            return m_nodes[other].parent == parent &&
                   NamesEqualFolded(Text(m_nodes[other].name), name);
        });
    return unique ? AppendNode(parent, id, name, keyClass) : kNoItem;
}

void KeyImage::UndoLevels(LevelMark mark, std::span<const std::uint32_t> parents) {
    // Index entries go first, while the names they are hashed from are still in the text store.
    // With a mark at 10 and 13 nodes, this visits 12, 11 and 10.
    for (std::size_t node = m_nodes.size(); node-- > mark.nodes;) {
        const ImageNode& key = m_nodes[node];
        const auto number = static_cast<std::uint32_t>(node);
        m_keyIndex.Erase(KeyHash(key.parent, Text(key.name)), number);
        if (!m_idsAscending) {
            m_idIndex.Erase(IdHash(key.id), number);
        }
    }
    m_nodes.resize(mark.nodes);
    m_text.Truncate(mark.textUnits);
    for (const std::uint32_t parent : parents) {
        // A parent made by the undone reads is gone with them.
        if (parent >= m_nodes.size()) {
            continue;
        }
        m_nodes[parent].children.clear();
        m_nodes[parent].childrenLoaded = false;
    }
}

// Only looks at the next slot without taking it; `StoreValue` takes it. The free list must not
// change between the two calls.
std::uint32_t KeyImage::NextValueSlot() const {
    return m_freeValues.empty() ? static_cast<std::uint32_t>(m_values.size()) : m_freeValues.back();
}

void KeyImage::StoreValue(std::uint32_t value, std::uint32_t key, std::uint32_t seq,
                          std::u16string_view name, std::uint32_t type,
                          std::span<const std::uint8_t> data) {
    if (m_freeValues.empty()) {
        m_values.emplace_back();
    } else {
        m_freeValues.pop_back();
    }
    // The tail's start moves only when another key begins storing. If key 7 starts at text 100,
    // its second value leaves that start alone, and a first value for key 9 moves it to the
    // current end. This has to precede the appends below, or the start would lie behind the first
    // value.
    if (m_tail.key != key) {
        m_tail = ValueTail{key, m_text.End(), m_data.End()};
    }
    ValueItem& item = m_values[value];
    item.key = key;
    item.seq = seq;
    item.type = type;
    item.name = AppendText(name);
    item.dataOffset = AppendData(data);
    item.dataBytes = static_cast<std::uint32_t>(data.size());
    m_nodes[key].values.push_back(value);
}

std::uint32_t KeyImage::AddValue(std::uint32_t key, std::uint32_t seq, std::u16string_view name,
                                 std::uint32_t type, std::span<const std::uint8_t> data) {
    return AddValue(key, seq, name, type, data, ValueHash(key, name));
}

// `hash` must equal `ValueHash(key, name)`: the entry is later erased by a hash computed anew from
// the stored name, and a different one would leave it behind. Equal names are not looked for here.
std::uint32_t KeyImage::AddValue(std::uint32_t key, std::uint32_t seq, std::u16string_view name,
                                 std::uint32_t type, std::span<const std::uint8_t> data,
                                 std::uint64_t hash) {
    const std::uint32_t value = NextValueSlot();
    StoreValue(value, key, seq, name, type, data);
    m_valueIndex.Insert(hash, value);
    return value;
}

std::uint32_t KeyImage::AddLoadedValue(std::uint32_t key, std::uint32_t seq,
                                       std::u16string_view name, std::uint32_t type,
                                       std::span<const std::uint8_t> data) {
    const std::uint32_t value = NextValueSlot();
    // A refused name costs nothing to undo, as the slot has only been looked at. A reused slot
    // cannot turn up as a candidate, because its old index entry was erased when it was freed.
    const bool unique =
        m_valueIndex.InsertUnique(ValueHash(key, name), value, [&](std::uint32_t candidate) {
            const ValueItem& other = m_values[candidate];
            return other.key == key && NamesEqualFolded(Text(other.name), name);
        });
    if (!unique) {
        return kNoItem;
    }
    StoreValue(value, key, seq, name, type, data);
    return value;
}

void KeyImage::MarkValuesLoaded(std::uint32_t node) {
    m_nodes[node].valuesLoaded = true;
}

// `ReleaseValue` leaves the key's list alone, so the list can be walked here and emptied
// afterwards. The space of the names and data is counted as garbage, not given back.
void KeyImage::UnloadValues(std::uint32_t node) {
    ImageNode& key = m_nodes[node];
    for (const std::uint32_t value : key.values) {
        ReleaseValue(value);
    }
    key.values.clear();
    key.valuesLoaded = false;
}

bool KeyImage::ForgetNewestValues(std::uint32_t node) {
    ImageNode& key = m_nodes[node];
    if (m_tail.key != node || !key.valuesLoaded) {
        return false;
    }
    // The hashes need the stored names, so the index entries are erased before the text is
    // truncated. Nothing is added to the garbage counts, since the stores shrink instead.
    for (const std::uint32_t value : key.values) {
        m_valueIndex.Erase(ValueHash(node, Text(m_values[value].name)), value);
        m_values[value] = ValueItem{};
        m_freeValues.push_back(value);
    }
    // Swapping with an empty vector frees the list's memory, which `clear()` would keep.
    std::vector<std::uint32_t>().swap(key.values);
    key.valuesLoaded = false;
    m_text.Truncate(m_tail.textUnits);
    m_data.Truncate(m_tail.dataBytes);
    m_tail = ValueTail{};
    return true;
}

void KeyImage::ReplaceValue(std::uint32_t value, std::uint32_t type,
                            std::span<const std::uint8_t> data) {
    // Space given up or appended here is not the tail's to take back.
    m_tail.key = kNoItem;
    ValueItem& item = m_values[value];
    item.type = type;
    // Data that fits is written over the old; otherwise it is appended and the old bytes become
    // garbage. Going from 10 bytes to 4 adds 6 to the garbage. Growing to 8 afterwards appends,
    // because only 4 bytes still count as the value's, and adds 4 more.
    if (data.size() <= item.dataBytes) {
        if (!data.empty()) {
            std::memmove(m_data.At(item.dataOffset, data.size()), data.data(), data.size());
        }
        m_garbageBytes += item.dataBytes - data.size();
    } else {
        m_garbageBytes += item.dataBytes;
        item.dataOffset = AppendData(data);
    }
    item.dataBytes = static_cast<std::uint32_t>(data.size());
}

// The caller takes the value off its key's list. The index entry must go before the item is reset,
// because the hash is made from its key and name; the reset then marks the slot free.
void KeyImage::ReleaseValue(std::uint32_t value) {
    ValueItem& item = m_values[value];
    if (item.key == m_tail.key) {
        m_tail.key = kNoItem;  // its space is counted as garbage now
    }
    m_valueIndex.Erase(ValueHash(item.key, Text(item.name)), value);
    m_garbageUnits += item.name.length;
    m_garbageBytes += item.dataBytes;
    item = ValueItem{};
    m_freeValues.push_back(value);
}

void KeyImage::RemoveValue(std::uint32_t value) {
    // The owner is read from the item, so this comes before `ReleaseValue`, which clears it.
    EraseItem(m_nodes[m_values[value].key].values, value);
    ReleaseValue(value);
}

// The subtree is collected first because the loop empties the child lists that lead to it. Only
// the top node is taken off a parent's list, as the other parents die too. Dead nodes keep their
// places, so other node numbers do not shift.
void KeyImage::RemoveSubtree(std::uint32_t node) {
    std::vector<std::uint32_t> doomed;
    CollectSubtree(node, doomed);
    const std::uint32_t parent = m_nodes[node].parent;
    if (parent != kNoItem) {
        EraseItem(m_nodes[parent].children, node);
    }
    for (const std::uint32_t dead : doomed) {
        ImageNode& key = m_nodes[dead];
        for (const std::uint32_t value : key.values) {
            ReleaseValue(value);
        }
        if (key.parent != kNoItem) {
            m_keyIndex.Erase(KeyHash(key.parent, Text(key.name)), dead);
        }
        m_garbageUnits += key.name.length + key.keyClass.length;
        key.alive = false;
        key.children = {};
        key.values = {};
        ++m_deadNodes;
    }
}

// `out` doubles as the queue: each node's children go on the end and are visited in turn. If 2 has
// children 5 and 6, and 5 has child 8, the order is 2, 5, 6, 8. The loop goes by index because
// inserting may move the vector. Levels not yet read from the file are not included.
void KeyImage::CollectSubtree(std::uint32_t node, std::vector<std::uint32_t>& out) const {
    const std::size_t first = out.size();
    out.push_back(node);
    for (std::size_t i = first; i < out.size(); ++i) {
        const auto& children = m_nodes[out[i]].children;
        out.insert(out.end(), children.begin(), children.end());
    }
}

// Sees only what is in memory: kNoItem proves that a child is missing only once the node's
// children are loaded. The index's `kNone` has the same value as kNoItem, so its result is
// returned as it is.
std::uint32_t KeyImage::FindChild(std::uint32_t node, std::u16string_view name) const {
    return m_keyIndex.Find(KeyHash(node, name), [&](std::uint32_t candidate) {
        const ImageNode& key = m_nodes[candidate];
        return key.parent == node && NamesEqualFolded(Text(key.name), name);
    });
}

std::uint32_t KeyImage::FindValue(std::uint32_t node, std::u16string_view name) const {
    return FindValue(node, name, ValueHash(node, name));
}

std::uint32_t KeyImage::FindValue(std::uint32_t node, std::u16string_view name,
                                  std::uint64_t hash) const {
    return m_valueIndex.Find(hash, [&](std::uint32_t candidate) {
        const ValueItem& value = m_values[candidate];
        return value.key == node && NamesEqualFolded(Text(value.name), name);
    });
}

// Removed keys are found too, with `alive` false, as their nodes stay in place.
std::uint32_t KeyImage::NodeById(std::int64_t id) const {
    if (!m_idsAscending) {
        return m_idIndex.Find(IdHash(id),
                              [&](std::uint32_t candidate) { return m_nodes[candidate].id == id; });
    }
    // Ids start at 1 and grow, so a key's node number is at most its id - 1, and equal to it
    // until keys are deleted.
    if (id >= 1 && static_cast<std::uint64_t>(id) <= m_nodes.size() && m_nodes[id - 1].id == id) {
        return static_cast<std::uint32_t>(id - 1);
    }
    // With ids 1, 2, 4, 5, id 4 misses the guess above, since node 3 holds id 5, and halving finds
    // node 2. An id between two others stops at the next larger one, which the comparison below
    // rejects.
    const auto it =
        std::lower_bound(m_nodes.begin(), m_nodes.end(), id,
                         [](const ImageNode& key, std::int64_t want) { return key.id < want; });
    return it != m_nodes.end() && it->id == id ? static_cast<std::uint32_t>(it - m_nodes.begin())
                                               : kNoItem;
}

// The last value has the highest seq, so 1, 2, 5 gives 6. The key's values must be loaded, or the
// result could repeat a seq in the file.
std::uint32_t KeyImage::NextValueSeq(std::uint32_t node) const {
    const auto& values = m_nodes[node].values;
    return values.empty() ? 1 : m_values[values.back()].seq + 1;
}

// Covers direct children only. Name and class lengths are in UTF-16 units, value lengths in bytes;
// a maximum over nothing stays at its initial value.
KeyInfo KeyImage::Info(std::uint32_t node) const {
    const ImageNode& key = m_nodes[node];
    KeyInfo info;
    info.subKeys = static_cast<std::uint32_t>(key.children.size());
    info.values = static_cast<std::uint32_t>(key.values.size());
    for (const std::uint32_t child : key.children) {
        info.maxSubKeyLen = std::max(info.maxSubKeyLen, m_nodes[child].name.length);
        info.maxClassLen = std::max(info.maxClassLen, m_nodes[child].keyClass.length);
    }
    for (const std::uint32_t value : key.values) {
        info.maxValueNameLen = std::max(info.maxValueNameLen, m_values[value].name.length);
        info.maxValueLen = std::max(info.maxValueLen, m_values[value].dataBytes);
    }
    return info;
}

bool KeyImage::WantsRebuild() const {
    const std::size_t garbage = m_garbageUnits * sizeof(char16_t) + m_garbageBytes +
                                m_deadNodes * sizeof(ImageNode) +
                                m_freeValues.size() * sizeof(ValueItem);
    const std::size_t total = m_text.End() * sizeof(char16_t) + m_data.End() +
                              m_nodes.size() * sizeof(ImageNode) +
                              m_values.size() * sizeof(ValueItem);
    // `total` includes the garbage, so the difference is what is live. 7 MiB of garbage in 12
    // passes, as 7 > 5 and 7 > 4; exactly 4 MiB in 6 does not, as the slack must be exceeded.
    return garbage > total - garbage && garbage > kRebuildSlackBytes;
}

}  // namespace zubrel::platform::registry
