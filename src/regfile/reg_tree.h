// RegTree: a .reg file held in memory as the registry that importing it into an empty one
// gives, so that a comparison needs no database.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/registry/name_index.h"
#include "platform/regload/reg_operation.h"
#include "regfile/diff_source.h"

namespace zubrel::regfile {

class RegTree final : public DiffSource {
  public:
    // The tree of a parsed file, which it keeps: keys and values listed in the order the file
    // first names them, in the spelling it first gives, a value set again keeping its place.
    // Nothing, and `operations` left as they were, for a file the tree does not model: one that
    // deletes keys or values, or names an item beyond the engine's limits, whose import tells
    // its errors. Throws std::bad_alloc when memory runs out.
    static std::unique_ptr<RegTree> Build(platform::regload::RegOperationList& operations);

    Node Root(registry::RootKey root) const override;
    platform::Status Open(Node parent, std::u16string_view name, Node* child) const override;
    void Close(Node) const override {}
    platform::Status VisitValues(Node key, const ValueVisitor& visit) const override;
    platform::Status VisitSubkeys(Node key, const NameVisitor& visit) const override;
    platform::Status RunSnapshot(const std::function<platform::Status()>& body) const override {
        return body();
    }

  private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // Values a key holds before they are indexed.
    static constexpr std::uint32_t kScanLimit = 16;

    struct Key {
        std::u16string_view name;
        std::uint32_t parent = kNone;
        std::uint32_t firstChild = kNone;
        std::uint32_t lastChild = kNone;
        std::uint32_t next = kNone;  // the sibling named after it
        std::uint32_t firstValue = kNone;
        std::uint32_t lastValue = kNone;
        std::uint32_t values = 0;
    };
    // Names and data stay in the operation list.
    struct Value {
        std::u16string_view name;
        std::span<const std::uint8_t> data;
        std::uint32_t type = 0;
        std::uint32_t next = kNone;
        std::uint32_t parent = kNone;
    };

    RegTree() = default;
    std::uint32_t Child(std::uint32_t parent, std::u16string_view name);
    void Set(std::uint32_t key, const platform::regload::RegOperation& op);

    platform::regload::RegOperationList m_operations;
    std::vector<Key> m_keys;
    std::vector<Value> m_values;
    // Keys by parent and folded name; values so only while the tree is built.
    platform::registry::NameIndex m_keyIndex;
    platform::registry::NameIndex m_valueIndex;
};

}  // namespace zubrel::regfile
