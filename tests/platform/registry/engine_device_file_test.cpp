// The device file and the files beside it: a file of several hard links is refused, a symbolic
// link to it shares one log and one change counter, a log or index that is a symbolic link is
// refused, and a reader creates, folds in and changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

// Puts a device file, its other names and its side files into awkward states, opens it through
// DeviceRegistry::Open, and checks the status, the message and what the folder holds afterwards.
// Each test works in a ScratchDir of its own. Work that needs a separate process goes through
// RunInChild, where an empty report means that it went as wanted. Two of the reader tests take a
// StateOf snapshot once the writer is gone and compare it after the readers have closed, so the
// order of those steps matters.
constexpr KeyHandle HKLM = kLocalMachineHandle;

// What a reader may not change: which files the folder holds, and the bytes of the device file
// and of its log (the log index holds the readers' marks, which come and go). Digests keep a
// failure's message short.
struct FolderState {
    std::set<std::string> names;
    std::size_t file = 0;
    std::size_t log = 0;
    // Compares the names and both digests, so that one EXPECT_EQ on two snapshots covers the
    // folder.
    bool operator==(const FolderState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and calls it to print a state when a
// comparison fails, so it must stay in the namespace of FolderState.
void PrintTo(const FolderState& state, std::ostream* out) {
    for (const std::string& name : state.names) {
        *out << name << " ";
    }
    *out << "file " << state.file << " log " << state.log;
}

// Lists one level and does not descend. The set sorts the names, since a directory iterator gives
// no fixed order.
std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// std::hash promises equal results only within one run of a program, so a digest may be compared
// here but never stored as an expected constant.
std::size_t Digest(const std::string& path) {
    return std::hash<std::string>{}(testing::ReadBytes(path));
}

// Looks at the whole parent folder, not just at the names that begin with `path`, so a stray file
// of any name shows up as a change.
FolderState StateOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return {Names(folder), Digest(path), Digest(path + "-wal")};
}

// A writer that dies after committing `count` values: its log, with every commit in it, stays
// beside the file, never folded in.
void CrashAfterWriting(const std::string& path, int count) {
    // The child sends text back only when something failed. On success it ends inside the lambda,
    // so the parent gets an empty report.
    const std::string report = testing::RunInChild([&]() -> std::string {
        auto opened = DeviceRegistry::Open(path, FileAccess::Change);
        if (!opened.registry) {
            return opened.message;
        }
        for (int i = 0; i < count; ++i) {
            // Names run "va", "vb", "vc" for a count of 3. They stay within the letters up to a
            // count of 26.
            const std::u16string name = u"v" + std::u16string(1, static_cast<char16_t>(u'a' + i));
            if (testing::SetString(*opened.registry, HKLM, name, u"x") != ERROR_SUCCESS) {
                return "write failed";
            }
        }
        _exit(0);  // no close: as a kill -9 would leave it
    });
    // A failed ASSERT here leaves this helper but not the test that called it, which goes on to
    // its own checks.
    ASSERT_EQ(report, "");
}

TEST(EngineDeviceFile, FileOfSeveralHardLinksIsRefusedAndNoChangeIsLost) {
    testing::ScratchDir dir;
    const std::string first = dir.File("device.reg.db");
    const std::string second = dir.File("other-name.reg.db");
    auto running = testing::OpenOrDie(first);
    ASSERT_TRUE(running);
    ASSERT_EQ(testing::SetString(*running, HKLM, u"before", u"1"), ERROR_SUCCESS);
    // The second name comes while `running` already has the file open, so that writer passed the
    // check on links when there was one.
    ASSERT_EQ(link(first.c_str(), second.c_str()), 0);

    // Two writers, one through each name, each adding its values.
    for (const std::string& name : {first, second}) {
        const std::string report = testing::RunInChild([&]() -> std::string {
            for (const FileAccess access : {FileAccess::Create, FileAccess::Change}) {
                auto opened = DeviceRegistry::Open(name, access);
                if (opened.registry) {
                    // Reached only if an open was wrongly allowed. The values are named "00" to
                    // "99" by doubled digit (i = 13 gives "33"), so a write that got through would
                    // also show in the list of names at the end.
                    for (int i = 0; i < 200; ++i) {
                        const auto unit = static_cast<char16_t>(u'0' + i % 10);
                        testing::SetString(*opened.registry, HKLM, std::u16string(2, unit), u"");
                    }
                    return "opened";
                }
                // The message must begin with the name this open used, not the file's other name,
                // and must offer a cp command for that same name.
                if (opened.status != ERROR_ACCESS_DENIED ||
                    opened.message.find(name + ": refused: the device file has 2 hard links") !=
                        0 ||
                    opened.message.find("cp " + name + " COPY") == std::string::npos) {
                    return std::to_string(opened.status) + " " + opened.message;
                }
            }
            return "";
        });
        EXPECT_EQ(report, "") << name;
    }

    // The writer that had the file before its second name came keeps every change it makes.
    ASSERT_EQ(testing::SetString(*running, HKLM, u"after", u"2"), ERROR_SUCCESS);
    // Closes the first writer, then takes the second name away, which brings the count back to one
    // link, so that the reopen below is accepted.
    running.reset();
    ASSERT_EQ(unlink(second.c_str()), 0);
    auto reopened = testing::OpenOrDie(first);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(testing::ValueNames(*reopened, HKLM),
              (std::vector<std::u16string>{u"after", u"before"}));
}

TEST(EngineDeviceFile, SymbolicLinkToTheFileSharesItsLogAndChangeCounter) {
    testing::ScratchDir dir;
    const std::string real = dir.File("device.reg.db");
    const std::string link = dir.File("link.reg.db");
    auto direct = testing::OpenOrDie(real);
    ASSERT_TRUE(direct);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    auto linked = testing::OpenOrDie(link);
    ASSERT_TRUE(linked);

    // Each sees the other's change at its next call.
    EXPECT_EQ(testing::ValueNames(*direct, HKLM), std::vector<std::u16string>{});
    // `direct` has just listed no values, so the next list proves that it noticed a change made
    // through the other name instead of answering from memory.
    EXPECT_EQ(testing::SetString(*linked, HKLM, u"through the link", u"1"), ERROR_SUCCESS);
    EXPECT_EQ(testing::ValueNames(*direct, HKLM), std::vector<std::u16string>{u"through the link"});
    EXPECT_EQ(testing::SetString(*direct, HKLM, u"direct", u"2"), ERROR_SUCCESS);
    EXPECT_EQ(testing::ValueNames(*linked, HKLM),
              (std::vector<std::u16string>{u"direct", u"through the link"}));
    for (const char* suffix : {"-wal", "-shm", "-gen"}) {
        // symlink_status does not follow links, so even a dangling link of that name would be
        // found. The side files belong beside the real file, not beside the link.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link + suffix)))
            << suffix;
    }
}

// The parameter is the suffix that turns the device file's path into that of the side file under
// test.
class SideFileLinkTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SideFileLinkTest, IsRefusedWithAMessageThatSaysSoAndItsTargetIsUntouched) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    // The temporary registry closes at the end of this statement, which leaves a finished device
    // file that nobody holds open.
    ASSERT_TRUE(testing::OpenOrDie(path));
    const std::string target = dir.File("someone's file");
    testing::WriteBytes(target, "keep me");
    const std::string side = path + GetParam();
    // Clears whatever the closed registry may have left, because symlink fails if the name is
    // taken. Removing a missing file is no error.
    std::filesystem::remove(side);
    ASSERT_EQ(symlink(target.c_str(), side.c_str()), 0);
    // lchown changes the owner of the link itself, not of its target. The message must name this
    // uid, and giving a file away takes privilege.
    ASSERT_EQ(lchown(side.c_str(), 65534, 65534), 0);

    for (const FileAccess access : {FileAccess::Read, FileAccess::Change, FileAccess::Create}) {
        const auto opened = DeviceRegistry::Open(path, access);
        EXPECT_FALSE(opened.registry);
        EXPECT_EQ(opened.status, ERROR_ACCESS_DENIED);
        // Position 0 means that the message starts with the side file's path, so the user learns
        // which file is at fault.
        EXPECT_EQ(opened.message.find(side + ": refused: "), 0u) << opened.message;
        EXPECT_NE(opened.message.find("is a symbolic link (owned by uid 65534)"), std::string::npos)
            << opened.message;
    }
    EXPECT_EQ(testing::ReadBytes(target), "keep me");
    EXPECT_TRUE(std::filesystem::is_symlink(side));
}

// Skips the leading dash, which GoogleTest does not allow in a test name: "-wal" becomes "wal".
INSTANTIATE_TEST_SUITE_P(Suffixes, SideFileLinkTest, ::testing::Values("-wal", "-shm", "-journal"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST(EngineDeviceFile, ReaderOfAMissingFileMakesNothing) {
    testing::ScratchDir dir;
    // The second path lies in a folder that does not exist either. Change gets the same answer as
    // Read, as neither makes a missing file.
    for (const std::string& path : {dir.File("device.reg.db"), dir.File("no/folder.db")}) {
        for (const FileAccess access : {FileAccess::Read, FileAccess::Change}) {
            const auto opened = DeviceRegistry::Open(path, access);
            EXPECT_FALSE(opened.registry);
            EXPECT_EQ(opened.status, ERROR_FILE_NOT_FOUND) << path;
        }
    }
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{});
}

TEST(EngineDeviceFile, ReaderLeavesNoSideFileThatWasNotThere) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    {
        auto writer = testing::OpenOrDie(path);
        ASSERT_TRUE(writer);
        ASSERT_EQ(testing::SetString(*writer, HKLM, u"v", u"1"), ERROR_SUCCESS);
    }
    // Takes away the change counter's file too, so that the reader starts beside the device file
    // alone and would betray itself by any file it made.
    std::filesystem::remove(path + "-gen");
    const FolderState before = StateOf(path);
    ASSERT_EQ(Names(dir.Path()), std::set<std::string>{"device.reg.db"});
    {
        auto reader = DeviceRegistry::Open(path, FileAccess::Read);
        ASSERT_TRUE(reader.registry) << reader.message;
        EXPECT_EQ(testing::ValueNames(*reader.registry, HKLM), std::vector<std::u16string>{u"v"});
        EXPECT_EQ(testing::SetString(*reader.registry, HKLM, u"w", u"2"), ERROR_WRITE_PROTECT);
    }
    EXPECT_EQ(StateOf(path), before);
}

TEST(EngineDeviceFile, ReaderDoesNotFoldADeadWritersLogIntoTheFileTheNextWriterDoes) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    ASSERT_TRUE(testing::OpenOrDie(path));
    // The child opens with Change, which makes no file, so the open and close above must come
    // first.
    CrashAfterWriting(path, 3);
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    const FolderState before = StateOf(path);
    const std::vector<std::u16string> written{u"vc", u"vb", u"va"};
    // Two readers in turn: the second shows that the first left the log usable and in place.
    for (int reader = 0; reader < 2; ++reader) {
        auto opened = DeviceRegistry::Open(path, FileAccess::Read);
        ASSERT_TRUE(opened.registry) << opened.message;
        EXPECT_EQ(testing::ValueNames(*opened.registry, HKLM), written);
    }
    EXPECT_EQ(StateOf(path), before);

    { ASSERT_TRUE(testing::OpenOrDie(path)); }
    // One open and close by a writer is enough: the log is gone and the file's bytes differ, so
    // the last reader gets the three values from the file alone.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_NE(Digest(path), before.file);
    auto opened = DeviceRegistry::Open(path, FileAccess::Read);
    ASSERT_TRUE(opened.registry) << opened.message;
    EXPECT_EQ(testing::ValueNames(*opened.registry, HKLM), written);
}

}  // namespace
}  // namespace zubrel::platform::registry
