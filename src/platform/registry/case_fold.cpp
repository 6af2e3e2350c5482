// Case folding of names, from the generated table of case classes.
#include "platform/registry/case_fold.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace zubrel::platform::registry {
namespace {

#include "platform/registry/case_fold_table.inc"

inline bool IsHighSurrogate(char16_t unit) {
    return (unit & 0xFC00) == 0xD800;
}
inline bool IsLowSurrogate(char16_t unit) {
    return (unit & 0xFC00) == 0xDC00;
}

inline char16_t FoldBmpUnit(char16_t unit) {
    const std::uint8_t block = kFoldBlockIndex[unit >> 8];
    return block == 0 ? unit : kFoldBlocks[block - 1][unit & 0xFF];
}

char32_t FoldSupplementary(char32_t codePoint) {
    const auto* end = kFoldSupplementary + std::size(kFoldSupplementary);
    const auto* it =
        std::lower_bound(kFoldSupplementary, end, codePoint,
                         [](const std::uint32_t(&entry)[2], char32_t cp) { return entry[0] < cp; });
    return it != end && (*it)[0] == codePoint ? static_cast<char32_t>((*it)[1]) : codePoint;
}

// Walks a name as folded code points; an unpaired surrogate is one code point of its own.
class FoldedReader {
  public:
    explicit FoldedReader(std::u16string_view text) : m_text(text) {}
    bool AtEnd() const { return m_pos == m_text.size(); }
    char32_t Next() {
        const char16_t unit = m_text[m_pos++];
        // ASCII, most names, folds its small letters to capitals as the table does, without it.
        if (unit < 0x80) {
            return unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit;
        }
        if (!IsHighSurrogate(unit) || m_pos == m_text.size() || !IsLowSurrogate(m_text[m_pos])) {
            return FoldBmpUnit(unit);
        }
        const char16_t low = m_text[m_pos++];
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                            (static_cast<char32_t>(low) - 0xDC00);
        return FoldSupplementary(cp);
    }

  private:
    std::u16string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

char32_t FoldCodePoint(char32_t codePoint) {
    if (codePoint <= 0xFFFF) {
        return FoldBmpUnit(static_cast<char16_t>(codePoint));
    }
    return FoldSupplementary(codePoint);
}

bool NamesEqualFolded(std::u16string_view a, std::u16string_view b) {
    // Folding keeps every code point in its plane, so equal names have equal unit counts.
    if (a.size() != b.size()) {
        return false;
    }
    FoldedReader left(a);
    FoldedReader right(b);
    while (!left.AtEnd()) {
        if (left.Next() != right.Next()) {
            return false;
        }
    }
    return true;
}

bool ContainsFolded(std::u16string_view text, std::u16string_view part) {
    const auto folded = [](std::u16string_view units) {
        std::u32string codePoints;
        codePoints.reserve(units.size());
        for (FoldedReader reader(units); !reader.AtEnd();) {
            codePoints.push_back(reader.Next());
        }
        return codePoints;
    };
    return folded(text).find(folded(part)) != std::u32string::npos;
}

std::uint64_t FoldedNameHash(std::u16string_view name, std::uint64_t seed) {
    // FNV-1a over the folded code points, with a final mix so that the low bits spread well.
    std::uint64_t hash = 0xCBF29CE484222325ull ^ (seed * 0x9E3779B97F4A7C15ull);
    FoldedReader reader(name);
    while (!reader.AtEnd()) {
        hash = (hash ^ reader.Next()) * 0x100000001B3ull;
    }
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    hash ^= hash >> 32;
    return hash;
}

}  // namespace zubrel::platform::registry
