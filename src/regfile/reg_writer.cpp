// RegWriter: the one writer of .reg files, in every flavour and in the exact form.
#include "regfile/reg_writer.h"

#include <algorithm>
#include <bit>

#include "platform/codepage/codepage.h"
#include "platform/files/utf8.h"
#include "platform/regload/reg_headers.h"
#include "regfile/reg_text_encoder.h"
#include "registry/value_type.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_SUCCESS;
using platform::Status;

constexpr std::u16string_view kDefaultName = u"Default";
constexpr std::u16string_view kHexPrefix = u"hex:";
constexpr std::string_view kOutsideCodePage =
    "it holds characters outside the code page of the 8-bit flavours (try remote or wince)";

bool IsWide(ExportFormat format) {
    return format == ExportFormat::WinCE || format == ExportFormat::RemoteRegEdit;
}

bool IsBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

bool HasLineBreak(std::u16string_view text) {
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// The data's UTF-16 units; the caller has checked the length is even.
std::u16string Units(std::span<const std::uint8_t> data) {
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    return units;
}

// The text of a REG_SZ whose bytes are its units and one final NUL, the only one; nothing for
// any other data, which the quoted form would cut or extend.
std::optional<std::u16string> PlainText(std::span<const std::uint8_t> data) {
    if (data.size() < 2 || data.size() % 2 != 0) {
        return std::nullopt;
    }
    std::u16string units = Units(data);
    if (units.back() != u'\0') {
        return std::nullopt;
    }
    units.pop_back();
    if (units.find(u'\0') != std::u16string::npos) {
        return std::nullopt;
    }
    return units;
}

// The loader and the desktop editors read an 8-bit file in the code page: only text that
// survives the way there and back is carried.
bool SurvivesCodePage(std::u16string_view text, unsigned codePage) {
    return platform::codepage::AnsiToWide(platform::codepage::WideToAnsi(text, codePage),
                                          codePage) == text;
}

// Read literally, a quoted name ends at the first quote followed by blanks and "=", and a line
// of it with a quote but no such end is an error.
bool LiteralNameReadsBack(std::u16string_view name) {
    const std::size_t lastBreak = name.find_last_of(u"\r\n");
    if (lastBreak != std::u16string_view::npos &&
        name.substr(0, lastBreak).find(u'"') != std::u16string_view::npos) {
        return false;
    }
    for (std::size_t quote = name.find(u'"'); quote != std::u16string_view::npos;
         quote = name.find(u'"', quote + 1)) {
        std::size_t next = quote + 1;
        while (next < name.size() && IsBlank(name[next])) {
            ++next;
        }
        if (next < name.size() && name[next] == u'=') {
            return false;
        }
    }
    return true;
}

// The multi_sz: form writes every NUL unit as a separator and is read back exactly when the
// units end in a NUL (or there are none) and hold no quote or line break, which the list
// syntax would take for its own.
bool MultiSzFormReadsBack(std::span<const std::uint8_t> data) {
    if (data.size() % 2 != 0) {
        return false;
    }
    const std::u16string units = Units(data);
    return (units.empty() || units.back() == u'\0') &&
           units.find_first_of(u"\"\r\n") == std::u16string::npos;
}

std::u16string Encode(std::uint32_t type, std::span<const std::uint8_t> data, ExportFormat format) {
    return RegTextEncoder::EncodeValue(type, data.data(), static_cast<std::uint32_t>(data.size()),
                                       format)
        .value_or(std::u16string());
}

// hex(N): with the value's own type, N in lower-case hex digits, then every byte.
std::u16string TypedHex(std::uint32_t type, std::span<const std::uint8_t> data) {
    constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string number;
    do {
        number.insert(number.begin(), kDigits[type & 0xF]);
        type >>= 4;
    } while (type != 0);
    const std::u16string dump = Encode(registry::REG_BINARY, data, ExportFormat::WinCE);
    return u"hex(" + number + u"):" + dump.substr(kHexPrefix.size());
}

// What the loader takes hex(2) bytes of an 8-bit file for when they look like this: UTF-16.
bool LooksLikeWideText(std::string_view bytes) {
    return bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[bytes.size() - 1] == '\0' &&
           bytes[bytes.size() - 2] == '\0';
}

}  // namespace

RegWriter::RegWriter(platform::files::ByteSink& sink, ExportFormat format, RegForm form)
    : m_sink(sink), m_format(format), m_form(form), m_codePage(platform::codepage::AnsiCodePage()) {
    if (IsWide(format)) {
        m_wide = TextBuffer<char16_t>((kPieceBytes + kPieceBytes / 4) / sizeof(char16_t));
    } else {
        m_out = TextBuffer<char>(kPieceBytes + kPieceBytes / 4);
    }
}

Status RegWriter::Begin() {
    using namespace platform::regload;
    switch (m_format) {
        case ExportFormat::WinCE:
            return m_status;
        case ExportFormat::RemoteRegEdit:
            static_assert(kUtf16LeBom == "\xFF\xFE");
            m_wide.Append(u'\uFEFF');
            m_text.assign(kVersion5Header).append(kLineEnd).append(kLineEnd);
            AppendText(m_text);
            return Written();
        case ExportFormat::RegEdit4:
        case ExportFormat::RegEdit5:
            m_text.assign(kRegEdit4Header).append(kLineEnd).append(kLineEnd);
            AppendText(m_text);
            return Written();
    }
    return ERROR_INVALID_PARAMETER;
}

Status RegWriter::KeyLine(std::u16string_view path) {
    if (m_form == RegForm::Exact && !CanNameKey(path)) {
        return m_status;
    }
    if (IsWide(m_format)) {
        m_wide.Append(u'[');
        m_wide.Append(path);
        m_wide.AppendLiteral(u"]\r\n");
        return Written();
    }
    // The brackets and line end are ASCII and no surrogate: the path converts alone.
    m_out.Append('[');
    AppendAnsi(path);
    m_out.AppendLiteral("]\r\n");
    return Written();
}

Status RegWriter::BlankLine() {
    if (IsWide(m_format)) {
        m_wide.AppendLiteral(u"\r\n");
    } else {
        m_out.AppendLiteral("\r\n");
    }
    return Written();
}

Status RegWriter::Text(std::u16string_view text) {
    AppendText(text);
    return Written();
}

Status RegWriter::ValueLine(std::u16string_view keyPath, std::u16string_view name,
                            std::uint32_t type, std::span<const std::uint8_t> data) {
    if (m_form == RegForm::Flavour) {
        return ExportLine(name, type, data);
    }
    std::optional<std::u16string> line = ExactName(keyPath, name);
    const std::optional<std::u16string> text =
        line ? ExactData(keyPath, name, type, data) : std::nullopt;
    if (!text) {
        return m_status;
    }
    line->append(*text).append(kLineEnd);
    AppendText(*line);
    return Written();
}

// The ANSI flavours convert names and strings through the code page; the other values' texts
// are ASCII, which every code page writes as itself, and come as bytes.
Status RegWriter::ExportLine(std::u16string_view name, std::uint32_t type,
                             std::span<const std::uint8_t> data) {
    const auto length = static_cast<std::uint32_t>(data.size());
    const bool isDefault = name == kDefaultName;
    const bool escaping = m_format != ExportFormat::RegEdit4;
    // Most names are plain ASCII: the 8-bit flavours narrow them in one pass, and only a name
    // with something to escape pays for EscapeText's copy.
    bool plain = false;
    if (!isDefault && !IsWide(m_format)) {
        m_out.Append('"');
        plain = RegTextEncoder::AppendPlainAscii(m_out, name, escaping);
    }
    std::u16string escaped;
    if (!isDefault && !plain && escaping && RegTextEncoder::NeedsEscaping(name)) {
        escaped = RegTextEncoder::EscapeText(name);
        name = escaped;
    }
    if (IsWide(m_format)) {
        if (isDefault) {
            m_wide.AppendLiteral(u"@=");
        } else {
            m_wide.Append(u'"');
            m_wide.Append(name);
            m_wide.AppendLiteral(u"\"=");
        }
        RegTextEncoder::AppendValue(m_wide, type, data.data(), length, m_format);
        m_wide.AppendLiteral(u"\r\n");
        return Written();
    }
    if (isDefault) {
        m_out.AppendLiteral("@=");
    } else {
        if (!plain) {
            AppendAnsi(name);
        }
        m_out.AppendLiteral("\"=");
    }
    if (!RegTextEncoder::AppendAsciiValue(m_out, type, data.data(), length, m_format)) {
        m_text.clear();
        RegTextEncoder::AppendValue(m_text, type, data.data(), length, m_format);
        AppendAnsi(m_text);
    }
    m_out.AppendLiteral("\r\n");
    return Written();
}

Status RegWriter::Flush() {
    // The UTF-16 flavours are little-endian: the units' own bytes here, else swapped.
    if (!m_wide.Empty()) {
        if constexpr (std::endian::native == std::endian::little) {
            if (m_status == ERROR_SUCCESS) {
                m_status =
                    m_sink.Write(std::string_view(reinterpret_cast<const char*>(m_wide.Data()),
                                                  m_wide.Size() * sizeof(char16_t)));
            }
        } else {
            for (std::size_t i = 0; i < m_wide.Size(); ++i) {
                m_out.Append(static_cast<char>(m_wide.Data()[i] & 0xFF));
                m_out.Append(static_cast<char>(m_wide.Data()[i] >> 8));
            }
        }
        m_wide.Clear();
    }
    if (m_status == ERROR_SUCCESS && !m_out.Empty()) {
        m_status = m_sink.Write(std::string_view(m_out.Data(), m_out.Size()));
    }
    m_out.Clear();
    return m_status;
}

void RegWriter::AppendText(std::u16string_view text) {
    if (IsWide(m_format)) {
        m_wide.Append(text);
    } else {
        AppendAnsi(text);
    }
}

void RegWriter::AppendAnsi(std::u16string_view text) {
    const std::size_t start = m_out.Size();
    m_out.Shrink(start +
                 platform::codepage::WideToAnsiInto(text, m_codePage, m_out.Grow(text.size())));
}

void RegWriter::AppendKeyLine(std::u16string& out, std::u16string_view path, bool removed) {
    out.append(removed ? u"[-" : u"[").append(path).append(u"]").append(kLineEnd);
}

bool RegWriter::CanNameKey(std::u16string_view keyPath) {
    if (!IsExportFormat(m_format)) {
        m_reason = "unknown .reg flavour";
        m_status = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (HasLineBreak(keyPath)) {
        return Refuse(keyPath, std::nullopt,
                      "a key name holds a line break, which no .reg file can");
    }
    if (!IsWide(m_format) && !SurvivesCodePage(keyPath, m_codePage)) {
        return Refuse(keyPath, std::nullopt, kOutsideCodePage);
    }
    return true;
}

std::optional<std::u16string> RegWriter::ExactName(std::u16string_view keyPath,
                                                   std::u16string_view name) {
    if (!IsWide(m_format) && !SurvivesCodePage(name, m_codePage)) {
        Refuse(keyPath, name, kOutsideCodePage);
        return std::nullopt;
    }
    if (m_format == ExportFormat::RegEdit4 && !LiteralNameReadsBack(name)) {
        Refuse(keyPath, name, "a quote in the name would end it early in regedit4 (try regedit5)");
        return std::nullopt;
    }
    std::u16string text = u"\"";
    text.append(m_format == ExportFormat::RegEdit4 ? std::u16string(name)
                                                   : RegTextEncoder::EscapeText(name));
    text.append(u"\"=");
    return text;
}

// The desktop editors read hex(1), hex(2) and hex(7) of an 8-bit file as code-page text, and so
// does the loader for hex(1) and hex(2): text goes there as its code-page bytes.
std::optional<std::u16string> RegWriter::StringHex(std::u16string_view keyPath,
                                                   std::u16string_view name, std::uint32_t type,
                                                   std::span<const std::uint8_t> data) {
    if (IsWide(m_format)) {
        return TypedHex(type, data);
    }
    if (data.size() % 2 != 0) {
        Refuse(keyPath, name,
               "its data is not whole UTF-16 units, which an 8-bit flavour writes as code-page "
               "text (try remote or wince)");
        return std::nullopt;
    }
    const std::u16string units = Units(data);
    if (!SurvivesCodePage(units, m_codePage)) {
        Refuse(keyPath, name, kOutsideCodePage);
        return std::nullopt;
    }
    const std::string bytes = platform::codepage::WideToAnsi(units, m_codePage);
    if (type == registry::REG_EXPAND_SZ && LooksLikeWideText(bytes)) {
        Refuse(keyPath, name,
               "its text ends in two NULs, which an 8-bit flavour's hex(2): cannot tell from "
               "UTF-16 (try remote or wince)");
        return std::nullopt;
    }
    return TypedHex(type, std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::u16string> RegWriter::ExactData(std::u16string_view keyPath,
                                                   std::u16string_view name, std::uint32_t type,
                                                   std::span<const std::uint8_t> data) {
    switch (type) {
        case registry::REG_SZ: {
            const std::optional<std::u16string> text = PlainText(data);
            const bool quoted = text && !HasLineBreak(*text) &&
                                (IsWide(m_format) || SurvivesCodePage(*text, m_codePage));
            return quoted ? Encode(type, data, m_format) : StringHex(keyPath, name, type, data);
        }
        case registry::REG_EXPAND_SZ:
            return IsWide(m_format) ? Encode(type, data, m_format)
                                    : StringHex(keyPath, name, type, data);
        case registry::REG_BINARY:
            return Encode(type, data, m_format);
        case registry::REG_DWORD:
            return data.size() == 4 ? Encode(type, data, m_format) : TypedHex(type, data);
        case registry::REG_MULTI_SZ:
            if (m_format == ExportFormat::RemoteRegEdit) {
                return Encode(type, data, m_format);
            }
            if (m_format == ExportFormat::WinCE) {
                return MultiSzFormReadsBack(data) ? Encode(type, data, m_format)
                                                  : TypedHex(type, data);
            }
            // The 8-bit flavours' hex(7): holds one byte a unit, which the loader widens as it
            // is and a desktop editor reads in the code page: only units that both read alike.
            if (data.size() % 2 == 0) {
                const std::u16string units = Units(data);
                if (std::all_of(units.begin(), units.end(), [&](char16_t unit) {
                        return unit <= 0xFF && platform::codepage::AnsiToWide(
                                                   std::string(1, static_cast<char>(unit)),
                                                   m_codePage) == std::u16string(1, unit);
                    })) {
                    return Encode(type, data, m_format);
                }
            }
            Refuse(keyPath, name,
                   "an 8-bit flavour holds a list only as hex(7): of one byte a character, read "
                   "alike in the code page (try remote or wince)");
            return std::nullopt;
        default:
            return TypedHex(type, data);
    }
}

bool RegWriter::Refuse(std::u16string_view keyPath, std::optional<std::u16string_view> valueName,
                       std::string_view why) {
    using platform::files::Utf16ToUtf8;
    m_reason = "cannot write " + Utf16ToUtf8(keyPath) +
               (valueName ? " value \"" + Utf16ToUtf8(*valueName) + "\"" : std::string()) +
               " exactly: " + std::string(why);
    m_status = ERROR_INVALID_PARAMETER;
    return false;
}

}  // namespace zubrel::regfile
