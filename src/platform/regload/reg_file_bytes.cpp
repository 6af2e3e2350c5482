// File bytes in an anonymous mapping, so that pages can be given back one range at a time.
#include "platform/regload/reg_file_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "platform/files/errno_status.h"

namespace zubrel::platform::regload {
namespace {

std::size_t PageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Fewer bytes than this are not given back on their own: one call per megabyte read.
constexpr std::size_t kForgetStep = std::size_t{1} << 20;
// A streamed file is read a megabyte at a time.
constexpr std::size_t kReadStep = std::size_t{1} << 20;

}  // namespace

RegFileBytes::~RegFileBytes() {
    Unmap();
}

RegFileBytes::RegFileBytes(RegFileBytes&& other) noexcept
    : m_start(std::exchange(other.m_start, nullptr)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_size(std::exchange(other.m_size, 0)),
      m_gone(std::exchange(other.m_gone, 0)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_streaming(std::exchange(other.m_streaming, false)),
      m_readStatus(std::exchange(other.m_readStatus, ERROR_SUCCESS)),
      m_readFailure(std::move(other.m_readFailure)) {}

RegFileBytes& RegFileBytes::operator=(RegFileBytes&& other) noexcept {
    if (this != &other) {
        Unmap();
        m_start = std::exchange(other.m_start, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_size = std::exchange(other.m_size, 0);
        m_gone = std::exchange(other.m_gone, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_streaming = std::exchange(other.m_streaming, false);
        m_readStatus = std::exchange(other.m_readStatus, ERROR_SUCCESS);
        m_readFailure = std::move(other.m_readFailure);
    }
    return *this;
}

void RegFileBytes::Unmap() {
    if (m_start != nullptr && m_capacity > m_gone) {
        ::munmap(m_start + m_gone, m_capacity - m_gone);
    }
    m_start = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_gone = 0;
}

void RegFileBytes::Reserve(std::size_t bytes) {
    if (Room() >= bytes) {
        return;
    }
    const std::size_t page = PageSize();
    if (bytes > SIZE_MAX - m_size - page) {
        throw std::bad_alloc();
    }
    // A byte more than asked for, so that the units stay whole.
    const std::size_t capacity = (m_size + bytes + 1 + page - 1) / page * page;
    // Room only: pages take memory once written.
    void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* grown = static_cast<char*>(mapped);
    // What was given back stays so in the new pages.
    const std::size_t gone = m_gone;
    const std::size_t size = m_size;
    if (size > gone) {
        std::memcpy(grown + gone, m_start + gone, size - gone);
    }
    if (gone > 0) {
        ::munmap(grown, gone);
    }
    Unmap();
    m_start = grown;
    m_capacity = capacity;
    m_size = size;
    m_gone = gone;
}

void RegFileBytes::Forget(const void* at) {
    const auto offset = static_cast<std::size_t>(static_cast<const char*>(at) - m_start);
    const std::size_t whole = offset / PageSize() * PageSize();
    if (whole < m_gone + kForgetStep) {
        return;
    }
    ::munmap(m_start + m_gone, whole - m_gone);
    m_gone = whole;
}

}  // namespace zubrel::platform::regload

namespace zubrel::platform::regload {

bool RegFileBytes::ReadMore() {
    if (m_fd < 0) {
        return false;
    }
    m_streaming = true;
    while (true) {
        if (Room() <= 1) {
            // The byte kept free shows the end of a file exactly as long as the room.
            m_readStatus = ERROR_READ_FAULT;
            m_readFailure = "the file grows while it is read";
            break;
        }
        const ssize_t got = ::read(m_fd, End(), std::min(Room() - 1, kReadStep));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            m_readStatus = files::StatusFromErrno(errno, ERROR_READ_FAULT);
            m_readFailure = std::strerror(errno);
            break;
        }
        if (got == 0) {
            break;
        }
        Commit(static_cast<std::size_t>(got));
        return true;
    }
    m_fd = -1;
    return false;
}

}  // namespace zubrel::platform::regload
