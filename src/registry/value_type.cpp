// Value type names.
#include "registry/value_type.h"

#include <array>

namespace zubrel::registry {

// Uses the type code as an index, so the names must stand in the order of the codes, from 0: 7
// gives "REG_MULTI_SZ", while 9 is past the end and gives "Unknown".
std::u16string_view TypeName(ValueType code) {
    static constexpr std::array<std::u16string_view, 9> kNames = {
        u"REG_NONE",   u"REG_SZ",       u"REG_EXPAND_SZ",
        u"REG_BINARY", u"REG_DWORD",    u"REG_DWORD_BIG_ENDIAN",
        u"REG_LINK",   u"REG_MULTI_SZ", u"REG_RESOURCE_LIST"};
    return code < kNames.size() ? kNames[code] : u"Unknown";
}

}  // namespace zubrel::registry
