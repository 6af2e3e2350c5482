// A seeded random source (splitmix64) that yields the same numbers with every compiler and library.
#pragma once

#include <cstdint>

namespace zubrel::generate {

class RandomSource {
  public:
    explicit RandomSource(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number in [0, bound), bound > 0. The modulo's bias is far below 2^-32 for these bounds.
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }
    // A number in [low, high].
    std::uint32_t Between(std::uint32_t low, std::uint32_t high) {
        return low + Below(high - low + 1);
    }
    bool Percent(std::uint32_t percent) { return Below(100) < percent; }

  private:
    std::uint64_t m_state;
};

}  // namespace zubrel::generate
