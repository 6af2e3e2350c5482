// RegPatchWriter: sections of a .reg file that turn one registry into another, written exactly.
#include "regfile/reg_patch_writer.h"

#include <algorithm>
#include <optional>

#include "platform/codepage/codepage.h"
#include "platform/files/utf8.h"
#include "regfile/reg_text_encoder.h"
#include "registry/value_type.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_SUCCESS;
using platform::Status;

constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::u16string_view kVersion5Header = u"Windows Registry Editor Version 5.00\r\n\r\n";
constexpr std::string_view kRegEdit4Header = "REGEDIT4\r\n\r\n";
constexpr std::u16string_view kLineEnd = u"\r\n";
constexpr std::u16string_view kHexPrefix = u"hex:";
// Text is handed to the sink in pieces of about this many units.
constexpr std::size_t kFlushUnits = 32 * 1024;
constexpr std::string_view kOutsideCodePage =
    "a name holds characters outside the code page of the 8-bit flavours (try remote or wince)";

bool IsWide(ExportFormat format) {
    return format == ExportFormat::WinCE || format == ExportFormat::RemoteRegEdit;
}

bool IsBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t';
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

// The loader reads an 8-bit file in the code page: only text that survives the way there and
// back is carried.
bool SurvivesCodePage(std::u16string_view text, unsigned codePage) {
    return platform::codepage::AnsiToWide(platform::codepage::WideToAnsi(text, codePage),
                                          codePage) == text;
}

// Read literally, a quoted text ends at the last quote of its line: a quote on any line but the
// text's last would end it there.
bool LiteralTextReadsBack(std::u16string_view text) {
    const std::size_t lastBreak = text.find_last_of(u"\r\n");
    return lastBreak == std::u16string_view::npos ||
           text.substr(0, lastBreak).find(u'"') == std::u16string_view::npos;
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

// The text right of "=" that the loader reads back as exactly this type and data, or nothing
// when the flavour has none.
std::optional<std::u16string> DataText(std::uint32_t type, std::span<const std::uint8_t> data,
                                       ExportFormat format, unsigned codePage) {
    switch (type) {
        case registry::REG_SZ: {
            const std::optional<std::u16string> text = PlainText(data);
            const bool carried = text && (IsWide(format) || SurvivesCodePage(*text, codePage)) &&
                                 (format != ExportFormat::RegEdit4 || LiteralTextReadsBack(*text));
            return carried ? Encode(type, data, format) : TypedHex(type, data);
        }
        case registry::REG_EXPAND_SZ:
        case registry::REG_BINARY:
            return Encode(type, data, format);
        case registry::REG_DWORD:
            return data.size() == 4 ? Encode(type, data, format) : TypedHex(type, data);
        case registry::REG_MULTI_SZ:
            if (format == ExportFormat::RemoteRegEdit) {
                return Encode(type, data, format);
            }
            if (format == ExportFormat::WinCE) {
                return MultiSzFormReadsBack(data) ? Encode(type, data, format)
                                                  : TypedHex(type, data);
            }
            // The 8-bit flavours' hex(7): holds one byte a unit, as the loader reads it back.
            if (data.size() % 2 == 0) {
                const std::u16string units = Units(data);
                if (std::all_of(units.begin(), units.end(),
                                [](char16_t unit) { return unit <= 0xFF; })) {
                    return Encode(type, data, format);
                }
                if (MultiSzFormReadsBack(data) && SurvivesCodePage(units, codePage)) {
                    return Encode(type, data, ExportFormat::WinCE);
                }
            }
            return std::nullopt;
        default:
            return TypedHex(type, data);
    }
}

}  // namespace

RegPatchWriter::RegPatchWriter(ByteSink& sink, ExportFormat format)
    : m_sink(sink), m_format(format), m_codePage(platform::codepage::AnsiCodePage()) {}

Status RegPatchWriter::KeyRemoved(std::u16string_view keyPath, const RemovedSubtree&) {
    if (const Status status = CheckKey(keyPath); status != ERROR_SUCCESS) {
        return status;
    }
    m_removals.append(u"[-").append(keyPath).append(u"]\r\n\r\n");
    return ERROR_SUCCESS;
}

Status RegPatchWriter::KeyDiffers(std::u16string_view keyPath, KeyChange change,
                                  std::uint32_t position, std::span<const ValueDifference> values) {
    if (const Status status = CheckKey(keyPath); status != ERROR_SUCCESS) {
        return status;
    }
    Section section;
    section.path.assign(keyPath);
    section.change = change;
    section.position = position;
    section.lines.assign(u"[").append(keyPath).append(u"]\r\n");
    for (const ValueDifference& value : values) {
        if (!IsWide(m_format) && !SurvivesCodePage(value.name, m_codePage)) {
            return Refuse(keyPath, value.name, kOutsideCodePage);
        }
        if (m_format == ExportFormat::RegEdit4 && !LiteralNameReadsBack(value.name)) {
            return Refuse(keyPath, value.name,
                          "a quote in the name would end it early in regedit4 (try regedit5)");
        }
        std::u16string name = u"\"";
        name.append(m_format == ExportFormat::RegEdit4 ? std::u16string(value.name)
                                                       : RegTextEncoder::EscapeText(value.name));
        name.append(u"\"=");
        if (value.change == ValueChange::Removed) {
            section.lines.append(name).append(u"-\r\n");
            continue;
        }
        std::optional<std::u16string> data = DataText(value.type, value.data, m_format, m_codePage);
        if (!data) {
            return Refuse(keyPath, value.name,
                          "an 8-bit flavour holds this list only as hex(7): of one byte a "
                          "character (try remote or wince)");
        }
        if (value.change == ValueChange::Changed) {
            section.lines.append(name).append(*data).append(kLineEnd);
            continue;
        }
        const bool respelled = value.change == ValueChange::Respelled;
        section.respelled = section.respelled || respelled;
        section.created.push_back({value.position, std::move(name), std::move(*data), respelled});
    }
    // The walk is depth-first: the open sections above this key are its ancestors.
    while (!m_open.empty()) {
        const std::u16string_view above = m_sections[m_open.back()].path;
        if (keyPath.size() > above.size() && keyPath.starts_with(above) &&
            keyPath[above.size()] == u'\\') {
            break;
        }
        m_open.pop_back();
    }
    if (!m_open.empty()) {
        section.above = m_open.back();
    }
    (m_open.empty() ? m_top : m_sections[m_open.back()].below).push_back(m_sections.size());
    m_open.push_back(m_sections.size());
    m_sections.push_back(std::move(section));
    return ERROR_SUCCESS;
}

Status RegPatchWriter::End() {
    MarkMadeAgain();
    m_text = std::move(m_removals);
    Order(m_top, false);
    for (const std::size_t section : m_top) {
        Emit(section, false);
    }
    return Flush();
}

// A respelled key is made again; so is every new key beside it, so that all of that list's
// new keys are made in turn, in one order.
void RegPatchWriter::MarkMadeAgain() {
    const auto parentOf = [](std::u16string_view path) {
        return path.substr(0, path.rfind(u'\\'));
    };
    std::vector<std::u16string_view> lists;
    for (Section& section : m_sections) {
        if (section.change == KeyChange::Respelled) {
            section.madeAgain = true;
            lists.push_back(parentOf(section.path));
        }
    }
    if (lists.empty()) {
        return;
    }
    std::sort(lists.begin(), lists.end());
    for (Section& section : m_sections) {
        // Only the top key of a new subtree: the keys below it come with it.
        const bool newTop =
            section.change == KeyChange::Added &&
            (section.above == kNoSection || m_sections[section.above].change == KeyChange::Changed);
        if (newTop && std::binary_search(lists.begin(), lists.end(), parentOf(section.path))) {
            section.madeAgain = true;
            m_removals.append(u"[-").append(section.path).append(u"]\r\n\r\n");
        }
    }
}

// Siblings by where B lists them: first those made before the deletions run, in B's order,
// then those made in turn, in reverse. Sections below different keys have no order between
// them.
void RegPatchWriter::Order(std::vector<std::size_t>& sections, bool inTurn) const {
    const auto key = [&](std::size_t index) {
        const Section& section = m_sections[index];
        const bool late = inTurn || section.madeAgain;
        return std::pair<bool, std::int64_t>(
            late, late ? -std::int64_t{section.position} : std::int64_t{section.position});
    };
    std::stable_sort(sections.begin(), sections.end(),
                     [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
}

void RegPatchWriter::Emit(std::size_t index, bool inTurn) {
    Section& section = m_sections[index];
    inTurn = inTurn || section.madeAgain;
    m_text.append(section.lines);
    const bool reversed = inTurn || section.respelled;
    std::stable_sort(section.created.begin(), section.created.end(),
                     [&](const Created& x, const Created& y) {
                         return reversed ? x.position > y.position : x.position < y.position;
                     });
    for (const Created& value : section.created) {
        if (value.respelled || (!inTurn && section.respelled)) {
            m_text.append(value.name).append(u"-\r\n");
        }
        m_text.append(value.name).append(value.data).append(kLineEnd);
    }
    m_text.append(kLineEnd);
    std::vector<std::size_t> below = std::move(section.below);
    section = Section();
    if (m_text.size() >= kFlushUnits) {
        Flush();
    }
    Order(below, inTurn);
    for (const std::size_t each : below) {
        Emit(each, inTurn);
    }
}

Status RegPatchWriter::CheckKey(std::u16string_view keyPath) {
    if (!IsExportFormat(m_format)) {
        m_reason = "unknown .reg flavour";
        return ERROR_INVALID_PARAMETER;
    }
    if (keyPath.find_first_of(u"\r\n") != std::u16string_view::npos) {
        return Refuse(keyPath, std::nullopt,
                      "a key name holds a line break, which no .reg file can");
    }
    if (!IsWide(m_format) && !SurvivesCodePage(keyPath, m_codePage)) {
        return Refuse(keyPath, std::nullopt, kOutsideCodePage);
    }
    return ERROR_SUCCESS;
}

Status RegPatchWriter::Flush() {
    if (m_status != ERROR_SUCCESS) {
        return m_status;
    }
    m_bytes.clear();
    if (!m_begun) {
        switch (m_format) {
            case ExportFormat::WinCE:
                break;
            case ExportFormat::RemoteRegEdit:
                m_bytes.append(kUtf16Bom);
                m_text.insert(0, kVersion5Header);
                break;
            case ExportFormat::RegEdit4:
            case ExportFormat::RegEdit5:
                m_bytes.append(kRegEdit4Header);
                break;
        }
        m_begun = true;
    }
    if (IsWide(m_format)) {
        for (const char16_t unit : m_text) {
            m_bytes.push_back(static_cast<char>(unit & 0xFF));
            m_bytes.push_back(static_cast<char>(unit >> 8));
        }
    } else {
        platform::codepage::AppendWideToAnsi(m_text, m_codePage, m_bytes);
    }
    m_text.clear();
    m_status = m_sink.Write(m_bytes);
    if (m_status != ERROR_SUCCESS) {
        m_reason = std::string("cannot write the patch: ") + platform::StatusText(m_status);
    }
    return m_status;
}

Status RegPatchWriter::Refuse(std::u16string_view keyPath,
                              std::optional<std::u16string_view> valueName, std::string_view why) {
    using platform::files::Utf16ToUtf8;
    m_reason = "cannot write " + Utf16ToUtf8(keyPath) +
               (valueName ? " value \"" + Utf16ToUtf8(*valueName) + "\"" : std::string()) +
               " exactly: " + std::string(why);
    return ERROR_INVALID_PARAMETER;
}

}  // namespace zubrel::regfile
