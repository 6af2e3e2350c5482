// Reading the text of a .reg file into the list of changes it asks for, without a registry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/regload/reg_file_bytes.h"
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
// The same for a file's bytes, which are let go as the text is read.
RegParseResult ParseRegFile(RegFileBytes file, std::string_view sourceName,
                            const LoadOptions& options);

}  // namespace zubrel::platform::regload
