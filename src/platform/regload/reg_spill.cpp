// The spill of the .reg loader: a growing buffer, then an unnamed temporary file.
#include "platform/regload/reg_spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files/errno_status.h"

namespace zubrel::platform::regload {
namespace {

// Written in pieces of this size once in the file, and read back in windows of it.
constexpr std::size_t kStep = std::size_t{1} << 20;

std::string TempFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// A file only this process can reach; -1 with errno set on failure.
int OpenUnnamed() {
    const std::string folder = TempFolder();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    // A file system without unnamed files: a named one, removed at once.
    std::string pattern = folder + "/zubrel-import-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
        ::unlink(pattern.c_str());
    }
    return fd;
}

// Moves `count` bytes between `bytes` and the file at `offset` with `transfer` (pread or pwrite)
// until all are moved; false with errno set otherwise, `shortErrno` when the file ends first.
template <typename Byte, typename Transfer>
bool TransferAll(Transfer transfer, int fd, Byte* bytes, std::size_t count, std::uint64_t offset,
                 int shortErrno) {
    while (count > 0) {
        const ssize_t done = transfer(fd, bytes, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            if (done == 0) {
                errno = shortErrno;
            }
            return false;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
    return TransferAll(::pwrite, fd, bytes, count, offset, ENOSPC);
}

bool ReadAll(int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
    return TransferAll(::pread, fd, bytes, count, offset, EIO);
}

}  // namespace

RegSpill::~RegSpill() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void RegSpill::Fail(int error) {
    if (m_status == ERROR_SUCCESS) {
        m_status = files::StatusFromErrno(error, ERROR_WRITE_FAULT);
        m_why = std::strerror(error);
    }
    m_pending.reset();
    m_room = 0;
    m_used = 0;
}

void RegSpill::AppendAndFlush(const void* bytes, std::size_t count) {
    if (m_status != ERROR_SUCCESS) {
        return;
    }
    if (m_used + count > m_room) {
        const std::size_t room = std::max({m_room * 2, m_used + count, std::size_t{4096}});
        // Left uninitialized: only the bytes written are ever read.
        std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[room]);
        if (m_used > 0) {
            std::memcpy(grown.get(), m_pending.get(), m_used);
        }
        m_pending = std::move(grown);
        m_room = room;
    }
    if (count > 0) {
        std::memcpy(m_pending.get() + m_used, bytes, count);
    }
    m_used += count;
    if (m_used >= m_flushAt) {
        Flush();
    }
}

void RegSpill::Flush() {
    if (m_fd < 0) {
        m_fd = OpenUnnamed();
        if (m_fd < 0) {
            Fail(errno);
            return;
        }
    }
    if (!WriteAll(m_fd, m_pending.get(), m_used, m_written)) {
        Fail(errno);
        return;
    }
    m_written += m_used;
    m_used = 0;
    m_flushAt = kStep;
}

Status RegSpill::Finish(std::string* why) {
    if (m_status == ERROR_SUCCESS && m_fd >= 0) {
        if (m_used > 0) {
            Flush();
        }
        m_pending.reset();
        m_room = 0;
    }
    if (m_status != ERROR_SUCCESS) {
        *why = m_why;
    }
    return m_status;
}

std::span<const std::uint8_t> RegSpill::View(std::uint64_t offset, std::size_t count,
                                             std::uint64_t until) {
    if (m_status != ERROR_SUCCESS || offset + count > size()) {
        return {};
    }
    if (m_fd < 0) {
        return std::span<const std::uint8_t>(m_pending.get(), m_used).subspan(offset, count);
    }
    if (offset >= m_windowAt && offset + count <= m_windowAt + m_window.size()) {
        return std::span<const std::uint8_t>(m_window).subspan(offset - m_windowAt, count);
    }
    const std::uint64_t end = offset + count;
    std::uint64_t start = offset;
    // A window ending at `until`, when it holds this view.
    if (until >= end && until - offset <= kStep) {
        start = until > kStep ? until - kStep : 0;
    }
    const std::uint64_t stop = std::max(end, std::min(size(), start + kStep));
    m_window.resize(stop - start);
    if (!ReadAll(m_fd, m_window.data(), m_window.size(), start)) {
        m_status = files::StatusFromErrno(errno, ERROR_READ_FAULT);
        m_why = std::strerror(errno);
        m_window.clear();
        return {};
    }
    m_windowAt = start;
    return std::span<const std::uint8_t>(m_window).subspan(offset - start, count);
}

}  // namespace zubrel::platform::regload
