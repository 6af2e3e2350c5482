// regtool's command table: one row per command, in the order --help lists them, each with the
// rows of its options.
#include "command_table.h"

#include <array>

#include "commands.h"

namespace zubrel::regtool {

namespace {

// Options that several commands take, declared once.
constexpr OptionSpec kFormat{"--format", "wince|remote|regedit5|regedit4|exact"};
// A flag: without a value name, TakesValue() is false. The rows of import and diff both take this
// constant and the next, so a new spelling reaches both at once.
constexpr OptionSpec kLiteral{"--literal"};
constexpr OptionSpec kDefaultIsUnnamed{"--default-is-unnamed"};

// The outer braces are the std::array, the next its inner array, the innermost one OptionSpec. The
// size must match the rows: one too large would add a row with an empty name, which FindIn() would
// match against an empty argument.
constexpr std::array<OptionSpec, 1> kInitOptions{{{"--empty"}}};
constexpr std::array<OptionSpec, 3> kImportOptions{{kLiteral, kDefaultIsUnnamed, {"--dry-run"}}};
constexpr std::array<OptionSpec, 2> kQueryOptions{{{"--recursive"}, {"--value", "NAME"}}};
// --value sits within --from, so the synopsis nests it: [--from KEY [--value NAME]]. The
// designated initializers leave the fields they skip at their defaults.
constexpr std::array<OptionSpec, 7> kFindOptions{
    {{"--keys"},
     {"--values"},
     {"--data"},
     {"--whole"},
     {.name = "--ignore-case", .alias = "-i"},
     {"--from", "KEY"},
     {.name = "--value", .valueName = "NAME", .within = "--from"}}};
// The within fields shape the help text; FindOption() finds --type and --data whether or not
// --value was given.
constexpr std::array<OptionSpec, 3> kAddOptions{
    {{"--value", "NAME"},
     {.name = "--type", .valueName = "TYPE", .within = "--value"},
     {.name = "--data", .valueName = "DATA", .repeatable = true, .within = "--value"}}};
constexpr std::array<OptionSpec, 1> kDeleteOptions{{{"--value", "NAME"}}};
constexpr std::array<OptionSpec, 1> kExportOptions{{kFormat}};
constexpr std::array<OptionSpec, 1> kRenameOptions{{{"--value", "NAME"}}};
// Here -o is the option's name, not an alias, so help shows it as [-o FILE].
constexpr std::array<OptionSpec, 6> kDiffOptions{
    {kFormat, {"-o", "FILE"}, {"--key", "KEY"}, {"--summary"}, kLiteral, kDefaultIsUnnamed}};
constexpr std::array<OptionSpec, 7> kGenerateOptions{{{"--seed", "N"},
                                                      {"--keys", "N"},
                                                      {"--values", "N"},
                                                      {"--depth", "N"},
                                                      {"--fan-out", "N"},
                                                      {"--wide", "N"},
                                                      {"--full", "N"}}};

// A row holds a view of its option array, not a copy, so those arrays need static storage. The
// operands text feeds both --help and OperandCount(): each word in it means one operand, and a
// descriptive phrase there would change the count. copy and backup pass an empty span, so
// FindOption() gives null for whatever they are asked.
constexpr std::array kCommands{
    CommandSpec{"init", "", "create the device file, filled with the factory registry or empty",
                kInitOptions, RunInit},
    CommandSpec{"import", "FILE",
                "load a .reg file, all or nothing; --dry-run: tell what it would change, write "
                "nothing",
                kImportOptions, RunImport},
    CommandSpec{"query", "KEY",
                "print a key's values and subkeys (with --recursive, the whole subtree), or one "
                "value",
                kQueryOptions, RunQuery},
    CommandSpec{"find", "TEXT",
                "print each match of Find Next, in order, to the end; exit 0 matched, 1 none, "
                "2 error",
                kFindOptions, RunFind},
    CommandSpec{"add", "KEY", "create a key (and the keys on the way), or set one of its values",
                kAddOptions, RunAdd},
    CommandSpec{"delete", "KEY", "delete a key with its whole subtree, or one of its values",
                kDeleteOptions, RunDelete},
    CommandSpec{"copy",
                "SRC DST",
                "copy a key with its whole subtree to the new key DST (not inside SRC), in one "
                "change",
                {},
                RunCopy},
    CommandSpec{"rename", "KEY NEWNAME",
                "rename a key, or with --value its value NAME, as the editor does", kRenameOptions,
                RunRename},
    CommandSpec{"generate", "KEY", "write a seeded synthetic registry below KEY", kGenerateOptions,
                RunGenerate},
    CommandSpec{"export", "KEY FILE",
                "write KEY with its subtree (\\ for all) to a .reg file; remote by default",
                kExportOptions, RunExport},
    CommandSpec{"backup",
                "FILE",
                "copy the device file as one state of it, even while another program changes it",
                {},
                RunBackup},
    CommandSpec{"diff", "A B",
                "write the .reg file that turns registry A into B (each a registry file or a "
                ".reg file); remote by default",
                kDiffOptions, RunDiff},
};

// -f takes a value and the other two are flags, which decides where they are printed:
// ProgramSynopsis() shows -f, PrintHelp() the flags.
constexpr std::array<OptionSpec, 3> kGeneralOptions{
    {{"-f", "FILE"}, {.name = "--help", .alias = "-h"}, {"--version"}}};

const OptionSpec* FindIn(std::span<const OptionSpec> options, std::string_view option) {
    for (const OptionSpec& known : options) {
        // An option without an alias holds an empty one, so without the emptiness test an empty
        // argument would match the first such option.
        if (known.name == option || (!known.alias.empty() && known.alias == option)) {
            return &known;
        }
    }
    return nullptr;
}

// "[--value NAME [--type TYPE] [--data DATA]...]": the option, then those shown within it.
void AppendOption(std::string& text, const OptionSpec& option,
                  std::span<const OptionSpec> options) {
    text += " [";
    if (!option.alias.empty()) {
        text += option.alias;
        text += '|';
    }
    text += option.name;
    if (option.TakesValue()) {
        text += ' ';
        text += option.valueName;
    }
    // Inner options are found by the outer one's name, not its alias, and may hold others in turn.
    // One whose within matches no name in the row shows nowhere in the help, since Synopsis()
    // skips it too.
    for (const OptionSpec& inner : options) {
        if (inner.within == option.name) {
            AppendOption(text, inner, options);
        }
    }
    text += ']';
    // The dots follow the closing bracket, so they cover the option together with what is nested
    // in it.
    if (option.repeatable) {
        text += "...";
    }
}

}  // namespace

const OptionSpec* CommandSpec::FindOption(std::string_view option) const {
    return FindIn(options, option);
}

std::size_t CommandSpec::OperandCount() const {
    std::size_t count = 0;
    bool inName = false;
    for (const char c : operands) {
        // Counts the first letter of each word: in "KEY FILE" the K and the F add 1 each and the
        // space between them clears inName, which gives 2. Repeated spaces add nothing, and an
        // empty text gives 0.
        count += c != ' ' && !inName ? 1 : 0;
        inName = c != ' ';
    }
    return count;
}

std::string CommandSpec::Synopsis() const {
    std::string text(name);
    if (!operands.empty()) {
        text += ' ';
        text += operands;
    }
    for (const OptionSpec& option : options) {
        // Nested options are left to AppendOption(), which prints them inside their outer option;
        // without this test they would show twice.
        if (option.within.empty()) {
            AppendOption(text, option, options);
        }
    }
    return text;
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

std::span<const OptionSpec> GeneralOptions() {
    return kGeneralOptions;
}

const OptionSpec* FindGeneralOption(std::string_view option) {
    return FindIn(kGeneralOptions, option);
}

std::string ProgramSynopsis() {
    std::string text = "regtool";
    for (const OptionSpec& option : kGeneralOptions) {
        if (option.TakesValue()) {
            // No general option lies within another, so there is no list to search for inner ones.
            AppendOption(text, option, {});
        }
    }
    return text;
}

}  // namespace zubrel::regtool
