// TextBuffer: the units a writer has built and not yet handed over, appended to by pointer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace zubrel::regfile {

// Room is made without being filled first: a writer that knows a piece's size takes the room
// with Grow, writes it through the pointer, and gives back what it did not use with Shrink.
template <typename Unit>
class TextBuffer {
  public:
    explicit TextBuffer(std::size_t capacity = 0) { Reserve(capacity); }

    const Unit* Data() const { return m_units.get(); }
    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    void Clear() { m_size = 0; }

    // Room for `count` more units at the end, which now count as held; where they go.
    Unit* Grow(std::size_t count) {
        if (m_capacity - m_size < count) {
            Reserve(std::max(m_size + count, 2 * m_capacity));
        }
        Unit* at = m_units.get() + m_size;
        m_size += count;
        return at;
    }
    // Keeps the first `size` units, `size` being at most Size().
    void Shrink(std::size_t size) { m_size = size; }

    void Append(std::basic_string_view<Unit> units) {
        if (!units.empty()) {
            std::memcpy(Grow(units.size()), units.data(), units.size() * sizeof(Unit));
        }
    }
    void Append(Unit unit) { *Grow(1) = unit; }
    // A string literal, its terminator left out; its size known when compiled.
    template <std::size_t N>
    void AppendLiteral(const Unit (&text)[N]) {
        std::memcpy(Grow(N - 1), text, (N - 1) * sizeof(Unit));
    }

  private:
    void Reserve(std::size_t capacity) {
        if (capacity <= m_capacity) {
            return;
        }
        auto units = std::make_unique_for_overwrite<Unit[]>(capacity);
        if (m_size != 0) {
            std::memcpy(units.get(), m_units.get(), m_size * sizeof(Unit));
        }
        m_units = std::move(units);
        m_capacity = capacity;
    }

    std::unique_ptr<Unit[]> m_units;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace zubrel::regfile
