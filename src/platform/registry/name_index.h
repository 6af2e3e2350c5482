// An open-addressing hash index from folded names to the items that carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zubrel::platform::registry {

// Maps a name hash to item numbers; the caller's predicate decides which candidate is the one
// sought. Linear probing with backward-shift erase, so no tombstones build up.
class NameIndex {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    void Clear() {
        m_slots.clear();
        m_count = 0;
    }

    void Reserve(std::size_t items) {
        std::size_t capacity = 16;
        while (capacity * 3 < items * 4) {
            capacity *= 2;
        }
        if (capacity > m_slots.size()) {
            Rehash(capacity);
        }
    }

    void Insert(std::uint64_t hash, std::uint32_t item) {
        if ((m_count + 1) * 4 > m_slots.size() * 3) {
            Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        }
        Place(Slot{static_cast<std::uint32_t>(hash), item});
        ++m_count;
    }

    // Inserts `item` unless an item that `matches` is already there; one probe for both.
    template <typename Matches>
    bool InsertUnique(std::uint64_t hash, std::uint32_t item, Matches matches) {
        if ((m_count + 1) * 4 > m_slots.size() * 3) {
            Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        }
        const auto shortHash = static_cast<std::uint32_t>(hash);
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = shortHash & mask;
        for (; m_slots[i].item != kNone; i = (i + 1) & mask) {
            if (m_slots[i].hash == shortHash && matches(m_slots[i].item)) {
                return false;
            }
        }
        m_slots[i] = Slot{shortHash, item};
        ++m_count;
        return true;
    }

    // Asks for the cache line where a probe for `hash` starts, ahead of the probe.
    void Prefetch(std::uint64_t hash) const {
        if (!m_slots.empty()) {
            __builtin_prefetch(&m_slots[static_cast<std::uint32_t>(hash) & (m_slots.size() - 1)]);
        }
    }

    template <typename Matches>
    std::uint32_t Find(std::uint64_t hash, Matches matches) const {
        if (m_slots.empty()) {
            return kNone;
        }
        const auto shortHash = static_cast<std::uint32_t>(hash);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = shortHash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.item == kNone) {
                return kNone;
            }
            if (slot.hash == shortHash && matches(slot.item)) {
                return slot.item;
            }
        }
    }

    void Erase(std::uint64_t hash, std::uint32_t item) {
        if (m_slots.empty()) {
            return;
        }
        const auto shortHash = static_cast<std::uint32_t>(hash);
        const std::size_t mask = m_slots.size() - 1;
        std::size_t hole = shortHash & mask;
        while (m_slots[hole].item != item) {
            if (m_slots[hole].item == kNone) {
                return;
            }
            hole = (hole + 1) & mask;
        }
        // Pull later members of the probe run back over the hole so that lookups still reach them.
        for (std::size_t next = (hole + 1) & mask; m_slots[next].item != kNone;
             next = (next + 1) & mask) {
            const std::size_t home = m_slots[next].hash & mask;
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                m_slots[hole] = m_slots[next];
                hole = next;
            }
        }
        m_slots[hole] = Slot{};
        --m_count;
    }

    std::size_t MemoryBytes() const { return m_slots.capacity() * sizeof(Slot); }

  private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t item = kNone;
    };

    void Place(Slot slot) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = slot.hash & mask;
        while (m_slots[i].item != kNone) {
            i = (i + 1) & mask;
        }
        m_slots[i] = slot;
    }

    void Rehash(std::size_t capacity) {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(capacity, Slot{});
        for (const Slot& slot : old) {
            if (slot.item != kNone) {
                Place(slot);
            }
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

}  // namespace zubrel::platform::registry
