// Splitting subpaths into key names, and the checks every name and text passes.
#include "platform/registry/subpath.h"

#include <algorithm>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::registry {

Status SplitSubpath(std::u16string_view subpath, std::vector<std::u16string_view>& components) {
    components.clear();
    std::size_t pos = 0;
    while (pos < subpath.size()) {
        const std::size_t end = std::min(subpath.find(u'\\', pos), subpath.size());
        if (end > pos) {
            const std::u16string_view name = subpath.substr(pos, end - pos);
            if (CheckText(name, kEngineMaxNameUnits) != ERROR_SUCCESS ||
                components.size() == kEngineMaxDepth) {
                return ERROR_INVALID_PARAMETER;
            }
            components.push_back(name);
        }
        pos = end + 1;
    }
    return ERROR_SUCCESS;
}

Status CheckText(std::u16string_view text, std::uint32_t maxUnits) {
    if (text.size() > maxUnits || text.find(u'\0') != std::u16string_view::npos) {
        return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

}  // namespace zubrel::platform::registry
