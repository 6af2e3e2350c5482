// A file written as a whole: replaced atomically, written in place, or written through.
#include "platform/files/file_sink.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/files/errno_status.h"

namespace zubrel::platform::files {
namespace {

constexpr std::size_t kBufferBytes = 256 * 1024;
constexpr int kNameAttempts = 100;
constexpr int kMaxLinkHops = 40;
constexpr std::string_view kTemporarySuffix = ".tmp";

// Where a target leads once its symbolic links are followed, and whether the way passes through
// /proc (a /proc/self/fd link such as /dev/stdout names an open file of this process, which is
// written through, never replaced).
struct ResolvedTarget {
    std::filesystem::path path;
    bool throughProc = false;
};

bool InProc(const std::filesystem::path& path) {
    const std::string text = path.string();
    return text == "/proc" || text.starts_with("/proc/");
}

// `path` with its folder made canonical (the folder's own links followed).
std::filesystem::path WithCanonicalFolder(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
    return error ? path : canonical / path.filename();
}

ResolvedTarget Resolve(const std::filesystem::path& target) {
    ResolvedTarget resolved{target, false};
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const std::filesystem::path here = WithCanonicalFolder(resolved.path);
        if (InProc(here)) {
            // The kernel follows these links itself: their text ("pipe:[42]") is no path.
            resolved.path = here;
            resolved.throughProc = true;
            return resolved;
        }
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(here, error))) {
            // Keep the name as given when no link was followed: messages and renames use it.
            if (hop > 0) {
                resolved.path = here;
            }
            return resolved;
        }
        const std::filesystem::path link = std::filesystem::read_symlink(here, error);
        if (error) {
            return resolved;
        }
        resolved.path = link.is_absolute() ? link : here.parent_path() / link;
    }
    return resolved;
}

std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string TemporaryName(std::mt19937& random) {
    return std::string(FileSink::kTemporaryPrefix) + std::to_string(::getpid()) + '-' +
           Hex8(static_cast<std::uint32_t>(random())) + std::string(kTemporarySuffix);
}

// The process id in one of our temporary names; 0 for any other name.
pid_t WriterOf(std::string_view name) {
    if (!name.starts_with(FileSink::kTemporaryPrefix) || !name.ends_with(kTemporarySuffix)) {
        return 0;
    }
    name.remove_prefix(FileSink::kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != 8) {
        return 0;
    }
    pid_t pid = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 100000000) {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Removes the temporary files of exports whose process has ended (killed before its rename).
void RemoveStaleTemporaries(int folderFd) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* folder = ::fdopendir(listFd);
    if (folder == nullptr) {
        ::close(listFd);
        return;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(folder)) {
        const pid_t writer = WriterOf(entry->d_name);
        if (writer > 0 && writer != self && ::kill(writer, 0) != 0 && errno == ESRCH) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

bool CanLinkUnnamedFiles() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

}  // namespace

FileSink::~FileSink() {
    Abandon();
}

Status FileSink::Open(const std::filesystem::path& target) {
    Abandon();
    m_reason.clear();
    m_targetChanged = false;
    m_written = 0;
    m_mode = FileWriteMode::Replace;
    if (target.empty() || !target.has_filename()) {
        return Fail(ENOENT);
    }
    const ResolvedTarget resolved = Resolve(target);
    m_target = resolved.path;

    struct ::stat existing {};
    if (::stat(m_target.c_str(), &existing) != 0) {
        if (errno != ENOENT) {
            return Fail(errno);
        }
        return OpenReplacement(nullptr);
    }
    if (S_ISDIR(existing.st_mode)) {
        return Fail(EISDIR);
    }
    if (S_ISREG(existing.st_mode) && !resolved.throughProc) {
        m_folder = m_target.has_parent_path() ? m_target.parent_path() : ".";
        const bool shared = existing.st_nlink > 1;
        const bool folderLocked = ::access(m_folder.c_str(), W_OK | X_OK) != 0;
        if (!shared && !folderLocked) {
            return OpenReplacement(&existing);
        }
    }
    // Written as it is. A FIFO is opened without waiting: no reader means a clear failure, not
    // a hang; then the writes block as usual.
    m_mode = S_ISREG(existing.st_mode) ? FileWriteMode::InPlace : FileWriteMode::Through;
    m_fd = ::open(m_target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        return Fail(errno);
    }
    if (const int flags = ::fcntl(m_fd, F_GETFL); flags >= 0) {
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    m_buffer.reserve(kBufferBytes);
    return ERROR_SUCCESS;
}

Status FileSink::OpenReplacement(const struct ::stat* existing) {
    m_mode = FileWriteMode::Replace;
    m_folder = m_target.has_parent_path() ? m_target.parent_path() : ".";
    m_folderFd = ::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) {
        return Fail(errno);
    }
    RemoveStaleTemporaries(m_folderFd);
    const unsigned mode = existing != nullptr ? existing->st_mode & 07777 : 0666;
    // An unnamed file vanishes with its process: a killed export leaves nothing behind.
    if (CanLinkUnnamedFiles()) {
        m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    }
    if (m_fd < 0) {
        const int error = errno;
        const bool unsupported = error == EOPNOTSUPP || error == EISDIR || error == EINVAL ||
                                 error == ENOENT || !CanLinkUnnamedFiles();
        if (!unsupported) {
            return Fail(error);
        }
        if (const Status status = OpenNamedTemporary(mode); status != ERROR_SUCCESS) {
            return status;
        }
    }
    if (existing != nullptr) {
        // The owner where this process may give it (root, or a group it belongs to); the
        // permission bits always, after the owner, which would clear set-id bits.
        if (::fchown(m_fd, existing->st_uid, existing->st_gid) != 0) {
            [[maybe_unused]] const int ignored =
                ::fchown(m_fd, static_cast<uid_t>(-1), existing->st_gid);
        }
        ::fchmod(m_fd, mode);
    }
    m_buffer.reserve(kBufferBytes);
    return ERROR_SUCCESS;
}

Status FileSink::OpenNamedTemporary(unsigned mode) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryName(random);
        m_fd = ::openat(m_folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        mode & 0666);
        if (m_fd >= 0) {
            m_tempName = name;
            return ERROR_SUCCESS;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return Fail(errno);
}

Status FileSink::Write(std::string_view bytes) {
    if (m_fd < 0) {
        return ERROR_INVALID_HANDLE;
    }
    if (m_buffer.size() + bytes.size() > kBufferBytes) {
        if (const Status status = Flush(); status != ERROR_SUCCESS) {
            return status;
        }
        if (bytes.size() > kBufferBytes) {
            m_buffer = bytes;
            return Flush();
        }
    }
    m_buffer.append(bytes);
    return ERROR_SUCCESS;
}

Status FileSink::Flush() {
    if (m_buffer.empty()) {
        return ERROR_SUCCESS;
    }
    if (m_mode != FileWriteMode::Replace) {
        m_targetChanged = true;
    }
    std::size_t done = 0;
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
    if (m_mode == FileWriteMode::Replace) {
        // Start writing the chunk out now, so that the disk works while the rest is formatted
        // and Commit's sync waits only for the tail. Advisory: a failure here changes nothing.
        ::sync_file_range(m_fd, static_cast<off_t>(m_written), static_cast<off_t>(done),
                          SYNC_FILE_RANGE_WRITE);
    }
    m_written += done;
    m_buffer.clear();
    return ERROR_SUCCESS;
}

Status FileSink::Commit() {
    if (m_fd < 0) {
        return ERROR_INVALID_HANDLE;
    }
    if (const Status status = Flush(); status != ERROR_SUCCESS) {
        return status;
    }
    if (m_mode == FileWriteMode::InPlace) {
        m_targetChanged = true;
        if (::ftruncate(m_fd, static_cast<off_t>(m_written)) != 0) {
            return Fail(errno);
        }
    }
    // A pipe or a terminal cannot be synced (EINVAL); their data is already handed over.
    if (::fsync(m_fd) != 0 && !(m_mode == FileWriteMode::Through && errno == EINVAL)) {
        return Fail(errno);
    }
    if (m_mode == FileWriteMode::Replace && m_tempName.empty()) {
        // Named only now, briefly, under a name of our pattern: a kill before the rename leaves
        // a file that the next export here removes.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        std::random_device seed;
        std::mt19937 random(seed());
        for (int attempt = 0; attempt < kNameAttempts && m_tempName.empty(); ++attempt) {
            const std::string name = TemporaryName(random);
            if (::linkat(AT_FDCWD, self.c_str(), m_folderFd, name.c_str(), AT_SYMLINK_FOLLOW) ==
                0) {
                m_tempName = name;
            } else if (errno != EEXIST) {
                return Fail(errno);
            }
        }
        if (m_tempName.empty()) {
            return Fail(EEXIST);
        }
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        return Fail(errno);
    }
    if (m_mode != FileWriteMode::Replace) {
        return ERROR_SUCCESS;
    }
    const std::string name = m_target.filename().string();
    if (::renameat(m_folderFd, m_tempName.c_str(), m_folderFd, name.c_str()) != 0) {
        return Fail(errno);
    }
    m_tempName.clear();
    // The rename itself is made durable by syncing the folder; a failure here loses nothing.
    if (const int syncFd = ::openat(m_folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        syncFd >= 0) {
        ::fsync(syncFd);
        ::close(syncFd);
    }
    Abandon();
    return ERROR_SUCCESS;
}

Status FileSink::Fail(int error) {
    m_reason = error == ENXIO && m_mode == FileWriteMode::Through
                   ? std::string("No process is reading from it")
                   : std::string(std::strerror(error));
    if (m_targetChanged && m_mode == FileWriteMode::InPlace) {
        m_reason += "; the file was being written in place and its old content is lost";
    } else if (m_targetChanged) {
        m_reason += "; only part of the export was written";
    }
    Abandon();
    // Writing a file, a missing item is a missing folder.
    return error == ENOENT ? ERROR_PATH_NOT_FOUND : StatusFromErrno(error, ERROR_WRITE_FAULT);
}

void FileSink::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.empty() && m_folderFd >= 0) {
        ::unlinkat(m_folderFd, m_tempName.c_str(), 0);
    }
    m_tempName.clear();
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
    m_buffer.clear();
}

}  // namespace zubrel::platform::files
