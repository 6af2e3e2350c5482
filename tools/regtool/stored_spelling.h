// The spelling the registry keeps for names given in any letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/case_fold.h"
#include "platform/registry/device_registry.h"
#include "platform/status.h"

namespace zubrel::regtool {

// The first item of a list that equals `name` without regard to case, or `name` itself when none
// does. `readName(index, buffer, &units)` reads the list's names as EnumSubkey does.
template <typename ReadName>
std::u16string StoredSpelling(std::u16string_view name, ReadName readName) {
    std::vector<char16_t> buffer(platform::registry::kEngineMaxNameUnits + 1);
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t units = static_cast<std::uint32_t>(buffer.size());
        if (readName(index, buffer.data(), &units) != platform::ERROR_SUCCESS) {
            return std::u16string(name);
        }
        const std::u16string_view candidate(buffer.data(), units);
        if (platform::registry::NamesEqualFolded(candidate, name)) {
            return std::u16string(candidate);
        }
    }
}

}  // namespace zubrel::regtool
