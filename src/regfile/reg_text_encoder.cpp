// RegTextEncoder: the .reg text of one value's data, and the escaping of names and strings.
#include "regfile/reg_text_encoder.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "registry/value_data.h"

namespace zubrel::regfile {
namespace {

// A backslash, CR, LF and six spaces: the dump goes on at the next line.
constexpr std::u16string_view kLineContinuation = u"\\\r\n      ";
constexpr std::size_t kEntriesPerLine = 25;

constexpr std::u16string_view kHexPrefix = u"hex:";
constexpr std::u16string_view kExpandPrefix = u"hex(2):";
constexpr std::u16string_view kMultiPrefix = u"hex(7):";
constexpr std::u16string_view kDwordPrefix = u"dword:";
constexpr std::u16string_view kMultiSzPrefix = u"multi_sz:\"";
// What a NUL unit of a multi_sz list becomes: the end of one quoted string, the next begins.
constexpr std::u16string_view kMultiSzSeparator = u"\",\"";

constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kLowerDigits[] = "0123456789abcdef";

// Appends by pointer into a stretch of `out` sized in advance, so that building never
// reallocates. Units are UTF-16, or bytes for text that is ASCII.
template <typename Unit>
class TextWriter {
  public:
    TextWriter(std::basic_string<Unit>& out, std::size_t size) {
        const std::size_t start = out.size();
        out.resize(start + size);
        m_next = out.data() + start;
    }

    void Put(char16_t unit) { *m_next++ = static_cast<Unit>(unit); }
    void Put(std::u16string_view text) {
        for (const char16_t unit : text) {
            *m_next++ = static_cast<Unit>(unit);
        }
    }
    void PutHex(std::uint8_t byte, const char* digits) {
        *m_next++ = static_cast<Unit>(digits[byte >> 4]);
        *m_next++ = static_cast<Unit>(digits[byte & 0x0F]);
    }

  private:
    Unit* m_next = nullptr;
};

// Calls `visit` with each little-endian UTF-16 unit of the data, an odd final byte being a unit
// with a zero high byte, until it returns false.
template <typename Visit>
void ForEachUnit(std::span<const std::uint8_t> data, Visit&& visit) {
    const std::size_t units = registry::UnitCount(data);
    for (std::size_t index = 0; index < units; ++index) {
        if (!visit(registry::UnitAt(data, index))) {
            return;
        }
    }
}

bool NeedsEscape(char16_t unit) {
    return unit == u'\\' || unit == u'"';
}

// `prefix`, then the entries as two hex digits each, comma-separated, a line continuation before
// every 25th entry counting from the first. Entries are every byte, or with `lowBytesOnly` the
// bytes at even offsets (the low byte of each UTF-16 unit).
template <typename Unit>
void AppendDump(std::basic_string<Unit>& text, std::u16string_view prefix,
                std::span<const std::uint8_t> data, bool lowBytesOnly, const char* digits) {
    const std::size_t step = lowBytesOnly ? 2 : 1;
    const std::size_t entries = lowBytesOnly ? registry::UnitCount(data) : data.size();
    const std::size_t lines = (entries + kEntriesPerLine - 1) / kEntriesPerLine;
    const std::size_t commas = entries == 0 ? 0 : entries - 1;
    TextWriter<Unit> out(text,
                         prefix.size() + lines * kLineContinuation.size() + entries * 2 + commas);
    out.Put(prefix);
    for (std::size_t first = 0; first < entries; first += kEntriesPerLine) {
        if (first != 0) {
            out.Put(u',');
        }
        out.Put(kLineContinuation);
        out.PutHex(data[first * step], digits);
        const std::size_t end = std::min(entries, first + kEntriesPerLine);
        for (std::size_t entry = first + 1; entry < end; ++entry) {
            out.Put(u',');
            out.PutHex(data[entry * step], digits);
        }
    }
}

// The text up to the first NUL unit, quoted, escaped unless `escape` is false.
void AppendQuotedString(std::u16string& text, std::span<const std::uint8_t> data, bool escape) {
    std::size_t textUnits = 0;
    std::size_t escapes = 0;
    ForEachUnit(data, [&](char16_t unit) {
        if (unit == 0) {
            return false;
        }
        ++textUnits;
        escapes += escape && NeedsEscape(unit) ? 1 : 0;
        return true;
    });
    TextWriter<char16_t> out(text, textUnits + escapes + 2);
    out.Put(u'"');
    std::size_t left = textUnits;
    ForEachUnit(data, [&](char16_t unit) {
        if (left-- == 0) {
            return false;
        }
        if (escape && NeedsEscape(unit)) {
            out.Put(u'\\');
        }
        out.Put(unit);
        return true;
    });
    out.Put(u'"');
}

// AppendQuotedString's bytes where the text up to the first NUL is ASCII; false, with nothing
// appended, where it is not.
bool AppendQuotedAscii(std::string& text, std::span<const std::uint8_t> data, bool escape) {
    std::size_t textUnits = 0;
    std::size_t escapes = 0;
    bool ascii = true;
    ForEachUnit(data, [&](char16_t unit) {
        if (unit == 0) {
            return false;
        }
        ascii = unit < 0x80;
        ++textUnits;
        escapes += escape && NeedsEscape(unit) ? 1 : 0;
        return ascii;
    });
    if (!ascii) {
        return false;
    }
    TextWriter<char> out(text, textUnits + escapes + 2);
    out.Put(u'"');
    for (std::size_t index = 0; index < textUnits; ++index) {
        const char16_t unit = registry::UnitAt(data, index);
        if (escape && NeedsEscape(unit)) {
            out.Put(u'\\');
        }
        out.Put(unit);
    }
    out.Put(u'"');
    return true;
}

// The WinCE list form: every NUL unit separates two quoted strings; nothing is escaped.
void AppendMultiSzText(std::u16string& text, std::span<const std::uint8_t> data) {
    std::size_t nuls = 0;
    ForEachUnit(data, [&](char16_t unit) {
        nuls += unit == 0 ? 1 : 0;
        return true;
    });
    TextWriter<char16_t> out(text, kMultiSzPrefix.size() + registry::UnitCount(data) +
                                       nuls * (kMultiSzSeparator.size() - 1) + 1);
    out.Put(kMultiSzPrefix);
    ForEachUnit(data, [&](char16_t unit) {
        if (unit == 0) {
            out.Put(kMultiSzSeparator);
        } else {
            out.Put(unit);
        }
        return true;
    });
    out.Put(u'"');
}

template <typename Unit>
void AppendDwordText(std::basic_string<Unit>& text, std::span<const std::uint8_t> data) {
    const std::uint32_t word = registry::DwordOf(data);
    TextWriter<Unit> out(text, kDwordPrefix.size() + 8);
    out.Put(kDwordPrefix);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.PutHex(static_cast<std::uint8_t>(word >> shift), kLowerDigits);
    }
}

// The forms whose text is ASCII, in either unit; false for the string forms and for REG_MULTI_SZ
// when `format` names no flavour.
template <typename Unit>
bool AppendAsciiForm(std::basic_string<Unit>& text, registry::ValueType type,
                     std::span<const std::uint8_t> bytes, ExportFormat format) {
    switch (type) {
        case registry::REG_SZ:
            return false;
        case registry::REG_EXPAND_SZ:
            AppendDump(text, kExpandPrefix, bytes, false, kUpperDigits);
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
                    AppendDump(text, kMultiPrefix, bytes, true, kLowerDigits);
                    return true;
                case ExportFormat::RemoteRegEdit:
                    AppendDump(text, kMultiPrefix, bytes, false, kLowerDigits);
                    return true;
            }
            return false;
        default:
            AppendDump(text, kHexPrefix, bytes, false, kUpperDigits);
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

bool RegTextEncoder::AppendValue(std::u16string& out, registry::ValueType type,
                                 const std::uint8_t* data, std::uint32_t length,
                                 ExportFormat format) {
    const std::span<const std::uint8_t> bytes = DataBytes(data, length);
    if (type == registry::REG_SZ) {
        AppendQuotedString(out, bytes, format != ExportFormat::RegEdit4);
        return true;
    }
    if (type == registry::REG_MULTI_SZ && format == ExportFormat::WinCE) {
        AppendMultiSzText(out, bytes);
        return true;
    }
    return AppendAsciiForm(out, type, bytes, format);
}

bool RegTextEncoder::AppendAsciiValue(std::string& out, registry::ValueType type,
                                      const std::uint8_t* data, std::uint32_t length,
                                      ExportFormat format) {
    if (type == registry::REG_SZ) {
        return AppendQuotedAscii(out, DataBytes(data, length), format != ExportFormat::RegEdit4);
    }
    return AppendAsciiForm(out, type, DataBytes(data, length), format);
}

}  // namespace zubrel::regfile
