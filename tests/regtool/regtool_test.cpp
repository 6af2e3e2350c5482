// regtool as a user runs it: exit statuses, usage errors, the output lines of each value type,
// key forms, order and recursion of query, import all or nothing, generate, the device file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using Args = std::vector<std::string>;

// Gives each test a registry file of its own. The suites for value lines, key forms and failures
// derive from it, so their cases start from an empty registry too and never meet each other's
// keys.
class RegtoolTest : public ::testing::Test {
  protected:
    // init refuses a file that exists, so this passes only where the runner starts without one. A
    // fatal failure in SetUp also keeps the test body from running against a missing registry.
    void SetUp() override { ASSERT_EQ(m_tool.Run({"init", "--empty"}).exitCode, 0); }

    // Runs and expects success, giving stdout.
    std::string Ok(const Args& args) {
        const RegtoolResult result = m_tool.Run(args);
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failed
        // command the test goes on with whatever stdout held, and stderr is in the report.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    void WriteFile(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
        // statement, so the file is complete before regtool opens it.
        std::ofstream(m_tool.File(name), std::ios::binary) << bytes;
    }

    // Run names the device file itself, which is why a further -f counts as given twice. Tests
    // that need another file, or none named, call RunRaw.
    RegtoolRunner m_tool;
};

struct UsageCase {
    Args args;
    std::string message;  // a piece of what stderr says
};

// Does not derive from RegtoolTest: its SetUp would create the device file whose absence the test
// checks.
class RegtoolUsageTest : public ::testing::TestWithParam<UsageCase> {};

// Exit status 2 is kept for a wrong command line, while 1 means that a well-formed command failed.
// Commands such as add create a missing registry file, so the absent file shows that the arguments
// were refused before any file was opened.
TEST_P(RegtoolUsageTest, ExitsWithTwoAndTouchesNothing) {
    const RegtoolRunner tool;
    const RegtoolResult result = tool.Run(GetParam().args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(tool.DeviceFile()));
}

// Several cases sit on a boundary. 0x100000000 and 4294967296 are 2^32, one more than 32 bits
// hold. For --keys, 4294967295 still reads as a number and is refused by the limit ("at most"),
// while 4294967296 is refused as a number. The hex data 123 has an odd digit left over. In a\0\0b
// the backslash and zero separate strings, so an empty string lies between a and b, which a
// REG_MULTI_SZ cannot hold because an empty string ends its list.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RegtoolUsageTest,
    ::testing::Values(
        UsageCase{{}, "no command given"}, UsageCase{{"frobnicate"}, "unknown command"},
        UsageCase{{"query"}, "usage: regtool [-f FILE] query KEY"},
        UsageCase{{"query", "HKLM", "HKCU"}, "usage:"},
        UsageCase{{"query", "HKLM", "--deep"}, "unknown option '--deep'"},
        UsageCase{{"query", "HKLM", "--recursive=yes"}, "takes no value"},
        UsageCase{{"delete", "HKLM\\A", "--value"}, "needs a value"},
        UsageCase{{"delete", "HKLM\\A", "--value", "a", "--value", "b"}, "given twice"},
        UsageCase{{"-x", "query", "HKLM"}, "unknown option '-x'"},
        UsageCase{{"query", "HKEY_CURRENT_MACHINE\\Software"}, "names no root key"},
        UsageCase{{"query", "HKEY_USERS (not standard)"}, "names no root key"},
        UsageCase{{"add", "\\"}, "is not a key"}, UsageCase{{"delete", ""}, "is not a key"},
        UsageCase{{"add", "HKLM\\A", "--type", "REG_SZ"}, "need --value"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--type", "REG_TEXT"}, "unknown type"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--type", "0x100000000"}, "unknown type"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--type", "REG_DWORD"}, "one --data"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--type", "REG_DWORD", "--data", "0x1g"},
                  "not a number"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--type", "REG_DWORD", "--data", "4294967296"},
                  "not a number"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--type", "REG_DWORD", "--data", "-1"},
                  "not a number"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--type", "REG_BINARY", "--data", "0g"},
                  "not hex bytes"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--type", "REG_BINARY", "--data", "123"},
                  "not hex bytes"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--type", "REG_BINARY", "--data", "01,,02"},
                  "not hex bytes"},
        UsageCase{{"add", "HKLM\\A", "--value", "v", "--data", "a", "--data", "b"}, "one --data"},
        UsageCase{
            {"add", "HKLM\\A", "--value", "v", "--type", "REG_MULTI_SZ", "--data", "a\\0\\0b"},
            "cannot be empty"},
        UsageCase{{"add", "HKLM\\A", "--value", "\xff"}, "not UTF-8"},
        UsageCase{{"generate", "HKLM"}, "below the root"},
        UsageCase{{"generate", "HKLM\\G", "--keys", "ten"}, "takes a number"},
        UsageCase{{"generate", "HKLM\\G", "--keys", "5", "--wide", "10"}, "wide key"},
        UsageCase{{"generate", "HKLM\\G", "--depth", "0"}, "depth"},
        UsageCase{{"generate", "HKLM\\G", "--keys", "4294967295"}, "at most"},
        UsageCase{{"generate", "HKLM\\G", "--keys", "4294967296"}, "takes a number"},
        UsageCase{{"query", "HKLM", "-f"}, "needs a file"},
        UsageCase{{"query", "HKLM", "--value", "v", "--recursive"}, "takes no --recursive"},
        UsageCase{{"query", "\\", "--value", "v"}, "holds no values"},
        UsageCase{{"-f", "other.db", "query", "HKLM"}, "given twice"}));

struct ValueCase {
    // The first element is the value's name, since the fixed arguments end with --value; the type
    // and data options follow it.
    Args add;          // after "add HKLM\T --value"
    std::string line;  // what query prints for it
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one RegtoolTest already has.
class RegtoolValueTest : public RegtoolTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RegtoolValueTest, QueryPrintsTheValueLine) {
    Args add{"add", "HKLM\\T", "--value"};
    add.insert(add.end(), GetParam().add.begin(), GetParam().add.end());
    Ok(add);
    // The key is new and has this one value and no subkeys, so the whole output is known: the key
    // line, then the value line.
    EXPECT_EQ(Ok({"query", "HKLM\\T"}), "[HKEY_LOCAL_MACHINE\\T]\n" + GetParam().line + "\n");
}

// The cases fix how input forms map to output. Type 6 comes back by its name, while 0x20 has none
// and shows as 0x00000020 with hex data. The big-endian number 0x01020304 is stored highest byte
// first, hence 01,02,03,04. Hex data with commas may have single digits ("01, 2,ff"), and without
// commas is read in pairs ("0102FF"). Several --data of a REG_MULTI_SZ are joined after each is
// split: "a" and "b\0c" give three strings.
INSTANTIATE_TEST_SUITE_P(
    Types, RegtoolValueTest,
    ::testing::Values(
        ValueCase{{"Name", "--data", "hello"}, R"("Name" REG_SZ "hello")"},
        ValueCase{{"Name"}, R"("Name" REG_SZ "")"},
        ValueCase{{"", "--data", "unnamed"}, R"("" REG_SZ "unnamed")"},
        ValueCase{{"q\"b\\", "--data", "a \"b\" c:\\d\te\n"},
                  R"("q\"b\\" REG_SZ "a \"b\" c:\\d\te\n")"},
        ValueCase{{"Ελληνικά", "--data", "Данные é"}, R"("Ελληνικά" REG_SZ "Данные é")"},
        ValueCase{{"E", "--type", "REG_EXPAND_SZ", "--data", "%windir%\\x"},
                  R"("E" REG_EXPAND_SZ "%windir%\\x")"},
        ValueCase{{"L", "--type", "6", "--data", "link"}, R"("L" REG_LINK "link")"},
        ValueCase{{"D", "--type", "REG_DWORD", "--data", "42"}, R"("D" REG_DWORD 0x0000002a (42))"},
        ValueCase{{"D", "--type", "reg_dword", "--data", "0xFFFFFFFF"},
                  R"("D" REG_DWORD 0xffffffff (4294967295))"},
        ValueCase{{"B", "--type", "REG_DWORD_BIG_ENDIAN", "--data", "0x01020304"},
                  R"("B" REG_DWORD_BIG_ENDIAN hex:01,02,03,04)"},
        ValueCase{{"M", "--type", "REG_MULTI_SZ", "--data", "a\\0b c"},
                  R"("M" REG_MULTI_SZ "a","b c")"},
        ValueCase{{"M", "--type", "REG_MULTI_SZ", "--data", "a", "--data", "b\\0c"},
                  R"("M" REG_MULTI_SZ "a","b","c")"},
        ValueCase{{"M", "--type", "REG_MULTI_SZ"}, R"("M" REG_MULTI_SZ)"},
        ValueCase{{"Bin", "--type", "REG_BINARY", "--data", "01, 2,ff"},
                  R"("Bin" REG_BINARY hex:01,02,ff)"},
        ValueCase{{"Bin", "--type", "REG_BINARY", "--data", "0102FF"},
                  R"("Bin" REG_BINARY hex:01,02,ff)"},
        ValueCase{{"Bin", "--type", "REG_BINARY"}, R"("Bin" REG_BINARY hex:)"},
        ValueCase{{"N", "--type", "REG_NONE", "--data", "00"}, R"("N" REG_NONE hex:00)"},
        ValueCase{{"R", "--type", "REG_RESOURCE_LIST", "--data", "0a"},
                  R"("R" REG_RESOURCE_LIST hex:0a)"},
        ValueCase{{"U", "--type", "0x20", "--data", "ab"}, R"("U" 0x00000020 hex:ab)"}));

struct KeyFormCase {
    std::string form;
    // The key line as query prints it, brackets included and with the root's full name.
    std::string header;
};

class RegtoolKeyFormTest : public RegtoolTest, public ::testing::WithParamInterface<KeyFormCase> {};

// Adds the key in one spelling and reads it back in two: the same form, and the full name with a
// leading backslash. The form HKLM names a root that exists already, so add must succeed on an
// existing key as well.
TEST_P(RegtoolKeyFormTest, NamesTheSameKey) {
    Ok({"add", GetParam().form});
    EXPECT_EQ(Ok({"query", GetParam().form}), GetParam().header + "\n");
    // Cuts off the two brackets: the 20 characters of [HKEY_LOCAL_MACHINE] leave the 18 of the
    // name.
    const std::string full = GetParam().header.substr(1, GetParam().header.size() - 2);
    EXPECT_EQ(Ok({"query", "\\" + full}), GetParam().header + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RegtoolKeyFormTest,
    ::testing::Values(
        KeyFormCase{"\\HKEY_LOCAL_MACHINE\\Software\\Apps", "[HKEY_LOCAL_MACHINE\\Software\\Apps]"},
        KeyFormCase{"HKEY_LOCAL_MACHINE\\Software", "[HKEY_LOCAL_MACHINE\\Software]"},
        KeyFormCase{"HKLM\\Software\\\\\\Apps\\", "[HKEY_LOCAL_MACHINE\\Software\\Apps]"},
        KeyFormCase{"\\hklm\\Software", "[HKEY_LOCAL_MACHINE\\Software]"},
        KeyFormCase{"HKCU\\Control Panel", "[HKEY_CURRENT_USER\\Control Panel]"},
        KeyFormCase{"HKCR\\.txt", "[HKEY_CLASSES_ROOT\\.txt]"},
        KeyFormCase{"HKU\\Default", "[HKEY_USERS\\Default]"},
        KeyFormCase{"HKLM", "[HKEY_LOCAL_MACHINE]"}));

// Both values and subkeys are listed newest first: b was set after a and comes before it, and
// Second was made after First and comes before it.
TEST_F(RegtoolTest, QueryFollowsTheRegistryOrderAndRecurses) {
    // One add makes T, First and Inner together, so First is older than Second although it is
    // never added by itself.
    Ok({"add", "HKLM\\T\\First\\Inner", "--value", "x", "--data", "3"});
    Ok({"add", "HKLM\\T\\Second"});
    Ok({"add", "HKLM\\T", "--value", "a", "--data", "1"});
    Ok({"add", "HKLM\\T", "--value", "b", "--data", "2"});
    const std::string top = "[HKEY_LOCAL_MACHINE\\T]\n\"b\" REG_SZ \"2\"\n\"a\" REG_SZ \"1\"\n";
    // Without --recursive the direct subkeys appear as bare key lines; Inner and its value x stay
    // out.
    EXPECT_EQ(Ok({"query", "HKLM\\T"}),
              top + "[HKEY_LOCAL_MACHINE\\T\\Second]\n[HKEY_LOCAL_MACHINE\\T\\First]\n");
    // The recursion goes depth first: a key's line, its values, then each subkey with all that
    // lies below it.
    EXPECT_EQ(Ok({"query", "HKLM\\T", "--recursive"}),
              top +
                  "[HKEY_LOCAL_MACHINE\\T\\Second]\n[HKEY_LOCAL_MACHINE\\T\\First]\n"
                  "[HKEY_LOCAL_MACHINE\\T\\First\\Inner]\n\"x\" REG_SZ \"3\"\n");
    // The lone backslash stands for the level above the roots. Only the four root lines come out,
    // without the key T that HKEY_LOCAL_MACHINE holds by now.
    EXPECT_EQ(Ok({"query", "\\"}),
              "[HKEY_CLASSES_ROOT]\n[HKEY_CURRENT_USER]\n[HKEY_LOCAL_MACHINE]\n[HKEY_USERS]\n");
}

// The key line shows the key as the window and the exports do, whatever case it was asked in.
TEST_F(RegtoolTest, QueryPrintsTheStoredSpellingOfTheKey) {
    Ok({"add", "HKLM\\Foo\\Bar"});
    EXPECT_EQ(Ok({"query", "HKLM\\FOO"}),
              "[HKEY_LOCAL_MACHINE\\Foo]\n[HKEY_LOCAL_MACHINE\\Foo\\Bar]\n");
    // Each part of the path was asked in another case than the stored one, so the root, the parent
    // and the last key must all be spelled from the registry.
    EXPECT_EQ(Ok({"query", "hklm\\foo\\BAR", "--recursive"}), "[HKEY_LOCAL_MACHINE\\Foo\\Bar]\n");
}

// A tab in a key name shows as % and two hex digits, here %09, and not as the \t that quoted value
// text uses.
TEST_F(RegtoolTest, ControlCharactersInKeyNamesShowAsCodes) {
    Ok({"add", "HKLM\\T\\tab\there", "--value", "v"});
    EXPECT_EQ(Ok({"query", "HKLM\\T", "--recursive"}),
              "[HKEY_LOCAL_MACHINE\\T]\n[HKEY_LOCAL_MACHINE\\T\\tab%09here]\n\"v\" REG_SZ \"\"\n");
}

TEST_F(RegtoolTest, ReplacingAValueKeepsItsPlace) {
    Ok({"add", "HKLM\\T", "--value", "a", "--data", "1"});
    Ok({"add", "HKLM\\T", "--value", "b", "--data", "2"});
    // "A" finds the value "a" because names match in any case. The type and data change, but the
    // stored spelling and the place stay: a delete followed by an insert would put it before b as
    // the newest.
    Ok({"add", "HKLM\\T", "--value", "A", "--type", "REG_DWORD", "--data", "7"});
    EXPECT_EQ(Ok({"query", "HKLM\\T"}),
              "[HKEY_LOCAL_MACHINE\\T]\n\"b\" REG_SZ \"2\"\n\"a\" REG_DWORD 0x00000007 (7)\n");
}

struct FailureCase {
    Args args;
    // Looked for anywhere in stderr, so a case can give just the part that matters to it.
    std::string message;
};

class RegtoolFailureTest : public RegtoolTest, public ::testing::WithParamInterface<FailureCase> {};

// Each case runs beside a key it must not harm. The last query shows that the failed command, even
// a delete aimed at that key, left it whole.
TEST_P(RegtoolFailureTest, ExitsWithOneAndSaysWhy) {
    Ok({"add", "HKLM\\Present", "--value", "v"});
    const RegtoolResult result = m_tool.Run(GetParam().args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    EXPECT_EQ(Ok({"query", "HKLM\\Present"}), "[HKEY_LOCAL_MACHINE\\Present]\n\"v\" REG_SZ \"\"\n");
}

// The number in parentheses tells the causes apart: (2) for a key that is absent, also when a
// value in it was asked for, and (5) for an attempt to delete a root. A failure about a value
// names both the key and the value, with "" for the unnamed one. The init case fails because SetUp
// has already made the file.
INSTANTIATE_TEST_SUITE_P(
    Failures, RegtoolFailureTest,
    ::testing::Values(FailureCase{{"query", "HKLM\\Absent"}, "query: HKEY_LOCAL_MACHINE\\Absent: "},
                      FailureCase{{"query", "HKLM\\Present\\Absent", "--recursive"}, "(2)"},
                      FailureCase{{"delete", "HKLM\\Absent"}, "(2)"},
                      FailureCase{{"delete", "HKLM\\Present", "--value", "w"},
                                  "delete: HKEY_LOCAL_MACHINE\\Present: value \"w\": "},
                      FailureCase{{"delete", "HKLM\\Absent", "--value", "v"}, "(2)"},
                      FailureCase{{"delete", "HKLM"}, "(5)"},
                      FailureCase{{"init"}, "already exists"},
                      FailureCase{{"import", "missing.reg"}, "nothing imported"},
                      FailureCase{{"query", "HKLM\\Present", "--value", "w"},
                                  "query: HKEY_LOCAL_MACHINE\\Present: value \"w\": "},
                      FailureCase{{"query", "HKLM\\Present", "--value", ""}, "value \"\": "},
                      FailureCase{{"query", "HKLM\\Absent", "--value", "v"}, "(2)"}));

TEST_F(RegtoolTest, QueryValuePrintsThatOneLineAsTheRegistrySpellsIt) {
    // The subkey is there to be left out: a query for one value prints neither the key line nor
    // subkeys.
    Ok({"add", "HKLM\\Q\\Sub"});
    Ok({"add", "HKLM\\Q", "--value", "Count", "--type", "REG_DWORD", "--data", "7"});
    Ok({"add", "HKLM\\Q", "--value", "", "--data", "unnamed"});
    Ok({"add", "HKLM\\Q", "--value", "Été", "--data", "summer"});
    EXPECT_EQ(Ok({"query", "hklm\\q", "--value", "COUNT"}), "\"Count\" REG_DWORD 0x00000007 (7)\n");
    // The attached form with nothing after the equals sign is an empty name, which asks for the
    // unnamed value; it does not count as a missing argument.
    EXPECT_EQ(Ok({"query", "HKLM\\Q", "--value="}), "\"\" REG_SZ \"unnamed\"\n");
    // Matching in any case covers letters outside ASCII too: éTÉ finds Été, printed as stored.
    EXPECT_EQ(Ok({"query", "HKLM\\Q", "--value", "éTÉ"}), "\"Été\" REG_SZ \"summer\"\n");
}

TEST_F(RegtoolTest, ImportIsLenientWithWarningsAndAllOrNothing) {
    const std::string lenient = ZUBREL_TEST_DATA_DIR "/import_lenient.reg";
    const RegtoolResult result = m_tool.Run({"import", lenient});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "imported 1 keys and 4 values from " + lenient + " (1 warnings)\n");
    // A warning goes to stderr with the file and line, while the summary on stdout only counts it
    // and the exit status stays 0.
    EXPECT_NE(result.err.find(lenient + ":4: "), std::string::npos) << result.err;
    // The values keep the file's order; text data that lacks its NUL shows as its bytes (hex(1)
    // of a REGEDIT4 file is code-page text, as a desktop editor reads it).
    const std::string values = R"("Command" REG_SZ "\\Windows\\wceload.exe \"%1\""
"Count" REG_DWORD 0x0000002a (42)
"Odd" REG_SZ hex:41,00,00,00,42,00
"Default" REG_SZ "default"
)";
    EXPECT_EQ(Ok({"query", "HKLM\\Imported"}), "[HKEY_LOCAL_MACHINE\\Imported]\n" + values);
    // The second import runs over the first. Values already there are replaced in place, and the
    // one that went to "Default" now goes to the unnamed value, which is new and therefore listed
    // first. The earlier "Default" stays, so values still matches as a whole.
    Ok({"import", lenient, "--default-is-unnamed"});
    EXPECT_EQ(Ok({"query", "HKLM\\Imported"}),
              "[HKEY_LOCAL_MACHINE\\Imported]\n\"\" REG_SZ \"default\"\n" + values);

    const std::string broken = ZUBREL_TEST_DATA_DIR "/import_broken.reg";
    // An error, unlike a warning, refuses the whole file: there is no summary on stdout, and the
    // key queried below does not exist afterwards.
    const RegtoolResult refused = m_tool.Run({"import", broken});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(broken + ":5: "), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(m_tool.Run({"query", "HKLM\\Broken"}).exitCode, 1);
}

// A value that cannot be stored leaves no key made for it, and the error names the limit.
TEST_F(RegtoolTest, AddIsOneChangeAndNamesTheLimitItIsBeyond) {
    // One character more than the 16383 a value name may have, so the case sits right on the
    // limit.
    const std::string longName(16384, 'n');
    const RegtoolResult refused = m_tool.Run({"add", "HKLM\\New\\Key", "--value", longName});
    EXPECT_EQ(refused.exitCode, 1);
    // Only the start of the name is compared here.
    EXPECT_NE(refused.err.find("add: HKEY_LOCAL_MACHINE\\New\\Key: value \"nnn"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find(": the value name is 16384 characters long, more than the 16383 a "
                               "name may have\n"),
              std::string::npos)
        << refused.err;
    // The sentence about the limit takes the place of the bare error number.
    EXPECT_EQ(refused.err.find("(87)"), std::string::npos) << refused.err;
    // Even the parent key New must be gone, not just the key that was to get the value.
    EXPECT_EQ(m_tool.Run({"query", "HKLM\\New"}).exitCode, 1);

    std::string deep = "HKLM";
    // 600 keys below the root, and the message says 600, so the root itself is not counted among
    // the levels.
    for (int i = 0; i < 600; ++i) {
        deep += "\\k";
    }
    const RegtoolResult tooDeep = m_tool.Run({"add", deep});
    EXPECT_EQ(tooDeep.exitCode, 1);
    // The character in the middle is an ellipsis: a long path is shown by its beginning and end.
    EXPECT_NE(tooDeep.err.find("\\k\u2026\\k"), std::string::npos) << tooDeep.err;
    EXPECT_NE(
        tooDeep.err.find(": the path is 600 keys deep, more than the 512 levels keys may have"),
        std::string::npos)
        << tooDeep.err;
    // The full path has 4 + 600 * 2 = 1204 characters, so a message below 400 cannot hold it
    // uncut.
    EXPECT_LT(tooDeep.err.size(), 400u);
}

// On a full disk (here a file size limit, which regtool inherits) nothing of the command stays.
TEST_F(RegtoolTest, AddOnAFullDiskLeavesNothing) {
    // The limit binds this test process as well as regtool, so the old one is kept to be put back.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Lowers only the soft limit, to 65536 bytes. The hard limit stays as it was, because a
    // process without privileges could not raise it again.
    const rlimit small{64 * 1024, saved.rlim_max};
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored before the limit takes effect. An ignored signal stays ignored across
    // exec, so a write beyond the limit returns an error to regtool instead of killing it.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Nothing between setting the limit and restoring it may leave the test early, so the result
    // is only stored here and checked once the limit and the signal are back. The query at the end
    // then runs without the limit.
    const RegtoolResult result =
        m_tool.Run({"add", "HKLM\\Full\\Key", "--value", "big", "--data", std::string(60000, 'x')});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("(112)"), std::string::npos) << result.err;
    EXPECT_EQ(m_tool.Run({"query", "HKLM\\Full"}).exitCode, 1);
}

TEST_F(RegtoolTest, DeleteRemovesAKeyWithItsSubtreeOrOneValue) {
    // Makes the chain A, B, C in one step, with a value at its far end, so that deleting A has a
    // subtree to take along.
    Ok({"add", "HKLM\\D\\A\\B\\C", "--value", "deep"});
    Ok({"add", "HKLM\\D", "--value", "keep"});
    Ok({"add", "HKLM\\D", "--value", "drop"});
    Ok({"delete", "HKLM\\D\\A"});
    // The name given to delete matches in any case as well.
    Ok({"delete", "HKLM\\D", "--value", "DROP"});
    EXPECT_EQ(Ok({"query", "HKLM\\D", "--recursive"}),
              "[HKEY_LOCAL_MACHINE\\D]\n\"keep\" REG_SZ \"\"\n");
}

TEST_F(RegtoolTest, ForeignFileIsRefusedAndLeftAlone) {
    const std::string text = "not a registry\n";
    WriteFile("foreign.db", text);
    const std::string path = m_tool.File("foreign.db").string();
    // RunRaw, because the file to open is not the runner's own; nullopt leaves the environment
    // without a file name.
    const RegtoolResult result = m_tool.RunRaw({"-f", path, "add", "HKLM\\X"}, std::nullopt);
    EXPECT_EQ(result.exitCode, 1);
    // The path is said once.
    const std::size_t first = result.err.find(path);
    EXPECT_NE(first, std::string::npos) << result.err;
    // Searching on from just behind the first hit must find nothing, or the message would name the
    // path twice.
    EXPECT_EQ(result.err.find(path, first + 1), std::string::npos) << result.err;
    std::ifstream in(path, std::ios::binary);
    // Reads the file back whole: refusing it must not change a byte.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

TEST_F(RegtoolTest, OutputThatCannotBeWrittenIsAFailure) {
    // Each write to /dev/full fails for lack of space. Output this short can sit in a buffer until
    // the end, so regtool has to notice a failed flush too, not just a failed print.
    const RegtoolResult result =
        m_tool.RunRaw({"-f", m_tool.DeviceFile().string(), "query", "\\", "--recursive"},
                      std::nullopt, "/dev/full");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot write"), std::string::npos) << result.err;
}

// Uses no fixture, since there must be no registry beforehand: each add creates the file it was
// led to.
TEST(RegtoolDeviceFileTest, FileComesFromOptionThenEnvironmentThenDefault) {
    const RegtoolRunner tool;
    const std::string fromEnv = tool.File("env.db").string();
    const std::string fromOption = tool.File("option.db").string();
    const std::string byDefault = tool.File("data-home/zubrel-regedit/device.reg.db").string();

    EXPECT_EQ(tool.RunRaw({"add", "HKLM\\Default"}, std::nullopt).exitCode, 0);
    EXPECT_EQ(tool.RunRaw({"add", "HKLM\\Env"}, fromEnv).exitCode, 0);
    // Option and environment name different files here, so the key shows which of them wins.
    EXPECT_EQ(tool.RunRaw({"-f", fromOption, "add", "HKLM\\Option"}, fromEnv).exitCode, 0);

    // Asks each file for all three keys, nine queries in total. env.db, for example, must give 0
    // for HKLM\Env and 1 for the other two, which also catches a command that wrote to more than
    // one file.
    for (const auto& [file, key] : {std::pair{byDefault, "Default"}, std::pair{fromEnv, "Env"},
                                    std::pair{fromOption, "Option"}}) {
        for (const char* other : {"Default", "Env", "Option"}) {
            const RegtoolResult result =
                tool.RunRaw({"-f", file, "query", std::string("HKLM\\") + other}, std::nullopt);
            // Made a std::string so that the text is compared and not two pointers.
            EXPECT_EQ(result.exitCode, std::string(other) == key ? 0 : 1) << file << " " << other;
        }
    }
}

TEST(RegtoolInitTest, FactoryRegistryOrEmpty) {
    const RegtoolRunner tool;
    const RegtoolResult factory = tool.Run({"init"});
    ASSERT_EQ(factory.exitCode, 0) << factory.err;
    EXPECT_NE(factory.out.find("factory"), std::string::npos);
    // A key that only the factory registry brings: the test adds nothing itself, and the empty
    // registry below has nothing under its roots.
    const RegtoolResult settings =
        tool.Run({"query", "HKCU\\Software\\Zubrel\\Registry Editor\\Favorites"});
    EXPECT_EQ(settings.exitCode, 0) << settings.err;

    const std::string empty = tool.File("empty.db").string();
    // Needs a second file, because init does not replace the one made above.
    ASSERT_EQ(tool.RunRaw({"-f", empty, "init", "--empty"}, std::nullopt).exitCode, 0);
    const RegtoolResult all =
        tool.RunRaw({"-f", empty, "query", "\\", "--recursive"}, std::nullopt);
    // Recursive, so the four bare root lines prove that there is no key or value at any depth.
    EXPECT_EQ(all.out,
              "[HKEY_CLASSES_ROOT]\n[HKEY_CURRENT_USER]\n[HKEY_LOCAL_MACHINE]\n[HKEY_USERS]\n");
}

TEST_F(RegtoolTest, GenerateIsSeededAndCountsWhatItMakes) {
    const Args generate{"generate", "HKLM\\Gen", "--seed", "9",  "--keys", "60",
                        "--values", "300",       "--wide", "10", "--full", "20"};
    EXPECT_EQ(Ok(generate), "generated 60 keys and 300 values below HKEY_LOCAL_MACHINE\\Gen\n");
    // The recursive listing serves as the fingerprint of the registry: names, types, data and
    // order are all in it.
    const std::string first = Ok({"query", "HKLM\\Gen", "--recursive"});

    const std::string other = m_tool.File("other.db").string();
    // The same arguments on a file that does not exist yet; only the seed and the counts can make
    // the two listings equal.
    Args again{"-f", other};
    again.insert(again.end(), generate.begin(), generate.end());
    ASSERT_EQ(m_tool.RunRaw(again, std::nullopt).exitCode, 0);
    const RegtoolResult second =
        m_tool.RunRaw({"-f", other, "query", "HKLM\\Gen", "--recursive"}, std::nullopt);
    EXPECT_EQ(second.out, first);

    std::size_t keys = 0;
    std::size_t values = 0;
    std::size_t start = 0;
    // Counts lines by their first character: a bracket opens a key line, and what remains are
    // value lines. This works because a value takes one line, with line breaks in its text printed
    // as \n.
    while (start < first.size()) {
        (first[start] == '[' ? keys : values) += 1;
        // The last line ends with a newline too, so the final step lands exactly on the size and
        // ends the loop.
        start = first.find('\n', start) + 1;
    }
    EXPECT_EQ(keys, 61u);  // the base key and the 60 below it
    EXPECT_EQ(values, 300u);
}

TEST_F(RegtoolTest, HelpListsEveryCommand) {
    const RegtoolResult result = m_tool.Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* command :
         {"init", "import FILE", "query KEY", "add KEY", "delete KEY", "generate KEY"}) {
        // The two spaces in front tie the match to an entry of the command list, so a command
        // mentioned within a sentence does not count.
        EXPECT_NE(result.out.find(std::string("  ") + command), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace zubrel::tools::testing
