// The in-memory image of a device registry: keys, values, their names and data, and lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/registry/chunked_store.h"
#include "platform/registry/device_registry.h"
#include "platform/registry/name_index.h"

namespace zubrel::platform::registry {

inline constexpr std::uint32_t kNoItem = UINT32_MAX;

// A stretch of the tree's text arena, in UTF-16 units.
struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

struct ImageNode {
    std::int64_t id = 0;  // the key's row in the file; never reused, so handles can carry it
    std::uint32_t parent = kNoItem;
    std::uint32_t depth = 0;
    TextRef name;
    TextRef keyClass;
    std::vector<std::uint32_t> children;  // node numbers, oldest first
    std::vector<std::uint32_t> values;    // value numbers, oldest first; see valuesLoaded
    bool alive = true;
    // Children are read from the file a level at a time, when first needed; until then
    // `children` is empty whatever the file holds. A key made by this process has none to read.
    bool childrenLoaded = false;
    // Values are read from the file when a key's values are first needed; until then `values`
    // is empty whatever the file holds.
    bool valuesLoaded = false;
};

struct ValueItem {
    std::uint64_t dataOffset = 0;
    std::uint32_t dataBytes = 0;
    std::uint32_t type = 0;
    TextRef name;
    std::uint32_t key = kNoItem;  // kNoItem while the slot is free
    std::uint32_t seq = 0;        // creation order within the key
};

// Nodes never move, so a node number stays valid until the tree is rebuilt; a removed key stays
// behind as a dead node. A whole load numbers them in the order of their ids; levels read later
// are numbered as they come, each key's children still in the order of their ids. Value slots
// are reused.
class KeyImage {
  public:
    void Clear();
    // A load adds every key first and indexes the names at the end, when their number is known.
    // `keys` is an upper bound; reserved memory that is never touched costs address space only.
    void BeginLoad(std::size_t keys);
    // False when two names of one key differ only in case (a damaged file). `whole`: every key
    // of the file was added; otherwise only the roots were, and their children are still to read.
    bool FinishLoad(bool whole = true);
    // True when the tree holds every key of the file.
    bool Whole() const { return m_whole; }

    // `parent` kNoItem makes a root. Ids must grow from one call to the next. A key added
    // during a load has its values still in the file; one added later is new and has none.
    std::uint32_t AddKey(std::uint32_t parent, std::int64_t id, std::u16string_view name,
                         std::u16string_view keyClass);
    // A key read from the file with a level, after the load: its children and values are still
    // in the file. kNoItem, and nothing added, when `parent` already has a child of that name but
    // for case (a damaged file). The parent must be one whose children are being read.
    std::uint32_t AddStoredKey(std::uint32_t parent, std::int64_t id, std::u16string_view name,
                               std::u16string_view keyClass);
    // Ends or undoes the reading of levels: a mark taken before, and the keys whose children
    // were being read. Undoing removes every key added since the mark.
    struct LevelMark {
        std::size_t nodes = 0;
        std::size_t textUnits = 0;
    };
    LevelMark Mark() const { return {m_nodes.size(), m_text.End()}; }
    void MarkChildrenLoaded(std::uint32_t node) { m_nodes[node].childrenLoaded = true; }
    void UndoLevels(LevelMark mark, std::span<const std::uint32_t> parents);
    // Values of a key whose values are loaded, or being loaded; seqs grow from call to call.
    std::uint32_t AddValue(std::uint32_t key, std::uint32_t seq, std::u16string_view name,
                           std::uint32_t type, std::span<const std::uint8_t> data);
    // The same, given ValueHash(key, name), for a caller that looked the name up just before.
    std::uint32_t AddValue(std::uint32_t key, std::uint32_t seq, std::u16string_view name,
                           std::uint32_t type, std::span<const std::uint8_t> data,
                           std::uint64_t hash);
    // AddValue for a value read from the file: kNoItem, and nothing added, when the key already
    // holds a value of that name but for case (a damaged file). One index probe for both.
    std::uint32_t AddLoadedValue(std::uint32_t key, std::uint32_t seq, std::u16string_view name,
                                 std::uint32_t type, std::span<const std::uint8_t> data);
    // Ends the loading of a key's values: from now on the tree holds all of them.
    void MarkValuesLoaded(std::uint32_t node);
    // Forgets the values a failed load added, so that the next use reads them again.
    void UnloadValues(std::uint32_t node);
    // Lets go of the values of `node` when they are the newest names and data of the tree (as
    // when keys are filled one after another), giving their memory back; the next use reads
    // them from the file again. False, and nothing changed, when anything came after them.
    bool ForgetNewestValues(std::uint32_t node);
    void ReplaceValue(std::uint32_t value, std::uint32_t type, std::span<const std::uint8_t> data);
    void RemoveValue(std::uint32_t value);
    // Unlinks the key from its parent and kills it with everything below it.
    void RemoveSubtree(std::uint32_t node);

    // The key and everything below it, parents before children.
    void CollectSubtree(std::uint32_t node, std::vector<std::uint32_t>& out) const;
    std::uint32_t FindChild(std::uint32_t node, std::u16string_view name) const;
    std::uint32_t FindValue(std::uint32_t node, std::u16string_view name) const;
    std::uint32_t FindValue(std::uint32_t node, std::u16string_view name, std::uint64_t hash) const;
    // What the value index keys a name of the key's values on: a lookup followed by an add of
    // the same name computes it once.
    std::uint64_t ValueHash(std::uint32_t key, std::u16string_view name) const;
    std::uint32_t NodeById(std::int64_t id) const;
    // The seq a new value of the key gets: above every value it holds.
    std::uint32_t NextValueSeq(std::uint32_t node) const;

    const ImageNode& Node(std::uint32_t node) const { return m_nodes[node]; }
    const ValueItem& Value(std::uint32_t value) const { return m_values[value]; }
    std::size_t NodeCount() const { return m_nodes.size(); }
    std::u16string_view Text(TextRef ref) const {
        return std::u16string_view(m_text.At(ref.offset, ref.length), ref.length);
    }
    std::span<const std::uint8_t> Data(const ValueItem& value) const {
        return std::span<const std::uint8_t>(m_data.At(value.dataOffset, value.dataBytes),
                                             value.dataBytes);
    }
    // The key's counts; the value figures need its values loaded.
    KeyInfo Info(std::uint32_t node) const;

    // True when removed items hold so much memory that a rebuild would pay for itself.
    bool WantsRebuild() const;

  private:
    TextRef AppendText(std::u16string_view text);
    std::uint64_t AppendData(std::span<const std::uint8_t> data);
    std::uint64_t KeyHash(std::uint32_t parent, std::u16string_view name) const;
    void ReleaseValue(std::uint32_t value);
    // Fills the value slot `value` (the next free one) without indexing it.
    void StoreValue(std::uint32_t value, std::uint32_t key, std::uint32_t seq,
                    std::u16string_view name, std::uint32_t type,
                    std::span<const std::uint8_t> data);
    std::uint32_t NextValueSlot() const;
    void IndexId(std::uint32_t node);
    // Appends the node with its names, below `parent` (kNoItem: a root), findable by its id.
    std::uint32_t AppendNode(std::uint32_t parent, std::int64_t id, std::u16string_view name,
                             std::u16string_view keyClass);

    std::vector<ImageNode> m_nodes;
    std::vector<ValueItem> m_values;
    std::vector<std::uint32_t> m_freeValues;
    // Chunks of 2 MiB of text and 4 MiB of data: a name, a class or a value's data always fits.
    ChunkedStore<char16_t, 20> m_text;
    ChunkedStore<std::uint8_t, 22> m_data;
    static_assert(kEngineMaxNameUnits <= decltype(m_text)::kChunkItems &&
                  kEngineMaxClassUnits <= decltype(m_text)::kChunkItems &&
                  kEngineMaxDataBytes <= decltype(m_data)::kChunkItems);
    // The key whose values were the last names and data stored, and where its first one began.
    struct ValueTail {
        std::uint32_t key = kNoItem;
        std::uint64_t textUnits = 0;
        std::uint64_t dataBytes = 0;
    };
    ValueTail m_tail;
    NameIndex m_keyIndex;
    NameIndex m_valueIndex;
    // Node numbers by id, once levels read out of id order make halving useless.
    NameIndex m_idIndex;
    bool m_idsAscending = true;
    bool m_whole = true;
    bool m_loading = false;
    std::size_t m_deadNodes = 0;
    std::size_t m_garbageUnits = 0;
    std::size_t m_garbageBytes = 0;
};

}  // namespace zubrel::platform::registry
