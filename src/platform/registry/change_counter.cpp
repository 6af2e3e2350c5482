// A counter shared through a small file beside the registry.
#include "platform/registry/change_counter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zubrel::platform::registry {
namespace {

constexpr std::size_t kCounterFileBytes = sizeof(std::uint64_t);
// How often a reader makes sure that the path still names the file it reads.
constexpr std::chrono::milliseconds kRecheckInterval{250};

// The counter in the file; a short file (cut by someone) reads as zero.
std::uint64_t ReadWord(int fd) {
    std::uint64_t word = 0;
    const ssize_t got = pread(fd, &word, sizeof word, 0);
    return got == static_cast<ssize_t>(sizeof word) ? word : 0;
}

// Takes (or, with F_UNLCK, gives back) the lock on the counter's bytes, which every process
// that moves the counter holds while it reads and writes it.
bool Lock(int fd, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = static_cast<off_t>(kCounterFileBytes);
    while (fcntl(fd, F_OFD_SETLKW, &range) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ChangeCounter::~ChangeCounter() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

void ChangeCounter::Open(const std::string& path, bool writable) {
    m_path = path;
    m_wantWritable = writable;
    Reopen();
}

void ChangeCounter::Reopen() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_writable = false;
    m_lost = false;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = m_wantWritable ? open(m_path.c_str(), O_RDWR | O_CREAT | flags, 0666) : -1;
    bool writable = fd >= 0;
    if (fd < 0) {
        fd = open(m_path.c_str(), O_RDONLY | flags);
    }
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    m_fd = fd;
    m_writable = writable;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_checkedAt = NowMs();
}

bool ChangeCounter::StillTheFile() const {
    const std::int64_t now = NowMs();
    if (!m_lost && now - m_checkedAt >= kRecheckInterval.count()) {
        m_checkedAt = now;
        struct stat info {};
        m_lost =
            lstat(m_path.c_str(), &info) != 0 || info.st_dev != m_device || info.st_ino != m_inode;
    }
    return !m_lost;
}

std::uint64_t ChangeCounter::Read() const {
    return m_fd >= 0 ? ReadWord(m_fd) : 0;
}

std::uint64_t ChangeCounter::Bump() {
    if (m_fd >= 0 && !StillTheFile()) {
        Reopen();
    }
    if (m_fd < 0 || !m_writable || !Lock(m_fd, F_WRLCK)) {
        return 0;
    }
    std::uint64_t word = ReadWord(m_fd) + 1;
    // Zero is what a missing or cut file reads as, so the counter never goes back to it.
    word = word == 0 ? 1 : word;
    const bool written = pwrite(m_fd, &word, sizeof word, 0) == static_cast<ssize_t>(sizeof word);
    Lock(m_fd, F_UNLCK);
    return written ? word : 0;
}

bool ChangeCounter::Unmoved(std::uint64_t seen) const {
    // A file deleted or replaced by someone is no longer the one other processes move: it tells
    // nothing until it is opened again, which the next look at the file does.
    if (m_fd < 0 || seen == 0 || !StillTheFile()) {
        return false;
    }
    return ReadWord(m_fd) == seen;
}

void ChangeCounter::Recheck() {
    if (m_fd < 0 || !StillTheFile()) {
        Reopen();
    }
}

}  // namespace zubrel::platform::registry
