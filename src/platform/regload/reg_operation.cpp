// The operation list: operations in one vector, their names and data in an arena beside it.
#include "platform/regload/reg_operation.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace zubrel::platform::regload {

// Replacing the whole object also resets m_lastPath and m_lastRoot, so the next AddKey cannot
// reuse node indexes from the dropped m_nodes.
void RegOperationList::clear() {
    // The memory goes too: a list that failed half way is not read again.
    *this = RegOperationList();
}

namespace {

// Sizes are kept in 32 bits (key paths: 30); larger items could not be held in memory anyway.
void CheckSize(std::size_t size, std::size_t limit) {
    if (size > limit) {
        throw std::bad_alloc();
    }
}

}  // namespace

// Stores the path as a chain of nodes linked from the last name up to the first, so sections
// listed in tree order store each common prefix once. Only the path of the last key added is
// compared: a prefix seen earlier gets new nodes.
void RegOperationList::AddKey(RegOperationKind kind, std::size_t line, registry::KeyHandle root,
                              std::span<const std::u16string_view> components) {
    CheckSize(components.size(), RegOperation::kCountMask);
    const std::uint32_t rootNumber =
        static_cast<std::uint32_t>(root) - static_cast<std::uint32_t>(registry::kClassesRootHandle);
    // Nodes do not record their root, so equal names under another root must not share them.
    if (rootNumber != m_lastRoot) {
        m_lastPath.clear();
        m_lastRoot = rootNumber;
    }
    // The names shared with the last key's path keep their nodes; the others get new ones.
    std::size_t shared = 0;
    while (shared < components.size() && shared < m_lastPath.size() &&
           NodeName(m_lastPath[shared]) == components[shared]) {
        ++shared;
    }
    // After A\B\C, the key A\B\D keeps the nodes of A and B and adds one for D, with B as parent;
    // the key A\B would add none.
    m_lastPath.resize(shared);
    for (std::size_t i = shared; i < components.size(); ++i) {
        const std::u16string_view name = components[i];
        char16_t* stored = m_keyText.Allocate(name.size());
        std::copy(name.begin(), name.end(), stored);
        const std::uint32_t parent = i == 0 ? kNoNode : m_lastPath[i - 1];
        m_lastPath.push_back(static_cast<std::uint32_t>(m_nodes.size()));
        m_nodes.push_back(PathNode{stored, static_cast<std::uint32_t>(name.size()), parent});
    }
    RegOperation op;
    op.kind = kind;
    op.line = line;
    op.m_units = components.empty() ? kNoNode : m_lastPath.back();
    // The root number takes the top two bits and the name count the rest: root number 2 with three
    // names gives 0x80000003.
    op.m_count = (rootNumber << 30) | static_cast<std::uint32_t>(components.size());
    m_operations.push_back(op);
}

void RegOperationList::AddValue(RegOperationKind kind, std::size_t line, std::u16string_view name,
                                std::uint32_t type, std::span<const std::uint8_t> data) {
    CheckSize(name.size(), UINT32_MAX);
    CheckSize(data.size(), UINT32_MAX);
    RegOperation op;
    op.kind = kind;
    op.line = line;
    op.type = type;
    op.m_units = static_cast<std::uint32_t>(name.size());
    op.m_count = static_cast<std::uint32_t>(data.size());
    // Name and data share one block, the data starting at the unit after the name. Its bytes are
    // rounded up to whole units: a name of 3 units with 5 bytes of data takes 3 + 3 = 6.
    char16_t* stored = m_valueText.Allocate(name.size() + (data.size() + 1) / 2);
    std::copy(name.begin(), name.end(), stored);
    if (!data.empty()) {
        std::memcpy(stored + name.size(), data.data(), data.size());
    }
    op.m_stored = stored;
    m_operations.push_back(op);
}

// For a key, `index` counts from the root's side and must be below NameCount(); with three names,
// index 0 climbs two parents from the last. For a value it is ignored.
std::u16string_view RegOperationList::Name(const RegOperation& op, std::size_t index) const {
    if (!op.IsKey()) {
        return std::u16string_view(op.m_stored, op.m_units);
    }
    std::uint32_t node = op.m_units;
    for (std::size_t up = op.NameCount() - 1 - index; up > 0; --up) {
        node = m_nodes[node].parent;
    }
    return NodeName(node);
}

// One climb fills the lists from the back, where calling Name for each index would climb again
// every time. A key without names skips the loop, so kNoNode is never looked up.
void RegOperationList::KeyNames(const RegOperation& op, std::vector<std::u16string_view>* names,
                                std::vector<std::uint32_t>* nodes) const {
    names->resize(op.NameCount());
    if (nodes != nullptr) {
        nodes->resize(op.NameCount());
    }
    std::uint32_t node = op.m_units;
    for (std::size_t i = names->size(); i-- > 0;) {
        (*names)[i] = NodeName(node);
        if (nodes != nullptr) {
            (*nodes)[i] = node;
        }
        node = m_nodes[node].parent;
    }
}

std::span<const std::uint8_t> RegOperationList::Data(const RegOperation& op) const {
    // A key's m_count holds its root and name count, not a data size.
    if (op.IsKey() || op.m_count == 0) {
        return {};
    }
    return std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(op.m_stored + op.m_units), op.m_count);
}

// Key names stay, as later keys may share their nodes. A value's Name and Data views point into
// the released block and must not be used afterwards.
void RegOperationList::Release(const RegOperation& op) {
    if (!op.IsKey()) {
        m_valueText.Release(op.m_stored);
    }
}

// The root is left out, so a key that is the root itself gives an empty path.
std::u16string RegOperationList::SubPath(const RegOperation& op) const {
    std::vector<std::u16string_view> names;
    KeyNames(op, &names);
    std::u16string path;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            path.push_back(u'\\');
        }
        path += names[i];
    }
    return path;
}

}  // namespace zubrel::platform::regload
