// regtool's command line, split into the command, its operands and its options.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_table.h"

namespace zubrel::regtool {

struct Invocation {
    bool help = false;
    bool version = false;
    std::optional<std::string> file;  // -f FILE
    const CommandSpec* command = nullptr;
    std::vector<std::string> operands;
    // Every option given under its row's name (not its alias), with its values in order (none
    // for a flag).
    std::map<std::string, std::vector<std::string>, std::less<>> options;

    bool Has(std::string_view option) const { return options.find(option) != options.end(); }
    // The value of a single-valued option, or null when it was not given.
    const std::string* Value(std::string_view option) const;
    std::span<const std::string> Values(std::string_view option) const;
};

struct ParsedCommandLine {
    Invocation invocation;
    std::string error;  // empty when the command line is sound
};

// `args` excludes the program name. `-f FILE`, `--help` and `--version` may stand anywhere; `--`
// ends options.
ParsedCommandLine ParseCommandLine(std::span<const std::string_view> args);

}  // namespace zubrel::regtool
