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
#include "platform/files/output_path.h"

namespace zubrel::platform::files {
namespace {

constexpr int kNameAttempts = 100;
constexpr std::string_view kTemporarySuffix = ".tmp";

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

// The hard-link counterpart of the link rule: in a sticky, world-writable folder a file with
// several links is written only by its owner.
bool MayWriteHardLinked(uid_t owner, const struct ::stat& folder, uid_t user) {
    return !IsSharedFolder(folder) || owner == user;
}

bool CanLinkUnnamedFiles() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

}  // namespace

FileSink::~FileSink() {
    Abandon();
}

Status FileSink::Open(const std::filesystem::path& target, const OutputGuard& guard) {
    Abandon();
    m_reason.clear();
    m_targetChanged = false;
    m_written = 0;
    m_mode = FileWriteMode::Replace;
    if (target.empty() || !target.has_filename()) {
        return Fail(ENOENT);
    }
    OutputPlace place;
    if (const Status status = FindOutputPlace(target, &place, &m_reason); status != ERROR_SUCCESS) {
        return status;
    }
    m_folderFd = place.ReleaseFolder();
    m_name = place.Name();
    m_shown = place.Shown();
    struct ::stat folder {};
    if (::fstat(m_folderFd, &folder) != 0) {
        return Fail(errno);
    }
    if (place.InProc()) {
        // An open file of this process, reached as the kernel reaches it: written through.
        m_mode = FileWriteMode::Through;
        return OpenExisting(nullptr, folder, guard);
    }
    struct ::stat existing {};
    if (::fstatat(m_folderFd, m_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            return Fail(errno);
        }
        if (std::string refusal = guard.Refusal(m_shown, folder, m_name, nullptr);
            !refusal.empty()) {
            return Refuse(std::move(refusal));
        }
        return OpenReplacement(nullptr);
    }
    if (S_ISLNK(existing.st_mode)) {
        // Made a link since the walk looked: not followed.
        return Fail(ELOOP);
    }
    if (S_ISDIR(existing.st_mode)) {
        return Fail(EISDIR);
    }
    if (S_ISBLK(existing.st_mode)) {
        return Refuse(m_shown + " is a block device, which is never written");
    }
    if (std::string refusal = guard.Refusal(m_shown, folder, m_name, &existing); !refusal.empty()) {
        return Refuse(std::move(refusal));
    }
    if (!S_ISREG(existing.st_mode)) {
        m_mode = FileWriteMode::Through;
        return OpenExisting(&existing, folder, guard);
    }
    const bool shared = existing.st_nlink > 1;
    if (shared && !MayWriteHardLinked(existing.st_uid, folder, ::geteuid())) {
        return Refuse(m_shown + " has " + std::to_string(existing.st_nlink) +
                      " hard links and belongs to " + UserText(existing.st_uid) +
                      ", in a sticky, world-writable folder of " + UserText(folder.st_uid) +
                      ": only its owner writes it there");
    }
    const bool folderLocked = ::faccessat(m_folderFd, ".", W_OK | X_OK, AT_EACCESS) != 0;
    if (!shared && !folderLocked) {
        return OpenReplacement(&existing);
    }
    m_mode = FileWriteMode::InPlace;
    return OpenExisting(&existing, folder, guard);
}

Status FileSink::OpenExisting(const struct ::stat* looked, const struct ::stat& folder,
                              const OutputGuard& guard) {
    // A FIFO is opened without waiting: no reader means a clear failure, not a hang; then the
    // writes block as usual. Only in /proc is the last link followed, by the kernel.
    const int follow = looked != nullptr ? O_NOFOLLOW : 0;
    m_fd =
        ::openat(m_folderFd, m_name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | follow);
    if (m_fd < 0) {
        return Fail(errno);
    }
    struct ::stat opened {};
    if (::fstat(m_fd, &opened) != 0) {
        return Fail(errno);
    }
    if (looked != nullptr && (opened.st_dev != looked->st_dev || opened.st_ino != looked->st_ino)) {
        return Refuse(m_shown + " was replaced while it was opened");
    }
    if (looked == nullptr) {
        // What the link of this process leads to is known only now.
        if (S_ISBLK(opened.st_mode)) {
            return Refuse(m_shown + " is a block device, which is never written");
        }
        if (std::string refusal = guard.Refusal(m_shown, folder, m_name, &opened);
            !refusal.empty()) {
            return Refuse(std::move(refusal));
        }
    }
    if (const int flags = ::fcntl(m_fd, F_GETFL); flags >= 0) {
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    m_buffer.reserve(kBufferBytes);
    return ERROR_SUCCESS;
}

Status FileSink::OpenReplacement(const struct ::stat* existing) {
    m_mode = FileWriteMode::Replace;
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
        // A piece as large as the buffer goes out as it is, without a copy.
        if (bytes.size() >= kBufferBytes) {
            return WriteOut(bytes);
        }
    }
    m_buffer.append(bytes);
    return ERROR_SUCCESS;
}

Status FileSink::Flush() {
    const Status status = WriteOut(m_buffer);
    if (status == ERROR_SUCCESS) {
        m_buffer.clear();
    }
    return status;
}

Status FileSink::WriteOut(std::string_view bytes) {
    if (bytes.empty()) {
        return ERROR_SUCCESS;
    }
    if (m_mode != FileWriteMode::Replace) {
        m_targetChanged = true;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.data() + done, bytes.size() - done);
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
    if (::renameat(m_folderFd, m_tempName.c_str(), m_folderFd, m_name.c_str()) != 0) {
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

Status FileSink::Refuse(std::string reason) {
    m_reason = std::move(reason);
    Abandon();
    return ERROR_ACCESS_DENIED;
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
