// regtool's command line as a whole: --version, and the usage each command gives matching what
// --help shows for it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using Args = std::vector<std::string>;

// Checks the tool's command line from outside, by running it and comparing exit codes and text.
// The parameterised cases each run one argument list and compare the exit code and standard output
// exactly. The table test takes its commands from the --help output, so a command added there is
// checked without a change here.
struct OutputCase {
    Args args;  // after "-f DEVICE"
    int exitCode;
    std::string out;
};

class RegtoolOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(RegtoolOutputTest, PrintsExactlyThisAndExits) {
    const RegtoolRunner tool;
    const RegtoolResult result = tool.Run(GetParam().args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_EQ(result.out, GetParam().out);
}

const std::string kVersionLine =
    std::string("regtool (Zubrel Registry Editor) ") + ZUBREL_VERSION + "\n";

// --version counts even after a command and its operand, but after "--" it is an ordinary operand:
// that run ends with 2 and prints nothing on standard output.
INSTANTIATE_TEST_SUITE_P(Version, RegtoolOutputTest,
                         ::testing::Values(OutputCase{{"--version"}, 0, kVersionLine},
                                           OutputCase{
                                               {"query", "HKLM", "--version"}, 0, kVersionLine},
                                           OutputCase{{"query", "--", "--version"}, 2, ""}));

// The commands --help lists, each with its line ("query KEY [--recursive]").
std::vector<std::string> SynopsisLines(const std::string& help) {
    std::vector<std::string> lines;
    std::istringstream in(help);
    std::string line;
    bool inCommands = false;
    while (std::getline(in, line)) {
        if (line == "Commands:") {
            inCommands = true;
        } else if (line.empty()) {
            // An empty line ends the section, so indented lines of later sections are not taken
            // for commands.
            inCommands = false;
        } else if (inCommands && line.starts_with("  ") && line[2] != ' ') {
            // Only lines indented by exactly two blanks count; deeper ones are skipped. "  query
            // KEY" gives "query KEY".
            lines.push_back(line.substr(2));
        }
    }
    return lines;
}

TEST(RegtoolOptionTableTest, EveryCommandsUsageIsItsHelpLine) {
    const RegtoolRunner tool;
    const RegtoolResult help = tool.Run({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::vector<std::string> lines = SynopsisLines(help.out);
    // Without a minimum, a help text the parser finds nothing in would let the loop below pass
    // without checking anything.
    ASSERT_GE(lines.size(), 9u) << help.out;
    for (const std::string& line : lines) {
        // For a line without a blank, find gives npos and substr takes the whole line as the
        // command.
        const std::string command = line.substr(0, line.find(' '));
        // More operands than any command takes.
        const RegtoolResult result = tool.Run({command, "a", "b", "c", "d"});
        EXPECT_EQ(result.exitCode, 2) << command;
        // The expected message is built from the help line itself, so the two texts must agree
        // character for character.
        EXPECT_EQ(result.err,
                  "regtool: usage: regtool [-f FILE] " + line + "\nTry 'regtool --help'.\n");
    }
}

}  // namespace
}  // namespace zubrel::tools::testing
