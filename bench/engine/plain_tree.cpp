// A plain in-memory registry tree with the engine's read calls.
#include "plain_tree.h"

#include <cstring>

#include "platform/registry/case_fold.h"

namespace zubrel::bench {
namespace {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_MORE_DATA;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::KeyHandle;

// Copies a whole registry into linked nodes at construction, then answers the read calls from
// memory. Fill numbers the nodes in visiting order and lists them in m_nodes, so a handle is an
// index into that vector and NodeOf turns it back into a node; the predefined roots are mapped
// separately. Each node keeps its children in enumeration order for EnumKey and by folded name for
// OpenKey. OpenKey writes to the shared m_folded, so concurrent calls on one tree would collide.
constexpr std::uint32_t kFirstRoot =
    static_cast<std::uint32_t>(platform::registry::kClassesRootHandle);

// Assigning into out reuses its capacity across lookups. Each unit is folded on its own, so the
// length never changes.
void FoldInto(std::u16string_view name, std::u16string& out) {
    out.assign(name);
    for (char16_t& unit : out) {
        unit = static_cast<char16_t>(platform::registry::FoldCodePoint(unit));
    }
}

}  // namespace

PlainTree::PlainTree(platform::registry::DeviceRegistry& registry)
    : m_nameBuffer(platform::registry::kEngineMaxNameUnits + 1),
      m_dataBuffer(platform::registry::kEngineMaxDataBytes) {
    for (std::uint32_t root = 0; root < 4; ++root) {
        m_roots[root] = std::make_unique<Node>();
        // Counts up from the first root, which relies on the four root handles having consecutive
        // values.
        Fill(registry, KeyHandle{kFirstRoot + root}, *m_roots[root]);
    }
}

void PlainTree::Fill(platform::registry::DeviceRegistry& registry, KeyHandle key, Node& node) {
    // The size before the push is the index this node is about to get, so the two lines must stay
    // in this order.
    node.number = static_cast<std::uint32_t>(m_nodes.size());
    // m_nodes only borrows the pointer. The owner is a unique_ptr in m_roots or in the parent's
    // children, so the node stays put when those vectors grow.
    m_nodes.push_back(&node);
    std::vector<char16_t>& name = m_nameBuffer;
    std::vector<std::uint8_t>& data = m_dataBuffer;
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        std::uint32_t type = 0;
        std::uint32_t bytes = static_cast<std::uint32_t>(data.size());
        if (registry.EnumValue(key, i, name.data(), &units, &type, data.data(), &bytes) !=
            ERROR_SUCCESS) {
            break;
        }
        node.values.push_back(Value{std::u16string(name.data(), units), type,
                                    std::vector<std::uint8_t>(data.begin(), data.begin() + bytes)});
    }
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        if (registry.EnumKey(key, i, name.data(), &units, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        auto child = std::make_unique<Node>();
        // The name is copied out at once because the next call, and the recursion below, overwrite
        // the shared buffer.
        child->name.assign(name.data(), units);
        node.children.push_back(std::move(child));
    }
    for (auto& child : node.children) {
        KeyHandle opened{};
        registry.OpenKey(key, child->name, &opened);
        Fill(registry, opened, *child);
        registry.CloseKey(opened);
        // Folding has to follow the recursive Fill, which uses m_folded for its own children and
        // would overwrite this name.
        FoldInto(child->name, m_folded);
        node.byFoldedName.emplace(m_folded, child.get());
    }
}

PlainTree::Node* PlainTree::NodeOf(KeyHandle key) const {
    const auto value = static_cast<std::uint32_t>(key);
    // Root handles lie outside the node numbering and are tested first. Any other value must be
    // below the node count, or the result is null.
    if (value >= kFirstRoot && value < kFirstRoot + 4) {
        return m_roots[value - kFirstRoot].get();
    }
    return value < m_nodes.size() ? m_nodes[value] : nullptr;
}

Status PlainTree::OpenKey(KeyHandle parent, std::u16string_view subpath, KeyHandle* key) {
    Node* node = NodeOf(parent);
    if (node == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    std::size_t pos = 0;
    while (pos < subpath.size()) {
        // For Bench\Leaf the first part ends at 5 and the second at the size, 10. Empty parts from
        // leading, doubled or trailing backslashes are skipped, and an empty subpath yields the
        // parent itself.
        const std::size_t end = std::min(subpath.find(u'\\', pos), subpath.size());
        if (end > pos) {
            FoldInto(subpath.substr(pos, end - pos), m_folded);
            const auto found = node->byFoldedName.find(m_folded);
            if (found == node->byFoldedName.end()) {
                return ERROR_FILE_NOT_FOUND;
            }
            node = found->second;
        }
        pos = end + 1;
    }
    *key = KeyHandle{node->number};
    return ERROR_SUCCESS;
}

Status PlainTree::EnumKey(KeyHandle key, std::uint32_t index, char16_t* name,
                          std::uint32_t* nameUnits, char16_t*, std::uint32_t*) {
    const Node* node = NodeOf(key);
    if (node == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (index >= node->children.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const std::u16string& childName = node->children[index]->name;
    // Equality fails too because the terminator needs a unit: a name of 5 units needs a capacity
    // of 6.
    if (childName.size() >= *nameUnits) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, childName.data(), childName.size() * sizeof(char16_t));
    name[childName.size()] = u'\0';
    *nameUnits = static_cast<std::uint32_t>(childName.size());
    return ERROR_SUCCESS;
}

Status PlainTree::EnumValue(KeyHandle key, std::uint32_t index, char16_t* name,
                            std::uint32_t* nameUnits, std::uint32_t* type, std::uint8_t* data,
                            std::uint32_t* dataBytes) {
    const Node* node = NodeOf(key);
    if (node == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (index >= node->values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const Value& value = node->values[index];
    // Data carries no terminator, so 8 bytes fit a capacity of 8. Both sizes are checked before
    // anything is written, so a failed call leaves the outputs untouched.
    if (value.name.size() >= *nameUnits || value.data.size() > *dataBytes) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, value.name.data(), value.name.size() * sizeof(char16_t));
    name[value.name.size()] = u'\0';
    *nameUnits = static_cast<std::uint32_t>(value.name.size());
    *type = value.type;
    // Type, data and size are written without null checks, so callers must pass real buffers for
    // all three.
    std::memcpy(data, value.data.data(), value.data.size());
    *dataBytes = static_cast<std::uint32_t>(value.data.size());
    return ERROR_SUCCESS;
}

}  // namespace zubrel::bench
