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
#pragma once

#include <cstdint>
#include <unordered_map>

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

  private:
    void CheckInvariants() const;

    std::unordered_map<std::uint32_t, HandleEntry> m_entries;
    std::uint32_t m_next = 1;
};

}  // namespace zubrel::platform::registry
