// The changes a .reg file asks for, as the parser hands them to the code that applies them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::regload {

enum class RegOperationKind : std::uint8_t {
    OpenKey,      // [KEY]: create the key if missing; the values below go into it
    DeleteKey,    // [-KEY]: remove the key with its subtree; a missing key is no error
    SetValue,     // "name"=data
    DeleteValue,  // "name"=-; a missing value is no error
};

// Items of one kind stored one after another in blocks that never move, so that a view of an
// item stays valid as the store grows and nothing is copied to make room.
template <typename T>
class BlockArena {
  public:
    std::span<const T> Append(std::span<const T> items) {
        if (items.empty()) {
            return {};
        }
        if (items.size() > m_room) {
            const std::size_t size = std::max(items.size(), kBlockItems);
            m_blocks.push_back(std::make_unique_for_overwrite<T[]>(size));
            m_next = m_blocks.back().get();
            m_room = size;
        }
        T* at = m_next;
        std::copy(items.begin(), items.end(), at);
        m_next += items.size();
        m_room -= items.size();
        return std::span<const T>(at, items.size());
    }

  private:
    static constexpr std::size_t kBlockItems = std::size_t{1} << 18;
    std::vector<std::unique_ptr<T[]>> m_blocks;
    T* m_next = nullptr;
    std::size_t m_room = 0;
};

// One operation. Its names and data live in the list that holds it (RegOperationList::Name,
// Data): a file of a million values makes a few large blocks, not millions of small strings.
struct RegOperation {
    RegOperationKind kind = RegOperationKind::OpenKey;
    std::uint32_t type = 0;                            // SetValue
    registry::KeyHandle root = registry::kNullHandle;  // OpenKey, DeleteKey
    // OpenKey, DeleteKey: the key names below the root (none for the root itself); SetValue,
    // DeleteValue: one, the value's name. Entries of the list's name table from `firstName`.
    std::uint32_t nameCount = 0;
    std::size_t firstName = 0;
    std::size_t line = 0;                // where it stands in the file, from 1
    std::span<const std::uint8_t> data;  // SetValue
};

class RegOperationList {
  public:
    using const_iterator = std::vector<RegOperation>::const_iterator;

    std::size_t size() const { return m_operations.size(); }
    bool empty() const { return m_operations.empty(); }
    const RegOperation& operator[](std::size_t index) const { return m_operations[index]; }
    const_iterator begin() const { return m_operations.begin(); }
    const_iterator end() const { return m_operations.end(); }
    // Room for `operations` operations holding `names` names in all.
    void reserve(std::size_t operations, std::size_t names) {
        m_operations.reserve(operations);
        m_names.reserve(names);
    }
    void clear();

    void AddKey(RegOperationKind kind, std::size_t line, registry::KeyHandle root,
                std::span<const std::u16string_view> components);
    void AddValue(RegOperationKind kind, std::size_t line, std::u16string_view name,
                  std::uint32_t type, std::span<const std::uint8_t> data);

    // The operation's name `index`: a key name below the root, or the value's name.
    std::u16string_view Name(const RegOperation& op, std::size_t index = 0) const;
    std::span<const std::uint8_t> Data(const RegOperation& op) const { return op.data; }
    // A key's names below its root joined with "\".
    std::u16string SubPath(const RegOperation& op) const;

  private:
    void AddName(std::u16string_view name);

    std::vector<RegOperation> m_operations;
    std::vector<std::u16string_view> m_names;  // in m_text
    BlockArena<char16_t> m_text;
    BlockArena<std::uint8_t> m_data;
};

}  // namespace zubrel::platform::regload
