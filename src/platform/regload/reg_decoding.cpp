// Encoding and header detection of .reg files.
#include "platform/regload/reg_decoding.h"

#include <cstdint>
#include <optional>
#include <span>

#include "platform/codepage/codepage.h"
#include "platform/files/utf8.h"
#include "platform/little_endian.h"

namespace zubrel::platform::regload {
namespace {

RegHeader HeaderOf(std::u16string_view firstLine) {
    if (firstLine == kRegEdit4Header) {
        return RegHeader::RegEdit4;
    }
    if (firstLine == kVersion5Header) {
        return RegHeader::Version5;
    }
    return RegHeader::None;
}

// The first line without its trailing blanks, when it is short enough to be a header; else
// empty. 8-bit: only ASCII can make a header, and ASCII reads the same in every code page.
std::u16string FirstLine(std::string_view text, bool wide) {
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size());
    const std::size_t units = wide ? text.size() / 2 : text.size();
    const auto unitAt = [&](std::size_t i) {
        return wide ? Utf16LeUnit(data, i) : static_cast<char16_t>(data[i]);
    };
    std::size_t end = 0;
    while (end < units && unitAt(end) != u'\r' && unitAt(end) != u'\n') {
        ++end;
    }
    while (end > 0 && (unitAt(end - 1) == u' ' || unitAt(end - 1) == u'\t')) {
        --end;
    }
    std::u16string line;
    if (end <= kVersion5Header.size()) {
        for (std::size_t i = 0; i < end; ++i) {
            line.push_back(unitAt(i));
        }
    }
    return line;
}

// Checked in pieces cut before ASCII bytes, which never fall inside a UTF-8 sequence, so that
// no decoded copy of the whole text is made.
bool IsValidUtf8(std::string_view bytes) {
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    while (!bytes.empty()) {
        std::size_t cut = std::min(bytes.size(), kPiece);
        while (cut < bytes.size() && static_cast<unsigned char>(bytes[cut]) >= 0x80) {
            ++cut;
        }
        if (!files::Utf8ToUtf16(bytes.substr(0, cut))) {
            return false;
        }
        bytes.remove_prefix(cut);
    }
    return true;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

RegFileForm DetectRegForm(std::string_view bytes) {
    RegFileForm form;
    if (StartsWith(bytes, "\xFE\xFF")) {
        form.problem = "UTF-16 big-endian text is not supported; expected UTF-16LE";
        return form;
    }
    const bool bom16 = StartsWith(bytes, kUtf16LeBom);
    const bool bare16 = !bom16 && bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0';
    if (bom16 || bare16) {
        form.encoding = RegEncoding::Utf16Le;
        form.textOffset = bom16 ? 2 : 0;
        form.oddByte = (bytes.size() - form.textOffset) % 2 != 0;
        form.header = HeaderOf(FirstLine(bytes.substr(form.textOffset), true));
        return form;
    }
    const bool bom8 = StartsWith(bytes, "\xEF\xBB\xBF");
    form.textOffset = bom8 ? 3 : 0;
    const std::string_view body = bytes.substr(form.textOffset);
    form.header = HeaderOf(FirstLine(body, false));
    form.narrowMultiSz = form.header != RegHeader::Version5;
    form.encoding = RegEncoding::CodePage;
    if (bom8 || form.header == RegHeader::Version5) {
        if (IsValidUtf8(body)) {
            form.encoding = RegEncoding::Utf8;
            return form;
        }
        form.warning =
            "not valid UTF-8; read in code page " + std::to_string(codepage::AnsiCodePage());
    }
    return form;
}

}  // namespace zubrel::platform::regload
