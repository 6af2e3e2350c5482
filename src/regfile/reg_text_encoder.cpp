// RegTextEncoder: the .reg text of one value's data, and the escaping of names and strings.
#include "regfile/reg_text_encoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "regfile/text_buffer.h"
#include "registry/value_data.h"

namespace zubrel::regfile {
namespace {

// A backslash, CR, LF and six spaces: the dump goes on at the next line.
constexpr char kLineContinuation[] = "\\\r\n      ";
constexpr std::size_t kContinuationUnits = sizeof kLineContinuation - 1;
constexpr std::size_t kEntriesPerLine = 25;

constexpr char kHexPrefix[] = "hex:";
constexpr char kExpandPrefix[] = "hex(2):";
constexpr char kMultiPrefix[] = "hex(7):";
constexpr char kDwordPrefix[] = "dword:";
constexpr std::u16string_view kMultiSzPrefix = u"multi_sz:\"";
// What a NUL unit of a multi_sz list becomes: the end of one quoted string, the next begins.
constexpr std::u16string_view kMultiSzSeparator = u"\",\"";

// The two hex digits of every byte value, looked up once per byte.
struct HexPairs {
    char digits[256][2];
};
constexpr HexPairs MakeHexPairs(const char* digits) {
    HexPairs pairs{};
    for (int byte = 0; byte < 256; ++byte) {
        pairs.digits[byte][0] = digits[byte >> 4];
        pairs.digits[byte][1] = digits[byte & 0x0F];
    }
    return pairs;
}
constexpr HexPairs kUpperDigits = MakeHexPairs("0123456789ABCDEF");
constexpr HexPairs kLowerDigits = MakeHexPairs("0123456789abcdef");

// Appends by pointer into a stretch of a string or buffer sized in advance, so that building never
// reallocates. Units are UTF-16, or bytes for text that is ASCII.
template <typename Unit>
Unit* GrowBy(std::basic_string<Unit>& out, std::size_t size) {
    const std::size_t start = out.size();
    out.resize(start + size);
    return out.data() + start;
}
template <typename Unit>
Unit* GrowBy(TextBuffer<Unit>& out, std::size_t size) {
    return out.Grow(size);
}

template <typename Out>
struct UnitOfOut;
template <typename Unit>
struct UnitOfOut<std::basic_string<Unit>> {
    using Type = Unit;
};
template <typename Unit>
struct UnitOfOut<TextBuffer<Unit>> {
    using Type = Unit;
};
// The unit of a string or buffer that text is appended to.
template <typename Out>
using UnitOf = typename UnitOfOut<Out>::Type;

template <typename Unit>
class TextWriter {
  public:
    template <typename Out>
    TextWriter(Out& out, std::size_t size) : m_next(GrowBy(out, size)) {}

    void Put(char16_t unit) { *m_next++ = static_cast<Unit>(unit); }
    void Put(std::u16string_view text) {
        for (const char16_t unit : text) {
            *m_next++ = static_cast<Unit>(unit);
        }
    }
    // ASCII text known when compiled.
    template <std::size_t N>
    void PutAscii(const char (&text)[N]) {
        if constexpr (sizeof(Unit) == 1) {
            std::memcpy(m_next, text, N - 1);
            m_next += N - 1;
        } else {
            for (std::size_t i = 0; i + 1 < N; ++i) {
                *m_next++ = static_cast<Unit>(text[i]);
            }
        }
    }
    void PutHex(std::uint8_t byte, const HexPairs& pairs) {
        if constexpr (sizeof(Unit) == 1) {
            std::memcpy(m_next, pairs.digits[byte], 2);
        } else {
            m_next[0] = static_cast<Unit>(pairs.digits[byte][0]);
            m_next[1] = static_cast<Unit>(pairs.digits[byte][1]);
        }
        m_next += 2;
    }
    // `count` little-endian UTF-16 units from `bytes`, every one of them ASCII for byte units.
    void PutUnits(const std::uint8_t* bytes, std::size_t count) {
        if constexpr (sizeof(Unit) == 2 && std::endian::native == std::endian::little) {
            // Empty data may come without bytes at all.
            if (count != 0) {
                std::memcpy(m_next, bytes, count * 2);
            }
            m_next += count;
        } else {
            std::size_t i = 0;
            if constexpr (sizeof(Unit) == 1 && std::endian::native == std::endian::little) {
#if defined(__SSE2__)
                for (; i + 8 <= count; i += 8) {
                    const __m128i eight =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(m_next),
                                     _mm_packus_epi16(eight, eight));
                    m_next += 8;
                }
#endif
                // Four units' low bytes packed into four bytes.
                for (; i + 4 <= count; i += 4) {
                    std::uint64_t units;
                    std::memcpy(&units, bytes + 2 * i, sizeof units);
                    const auto packed = static_cast<std::uint32_t>(
                        (units & 0xFFu) | ((units >> 8) & 0xFF00u) | ((units >> 16) & 0xFF0000u) |
                        ((units >> 24) & 0xFF000000u));
                    std::memcpy(m_next, &packed, sizeof packed);
                    m_next += 4;
                }
            }
            for (; i < count; ++i) {
                *m_next++ = static_cast<Unit>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            }
        }
    }

  private:
    Unit* m_next = nullptr;
};

bool NeedsEscape(char16_t unit) {
    return unit == u'\\' || unit == u'"';
}

// What a string form needs to know of the text before the first NUL unit.
struct TextShape {
    std::size_t units = 0;    // up to the first NUL, or all of them
    std::size_t escapes = 0;  // backslashes and quotes among them
    bool ascii = true;        // every one below 0x80
};

// Eight units at a time: masks of the units that are NUL, those to escape and those beyond
// ASCII, two bits a unit, counted up to the first NUL. The last units go through a zeroed copy,
// where an odd final byte is a unit with a zero high byte and what lies past the data reads as
// NUL, which ends the text where the data ends.
TextShape ShapeOf(std::span<const std::uint8_t> data) {
    TextShape shape;
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi16(u'\\');
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i beyondAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    constexpr std::size_t kGroupBytes = 16;
    for (std::size_t offset = 0; offset < data.size(); offset += kGroupBytes) {
        __m128i eight;
        // Bits of units already looked at: the last group of whole units may be read ending at
        // the data's end, over units the group before it saw.
        unsigned seen = 0;
        if (data.size() - offset >= kGroupBytes) {
            eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.data() + offset));
        } else if (offset != 0 && data.size() % 2 == 0) {
            const std::size_t back = kGroupBytes - (data.size() - offset);
            eight = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(data.data() + data.size() - kGroupBytes));
            seen = (1u << back) - 1;
            offset -= back;
        } else {
            std::uint8_t last[kGroupBytes] = {};
            std::memcpy(last, data.data() + offset, data.size() - offset);
            eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last));
        }
        const auto nuls =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, zero))) & ~seen;
        const auto escapes = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(eight, backslash), _mm_cmpeq_epi16(eight, quote))));
        const auto plain = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(eight, beyondAscii), zero)));
        // The units not seen yet before the first NUL: all of them when there is none.
        const unsigned before = (nuls == 0 ? 0xFFFFu : (nuls & (0u - nuls)) - 1) & ~seen;
        // Two bits a unit: the low one of each counts it.
        for (unsigned marked = escapes & before & 0x5555u; marked != 0; marked &= marked - 1) {
            ++shape.escapes;
        }
        shape.ascii = shape.ascii && (~plain & before) == 0;
        if (nuls != 0) {
            shape.units = (offset + static_cast<std::size_t>(std::countr_zero(nuls))) / 2;
            return shape;
        }
    }
    shape.units = registry::UnitCount(data);
#else
    const std::size_t units = registry::UnitCount(data);
    for (; shape.units < units; ++shape.units) {
        const char16_t unit = registry::UnitAt(data, shape.units);
        if (unit == 0) {
            break;
        }
        shape.escapes += NeedsEscape(unit) ? 1 : 0;
        shape.ascii = shape.ascii && unit < 0x80;
    }
#endif
    return shape;
}

// How many units at the start of `text` are plain: ASCII when `ascii`, neither a backslash nor a
// quote when `escaping`. Eight at a time, narrowed into `narrow` (room for text.size() bytes)
// when it is not null, then one at a time.
std::size_t PlainUnits(std::u16string_view text, bool ascii, bool escaping, char* narrow) {
    std::size_t index = 0;
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi16(u'\\');
    const __m128i quote = _mm_set1_epi16(u'"');
    const __m128i beyondAscii = _mm_set1_epi16(static_cast<short>(ascii ? 0xFF80 : 0));
    const __m128i zero = _mm_setzero_si128();
    for (; index + 8 <= text.size(); index += 8) {
        const __m128i eight =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + index));
        __m128i other = _mm_cmpeq_epi16(_mm_and_si128(eight, beyondAscii), zero);
        if (escaping) {
            other = _mm_andnot_si128(
                _mm_or_si128(_mm_cmpeq_epi16(eight, backslash), _mm_cmpeq_epi16(eight, quote)),
                other);
        }
        if (_mm_movemask_epi8(other) != 0xFFFF) {
            break;
        }
        if (narrow != nullptr) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(narrow + index),
                             _mm_packus_epi16(eight, eight));
        }
    }
#endif
    for (; index < text.size(); ++index) {
        const char16_t unit = text[index];
        if ((ascii && unit >= 0x80) || (escaping && NeedsEscape(unit))) {
            break;
        }
        if (narrow != nullptr) {
            narrow[index] = static_cast<char>(unit);
        }
    }
    return index;
}

// `prefix`, then the entries as two hex digits each, comma-separated, a line continuation before
// every 25th entry counting from the first. Entries are every byte, or with `Step` 2 the bytes
// at even offsets (the low byte of each UTF-16 unit).
template <std::size_t Step, typename Out, std::size_t N>
void AppendDump(Out& text, const char (&prefix)[N], std::span<const std::uint8_t> data,
                const HexPairs& digits) {
    const std::size_t entries = Step == 2 ? registry::UnitCount(data) : data.size();
    const std::size_t lines = (entries + kEntriesPerLine - 1) / kEntriesPerLine;
    const std::size_t commas = entries == 0 ? 0 : entries - 1;
    TextWriter<UnitOf<Out>> out(text, N - 1 + lines * kContinuationUnits + entries * 2 + commas);
    out.PutAscii(prefix);
    const std::uint8_t* bytes = data.data();
    for (std::size_t first = 0; first < entries; first += kEntriesPerLine) {
        if (first != 0) {
            out.Put(u',');
        }
        out.PutAscii(kLineContinuation);
        out.PutHex(bytes[first * Step], digits);
        const std::size_t end = std::min(entries, first + kEntriesPerLine);
        for (std::size_t entry = first + 1; entry < end; ++entry) {
            out.Put(u',');
            out.PutHex(bytes[entry * Step], digits);
        }
    }
}

// The text up to the first NUL unit, quoted, escaped when `escape`, in the buffer's units. Text
// without an escape goes over whole; for byte units the caller has seen that it is ASCII.
template <typename Out>
void AppendQuoted(Out& text, std::span<const std::uint8_t> data, const TextShape& shape,
                  bool escape) {
    const std::size_t escapes = escape ? shape.escapes : 0;
    TextWriter<UnitOf<Out>> out(text, shape.units + escapes + 2);
    out.Put(u'"');
    if (escapes == 0) {
        // Odd data ends in a NUL unit or in the half unit the shape counts: the whole units
        // come from the bytes, the half one from its byte alone.
        const std::size_t whole = std::min(shape.units, data.size() / 2);
        out.PutUnits(data.data(), whole);
        if (whole < shape.units) {
            out.Put(registry::UnitAt(data, whole));
        }
    } else {
        for (std::size_t index = 0; index < shape.units; ++index) {
            const char16_t unit = registry::UnitAt(data, index);
            if (NeedsEscape(unit)) {
                out.Put(u'\\');
            }
            out.Put(unit);
        }
    }
    out.Put(u'"');
}

// The WinCE list form: every NUL unit separates two quoted strings; nothing is escaped. The
// strings between NULs go over whole; an odd last byte is a unit of its own.
template <typename Out>
void AppendMultiSzText(Out& text, std::span<const std::uint8_t> data) {
    const std::size_t whole = data.size() / 2;
    const auto isNul = [&](std::size_t index) {
        return (data[2 * index] | data[2 * index + 1]) == 0;
    };
    std::size_t nuls = 0;
    for (std::size_t index = 0; index < whole; ++index) {
        nuls += isNul(index) ? 1 : 0;
    }
    const bool half = data.size() % 2 != 0;
    const bool halfIsNul = half && data.back() == 0;
    nuls += halfIsNul ? 1 : 0;
    TextWriter<UnitOf<Out>> out(text, kMultiSzPrefix.size() + registry::UnitCount(data) +
                                          nuls * (kMultiSzSeparator.size() - 1) + 1);
    out.Put(kMultiSzPrefix);
    std::size_t start = 0;
    for (std::size_t index = 0; index < whole; ++index) {
        if (isNul(index)) {
            out.PutUnits(data.data() + 2 * start, index - start);
            out.Put(kMultiSzSeparator);
            start = index + 1;
        }
    }
    out.PutUnits(data.data() + 2 * start, whole - start);
    if (halfIsNul) {
        out.Put(kMultiSzSeparator);
    } else if (half) {
        out.Put(static_cast<char16_t>(data.back()));
    }
    out.Put(u'"');
}

template <typename Out>
void AppendDwordText(Out& text, std::span<const std::uint8_t> data) {
    const std::uint32_t word = registry::DwordOf(data);
    TextWriter<UnitOf<Out>> out(text, sizeof kDwordPrefix - 1 + 8);
    out.PutAscii(kDwordPrefix);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.PutHex(static_cast<std::uint8_t>(word >> shift), kLowerDigits);
    }
}

// The forms whose text is ASCII, in either unit; false for the string forms and for REG_MULTI_SZ
// when `format` names no flavour.
template <typename Out>
bool AppendAsciiForm(Out& text, registry::ValueType type, std::span<const std::uint8_t> bytes,
                     ExportFormat format) {
    switch (type) {
        case registry::REG_SZ:
            return false;
        case registry::REG_EXPAND_SZ:
            AppendDump<1>(text, kExpandPrefix, bytes, kUpperDigits);
            return true;
        case registry::REG_DWORD:
            AppendDwordText(text, bytes);
            return true;
        case registry::REG_MULTI_SZ:
            switch (format) {
                case ExportFormat::WinCE:
                    return false;
                case ExportFormat::RegEdit4:
                case ExportFormat::RegEdit5:
                    AppendDump<2>(text, kMultiPrefix, bytes, kLowerDigits);
                    return true;
                case ExportFormat::RemoteRegEdit:
                    AppendDump<1>(text, kMultiPrefix, bytes, kLowerDigits);
                    return true;
            }
            return false;
        default:
            AppendDump<1>(text, kHexPrefix, bytes, kUpperDigits);
            return true;
    }
}

std::span<const std::uint8_t> DataBytes(const std::uint8_t* data, std::uint32_t length) {
    return std::span<const std::uint8_t>(data, data == nullptr ? 0 : length);
}

}  // namespace

std::u16string RegTextEncoder::EscapeText(std::u16string_view text) {
    std::size_t escapes = 0;
    for (const char16_t unit : text) {
        if (NeedsEscape(unit)) {
            ++escapes;
        }
    }
    std::u16string escaped;
    TextWriter<char16_t> out(escaped, text.size() + escapes);
    for (const char16_t unit : text) {
        if (NeedsEscape(unit)) {
            out.Put(u'\\');
        }
        out.Put(unit);
    }
    return escaped;
}

bool RegTextEncoder::NeedsEscaping(std::u16string_view text) {
    return PlainUnits(text, false, true, nullptr) != text.size();
}

bool RegTextEncoder::AppendPlainAscii(TextBuffer<char>& out, std::u16string_view text,
                                      bool escaping) {
    const std::size_t start = out.Size();
    if (PlainUnits(text, true, escaping, out.Grow(text.size())) == text.size()) {
        return true;
    }
    out.Shrink(start);
    return false;
}

std::optional<std::u16string> RegTextEncoder::EncodeValue(registry::ValueType type,
                                                          const std::uint8_t* data,
                                                          std::uint32_t length,
                                                          ExportFormat format) {
    std::u16string text;
    if (!AppendValue(text, type, data, length, format)) {
        return std::nullopt;
    }
    return text;
}

namespace {

template <typename Out>
bool AppendValueTo(Out& out, registry::ValueType type, const std::uint8_t* data,
                   std::uint32_t length, ExportFormat format) {
    const std::span<const std::uint8_t> bytes = DataBytes(data, length);
    if (type == registry::REG_SZ) {
        AppendQuoted(out, bytes, ShapeOf(bytes), format != ExportFormat::RegEdit4);
        return true;
    }
    if (type == registry::REG_MULTI_SZ && format == ExportFormat::WinCE) {
        AppendMultiSzText(out, bytes);
        return true;
    }
    return AppendAsciiForm(out, type, bytes, format);
}

template <typename Out>
bool AppendAsciiValueTo(Out& out, registry::ValueType type, const std::uint8_t* data,
                        std::uint32_t length, ExportFormat format) {
    const std::span<const std::uint8_t> bytes = DataBytes(data, length);
    if (type == registry::REG_SZ) {
        const TextShape shape = ShapeOf(bytes);
        if (!shape.ascii) {
            return false;
        }
        AppendQuoted(out, bytes, shape, format != ExportFormat::RegEdit4);
        return true;
    }
    return AppendAsciiForm(out, type, bytes, format);
}

}  // namespace

bool RegTextEncoder::AppendValue(std::u16string& out, registry::ValueType type,
                                 const std::uint8_t* data, std::uint32_t length,
                                 ExportFormat format) {
    return AppendValueTo(out, type, data, length, format);
}

bool RegTextEncoder::AppendValue(TextBuffer<char16_t>& out, registry::ValueType type,
                                 const std::uint8_t* data, std::uint32_t length,
                                 ExportFormat format) {
    return AppendValueTo(out, type, data, length, format);
}

bool RegTextEncoder::AppendAsciiValue(std::string& out, registry::ValueType type,
                                      const std::uint8_t* data, std::uint32_t length,
                                      ExportFormat format) {
    return AppendAsciiValueTo(out, type, data, length, format);
}

bool RegTextEncoder::AppendAsciiValue(TextBuffer<char>& out, registry::ValueType type,
                                      const std::uint8_t* data, std::uint32_t length,
                                      ExportFormat format) {
    return AppendAsciiValueTo(out, type, data, length, format);
}

}  // namespace zubrel::regfile
