// The commands regtool knows: their names, options, help lines and handlers.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zubrel::regtool {

struct Context;

struct OptionSpec {
    std::string_view name;  // "--recursive"
    bool takesValue = false;
    bool repeatable = false;
};

struct CommandSpec {
    std::string_view name;
    std::string_view synopsis;  // operands and options, as --help shows them
    std::string_view summary;
    std::size_t operands;  // exactly this many
    std::span<const OptionSpec> options;
    int (*run)(Context& context);

    const OptionSpec* FindOption(std::string_view option) const;
};

std::span<const CommandSpec> Commands();
const CommandSpec* FindCommand(std::string_view name);

}  // namespace zubrel::regtool
