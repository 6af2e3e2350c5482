// Fixed capacities of the system's buffers, in UTF-16 units (terminator included) or bytes.
#pragma once

#include <cstdint>

namespace zubrel::registry {

// A key or value name delivered by an enumeration: names of up to 259 characters.
inline constexpr std::uint32_t kNameCapacity = 260;
// Value data delivered by an enumeration, or read for display, copying or editing.
inline constexpr std::uint32_t kDataCapacity = 4096;
// A key label read back from the key tree to derive a path: key names of up to 255 characters.
inline constexpr std::uint32_t kKeyLabelCapacity = 256;
// The subpath of a KeyLocation.
inline constexpr std::uint32_t kSubpathCapacity = 260;
// The class text of a key.
inline constexpr std::uint32_t kClassCapacity = 256;

}  // namespace zubrel::registry
