// A file written as a whole: replaced atomically when it is a regular file we may replace,
// written through otherwise (a FIFO, a terminal, a pipe of this process), never destroyed.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/byte_sink.h"
#include "platform/status.h"

namespace zubrel::platform::files {

// How a FileSink reaches its target.
enum class FileWriteMode : std::uint8_t {
    // A new file (unnamed until Commit, or named after kTemporaryPattern) renamed over the
    // target when complete: until then the target is untouched.
    Replace,
    // The target's own inode, overwritten and cut to length at Commit: for a regular file in a
    // folder we cannot write, or one with several hard links, whose owner and links must stay.
    InPlace,
    // Not a regular file (FIFO, character device, socket, a /proc/self/fd link): opened and
    // written as it is.
    Through,
};

class FileSink final : public ByteSink {
  public:
    FileSink() = default;
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Opens `target` for writing; a symbolic link is followed, so the file it names is written
    // and the link stays. Refuses a folder. A FIFO without a reader is refused rather than
    // waited for. Nothing of the target changes here.
    Status Open(const std::filesystem::path& target);
    Status Write(std::string_view bytes) override;
    // Flushes and syncs; a replaced target is renamed over, a written-in-place one cut to length.
    Status Commit();

    FileWriteMode Mode() const { return m_mode; }
    // Why the last failing call failed, for people ("No space left on device"); it says when
    // the target's old content is lost, as it is after a failed write in place.
    const std::string& Reason() const { return m_reason; }
    // True once a failure has left the target changed (written in place or through, part way).
    bool TargetChanged() const { return m_targetChanged; }

    // The names of our own named temporary files: a dot, this prefix, the writer's process id,
    // a dash, 8 hex digits, ".tmp". Stale ones (their process gone) are removed by Open.
    static constexpr std::string_view kTemporaryPrefix = ".zubrel-";

  private:
    Status OpenReplacement(const struct ::stat* existing);
    Status OpenNamedTemporary(unsigned mode);
    Status Flush();
    Status Fail(int error);
    void Abandon();

    std::filesystem::path m_target;
    std::filesystem::path m_folder;
    std::string m_tempName;  // in m_folder; empty while the file has no name
    FileWriteMode m_mode = FileWriteMode::Replace;
    int m_fd = -1;
    int m_folderFd = -1;
    std::string m_buffer;
    std::uint64_t m_written = 0;  // bytes already handed to the file
    std::string m_reason;
    bool m_targetChanged = false;
};

}  // namespace zubrel::platform::files
