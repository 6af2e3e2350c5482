// Windows-1252 and Latin-1 conversions, and the choice of the device's code page.
#include "platform/codepage/codepage.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zubrel::platform::codepage {
namespace {

// The characters of bytes 0x80..0x9F in Windows-1252; its five holes keep their own value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char kUnrepresentable = '?';

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char16_t ByteToUnit(unsigned char byte, unsigned codePage) {
    if (codePage != kLatin1 && byte >= 0x80 && byte <= 0x9F) {
        return kWindows1252High[byte - 0x80];
    }
    return byte;
}

// The byte for `unit`, or kUnrepresentable.
char UnitToByte(char16_t unit, unsigned codePage) {
    if (unit < 0x80) {
        return static_cast<char>(unit);
    }
    if (codePage == kLatin1) {
        return unit <= 0xFF ? static_cast<char>(unit) : kUnrepresentable;
    }
    if (unit >= 0xA0 && unit <= 0xFF) {
        return static_cast<char>(unit);
    }
    for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
        if (kWindows1252High[i] == unit) {
            return static_cast<char>(0x80 + i);
        }
    }
    return kUnrepresentable;
}

// Narrows the ASCII units at the start of `units` (up to `count`) into `bytes`, whole groups of
// eight; returns how many it took, the rest being left to the caller.
std::size_t NarrowAsciiRun(const char16_t* units, std::size_t count, char* bytes) {
    std::size_t done = 0;
#if defined(__SSE2__)
    const __m128i beyondAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; done + 8 <= count; done += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + done));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(eight, beyondAscii),
                                              _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + done), _mm_packus_epi16(eight, eight));
    }
#else
    (void)units;
    (void)count;
    (void)bytes;
#endif
    return done;
}

}  // namespace

bool IsSupportedCodePage(unsigned codePage) {
    return codePage == kWindows1252 || codePage == kLatin1;
}

unsigned AnsiCodePage() {
    const char* setting = std::getenv("ZUBREL_CODEPAGE");
    if (setting == nullptr) {
        return kWindows1252;
    }
    unsigned number = 0;
    const char* end = setting + std::strlen(setting);
    auto [rest, error] = std::from_chars(setting, end, number);
    if (error != std::errc{} || rest != end || !IsSupportedCodePage(number)) {
        return kWindows1252;
    }
    return number;
}

std::u16string AnsiToWide(std::string_view bytes) {
    return AnsiToWide(bytes, AnsiCodePage());
}

std::string WideToAnsi(std::u16string_view text) {
    return WideToAnsi(text, AnsiCodePage());
}

std::u16string AnsiToWide(std::string_view bytes, unsigned codePage) {
    std::u16string text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        text.push_back(ByteToUnit(static_cast<unsigned char>(byte), codePage));
    }
    return text;
}

std::string WideToAnsi(std::u16string_view text, unsigned codePage) {
    std::string bytes;
    AppendWideToAnsi(text, codePage, bytes);
    return bytes;
}

std::size_t WideToAnsiInto(std::u16string_view text, unsigned codePage, char* bytes) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Plain ASCII, most of any registry, is narrowed eight units at a time.
        const std::size_t ascii = NarrowAsciiRun(text.data() + i, text.size() - i, bytes + written);
        i += ascii;
        written += ascii;
        // The run stopped short of eight units, or at a group that holds other text.
        for (; i < text.size() && text[i] < 0x80; ++i) {
            bytes[written++] = static_cast<char>(text[i]);
        }
        if (i == text.size()) {
            break;
        }
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            bytes[written++] = kUnrepresentable;
            ++i;
        } else {
            bytes[written++] = UnitToByte(unit, codePage);
        }
        ++i;
    }
    return written;
}

void AppendWideToAnsi(std::u16string_view text, unsigned codePage, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    out.resize(start + WideToAnsiInto(text, codePage, out.data() + start));
}

}  // namespace zubrel::platform::codepage
