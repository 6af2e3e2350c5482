// Files an output must never be written over: the device file with its side files, and the
// inputs of the command. Each is told by device and inode, so that any name or link of it is
// caught; the side files, which may not exist yet, also by their folder and name.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zubrel::platform::files {

class OutputGuard {
  public:
    // `path` (its links followed) is not to be written; `what` names it in the refusal ("the
    // device file", "operand A of the diff"). With `sideFiles`, neither are the files kept
    // beside it: SQLite's -wal, -shm and -journal and the engine's -gen.
    void Protect(const std::filesystem::path& path, std::string what, bool sideFiles);

    // Why the output `shown`, the entry `name` of the folder described by `folder`, may not be
    // written; `existing` describes it when it exists. Empty when it may be.
    std::string Refusal(const std::string& shown, const struct stat& folder, std::string_view name,
                        const struct stat* existing) const;

  private:
    struct Entry {
        std::string what;
        dev_t device = 0;
        ino_t inode = 0;
    };
    struct NamedEntry {
        std::string what;
        dev_t folderDevice = 0;
        ino_t folderInode = 0;
        std::string name;
    };
    std::vector<Entry> m_files;
    std::vector<NamedEntry> m_names;
};

}  // namespace zubrel::platform::files
