// Key names given on the command line, in the full path and the usual short forms.
#pragma once

#include <optional>
#include <string_view>

#include "registry/key_location.h"

namespace zubrel::regtool {

// Accepts "\HKEY_LOCAL_MACHINE\Software", "HKEY_LOCAL_MACHINE\Software", "HKLM\Software" and
// "\HKLM\Software" (HKCR, HKCU, HKLM, HKU), root names in any letter case; runs of backslashes
// and a trailing one are ignored. "\" and "" give "My Device" (root None). Nothing for a text
// that names no root or is not UTF-8.
std::optional<registry::KeyLocation> ParseKeyArgument(std::string_view text);

}  // namespace zubrel::regtool
