// The changes a .reg file asks for, as the parser hands them to the code that applies them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/regload/reg_sink.h"

namespace zubrel::platform::regload {

// Items of one kind stored one after another in blocks that never move, so that a view of an
// item stays valid as the store grows and nothing is copied to make room. Each block counts
// the runs of items still wanted in it and goes when none is left.
template <typename T>
class BlockArena {
  public:
    // Room for `count` items in a row; null for none.
    T* Allocate(std::size_t count) {
        if (count == 0) {
            return nullptr;
        }
        if (count > m_room) {
            const std::size_t size = std::max(count, kBlockItems);
            m_blocks.push_back(Block{std::make_unique_for_overwrite<T[]>(size), 0});
            const T* start = m_blocks.back().items.get();
            const auto at = std::lower_bound(
                m_byAddress.begin(), m_byAddress.end(), start,
                [&](std::size_t block, const T* item) { return Less(Start(block), item); });
            m_byAddress.insert(at, m_blocks.size() - 1);
            m_next = m_blocks.back().items.get();
            m_room = size;
        }
        ++m_blocks.back().runs;
        T* at = m_next;
        m_next += count;
        m_room -= count;
        return at;
    }
    // The run of items at `at`, from Allocate, is no longer wanted; null is ignored.
    void Release(const T* at) {
        if (at == nullptr) {
            return;
        }
        const auto after = std::upper_bound(
            m_byAddress.begin(), m_byAddress.end(), at,
            [&](const T* item, std::size_t block) { return Less(item, Start(block)); });
        Block& block = m_blocks[*(after - 1)];
        // The block being filled stays for the items still to come.
        if (--block.runs == 0 && &block != &m_blocks.back()) {
            block.items.reset();
        }
    }

  private:
    struct Block {
        std::unique_ptr<T[]> items;
        std::size_t runs;  // allocated and not released
    };
    const T* Start(std::size_t block) const { return m_blocks[block].items.get(); }
    // Addresses of different blocks compared: std::less orders them all.
    static bool Less(const T* a, const T* b) { return std::less<const T*>()(a, b); }

    static constexpr std::size_t kBlockItems = std::size_t{1} << 18;
    std::vector<Block> m_blocks;
    std::vector<std::size_t> m_byAddress;  // block numbers in the order of their addresses
    T* m_next = nullptr;
    std::size_t m_room = 0;
};

// One operation. Its names and data live in the list that holds it (RegOperationList::Name,
// Data): a file of a million values makes a few large blocks, not millions of small strings.
class RegOperation {
  public:
    RegOperationKind kind = RegOperationKind::OpenKey;
    std::uint32_t type = 0;  // SetValue
    std::size_t line = 0;    // where it stands in the file, from 1

    // OpenKey, DeleteKey.
    registry::KeyHandle Root() const {
        return registry::KeyHandle{static_cast<std::uint32_t>(registry::kClassesRootHandle) +
                                   (m_count >> 30)};
    }
    // OpenKey, DeleteKey: the key names below the root (none for the root itself); SetValue,
    // DeleteValue: one, the value's name.
    std::uint32_t NameCount() const { return IsKey() ? m_count & kCountMask : 1; }
    std::size_t DataSize() const { return IsKey() ? 0 : m_count; }

  private:
    friend class RegOperationList;
    static constexpr std::uint32_t kCountMask = (std::uint32_t{1} << 30) - 1;
    bool IsKey() const {
        return kind == RegOperationKind::OpenKey || kind == RegOperationKind::DeleteKey;
    }

    // Values: the name's units, then the data's bytes in as many units as they fill.
    const char16_t* m_stored = nullptr;
    // Values: the name's units; keys: the path node of the last name.
    std::uint32_t m_units = 0;
    // Values: the data's bytes; keys: the root's number from HKEY_CLASSES_ROOT (two bits) and
    // the names' count.
    std::uint32_t m_count = 0;
};

class RegOperationList : public RegSink {
  public:
    using const_iterator = std::vector<RegOperation>::const_iterator;

    std::size_t size() const { return m_operations.size(); }
    bool empty() const { return m_operations.empty(); }
    const RegOperation& operator[](std::size_t index) const { return m_operations[index]; }
    const_iterator begin() const { return m_operations.begin(); }
    const_iterator end() const { return m_operations.end(); }
    // Room for `operations` operations holding `names` key names in all.
    void reserve(std::size_t operations, std::size_t names) {
        m_operations.reserve(operations);
        m_nodes.reserve(names);
    }
    void clear();

    // `root` is one of the four roots. An item too large to be held throws std::bad_alloc.
    void AddKey(RegOperationKind kind, std::size_t line, registry::KeyHandle root,
                std::span<const std::u16string_view> components) override;
    void AddValue(RegOperationKind kind, std::size_t line, std::u16string_view name,
                  std::uint32_t type, std::span<const std::uint8_t> data) override;

    // The operation's name `index`: a key name below the root, or the value's name.
    std::u16string_view Name(const RegOperation& op, std::size_t index = 0) const;
    // A key's names below its root, from the root down, into `names`; with `nodes`, also a
    // number for each name that two keys share exactly when their paths agree up to it.
    void KeyNames(const RegOperation& op, std::vector<std::u16string_view>* names,
                  std::vector<std::uint32_t>* nodes = nullptr) const;
    std::span<const std::uint8_t> Data(const RegOperation& op) const;
    // A key's names below its root joined with "\".
    std::u16string SubPath(const RegOperation& op) const;
    // A value operation's name and data are no longer needed: their memory may go.
    void Release(const RegOperation& op);

  private:
    static constexpr std::uint32_t kNoNode = UINT32_MAX;
    // A key name in a path; keys that follow one another share the nodes of their common
    // start, so the long paths of a deep export are stored about once.
    struct PathNode {
        const char16_t* name;
        std::uint32_t units;
        std::uint32_t parent;
    };
    std::u16string_view NodeName(std::uint32_t node) const {
        return std::u16string_view(m_nodes[node].name, m_nodes[node].units);
    }

    std::vector<RegOperation> m_operations;
    std::vector<PathNode> m_nodes;
    // The nodes of the last key's path, and its root.
    std::vector<std::uint32_t> m_lastPath;
    std::uint32_t m_lastRoot = 0;
    BlockArena<char16_t> m_keyText;    // names of key paths
    BlockArena<char16_t> m_valueText;  // names and data of values
};

}  // namespace zubrel::platform::regload
