// The .reg text parser: lines, key sections, value names and the data forms.
//
// The parser reads the file's own units: bytes for 8-bit text, whose structure is all ASCII,
// and UTF-16 units for wide text. Only names and texts are turned into UTF-16, one at a time,
// so no decoded copy of the whole file is ever made.
#include "platform/regload/reg_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/codepage/codepage.h"
#include "platform/files/utf8.h"
#include "platform/little_endian.h"
#include "platform/registry/device_registry.h"
#include "platform/regload/reg_decoding.h"

namespace zubrel::platform::regload {
namespace {

constexpr std::size_t kMaxWarnings = 1000;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

// Expandable text in hex(2) as UTF-16LE bytes: a whole number of units, the last one a NUL.
// Text in the bytes of a code page has an odd length, or ends in one NUL byte after a
// character.
bool LooksLikeWideText(const std::vector<std::uint8_t>& bytes) {
    const std::size_t size = bytes.size();
    return size >= 2 && size % 2 == 0 && bytes[size - 1] == 0 && bytes[size - 2] == 0;
}

struct RootKeyName {
    std::string_view longName;
    std::string_view shortName;
    registry::KeyHandle handle;
};

constexpr std::array<RootKeyName, 4> kRootKeyNames = {{
    {"HKEY_CLASSES_ROOT", "HKCR", registry::kClassesRootHandle},
    {"HKEY_CURRENT_USER", "HKCU", registry::kCurrentUserHandle},
    {"HKEY_LOCAL_MACHINE", "HKLM", registry::kLocalMachineHandle},
    {"HKEY_USERS", "HKU", registry::kUsersHandle},
}};

// A unit of the file as a number: bytes above 0x7F stay above it.
template <typename Char>
constexpr std::uint32_t Code(Char c) {
    if constexpr (sizeof(Char) == 1) {
        return static_cast<unsigned char>(c);
    } else {
        return static_cast<std::uint32_t>(c);
    }
}

template <typename Char>
bool Is(Char c, char ascii) {
    return Code(c) == static_cast<std::uint32_t>(ascii);
}

template <typename Char>
bool IsBlank(Char c) {
    return Is(c, ' ') || Is(c, '\t');
}

template <typename Char>
bool IsLineBreak(Char c) {
    return Is(c, '\r') || Is(c, '\n');
}

template <typename Text>
Text TrimLeft(Text text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

template <typename Text>
Text TrimRight(Text text) {
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

template <typename Text>
Text Trim(Text text) {
    return TrimLeft(TrimRight(text));
}

template <typename Text>
bool StartsWith(Text text, char ascii) {
    return !text.empty() && Is(text.front(), ascii);
}

template <typename Text>
bool EndsWith(Text text, char ascii) {
    return !text.empty() && Is(text.back(), ascii);
}

template <typename Text>
bool IsBlankOrComment(Text text) {
    text = TrimLeft(text);
    return text.empty() || Is(text.front(), ';');
}

constexpr std::uint32_t AsciiLower(std::uint32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// `ascii` holds ASCII only.
template <typename Text>
bool EqualsIgnoringAsciiCase(Text text, std::string_view ascii) {
    if (text.size() != ascii.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (AsciiLower(Code(text[i])) != AsciiLower(Code(ascii[i]))) {
            return false;
        }
    }
    return true;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

template <typename Text>
bool StartsWithIgnoringAsciiCase(Text text, std::string_view ascii) {
    return text.size() >= ascii.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, ascii.size()), ascii);
}

// The value of each ASCII hex digit, -1 for every other unit.
constexpr std::array<std::int8_t, 128> kHexDigits = [] {
    std::array<std::int8_t, 128> digits{};
    for (std::size_t c = 0; c < digits.size(); ++c) {
        digits[c] = static_cast<std::int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                    : -1);
    }
    return digits;
}();

template <typename Char>
int HexDigitValue(Char unit) {
    const std::uint32_t c = Code(unit);
    return c < kHexDigits.size() ? kHexDigits[c] : -1;
}

// Parses 1 to 8 hex digits at the start of `text`; `*length` gets the number of digits seen.
template <typename Text>
bool ParseHexNumber(Text text, std::uint32_t* number, std::size_t* length) {
    std::size_t count = 0;
    std::uint32_t value = 0;
    while (count < text.size() && HexDigitValue(text[count]) >= 0) {
        if (count < 8) {
            value = (value << 4) | static_cast<std::uint32_t>(HexDigitValue(text[count]));
        }
        ++count;
    }
    *number = value;
    *length = count;
    return count >= 1 && count <= 8;
}

template <typename Text>
std::size_t FindAscii(Text text, char ascii, std::size_t from = 0) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (Is(text[i], ascii)) {
            return i;
        }
    }
    return Text::npos;
}

// Where the first CR or LF stands in `text` from `from` on, or its size.
template <typename Text>
std::size_t FindLineBreak(Text text, std::size_t from) {
    while (from < text.size() && !IsLineBreak(text[from])) {
        ++from;
    }
    return from;
}

// The next place of one byte in 8-bit text, found with memchr and kept until it is passed, so
// that neither a file of LF lines nor one of CR lines is searched to its end for the other.
class NextByte {
  public:
    explicit NextByte(char byte) : m_byte(byte) {}
    // Where it stands at `from` or later in `text`, or text.size(). `from` never goes back,
    // and `text` only grows.
    std::size_t Find(std::string_view text, std::size_t from) {
        if (m_found && m_at >= from) {
            return m_at;
        }
        const std::size_t start = m_found ? from : std::max(from, m_at);
        const void* hit = start < text.size()
                              ? std::memchr(text.data() + start, m_byte, text.size() - start)
                              : nullptr;
        m_found = hit != nullptr;
        m_at = m_found ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
                       : text.size();
        return m_at;
    }

  private:
    char m_byte;
    bool m_found = false;
    std::size_t m_at = 0;  // found there, or none before it
};

template <typename Text>
std::size_t FindLastAscii(Text text, char ascii) {
    for (std::size_t i = text.size(); i-- > 0;) {
        if (Is(text[i], ascii)) {
            return i;
        }
    }
    return Text::npos;
}

// The quote that closes a text in `segment`, one line of it (the first without its opening
// quote): the line's last quote, unless escaped mode finds an odd run of backslashes before it.
template <typename Text>
std::size_t ClosingQuote(Text segment, bool literal) {
    const std::size_t last = FindLastAscii(segment, '"');
    if (last == Text::npos || literal) {
        return last;
    }
    std::size_t backslashes = 0;
    while (backslashes < last && Is(segment[last - 1 - backslashes], '\\')) {
        ++backslashes;
    }
    return backslashes % 2 == 0 ? last : Text::npos;
}

// `p` is just past a quote: whether only blanks stand between it and an "=".
template <typename Text>
bool FollowedByEquals(Text text, std::size_t p) {
    return StartsWith(TrimLeft(text.substr(p)), '=');
}

void SetUtf16LeBytes(std::u16string_view units, std::vector<std::uint8_t>* bytes) {
    bytes->resize(units.size() * 2);
    std::uint8_t* out = bytes->data();
    for (std::size_t i = 0; i < units.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
}

// UTF-16LE units in the host's order, where the host reads them otherwise.
void ToHostOrder(std::span<char16_t> units) {
    if constexpr (std::endian::native == std::endian::big) {
        for (char16_t& unit : units) {
            unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
        }
    }
}

// The lines of the text, split as they are first asked for; only the lines from the one the
// parser stands on are kept. CR LF, LF and CR all end a line; line `i` is line i + 1 of the
// file. With `file`, a file still being read whose bytes from `offset` on are the text, the
// text grows as lines beyond it are asked for; it never moves, so the lines kept stay valid.
template <typename Text>
class Lines {
  public:
    explicit Lines(Text text, RegFileBytes* file = nullptr, std::size_t offset = 0)
        : m_text(text), m_file(file), m_offset(offset) {}

    // The line is split already, mostly: that is all the inline part asks.
    bool Has(std::size_t index) { return index < m_first + m_window.size() || SplitUpTo(index); }
    // Only lines from the last DropBefore on are asked for.
    Text operator[](std::size_t index) {
        Has(index);
        return m_window[index - m_first];
    }
    void DropBefore(std::size_t index) {
        const std::size_t drop = std::min(index - m_first, m_window.size());
        m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(drop));
        m_first += drop;
    }
    // The characters from the start of line `from` to the end of line `to` with the line
    // breaks between them: a key name, quoted name or text that ran over lines.
    Text Span(Text from, Text to) const {
        return Text(from.data(), static_cast<std::size_t>(to.data() + to.size() - from.data()));
    }

  private:
    using Char = typename Text::value_type;

    // Reads more of the file into the text; false at its end.
    bool More() {
        if (m_file == nullptr || !m_file->ReadMore()) {
            return false;
        }
        const std::size_t units = (m_file->size() - m_offset) / sizeof(Char);
        const auto* start = reinterpret_cast<const Char*>(m_file->Bytes().data() + m_offset);
        if constexpr (sizeof(Char) == 2) {
            ToHostOrder(std::span<char16_t>(const_cast<char16_t*>(start) + m_text.size(),
                                            units - m_text.size()));
        }
        m_text = Text(start, units);
        return true;
    }

    std::size_t LineBreak(std::size_t from) {
        if constexpr (sizeof(Char) == 1) {
            return std::min(m_nextLf.Find(m_text, from), m_nextCr.Find(m_text, from));
        } else {
            return FindLineBreak(m_text, from);
        }
    }

    bool SplitUpTo(std::size_t index) {
        while (m_first + m_window.size() <= index && (m_next < m_text.size() || More())) {
            SplitOne();
        }
        return index < m_first + m_window.size();
    }

    void SplitOne() {
        std::size_t end = m_next;
        do {
            end = LineBreak(end);
        } while (end == m_text.size() && More());
        m_window.push_back(m_text.substr(m_next, end - m_next));
        if (end == m_text.size()) {
            m_next = end;
            return;
        }
        if (end + 1 == m_text.size()) {
            More();  // a CR may be the first half of a CR LF
        }
        const bool crlf =
            Is(m_text[end], '\r') && end + 1 < m_text.size() && Is(m_text[end + 1], '\n');
        m_next = end + (crlf ? 2 : 1);
    }

    Text m_text;
    RegFileBytes* m_file;
    std::size_t m_offset;     // of the text in the file's bytes
    std::size_t m_next = 0;   // where the first line not yet split starts
    std::size_t m_first = 0;  // the index of m_window's first line
    std::vector<Text> m_window;
    NextByte m_nextLf{'\n'};
    NextByte m_nextCr{'\r'};
};

// Calls `visit` with each line of `text`.
template <typename Text, typename Visit>
void ForEachLine(Text text, Visit visit) {
    Lines<Text> lines(text);
    for (std::size_t i = 0; lines.Has(i); ++i) {
        visit(lines[i]);
        lines.DropBefore(i + 1);
    }
}

template <typename Char>
class RegParser {
  public:
    using Text = std::basic_string_view<Char>;
    using String = std::basic_string<Char>;

    // Without `sink` the operations go into the result's list.
    RegParser(std::string_view sourceName, const LoadOptions& options, const RegFileForm& form,
              RegSink* sink)
        : m_sourceName(sourceName),
          m_options(options),
          m_encoding(form.encoding),
          m_codePage(codepage::AnsiCodePage()),
          m_narrowMultiSz(form.narrowMultiSz),
          m_wide(form.encoding == RegEncoding::Utf16Le),
          m_sink(sink != nullptr ? sink : &m_result.operations) {}

    // `text` is the file after its byte-order mark; when it lies in `file`, the bytes read are
    // given back as the parser goes, and a file still being read is read on as its lines are
    // needed.
    RegParseResult Parse(Text text, const RegFileForm& form, RegFileBytes* file = nullptr);

  private:
    enum class Section { None, Key, Deleted };

    bool ParseLine(std::size_t& index);
    bool ParseKeyLines(std::size_t& index);
    bool ParseKeySection(Text text, std::size_t line);
    bool ParseValue(std::size_t& index);
    bool ParseName(Text text, std::size_t& index, std::u16string* name, Text* rest);
    bool ParseQuotedText(Text data, std::size_t& index, std::u16string* text);
    bool NextTextLine(std::size_t& index, std::size_t openedAt, std::string_view unclosed);
    // Quoted content as UTF-16, unescaped unless literal.
    void Content(Text content, std::size_t line, std::u16string* text);
    void Unescape(Text content, std::size_t line, String* text);
    // Appends `text` as UTF-16.
    void Widen(Text text, std::u16string* out) const;
    // These set `*type` and m_data.
    bool ParseDword(Text data, std::size_t line, std::uint32_t* type);
    bool ParseHex(Text data, std::size_t& index, std::uint32_t* type);
    bool ParseMultiSz(Text data, std::size_t& index, std::uint32_t* type);
    // Hands each piece of a value continued over lines to `take`, which returns false to stop.
    template <typename Take>
    bool GatherContinued(Text first, std::size_t& index, bool commaContinues, Take take);
    // The UTF-16 units of quoted `content`, unescaped unless literal, counted without decoding.
    std::size_t TextUnits(Text content) const;
    // Data beyond the engine's limit, refused while the file is read: a line of any length then
    // costs no memory beyond the file's own. `bytes` is the data's whole size.
    bool DataTooLong(std::size_t line, std::size_t bytes);
    bool HoldsNul(Text text) const {
        if constexpr (sizeof(Char) == 1) {
            return !text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr;
        } else {
            return FindAscii(text, '\0') != Text::npos;
        }
    }

    std::string Where(std::size_t line) const;
    bool Fail(std::size_t line, std::string_view what);
    void Warn(std::size_t line, std::string_view what);

    std::string_view m_sourceName;
    LoadOptions m_options;
    RegEncoding m_encoding;
    unsigned m_codePage;
    bool m_narrowMultiSz = false;
    bool m_wide = false;
    Lines<Text> m_lines{Text()};
    Section m_section = Section::None;
    // Whether this key section has set its value through "@", and through the quoted name "@"
    // stands for: both name one value, and only the later one is kept.
    bool m_sectionHasAt = false;
    bool m_sectionHasAtName = false;
    std::size_t m_droppedWarnings = 0;
    // The pieces of the operation being read, kept from one to the next so that reading a
    // value allocates nothing once they have grown.
    std::vector<std::u16string_view> m_components;
    std::vector<std::size_t> m_componentEnds;
    std::u16string m_path;
    std::u16string m_name;
    std::u16string m_text;
    String m_unescaped;
    String m_joined;
    std::vector<std::uint8_t> m_data;
    RegParseResult m_result;
    RegSink* m_sink;
};

template <typename Char>
RegParseResult RegParser<Char>::Parse(Text text, const RegFileForm& form, RegFileBytes* file) {
    // Each operation starts on a line of its own that opens a key section or a value: room for
    // that many in the result's list, so that it is not copied as it grows.
    // A key section has at most a name for each "\" in its line.
    std::size_t starts = 0;
    std::size_t names = 0;
    std::size_t lineCount = 0;
    const bool count = m_sink == &m_result.operations || form.oddByte;
    ForEachLine(count ? text : Text(), [&](Text line) {
        ++lineCount;
        line = TrimLeft(line);
        if (StartsWith(line, '[')) {
            ++starts;
            names += static_cast<std::size_t>(
                std::count_if(line.begin(), line.end(), [](Char c) { return Is(c, '\\'); }));
        } else if (StartsWith(line, '"') || StartsWith(line, '@')) {
            ++starts;
        }
    });
    m_result.operations.reserve(starts, names);
    if (!form.problem.empty()) {
        Fail(1, form.problem);
        return std::move(m_result);
    }
    if (form.oddByte) {
        Fail(lineCount == 0 ? 1 : lineCount, "expected an even number of bytes in UTF-16 text");
        return std::move(m_result);
    }
    if (!form.warning.empty()) {
        Warn(1, form.warning);
    }
    m_lines = Lines<Text>(text, file, form.textOffset);
    for (std::size_t index = form.header == RegHeader::None ? 0 : 1; m_lines.Has(index); ++index) {
        m_lines.DropBefore(index);
        // Lines before this one are not read again.
        if (file != nullptr) {
            file->Forget(m_lines[index].data());
        }
        if (!ParseLine(index)) {
            m_result.operations.clear();
            return std::move(m_result);
        }
    }
    if (m_droppedWarnings > 0) {
        m_result.warnings.push_back(std::string(m_sourceName) + ": " +
                                    std::to_string(m_droppedWarnings) + " more warnings");
    }
    return std::move(m_result);
}

template <typename Char>
bool RegParser<Char>::ParseLine(std::size_t& index) {
    const Text line = m_lines[index];
    if (HoldsNul(line)) {
        return Fail(index + 1, "expected text, found a NUL character");
    }
    const Text text = TrimLeft(line);
    if (text.empty() || Is(text.front(), ';')) {
        return true;
    }
    if (Is(text.front(), '[')) {
        return ParseKeyLines(index);
    }
    if (Is(text.front(), '"') || Is(text.front(), '@')) {
        return ParseValue(index);
    }
    return Fail(index + 1, "expected a key section \"[...]\", a value or a comment");
}

// In UTF-16 files a key name may hold line breaks, written as they stand: a key section goes on
// in the next line while its line does not end in ']', or while the line after it could not
// stand on its own (a key name with "]" just before a break). A section still open at the end
// of the file is an error named after its first line.
template <typename Char>
bool RegParser<Char>::ParseKeyLines(std::size_t& index) {
    const std::size_t openedAt = index + 1;
    const Text first = TrimLeft(m_lines[index]);
    const auto closes = [](Text line) { return EndsWith(TrimRight(line), ']'); };
    const auto standsAlone = [](Text line) {
        line = TrimLeft(line);
        return line.empty() || Is(line.front(), ';') || Is(line.front(), '[') ||
               Is(line.front(), '"') || Is(line.front(), '@');
    };
    std::size_t last = index;
    if (m_wide) {
        while (m_lines.Has(last + 1) &&
               (!closes(m_lines[last]) || !standsAlone(m_lines[last + 1]))) {
            ++last;
            if (HoldsNul(m_lines[last])) {
                return Fail(last + 1, "expected text, found a NUL character");
            }
        }
        if (!closes(m_lines[last])) {
            return Fail(openedAt, "expected ']' at the end of the key section");
        }
    }
    const Text end = m_lines[last];
    index = last;
    return ParseKeySection(m_lines.Span(first, end), openedAt);
}

template <typename Char>
bool RegParser<Char>::ParseKeySection(Text text, std::size_t line) {
    text = TrimRight(text);
    if (text.size() < 2 || !Is(text.back(), ']')) {
        return Fail(line, "expected ']' at the end of the key section");
    }
    Text path = text.substr(1, text.size() - 2);
    const bool deletion = StartsWith(path, '-');
    if (deletion) {
        path.remove_prefix(1);
    }
    std::size_t slash = FindAscii(path, '\\');
    const Text rootName = path.substr(0, slash);
    registry::KeyHandle rootHandle = registry::kNullHandle;
    for (const RootKeyName& root : kRootKeyNames) {
        if (EqualsIgnoringAsciiCase(rootName, root.longName) ||
            EqualsIgnoringAsciiCase(rootName, root.shortName)) {
            rootHandle = root.handle;
        }
    }
    if (rootHandle == registry::kNullHandle) {
        return Fail(line,
                    "expected a root key (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
                    "HKEY_LOCAL_MACHINE or HKEY_USERS) at the start of the key section");
    }
    // The names in UTF-16 one after another, viewed once all are in place.
    m_path.clear();
    std::vector<std::size_t>& ends = m_componentEnds;
    ends.clear();
    while (slash != Text::npos) {
        const std::size_t next = FindAscii(path, '\\', slash + 1);
        const Text name =
            path.substr(slash + 1, next == Text::npos ? Text::npos : next - slash - 1);
        if (!name.empty()) {
            Widen(name, &m_path);
            ends.push_back(m_path.size());
        }
        slash = next;
    }
    m_components.clear();
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        m_components.push_back(std::u16string_view(m_path).substr(begin, ends[i] - begin));
    }
    if (deletion && m_components.empty()) {
        return Fail(line, "expected a key below the root: a root key cannot be deleted");
    }
    m_section = deletion ? Section::Deleted : Section::Key;
    m_sectionHasAt = false;
    m_sectionHasAtName = false;
    m_sink->AddKey(deletion ? RegOperationKind::DeleteKey : RegOperationKind::OpenKey, line,
                   rootHandle, m_components);
    return true;
}

template <typename Char>
bool RegParser<Char>::ParseValue(std::size_t& index) {
    const std::size_t line = index + 1;
    if (m_section == Section::None) {
        return Fail(line, "expected a key section \"[...]\" before the first value");
    }
    if (m_section == Section::Deleted) {
        return Fail(line, "expected a key section \"[...]\": values cannot follow a key deletion");
    }
    const Text text = TrimLeft(m_lines[index]);
    RegOperationKind kind = RegOperationKind::SetValue;
    std::uint32_t type = 0;
    m_data.clear();
    Text rest = text.substr(1);
    const std::u16string_view atName = m_options.defaultIsUnnamed ? u"" : u"Default";
    const bool byAt = Is(text.front(), '@');
    if (byAt) {
        m_name = atName;
    } else if (!ParseName(text, index, &m_name, &rest)) {
        return false;
    }
    if (byAt || EqualsIgnoringAsciiCase(m_name, atName)) {
        if (byAt ? m_sectionHasAtName : m_sectionHasAt) {
            Warn(line, "@ and \"" + files::Utf16ToUtf8(atName) +
                           "\" name the same value in this key; the later one is kept");
        }
        (byAt ? m_sectionHasAt : m_sectionHasAtName) = true;
    }
    Text data = TrimLeft(rest);
    if (!StartsWith(data, '=')) {
        return Fail(line, "expected '=' after the value name");
    }
    data = TrimLeft(data.substr(1));
    bool parsed = false;
    if (StartsWith(data, '"')) {
        parsed = ParseQuotedText(data, index, &m_text);
        m_text.push_back(u'\0');
        type = kRegSz;
        SetUtf16LeBytes(m_text, &m_data);
    } else if (StartsWith(data, '-') && IsBlankOrComment(data.substr(1))) {
        kind = RegOperationKind::DeleteValue;
        parsed = true;
    } else if (StartsWithIgnoringAsciiCase(data, "dword:")) {
        parsed = ParseDword(data.substr(6), line, &type);
    } else if (StartsWithIgnoringAsciiCase(data, "hex")) {
        parsed = ParseHex(data.substr(3), index, &type);
    } else if (StartsWithIgnoringAsciiCase(data, "multi_sz:")) {
        parsed = ParseMultiSz(data.substr(9), index, &type);
    } else {
        return Fail(line, "expected \"text\", dword:, hex:, hex(N):, multi_sz: or - after '='");
    }
    if (parsed && m_data.size() > registry::kEngineMaxDataBytes) {
        // Grown past the limit as it was converted (a hex(7) of one byte per character).
        return DataTooLong(line, m_data.size());
    }
    if (parsed) {
        m_sink->AddValue(kind, line, m_name, type, m_data);
    }
    return parsed;
}

// `text` starts with the opening quote. The name ends at the first quote followed by '=' (when
// escaped, one not written as `\"`). A line holding no other quote (when escaped, none but
// `\"`) goes on in the next line, the line break being part of the name. `*rest` gets what
// follows the closing quote, and `index` moves to its line.
template <typename Char>
bool RegParser<Char>::ParseName(Text text, std::size_t& index, std::u16string* name, Text* rest) {
    constexpr std::string_view kUnclosed = "expected '\"' and '=' after the value name";
    const std::size_t openedAt = index + 1;
    const Text opened = text.substr(1);
    Text segment = opened;
    while (true) {
        bool quoted = false;
        for (std::size_t p = 0; p < segment.size(); ++p) {
            if (Is(segment[p], '"') && FollowedByEquals(segment, p + 1)) {
                Content(m_lines.Span(opened, segment.substr(0, p)), openedAt, name);
                *rest = segment.substr(p + 1);
                return true;
            }
            quoted = quoted || Is(segment[p], '"');
            if (!m_options.literal && Is(segment[p], '\\') && p + 1 < segment.size()) {
                ++p;
            }
        }
        if (quoted) {
            return Fail(openedAt, kUnclosed);
        }
        if (!NextTextLine(index, openedAt, kUnclosed)) {
            return false;
        }
        segment = m_lines[index];
    }
}

// The text ends at the last quote of a line: real files hold unescaped inner quotes. A line
// without a closing quote goes on in the next line, the line break being part of the text.
template <typename Char>
bool RegParser<Char>::ParseQuotedText(Text data, std::size_t& index, std::u16string* text) {
    const std::size_t openedAt = index + 1;
    const Text opened = data.substr(1);
    Text segment = opened;
    std::size_t close = ClosingQuote(segment, m_options.literal);
    while (close == Text::npos) {
        if (!NextTextLine(index, openedAt,
                          "expected '\"' to end the text, found the end of the file")) {
            return false;
        }
        segment = m_lines[index];
        close = ClosingQuote(segment, m_options.literal);
    }
    if (!IsBlankOrComment(segment.substr(close + 1))) {
        return Fail(index + 1, "expected the end of the line after the closing '\"'");
    }
    const Text content = m_lines.Span(opened, segment.substr(0, close));
    // Counted before it is decoded: with its NUL, two bytes a unit.
    if (const std::size_t bytes = (TextUnits(content) + 1) * 2;
        bytes > registry::kEngineMaxDataBytes) {
        return DataTooLong(openedAt, bytes);
    }
    Content(content, openedAt, text);
    return true;
}

template <typename Char>
std::size_t RegParser<Char>::TextUnits(Text content) const {
    if (m_options.literal && (sizeof(Char) == 2 || m_encoding != RegEncoding::Utf8)) {
        return content.size();
    }
    std::size_t units = 0;
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (!m_options.literal && Is(content[i], '\\') && i + 1 < content.size() &&
            (Is(content[i + 1], '\\') || Is(content[i + 1], '"'))) {
            ++i;
        }
        if constexpr (sizeof(Char) == 1) {
            if (m_encoding == RegEncoding::Utf8) {
                // A character's first byte: one unit, two for a four-byte character.
                const std::uint32_t c = Code(content[i]);
                units += (c & 0xC0) == 0x80 ? 0 : (c >= 0xF0 ? 2 : 1);
                continue;
            }
        }
        // A UTF-16 unit, or a byte of a code page, whose characters are one byte each.
        ++units;
    }
    return units;
}

template <typename Char>
bool RegParser<Char>::DataTooLong(std::size_t line, std::size_t bytes) {
    return Fail(line, "cannot set the value \"" +
                          files::Utf16ToUtf8(registry::ShortenedPath(m_name)) +
                          "\": " + registry::ValueLimitText(u"", bytes));
}

// Moves `index` on to the next line of a quoted name or text. At the end of the file the error
// is `unclosed`, named after `openedAt`, the line where the quote was opened.
template <typename Char>
bool RegParser<Char>::NextTextLine(std::size_t& index, std::size_t openedAt,
                                   std::string_view unclosed) {
    if (!m_lines.Has(index + 1)) {
        return Fail(openedAt, unclosed);
    }
    if (HoldsNul(m_lines[++index])) {
        return Fail(index + 1, "expected text, found a NUL character");
    }
    return true;
}

template <typename Char>
void RegParser<Char>::Content(Text content, std::size_t line, std::u16string* text) {
    text->clear();
    if (m_options.literal) {
        Widen(content, text);
        return;
    }
    Unescape(content, line, &m_unescaped);
    Widen(m_unescaped, text);
}

template <typename Char>
void RegParser<Char>::Unescape(Text content, std::size_t line, String* text) {
    text->clear();
    text->reserve(content.size());
    bool strayQuote = false;
    bool strayBackslash = false;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const Char c = content[i];
        if (Is(c, '\\') && i + 1 < content.size() &&
            (Is(content[i + 1], '\\') || Is(content[i + 1], '"'))) {
            text->push_back(content[++i]);
            continue;
        }
        strayBackslash = strayBackslash || Is(c, '\\');
        strayQuote = strayQuote || Is(c, '"');
        text->push_back(c);
    }
    if (strayQuote) {
        Warn(line, "a '\"' not written as '\\\"' is taken as text");
    }
    if (strayBackslash) {
        Warn(line, "a '\\' not followed by '\\' or '\"' is kept as text");
    }
}

template <typename Char>
void RegParser<Char>::Widen(Text text, std::u16string* out) const {
    if constexpr (sizeof(Char) == 2) {
        out->append(text);
    } else {
        // Widened as ASCII in one loop without a test a byte; text beyond it is done again.
        const std::size_t start = out->size();
        out->resize(start + text.size());
        char16_t* units = out->data() + start;
        std::uint32_t high = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::uint32_t code = Code(text[i]);
            high |= code;
            units[i] = static_cast<char16_t>(code);
        }
        if (high >= 0x80) {
            // Beyond ASCII: the encoding's own conversion. The file was found valid as a
            // whole, and a piece cut at ASCII stays valid.
            out->resize(start);
            const std::string_view bytes(text.data(), text.size());
            if (m_encoding == RegEncoding::Utf8) {
                out->append(files::Utf8ToUtf16(bytes).value_or(std::u16string()));
            } else {
                out->append(codepage::AnsiToWide(bytes, m_codePage));
            }
        }
    }
}

template <typename Char>
bool RegParser<Char>::ParseDword(Text data, std::size_t line, std::uint32_t* type) {
    data = TrimLeft(data);
    std::uint32_t value = 0;
    std::size_t length = 0;
    if (!ParseHexNumber(data, &value, &length) || !IsBlankOrComment(data.substr(length))) {
        return Fail(line, "expected 1 to 8 hex digits after dword:");
    }
    *type = kRegDword;
    const std::array<std::uint8_t, 4> bytes = Le32Bytes(value);
    m_data.assign(bytes.begin(), bytes.end());
    return true;
}

// `data` follows "hex": either ":" or "(N):", then the bytes, possibly over several lines.
template <typename Char>
bool RegParser<Char>::ParseHex(Text data, std::size_t& index, std::uint32_t* type) {
    const std::size_t line = index + 1;
    *type = kRegBinary;
    if (StartsWith(data, '(')) {
        std::size_t length = 0;
        const Text number = data.substr(1);
        if (!ParseHexNumber(number, type, &length) || number.size() < length + 2 ||
            !Is(number[length], ')') || !Is(number[length + 1], ':')) {
            return Fail(line, "expected hex(N): with N a type number of 1 to 8 hex digits");
        }
        data.remove_prefix(length + 2);
    } else if (!StartsWith(data, ':')) {
        return Fail(line, "expected ':' or '(' after hex");
    }
    // The bytes are read piece by piece as the lines go on, as if the pieces were one text; past
    // the engine's limit they are only counted.
    enum class Expect { Byte, SecondDigit, Comma, Nothing };
    Expect expect = Expect::Byte;
    int value = 0;
    std::size_t count = 0;
    m_data.clear();
    const auto add = [&](int byte) {
        if (++count <= registry::kEngineMaxDataBytes) {
            m_data.push_back(static_cast<std::uint8_t>(byte));
        }
    };
    const auto take = [&](Text piece) {
        for (std::size_t i = 0; i < piece.size() && expect != Expect::Nothing; ++i) {
            // Most of the data is bytes of two digits, each followed by a comma.
            while (expect == Expect::Byte && i + 2 < piece.size() && Is(piece[i + 2], ',') &&
                   HexDigitValue(piece[i]) >= 0 && HexDigitValue(piece[i + 1]) >= 0) {
                add(HexDigitValue(piece[i]) * 16 + HexDigitValue(piece[i + 1]));
                i += 3;
            }
            if (i == piece.size()) {
                break;
            }
            const Char c = piece[i];
            if (expect == Expect::SecondDigit) {
                expect = Expect::Comma;
                if (HexDigitValue(c) >= 0) {
                    add(value * 16 + HexDigitValue(c));
                    continue;
                }
                add(value);
            }
            if (IsBlank(c)) {
                continue;
            }
            if (Is(c, ';')) {
                expect = Expect::Nothing;
            } else if (expect == Expect::Comma) {
                if (!Is(c, ',')) {
                    return Fail(line, "expected ',' between the bytes of the hex data");
                }
                expect = Expect::Byte;
            } else if (HexDigitValue(c) >= 0) {
                value = HexDigitValue(c);
                expect = Expect::SecondDigit;
            } else {
                return Fail(line, "expected a byte of two hex digits in the hex data");
            }
        }
        return true;
    };
    if (!GatherContinued(data.substr(1), index, false, take)) {
        return false;
    }
    if (expect == Expect::SecondDigit) {
        add(value);
    }
    if (count > registry::kEngineMaxDataBytes) {
        return DataTooLong(line, count);
    }
    // In 8-bit REGEDIT4 files the desktop's editors read and write hex(1) and hex(2) text in the
    // code page, and so does a patch; the ANSI flavours of our own exports keep hex(2)'s UTF-16
    // bytes: the shape tells them apart.
    if (m_narrowMultiSz &&
        (*type == kRegSz || (*type == kRegExpandSz && !LooksLikeWideText(m_data)))) {
        const std::u16string text = codepage::AnsiToWide(
            std::string_view(reinterpret_cast<const char*>(m_data.data()), m_data.size()));
        SetUtf16LeBytes(text, &m_data);
        return true;
    }
    if (*type == kRegMultiSz && m_narrowMultiSz) {
        // One byte per character: each becomes a unit, widened in place from the end.
        const std::size_t narrow = m_data.size();
        m_data.resize(narrow * 2);
        for (std::size_t i = narrow; i-- > 0;) {
            m_data[2 * i] = m_data[i];
            m_data[2 * i + 1] = 0;
        }
    }
    return true;
}

// "a","b" lists. The exporter writes every NUL unit as a separator, so a list ending in an
// empty string ("abc","","") is that form and the strings are joined with NULs; any other list
// ("a","b", as written by hand) is strings each ending in a NUL, then the closing empty string.
// Strings are never unescaped: the exporter writes quotes and backslashes in them as they are.
template <typename Char>
bool RegParser<Char>::ParseMultiSz(Text data, std::size_t& index, std::uint32_t* type) {
    const std::size_t line = index + 1;
    m_joined.clear();
    // A list on one line is read where it stands; one over several lines is joined first.
    Text single;
    std::size_t pieces = 0;
    const auto take = [&](Text piece) {
        if (++pieces == 1) {
            single = piece;
        } else {
            if (pieces == 2) {
                m_joined.assign(single);
            }
            m_joined.append(piece);
        }
        return true;
    };
    if (!GatherContinued(data, index, true, take)) {
        return false;
    }
    Text list = Trim(pieces > 1 ? Text(m_joined) : single);
    if (list.size() < 2 || !Is(list.front(), '"') || !Is(list.back(), '"')) {
        return Fail(line, "expected quoted texts separated by ',' after multi_sz:");
    }
    list = list.substr(1, list.size() - 2);
    // The strings one after another, each with the NUL that ends it in the data: first only
    // counted (in UTF-16 units), so that a list beyond the limit is refused before it is built.
    String units;
    std::size_t lastStart = 0;
    std::size_t count = 0;
    std::size_t lastCount = 0;
    bool building = false;
    const auto add = [&](Text piece, bool separator) {
        if (building) {
            units.push_back(separator ? Char{0} : piece.front());
            lastStart = separator ? units.size() : lastStart;
        } else {
            count += separator ? 1 : TextUnits(piece);
            lastCount = separator ? count : lastCount;
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (Is(list[i], '"')) {
                Text after = TrimLeft(list.substr(i + 1));
                if (StartsWith(after, ',')) {
                    after = TrimLeft(after.substr(1));
                    if (StartsWith(after, '"')) {
                        add(Text(), true);
                        i = list.size() - after.size();
                        continue;
                    }
                }
            }
            add(list.substr(i, 1), false);
        }
        if (!building) {
            const std::size_t bytes = (count + (lastCount == count ? 0 : 2)) * 2;
            if (bytes > registry::kEngineMaxDataBytes) {
                return DataTooLong(line, bytes);
            }
            building = true;
        }
    }
    // The exporter's form ends in an empty string, whose NUL is not data; any other list gets
    // a NUL after its last string and a final one.
    const bool exporterForm = lastStart == units.size();
    if (!exporterForm) {
        units.push_back(Char{0});
        units.push_back(Char{0});
    }
    m_text.clear();
    Widen(units, &m_text);
    *type = kRegMultiSz;
    SetUtf16LeBytes(m_text, &m_data);
    return true;
}

// A line ending in '\' (or, for lists, in ',') goes on in the next line, whose leading blanks
// are dropped. `index` moves to the last line used.
template <typename Char>
template <typename Take>
bool RegParser<Char>::GatherContinued(Text first, std::size_t& index, bool commaContinues,
                                      Take take) {
    const std::size_t line = index + 1;
    Text piece = TrimRight(first);
    while (true) {
        const bool backslash = EndsWith(piece, '\\');
        const bool comma = commaContinues && EndsWith(piece, ',');
        if (backslash) {
            piece.remove_suffix(1);
        }
        if (!take(piece)) {
            return false;
        }
        if (!backslash && !comma) {
            return true;
        }
        if (!m_lines.Has(index + 1)) {
            return comma || Fail(line, "expected the data to go on in the next line after '\\'");
        }
        piece = Trim(m_lines[++index]);
    }
}

template <typename Char>
std::string RegParser<Char>::Where(std::size_t line) const {
    return std::string(m_sourceName) + ":" + std::to_string(line) + ": ";
}

template <typename Char>
bool RegParser<Char>::Fail(std::size_t line, std::string_view what) {
    m_result.error = Where(line) + std::string(what);
    return false;
}

template <typename Char>
void RegParser<Char>::Warn(std::size_t line, std::string_view what) {
    if (m_result.warnings.size() >= kMaxWarnings) {
        ++m_droppedWarnings;
        return;
    }
    m_result.warnings.push_back(Where(line) + std::string(what));
}

RegParseResult ParseUnits(std::u16string_view units, std::string_view sourceName,
                          const LoadOptions& options, const RegFileForm& form, RegSink* sink,
                          RegFileBytes* file = nullptr) {
    return RegParser<char16_t>(sourceName, options, form, sink).Parse(units, form, file);
}

RegParseResult ParseNarrow(std::string_view bytes, std::string_view sourceName,
                           const LoadOptions& options, const RegFileForm& form, RegSink* sink,
                           RegFileBytes* file = nullptr) {
    return RegParser<char>(sourceName, options, form, sink)
        .Parse(bytes.substr(form.textOffset), form, file);
}

RegParseResult ParseText(std::string_view bytes, std::string_view sourceName,
                         const LoadOptions& options, RegSink* sink) {
    const RegFileForm form = DetectRegForm(bytes);
    if (form.encoding != RegEncoding::Utf16Le) {
        return ParseNarrow(bytes, sourceName, options, form, sink);
    }
    // The bytes may stand anywhere: their units are copied out.
    const std::string_view body = bytes.substr(form.textOffset);
    std::u16string units(body.size() / 2, u'\0');
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(body.data()),
                                             body.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = Utf16LeUnit(data, i);
    }
    return ParseUnits(units, sourceName, options, form, sink);
}

RegParseResult ParseFile(RegFileBytes file, std::string_view sourceName, const LoadOptions& options,
                         RegSink* sink) {
    // Held here, so that the rest of the bytes goes when the text has been read, not when the
    // caller's statement ends.
    RegFileBytes owned = std::move(file);
    RegFileForm form = DetectRegForm(owned.Bytes());
    // Known from the first bytes; the loader streams only files whose length holds whole units.
    form.oddByte = form.oddByte && !owned.Streaming();
    if (form.encoding != RegEncoding::Utf16Le) {
        RegParseResult result = ParseNarrow(owned.Bytes(), sourceName, options, form, sink, &owned);
        result.readStatus = owned.ReadStatus();
        result.readFailure = owned.ReadFailure();
        return result;
    }
    // Read in place: the storage holds whole units from its start, and the byte-order mark is
    // one of them.
    std::span<char16_t> units = owned.Units().subspan(form.textOffset / 2);
    ToHostOrder(units);
    RegParseResult result = ParseUnits(std::u16string_view(units.data(), units.size()), sourceName,
                                       options, form, sink, &owned);
    result.readStatus = owned.ReadStatus();
    result.readFailure = owned.ReadFailure();
    return result;
}

}  // namespace

RegParseResult ParseRegText(std::string_view bytes, std::string_view sourceName,
                            const LoadOptions& options) {
    return ParseText(bytes, sourceName, options, nullptr);
}

RegParseResult ParseRegFile(RegFileBytes file, std::string_view sourceName,
                            const LoadOptions& options) {
    return ParseFile(std::move(file), sourceName, options, nullptr);
}

RegParseResult ParseRegTextInto(std::string_view bytes, std::string_view sourceName,
                                const LoadOptions& options, RegSink& sink) {
    return ParseText(bytes, sourceName, options, &sink);
}

RegParseResult ParseRegFileInto(RegFileBytes file, std::string_view sourceName,
                                const LoadOptions& options, RegSink& sink) {
    return ParseFile(std::move(file), sourceName, options, &sink);
}

}  // namespace zubrel::platform::regload
