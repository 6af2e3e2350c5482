// Storage for the image's names and data: items appended in chunks that never move, so that
// growing copies nothing and memory follows what is held, where one vector would double and
// copy. A stretch never spans two chunks, so one number (chunk and place) addresses it and it
// reads as one piece.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace zubrel::platform::registry {

template <typename T, unsigned kChunkBits>
class ChunkedStore {
  public:
    static constexpr std::uint64_t kChunkItems = std::uint64_t{1} << kChunkBits;

    // Where `items` now stand; at most kChunkItems of them. Nothing is stored for none.
    std::uint64_t Append(std::span<const T> items) {
        if (items.empty()) {
            return End();
        }
        if (m_chunks.empty() || m_used + items.size() > kChunkItems) {
            m_chunks.push_back(m_spare ? std::move(m_spare)
                                       : std::make_unique_for_overwrite<T[]>(kChunkItems));
            m_used = 0;
        }
        const std::uint64_t at = ((m_chunks.size() - 1) << kChunkBits) + m_used;
        std::memcpy(m_chunks.back().get() + m_used, items.data(), items.size_bytes());
        m_used += items.size();
        return at;
    }

    // The stretch of `count` items at `at`, as Append gave it; never null, even for none.
    T* At(std::uint64_t at, std::uint64_t count) {
        return count == 0 ? None() : m_chunks[at >> kChunkBits].get() + (at & (kChunkItems - 1));
    }
    const T* At(std::uint64_t at, std::uint64_t count) const {
        return count == 0 ? None() : m_chunks[at >> kChunkBits].get() + (at & (kChunkItems - 1));
    }

    // A mark for Truncate: where the store ends now.
    std::uint64_t End() const {
        return m_chunks.empty() ? 0 : ((m_chunks.size() - 1) << kChunkBits) + m_used;
    }
    // Drops everything appended after End() gave `end`. The first chunk dropped is kept for the
    // next one needed: a store filled and truncated over and over (a key's values read, then
    // let go) would otherwise allocate and free a chunk each time.
    void Truncate(std::uint64_t end) {
        const std::size_t keep = static_cast<std::size_t>((end + kChunkItems - 1) >> kChunkBits);
        if (keep < m_chunks.size()) {
            m_spare = std::move(m_chunks[keep]);
        }
        m_chunks.resize(keep);
        m_used = keep == 0 ? 0 : end - ((keep - 1) << kChunkBits);
    }
    // Drops everything, the kept chunk too.
    void Clear() {
        Truncate(0);
        m_spare.reset();
    }

  private:
    // Where an empty stretch points: copying none from it is well defined.
    static T* None() {
        static T none[1] = {};
        return none;
    }

    std::vector<std::unique_ptr<T[]>> m_chunks;
    std::uint64_t m_used = 0;  // items in the last chunk
    std::unique_ptr<T[]> m_spare;
};

}  // namespace zubrel::platform::registry
