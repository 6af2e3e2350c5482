// What the package gives a regtool user beside the program: the manual page names every option
// and command of --help, and the bash completion offers the commands, options and names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_output.h"
#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using testsupport::ManualText;
using testsupport::OptionsNamed;
using testsupport::ReadText;
using testsupport::RunCommandLine;

// Takes the options from the help text itself, so an option added there fails this test until the
// manual page has it. The commands are listed by hand and looked for in both texts.
TEST(RegtoolManualTest, NamesEveryOptionAndCommandOfHelp) {
    const RegtoolRunner tool;
    const RegtoolResult help = tool.Run({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::string page = ManualText(ReadText(ZUBREL_REGTOOL_MANUAL));
    ASSERT_NE(page, "");
    const std::set<std::string> options = OptionsNamed(help.out);
    // Guards the loop below, which would pass without a check if no options were recognised in the
    // help.
    ASSERT_GT(options.size(), 25u);
    for (const std::string& option : options) {
        EXPECT_NE(page.find(option), std::string::npos) << option;
    }
    // Each command must open a bold line of the page and an indented line of the help; a mention
    // in running text does not count.
    for (const char* command : {"init", "import", "query", "find", "add", "delete", "copy",
                                "rename", "generate", "export", "backup", "diff"}) {
        EXPECT_NE(page.find("\n.B " + std::string(command) + " "), std::string::npos) << command;
        EXPECT_NE(help.out.find("\n  " + std::string(command)), std::string::npos) << command;
    }
    for (const char* section : {".SH SYNOPSIS", ".SH EXIT STATUS", ".SH ENVIRONMENT", ".SH FILES",
                                ".SH EXAMPLES", "ZUBREL_REGISTRY", "XDG_DATA_HOME"}) {
        EXPECT_NE(page.find(section), std::string::npos) << section;
    }
    EXPECT_NE(page.find(std::string("Zubrel Registry Editor ") + ZUBREL_VERSION),
              std::string::npos);
}

// The words are bash source, so a backslash in a key is doubled for bash and again for C++: four
// in the literal reach the completion as one.
struct CompletionCase {
    std::string words;  // the command line so far, the word being completed last
    std::string offered;
};

class RegtoolCompletionTest : public ::testing::TestWithParam<CompletionCase> {};

// Sources the completion and calls its function as bash would on Tab, with COMP_CWORD pointing at
// the last word, then prints what it left in COMPREPLY joined by spaces.
TEST_P(RegtoolCompletionTest, OffersWhatFitsTheWord) {
    // The words are given as bash words; the completion finds regtool on PATH, as installed.
    const std::string script = "source '" ZUBREL_REGTOOL_COMPLETION "'; COMP_WORDS=(" +
                               GetParam().words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _regtool; "
                               "printf '%s\\n' \"${COMPREPLY[*]}\"";
    // The folder of the built program, without the slash; it goes to the front of PATH so that
    // this regtool is found before an installed one.
    const std::string folder =
        std::string(ZUBREL_REGTOOL_PATH).substr(0, std::string(ZUBREL_REGTOOL_PATH).rfind('/'));
    // The quoted 'EOF' keeps the outer shell from expanding the script, so variables such as
    // COMP_WORDS and COMPREPLY are left for the inner bash.
    const testsupport::CommandOutput result = RunCommandLine(
        "PATH='" + folder + "':\"$PATH\" bash -c \"$(cat <<'EOF'\n" + script + "\nEOF\n)\"");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, GetParam().offered + "\n") << GetParam().words;
}

// Offers follow the context: "re" gives rename as a command but formats after --format. Several
// offers must come in exactly the order given, since the joined line is compared whole.
INSTANTIATE_TEST_SUITE_P(
    Words, RegtoolCompletionTest,
    ::testing::Values(
        CompletionCase{"regtool qu", "query"}, CompletionCase{"regtool -f x.db re", "rename"},
        CompletionCase{"regtool b", "backup"}, CompletionCase{"regtool -", "-f --help --version"},
        CompletionCase{"regtool find x --ig", "--ignore-case"},
        CompletionCase{"regtool query HKLM --", "--recursive --value --help --version"},
        CompletionCase{"regtool diff a b --format re", "remote regedit5 regedit4"},
        CompletionCase{"regtool add HKLM --value v --type REG_M", "REG_MULTI_SZ"},
        CompletionCase{"regtool query HKEY_C", "HKEY_CLASSES_ROOT HKEY_CURRENT_USER"},
        CompletionCase{"regtool copy HKLM\\\\A HKC", "HKCR HKCU"}));

}  // namespace
}  // namespace zubrel::tools::testing
