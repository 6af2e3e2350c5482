// The operation list: operations in one vector, their names and data in arenas beside it.
#include "platform/regload/reg_operation.h"

namespace zubrel::platform::regload {

void RegOperationList::clear() {
    // The memory goes too: a list that failed half way is not read again.
    *this = RegOperationList();
}

void RegOperationList::AddName(std::u16string_view name) {
    const std::span<const char16_t> stored = m_text.Append(name);
    m_names.emplace_back(stored.data(), stored.size());
}

void RegOperationList::AddKey(RegOperationKind kind, std::size_t line, registry::KeyHandle root,
                              std::span<const std::u16string_view> components) {
    RegOperation op;
    op.kind = kind;
    op.line = line;
    op.root = root;
    op.firstName = m_names.size();
    op.nameCount = static_cast<std::uint32_t>(components.size());
    for (const std::u16string_view component : components) {
        AddName(component);
    }
    m_operations.push_back(op);
}

void RegOperationList::AddValue(RegOperationKind kind, std::size_t line, std::u16string_view name,
                                std::uint32_t type, std::span<const std::uint8_t> data) {
    RegOperation op;
    op.kind = kind;
    op.line = line;
    op.type = type;
    op.firstName = m_names.size();
    op.nameCount = 1;
    op.data = m_data.Append(data);
    AddName(name);
    m_operations.push_back(op);
}

std::u16string_view RegOperationList::Name(const RegOperation& op, std::size_t index) const {
    return m_names[op.firstName + index];
}

std::u16string RegOperationList::SubPath(const RegOperation& op) const {
    std::u16string path;
    for (std::size_t i = 0; i < op.nameCount; ++i) {
        if (i > 0) {
            path.push_back(u'\\');
        }
        path += Name(op, i);
    }
    return path;
}

}  // namespace zubrel::platform::regload
