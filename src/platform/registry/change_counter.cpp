// A counter shared through a small mapped file beside the registry.
#include "platform/registry/change_counter.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace zubrel::platform::registry {
namespace {

constexpr std::size_t kCounterFileBytes = sizeof(std::uint64_t);
// How often the path is checked to still name the file that is mapped.
constexpr std::chrono::milliseconds kRecheckInterval{250};

// Someone may cut the file while it is mapped; touching the mapping then raises SIGBUS. Each
// touch runs under a guard that turns that signal into a failed touch; the signal of any other
// fault goes on to the handler that was there before.
thread_local sigjmp_buf* t_guard = nullptr;
struct sigaction g_previousBusHandler {};

extern "C" void OnBusError(int signal, siginfo_t* info, void* context) {
    if (t_guard != nullptr) {
        siglongjmp(*t_guard, 1);
    }
    if ((g_previousBusHandler.sa_flags & SA_SIGINFO) != 0) {
        g_previousBusHandler.sa_sigaction(signal, info, context);
    } else if (g_previousBusHandler.sa_handler != SIG_DFL &&
               g_previousBusHandler.sa_handler != SIG_IGN) {
        g_previousBusHandler.sa_handler(signal);
    } else {
        // Returning runs the faulting access again, which now ends the process as it would have.
        ::signal(SIGBUS, SIG_DFL);
    }
}

void InstallBusGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        sigemptyset(&action.sa_mask);
        // Not blocked while handled: the guard leaves the handler by a jump that keeps the mask.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigaction(SIGBUS, &action, &g_previousBusHandler);
    });
}

// Runs `touch` on the mapping; false when the file no longer holds the mapped bytes.
template <typename Touch>
bool Guarded(Touch&& touch) {
    sigjmp_buf buffer;
    if (sigsetjmp(buffer, 0) != 0) {
        t_guard = nullptr;
        return false;
    }
    t_guard = &buffer;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    touch();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    return true;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ChangeCounter::~ChangeCounter() {
    Unmap();
}

void ChangeCounter::Unmap() {
    if (m_word != nullptr) {
        munmap(m_word, kCounterFileBytes);
        m_word = nullptr;
    }
    m_writable = false;
}

void ChangeCounter::Open(const std::string& path, bool writable) {
    InstallBusGuard();
    m_path = path;
    m_wantWritable = writable;
    Reopen();
}

void ChangeCounter::Reopen() {
    Unmap();
    m_lost = false;
    m_checkedAt = NowMs();
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool writable = m_wantWritable;
    int fd = writable ? open(m_path.c_str(), O_RDWR | O_CREAT | flags, 0666) : -1;
    if (fd < 0) {
        fd = open(m_path.c_str(), O_RDONLY | flags);
        writable = false;
    }
    if (fd < 0) {
        return;
    }
    struct stat info {};
    bool sized = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                 static_cast<std::size_t>(info.st_size) >= kCounterFileBytes;
    // Every process that finds the file short extends it; extending is idempotent, and the
    // mapping is touched only once the file holds the whole counter.
    if (!sized && writable && S_ISREG(info.st_mode)) {
        sized = ftruncate(fd, kCounterFileBytes) == 0;
    }
    if (sized) {
        void* map = mmap(nullptr, kCounterFileBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                         MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            m_word = static_cast<std::uint64_t*>(map);
            m_writable = writable;
            m_device = info.st_dev;
            m_inode = info.st_ino;
        }
    }
    close(fd);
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
    std::uint64_t word = 0;
    if (m_word != nullptr && !m_lost && !Guarded([&] {
            word = std::atomic_ref<std::uint64_t>(*m_word).load(std::memory_order_acquire);
        })) {
        m_lost = true;
        word = 0;
    }
    return word;
}

std::uint64_t ChangeCounter::Bump() {
    if (m_word == nullptr || !StillTheFile()) {
        Reopen();
    }
    if (m_word == nullptr || !m_writable) {
        return 0;
    }
    std::uint64_t word = 0;
    if (!Guarded([&] {
            word =
                std::atomic_ref<std::uint64_t>(*m_word).fetch_add(1, std::memory_order_acq_rel) + 1;
        })) {
        m_lost = true;
        return 0;
    }
    return word;
}

bool ChangeCounter::Unmoved(std::uint64_t seen) const {
    // A file cut, deleted or replaced by someone is no longer the one other processes move: it
    // tells nothing until it is opened again, which the next look at the registry does.
    return m_word != nullptr && StillTheFile() && Read() == seen && !m_lost;
}

void ChangeCounter::Recheck() {
    if (m_word == nullptr || !StillTheFile()) {
        Reopen();
    }
}

}  // namespace zubrel::platform::registry
