// regtool find as a user runs it: the lines of its matches, start keys and values in any letter
// case, exit statuses as grep's, and the keys whose lists the search could not read whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using Args = std::vector<std::string>;

// Gives the plain tests and, through RegtoolFindLinesTest, the table of searches the same small
// tree, built anew for each test.
class RegtoolFindTest : public ::testing::Test {
  protected:
    // HKLM\T holds, in enumeration order (newest first), the values q"b, "" and Name, then the
    // subkey Sub with Deep below it.
    void SetUp() override {
        // Later adds are listed earlier, so the values go in as Name, "" and q"b to be enumerated
        // the other way round. Adding Deep makes T and Sub on the way. The name q"b is there for
        // the quoting of output, and %x% shows that data is searched unexpanded.
        for (const Args& args : {Args{"init", "--empty"},
                                 Args{"add", "HKLM\\T\\Sub\\Deep", "--value", "Level", "--type",
                                      "REG_DWORD", "--data", "3"},
                                 Args{"add", "HKLM\\T", "--value", "Name", "--data", "find me"},
                                 Args{"add", "HKLM\\T", "--value", "", "--data", "unnamed"},
                                 Args{"add", "HKLM\\T", "--value", "q\"b", "--type",
                                      "REG_EXPAND_SZ", "--data", "%x%"}}) {
            const RegtoolResult result = m_tool.Run(args);
            // Stops before the test body and shows stderr, as a missing item would otherwise turn
            // up only as a puzzling difference in the matches.
            ASSERT_EQ(result.exitCode, 0) << result.err;
        }
    }

    RegtoolRunner m_tool;
};

// Holds only the matches expected; exit status 0 and an empty stderr hold for the whole table and
// are checked in the test body.
struct FindCase {
    Args args;  // after "find"
    std::string out;
};

// Takes SetUp from RegtoolFindTest and adds the parameter through WithParamInterface. The base
// stays free of parameters, so TEST_F can use it too.
class RegtoolFindLinesTest : public RegtoolFindTest,
                             public ::testing::WithParamInterface<FindCase> {};

TEST_P(RegtoolFindLinesTest, PrintsEachMatchInOrderAndExitsZero) {
    // The command name is put in front here, so the case {"find"} runs "find find" and searches
    // for the text "find".
    Args args{"find"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RegtoolResult result = m_tool.Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, "");
}

// With no kind option, key names, value names and data are all searched: "e" finds "" by its data
// "unnamed", Name and Level by name, and the key Deep. The empty text matches everything, which
// makes it fit for checking order. A search begins after its start: from T\Sub it prints Deep and
// Level but not Sub, and from the value "" it goes on with Name. Root keys are not matches
// themselves, so "T" from "\" prints only HKLM\T although HKEY_CURRENT_USER holds a T. Quotes
// inside names are printed with a backslash.
INSTANTIATE_TEST_SUITE_P(
    Searches, RegtoolFindLinesTest,
    ::testing::Values(
        FindCase{{"find"}, "[HKEY_LOCAL_MACHINE\\T] \"Name\"\n"},
        FindCase{{"", "--keys"},
                 "[HKEY_LOCAL_MACHINE\\T]\n[HKEY_LOCAL_MACHINE\\T\\Sub]\n"
                 "[HKEY_LOCAL_MACHINE\\T\\Sub\\Deep]\n"},
        FindCase{
            {"", "--values", "--data"},
            "[HKEY_LOCAL_MACHINE\\T] \"q\\\"b\"\n[HKEY_LOCAL_MACHINE\\T] \"\"\n"
            "[HKEY_LOCAL_MACHINE\\T] \"Name\"\n[HKEY_LOCAL_MACHINE\\T\\Sub\\Deep] \"Level\"\n"},
        FindCase{{"%x%", "--data"}, "[HKEY_LOCAL_MACHINE\\T] \"q\\\"b\"\n"},
        FindCase{{"FIND ME", "--whole"}, "[HKEY_LOCAL_MACHINE\\T] \"Name\"\n"},
        FindCase{{"e"},
                 "[HKEY_LOCAL_MACHINE\\T] \"\"\n[HKEY_LOCAL_MACHINE\\T] \"Name\"\n"
                 "[HKEY_LOCAL_MACHINE\\T\\Sub\\Deep]\n"
                 "[HKEY_LOCAL_MACHINE\\T\\Sub\\Deep] \"Level\"\n"},
        // The start in any letter case is the key the registry holds.
        FindCase{
            {"", "--from", "hklm\\t\\sub"},
            "[HKEY_LOCAL_MACHINE\\T\\Sub\\Deep]\n[HKEY_LOCAL_MACHINE\\T\\Sub\\Deep] \"Level\"\n"},
        FindCase{
            {"", "--values", "--from", "HKLM\\T", "--value", ""},
            "[HKEY_LOCAL_MACHINE\\T] \"Name\"\n[HKEY_LOCAL_MACHINE\\T\\Sub\\Deep] \"Level\"\n"},
        FindCase{{"", "--values", "--from", "\\HKEY_LOCAL_MACHINE\\T", "--value", "Q\"B"},
                 "[HKEY_LOCAL_MACHINE\\T] \"\"\n[HKEY_LOCAL_MACHINE\\T] \"Name\"\n"
                 "[HKEY_LOCAL_MACHINE\\T\\Sub\\Deep] \"Level\"\n"},
        FindCase{{"T", "--keys", "--from", "\\"}, "[HKEY_LOCAL_MACHINE\\T]\n"},
        FindCase{{"FIND", "-i"}, "[HKEY_LOCAL_MACHINE\\T] \"Name\"\n"},
        FindCase{{"sUB", "-i", "--keys"}, "[HKEY_LOCAL_MACHINE\\T\\Sub]\n"}));

// "FIND ME" matches "find me" in the table above even without the option, so plain letters do not
// show what it adds. É against é does: the same search must match with --ignore-case and fail
// without it.
TEST_F(RegtoolFindTest, IgnoreCaseFoldsLettersAsTheRegistryDoes) {
    ASSERT_EQ(
        m_tool.Run({"add", "HKCU\\Saison", "--value", "Temps", "--data", "un été chaud"}).exitCode,
        0);
    const RegtoolResult folded = m_tool.Run({"find", "ÉTÉ", "--ignore-case", "--data"});
    EXPECT_EQ(folded.exitCode, 0) << folded.err;
    EXPECT_EQ(folded.out, "[HKEY_CURRENT_USER\\Saison] \"Temps\"\n");
    // The same text without the option must exit 1, nothing found, rather than 2, an error.
    const RegtoolResult exact = m_tool.Run({"find", "ÉTÉ", "--data"});
    EXPECT_EQ(exact.exitCode, 1);
    EXPECT_EQ(exact.out, "");
}

// Three ways to match nothing: the text occurs nowhere; it occurs only in the name of the start
// key, which is not searched; or it is part of "find me" but not the whole of it.
TEST_F(RegtoolFindTest, NothingFoundExitsOneAndPrintsNothing) {
    for (const Args& args : {Args{"find", "absent"}, Args{"find", "T", "--from", "HKLM\\T"},
                             Args{"find", "find", "--whole"}}) {
        const RegtoolResult result = m_tool.Run(args);
        EXPECT_EQ(result.exitCode, 1) << args[1];
        EXPECT_EQ(result.out, "");
        // An empty stderr matters as much as the status, since scripts read 1 as a plain "no
        // match" and not as a failure.
        EXPECT_EQ(result.err, "");
    }
}

// A missing start is an error and not an empty result, so it exits 2. The message must name what
// was missing: the key with its root written out, or the value in quotes.
TEST_F(RegtoolFindTest, StartThatIsNotThereExitsTwo) {
    // std::pair deduces const char* for both literals, so messages of different lengths can share
    // one list.
    for (const auto& [args, message] :
         {std::pair{Args{"find", "", "--from", "HKLM\\T\\Absent"}, "HKEY_LOCAL_MACHINE\\T\\Absent"},
          std::pair{Args{"find", "", "--from", "HKLM\\T", "--value", "Absent"}, "\"Absent\""}}) {
        const RegtoolResult result = m_tool.Run(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }
}

// Writes to /dev/full fail for lack of space. The empty text matches every item, so there is
// output to lose, and the failed write must turn the status from 0 into 2.
TEST_F(RegtoolFindTest, OutputThatCannotBeWrittenExitsTwo) {
    // RunRaw passes the arguments as they are, so -f is given here.
    const RegtoolResult result =
        m_tool.RunRaw({"-f", m_tool.DeviceFile().string(), "find", ""}, std::nullopt, "/dev/full");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("cannot write"), std::string::npos) << result.err;
}

// A value over 4096 bytes, or a name over 259 characters, is searched like any other: the
// values after it are found and nothing is said on stderr.
TEST_F(RegtoolFindTest, BigValuesAndLongNamesAreSearchedAndEndNoList) {
    const std::string longName(300, 'n');
    // Each key's small value is added first and so is listed after the big ones: After is reached
    // only if the search gets past Text and Blob, and Later only past the 300-character name. Blob
    // is 5000 bytes, from 10000 hex digits.
    for (const Args& args :
         {Args{"add", "HKLM\\Big", "--value", "After", "--data", "found"},
          Args{"add", "HKLM\\Big", "--value", "Blob", "--type", "REG_BINARY", "--data",
               std::string(2 * 5000, 'a')},
          Args{"add", "HKLM\\Big", "--value", "Text", "--data", std::string(3000, 'x') + "needle"},
          Args{"add", "HKLM\\Big", "--value", "Before", "--data", "seen"},
          Args{"add", "HKLM\\Named", "--value", "Later", "--data", "x"},
          Args{"add", "HKLM\\Named", "--value", longName, "--data", "x"}}) {
        ASSERT_EQ(m_tool.Run(args).exitCode, 0);
    }
    const RegtoolResult result = m_tool.Run({"find", "", "--values"});
    EXPECT_EQ(result.exitCode, 0);
    // Looks for one unbroken run of lines instead of the whole output, because the values of T
    // from SetUp are printed as well. Named is newer than Big and comes first.
    EXPECT_NE(result.out.find("[HKEY_LOCAL_MACHINE\\Named] \"" + longName +
                              "\"\n[HKEY_LOCAL_MACHINE\\Named] \"Later\"\n"
                              "[HKEY_LOCAL_MACHINE\\Big] \"Before\"\n[HKEY_LOCAL_MACHINE\\Big] "
                              "\"Text\"\n[HKEY_LOCAL_MACHINE\\Big] \"Blob\"\n"
                              "[HKEY_LOCAL_MACHINE\\Big] \"After\"\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "");

    // The word stands behind 3000 other characters, so it is found only when the data is searched
    // to its end.
    const RegtoolResult data = m_tool.Run({"find", "needle", "--data"});
    EXPECT_EQ(data.exitCode, 0);
    EXPECT_EQ(data.out, "[HKEY_LOCAL_MACHINE\\Big] \"Text\"\n");
}

// Each line is refused before a device file is made: the runner has had no init, and the file must
// still be absent afterwards. The texts looked for are pieces of stderr that tell one refusal from
// another.
TEST(RegtoolFindUsageTest, BadCommandLinesExitTwoAndTouchNothing) {
    for (const auto& [args, message] :
         {std::pair{Args{"find"}, "usage: regtool [-f FILE] find TEXT"},
          std::pair{Args{"find", "x", "--value", "v"}, "--value needs --from"},
          std::pair{Args{"find", "x", "--from", "HKXX\\Software"}, "names no root key"},
          std::pair{Args{"find", "x", "--from", "\\", "--value", "v"}, "holds no values"},
          std::pair{Args{"find", "\xff"}, "not UTF-8"},
          std::pair{Args{"find", "x", "--whole=yes"}, "takes no value"}}) {
        const RegtoolRunner tool;
        const RegtoolResult result = tool.Run(args);
        EXPECT_EQ(result.exitCode, 2) << message;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(tool.DeviceFile()));
    }
}

// Users and scripts rely on this wording, so the synopsis is matched as a whole line piece, and
// the statuses it promises are those the tests above check.
TEST(RegtoolFindHelpTest, HelpGivesTheCommandAndItsExitStatus) {
    const RegtoolRunner tool;
    const RegtoolResult result = tool.Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("  find TEXT [--keys] [--values] [--data] [--whole] "
                              "[-i|--ignore-case] [--from KEY [--value NAME]]"),
              std::string::npos);
    EXPECT_NE(result.out.find("find uses them as grep does: 0 when something matched, 1 when "
                              "nothing did, 2 on an error\nor a usage error."),
              std::string::npos)
        << result.out;
}

}  // namespace
}  // namespace zubrel::tools::testing
