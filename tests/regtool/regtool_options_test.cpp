// regtool's command line as a whole: --version, the usage each command gives matching what
// --help shows for it, and "-" for standard input or output where it may stand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using Args = std::vector<std::string>;

// What one command line prints and how it exits. Stderr is not compared, only shown when the exit
// status is wrong.
struct OutputCase {
    Args args;  // after "-f DEVICE"
    int exitCode;
    std::string out;
};

class RegtoolOutputTest : public ::testing::TestWithParam<OutputCase> {};

// The runner is made without init, so the version must be printed although no registry exists.
TEST_P(RegtoolOutputTest, PrintsExactlyThisAndExits) {
    const RegtoolRunner tool;
    const RegtoolResult result = tool.Run(GetParam().args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_EQ(result.out, GetParam().out);
}

const std::string kVersionLine =
    std::string("regtool (Zubrel Registry Editor) ") + ZUBREL_VERSION + "\n";

// --version wins even after a complete query command. Behind "--" it is an ordinary operand and no
// longer an option, so the query fails with 2 and prints nothing on standard output.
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
    // True only between the line "Commands:" and the next empty line, which keeps indented lines
    // of other sections, such as the options, out of the result.
    bool inCommands = false;
    while (std::getline(in, line)) {
        if (line == "Commands:") {
            inCommands = true;
        } else if (line.empty()) {
            inCommands = false;
        } else if (inCommands && line.starts_with("  ") && line[2] != ' ') {
            // Command lines are indented by exactly two spaces; a third space marks a continuation
            // and is passed over. For a line of just two spaces, line[2] is the string's
            // terminating null, which may be read. "  query KEY [--recursive]" is kept as "query
            // KEY [--recursive]".
            lines.push_back(line.substr(2));
        }
    }
    return lines;
}

// Provokes the usage message of each command that --help lists and compares it with the help line,
// so the two cannot drift apart.
TEST(RegtoolOptionTableTest, EveryCommandsUsageIsItsHelpLine) {
    const RegtoolRunner tool;
    const RegtoolResult help = tool.Run({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::vector<std::string> lines = SynopsisLines(help.out);
    // Without a lower bound, a changed heading would yield no lines and the loop below would pass
    // without checking anything.
    ASSERT_GE(lines.size(), 9u) << help.out;
    for (const std::string& line : lines) {
        // A command with no operands has no space in its line; find then gives npos and substr
        // returns the whole line.
        const std::string command = line.substr(0, line.find(' '));
        // More operands than any command takes.
        const RegtoolResult result = tool.Run({command, "a", "b", "c", "d"});
        EXPECT_EQ(result.exitCode, 2) << command;
        EXPECT_EQ(result.err,
                  "regtool: usage: regtool [-f FILE] " + line + "\nTry 'regtool --help'.\n");
    }
}

// Going from kRegA to kRegB changes v from "1" to "2" and adds w. The diff cases and kSummary rest
// on just these two differences, so the three constants must be changed together.
const std::string kRegA = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\T]\r\n\"v\"=\"1\"\r\n";
const std::string kRegB =
    "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\T]\r\n\"v\"=\"2\"\r\n\"w\"=dword:00000003\r\n";
const std::string kSummary =
    "changed [HKEY_LOCAL_MACHINE\\T]  values: 1 added, 1 changed, 0 removed\n";

// A case for a command that may take "-". The input is sent even where the command has no use for
// it, and is then empty.
struct InputCase {
    Args args;          // after "-f DEVICE"; a.reg and b.reg lie in the folder
    std::string input;  // standard input
    int exitCode;
    std::string out;
};

// Each case gets an empty registry with a.reg and b.reg beside it.
class RegtoolStandardStreamsTest : public ::testing::TestWithParam<InputCase> {
  protected:
    void SetUp() override {
        ASSERT_EQ(m_tool.Run({"init", "--empty"}).exitCode, 0);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before regtool reads it. Binary mode keeps the \r\n as written.
        std::ofstream(m_tool.File("a.reg"), std::ios::binary) << kRegA;
        std::ofstream(m_tool.File("b.reg"), std::ios::binary) << kRegB;
    }

    RegtoolRunner m_tool;
};

TEST_P(RegtoolStandardStreamsTest, DashIsStandardInputOrOutputWhereItMayStand) {
    Args args = GetParam().args;
    // The table cannot know the runner's folder, so names ending in .reg become paths in it here.
    // "-" and the options pass unchanged.
    for (std::string& arg : args) {
        if (arg.ends_with(".reg")) {
            arg = m_tool.File(arg).string();
        }
    }
    const RegtoolResult result = m_tool.RunWithInput(args, GetParam().input);
    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_EQ(result.out, GetParam().out);
    // No file named "-" is made where it runs.
    EXPECT_FALSE(std::filesystem::exists(m_tool.File("-")));
}

// The dry run of kRegB meets an empty registry, so its one key and two values all count as added.
// A diff that finds differences exits 1, which is no error, and either operand may be "-". Both at
// once are refused with 2, as one stream cannot supply two files, and so is a backup to "-". As
// regedit4, the diff writes only the values that a.reg lacks or holds differently.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RegtoolStandardStreamsTest,
    ::testing::Values(
        InputCase{{"import", "-"},
                  kRegA,
                  0,
                  "imported 1 keys and 1 values from standard input (0 warnings)\n"},
        InputCase{{"import", "-", "--dry-run"},
                  kRegB,
                  0,
                  "added   [HKEY_LOCAL_MACHINE\\T]  values: 2 added, 0 changed, 0 removed\n"
                  "dry run of standard input: keys 1 added, 0 changed, 0 removed; values 2 added, "
                  "0 changed, 0 removed (0 warnings); nothing written\n"},
        InputCase{{"diff", "-", "b.reg", "--summary"}, kRegA, 1, kSummary},
        InputCase{{"diff", "a.reg", "-", "--summary"}, kRegB, 1, kSummary},
        InputCase{{"diff", "a.reg", "b.reg", "--summary", "-o", "-"}, "", 1, kSummary},
        InputCase{{"diff", "a.reg", "b.reg", "--format", "regedit4", "-o", "-"},
                  "",
                  1,
                  "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\T]\r\n\"v\"=\"2\"\r\n"
                  "\"w\"=dword:00000003\r\n\r\n"},
        InputCase{{"diff", "-", "-"}, kRegA, 2, ""}, InputCase{{"backup", "-"}, "", 2, ""}));

// Uses RunRaw because -f is itself under test, once before the command and once after it. Both
// places must give the same message and leave no file named "-".
TEST_F(RegtoolStandardStreamsTest, DeviceFileIsNeverStandardInput) {
    for (const Args& args : {Args{"-f", "-", "query", "HKLM"}, Args{"init", "-f", "-"}}) {
        const RegtoolResult result = m_tool.RunRaw(args, std::nullopt);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err,
                  "regtool: option '-f' needs a file, not - (./- for one named -)\nTry 'regtool "
                  "--help'.\n");
        EXPECT_FALSE(std::filesystem::exists(m_tool.File("-")));
    }
}

TEST_F(RegtoolStandardStreamsTest, ImportFromStandardInputTellsItsLines) {
    const RegtoolResult result =
        m_tool.RunWithInput({"import", "-"}, "REGEDIT4\r\n\r\n[HKLM\\T]\r\nbroken\r\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("standard input:4: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("regtool: import: standard input: nothing imported"),
              std::string::npos)
        << result.err;
}

// Standard input has no file name to go by, yet the bytes of a registry must be read as one.
// Importing a.reg first puts kRegA's content into it, so the diff against b.reg gives the same
// kSummary as the text files do.
TEST_F(RegtoolStandardStreamsTest, DiffReadsARegistryFileFromStandardInput) {
    ASSERT_EQ(m_tool.Run({"import", m_tool.File("a.reg").string()}).exitCode, 0);
    std::ifstream in(m_tool.DeviceFile(), std::ios::binary);
    // The braces are needed: with parentheses this would declare a function.
    const std::string registry{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    const RegtoolResult result =
        m_tool.RunWithInput({"diff", "-", m_tool.File("b.reg").string(), "--summary"}, registry);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, kSummary);
}

}  // namespace
}  // namespace zubrel::tools::testing
