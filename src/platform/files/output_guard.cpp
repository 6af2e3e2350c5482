// The files an output must not replace, by inode and, for side files, by folder and name.
#include "platform/files/output_guard.h"

#include <array>
#include <system_error>

namespace zubrel::platform::files {
namespace {

// Collects the identities of files that must survive a command and turns down an output that
// matches one. Protect fills two lists, one by device and inode, one by folder and name, and
// Refusal searches both, so a file has to be protected before the output is checked. The inode
// list catches other names and hard links of existing files, the name list files not created yet.
constexpr std::array<std::string_view, 4> kSideFileSuffixes = {"-wal", "-shm", "-journal", "-gen"};

}  // namespace

void OutputGuard::Protect(const std::filesystem::path& path, std::string what, bool sideFiles) {
    struct stat info {};
    // A path that does not exist adds no inode entry; with side files asked for, its name is still
    // recorded below.
    if (::stat(path.c_str(), &info) == 0) {
        m_files.push_back({what, info.st_dev, info.st_ino});
    }
    if (!sideFiles) {
        return;
    }
    // SQLite keeps the side files beside the file its links lead to.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
    const std::filesystem::path& file = error ? path : real;
    // A bare name has no parent, and stat of an empty path would fail.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) {
        return;
    }
    const std::string base = file.filename().string();
    m_names.push_back({what, folderInfo.st_dev, folderInfo.st_ino, base});
    for (const std::string_view suffix : kSideFileSuffixes) {
        m_names.push_back({"a side file of " + what, folderInfo.st_dev, folderInfo.st_ino,
                           base + std::string(suffix)});
        struct stat side {};
        if (::stat((folder / (base + std::string(suffix))).c_str(), &side) == 0) {
            m_files.push_back({"a side file of " + what, side.st_dev, side.st_ino});
        }
    }
}

std::string OutputGuard::Refusal(const std::string& shown, const struct stat& folder,
                                 std::string_view name, const struct stat* existing) const {
    if (existing != nullptr) {
        for (const Entry& entry : m_files) {
            if (entry.device == existing->st_dev && entry.inode == existing->st_ino) {
                return shown + " is " + entry.what + "; it is not written over";
            }
        }
    }
    for (const NamedEntry& entry : m_names) {
        // Comparing the folder's inode makes different spellings of one folder match.
        if (entry.folderDevice == folder.st_dev && entry.folderInode == folder.st_ino &&
            entry.name == name) {
            return shown + " is " + entry.what + "; it is not written over";
        }
    }
    return {};
}

}  // namespace zubrel::platform::files
