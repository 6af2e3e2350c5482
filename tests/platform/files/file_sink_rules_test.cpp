// FileSink's rules for where an output may go, acted out by root and by another user (a child
// that gives up root): links and hard links in a sticky, world-writable folder, block devices,
// and the files of a guard (the device file, its side files, a command's inputs).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "platform/files/file_sink.h"
#include "temp_folder.h"

namespace zubrel::platform::files {
namespace {

using testsupport::kNobody;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace fs = std::filesystem;

enum class Actor { Root, Nobody };

// Runs `body` as `actor`: here, or in a child that gives up root. What it returns.
std::string As(Actor actor, const std::function<std::string()>& body) {
    if (actor == Actor::Root) {
        return body();
    }
    return testsupport::RunInChild([&] {
        testsupport::DropRoot();
        return ::geteuid() == kNobody ? body() : std::string("still root");
    });
}

// "written" or the refusal's status and reason.
std::string WriteNew(const fs::path& target, const OutputGuard& guard) {
    FileSink sink;
    Status status = sink.Open(target, guard);
    if (status == ERROR_SUCCESS) {
        status = sink.Write("new");
    }
    if (status == ERROR_SUCCESS) {
        status = sink.Commit();
    }
    return status == ERROR_SUCCESS ? std::string("written")
                                   : std::to_string(status) + ": " + sink.Reason();
}

// The scene, under the test's folder D: D/shared (sticky, world-writable, root's, like /tmp),
// D/roots (root's, 0755, holding root's file "victim"), D/nobodys (nobody's, 0755, holding
// nobody's file "mine"). Both files hold "old".
struct RuleCase {
    const char* label;
    Actor planter;
    // Plants what the case needs, as `planter`, in the folder given; false on failure.
    std::function<bool(const fs::path&)> plant;
    const char* target;  // in D
    Actor writer;
    // "written", or pieces the refusal must hold: its status (ERROR_ACCESS_DENIED) and words.
    std::vector<std::string> expected;
    const char* watched;       // in D: holds "new" when written, else "old"; "-" before it: must
                               // not exist afterwards
    const char* guarded = "";  // in D: protected as the device file, when given
};

bool Link(const fs::path& to, const fs::path& at) {
    return ::symlink(to.c_str(), at.c_str()) == 0;
}

bool HardLinkedFile(const fs::path& file, const fs::path& other) {
    return WriteFile(file, "old") && ::link(file.c_str(), other.c_str()) == 0;
}

const RuleCase kCases[] = {
    {"OtherUsersLinkToRootsFileIsRefused",
     Actor::Nobody,
     [](const fs::path& d) { return Link(d / "roots/victim", d / "shared/out.reg"); },
     "shared/out.reg",
     Actor::Root,
     {"5: ", "not following the symbolic link", "shared/out.reg", "nobody (uid 65534)"},
     "roots/victim"},
    {"OtherUsersDanglingLinkCreatesNothing",
     Actor::Nobody,
     [](const fs::path& d) { return Link(d / "roots/made.reg", d / "shared/out.reg"); },
     "shared/out.reg",
     Actor::Root,
     {"5: ", "shared/out.reg", "nobody"},
     "-roots/made.reg"},
    {"OtherUsersLinkAsAFolderIsRefused",
     Actor::Nobody,
     [](const fs::path& d) { return Link(d / "roots", d / "shared/sub"); },
     "shared/sub/victim",
     Actor::Root,
     {"5: ", "shared/sub", "nobody"},
     "roots/victim"},
    {"OwnLinkIsFollowedByRoot",
     Actor::Root,
     [](const fs::path& d) { return Link(d / "roots/victim", d / "shared/out.reg"); },
     "shared/out.reg",
     Actor::Root,
     {"written"},
     "roots/victim"},
    {"OwnLinkIsFollowedByTheOtherUser",
     Actor::Nobody,
     [](const fs::path& d) { return Link(d / "nobodys/mine", d / "shared/out.reg"); },
     "shared/out.reg",
     Actor::Nobody,
     {"written"},
     "nobodys/mine"},
    {"LinkOutsideASharedFolderIsFollowed",
     Actor::Nobody,
     [](const fs::path& d) { return Link(d / "roots/victim", d / "nobodys/out.reg"); },
     "nobodys/out.reg",
     Actor::Root,
     {"written"},
     "roots/victim"},
    {"OtherUsersHardLinkedFileIsRefused",
     Actor::Nobody,
     [](const fs::path& d) { return HardLinkedFile(d / "shared/out.reg", d / "shared/b.reg"); },
     "shared/out.reg",
     Actor::Root,
     {"5: ", "shared/out.reg", "2 hard links", "nobody"},
     "shared/b.reg"},
    {"OwnHardLinkedFileIsWrittenInPlace",
     Actor::Nobody,
     [](const fs::path& d) { return HardLinkedFile(d / "shared/out.reg", d / "shared/b.reg"); },
     "shared/out.reg",
     Actor::Nobody,
     {"written"},
     "shared/b.reg"},
    {"BlockDeviceIsRefused",
     Actor::Root,
     [](const fs::path& d) {
         // A device number nothing answers to: had the rule failed, the open would.
         return ::mknod((d / "shared/disk").c_str(), S_IFBLK | 0666, makedev(240, 0)) == 0;
     },
     "shared/disk",
     Actor::Root,
     {"5: ", "shared/disk is a block device"},
     ""},
    {"DeviceFileThroughAHardLinkIsRefused",
     Actor::Root,
     [](const fs::path& d) { return HardLinkedFile(d / "roots/device.db", d / "roots/alias"); },
     "roots/alias",
     Actor::Root,
     {"5: ", "roots/alias is the device file"},
     "roots/device.db",
     "roots/device.db"},
    {"DeviceFileThroughALinkIsRefused",
     Actor::Root,
     [](const fs::path& d) {
         return WriteFile(d / "roots/device.db", "old") &&
                Link(d / "roots/device.db", d / "nobodys/link");
     },
     "nobodys/link",
     Actor::Root,
     {"5: ", "is the device file"},
     "roots/device.db",
     "roots/device.db"},
    {"SideFileNotMadeYetIsRefused",
     Actor::Root,
     [](const fs::path& d) { return WriteFile(d / "roots/device.db", "old"); },
     "roots/../roots/device.db-wal",
     Actor::Root,
     {"5: ", "device.db-wal is a side file of the device file"},
     "-roots/device.db-wal",
     "roots/device.db"},
};

class FileSinkRuleTest : public ::testing::TestWithParam<RuleCase> {
  protected:
    void SetUp() override {
        ASSERT_EQ(::geteuid(), 0u) << "the rules are acted out by root and by another user";
        const fs::path d = m_temp.Path();
        ASSERT_EQ(::chmod(d.c_str(), 0755), 0);
        for (const char* folder : {"shared", "roots", "nobodys"}) {
            ASSERT_TRUE(fs::create_directory(d / folder));
        }
        ASSERT_EQ(::chmod((d / "shared").c_str(), 01777), 0);
        ASSERT_TRUE(WriteFile(d / "roots/victim", "old"));
        ASSERT_TRUE(WriteFile(d / "nobodys/mine", "old"));
        for (const char* mine : {"nobodys", "nobodys/mine"}) {
            ASSERT_EQ(::chown((d / mine).c_str(), kNobody, kNobody), 0);
        }
    }

    testsupport::TempFolder m_temp;
};

TEST_P(FileSinkRuleTest, WritesOrRefusesAndSaysWhy) {
    const RuleCase& c = GetParam();
    const fs::path d = m_temp.Path();
    ASSERT_EQ(As(c.planter, [&] { return c.plant(d) ? std::string() : "cannot plant"; }), "");

    OutputGuard guard;
    if (*c.guarded != '\0') {
        guard.Protect(d / c.guarded, "the device file", true);
    }
    const std::string outcome = As(c.writer, [&] { return WriteNew(d / c.target, guard); });
    for (const std::string& piece : c.expected) {
        EXPECT_NE(outcome.find(piece), std::string::npos) << piece << " in " << outcome;
    }
    const std::string_view watched = c.watched;
    if (watched.starts_with('-')) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(d / watched.substr(1))));
    } else if (!watched.empty()) {
        EXPECT_EQ(ReadFile(d / watched), c.expected.front() == "written" ? "new" : "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, FileSinkRuleTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zubrel::platform::files
