// Several processes on one registry file, and writers killed at any instant.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::CreatePath;
using testing::SetString;
using testing::SubkeyNames;
using testing::ValueNames;
using Names = std::vector<std::u16string>;

// Drives one registry file from several processes made with fork and checks what each of them
// finds there afterwards. The first test sends numbered steps to a Peer over pipes and waits for
// each answer, so the order of changes between the two processes is fixed. The second lets three
// writers run freely and counts what they leave. The third kills a writer again and again and
// compares the reopened file with a model: WorkloadCall makes the changes, ExpectedAfter predicts
// them from the same index arithmetic, and DescribeRegistry prints the real state in the same
// format, so the three must change together.
constexpr KeyHandle HKLM = kLocalMachineHandle;

// Joins the names with commas, so {"Key", "P"} gives "Key,P". Each UTF-16 unit is cut to one char,
// which keeps ASCII names intact and garbles others.
std::string Narrow(const Names& names) {
    std::string text;
    for (const auto& name : names) {
        text += text.empty() ? "" : ",";
        for (char16_t unit : name) {
            text += static_cast<char>(unit);
        }
    }
    return text;
}

std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// A short write counts as failure and is not resumed. A size of zero succeeds, which an empty
// reply from a Peer script relies on.
bool WriteAll(int fd, const void* data, std::size_t size) {
    return write(fd, data, size) == static_cast<ssize_t>(size);
}

// Another process with the registry open, running numbered steps on request.
class Peer {
  public:
    using Script = std::function<std::string(DeviceRegistry&, int step)>;

    // The child opens the registry by path after the fork and so works with its own
    // DeviceRegistry, even when the parent already has one open.
    Peer(const std::string& path, Script script) {
        int toChild[2];
        int toParent[2];
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(toParent), 0);
        m_pid = fork();
        if (m_pid == 0) {
            // The child must drop its copy of the writing end, or its read below would never see
            // end of file once the parent closes m_to.
            close(toChild[1]);
            close(toParent[0]);
            auto opened = DeviceRegistry::Open(path);
            int step = 0;
            // A negative step, end of file or a short read ends the loop and with it the child.
            while (read(toChild[0], &step, sizeof step) == sizeof step && step >= 0) {
                // A failed open is sent back as the reply "open", so it shows up in the parent as
                // a mismatched string instead of a hang.
                const std::string reply = opened.registry ? script(*opened.registry, step) : "open";
                // The length goes first because a pipe keeps no message boundaries; Run reads it
                // to know where the reply ends.
                const std::uint32_t size = static_cast<std::uint32_t>(reply.size());
                if (!WriteAll(toParent[1], &size, sizeof size) ||
                    !WriteAll(toParent[1], reply.data(), size)) {
                    break;
                }
            }
            // _exit skips destructors and exit handlers, so the child never returns into the test
            // body or the test runner it was copied from.
            _exit(0);
        }
        // With the parent's copy of the child's writing end closed, a dead child makes read return
        // 0, and Run answers "peer gone" instead of blocking.
        close(toChild[0]);
        close(toParent[1]);
        m_to = toChild[1];
        m_from = toParent[0];
    }

    ~Peer() {
        // Any negative number fails the child's step >= 0 check. It has to be sent before waitpid,
        // which blocks until the child has exited.
        const int stop = -1;
        WriteAll(m_to, &stop, sizeof stop);
        close(m_to);
        close(m_from);
        waitpid(m_pid, nullptr, 0);
    }

    // Blocks until the child has answered, so when Run returns the step is complete and the next
    // call in the parent comes strictly after it.
    std::string Run(int step) {
        std::uint32_t size = 0;
        if (!WriteAll(m_to, &step, sizeof step) ||
            read(m_from, &size, sizeof size) != sizeof size) {
            return "peer gone";
        }
        std::string reply(size, '\0');
        std::size_t got = 0;
        // A pipe may hand over a long reply in pieces, so reading goes on until the announced size
        // is reached.
        while (got < size) {
            const ssize_t n = read(m_from, reply.data() + got, size - got);
            if (n <= 0) {
                return "peer gone";
            }
            got += static_cast<std::size_t>(n);
        }
        return reply;
    }

  private:
    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
};

TEST(EngineProcesses, ChangesOfOneAreSeenByTheOthersNextCall) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    auto mine = testing::OpenOrDie(path);
    ASSERT_TRUE(mine);
    DeviceRegistry& r = *mine;
    Peer peer(path, [](DeviceRegistry& other, int step) -> std::string {
        KeyHandle key{};
        switch (step) {
            case 0:
                return Narrow(SubkeyNames(other, HKLM, u"Shared")) + "|" +
                       Narrow(ValueNames(other, HKLM, u"Shared\\Key"));
            case 1:
                other.OpenKey(HKLM, u"Shared\\Key", &key);
                // The reply carries both statuses, so "0 0" means that the value was set and the
                // subkey created.
                return std::to_string(SetString(other, key, u"C", u"c")) + " " +
                       std::to_string(CreatePath(other, HKLM, u"Shared\\FromC"));
            case 2:
                return std::to_string(other.DeleteKey(HKLM, u"Shared\\Key"));
            default:
                return std::to_string(CreatePath(other, HKLM, u"Shared\\Key"));
        }
    });
    KeyHandle key{};
    ASSERT_EQ(r.CreateKey(HKLM, u"Shared\\Key", u"", &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SetString(r, key, u"P", u"p"), ERROR_SUCCESS);
    EXPECT_EQ(peer.Run(0), "Key|P");

    EXPECT_EQ(peer.Run(1), "0 0");
    // Listings come newest first: C was set after P, and FromC was created after Key.
    EXPECT_EQ(ValueNames(r, key), (Names{u"C", u"P"}));
    EXPECT_EQ(SubkeyNames(r, HKLM, u"Shared"), (Names{u"FromC", u"Key"}));

    EXPECT_EQ(peer.Run(2), "0");
    // The handle was opened before the other process deleted the key, and the very next call
    // through it has to notice.
    EXPECT_EQ(SetString(r, key, u"Q", u"q"), ERROR_KEY_DELETED);
    EXPECT_EQ(peer.Run(3), "0");
    // Step 3 has created the same path again, but the old handle stays tied to the deleted key and
    // does not pick up the new one.
    EXPECT_EQ(SetString(r, key, u"Q", u"q"), ERROR_KEY_DELETED);
    // The recreated key starts empty; P and C do not come back with the path.
    EXPECT_EQ(ValueNames(r, HKLM, u"Shared\\Key"), Names{});
}

TEST(EngineProcesses, WritersAtTheSameTimeLoseNothing) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    ASSERT_TRUE(testing::OpenOrDie(path));
    constexpr int kWriters = 3;
    constexpr int kValues = 60;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            auto registry = testing::OpenOrDie(path);
            // A registry that fails to open counts as one failure and skips the loop, so the exit
            // code still reports it.
            int failures = registry ? 0 : 1;
            for (int i = 0; registry && i < kValues; ++i) {
                KeyHandle key{};
                // Writer and index make each name unique, from "0-0" to "2-59", so a lost change
                // cannot hide behind another writer's change of the same name.
                const std::string id = std::to_string(w) + "-" + std::to_string(i);
                failures += registry->CreateKey(HKLM, u"Common\\Own" + Widen(id), u"", &key,
                                                nullptr) != ERROR_SUCCESS;
                failures += SetString(*registry, HKLM, Widen("v" + id), u"x") != ERROR_SUCCESS;
                registry->CloseKey(key);
            }
            _exit(failures == 0 ? 0 : 1);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        // WIFEXITED comes first because a writer ended by a signal has no meaningful exit status.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto registry = testing::OpenOrDie(path);
    ASSERT_TRUE(registry);
    // 3 writers times 60 rounds gives 180 values directly under HKLM, and as many subkeys under
    // Common.
    EXPECT_EQ(ValueNames(*registry, HKLM).size(), std::size_t{kWriters * kValues});
    EXPECT_EQ(SubkeyNames(*registry, HKLM, u"Common").size(), std::size_t{kWriters * kValues});
}

// The writer's calls, numbered: most set a value (some large, so that the log is folded into
// the file now and then), every tenth makes a small subtree in a batch, and the call after it
// deletes the previous subtree.
Status WorkloadCall(DeviceRegistry& r, int i) {
    static const std::vector<std::uint8_t> large(64 * 1024, 0x33);
    if (i % 10 == 9) {
        return r.RunBatch([&] {
            KeyHandle key{};
            const Status status =
                r.CreateKey(HKLM, Widen("B" + std::to_string(i) + "\\x\\y"), u"", &key, nullptr);
            return status != ERROR_SUCCESS ? status : SetString(r, key, u"in", u"batch");
        });
    }
    // Call 20 deletes B9 and call 30 deletes B19. Calls 0 and 10 have no earlier subtree to delete
    // and set an ordinary value instead.
    if (i % 10 == 0 && i >= 20) {
        return r.DeleteKey(HKLM, Widen("B" + std::to_string(i - 11)));
    }
    KeyHandle work{};
    r.CreateKey(HKLM, u"Work", u"", &work, nullptr);
    // Calls 4, 14, 24 and so on write 64 KiB, the others 4 bytes; 9 and 19 would match too but
    // have already returned as batches.
    const std::uint32_t size = i % 5 == 4 ? static_cast<std::uint32_t>(large.size()) : 4;
    const Status status = r.SetValue(work, Widen("v" + std::to_string(i)), 3, large.data(), size);
    r.CloseKey(work);
    return status;
}

// What the registry holds after calls 0..count-1, as the lines DescribeRegistry gives.
std::string ExpectedAfter(int count) {
    // For count 21 the batches 9 and 19 go in and call 20 takes 9 out, leaving " batches:B19=in,".
    // Both lists are then walked backwards to match the newest-first order of the listings.
    std::set<int> batches;
    std::vector<std::string> values;
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 9) {
            batches.insert(i);
        } else if (i % 10 == 0 && i >= 20) {
            batches.erase(i - 11);
        } else {
            values.push_back("v" + std::to_string(i));
        }
    }
    std::string text = "values:";
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        text += *it + ",";
    }
    text += " batches:";
    for (auto it = batches.rbegin(); it != batches.rend(); ++it) {
        text += "B" + std::to_string(*it) + "=in,";
    }
    return text;
}

std::string DescribeRegistry(DeviceRegistry& r) {
    std::string text = "values:";
    const Names values = ValueNames(r, HKLM, u"Work");
    for (const auto& name : values) {
        if (name.front() != u'!') {
            text += Narrow({name}) + ",";
        }
    }
    text += " batches:";
    for (const auto& key : SubkeyNames(r, HKLM)) {
        // Work is left out, so a kill between creating it and setting its first value still reads
        // as a call that has not landed.
        if (key != u"Work") {
            // Reading the innermost key exposes a half-made batch: it would print "B9=" where the
            // model has "B9=in".
            text += Narrow({key}) + "=" + Narrow(ValueNames(r, HKLM, key + u"\\x\\y")) + ",";
        }
    }
    return text;
}

TEST(EngineProcesses, WriterKilledAtAnyInstantLeavesEveryCompletedCall) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    ASSERT_TRUE(testing::OpenOrDie(path));
    std::mt19937 random(20240601);
    // The number of the first call the next writer makes; it carries over, so all rounds extend
    // one history in the same file.
    int next = 0;
    for (int round = 0; round < 30; ++round) {
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(done[0]);
            auto registry = DeviceRegistry::Open(path).registry;
            for (int i = next; registry; ++i) {
                // The index is sent only after the call has succeeded, so every index the parent
                // receives stands for a completed call.
                if (WorkloadCall(*registry, i) != ERROR_SUCCESS ||
                    !WriteAll(done[1], &i, sizeof i)) {
                    _exit(1);
                }
            }
            _exit(2);
        }
        // The drain loop below ends only when no writing end is left open, so the parent has to
        // give up its own.
        close(done[1]);
        int completed = next;
        int i = 0;
        // Every other kill waits for a finished call first, so that the workload goes deep
        // however slowly a loaded machine starts the writer; the others may land in the open.
        if (round % 2 == 1) {
            ASSERT_EQ(read(done[0], &i, sizeof i), static_cast<ssize_t>(sizeof i));
            completed = i + 1;
        }
        usleep(std::uniform_int_distribution<int>(0, 40000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Exit codes 1 and 2 mean a failed call or a failed open; only a writer ended by a signal
        // is a valid round.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        // Indexes written before the kill stay readable in the pipe, and the last one gives the
        // true number of completed calls.
        while (read(done[0], &i, sizeof i) == sizeof i) {
            completed = i + 1;
        }
        close(done[0]);

        const auto opened = DeviceRegistry::Open(path, FileAccess::Change);
        ASSERT_TRUE(opened.registry) << opened.message;
        const std::string found = DescribeRegistry(*opened.registry);
        // The call in progress at the kill may have landed whole, or not at all.
        if (found == ExpectedAfter(completed + 1)) {
            // A landed call must not be repeated: deleting B9 a second time, for instance, would
            // fail and make the next writer stop by itself.
            next = completed + 1;
        } else {
            ASSERT_EQ(found, ExpectedAfter(completed)) << "round " << round;
            next = completed;
        }
    }
    // The 15 odd rounds each wait for at least one finished call, so 15 is reached even if the
    // even rounds achieve nothing.
    EXPECT_GE(next, 15);
}

}  // namespace
}  // namespace zubrel::platform::registry
