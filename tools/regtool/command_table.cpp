// regtool's command table: one row per command, in the order --help lists them.
#include "command_table.h"

#include <array>

#include "commands.h"

namespace zubrel::regtool {

namespace {

constexpr std::array<OptionSpec, 1> kInitOptions{{{"--empty"}}};
constexpr std::array<OptionSpec, 3> kImportOptions{
    {{"--literal"}, {"--default-is-unnamed"}, {"--dry-run"}}};
constexpr std::array<OptionSpec, 1> kQueryOptions{{{"--recursive"}}};
constexpr std::array<OptionSpec, 6> kFindOptions{
    {{"--keys"}, {"--values"}, {"--data"}, {"--whole"}, {"--from", true}, {"--value", true}}};
constexpr std::array<OptionSpec, 3> kAddOptions{
    {{"--value", true}, {"--type", true}, {"--data", true, true}}};
constexpr std::array<OptionSpec, 1> kDeleteOptions{{{"--value", true}}};
constexpr std::array<OptionSpec, 1> kExportOptions{{{"--format", true}}};
constexpr std::array<OptionSpec, 6> kDiffOptions{{{"--format", true},
                                                  {"-o", true},
                                                  {"--key", true},
                                                  {"--summary"},
                                                  {"--literal"},
                                                  {"--default-is-unnamed"}}};
constexpr std::array<OptionSpec, 7> kGenerateOptions{{{"--seed", true},
                                                      {"--keys", true},
                                                      {"--values", true},
                                                      {"--depth", true},
                                                      {"--fan-out", true},
                                                      {"--wide", true},
                                                      {"--full", true}}};

constexpr std::array kCommands{
    CommandSpec{"init", "init [--empty]",
                "create the device file, filled with the factory registry or empty", 0,
                kInitOptions, RunInit},
    CommandSpec{"import", "import FILE [--literal] [--default-is-unnamed] [--dry-run]",
                "load a .reg file, all or nothing; --dry-run: tell what it would change, write "
                "nothing",
                1, kImportOptions, RunImport},
    CommandSpec{"query", "query KEY [--recursive]",
                "print a key's values and subkeys (with --recursive, the whole subtree)", 1,
                kQueryOptions, RunQuery},
    CommandSpec{"find",
                "find TEXT [--keys] [--values] [--data] [--whole] [--from KEY [--value NAME]]",
                "print each match of Find Next, in order, to the end; exit 0 matched, 1 none, "
                "2 error",
                1, kFindOptions, RunFind},
    CommandSpec{"add", "add KEY [--value NAME [--type TYPE] [--data DATA]...]",
                "create a key (and the keys on the way), or set one of its values", 1, kAddOptions,
                RunAdd},
    CommandSpec{"delete", "delete KEY [--value NAME]",
                "delete a key with its whole subtree, or one of its values", 1, kDeleteOptions,
                RunDelete},
    CommandSpec{"generate",
                "generate KEY [--seed N] [--keys N] [--values N] [--depth N] [--fan-out N] "
                "[--wide N] [--full N]",
                "write a seeded synthetic registry below KEY", 1, kGenerateOptions, RunGenerate},
    CommandSpec{"export", "export KEY FILE [--format wince|remote|regedit5|regedit4]",
                "write KEY with its subtree (\\ for all) to a .reg file; remote by default", 2,
                kExportOptions, RunExport},
    CommandSpec{"diff",
                "diff A B [--format wince|remote|regedit5|regedit4] [-o FILE] [--key KEY] "
                "[--summary] [--literal] [--default-is-unnamed]",
                "write the .reg file that turns registry A into B (each a registry file or a "
                ".reg file); remote by default",
                2, kDiffOptions, RunDiff},
};

}  // namespace

const OptionSpec* CommandSpec::FindOption(std::string_view option) const {
    for (const OptionSpec& known : options) {
        if (known.name == option) {
            return &known;
        }
    }
    return nullptr;
}

std::span<const CommandSpec> Commands() {
    return kCommands;
}

const CommandSpec* FindCommand(std::string_view name) {
    for (const CommandSpec& command : kCommands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace zubrel::regtool
