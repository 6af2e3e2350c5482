// The handle table of the engine.
#include "platform/registry/handle_table.h"

#include <cassert>

#include "platform/registry/registry_schema.h"

namespace zubrel::platform::registry {
namespace {

constexpr std::uint32_t kFirstRootHandle = static_cast<std::uint32_t>(kClassesRootHandle);
constexpr std::uint32_t kLastOpenHandle = kFirstRootHandle - 1;

}  // namespace

bool HandleTable::IsRoot(KeyHandle handle) {
    const auto value = static_cast<std::uint32_t>(handle);
    return value >= kFirstRootHandle && value < kFirstRootHandle + kRootNodes;
}

std::uint32_t HandleTable::RootNode(KeyHandle handle) {
    assert(IsRoot(handle));
    return static_cast<std::uint32_t>(handle) - kFirstRootHandle;
}

HandleEntry* HandleTable::Find(KeyHandle handle) {
    const auto found = m_entries.find(static_cast<std::uint32_t>(handle));
    if (found == m_entries.end()) {
        return nullptr;
    }
    assert(found->first < m_next);
    return &found->second;
}

bool HandleTable::CanAdd() const {
    return m_next <= kLastOpenHandle;
}

Status HandleTable::Add(const HandleEntry& entry, KeyHandle* handle) {
    if (!CanAdd()) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    m_entries.emplace(m_next, entry);
    *handle = KeyHandle{m_next++};
    CheckInvariants();
    return ERROR_SUCCESS;
}

bool HandleTable::Remove(KeyHandle handle, HandleEntry* closed) {
    const auto found = m_entries.find(static_cast<std::uint32_t>(handle));
    if (found == m_entries.end()) {
        return false;
    }
    *closed = found->second;
    m_entries.erase(found);
    CheckInvariants();
    return true;
}

void HandleTable::CheckInvariants() const {
#ifndef NDEBUG
    assert(m_next >= 1 && m_next <= kLastOpenHandle + 1);
    assert(m_entries.size() < m_next);
    for (const auto& [number, entry] : m_entries) {
        assert(number >= 1 && number < m_next);
        assert(entry.keyId > 0);
    }
#endif
}

}  // namespace zubrel::platform::registry
