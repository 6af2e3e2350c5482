// A key rename killed at any instant: the registry holds the old key or the new one, complete,
// never both and never a part.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <random>
#include <string>

#include "generate/generate.h"
#include "registry/rename.h"
#include "registry/root_key.h"
#include "subtree_listing.h"
#include "temp_registry.h"

namespace zubrel::registry {
namespace {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_SUCCESS;
using testing::FirstDifference;
using testing::ListSubtree;

// Kills a child process in the middle of renaming a large subtree and checks that the registry
// file holds the subtree whole under exactly one of two names. The parent generates and lists the
// data once, then in each round forks a child that reports its progress through a pipe, kills it,
// and reopens the file to compare listings. The parent keeps its own registry closed while a child
// runs. The name found in the file decides which way the next round renames.
constexpr RootKey HKLM = RootKey::HKEY_LOCAL_MACHINE;
// With two names, 1 minus an index is the index of the other name.
constexpr std::array<std::u16string_view, 2> kNames = {u"Subtree", u"Renamed"};
constexpr int kRounds = 20;

KeyLocation Area(std::u16string_view name) {
    return {HKLM, u"\\Area\\" + std::u16string(name)};
}

// A child that opens the registry, says 'r', renames the key `from` to the other name, says
// 'd' and waits to be killed.
pid_t StartRenamer(const std::string& path, std::size_t from, int out) {
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    auto opened =
        platform::registry::DeviceRegistry::Open(path, platform::registry::FileAccess::Change);
    if (!opened.registry) {
        // Uses _exit so that the forked copy runs none of the test program's exit handlers. Its
        // end of the pipe closes without a byte, and the parent's read gives 0 instead of 1.
        _exit(1);
    }
    const RegistryStore store(*opened.registry);
    const char ready = 'r';
    if (write(out, &ready, 1) != 1) {
        _exit(1);
    }
    const KeyRenameResult result =
        RenameKey(store, {HKLM, u"\\Area"}, kNames[from], kNames[1 - from]);
    // An 'f' fails the parent's check for 'd', so a rename that ended in an error is not mistaken
    // for an early kill.
    const char done = result.outcome == KeyRenameOutcome::Renamed ? 'd' : 'f';
    if (write(out, &done, 1) != 1) {
        _exit(1);
    }
    // The child must not return, or it would go on running the test body as a second copy of the
    // parent.
    for (;;) {
        pause();
    }
}

TEST(RenameProcesses, KilledAtAnyInstantLeavesTheOldKeyOrTheNewOneWhole) {
    testsupport::TempRegistry registry;
    ASSERT_TRUE(registry.Ok());
    ASSERT_EQ(generate::Generate(registry.Device(), RootHandle(HKLM), Area(kNames[0]).subpath,
                                 {51, 10000, 20000, 6, 8, 0, 0, 20}),
              ERROR_SUCCESS);
    ASSERT_EQ(generate::Generate(registry.Device(), RootHandle(HKLM), u"\\Area\\Neighbour",
                                 {52, 30, 60, 2, 4, 0, 0, 20}),
              ERROR_SUCCESS);
    registry.Reopen();
    const testing::Listing original = ListSubtree(registry.Store(), Area(kNames[0]));
    const testing::Listing neighbour = ListSubtree(registry.Store(), Area(u"Neighbour"));
    // One line for the top key plus the two generated counts: 30001 lines.
    ASSERT_EQ(original.size(), 1u + 10000 + 20000);
    registry.Close();

    std::mt19937 random(20261221);
    std::size_t current = 0;
    double renameSeconds = 0;
    int killedBeforeDone = 0;
    // Round 0 is not killed: it measures how long a whole rename takes, to spread the kills of
    // the others over that time.
    for (int round = 0; round <= kRounds; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = StartRenamer(registry.Path(), current, pipeFds[1]);
        // The parent must give up its copy of the write end; otherwise the loop that drains the
        // pipe would never see its end and would hang.
        close(pipeFds[1]);
        char said = 0;
        ASSERT_EQ(read(pipeFds[0], &said, 1), 1);
        ASSERT_EQ(said, 'r') << "round " << round;
        if (round == 0) {
            const auto start = std::chrono::steady_clock::now();
            ASSERT_EQ(read(pipeFds[0], &said, 1), 1);
            renameSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ASSERT_EQ(said, 'd');
        } else {
            // Draws from 0 to 1.2 times the measured duration. If a rename took 0.5 s, the waits
            // run from 0 to 600000 microseconds, so some kills may also land after the end.
            const auto waitUs = std::uniform_int_distribution<int>(
                0, static_cast<int>(renameSeconds * 1.2e6))(random);
            usleep(static_cast<useconds_t>(waitUs));
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        bool done = round == 0;
        // Bytes written before the kill stay in the pipe, so a 'd' can still be found here. The
        // read gives 0 once they are used up, because the dead child held the last write end.
        while (read(pipeFds[0], &said, 1) == 1) {
            ASSERT_EQ(said, 'd') << "round " << round;
            done = true;
        }
        close(pipeFds[0]);
        killedBeforeDone += done ? 0 : 1;

        registry.Reopen();
        const testing::Listing from = ListSubtree(registry.Store(), Area(kNames[current]));
        const testing::Listing to = ListSubtree(registry.Store(), Area(kNames[1 - current]));
        const testing::Listing absent{"!" + std::to_string(ERROR_FILE_NOT_FOUND)};
        // Decided by the file and not by the pipe: the kill can land after the rename was stored
        // but before the 'd' was written. So a moved key without a 'd' is valid, while a 'd'
        // without a moved key is not.
        const bool moved = from == absent;
        if (done) {
            EXPECT_TRUE(moved) << "round " << round << ": a rename that ended is not in the file";
        }
        EXPECT_EQ(FirstDifference(moved ? to : from, original), "") << "round " << round;
        EXPECT_EQ(FirstDifference(moved ? from : to, absent), "") << "round " << round;
        EXPECT_EQ(FirstDifference(ListSubtree(registry.Store(), Area(u"Neighbour")), neighbour), "")
            << "round " << round;
        registry.Close();
        // The EXPECT checks do not end the test, and another round would start from a state
        // already known to be wrong.
        if (::testing::Test::HasFailure()) {
            break;
        }
        current = moved ? 1 - current : current;
    }
    ::testing::Test::RecordProperty("renameSeconds", std::to_string(renameSeconds));
    ::testing::Test::RecordProperty("killedBeforeDone", killedBeforeDone);
    // Some kills must have landed before the rename ended, or the test proved nothing.
    EXPECT_GT(killedBeforeDone, 0) << "a whole rename took " << renameSeconds << " s";
}

}  // namespace
}  // namespace zubrel::registry
