// The handle table: the keys callers hold open, by handle number.
//
// Invariants, checked in debug builds at every change:
// - The four predefined roots are never in the table: they are always open, and every number
//   the table gives out lies below the first root's.
// - Numbers are given out once per process, rising from 1: every open number is below
//   `m_next`, and a closed number never comes back, so a stale handle can never reach another
//   caller's key.
// - An entry names its key by row id, which survives reloads of the key image; its node number
//   is a cache, valid only while the entry's epoch is the image's.
// - The slots are in rising order of number, so a number is found by halving. A slot closed
//   below the last one stays as a hole (key id 0) until holes outnumber the open slots; the last
//   slot is always open. Walks close keys in the reverse order of opening, so the common open
//   and close touch only the end, and no key costs an allocation of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/registry/key_image.h"
#include "platform/status.h"

namespace zubrel::platform::registry {

struct HandleEntry {
    std::int64_t keyId = 0;
    std::uint32_t node = kNoItem;
    std::uint32_t epoch = 0;
};

class HandleTable {
  public:
    // Whether `handle` is one of the four roots, and the root's node number.
    static bool IsRoot(KeyHandle handle);
    static std::uint32_t RootNode(KeyHandle handle);

    // The entry of an open handle, or null.
    HandleEntry* Find(KeyHandle handle);
    // Whether one more handle can be given out.
    bool CanAdd() const;
    // Gives out a new handle for `entry`; ERROR_NOT_ENOUGH_MEMORY once the numbers are used up.
    Status Add(const HandleEntry& entry, KeyHandle* handle);
    // Closes `handle`, giving its entry in `closed`; false when it is not open.
    bool Remove(KeyHandle handle, HandleEntry* closed);
    // How many handles are open.
    std::size_t Count() const { return m_slots.size() - m_holes; }

  private:
    struct Slot {
        std::uint32_t number = 0;
        HandleEntry entry;
    };

    // The open slot of `number`, or null.
    Slot* FindSlot(std::uint32_t number);
    void DropHoles();
    void CheckInvariants() const;

    std::vector<Slot> m_slots;
    std::size_t m_holes = 0;
    std::uint32_t m_next = 1;
};

}  // namespace zubrel::platform::registry
