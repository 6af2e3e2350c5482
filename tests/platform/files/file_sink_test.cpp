// FileSink: a regular file is replaced whole, an inode that must stay is written in place, and
// anything else is written through, never replaced; no temporary file is left behind.
#include "platform/files/file_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"

namespace zubrel::platform::files {
namespace {

namespace fs = std::filesystem;

using testsupport::kNobody;

// Drives FileSink over real files, FIFOs, links and folders, mostly through WriteWhole, which runs
// Open, Write and Commit in that order and packs the result into an Outcome. Tests then compare
// content, inode, mode and the sorted folder listing, where a forgotten temporary file shows up as
// an extra name. Work that needs another user id or a process-wide limit runs in a forked child,
// and its exit code carries the verdict back to the parent.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the bytes are
// in the file before the caller goes on. An existing file is truncated and keeps its inode.
void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Dot files
// are included, which lets a leftover ".zubrel-" temporary file be noticed.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    Status status = ERROR_SUCCESS;
    std::string reason;
    FileWriteMode mode = FileWriteMode::Replace;
    bool changed = false;
};

// The first failing step ends the chain, so status is that step's own error and a later call can't
// cover it. Mode is read straight after Open, even a failed one; reason and changed are copied
// before the sink is destroyed on return.
Outcome WriteWhole(const fs::path& target, std::string_view bytes) {
    FileSink sink;
    Outcome outcome;
    outcome.status = sink.Open(target);
    outcome.mode = sink.Mode();
    if (outcome.status == ERROR_SUCCESS) {
        outcome.status = sink.Write(bytes);
    }
    if (outcome.status == ERROR_SUCCESS) {
        outcome.status = sink.Commit();
    }
    outcome.reason = sink.Reason();
    outcome.changed = sink.TargetChanged();
    return outcome;
}

// Gives 0 when the path can't be examined, so a check that the inode stayed the same is only
// useful while the file exists.
ino_t Inode(const fs::path& path) {
    struct ::stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Runs `body` in a child process, as the user nobody when `asNobody`; its exit code.
int InChild(bool asNobody, const std::function<int()>& body) {
    // The child leaves through _exit, so it does not run the exit handlers or flush the stdio
    // buffers it inherited from the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group must change first: after setuid has given up root, setgid would be refused.
        // Exit code 90 marks a failed switch, so the body never runs as the wrong user.
        if (asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(90);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code; 99 keeps such a crash apart from the body's 0 or
    // 1 and from 90.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

class FileSinkTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test builds its paths on an
    // empty folder name.
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }
    fs::path Dir() const { return m_temp.Path(); }

    testsupport::TempFolder m_temp;
};

TEST_F(FileSinkTest, ReplacesARegularFileWholeKeepingItsModeAndLeavesNothing) {
    const fs::path target = Dir() / "out.reg";
    WriteFile(target, std::string(300000, 'x'));
    ::chmod(target.c_str(), 0640);
    // Taken before the write, since afterwards the name may lead to another inode.
    const ino_t before = Inode(target);
    const std::string bytes(600000, 'y');  // more than one buffer
    const Outcome outcome = WriteWhole(target, bytes);
    ASSERT_EQ(outcome.status, ERROR_SUCCESS) << outcome.reason;
    EXPECT_EQ(outcome.mode, FileWriteMode::Replace);
    EXPECT_EQ(ReadFile(target), bytes);
    // A changed inode shows that the name now leads to a new file, not to the old one rewritten.
    EXPECT_NE(Inode(target), before);
    struct ::stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(Dir()), std::vector<std::string>{"out.reg"});
}

// Small pieces are gathered and large ones written as they come: the file holds them in order.
TEST_F(FileSinkTest, PiecesOfEverySizeArriveInOrder) {
    const fs::path target = Dir() / "pieces.reg";
    constexpr std::size_t kBuffer = FileSink::kBufferBytes;
    // The sizes sit around the buffer's edges. For example, 1 and kBuffer - 2 make kBuffer - 1, so
    // in a buffer that was empty before them the following 5 bytes cross the end. Others fill it
    // exactly or exceed it on their own.
    const std::size_t sizes[] = {3, kBuffer, 1, kBuffer - 2, 5, 2 * kBuffer + 1, kBuffer + 7, 9};
    FileSink sink;
    ASSERT_EQ(sink.Open(target), ERROR_SUCCESS) << sink.Reason();
    std::string expected;
    char letter = 'a';
    for (const std::size_t size : sizes) {
        // Each piece has its own letter, 'a' to 'h', so swapped, lost or repeated pieces change
        // the content and not just the length.
        const std::string piece(size, letter++);
        ASSERT_EQ(sink.Write(piece), ERROR_SUCCESS) << sink.Reason();
        expected += piece;
    }
    ASSERT_EQ(sink.Commit(), ERROR_SUCCESS) << sink.Reason();
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print both strings, which are several
    // buffers long.
    EXPECT_TRUE(ReadFile(target) == expected);
    EXPECT_EQ(fs::file_size(target), expected.size());
}

TEST_F(FileSinkTest, AbandonedWriteLeavesTheTargetAndNoTemporaryFile) {
    const fs::path target = Dir() / "out.reg";
    WriteFile(target, "old");
    {
        // The inner block destroys the sink without a Commit, and the checks below it look at what
        // the destructor left behind.
        FileSink sink;
        ASSERT_EQ(sink.Open(target), ERROR_SUCCESS);
        ASSERT_EQ(sink.Write(std::string(400000, 'n')), ERROR_SUCCESS);
    }
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(Names(Dir()), std::vector<std::string>{"out.reg"});
}

// The temporary name is short and fixed in length: names up to the system's 255 bytes work.
TEST_F(FileSinkTest, LongestNamesWork) {
    // 255 is the longest name allowed. A temporary name made by adding to the target's name would
    // fail there at once, and at 244 as soon as 12 characters were added.
    for (const std::size_t length : {244u, 250u, 255u}) {
        const fs::path target = Dir() / std::string(length, 'n');
        // The first write creates the file and the second meets an existing one, so both paths are
        // tried at every length.
        for (const std::string_view bytes : {"first", "second"}) {
            const Outcome outcome = WriteWhole(target, bytes);
            EXPECT_EQ(outcome.status, ERROR_SUCCESS) << length << ": " << outcome.reason;
            EXPECT_EQ(ReadFile(target), bytes) << length;
        }
        // With each target removed, the final listing must be empty, and whatever remains is a
        // leftover.
        fs::remove(target);
    }
    EXPECT_EQ(Names(Dir()), std::vector<std::string>{});
}

TEST_F(FileSinkTest, FifoIsWrittenThroughAndStaysAFifo) {
    const fs::path fifo = Dir() / "pipe.reg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for reading blocks until a writer opens it, so the reader needs its own
    // thread. ReadFile returns when the writer closes its end.
    std::thread reader([&] { received = ReadFile(fifo); });
    // The reader may not have opened yet: retry the open briefly, as a user would.
    Outcome outcome;
    // Up to 500 tries with 10 ms between them give the reader about 5 seconds to arrive.
    for (int attempt = 0; attempt < 500; ++attempt) {
        outcome = WriteWhole(fifo, "through the fifo");
        if (outcome.status == ERROR_SUCCESS) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The join must come before the checks: only then has the thread finished with received.
    reader.join();
    EXPECT_EQ(outcome.status, ERROR_SUCCESS) << outcome.reason;
    EXPECT_EQ(outcome.mode, FileWriteMode::Through);
    EXPECT_EQ(received, "through the fifo");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Names(Dir()), std::vector<std::string>{"pipe.reg"});
}

TEST_F(FileSinkTest, FifoWithoutReaderFailsAtOnceAndStaysAFifo) {
    const fs::path fifo = Dir() / "pipe.reg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open would wait for a reader without end, so coming back at all is part of what
    // is tested here.
    const Outcome outcome = WriteWhole(fifo, "nobody reads");
    EXPECT_NE(outcome.status, ERROR_SUCCESS);
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(Names(Dir()), std::vector<std::string>{"pipe.reg"});
}

// /dev/stdout is such a link: the open file of this process is written, nothing replaced.
TEST_F(FileSinkTest, ProcessFileLinkIsWrittenThrough) {
    int pipeFds[2];
    // With O_NONBLOCK, reading an empty pipe fails at once, so a write that went elsewhere gives a
    // failed check and not a hang.
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    const fs::path viaProc = "/proc/self/fd/" + std::to_string(pipeFds[1]);
    const fs::path link = Dir() / "stdout.reg";
    fs::create_symlink(viaProc, link);
    // The same descriptor is reached directly and then through a symlink to it. Each round reads
    // its 5 bytes back, so the next starts with an empty pipe.
    for (const fs::path& target : {viaProc, link}) {
        const Outcome outcome = WriteWhole(target, "piped");
        EXPECT_EQ(outcome.status, ERROR_SUCCESS) << target << ": " << outcome.reason;
        EXPECT_EQ(outcome.mode, FileWriteMode::Through) << target;
        char got[16] = {};
        EXPECT_EQ(::read(pipeFds[0], got, sizeof got), 5) << target;
        EXPECT_EQ(std::string(got), "piped");
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Names(Dir()), std::vector<std::string>{"stdout.reg"});
}

TEST_F(FileSinkTest, FileWithSeveralLinksIsWrittenInPlace) {
    const fs::path target = Dir() / "out.reg";
    const fs::path other = Dir() / "other.reg";
    // The old content is 25 bytes and the new one 3, so without truncation 22 old bytes would
    // remain after "new".
    WriteFile(target, "a much longer old content");
    // With a second name on the inode, replacing the target would split the two: other.reg would
    // keep the old content.
    fs::create_hard_link(target, other);
    const ino_t before = Inode(target);
    const Outcome outcome = WriteWhole(target, "new");
    ASSERT_EQ(outcome.status, ERROR_SUCCESS) << outcome.reason;
    EXPECT_EQ(outcome.mode, FileWriteMode::InPlace);
    EXPECT_EQ(Inode(target), before);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ReadFile(other), "new");
    EXPECT_EQ(Names(Dir()), (std::vector<std::string>{"other.reg", "out.reg"}));
}

// The write fails half way (the file size limit acts as a full disk): the Reason says so.
TEST_F(FileSinkTest, FailedWriteInPlaceSaysTheOldContentIsLost) {
    const fs::path target = Dir() / "out.reg";
    WriteFile(target, "old");
    fs::create_hard_link(target, Dir() / "other.reg");
    // The limit and the ignored signal apply to a whole process, hence the child. SIGXFSZ would
    // kill it by default; once ignored, the write past the limit returns an error that the sink
    // can report.
    const int code = InChild(false, [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit small{64 * 1024, RLIM_INFINITY};
        ::getrlimit(RLIMIT_FSIZE, &small);
        // Only the soft limit is lowered, to 65536 bytes; the hard limit stays as read. The 600000
        // bytes can't fit, so the write stops after the file has been changed.
        small.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        const Outcome outcome = WriteWhole(target, std::string(600000, 'z'));
        const bool said = outcome.reason.find("old content is lost") != std::string::npos;
        return outcome.status == ERROR_DISK_FULL && outcome.changed && said ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    // Written-in-place failures before any byte reached the file lose nothing.
    EXPECT_EQ(WriteWhole(Dir() / "missing" / "x.reg", "x").changed, false);
}

// A folder its user cannot write: the file they may write is written in place, its owner kept.
TEST_F(FileSinkTest, WritableFileInALockedFolderIsWrittenInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const fs::path target = Dir() / "out.reg";
    // Mode 0666 lets any user write the file, while 0755 on the folder lets only its owner create
    // or rename entries, which a replacement would need.
    WriteFile(target, "old content of root");
    ::chmod(target.c_str(), 0666);
    ::chmod(Dir().c_str(), 0755);
    const int code = InChild(true, [&] {
        const Outcome outcome = WriteWhole(target, "by nobody");
        // Expectations failing in the child would not reach the parent's results, so both
        // conditions are folded into the exit code.
        return outcome.status == ERROR_SUCCESS && outcome.mode == FileWriteMode::InPlace ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(target), "by nobody");
    struct ::stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(Names(Dir()), std::vector<std::string>{"out.reg"});
}

TEST_F(FileSinkTest, ReplacedFileKeepsItsOwnerWhereTheProcessMaySetIt) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    const fs::path target = Dir() / "out.reg";
    WriteFile(target, "old");
    // With a foreign owner and the unusual mode 0604, a new file left at the defaults of root and
    // a common umask, such as 0644 under 022, would fail the checks.
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    ::chmod(target.c_str(), 0604);
    const Outcome outcome = WriteWhole(target, "new");
    ASSERT_EQ(outcome.status, ERROR_SUCCESS) << outcome.reason;
    EXPECT_EQ(outcome.mode, FileWriteMode::Replace);
    struct ::stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadFile(target), "new");
}

// Named temporary files of ended processes go at the next export to their folder; those of
// live processes and names of any other pattern stay.
TEST_F(FileSinkTest, StaleTemporaryFilesAreRemoved) {
    // Once the child has exited and been waited for, its process id belongs to no running process,
    // which makes the first name stale.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const std::string stale = ".zubrel-" + std::to_string(ended) + "-0123abcd.tmp";
    // The parent of the test process serves as the live process, an id other than the test's own.
    const std::string live = ".zubrel-" + std::to_string(::getppid()) + "-0123abcd.tmp";
    for (const std::string& name :
         {stale, live, std::string(".zubrel-notes.tmp"), std::string(".zubrel-1-0123abc.tmp")}) {
        WriteFile(Dir() / name, "left");
    }
    ASSERT_EQ(WriteWhole(Dir() / "out.reg", "new").status, ERROR_SUCCESS);
    // The place of the live name depends on the digits of its process id, so the list is sorted at
    // run time.
    std::vector<std::string> expected{".zubrel-1-0123abc.tmp", ".zubrel-notes.tmp", live,
                                      "out.reg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(Dir()), expected);
}

TEST_F(FileSinkTest, RefusalsSayWhyAndChangeNothing) {
    const fs::path folder = Dir() / "folder.reg";
    fs::create_directory(folder);
    // An existing folder, a file in a folder that isn't there and an empty path must each give
    // their own status, a reason and no change.
    const struct {
        fs::path target;
        Status status;
    } cases[] = {
        {folder, ERROR_ACCESS_DENIED},
        {Dir() / "missing" / "out.reg", ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        const Outcome outcome = WriteWhole(c.target, "x");
        EXPECT_EQ(outcome.status, c.status) << c.target;
        EXPECT_FALSE(outcome.reason.empty()) << c.target;
        EXPECT_FALSE(outcome.changed) << c.target;
    }
    // The listing also shows that the folder "missing" was not created along the way.
    EXPECT_EQ(Names(Dir()), std::vector<std::string>{"folder.reg"});
}

}  // namespace
}  // namespace zubrel::platform::files
