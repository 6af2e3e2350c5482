// regtool diff and import --dry-run as a user runs them: on a small export shaped like a real
// device's, the patch in every flavour turns A into B; summary lines, scope, options, exit
// statuses; a dry run tells exactly what the import then does and leaves the file as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using Args = std::vector<std::string>;

// The path is joined at compile time from the macro and a literal. The tests only read this file;
// it is side A of most comparisons.
const std::string kSample = ZUBREL_TEST_DATA_DIR "/device_export_sample.reg";

// Binary mode keeps every byte as it is, which device files and 8-bit exports need. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the first occurrence is replaced. If `from` is absent the test is marked failed and the
// text comes back unchanged, because replace at npos would throw.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

class RegtoolDiffTest : public ::testing::Test {
  protected:
    // Makes modified.reg, side B of the comparisons. Each edit below accounts for one line of
    // kSummary, so the two have to be changed together.
    void SetUp() override {
        // The sample after a program's install: a value changed, one added, one gone, and a
        // key with its subtree gone.
        std::string modified = ReadFile(kSample);
        modified = Replaced(modified, "\"audio/aac\"", "\"audio/x-aac\"");
        // One section goes, yet four keys vanish: cabfile, Shell and Open are in the sample only
        // as parents of Command.
        modified = Replaced(modified,
                            "[HKEY_CLASSES_ROOT\\cabfile\\Shell\\Open\\Command]\n"
                            "@=\"\\\\Windows\\\\wceload.exe \"%1\"\"\n\n",
                            "");
        modified = Replaced(modified, "\"Flags\"=dword:00000001\n", "");
        // The \xe9 is a single byte, not UTF-8, so a patch has to carry a character outside ASCII
        // in each flavour.
        modified = Replaced(modified, "\"Version\"=dword:00030002\n",
                            "\"Version\"=dword:00030002\n\"Extra\"=\"caf\xe9\"\n");
        Write("modified.reg", modified);
    }

    // The temporary stream is closed at the end of the statement, so the next regtool run sees the
    // whole file. The length comes from the string, so NUL bytes are written too.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(m_tool.File(name), std::ios::binary) << bytes;
    }
    std::string Path(const std::string& name) const { return m_tool.File(name).string(); }

    // Tests that pass their own -f, or need output sent to /dev/full, call m_tool.RunRaw instead.
    RegtoolResult Run(const Args& args) const { return m_tool.Run(args); }

    // GoogleTest builds a new fixture for each test, so nothing carries over: a test that needs a
    // filled device registry runs init and import itself.
    RegtoolRunner m_tool;
};

// A removed subtree takes one line at its top key: "subkeys: 3" stands for Shell, Open and
// Command, which get no lines of their own. Changed keys are listed one by one, with counts of
// their own values only.
constexpr const char* kSummary =
    "changed [HKEY_CLASSES_ROOT\\.aac]  values: 0 added, 1 changed, 0 removed\n"
    "removed [HKEY_CLASSES_ROOT\\cabfile]  subkeys: 3, values: 1\n"
    "changed [HKEY_CURRENT_USER\\ControlPanel\\Owner]  values: 0 added, 0 changed, 1 removed\n"
    "changed [HKEY_LOCAL_MACHINE\\Software\\Apps\\Navi]  values: 1 added, 0 changed, 0 removed\n";

TEST_F(RegtoolDiffTest, SummaryOfTheChangedExport) {
    const RegtoolResult result = Run({"diff", kSample, Path("modified.reg"), "--summary"});
    // Status 1 is the normal result for registries that differ, so it is no failure here.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, kSummary);
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from RegtoolDiffTest.
class RegtoolDiffFlavourTest : public RegtoolDiffTest,
                               public ::testing::WithParamInterface<std::string> {};

// A round trip: the sample is imported into an empty device registry, the patch is imported on
// top, and the result is compared with B itself. Anything a flavour loses or alters shows up in
// that last diff.
TEST_P(RegtoolDiffFlavourTest, PatchImportedIntoATurnsItIntoB) {
    const std::string& format = GetParam();
    const RegtoolResult patch =
        Run({"diff", kSample, Path("modified.reg"), "--format", format, "-o", Path("patch.reg")});
    // An assertion, since the import below needs the patch file. With -o the patch goes to the
    // file and stdout stays empty.
    ASSERT_EQ(patch.exitCode, 1) << patch.err;
    EXPECT_EQ(patch.out, "");

    ASSERT_EQ(Run({"init", "--empty"}).exitCode, 0);
    ASSERT_EQ(Run({"import", kSample}).exitCode, 0);
    Args import{"import", Path("patch.reg")};
    // The regedit4 patch is read with --literal, which leaves backslashes as they stand; the other
    // three flavours are imported with the default reading.
    if (format == "regedit4") {
        import.push_back("--literal");
    }
    const RegtoolResult imported = Run(import);
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(imported.err, "");

    // Without --summary a diff writes a patch, but equal registries give no output at all, not
    // even a header line.
    const RegtoolResult after = Run({"diff", m_tool.DeviceFile().string(), Path("modified.reg")});
    EXPECT_EQ(after.exitCode, 0) << after.out;
    EXPECT_EQ(after.out, "");
}

INSTANTIATE_TEST_SUITE_P(Flavours, RegtoolDiffFlavourTest,
                         ::testing::Values("remote", "wince", "regedit5", "regedit4"));

TEST_F(RegtoolDiffTest, RemotePatchIsTheDefaultAndKeyLimitsIt) {
    const RegtoolResult whole = Run({"diff", kSample, Path("modified.reg")});
    EXPECT_EQ(whole.exitCode, 1);
    // The bytes FF FE are the UTF-16LE byte order mark and 57 00 is the letter W. The explicit
    // length 4 keeps the final NUL, which a plain C string would drop.
    EXPECT_EQ(whole.out.substr(0, 4), std::string("\xFF\xFEW\0", 4));
    // A patch is exact in every flavour: "exact" is the remote one.
    EXPECT_EQ(Run({"diff", kSample, Path("modified.reg"), "--format", "exact"}).out, whole.out);

    // The scope is given with a short root name and other letter case; it still finds the key, and
    // the output shows the name as stored.
    const RegtoolResult one =
        Run({"diff", kSample, Path("modified.reg"), "--key", "hkcr\\.AAC", "--summary"});
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(one.out,
              "changed [HKEY_CLASSES_ROOT\\.aac]  values: 0 added, 1 changed, 0 removed\n");

    // The status covers the scope alone: the files differ, but not below this key, so it is 0.
    const RegtoolResult none =
        Run({"diff", kSample, Path("modified.reg"), "--key", "HKLM\\Drivers", "--summary"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");
}

// The device is filled from the sample with the default reading, and the first diff shows the two
// equal. Every later difference therefore comes from the option given.
TEST_F(RegtoolDiffTest, ReadingOptionsApplyToTheRegFiles) {
    ASSERT_EQ(Run({"init", "--empty"}).exitCode, 0);
    ASSERT_EQ(Run({"import", kSample}).exitCode, 0);
    const std::string device = m_tool.DeviceFile().string();
    EXPECT_EQ(Run({"diff", device, kSample}).exitCode, 0);

    // The option turns the file's "Default" into the unnamed value. That is one name gone and
    // another come, so it counts as 1 added and 1 removed, not as 1 changed.
    const RegtoolResult unnamed =
        Run({"diff", device, kSample, "--default-is-unnamed", "--summary", "--key", "HKCR\\.aac"});
    EXPECT_EQ(unnamed.exitCode, 1);
    EXPECT_EQ(unnamed.out,
              "changed [HKEY_CLASSES_ROOT\\.aac]  values: 1 added, 0 changed, 1 removed\n");

    // Read literally, the doubled backslashes stay doubled.
    const RegtoolResult literal =
        Run({"diff", device, kSample, "--literal", "--summary", "--key", "HKLM\\Software"});
    EXPECT_EQ(literal.exitCode, 1);
    EXPECT_EQ(literal.out,
              "changed [HKEY_LOCAL_MACHINE\\Software\\Apps\\Navi]  values: 0 added, 1 changed, "
              "0 removed\n");
}

struct TroubleCase {
    Args args;            // after "diff"; SAMPLE and OTHER stand for the two files, *.reg for files
                          // in the test's folder
    std::string message;  // a piece of what stderr says
};

class RegtoolDiffTroubleTest : public RegtoolDiffTest,
                               public ::testing::WithParamInterface<TroubleCase> {};

TEST_P(RegtoolDiffTroubleTest, ExitsWithTwoAndSaysWhy) {
    // The bad dword stands on the fourth line, after the header, a blank line and the key, hence
    // "broken.reg:4: " in the expected message. The file is written for each case, though only one
    // reads it.
    Write("broken.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=dword:xyz\n");
    Args args{"diff"};
    for (const std::string& arg : GetParam().args) {
        // The two placeholders are tested first; any other argument containing ".reg" is then
        // placed in the test's folder, including the one under no-such-folder. Options and key
        // names pass through unchanged.
        const bool file = arg.find(".reg") != std::string::npos;
        args.push_back(arg == "SAMPLE"  ? kSample
                       : arg == "OTHER" ? Path("modified.reg")
                       : file           ? Path(arg)
                                        : arg);
    }
    const RegtoolResult result = Run(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
    // Trouble leaves neither part of a patch on stdout nor an output file.
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(m_tool.File("out.reg")));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RegtoolDiffTroubleTest,
    ::testing::Values(
        TroubleCase{{"SAMPLE"}, "usage: regtool [-f FILE] diff A B"},
        TroubleCase{{"SAMPLE", "OTHER", "--format", "xml"}, "unknown --format 'xml'"},
        TroubleCase{{"SAMPLE", "OTHER", "--summary", "--format", "wince"}, "takes no --format"},
        TroubleCase{{"SAMPLE", "OTHER", "--key", "HKEY_NOWHERE\\X"}, "names no root key"},
        TroubleCase{{"SAMPLE", "missing.reg"}, "missing.reg: cannot read the file"},
        TroubleCase{{"SAMPLE", "broken.reg", "-o", "out.reg"}, "broken.reg:4: "},
        TroubleCase{{"SAMPLE", "OTHER", "-o", "no-such-folder/out.reg"}, "out.reg"}));

TEST_F(RegtoolDiffTest, PatchThatCannotBeWrittenIsTrouble) {
    // On Linux /dev/full opens normally but fails each write as if the disk were full. The status
    // has to be 2, since 1 would pass a cut-off patch as a complete one.
    const RegtoolResult full =
        m_tool.RunRaw({"diff", kSample, Path("modified.reg")}, std::nullopt, "/dev/full");
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_NE(full.err.find("cannot write"), std::string::npos) << full.err;

    // The 8-bit flavours cannot hold a Greek name: no file, not a lossy one.
    Write("greek.reg",
          "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\X]\n"
          "\"\xce\x95\xce\xbb\"=\"v\"\n");
    const RegtoolResult greek =
        Run({"diff", kSample, Path("greek.reg"), "--format", "regedit5", "-o", Path("out.reg")});
    EXPECT_EQ(greek.exitCode, 2);
    EXPECT_NE(greek.err.find("outside the code page"), std::string::npos) << greek.err;
    EXPECT_FALSE(std::filesystem::exists(m_tool.File("out.reg")));
    // The default flavour can hold the same name, so the refusal above was due to the format. This
    // run creates out.reg, so it has to follow the check that the file is absent, and the next
    // case uses out2.reg.
    EXPECT_EQ(Run({"diff", kSample, Path("greek.reg"), "-o", Path("out.reg")}).exitCode, 1);

    // Nor Greek text, which a desktop editor would read as code-page bytes.
    Write("greek-text.reg",
          "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\X]\n"
          "\"Word\"=\"\xce\x95\xce\xbb\"\n");
    const RegtoolResult text = Run(
        {"diff", kSample, Path("greek-text.reg"), "--format", "regedit4", "-o", Path("out2.reg")});
    EXPECT_EQ(text.exitCode, 2);
    // The message names both the key and the value, so a user can find the text that does not fit.
    EXPECT_NE(text.err.find("HKEY_LOCAL_MACHINE\\X value \"Word\""), std::string::npos) << text.err;
    EXPECT_FALSE(std::filesystem::exists(m_tool.File("out2.reg")));
}

// The snapshot of the README: an exact export, compared later with the registry it came from.
TEST_F(RegtoolDiffTest, ExactSnapshotComparesEqualAndTellsLaterChanges) {
    ASSERT_EQ(Run({"init", "--empty"}).exitCode, 0);
    ASSERT_EQ(
        Run({"import", ZUBREL_TEST_DATA_DIR "/../../regfile/data/device_like_export.reg"}).exitCode,
        0);
    const std::string device = m_tool.DeviceFile().string();
    ASSERT_EQ(Run({"export", "\\", Path("snapshot.reg"), "--format", "exact"}).exitCode, 0);
    const RegtoolResult same = Run({"diff", Path("snapshot.reg"), device});
    EXPECT_EQ(same.exitCode, 0) << same.out;
    // The remote flavour, read back, changes types and "Default".
    ASSERT_EQ(Run({"export", "\\", Path("remote.reg")}).exitCode, 0);
    EXPECT_EQ(Run({"diff", Path("remote.reg"), device, "--summary"}).exitCode, 1);

    // Prefix is already in the imported registry, so adding it again with other data counts as 1
    // changed, not 1 added.
    ASSERT_EQ(Run({"add", "HKLM\\Drivers\\BuiltIn\\Serial", "--value", "Prefix", "--data", "USB"})
                  .exitCode,
              0);
    const RegtoolResult later = Run({"diff", Path("snapshot.reg"), device, "--summary"});
    EXPECT_EQ(later.exitCode, 1);
    EXPECT_EQ(later.out,
              "changed [HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Serial]  values: 0 added, 1 "
              "changed, 0 removed\n");
}

// These are pieces of the help text word for word, so rewording the help means changing them too.
TEST_F(RegtoolDiffTest, HelpTellsTheExitStatuses) {
    const RegtoolResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("  diff A B [--format"), std::string::npos);
    EXPECT_NE(help.out.find("[--dry-run]"), std::string::npos);
    EXPECT_NE(help.out.find("0 the registries are equal, 1 they differ, 2 an error"),
              std::string::npos);
    EXPECT_NE(help.out.find("then compares their letter case, types and data exactly"),
              std::string::npos);
}

// Mixes real changes with two that have no effect: "Missing" is not there to delete, and Prefix
// already holds COM, so Serial gets no line in the output. Deleting Shell takes Open and Command
// with it, and Deeper also needs its parent New to be made.
constexpr const char* kChanges =
    "Windows Registry Editor Version 5.00\n\n"
    "[-HKEY_CLASSES_ROOT\\cabfile\\Shell]\n\n"
    "[HKEY_CURRENT_USER\\ControlPanel\\Owner]\n"
    "\"Flags\"=-\n"
    "\"Name\"=\"Other\"\n"
    "\"Missing\"=-\n\n"
    "[HKEY_LOCAL_MACHINE\\Software\\New\\Deeper]\n"
    "\"v\"=dword:00000002\n"
    "@=\"unchanged\"\n\n"
    "[HKEY_LOCAL_MACHINE\\Drivers\\BuiltIn\\Serial]\n"
    "\"Prefix\"=\"COM\"\n";

TEST_F(RegtoolDiffTest, DryRunTellsWhatImportThenDoesAndWritesNothing) {
    ASSERT_EQ(Run({"init", "--empty"}).exitCode, 0);
    ASSERT_EQ(Run({"import", kSample}).exitCode, 0);
    Write("changes.reg", kChanges);
    // Both the bytes and the copy have to be taken before the import: the bytes show that the dry
    // run wrote nothing, and before.db is side A of the final diff.
    const std::string before = ReadFile(m_tool.DeviceFile());
    std::filesystem::copy_file(m_tool.DeviceFile(), m_tool.File("before.db"));

    const RegtoolResult dry = Run({"import", Path("changes.reg"), "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    // Compared inside EXPECT_TRUE, so a failure does not print two whole binary files.
    EXPECT_TRUE(ReadFile(m_tool.DeviceFile()) == before);
    // Added keys get a line each, even New, which has no values, while the removed subtree is one
    // line.
    const std::string lines =
        "removed [HKEY_CLASSES_ROOT\\cabfile\\Shell]  subkeys: 2, values: 1\n"
        "changed [HKEY_CURRENT_USER\\ControlPanel\\Owner]  values: 0 added, 1 changed, 1 removed\n"
        "added   [HKEY_LOCAL_MACHINE\\Software\\New]  values: 0 added, 0 changed, 0 removed\n"
        "added   [HKEY_LOCAL_MACHINE\\Software\\New\\Deeper]  values: 2 added, 0 changed, 0 "
        "removed\n";
    // The totals count single keys and values. Keys: New and Deeper added, Owner changed, Shell,
    // Open and Command removed. Values: "v" and the unnamed one added, Name changed, Flags and
    // Command's unnamed value removed.
    EXPECT_EQ(dry.out, lines + "dry run of " + Path("changes.reg") +
                           ": keys 2 added, 1 changed, 3 removed; values 2 added, 1 changed, 2 "
                           "removed (0 warnings); nothing written\n");

    ASSERT_EQ(Run({"import", Path("changes.reg")}).exitCode, 0);
    const RegtoolResult done =
        Run({"diff", Path("before.db"), m_tool.DeviceFile().string(), "--summary"});
    // The real import, measured by diff on the two device files, has to give the very lines the
    // dry run foretold.
    EXPECT_EQ(done.exitCode, 1);
    EXPECT_EQ(done.out, lines);
}

// Letter case shows in the window, the exports and query: a change of it is a change.
TEST_F(RegtoolDiffTest, LetterCaseIsADifference) {
    ASSERT_EQ(Run({"init", "--empty"}).exitCode, 0);
    ASSERT_EQ(Run({"add", "HKLM\\Foo\\Sub"}).exitCode, 0);
    ASSERT_EQ(Run({"add", "HKLM\\Foo", "--value", "Name", "--data", "x"}).exitCode, 0);
    std::filesystem::copy_file(m_tool.DeviceFile(), m_tool.File("before.db"));
    // The old key is deleted before the new spelling is created, so the key is made afresh as FOO.
    // Sub is not created again, which is why the removed line counts one subkey.
    Write("respell.reg",
          "REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\Foo]\n\n[HKEY_LOCAL_MACHINE\\FOO]\n\"NAME\"=\"x\"\n");
    const std::string lines =
        "removed [HKEY_LOCAL_MACHINE\\Foo]  subkeys: 1, values: 1\n"
        "added   [HKEY_LOCAL_MACHINE\\FOO]  values: 1 added, 0 changed, 0 removed\n";
    const RegtoolResult dry = Run({"import", Path("respell.reg"), "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    // Cuts off the closing totals, leaving the lines that the later diff of the device files must
    // repeat.
    EXPECT_EQ(dry.out.substr(0, dry.out.rfind("dry run")), lines);

    ASSERT_EQ(Run({"import", Path("respell.reg")}).exitCode, 0);
    const RegtoolResult summary =
        Run({"diff", Path("before.db"), m_tool.DeviceFile().string(), "--summary"});
    EXPECT_EQ(summary.exitCode, 1);
    EXPECT_EQ(summary.out, lines);

    Write("a.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"Name\"=\"x\"\n");
    Write("b.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"NAME\"=\"x\"\n");
    const RegtoolResult value = Run({"diff", Path("a.reg"), Path("b.reg"), "--summary"});
    EXPECT_EQ(value.exitCode, 1);
    // A respelled value is one change, unlike a respelled key, which is reported as one removed
    // and one added.
    EXPECT_EQ(value.out,
              "changed [HKEY_LOCAL_MACHINE\\K]  values: 0 added, 1 changed, 0 removed\n");
}

// .reg operands are compared from memory: no registry is made for them, so a temporary folder
// that cannot be made does not matter.
TEST_F(RegtoolDiffTest, RegFilesAreComparedWithoutADatabase) {
    // An ordinary file takes the place of the temporary folder, so nothing can be created below
    // it.
    Write("not-a-folder", "");
    const char* before = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("TMPDIR", Path("not-a-folder").c_str(), 1);
    const RegtoolResult result = Run({"diff", kSample, Path("modified.reg"), "--summary"});
    // The environment is restored before the results are checked. A variable that was not set is
    // removed again, since an empty TMPDIR is not the same as none.
    if (before != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, kSummary);
}

// A file that is not a registry is named once, in the dry run and as an operand of diff.
TEST_F(RegtoolDiffTest, FileThatIsNotARegistryIsNamedOnce) {
    // The first 16 bytes are the header string of an SQLite file, its NUL included, so the file
    // looks like a database at its start. The explicit length keeps what follows that NUL: 16
    // bytes, 17 of text and the literal's own final NUL make 34.
    Write("notreg.db", std::string("SQLite format 3\0 but nothing more", 34));
    Write("a.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n");
    const std::string notreg = Path("notreg.db");
    const RegtoolResult diff = Run({"diff", notreg, Path("a.reg")});
    const RegtoolResult dry =
        m_tool.RunRaw({"-f", notreg, "import", Path("a.reg"), "--dry-run"}, std::nullopt);
    for (const RegtoolResult* result : {&diff, &dry}) {
        EXPECT_NE(result->err.find(notreg + ": not a device registry"), std::string::npos)
            << result->err;
        // The first and last occurrence being the same means that the path appears exactly once;
        // the check before it rules out that it is absent.
        EXPECT_EQ(result->err.find(notreg), result->err.rfind(notreg)) << result->err;
    }
    // The same trouble has different statuses: diff keeps 1 for "they differ" and uses 2, while
    // import fails with 1.
    EXPECT_EQ(diff.exitCode, 2);
    EXPECT_EQ(dry.exitCode, 1);
}

TEST_F(RegtoolDiffTest, DryRunOfABrokenFileOrOnAMissingDevice) {
    Write("broken.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\X]\n\"v\"=dword:xyz\n");
    const RegtoolResult broken = Run({"import", Path("broken.reg"), "--dry-run"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("broken.reg:4: "), std::string::npos) << broken.err;
    EXPECT_EQ(broken.out, "");

    // As import would, against the factory registry it would make; the file stays missing.
    Write("settings.reg",
          "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zubrel\\Registry Editor]\n"
          "\"LastKey\"=\"\\\\\"\n");
    // No init has run in this test, so there is no device file. The key is reported as changed,
    // not added, because the factory registry already has it without LastKey.
    const RegtoolResult missing = Run({"import", Path("settings.reg"), "--dry-run"});
    EXPECT_EQ(missing.exitCode, 0) << missing.err;
    // Keeps the first line with its line break and drops the totals. Without any line break npos +
    // 1 wraps to 0, so the piece is empty and the check fails.
    EXPECT_EQ(missing.out.substr(0, missing.out.find('\n') + 1),
              "changed [HKEY_CURRENT_USER\\Software\\Zubrel\\Registry Editor]  values: 1 added, "
              "0 changed, 0 removed\n");
    EXPECT_FALSE(std::filesystem::exists(m_tool.DeviceFile()));
}

}  // namespace
}  // namespace zubrel::tools::testing
