// Operands that can be read only once (a pipe as `<(...)` gives it, a named FIFO with a writer):
// diff and import give exactly what they give for the regular file the pipe carries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using testsupport::ReadFile;

using Args = std::vector<std::string>;

const std::string kSample = ZUBREL_TEST_DATA_DIR "/device_export_sample.reg";

void WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            return;
        }
        done += static_cast<std::size_t>(wrote);
    }
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

enum class Carrier { Pipe, Fifo };

// Where the bytes of a file come from: a pipe whose read end regtool inherits (its name
// /dev/fd/N, as a shell's `<(...)` gives it), or a named FIFO; a thread writes into it.
class CarriedFile {
  public:
    CarriedFile(Carrier carrier, const std::filesystem::path& fifoPath, std::string bytes) {
        if (carrier == Carrier::Pipe) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                return;
            }
            // Only the read end goes to regtool: the write end must close for it to see the end.
            ::fcntl(fds[0], F_SETFD, 0);
            m_readFd = fds[0];
            m_name = "/dev/fd/" + std::to_string(fds[0]);
            m_writer = std::thread([fd = fds[1], bytes = std::move(bytes)] {
                WriteAll(fd, bytes);
                ::close(fd);
            });
            return;
        }
        if (::mkfifo(fifoPath.c_str(), 0600) != 0) {
            return;
        }
        m_name = fifoPath.string();
        // The writer waits for a reader a while, not for ever: a regtool that never opens the
        // FIFO fails the test instead of hanging it.
        m_writer = std::thread([path = fifoPath, bytes = std::move(bytes)] {
            for (int attempt = 0; attempt < 2000; ++attempt) {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
                if (fd >= 0) {
                    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                    WriteAll(fd, bytes);
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~CarriedFile() {
        if (m_readFd >= 0) {
            ::close(m_readFd);
        }
        if (m_writer.joinable()) {
            m_writer.join();
        }
    }
    CarriedFile(const CarriedFile&) = delete;
    CarriedFile& operator=(const CarriedFile&) = delete;

    const std::string& Name() const { return m_name; }

  private:
    std::string m_name;
    int m_readFd = -1;
    std::thread m_writer;
};

struct PipedCase {
    const char* label;
    Args args;  // "IN" stands for the operand that is carried, "OTHER" for a regular .reg file
    const char* carried;  // which file IN is: "sample.reg" or "sample.db"
};

class RegtoolPipedInputTest : public ::testing::TestWithParam<std::tuple<PipedCase, Carrier>> {
  protected:
    void SetUp() override {
        // A writer whose reader went away gets an error, not a signal.
        ::signal(SIGPIPE, SIG_IGN);
        std::filesystem::copy_file(kSample, m_tool.File("sample.reg"));
        std::string other = ReadFile(kSample);
        other = Replaced(other, "\"audio/aac\"", "\"audio/x-aac\"");
        std::ofstream(m_tool.File("other.reg"), std::ios::binary) << other;
        // A registry file holding the sample.
        ASSERT_EQ(m_tool.Run({"init", "--empty"}).exitCode, 0);
        ASSERT_EQ(m_tool.Run({"import", kSample}).exitCode, 0);
        std::filesystem::rename(m_tool.DeviceFile(), m_tool.File("sample.db"));
    }

    // A fresh device file, then the case's command with IN as `in`.
    RegtoolResult RunWith(const std::string& in) {
        std::filesystem::remove(m_tool.DeviceFile());
        EXPECT_EQ(m_tool.Run({"init", "--empty"}).exitCode, 0);
        Args args;
        for (const std::string& arg : std::get<0>(GetParam()).args) {
            args.push_back(arg == "IN"      ? in
                           : arg == "OTHER" ? m_tool.File("other.reg").string()
                                            : arg);
        }
        RegtoolResult result = m_tool.Run(args);
        result.out = Replaced(result.out, in, "IN");
        return result;
    }

    RegtoolRunner m_tool;
};

TEST_P(RegtoolPipedInputTest, GivesWhatTheRegularFileGives) {
    const auto& [c, carrier] = GetParam();
    const std::filesystem::path file = m_tool.File(c.carried);
    const RegtoolResult regular = RunWith(file.string());
    ASSERT_NE(regular.exitCode, 2) << regular.err;
    ASSERT_FALSE(regular.out.empty());

    const CarriedFile carried(carrier, m_tool.File("fifo"), ReadFile(file));
    ASSERT_FALSE(carried.Name().empty());
    const RegtoolResult piped = RunWith(carried.Name());
    EXPECT_EQ(piped.exitCode, regular.exitCode) << piped.err;
    EXPECT_TRUE(piped.out == regular.out) << piped.out;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RegtoolPipedInputTest,
    ::testing::Combine(
        ::testing::Values(
            PipedCase{"DiffRegFileFirst", {"diff", "IN", "OTHER", "--summary"}, "sample.reg"},
            PipedCase{"DiffRegFileSecond", {"diff", "OTHER", "IN"}, "sample.reg"},
            PipedCase{"DiffRegistryFile", {"diff", "IN", "OTHER", "--summary"}, "sample.db"},
            PipedCase{"Import", {"import", "IN"}, "sample.reg"},
            PipedCase{"ImportDryRun", {"import", "IN", "--dry-run"}, "sample.reg"}),
        ::testing::Values(Carrier::Pipe, Carrier::Fifo)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) +
               (std::get<1>(info.param) == Carrier::Pipe ? "ThroughAPipe" : "ThroughAFifo");
    });

}  // namespace
}  // namespace zubrel::tools::testing
