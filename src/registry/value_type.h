// Value type codes and the names shown for them.
#pragma once

#include <cstdint>
#include <string_view>

namespace zubrel::registry {

using ValueType = std::uint32_t;

inline constexpr ValueType REG_NONE = 0;
inline constexpr ValueType REG_SZ = 1;
inline constexpr ValueType REG_EXPAND_SZ = 2;
inline constexpr ValueType REG_BINARY = 3;
inline constexpr ValueType REG_DWORD = 4;
inline constexpr ValueType REG_DWORD_BIG_ENDIAN = 5;
inline constexpr ValueType REG_LINK = 6;
inline constexpr ValueType REG_MULTI_SZ = 7;
inline constexpr ValueType REG_RESOURCE_LIST = 8;

// "REG_SZ" and so on; "Unknown" for any code above 8.
std::u16string_view TypeName(ValueType code);

}  // namespace zubrel::registry
