// The handle table of the engine.
#include "platform/registry/handle_table.h"

#include <algorithm>
#include <cassert>

#include "platform/registry/registry_schema.h"

namespace zubrel::platform::registry {
namespace {

// Open keys live in a vector sorted by handle number, because Add appends ever-increasing numbers
// and Remove keeps the order. Closing a slot in the middle leaves a hole, marked by a keyId of 0,
// while the last slot is kept live. FindSlot relies on both rules, and Find and Remove go through
// it.
constexpr std::uint32_t kFirstRootHandle = static_cast<std::uint32_t>(kClassesRootHandle);
// 0x7FFFFFFF, so an issued number can't collide with a root.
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

// Gives null for numbers never issued, closed handles and roots. Adding or removing a handle can
// move the slots, so the pointer must not be kept across either.
HandleTable::Slot* HandleTable::FindSlot(std::uint32_t number) {
    if (m_slots.empty() || number > m_slots.back().number) {
        return nullptr;
    }
    Slot* slot = &m_slots.back();
    if (slot->number != number) {
        // The last slot is already ruled out, so it serves as the end: a search that finds nothing
        // lands on it and fails the number test.
        slot = std::lower_bound(m_slots.data(), slot, number,
                                [](const Slot& one, std::uint32_t n) { return one.number < n; });
        if (slot->number != number || slot->entry.keyId == 0) {
            return nullptr;
        }
    }
    assert(slot->number < m_next);
    return slot;
}

HandleEntry* HandleTable::Find(KeyHandle handle) {
    Slot* slot = FindSlot(static_cast<std::uint32_t>(handle));
    return slot != nullptr ? &slot->entry : nullptr;
}

bool HandleTable::CanAdd() const {
    // Closing handles frees no numbers; once m_next reaches 0x80000000, Add fails for good.
    return m_next <= kLastOpenHandle;
}

Status HandleTable::Add(const HandleEntry& entry, KeyHandle* handle) {
    if (!CanAdd()) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    assert(entry.keyId > 0);
    m_slots.push_back(Slot{m_next, entry});
    *handle = KeyHandle{m_next++};
    CheckInvariants();
    return ERROR_SUCCESS;
}

bool HandleTable::Remove(KeyHandle handle, HandleEntry* closed) {
    Slot* slot = FindSlot(static_cast<std::uint32_t>(handle));
    if (slot == nullptr) {
        return false;
    }
    *closed = slot->entry;
    if (slot == &m_slots.back()) {
        m_slots.pop_back();
        // Restores a live last slot: with 5 open, 6 a hole and 7 closing, both 7 and 6 go.
        while (!m_slots.empty() && m_slots.back().entry.keyId == 0) {
            m_slots.pop_back();
            --m_holes;
        }
    } else {
        slot->entry = HandleEntry{};
        ++m_holes;
    }
    // Keeps holes from outnumbering open handles: of 1 to 5, closing 1, 2 and 3 makes 3 holes
    // against 2, and the sweep leaves 4 and 5.
    if (m_holes > Count()) {
        DropHoles();
    }
    CheckInvariants();
    return true;
}

void HandleTable::DropHoles() {
    std::erase_if(m_slots, [](const Slot& slot) { return slot.entry.keyId == 0; });
    m_holes = 0;
}

void HandleTable::CheckInvariants() const {
#ifndef NDEBUG
    assert(m_next >= 1 && m_next <= kLastOpenHandle + 1);
    assert(m_holes <= m_slots.size());
    assert(m_slots.empty() || m_slots.back().entry.keyId > 0);
    assert(m_holes <= m_slots.size() - m_holes);
    std::size_t holes = 0;
    std::uint32_t previous = 0;
    for (const Slot& slot : m_slots) {
        assert(slot.number > previous && slot.number < m_next);
        previous = slot.number;
        assert(slot.entry.keyId >= 0);
        holes += slot.entry.keyId == 0 ? 1 : 0;
    }
    assert(holes == m_holes);
#endif
}

}  // namespace zubrel::platform::registry
