// Recognising the encoding and header of a .reg file from its bytes, without decoding the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/regload/reg_headers.h"

namespace zubrel::platform::regload {

enum class RegHeader { None, RegEdit4, Version5 };
enum class RegEncoding { Utf16Le, Utf8, CodePage };

struct RegFileForm {
    RegEncoding encoding = RegEncoding::CodePage;
    RegHeader header = RegHeader::None;
    // Bytes of the byte-order mark: the text starts there.
    std::size_t textOffset = 0;
    // An 8-bit file with the REGEDIT4 data model: hex(7) data holds one byte per character.
    bool narrowMultiSz = false;
    // The UTF-16 text has an odd number of bytes; the last one is not text.
    bool oddByte = false;
    std::string problem;  // why the file cannot be read at all (at its first line), or empty
    std::string warning;  // how an ambiguous encoding was resolved, or empty
};

// Encoding rules, first match wins:
// - FF FE: UTF-16LE. FE FF: UTF-16BE, refused (`problem`).
// - no byte-order mark, second byte 00 and first byte not 00: UTF-16LE (the WinCE flavour).
// - EF BB BF: UTF-8.
// - other 8-bit text under the version 5.00 header: UTF-8 when it is valid UTF-8, else the
//   device's code page (with a warning); any other 8-bit text: the device's code page.
// In all 8-bit encodings read here, bytes below 0x80 are ASCII and no other byte reads as
// ASCII, so the structure of the text can be read from the bytes themselves.
RegFileForm DetectRegForm(std::string_view bytes);

}  // namespace zubrel::platform::regload
