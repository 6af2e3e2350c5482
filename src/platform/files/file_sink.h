// A file written as a whole: replaced atomically when it is a regular file we may replace,
// written through otherwise (a FIFO, a terminal, a pipe of this process), never destroyed. The
// way to it is walked on file descriptors (output_path.h), so that a link another user plants
// in a shared folder cannot lead the write elsewhere, nor a name be swapped between the checks
// and the write.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/byte_sink.h"
#include "platform/files/output_guard.h"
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

    // Opens `target` for writing; a symbolic link is followed where the link rule allows (so
    // the file it names is written and the link stays). Refuses, with ERROR_ACCESS_DENIED and a
    // Reason naming what and whose: a link the rule does not follow; a file of several hard
    // links in a sticky, world-writable folder that is not the user's own; a block device; a
    // file of `guard`. Refuses a folder. A FIFO without a reader is refused rather than waited
    // for. Nothing of the target changes here.
    Status Open(const std::filesystem::path& target, const OutputGuard& guard = OutputGuard());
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
    // What Write gathers before writing; a piece at least this large is written as it comes.
    static constexpr std::size_t kBufferBytes = 256 * 1024;

  private:
    Status OpenReplacement(const struct ::stat* existing);
    // Opens the existing m_name; `looked` is what the checks saw (null in /proc, whose link the
    // kernel follows: the checks are then made on what was opened).
    Status OpenExisting(const struct ::stat* looked, const struct ::stat& folder,
                        const OutputGuard& guard);
    Status Refuse(std::string reason);
    Status OpenNamedTemporary(unsigned mode);
    Status Flush();
    // Writes `bytes` at the end of what is written, starting their way to the disk.
    Status WriteOut(std::string_view bytes);
    Status Fail(int error);
    void Abandon();

    std::string m_name;      // the target's name in m_folderFd
    std::string m_shown;     // the target as followed, for messages
    std::string m_tempName;  // in m_folderFd; empty while the file has no name
    FileWriteMode m_mode = FileWriteMode::Replace;
    int m_fd = -1;
    int m_folderFd = -1;  // O_PATH
    std::string m_buffer;
    std::uint64_t m_written = 0;  // bytes already handed to the file
    std::string m_reason;
    bool m_targetChanged = false;
};

}  // namespace zubrel::platform::files
