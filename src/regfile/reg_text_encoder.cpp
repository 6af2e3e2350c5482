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

// Appends by pointer into a string sized in advance, so that building never reallocates.
class TextWriter {
  public:
    explicit TextWriter(std::size_t size) : m_text(size, u'\0'), m_next(m_text.data()) {}

    void Put(char16_t unit) { *m_next++ = unit; }
    void Put(std::u16string_view text) { m_next = std::copy(text.begin(), text.end(), m_next); }
    void PutHex(std::uint8_t byte, const char* digits) {
        *m_next++ = static_cast<char16_t>(digits[byte >> 4]);
        *m_next++ = static_cast<char16_t>(digits[byte & 0x0F]);
    }
    std::u16string Take() { return std::move(m_text); }

  private:
    std::u16string m_text;
    char16_t* m_next;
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
std::u16string Dump(std::u16string_view prefix, std::span<const std::uint8_t> data,
                    bool lowBytesOnly, const char* digits) {
    const std::size_t step = lowBytesOnly ? 2 : 1;
    const std::size_t entries = lowBytesOnly ? registry::UnitCount(data) : data.size();
    const std::size_t lines = (entries + kEntriesPerLine - 1) / kEntriesPerLine;
    const std::size_t commas = entries == 0 ? 0 : entries - 1;
    TextWriter out(prefix.size() + lines * kLineContinuation.size() + entries * 2 + commas);
    out.Put(prefix);
    std::size_t lineRoom = 0;
    for (std::size_t entry = 0; entry < entries; ++entry) {
        if (entry != 0) {
            out.Put(u',');
        }
        if (lineRoom == 0) {
            out.Put(kLineContinuation);
            lineRoom = kEntriesPerLine;
        }
        --lineRoom;
        out.PutHex(data[entry * step], digits);
    }
    return out.Take();
}

// The text up to the first NUL unit, quoted, escaped unless `escape` is false.
std::u16string QuotedString(std::span<const std::uint8_t> data, bool escape) {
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
    TextWriter out(textUnits + escapes + 2);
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
    return out.Take();
}

// The WinCE list form: every NUL unit separates two quoted strings; nothing is escaped.
std::u16string MultiSzText(std::span<const std::uint8_t> data) {
    std::size_t nuls = 0;
    ForEachUnit(data, [&](char16_t unit) {
        nuls += unit == 0 ? 1 : 0;
        return true;
    });
    TextWriter out(kMultiSzPrefix.size() + registry::UnitCount(data) +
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
    return out.Take();
}

std::u16string DwordText(std::span<const std::uint8_t> data) {
    const std::uint32_t word = registry::DwordOf(data);
    TextWriter out(kDwordPrefix.size() + 8);
    out.Put(kDwordPrefix);
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.PutHex(static_cast<std::uint8_t>(word >> shift), kLowerDigits);
    }
    return out.Take();
}

}  // namespace

std::u16string RegTextEncoder::EscapeText(std::u16string_view text) {
    std::size_t escapes = 0;
    for (const char16_t unit : text) {
        if (NeedsEscape(unit)) {
            ++escapes;
        }
    }
    TextWriter out(text.size() + escapes);
    for (const char16_t unit : text) {
        if (NeedsEscape(unit)) {
            out.Put(u'\\');
        }
        out.Put(unit);
    }
    return out.Take();
}

std::optional<std::u16string> RegTextEncoder::EncodeValue(registry::ValueType type,
                                                          const std::uint8_t* data,
                                                          std::uint32_t length,
                                                          ExportFormat format) {
    const std::span<const std::uint8_t> bytes(data, data == nullptr ? 0 : length);
    switch (type) {
        case registry::REG_SZ:
            return QuotedString(bytes, format != ExportFormat::RegEdit4);
        case registry::REG_EXPAND_SZ:
            return Dump(kExpandPrefix, bytes, false, kUpperDigits);
        case registry::REG_DWORD:
            return DwordText(bytes);
        case registry::REG_MULTI_SZ:
            switch (format) {
                case ExportFormat::WinCE:
                    return MultiSzText(bytes);
                case ExportFormat::RegEdit4:
                case ExportFormat::RegEdit5:
                    return Dump(kMultiPrefix, bytes, true, kLowerDigits);
                case ExportFormat::RemoteRegEdit:
                    return Dump(kMultiPrefix, bytes, false, kLowerDigits);
            }
            return std::nullopt;
        default:
            return Dump(kHexPrefix, bytes, false, kUpperDigits);
    }
}

}  // namespace zubrel::regfile
