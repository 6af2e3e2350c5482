// Exports in processes of their own: killed at any instant, and beside a writer in another
// process. The target is always the old file or the whole new one, no temporary file stays, and
// each file is one state of the registry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/byte_sink.h"
#include "regfile/reg_exporter.h"
#include "temp_registry.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_SUCCESS;
using platform::files::MemorySink;
using platform::registry::DeviceRegistry;
using platform::registry::FileAccess;
using platform::registry::KeyHandle;
using platform::registry::kLocalMachineHandle;
using registry::RootKey;
using testsupport::TempFolder;
using testsupport::TempRegistry;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The export of HKLM\Data in a child process with its own connection to `device`; its pid.
pid_t ExportInChild(const fs::path& device, const fs::path& target) {
    const pid_t child = ::fork();
    if (child == 0) {
        auto opened = DeviceRegistry::Open(device.string(), FileAccess::Change);
        if (!opened.registry) {
            ::_exit(2);
        }
        const registry::RegistryStore store(*opened.registry);
        const ExportResult result = RegExporter(store).ExportFile(
            target, RootKey::HKEY_LOCAL_MACHINE, u"\\Data", ExportFormat::RemoteRegEdit);
        ::_exit(result.status == ERROR_SUCCESS ? 0 : 1);
    }
    return child;
}

TEST(ExportProcessTest, ExportKilledAtAnyInstantLeavesTheOldFileOrTheNewOneAndNoTemporary) {
    TempRegistry registry;
    const KeyHandle data = registry.Create(kLocalMachineHandle, u"Data");
    for (int index = 0; index < 400; ++index) {
        const KeyHandle key = registry.Create(data, u"Key" + std::u16string(1, u'A' + index % 26) +
                                                        std::u16string(1, u'a' + index / 26));
        registry.Set(key, u"Blob", registry::REG_BINARY, std::vector<std::uint8_t>(8000, 0x5A));
        registry.Device().CloseKey(key);
    }
    registry.Device().CloseKey(data);
    MemorySink whole;
    ASSERT_EQ(
        RegExporter(registry.Store())
            .Export(whole, RootKey::HKEY_LOCAL_MACHINE, u"\\Data", ExportFormat::RemoteRegEdit),
        ERROR_SUCCESS);

    const TempFolder folder;
    const fs::path target = folder.Path() / "backup.reg";
    std::ofstream(target, std::ios::binary) << "old backup";
    // How long one export takes here, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(ExportInChild(registry.Dir() / "device.reg.db", folder.Path() / "timing.reg"),
              &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    fs::remove(folder.Path() / "timing.reg");

    std::mt19937 random(20261221);
    std::string expected = "old backup";
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t child = ExportInChild(registry.Dir() / "device.reg.db", target);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (span.count() + 1)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        const std::string now = ReadFile(target);
        if (now != expected) {
            ASSERT_EQ(now.size(), whole.Bytes().size()) << "kill " << kill;
            ASSERT_EQ(now, whole.Bytes()) << "kill " << kill;
            expected = now;
        }
        // An export killed between naming its file and the rename may leave one file of its
        // own pattern, removed by the next export here; nothing else.
        for (const std::string& name : Names(folder.Path())) {
            if (name != "backup.reg") {
                EXPECT_EQ(name.rfind(".zubrel-" + std::to_string(child) + "-", 0), 0u) << name;
            }
        }
    }
    ::waitpid(ExportInChild(registry.Dir() / "device.reg.db", target), &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(target), whole.Bytes());
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"backup.reg"});
}

// A writer in another process replaces the 50 keys of generation g by those of g + 1 in one
// batch, again and again; every export holds exactly the 50 keys of one generation.
TEST(ExportProcessTest, ExportBesideAWriterIsOneStateOfTheRegistry) {
    TempRegistry registry;
    const auto keyName = [](int generation, int index) {
        const std::string name =
            "G" + std::to_string(generation % 10) + "-" + std::to_string(index);
        return std::u16string(name.begin(), name.end());
    };
    const KeyHandle data = registry.Create(kLocalMachineHandle, u"Data");
    for (int index = 0; index < 50; ++index) {
        registry.Device().CloseKey(registry.Create(data, keyName(0, index)));
    }
    registry.Device().CloseKey(data);

    const fs::path device = registry.Dir() / "device.reg.db";
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a failed test
        auto opened = DeviceRegistry::Open(device.string());
        if (!opened.registry) {
            ::_exit(1);
        }
        DeviceRegistry& other = *opened.registry;
        for (int generation = 0;; ++generation) {
            other.RunBatch([&]() -> platform::Status {
                KeyHandle key = platform::registry::kNullHandle;
                if (const auto status = other.OpenKey(kLocalMachineHandle, u"Data", &key);
                    status != ERROR_SUCCESS) {
                    return status;
                }
                for (int index = 0; index < 50; ++index) {
                    other.DeleteKey(key, keyName(generation, index));
                    KeyHandle created = platform::registry::kNullHandle;
                    other.CreateKey(key, keyName(generation + 1, index), u"", &created, nullptr);
                    other.CloseKey(created);
                }
                return other.CloseKey(key);
            });
        }
    }

    // Slow enough that the writer commits while a file is written.
    class SlowSink final : public platform::files::ByteSink {
      public:
        platform::Status Write(std::string_view bytes) override {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            m_bytes.append(bytes);
            return ERROR_SUCCESS;
        }
        const std::string& Bytes() const { return m_bytes; }

      private:
        std::string m_bytes;
    };
    for (int round = 0; round < 20; ++round) {
        SlowSink sink;
        EXPECT_EQ(RegExporter(registry.Store())
                      .Export(sink, RootKey::HKEY_LOCAL_MACHINE, u"\\Data", ExportFormat::RegEdit4),
                  ERROR_SUCCESS);
        const std::string& text = sink.Bytes();
        std::set<char> generations;
        std::size_t keys = 0;
        for (std::size_t at = text.find("\\Data\\G"); at != std::string::npos;
             at = text.find("\\Data\\G", at + 1)) {
            generations.insert(text[at + 7]);
            ++keys;
        }
        EXPECT_EQ(keys, 50u) << "round " << round;
        EXPECT_EQ(generations.size(), 1u) << "round " << round;
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
}

}  // namespace
}  // namespace zubrel::regfile
