// Where export, backup and diff -o may write, as a user runs them: a link another user (a child
// that gave up root) planted in a sticky folder is not followed; an output that is the device file,
// one of its side files or a diff operand, through any name, is refused; nothing is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using testsupport::ReadFile;

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A ready export that fills the registry and also serves as a.reg, so both the device file and the
// diff operand have content that an overwrite would change.
const std::string kSample = ZUBREL_TEST_DATA_DIR "/device_export_sample.reg";

// One attempt to write somewhere: what is planted first, the command, and the file that shows
// whether anything was written.
struct OutputCase {
    const char* label;
    // When true, plant runs in a child that has given up root, so the link belongs to another user
    // than the one who runs regtool.
    bool plantedByOtherUser;
    // Plants in the runner's folder D what the case needs; false on failure.
    std::function<bool(const fs::path&)> plant;
    // After "-f D/device.db"; a leading "@" stands for a path in D.
    Args args;
    int exitCode;
    // An empty message matches any stderr, which is what the successful case uses.
    const char* message;  // a piece of stderr
    // In D: unchanged after a refusal ("-" before it: must not exist), the export after a success.
    const char* watched;
};

// The target comes first, as in symlink(2). The target need not exist, but the call fails if
// something already stands at the link's place.
bool Link(const fs::path& to, const fs::path& at) {
    return ::symlink(to.c_str(), at.c_str()) == 0;
}

// The same link in the same folder is refused when another user made it and followed when it is
// the runner's own; mine.reg does not exist until the export creates it through that link. The
// folder and file links reach the device file or an operand under another name, so comparing path
// text would not catch them. Refusals exit 1 for export and backup and 2 for diff, where 1 means
// that differences were found.
const OutputCase kCases[] = {
    {"ExportThroughAnotherUsersLink",
     true,
     [](const fs::path& d) { return Link(d / "victim", d / "shared/out.reg"); },
     {"export", "\\", "@shared/out.reg"},
     1,
     "not following the symbolic link",
     "victim"},
    {"DiffThroughAnotherUsersLink",
     true,
     [](const fs::path& d) { return Link(d / "victim", d / "shared/out.reg"); },
     {"diff", "@a.reg", "@b.reg", "-o", "@shared/out.reg"},
     2,
     "of nobody (uid 65534)",
     "victim"},
    {"ExportThroughOwnLinkIsWritten",
     false,
     [](const fs::path& d) { return Link(d / "mine.reg", d / "shared/out.reg"); },
     {"export", "\\", "@shared/out.reg"},
     0,
     "",
     "mine.reg"},
    {"ExportOverTheDeviceFile",
     false,
     [](const fs::path&) { return true; },
     {"export", "\\", "@device.db"},
     1,
     "is the device file",
     "device.db"},
    {"ExportOverTheDeviceFileThroughAFolderLink",
     false,
     [](const fs::path& d) { return Link(d, d / "folder"); },
     {"export", "\\", "@folder/device.db"},
     1,
     "is the device file",
     "device.db"},
    {"BackupThroughAnotherUsersLink",
     true,
     [](const fs::path& d) { return Link(d / "victim", d / "shared/copy.db"); },
     {"backup", "@shared/copy.db"},
     1,
     "not following the symbolic link",
     "victim"},
    {"BackupOverTheDeviceFileThroughAFolderLink",
     false,
     [](const fs::path& d) { return Link(d, d / "folder"); },
     {"backup", "@folder/device.db"},
     1,
     "is the device file",
     "device.db"},
    {"BackupOverASideFile",
     false,
     [](const fs::path&) { return true; },
     {"backup", "@device.db-shm"},
     1,
     "is a side file of the device file",
     "-device.db-shm"},
    {"ExportOverASideFile",
     false,
     [](const fs::path&) { return true; },
     {"export", "\\", "@device.db-wal"},
     1,
     "is a side file of the device file",
     "-device.db-wal"},
    {"DiffOverItsOperand",
     false,
     [](const fs::path&) { return true; },
     {"diff", "@a.reg", "@b.reg", "-o", "@a.reg"},
     2,
     "is operand A of the diff",
     "a.reg"},
    {"DiffOverARegistryOperandThroughALink",
     false,
     [](const fs::path& d) { return Link(d / "device.db", d / "link.db"); },
     {"diff", "@b.reg", "@device.db", "-o", "@link.db"},
     2,
     "is operand B of the diff",
     "device.db"},
};

// Builds folder D with a world-writable folder shared, a file of root's, two .reg files and a
// filled device file.
class RegtoolOutputTargetTest : public ::testing::TestWithParam<OutputCase> {
  protected:
    void SetUp() override {
        // Only root can turn into another user in the child, so without root the planted links
        // would not have a foreign owner.
        ASSERT_EQ(::geteuid(), 0u) << "the rules are acted out by root and by another user";
        const fs::path d = m_tool.File("");
        // Lets the other user pass through D to reach shared, but not create anything in D itself.
        ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
        ASSERT_TRUE(fs::create_directory(d / "shared"));
        // Anyone may create entries here, while the sticky bit keeps users from removing each
        // other's. The mode is set with chmod because the umask does not apply to it.
        ASSERT_EQ(::chmod((d / "shared").c_str(), 01777), 0);
        std::ofstream(d / "victim") << "root's own file";
        fs::copy_file(kSample, d / "a.reg");
        std::ofstream(d / "b.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Other]\n";
        ASSERT_EQ(m_tool.Run({"init", "--empty"}).exitCode, 0);
        ASSERT_EQ(m_tool.Run({"import", kSample}).exitCode, 0);
        // Gives the device file the fixed name the table uses. It comes last because init and
        // import go through Run, while the test names the file itself with -f.
        std::filesystem::rename(m_tool.DeviceFile(), d / "device.db");
    }

    RegtoolRunner m_tool;
};

TEST_P(RegtoolOutputTargetTest, WritesOnlyWhereItMay) {
    const OutputCase& c = GetParam();
    const fs::path d = m_tool.File("");
    // Returns an empty string on success and a reason otherwise, the same form in which the child
    // hands its result back, so one assertion covers both ways.
    const auto plant = [&] { return c.plant(d) ? std::string() : std::string("cannot plant"); };
    ASSERT_EQ(c.plantedByOtherUser ? testsupport::RunInChild([&] {
                  testsupport::DropRoot();
                  // Checks that root was really given up; a link planted by root would pass for
                  // the runner's own.
                  return ::geteuid() != 0 ? plant() : std::string("still root");
              })
                                   : plant(),
              "");
    const std::string_view watched = c.watched;
    const std::string before = watched.starts_with('-') ? "" : ReadFile(d / watched);
    // A refusal must watch a file that has content, or "unchanged" would prove nothing. Exempt are
    // the success, whose file is not there yet, and files that must not exist.
    ASSERT_TRUE(c.exitCode == 0 || watched.starts_with('-') || !before.empty()) << watched;

    Args args{"-f", (d / "device.db").string()};
    for (const std::string& arg : c.args) {
        // "@shared/out.reg" becomes D/shared/out.reg; arguments such as "\" and "-o" pass as they
        // are.
        args.push_back(arg.starts_with('@') ? (d / arg.substr(1)).string() : arg);
    }
    const RegtoolResult result = m_tool.RunRaw(args, std::nullopt);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    if (c.exitCode != 0) {
        EXPECT_NE(result.err.find("nothing written"), std::string::npos) << result.err;
    }
    if (c.exitCode == 0) {
        // FF FE is the byte order mark of UTF-16 little endian, with which the export begins.
        EXPECT_EQ(ReadFile(d / watched).substr(0, 2), "\xFF\xFE");
    } else if (watched.starts_with('-')) {
        // symlink_status does not follow links, so even a dangling link at this place would count
        // as a file made.
        EXPECT_FALSE(fs::exists(fs::symlink_status(d / watched.substr(1))));
    } else {
        // Compared inside EXPECT_TRUE so that a failure prints the name and not the bytes of a
        // whole database.
        EXPECT_TRUE(ReadFile(d / watched) == before) << watched;
    }
}

// The label becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Targets, RegtoolOutputTargetTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zubrel::tools::testing
