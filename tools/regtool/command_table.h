// The commands regtool knows and the options each takes: one declaration each, from which both
// the parser and --help read.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zubrel::regtool {

struct Context;

struct OptionSpec {
    std::string_view name;            // "--from"
    std::string_view valueName = {};  // "KEY", shown as "--from KEY"; empty for a flag
    bool repeatable = false;          // may be given again, shown as "[--data DATA]..."
    std::string_view within = {};     // the option of the same command whose brackets hold it
    std::string_view alias = {};      // a short spelling meaning the same, "-i"

    bool TakesValue() const { return !valueName.empty(); }
};

struct CommandSpec {
    std::string_view name;
    std::string_view operands;  // their names as --help shows them, "KEY FILE"; exactly these
    std::string_view summary;
    std::span<const OptionSpec> options;
    int (*run)(Context& context);

    // The option of that name or alias, or null.
    const OptionSpec* FindOption(std::string_view option) const;
    std::size_t OperandCount() const;
    // "export KEY FILE [--format wince|remote|regedit5|regedit4]", as --help shows it.
    std::string Synopsis() const;
};

std::span<const CommandSpec> Commands();
const CommandSpec* FindCommand(std::string_view name);

// The options that may stand anywhere on the line: -f FILE, --help, --version.
std::span<const OptionSpec> GeneralOptions();
const OptionSpec* FindGeneralOption(std::string_view option);
// "regtool [-f FILE]": the program with the general options that take a value.
std::string ProgramSynopsis();

}  // namespace zubrel::regtool
