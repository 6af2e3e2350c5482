// Tests of the device file: where it lives, and creating it whole or not at all.
#include "platform/regload/device_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "reg_test_support.h"

namespace zubrel::platform::regload {
namespace {

using testing_support::ReadFixture;
using testing_support::TempFolder;

// Sets or (with nullopt) removes an environment variable for the life of the object.
class ScopedVariable {
  public:
    // The old value is copied before Set runs, because setenv and unsetenv may invalidate the
    // pointer that getenv returned. A variable that was not set leaves m_old without a value, so
    // the destructor removes it again instead of leaving it set to an empty text.
    ScopedVariable(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        Set(value);
    }
    ~ScopedVariable() { Set(m_old); }

  private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            setenv(m_name, value->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    // Held as a pointer, not copied: the name must outlive the object, as the string literals
    // passed below do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DeviceFile, PathFollowsTheEnvironment) {
    struct Case {
        std::optional<std::string> registry;
        std::optional<std::string> dataHome;
        std::string expected;
    };
    // An explicit registry path wins over the data folder, and an empty one counts as not set. A
    // relative data folder is passed over: the path then falls back to the one under HOME, as it
    // does with no data folder set.
    const Case cases[] = {
        {"/r/my.db", "/data", "/r/my.db"},
        {"", "/data", "/data/zubrel-regedit/device.reg.db"},
        {std::nullopt, "/data", "/data/zubrel-regedit/device.reg.db"},
        {std::nullopt, std::nullopt, "/home/pat/.local/share/zubrel-regedit/device.reg.db"},
        {std::nullopt, "relative/data", "/home/pat/.local/share/zubrel-regedit/device.reg.db"},
    };
    // Fixed so that the fallback rows do not depend on the account that runs the test.
    ScopedVariable home("HOME", "/home/pat");
    for (const Case& c : cases) {
        ScopedVariable registry("ZUBREL_REGISTRY", c.registry);
        ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(DeviceRegistryPath(), c.expected);
    }
}

std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::uint32_t SubKeyCount(registry::DeviceRegistry& registry, registry::KeyHandle root) {
    registry::KeyInfo info;
    EXPECT_EQ(registry.QueryInfoKey(root, nullptr, nullptr, &info), ERROR_SUCCESS);
    return info.subKeys;
}

// The factory image holds this key and an empty registry does not, so it marks a registry filled
// from the image. Any failure to open it counts as absent.
bool HasFavorites(registry::DeviceRegistry& registry) {
    registry::KeyHandle key = registry::kNullHandle;
    if (registry.OpenKey(registry::kCurrentUserHandle,
                         u"\\Software\\Zubrel\\Registry Editor\\Favorites",
                         &key) != ERROR_SUCCESS) {
        return false;
    }
    registry.CloseKey(key);
    return true;
}

TEST(DeviceFile, CreatesAMissingFileAndItsFoldersFromTheFactoryImage) {
    TempFolder folder;
    // Neither a nor b exists yet, so opening has to make both folders as well as the file.
    const std::string path = folder.File("a/b/device.reg.db");
    {
        registry::DeviceRegistry::OpenResult opened = OpenDeviceRegistry(path);
        ASSERT_NE(opened.registry, nullptr) << opened.message;
        EXPECT_TRUE(HasFavorites(*opened.registry));
    }
    // Nothing of the temporary file it was filled in remains.
    const std::set<std::string> entries = FolderEntries(folder.File("a/b"));
    EXPECT_TRUE(entries.count("device.reg.db"));
    for (const std::string& entry : entries) {
        EXPECT_EQ(entry.find(".new-"), std::string::npos) << entry;
    }
}

TEST(DeviceFile, CreatesAnEmptyRegistryOnRequest) {
    TempFolder folder;
    registry::DeviceRegistry::OpenResult opened =
        OpenDeviceRegistry(folder.File("device.reg.db"), Seed::Empty);
    ASSERT_NE(opened.registry, nullptr) << opened.message;
    for (registry::KeyHandle root : {registry::kClassesRootHandle, registry::kCurrentUserHandle,
                                     registry::kLocalMachineHandle, registry::kUsersHandle}) {
        EXPECT_EQ(SubKeyCount(*opened.registry, root), 0u);
    }
}

TEST(DeviceFile, OpensAnExistingFileAsItIs) {
    TempFolder folder;
    const std::string path = folder.File("device.reg.db");
    {
        registry::DeviceRegistry::OpenResult opened = OpenDeviceRegistry(path);
        ASSERT_NE(opened.registry, nullptr) << opened.message;
        // Removes the marker that HasFavorites looks for. Were the file filled from the factory
        // image again on the second open, the key would be back.
        ASSERT_EQ(opened.registry->DeleteKey(registry::kCurrentUserHandle, u"Software\\Zubrel"),
                  ERROR_SUCCESS);
    }
    registry::DeviceRegistry::OpenResult reopened = OpenDeviceRegistry(path);
    ASSERT_NE(reopened.registry, nullptr) << reopened.message;
    EXPECT_FALSE(HasFavorites(*reopened.registry));
}

TEST(DeviceFile, RefusesAForeignFileAndLeavesItAlone) {
    TempFolder folder;
    const std::string path = folder.File("device.reg.db");
    const std::string foreign = ReadFixture("form_regedit5.reg");
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before the registry opens the path.
    std::ofstream(path, std::ios::binary) << foreign;
    registry::DeviceRegistry::OpenResult opened = OpenDeviceRegistry(path);
    EXPECT_EQ(opened.registry, nullptr);
    EXPECT_NE(opened.status, ERROR_SUCCESS);
    EXPECT_FALSE(opened.message.empty());
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), foreign);
}

// Runs `child` in a forked process and returns its exit status.
template <typename Child>
int RunInChild(Child child) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Leaves with _exit so that the child does not run the exit handlers or flush the output
        // buffers it inherited from the test process.
        _exit(child());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 100, which differs from the 0 and 1 the test's child
    // returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(DeviceFile, AFillThatFailsLeavesNoFile) {
    TempFolder folder;
    const std::string path = folder.File("device.reg.db");
    const int result = RunInChild([&] {
        // By default this signal ends the process at the first write beyond the limit. Ignored, it
        // lets the write fail with an error that OpenDeviceRegistry has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // 16384 bytes for a file, soft and hard limit alike. An unprivileged process cannot raise
        // a hard limit again, which is why this runs in a child.
        const rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        registry::DeviceRegistry::OpenResult opened = OpenDeviceRegistry(path);
        return opened.registry == nullptr && opened.status != ERROR_SUCCESS ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    // Neither the device file nor a partly filled temporary one may remain.
    EXPECT_EQ(FolderEntries(folder.Path()), std::set<std::string>{});
}

TEST(DeviceFile, ProcessesCreatingAtOnceShareOneFile) {
    TempFolder folder;
    const std::string path = folder.File("device.reg.db");
    constexpr int kProcesses = 4;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            registry::DeviceRegistry::OpenResult opened = OpenDeviceRegistry(path);
            if (!opened.registry || !HasFavorites(*opened.registry)) {
                _exit(1);
            }
            // The child leaves by _exit, so its registry is not closed in order and no destructor
            // runs, nor that of its copy of the folder object. The key must therefore be in the
            // file once CreateKey has returned.
            registry::KeyHandle key = registry::kNullHandle;
            const std::u16string name = u"Process" + std::u16string(1, u'0' + i);
            const bool made = opened.registry->CreateKey(registry::kUsersHandle, name, u"", &key,
                                                         nullptr) == ERROR_SUCCESS;
            _exit(made ? 0 : 2);
        }
        children.push_back(pid);
    }
    // Waiting starts after the last fork, so that the children can overlap while they create the
    // file.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Every process wrote into the same file: none replaced another's.
    registry::DeviceRegistry::OpenResult opened = OpenDeviceRegistry(path);
    ASSERT_NE(opened.registry, nullptr) << opened.message;
    for (int i = 0; i < kProcesses; ++i) {
        registry::KeyHandle key = registry::kNullHandle;
        const std::u16string name = u"Process" + std::u16string(1, u'0' + i);
        EXPECT_EQ(opened.registry->OpenKey(registry::kUsersHandle, name, &key), ERROR_SUCCESS) << i;
        opened.registry->CloseKey(key);
    }
}

}  // namespace
}  // namespace zubrel::platform::regload
