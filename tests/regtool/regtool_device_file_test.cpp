// The device file as regtool's commands leave it: those that only read never make a missing
// one, never fold a dead writer's log into it and leave nothing beside it; a file of several
// hard links is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "platform/registry/device_registry.h"
#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

using testsupport::ReadFile;

using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// Which files a folder holds, and digests of the device file and its log.
struct FolderState {
    std::set<std::string> names;
    std::size_t file = 0;
    std::size_t log = 0;
    bool operator==(const FolderState&) const = default;
};

FolderState StateOf(const fs::path& device) {
    FolderState state;
    for (const auto& entry : fs::directory_iterator(device.parent_path())) {
        state.names.insert(entry.path().filename().string());
    }
    state.file = std::hash<std::string>{}(ReadFile(device));
    state.log = std::hash<std::string>{}(ReadFile(device.string() + "-wal"));
    return state;
}

// A command that only reads; "DEV" stands for the device file, "REG" for a small .reg file.
struct ReaderCase {
    const char* name;
    Args args;
    int missingExit;       // on a missing device file
    int staleExit;         // on one whose log a dead writer left
    const char* staleOut;  // a piece of stdout there
};

const ReaderCase kReaders[] = {
    {"query", {"query", "HKLM", "--recursive"}, 1, 0, "\"crashed\" REG_SZ \"kept\""},
    {"find", {"find", "kept", "--data"}, 2, 0, "[HKEY_LOCAL_MACHINE] \"crashed\""},
    {"export", {"export", "\\", "OUT", "--format", "regedit4"}, 1, 0, ""},
    {"backup", {"backup", "OUT"}, 1, 0, ""},
    {"diffFirst", {"diff", "DEV", "REG", "--summary"}, 2, 1, "added   [HKEY_LOCAL_MACHINE\\New]"},
    {"diffSecond", {"diff", "REG", "DEV", "--summary"}, 2, 1, "removed [HKEY_LOCAL_MACHINE\\New]"},
    // A missing device file is compared as the factory registry that import would make.
    {"dryRun", {"import", "REG", "--dry-run"}, 0, 0, "added   [HKEY_LOCAL_MACHINE\\New]"},
};

void PrintTo(const ReaderCase& reader, std::ostream* out) {
    *out << reader.name;
}

class RegtoolReaderTest : public ::testing::TestWithParam<ReaderCase> {
  protected:
    void SetUp() override {
        std::ofstream(m_tool.File("small.reg"))
            << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n\"crashed\"=\"kept\"\n\n"
               "[HKEY_LOCAL_MACHINE\\New]\n";
    }

    RegtoolResult Run(const fs::path& device, bool withFileOption = true) const {
        Args args = withFileOption ? Args{"-f", device.string()} : Args{};
        for (const std::string& arg : GetParam().args) {
            args.push_back(arg == "DEV"   ? device.string()
                           : arg == "REG" ? m_tool.File("small.reg").string()
                           : arg == "OUT" ? m_tool.File("out.reg").string()
                                          : arg);
        }
        return m_tool.RunRaw(args, std::nullopt);
    }

    RegtoolRunner m_tool;
};

TEST_P(RegtoolReaderTest, MakesNoMissingDeviceFileNorItsFolder) {
    const ReaderCase& reader = GetParam();
    const fs::path inMissingFolder = m_tool.File("nosuchdir/x.db");
    const RegtoolResult result = Run(inMissingFolder);
    EXPECT_EQ(result.exitCode, reader.missingExit) << result.err;
    EXPECT_FALSE(fs::exists(m_tool.File("nosuchdir")));
    if (reader.args.front() == "query" || reader.args.front() == "export") {
        EXPECT_NE(result.err.find(inMissingFolder.string() + ": no such device registry; " +
                                  reader.args.front() + " makes none"),
                  std::string::npos)
            << result.err;
    }

    ASSERT_TRUE(fs::create_directory(m_tool.File("empty")));
    const RegtoolResult inFolder = Run(m_tool.File("empty/x.db"));
    EXPECT_EQ(inFolder.exitCode, reader.missingExit) << inFolder.err;
    EXPECT_TRUE(fs::is_empty(m_tool.File("empty")));
}

TEST_P(RegtoolReaderTest, ReadsADeadWritersLogWithoutFoldingItInOrLeavingAnything) {
    const ReaderCase& reader = GetParam();
    ASSERT_TRUE(fs::create_directory(m_tool.File("dev")));
    const fs::path device = m_tool.File("dev/device.reg.db");
    ASSERT_EQ(m_tool.RunRaw({"-f", device.string(), "init", "--empty"}, std::nullopt).exitCode, 0);
    // A writer killed after its commit: the value is in the log alone.
    const std::string report = testsupport::RunInChild([&]() -> std::string {
        auto opened = platform::registry::DeviceRegistry::Open(
            device.string(), platform::registry::FileAccess::Change);
        const std::u16string kept = u"kept";
        if (!opened.registry ||
            opened.registry->SetValue(platform::registry::kLocalMachineHandle, u"crashed", 1,
                                      reinterpret_cast<const std::uint8_t*>(kept.c_str()),
                                      (kept.size() + 1) * 2) != platform::ERROR_SUCCESS) {
            return "cannot write";
        }
        _exit(0);
    });
    ASSERT_EQ(report, "");
    ASSERT_GT(fs::file_size(device.string() + "-wal"), 0u);
    // Without the change counter, which a reader must not make either.
    ASSERT_TRUE(fs::remove(device.string() + "-gen"));
    const FolderState before = StateOf(device);

    const RegtoolResult result = Run(device);
    EXPECT_EQ(result.exitCode, reader.staleExit) << result.err;
    EXPECT_NE(result.out.find(reader.staleOut), std::string::npos) << result.out;
    EXPECT_EQ(StateOf(device), before);
    if (reader.args.front() == "export") {
        EXPECT_NE(ReadFile(m_tool.File("out.reg")).find("\"crashed\""), std::string::npos);
    }

    // The next writer folds the log in.
    ASSERT_EQ(m_tool.RunRaw({"-f", device.string(), "add", "HKLM\\Later"}, std::nullopt).exitCode,
              0);
    EXPECT_FALSE(fs::exists(device.string() + "-wal"));
    EXPECT_NE(StateOf(device).file, before.file);
}

INSTANTIATE_TEST_SUITE_P(Commands, RegtoolReaderTest, ::testing::ValuesIn(kReaders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegtoolDeviceFileLinksTest, TwoWritersThroughTwoHardLinkedNamesAreRefused) {
    const RegtoolRunner tool;
    ASSERT_EQ(tool.Run({"init", "--empty"}).exitCode, 0);
    const fs::path second = tool.File("second.reg.db");
    ASSERT_EQ(::link(tool.DeviceFile().c_str(), second.c_str()), 0);
    const std::string before = ReadFile(tool.DeviceFile());
    for (const fs::path& name : {tool.DeviceFile(), second}) {
        const RegtoolResult result =
            tool.RunRaw({"-f", name.string(), "add", "HKLM\\Mine"}, std::nullopt);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(name.string() + ": refused: the device file has 2 hard links"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("cp " + name.string() + " COPY"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(tool.DeviceFile()), before);

    // A symbolic link to a file of one name works.
    ASSERT_EQ(::unlink(second.c_str()), 0);
    ASSERT_EQ(::symlink(tool.DeviceFile().c_str(), second.c_str()), 0);
    EXPECT_EQ(tool.RunRaw({"-f", second.string(), "add", "HKLM\\Mine"}, std::nullopt).exitCode, 0);
    EXPECT_EQ(tool.Run({"query", "HKLM\\Mine"}).exitCode, 0);
}

}  // namespace
}  // namespace zubrel::tools::testing
