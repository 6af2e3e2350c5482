// Reading the text of a .reg file into the list of changes it asks for, without a registry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/regload/reg_loader.h"
#include "platform/regload/reg_operation.h"

namespace zubrel::platform::regload {

struct RegParseResult {
    RegOperationList operations;        // empty when `error` is set
    std::string error;                  // "file:line: what was expected", empty on success
    std::vector<std::string> warnings;  // "file:line: what was tolerated"
};

// The whole file is read before anything is returned, so a file with an error yields no
// operations at all. See reg_loader.h for the forms read and the leniency rules.
RegParseResult ParseRegText(std::string_view bytes, std::string_view sourceName,
                            const LoadOptions& options);
// The same for a file's bytes, let go as soon as they are decoded.
RegParseResult ParseRegBytes(std::string bytes, std::string_view sourceName,
                             const LoadOptions& options);

}  // namespace zubrel::platform::regload
