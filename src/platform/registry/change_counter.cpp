// A counter shared through a small mapped file beside the registry.
#include "platform/registry/change_counter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace zubrel::platform::registry {
namespace {

constexpr std::size_t kCounterFileBytes = sizeof(std::uint64_t);

}  // namespace

ChangeCounter::~ChangeCounter() {
    if (m_word != nullptr) {
        munmap(m_word, kCounterFileBytes);
    }
}

void ChangeCounter::Open(const std::string& path, bool writable) {
    int fd = open(path.c_str(), (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC, 0666);
    if (fd < 0 && writable) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        writable = false;
    }
    if (fd < 0) {
        return;
    }
    struct stat info {};
    bool sized =
        fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) >= kCounterFileBytes;
    // Every process that finds the file short extends it; extending is idempotent, and the
    // mapping is touched only once the file holds the whole counter.
    if (!sized && writable) {
        sized = ftruncate(fd, kCounterFileBytes) == 0;
    }
    if (sized) {
        void* map = mmap(nullptr, kCounterFileBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                         MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            m_word = static_cast<std::uint64_t*>(map);
            m_writable = writable;
        }
    }
    close(fd);
}

std::uint64_t ChangeCounter::Read() const {
    return std::atomic_ref<std::uint64_t>(*m_word).load(std::memory_order_acquire);
}

std::uint64_t ChangeCounter::Bump() {
    if (m_word == nullptr || !m_writable) {
        return 0;
    }
    return std::atomic_ref<std::uint64_t>(*m_word).fetch_add(1, std::memory_order_acq_rel) + 1;
}

}  // namespace zubrel::platform::registry
