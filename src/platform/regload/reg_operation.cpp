// The operation list: operations in one vector, their names and data in arenas beside it.
#include "platform/regload/reg_operation.h"

namespace zubrel::platform::regload {

void RegOperationList::clear() {
    // The memory goes too: a list that failed half way is not read again.
    std::vector<RegOperation>().swap(m_operations);
    std::vector<TextRef>().swap(m_names);
    std::u16string().swap(m_text);
    std::vector<std::uint8_t>().swap(m_data);
}

void RegOperationList::AddName(std::u16string_view name) {
    m_names.push_back(TextRef{m_text.size(), name.size()});
    m_text.append(name);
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
    op.dataOffset = m_data.size();
    op.dataBytes = static_cast<std::uint32_t>(data.size());
    AddName(name);
    m_data.insert(m_data.end(), data.begin(), data.end());
    m_operations.push_back(op);
}

std::u16string_view RegOperationList::Name(const RegOperation& op, std::size_t index) const {
    const TextRef ref = m_names[op.firstName + index];
    return std::u16string_view(m_text).substr(ref.offset, ref.length);
}

std::span<const std::uint8_t> RegOperationList::Data(const RegOperation& op) const {
    return std::span<const std::uint8_t>(m_data.data() + op.dataOffset, op.dataBytes);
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
