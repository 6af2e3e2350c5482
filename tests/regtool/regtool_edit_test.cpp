// regtool copy and rename as a user runs them: what each command line leaves in the registry,
// what it says and how it exits; a refusal changes nothing, and neither makes a device file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using Args = std::vector<std::string>;

// HKLM as the fixture makes it, newest first: A (value y, subkey B with value x), then Other.
const std::string kBefore =
    "[HKEY_LOCAL_MACHINE]\n"
    "[HKEY_LOCAL_MACHINE\\A]\n\"y\" REG_DWORD 0x00000005 (5)\n"
    "[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\" REG_SZ \"1\"\n"
    "[HKEY_LOCAL_MACHINE\\Other]\n";

// One command line and what it must leave behind. Standard output has no field, because the test
// body expects it empty for refusals and successes alike.
struct EditCase {
    Args args;
    int exitCode;
    std::string err;    // all of stderr
    std::string after;  // query HKLM --recursive afterwards
};

// Googletest builds a new fixture object for each parameter, so each case edits a registry of its
// own and the cases may run in any order.
class RegtoolEditTest : public ::testing::TestWithParam<EditCase> {
  protected:
    // The order of the adds fixes the order in kBefore, since the listing puts the newest key
    // first: Other is made first and so is listed last. Adding HKLM\A\B makes A on the way, and
    // the last add only gives the existing A its value y.
    void SetUp() override {
        for (const Args& args :
             {Args{"init", "--empty"}, Args{"add", "HKLM\\Other"},
              Args{"add", "HKLM\\A\\B", "--value", "x", "--data", "1"},
              Args{"add", "HKLM\\A", "--value", "y", "--type", "REG_DWORD", "--data", "5"}}) {
            // A fatal failure in SetUp keeps the test body from running, so a case is not judged
            // against a registry that was only half built.
            ASSERT_EQ(m_tool.Run(args).exitCode, 0);
        }
    }

    RegtoolRunner m_tool;
};

// Runs the case's command, then reads the registry back with a second, separate run, so the state
// compared is what was stored and not what the first process held in memory.
TEST_P(RegtoolEditTest, LeavesTheRegistrySoAndSaysSo) {
    const RegtoolResult result = m_tool.Run(GetParam().args);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.out, "");
    // The listing covers HKLM alone. A case that copies into HKCU therefore expects kBefore here,
    // which shows that its source stayed as it was.
    EXPECT_EQ(m_tool.Run({"query", "HKLM", "--recursive"}).out, GetParam().after);
}

// Ends the messages of the cases that exit 2, where the command line itself is at fault. Those
// that exit 1 were refused by the registry's state or by a naming rule and end without this hint.
const std::string kTry = "\nTry 'regtool --help'.\n";

// Copying below Other can append to kBefore because Other is its last key. Renaming Other moves it
// to the top, as a renamed key counts as the newest. Names match in any letter case, so renaming A
// to "a" or value x to "x" clashes with the item itself, and the message shows the name as stored.
// With --value the new name may stand before or after the option: "Y --value X" and "--value X x"
// both rename the value found as X. The name of 256 letters is one over the limit of 255.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RegtoolEditTest,
    ::testing::Values(
        // The copy is the newest key, with the source's items in the source's order.
        EditCase{{"copy", "HKLM\\A", "HKLM\\Other\\Copy"},
                 0,
                 "",
                 kBefore + "[HKEY_LOCAL_MACHINE\\Other\\Copy]\n\"y\" REG_DWORD 0x00000005 (5)\n"
                           "[HKEY_LOCAL_MACHINE\\Other\\Copy\\B]\n\"x\" REG_SZ \"1\"\n"},
        EditCase{{"copy", "hklm\\a\\b", "HKCU\\B"}, 0, "", kBefore},
        EditCase{{"copy", "HKLM\\A", "HKLM\\other"},
                 1,
                 "regtool: copy: HKEY_LOCAL_MACHINE\\other: a key of that name exists already\n",
                 kBefore},
        EditCase{{"copy", "HKLM\\A", "hklm\\a\\B\\C"},
                 2,
                 "regtool: copy: HKEY_LOCAL_MACHINE\\a\\B\\C lies inside HKEY_LOCAL_MACHINE\\A; a "
                 "key cannot be copied into its own subtree" +
                     kTry,
                 kBefore},
        EditCase{{"copy", "HKLM\\Absent", "HKLM\\New"},
                 1,
                 "regtool: copy: HKEY_LOCAL_MACHINE\\Absent: not found (2)\n",
                 kBefore},
        EditCase{{"copy", "HKLM\\A", "HKLM\\Absent\\New"},
                 1,
                 "regtool: copy: HKEY_LOCAL_MACHINE\\Absent: not found (2)\n",
                 kBefore},
        EditCase{{"copy", "HKLM\\A", "HKCU"},
                 2,
                 "regtool: copy: 'HKCU' is a root key, which always exists; name a new key below "
                 "one" +
                     kTry,
                 kBefore},
        EditCase{{"rename", "HKLM\\Other", "Renamed"},
                 0,
                 "",
                 "[HKEY_LOCAL_MACHINE]\n[HKEY_LOCAL_MACHINE\\Renamed]\n"
                 "[HKEY_LOCAL_MACHINE\\A]\n\"y\" REG_DWORD 0x00000005 (5)\n"
                 "[HKEY_LOCAL_MACHINE\\A\\B]\n\"x\" REG_SZ \"1\"\n"},
        // The editor's refusals, in its words.
        EditCase{{"rename", "HKLM\\A", "OTHER"},
                 1,
                 "regtool: rename: Cannot rename A:  The specified key name already exists. Type "
                 "another name and try again.\n",
                 kBefore},
        EditCase{{"rename", "hklm\\a", "a"},
                 1,
                 "regtool: rename: Cannot rename A:  The specified key name already exists. Type "
                 "another name and try again.\n",
                 kBefore},
        EditCase{{"rename", "HKLM\\A", "x\\y"},
                 1,
                 "regtool: rename: Cannot rename A:  A key name cannot contain a backslash. Type "
                 "another name and try again.\n",
                 kBefore},
        EditCase{{"rename", "HKLM\\A", std::string(256, 'n')},
                 1,
                 "regtool: rename: Cannot rename A:  The new name is longer than 255 characters. "
                 "Type a shorter name and try again.\n",
                 kBefore},
        EditCase{{"rename", "HKLM", "x"},
                 1,
                 "regtool: rename: HKEY_LOCAL_MACHINE: a root key cannot be renamed\n",
                 kBefore},
        EditCase{{"rename", "HKLM\\A\\B", "Y", "--value", "X"},
                 0,
                 "",
                 "[HKEY_LOCAL_MACHINE]\n[HKEY_LOCAL_MACHINE\\A]\n\"y\" REG_DWORD 0x00000005 (5)\n"
                 "[HKEY_LOCAL_MACHINE\\A\\B]\n\"Y\" REG_SZ \"1\"\n[HKEY_LOCAL_MACHINE\\Other]\n"},
        EditCase{{"rename", "HKLM\\A\\B", "--value", "X", "x"},
                 1,
                 "regtool: rename: Cannot rename x:  The specified value name already exists. "
                 "Type another name and try again.\n",
                 kBefore},
        EditCase{{"rename", "HKLM\\A", "z", "--value", "absent"},
                 1,
                 "regtool: rename: HKEY_LOCAL_MACHINE\\A: value \"absent\": not found (2)\n",
                 kBefore}));

// Copies a key holding a large binary value and a value with a 300-character name, then compares
// the listings of both keys.
TEST(RegtoolCopyTest, CarriesValuesBeyondTheEditorsBuffersWhole) {
    const RegtoolRunner tool;
    // Two hex digits make one byte, so the argument is 100000 characters long and stays below the
    // 131072 that 128 KiB allow.
    const std::string bytes(2 * 50000, '7');  // 50000 bytes: one argument holds at most 128 KiB
    // The copy comes last because it can only carry the values that the source holds by then.
    for (const Args& args :
         {Args{"init", "--empty"},
          Args{"add", "HKLM\\Big", "--value", "Blob", "--type", "REG_BINARY", "--data", bytes},
          Args{"add", "HKLM\\Big", "--value", std::string(300, 'n')},
          Args{"copy", "HKLM\\Big", "HKLM\\Copy"}}) {
        const RegtoolResult result = tool.Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    const RegtoolResult original = tool.Run({"query", "HKLM\\Big"});
    const RegtoolResult copy = tool.Run({"query", "HKLM\\Copy"});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    // Guards the comparison below: two listings cut short in the same way would be equal. 50000
    // bytes printed in hex with separators come to about three characters each, so a whole listing
    // exceeds 150000.
    EXPECT_GT(copy.out.size(), 150000u);
    // The first line names the key and so differs between the two. The comparison starts at the
    // first newline, which leaves the values with their order, types and data.
    EXPECT_EQ(copy.out.substr(copy.out.find('\n')), original.out.substr(original.out.find('\n')));
}

// No init runs here, so each command meets a device file that does not exist and must fail without
// creating it.
TEST(RegtoolEditDeviceFileTest, CopyAndRenameMakeNoDeviceFile) {
    for (const Args& args :
         {Args{"copy", "HKLM\\A", "HKLM\\B"}, Args{"rename", "HKLM\\A", "B"},
          Args{"rename", "HKLM\\A", "b", "--value", "a"}, Args{"backup", "COPY"}}) {
        // A new runner for each command keeps a file left by one from being blamed on the next.
        const RegtoolRunner tool;
        Args inFolder = args;
        // COPY is a placeholder: the runner's folder is known only once the runner exists, so the
        // real path is filled in here. For copy and rename this argument is a key and stays as it
        // is.
        if (inFolder[1] == "COPY") {
            inFolder[1] = tool.File("copy.db").string();
        }
        const RegtoolResult result = tool.Run(inFolder);
        EXPECT_EQ(result.exitCode, 1) << args[0];
        EXPECT_NE(result.err.find("no such device registry"), std::string::npos) << result.err;
        // The empty suffix checks the device file itself, the others the files that could appear
        // beside it.
        for (const char* side : {"", "-gen", "-wal", "-shm", "-journal"}) {
            EXPECT_FALSE(std::filesystem::exists(tool.DeviceFile().string() + side)) << side;
        }
        EXPECT_FALSE(std::filesystem::exists(tool.File("copy.db")));
    }
}

}  // namespace
}  // namespace zubrel::tools::testing
