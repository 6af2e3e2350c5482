// A file written beside its target under a temporary name and renamed over it when complete.
#include "regfile/atomic_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace zubrel::regfile {
namespace {

// Collects written bytes in memory and passes them in chunks to a dot-named file in the target's
// folder, which takes the target's name only at the end. The calls run Open, any number of Write,
// then Commit, and an open descriptor marks the time between. A failure that ends the write goes
// through Fail, which drops the temporary file, so Write and Commit then answer
// ERROR_INVALID_HANDLE until the next Open.
constexpr std::size_t kBufferBytes = 256 * 1024;
constexpr int kNameAttempts = 100;

platform::Status StatusOfErrno(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return platform::ERROR_DISK_FULL;
        case EACCES:
        case EPERM:
        case EISDIR:
            return platform::ERROR_ACCESS_DENIED;
        case EROFS:
            return platform::ERROR_WRITE_PROTECT;
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return platform::ERROR_PATH_NOT_FOUND;
        case ENOMEM:
            return platform::ERROR_NOT_ENOUGH_MEMORY;
        default:
            return platform::ERROR_WRITE_FAULT;
    }
}

// The file a symbolic link names, so that the link survives the rename.
std::filesystem::path ResolveTarget(const std::filesystem::path& target) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
        return target;
    }
    // Resolving the whole path puts the temporary file beside the real file, not beside the link.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    return error ? target : resolved;
}

}  // namespace

AtomicFileSink::~AtomicFileSink() {
    Abandon();
}

platform::Status AtomicFileSink::Open(const std::filesystem::path& target) {
    // A sink can be reused: an earlier file not yet committed is dropped with its buffered bytes.
    Abandon();
    m_reason.clear();
    // A path ending in a slash has no file name and gives ERROR_PATH_NOT_FOUND.
    if (target.empty() || !target.has_filename()) {
        return Fail(ENOENT);
    }
    m_target = ResolveTarget(target);

    struct stat existing {};
    const bool replaces = ::stat(m_target.c_str(), &existing) == 0;
    if (replaces && S_ISDIR(existing.st_mode)) {
        return Fail(EISDIR);
    }

    std::random_device seed;
    std::mt19937_64 random(seed());
    // For "a.reg" the name becomes ".a.reg.", a random number below 1000000000, then ".tmp".
    // Staying in one folder keeps the later rename within one file system.
    std::string stem(1, '.');
    stem += m_target.filename().string();
    stem += '.';
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        m_temp = m_target;
        m_temp.replace_filename(stem + std::to_string(random() % 1000000000u) + ".tmp");
        m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes a taken name fail with EEXIST, the only error worth another random name.
        if (m_fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) {
        const int error = errno;
        // The last name tried was not created here, so Abandon must not unlink it.
        m_temp.clear();
        return Fail(error);
    }
    // A new file keeps 0666 less the umask.
    if (replaces && S_ISREG(existing.st_mode)) {
        ::fchmod(m_fd, existing.st_mode & 07777);
    }
    m_buffer.reserve(kBufferBytes);
    m_flushed = 0;
    return platform::ERROR_SUCCESS;
}

platform::Status AtomicFileSink::Write(std::string_view bytes) {
    if (m_fd < 0) {
        return platform::ERROR_INVALID_HANDLE;
    }
    // With 200 KiB held, 100 KiB more flushes the 200 first and then waits in the buffer; 300 KiB
    // more is written out at once after them.
    if (m_buffer.size() + bytes.size() > kBufferBytes) {
        if (const platform::Status status = Flush(); status != platform::ERROR_SUCCESS) {
            return status;
        }
        if (bytes.size() > kBufferBytes) {
            m_buffer = bytes;
            return Flush();
        }
    }
    m_buffer.append(bytes);
    return platform::ERROR_SUCCESS;
}

platform::Status AtomicFileSink::Flush() {
    std::size_t done = 0;
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    while (done < m_buffer.size()) {
        const ssize_t written = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(errno);
        }
        done += static_cast<std::size_t>(written);
    }
    // Start writing the chunk out now, so that the disk works while the rest is formatted and
    // Commit's sync waits only for the tail. Advisory: a failure here changes nothing.
    ::sync_file_range(m_fd, static_cast<off_t>(m_flushed), static_cast<off_t>(done),
                      SYNC_FILE_RANGE_WRITE);
    m_flushed += done;
    m_buffer.clear();
    return platform::ERROR_SUCCESS;
}

platform::Status AtomicFileSink::Commit() {
    if (m_fd < 0) {
        return platform::ERROR_INVALID_HANDLE;
    }
    if (const platform::Status status = Flush(); status != platform::ERROR_SUCCESS) {
        return status;
    }
    // The data must be on disk before the rename, or a crash could leave the target's name on an
    // incomplete file.
    if (::fsync(m_fd) != 0) {
        return Fail(errno);
    }
    const int fd = m_fd;
    // Cleared before the close because Linux releases the descriptor even when close fails, and
    // Abandon must not close it twice. The temporary name stays set, so Abandon still unlinks the
    // file.
    m_fd = -1;
    if (::close(fd) != 0) {
        return Fail(errno);
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        return Fail(errno);
    }
    // The temporary name is gone after the rename, which leaves the destructor nothing to unlink.
    m_temp.clear();
    // The rename itself is made durable by syncing the folder; a failure here loses nothing.
    const std::filesystem::path folder =
        m_target.has_parent_path() ? m_target.parent_path() : std::filesystem::path(".");
    if (const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return platform::ERROR_SUCCESS;
}

platform::Status AtomicFileSink::Fail(int error) {
    // The error comes in by value, since the close and unlink in Abandon may change errno.
    m_reason = std::strerror(error);
    Abandon();
    return StatusOfErrno(error);
}

void AtomicFileSink::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    m_buffer.clear();
}

}  // namespace zubrel::regfile
