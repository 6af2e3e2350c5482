// Case folding of names, from the generated table of case classes.
//
// Most names are ASCII, so the work goes four UTF-16 units at a time, as one 64-bit word; a word
// holding anything else falls back to the table, one code point at a time. Either way a name is
// compared and hashed as its folded form: every code point replaced by its class representative,
// written back in UTF-16. Folding keeps every code point in its plane and no letter folds to a
// surrogate, so the folded form has the name's length, its surrogates stand where the name's do,
// and two names have equal folded forms exactly when their folded code points are equal.
#include "platform/registry/case_fold.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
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

inline char32_t PairCodePoint(char16_t high, char16_t low) {
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
           (static_cast<char32_t>(low) - 0xDC00);
}

// Walks a name as folded code points; an unpaired surrogate is one code point of its own.
class FoldedReader {
  public:
    FoldedReader(std::u16string_view text, std::size_t pos) : m_text(text), m_pos(pos) {}
    std::size_t Pos() const { return m_pos; }
    char32_t Next() {
        const char16_t unit = m_text[m_pos++];
        if (unit < 0x80) {
            return unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit;
        }
        if (!IsHighSurrogate(unit) || m_pos == m_text.size() || !IsLowSurrogate(m_text[m_pos])) {
            return FoldBmpUnit(unit);
        }
        const char16_t low = m_text[m_pos++];
        return FoldSupplementary(PairCodePoint(unit, low));
    }

  private:
    std::u16string_view m_text;
    std::size_t m_pos;
};

// Four units in one word, the first in the low bits, as they lie in memory on this machine.
using Word = std::uint64_t;
constexpr std::size_t kWordUnits = 4;
constexpr Word kEachUnit = 0x0001000100010001ull;
static_assert(std::endian::native == std::endian::little);

inline Word LoadWord(const char16_t* units) {
    Word word;
    std::memcpy(&word, units, sizeof(word));
    return word;
}

// The units from `pos` to the end, fewer than four, the rest zero. A call of memcpy with a
// length known only at run time would cost more than the hash of a short name.
inline Word LoadTail(std::u16string_view text, std::size_t pos) {
    const std::size_t count = text.size() - pos;
    if (text.size() >= kWordUnits) {
        return LoadWord(text.data() + text.size() - kWordUnits) >> (16 * (kWordUnits - count));
    }
    Word word = 0;
    for (std::size_t at = 0; at < count; ++at) {
        word |= Word{text[pos + at]} << (16 * at);
    }
    return word;
}

inline bool IsAsciiWord(Word word) {
    return (word & (0xFF80 * kEachUnit)) == 0;
}

inline char16_t UnitOf(Word word, std::size_t lane) {
    return static_cast<char16_t>(word >> (16 * lane));
}

// Small letters to capitals, as the table folds them, in a word of ASCII units: a unit is a
// small letter when adding 0x1F carries into bit 7 (>= 'a') and adding 5 does not (<= 'z').
inline Word FoldAsciiWord(Word word) {
    const Word small = (word + 0x1F * kEachUnit) & ~(word + 0x05 * kEachUnit) & (0x80 * kEachUnit);
    return word ^ (small >> 2);
}

// The folded unit at `pos`, which may be half of a pair with a neighbour.
char16_t FoldedUnitAt(std::u16string_view text, std::size_t pos) {
    const char16_t unit = text[pos];
    if (unit < 0x80) {
        return unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit;
    }
    char32_t codePoint = 0;
    bool low = false;
    if (IsHighSurrogate(unit) && pos + 1 < text.size() && IsLowSurrogate(text[pos + 1])) {
        codePoint = PairCodePoint(unit, text[pos + 1]);
    } else if (IsLowSurrogate(unit) && pos > 0 && IsHighSurrogate(text[pos - 1])) {
        codePoint = PairCodePoint(text[pos - 1], unit);
        low = true;
    } else {
        return FoldBmpUnit(unit);
    }
    const char32_t folded = FoldSupplementary(codePoint) - 0x10000;
    return static_cast<char16_t>(low ? 0xDC00 + (folded & 0x3FF) : 0xD800 + (folded >> 10));
}

// The folded form of the (up to) four units at `pos`, the rest zero, one unit at a time. Kept
// out of line, so that the word loops around it stay small.
[[gnu::noinline]] Word FoldWordByTable(std::u16string_view text, std::size_t pos) {
    Word folded = 0;
    const std::size_t end = std::min(pos + kWordUnits, text.size());
    for (std::size_t at = pos; at < end; ++at) {
        folded |= Word{FoldedUnitAt(text, at)} << (16 * (at - pos));
    }
    return folded;
}

// The same, given the units at `pos` as read into `word`.
inline Word FoldedWordAt(std::u16string_view text, std::size_t pos, Word word) {
    return IsAsciiWord(word) ? FoldAsciiWord(word) : FoldWordByTable(text, pos);
}

// Writes the folded form of `text` to `out`, which holds text.size() units.
void FoldInto(std::u16string_view text, char16_t* out) {
    std::size_t pos = 0;
    for (; pos + kWordUnits <= text.size(); pos += kWordUnits) {
        const Word folded = FoldedWordAt(text, pos, LoadWord(text.data() + pos));
        std::memcpy(out + pos, &folded, sizeof(folded));
    }
    for (; pos < text.size(); ++pos) {
        out[pos] = FoldedUnitAt(text, pos);
    }
}

// Folded text in a buffer of the stack when it is short, of the heap when not.
class FoldedText {
  public:
    explicit FoldedText(std::u16string_view text) {
        char16_t* out = m_few.data();
        if (text.size() > m_few.size()) {
            m_many.resize(text.size());
            out = m_many.data();
        }
        FoldInto(text, out);
        m_view = std::u16string_view(out, text.size());
    }
    std::u16string_view View() const { return m_view; }

  private:
    std::array<char16_t, 256> m_few;
    std::u16string m_many;
    std::u16string_view m_view;
};

constexpr std::size_t kDiffer = SIZE_MAX;

// Compares the names code point by code point from `pos` to `end` or just past it, where the
// last pair ends; gives where it stopped, or kDiffer. Equal code points take equal unit counts,
// so both readers stay at one place.
[[gnu::noinline]] std::size_t CompareByTable(std::u16string_view a, std::u16string_view b,
                                             std::size_t pos, std::size_t end) {
    FoldedReader readLeft(a, pos);
    FoldedReader readRight(b, pos);
    while (readLeft.Pos() < end) {
        if (readLeft.Next() != readRight.Next()) {
            return kDiffer;
        }
    }
    return readLeft.Pos();
}

inline Word MixWord(Word hash, Word word) {
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 29);
}

// Spreads every bit of the mixed words over the low bits, which the index keys on.
inline Word FinishHash(Word hash) {
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ull;
    return hash ^ (hash >> 32);
}

// The same words as FoldedNameHash mixes, from `pos` on, whatever they hold.
[[gnu::noinline]] Word HashRestByTable(std::u16string_view name, std::size_t pos, Word hash) {
    for (; pos + kWordUnits <= name.size(); pos += kWordUnits) {
        hash = MixWord(hash, FoldedWordAt(name, pos, LoadWord(name.data() + pos)));
    }
    if (pos < name.size()) {
        hash = MixWord(hash, FoldedWordAt(name, pos, LoadTail(name, pos)));
    }
    return FinishHash(hash);
}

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
    const std::size_t size = a.size();
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t units = std::min(kWordUnits, size - pos);
        const Word left = units == kWordUnits ? LoadWord(a.data() + pos) : LoadTail(a, pos);
        const Word right = units == kWordUnits ? LoadWord(b.data() + pos) : LoadTail(b, pos);
        // Equal units fold alike, unless the last is a high surrogate whose pairing with the
        // next unit may differ between the names.
        if (left == right && !IsHighSurrogate(UnitOf(left, units - 1))) {
            pos += units;
            continue;
        }
        if (IsAsciiWord(left | right)) {
            if (FoldAsciiWord(left) != FoldAsciiWord(right)) {
                return false;
            }
            pos += units;
            continue;
        }
        pos = CompareByTable(a, b, pos, pos + units);
        if (pos == kDiffer) {
            return false;
        }
    }
    return true;
}

bool ContainsFolded(std::u16string_view text, std::u16string_view part) {
    if (part.empty()) {
        return true;
    }
    if (part.size() > text.size()) {
        return false;
    }
    const FoldedText foldedText(text);
    const FoldedText foldedPart(part);
    const std::u16string_view haystack = foldedText.View();
    const std::u16string_view needle = foldedPart.View();
    // A match of folded units is one of code points unless it starts or ends inside a pair.
    for (std::size_t at = haystack.find(needle); at != std::u16string_view::npos;
         at = haystack.find(needle, at + 1)) {
        const std::size_t end = at + needle.size();
        const bool startsInPair =
            at > 0 && IsHighSurrogate(haystack[at - 1]) && IsLowSurrogate(haystack[at]);
        const bool endsInPair = end < haystack.size() && IsHighSurrogate(haystack[end - 1]) &&
                                IsLowSurrogate(haystack[end]);
        if (!startsInPair && !endsInPair) {
            return true;
        }
    }
    return false;
}

std::uint64_t FoldedNameHash(std::u16string_view name, std::uint64_t seed) {
    // ASCII words here; at the first other word the rest goes by the table, out of line, so that
    // this loop needs no registers saved.
    Word hash = (seed + 1) * 0xD6E8FEB86659FD93ull ^ name.size();
    std::size_t pos = 0;
    for (; pos + kWordUnits <= name.size(); pos += kWordUnits) {
        const Word word = LoadWord(name.data() + pos);
        if (!IsAsciiWord(word)) {
            return HashRestByTable(name, pos, hash);
        }
        hash = MixWord(hash, FoldAsciiWord(word));
    }
    if (pos < name.size()) {
        const Word tail = LoadTail(name, pos);
        if (!IsAsciiWord(tail)) {
            return HashRestByTable(name, pos, hash);
        }
        hash = MixWord(hash, FoldAsciiWord(tail));
    }
    return FinishHash(hash);
}

}  // namespace zubrel::platform::registry
