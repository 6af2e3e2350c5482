// Splitting subpaths into key names, and the checks every name and text passes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace zubrel::platform::registry {

// The non-empty pieces between backslashes. ERROR_INVALID_PARAMETER when a piece holds a NUL
// or is longer than a name may be, or when there are more pieces than keys may be deep.
Status SplitSubpath(std::u16string_view subpath, std::vector<std::u16string_view>& components);

// A value name or a class text: no NUL, at most `maxUnits` units.
Status CheckText(std::u16string_view text, std::uint32_t maxUnits);

}  // namespace zubrel::platform::registry
