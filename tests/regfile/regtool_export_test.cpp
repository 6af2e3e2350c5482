// regtool export: the file is what RegExporter writes for each --format; failures write nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/files/byte_sink.h"
#include "platform/regload/device_file.h"
#include "regfile/reg_exporter.h"
#include "temp_folder.h"

namespace zubrel::regfile {
namespace {

using platform::files::MemorySink;

// Runs the regtool executable through the shell on a registry file in a temporary folder, and
// compares what it writes, byte for byte, with an export made in-process from that same file. Each
// test begins with `init`, then runs `export` and checks the exit status and the files left
// behind. The tool has ended before Expected opens the device file, because std::system waits for
// it.
class RegtoolExportTest : public ::testing::Test {
  protected:
    // regtool -f DEVICE ARGS, its output discarded; the exit status.
    int Regtool(const std::string& args) const {
        // `args` goes in as it is, so callers quote their own keys and paths; single quotes also
        // keep the shell from eating the backslashes of a key.
        const std::string command = std::string("'") + ZUBREL_REGTOOL_PATH + "' -f '" +
                                    Device().string() + "' " + args + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        // A tool killed by a signal gives -1 here, or 128 plus the signal when the shell reports
        // it; neither equals an exit code the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::path Device() const { return m_dir.Path() / "device.reg.db"; }
    std::filesystem::path File(const std::string& name) const { return m_dir.Path() / name; }

    std::string Expected(ExportFormat format) const {
        auto opened = platform::regload::OpenDeviceRegistry(Device().string());
        EXPECT_TRUE(opened.registry) << opened.message;
        const registry::RegistryStore store(*opened.registry);
        MemorySink sink;
        EXPECT_EQ(RegExporter(store).Export(sink, registry::RootKey::HKEY_CURRENT_USER,
                                            u"\\Software\\Zubrel\\Registry Editor", format),
                  platform::ERROR_SUCCESS);
        return sink.Bytes();
    }

    testsupport::TempFolder m_dir;
};

// A file that cannot be opened reads as an empty string, so a missing export shows up as a
// mismatch.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(RegtoolExportTest, FormatsAndDefault) {
    ASSERT_EQ(Regtool("init"), 0);
    // The empty option pins the default format. All cases write to the same out.reg, so each run
    // must also replace what the last one left.
    const struct {
        const char* option;
        ExportFormat format;
    } cases[] = {
        {"", ExportFormat::RemoteRegEdit},
        {"--format wince", ExportFormat::WinCE},
        {"--format remote", ExportFormat::RemoteRegEdit},
        {"--format regedit5", ExportFormat::RegEdit5},
        {"--format regedit4", ExportFormat::RegEdit4},
    };
    for (const auto& c : cases) {
        const auto out = File("out.reg");
        ASSERT_EQ(Regtool("export 'HKCU\\Software\\Zubrel\\Registry Editor' '" + out.string() +
                          "' " + c.option),
                  0)
            << c.option;
        EXPECT_EQ(ReadFile(out), Expected(c.format)) << c.option;
    }
}

TEST_F(RegtoolExportTest, FailuresWriteNothing) {
    ASSERT_EQ(Regtool("init"), 0);
    const auto out = File("out.reg");
    // Code 1 is for a well-formed request that fails, such as an absent key or an unwritable
    // target; 2 is for an unknown format or root name.
    const struct {
        std::string args;
        int exitCode;
    } cases[] = {
        {"export 'HKLM\\No Such Key' '" + out.string() + "'", 1},
        {"export HKLM '" + out.string() + "' --format regedit6", 2},
        {"export NOROOT '" + out.string() + "'", 2},
        {"export HKLM '" + File("missing").string() + "/out.reg'", 1},
        {"export HKLM '" + m_dir.Path().string() + "'", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Regtool(c.args), c.exitCode) << c.args;
        // Nothing removes out.reg between cases, so a file left by one case fails the later ones
        // too.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
}

// `-` and the process's own standard output (/proc/self/fd/1, what /dev/stdout names) are
// written through; the summary then goes to standard error.
TEST_F(RegtoolExportTest, StandardOutput) {
    ASSERT_EQ(Regtool("init"), 0);
    const std::string key = "'HKCU\\Software\\Zubrel\\Registry Editor'";
    // Regtool() discards both output streams, so this test builds its own command lines.
    const std::string tool =
        std::string("'") + ZUBREL_REGTOOL_PATH + "' -f '" + Device().string() + "'";
    const std::string out = File("out.reg").string();
    const std::string err = File("err.txt").string();
    // The key is given as HKCU, but the summary spells the root in full.
    const std::string summary = "exported HKEY_CURRENT_USER\\Software\\Zubrel\\Registry Editor to ";
    const struct {
        std::string command;
        std::string err;
    } cases[] = {
        {tool + " export " + key + " - >'" + out + "' 2>'" + err + "'",
         summary + "standard output\n"},
        {tool + " export " + key + " /proc/self/fd/1 2>'" + err + "' | cat >'" + out + "'",
         summary + "/proc/self/fd/1\n"},
    };
    for (const auto& c : cases) {
        // A pipeline's status is that of `cat`, so in the second case only the two file
        // comparisons can reveal a failed export.
        const int status = std::system(c.command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.command;
        EXPECT_EQ(ReadFile(out), Expected(ExportFormat::RemoteRegEdit)) << c.command;
        EXPECT_EQ(ReadFile(err), c.err) << c.command;
        std::filesystem::remove(out);
    }
}

}  // namespace
}  // namespace zubrel::regfile
