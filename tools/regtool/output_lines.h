// The lines regtool prints for keys and values: stable, one item a line, easy to grep.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zubrel::regtool {

// "[HKEY_LOCAL_MACHINE\Software]": `keyNameText` in brackets; control characters in names
// appear as %XX, unpaired surrogates as U+FFFD.
std::string KeyLine(std::u16string_view keyNameText);
// What KeyLine puts between the brackets, appended to `out`. Names join with the backslash
// between them: the text of a path is the texts of its names so joined.
void AppendKeyText(std::string& out, std::u16string_view keyNameText);

// `"name" TYPE DATA`, the unnamed value as `""`. TYPE is the type's name, or 0x%08x for a
// type above 8. DATA by type: texts `"text"`; REG_DWORD `0x0000002a (42)`; REG_MULTI_SZ
// `"a","b"`; everything else, and data that does not fit its type's form, `hex:01,02`.
// In quoted text \ and " are escaped, and control characters and unpaired surrogates are
// written as \n, \r, \t, \xXX or \uXXXX.
std::string ValueLine(std::u16string_view name, std::uint32_t type,
                      std::span<const std::uint8_t> data);
// A value name quoted as ValueLine writes it.
std::string QuotedName(std::u16string_view name);

}  // namespace zubrel::regtool
