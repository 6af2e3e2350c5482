// Reading the text of a .reg file into the list of changes it asks for, without a registry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/regload/reg_file_bytes.h"
#include "platform/regload/reg_loader.h"
#include "platform/regload/reg_operation.h"
#include "platform/regload/reg_sink.h"

namespace zubrel::platform::regload {

struct RegParseResult {
    RegOperationList operations;        // empty when `error` is set
    std::string error;                  // "file:line: what was expected", empty on success
    std::vector<std::string> warnings;  // "file:line: what was tolerated"
    // A file read as it was parsed that could not be read to its end: what was parsed is not
    // the whole file.
    Status readStatus = ERROR_SUCCESS;
    std::string readFailure;  // for people
};

// The whole file is read before anything is returned, so a file with an error yields no
// operations at all. See reg_loader.h for the forms read and the leniency rules.
RegParseResult ParseRegText(std::string_view bytes, std::string_view sourceName,
                            const LoadOptions& options);
// The same for a file's bytes, which are let go as the text is read (and, for a file still
// being read, read on as the text needs them).
RegParseResult ParseRegFile(RegFileBytes file, std::string_view sourceName,
                            const LoadOptions& options);
// The same, each operation handed to `sink` as it is read: the result's list stays empty, and
// after an error the sink holds the operations before it.
RegParseResult ParseRegTextInto(std::string_view bytes, std::string_view sourceName,
                                const LoadOptions& options, RegSink& sink);
RegParseResult ParseRegFileInto(RegFileBytes file, std::string_view sourceName,
                                const LoadOptions& options, RegSink& sink);

}  // namespace zubrel::platform::regload
