// Parsing regtool's command line against the command table.
#include "invocation.h"

namespace zubrel::regtool {

// Turns the argument list into an Invocation in one pass from left to right. ParseCommandLine
// sorts each argument into a general option, an option of the command, the command word or an
// operand, and the two Take helpers read an option with its value, moving the shared index past an
// argument they use up. Options are looked up in the spec of the command, so the command must come
// before its own options. The first error ends the pass, and its text is returned beside whatever
// was read until then. Value and Values read the resulting map afterwards.
const std::string* Invocation::Value(std::string_view option) const {
    const auto found = options.find(option);
    if (found == options.end() || found->second.empty()) {
        return nullptr;
    }
    return &found->second.back();
}

std::span<const std::string> Invocation::Values(std::string_view option) const {
    const auto found = options.find(option);
    if (found == options.end()) {
        return {};
    }
    return found->second;
}

namespace {

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Reads the option at args[*index] (and its value, which may be the next argument).
std::string TakeOption(std::span<const std::string_view> args, std::size_t* index,
                       Invocation& invocation) {
    const std::string_view arg = args[*index];
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const CommandSpec& command = *invocation.command;
    const OptionSpec* known = command.FindOption(name);
    if (known == nullptr) {
        return std::string(command.name) + ": unknown option " + Quoted(name);
    }
    // Has must be asked before operator[] below, which creates the entry and would make a first
    // use look like a second.
    if (invocation.Has(known->name) && !known->repeatable) {
        return std::string(command.name) + ": option " + Quoted(name) + " given twice";
    }
    std::vector<std::string>& values = invocation.options[std::string(known->name)];
    // A flag keeps the empty list just made: Has then finds it, while Value gives null.
    if (!known->TakesValue()) {
        if (equals != std::string_view::npos) {
            return std::string(command.name) + ": option " + Quoted(name) + " takes no value";
        }
        return {};
    }
    if (equals != std::string_view::npos) {
        values.emplace_back(arg.substr(equals + 1));
    } else if (*index + 1 < args.size()) {
        // The next argument is taken whatever it looks like, even with a leading dash. Advancing
        // the index keeps the caller's loop from reading it again.
        values.emplace_back(args[++*index]);
    } else {
        return std::string(command.name) + ": option " + Quoted(name) + " needs a value";
    }
    return {};
}

// Reads the general option at args[*index]: -f FILE, --help or --version.
std::string TakeGeneralOption(const OptionSpec& option, std::span<const std::string_view> args,
                              std::size_t* index, Invocation& invocation) {
    if (option.name == "--help") {
        invocation.help = true;
    } else if (option.name == "--version") {
        invocation.version = true;
    } else if (*index + 1 == args.size()) {
        return "option " + Quoted(option.name) + " needs a file";
    } else if (invocation.file) {
        return "option " + Quoted(option.name) + " given twice";
    } else if (args[*index + 1] == "-") {
        // A registry file is opened by name, never read from a stream.
        return "option " + Quoted(option.name) + " needs a file, not - (./- for one named -)";
    } else {
        invocation.file = std::string(args[++*index]);
    }
    return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string_view> args) {
    ParsedCommandLine parsed;
    Invocation& invocation = parsed.invocation;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string_view arg = args[i];
        // A lone - does not count as an option, and after -- nothing does.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        const OptionSpec* general = isOption ? FindGeneralOption(arg) : nullptr;
        if (general != nullptr) {
            parsed.error = TakeGeneralOption(*general, args, &i, invocation);
        } else if (isOption && arg == "--") {
            optionsEnded = true;
        } else if (isOption && invocation.command != nullptr &&
                   (arg.starts_with("--") ||
                    invocation.command->FindOption(arg.substr(0, arg.find('='))) != nullptr)) {
            // Once a command is known, a word starting with -- comes here even if the command
            // lacks it, so the error carries the command's name; a single-dash word comes only if
            // the command has it.
            parsed.error = TakeOption(args, &i, invocation);
        } else if (isOption) {
            parsed.error = "unknown option " + Quoted(arg);
        } else if (invocation.command == nullptr) {
            invocation.command = FindCommand(arg);
            if (invocation.command == nullptr) {
                parsed.error = "unknown command " + Quoted(arg);
            }
        } else {
            invocation.operands.emplace_back(arg);
        }
    }
    // Help and version need no command or operands, so they skip the checks below. An error found
    // after --help is returned beside the flag.
    if (!parsed.error.empty() || invocation.help || invocation.version) {
        return parsed;
    }
    if (invocation.command == nullptr) {
        parsed.error = "no command given";
    } else if (invocation.operands.size() != invocation.command->OperandCount()) {
        parsed.error = "usage: " + ProgramSynopsis() + " " + invocation.command->Synopsis();
    }
    return parsed;
}

}  // namespace zubrel::regtool
