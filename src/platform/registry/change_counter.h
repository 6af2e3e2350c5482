// A counter shared through a small mapped file beside the registry, moved by every writer.
#pragma once

#include <cstdint>
#include <string>

namespace zubrel::platform::registry {

// Writers move the counter before and after each commit, so a reader that finds it where it
// was last time knows, with one memory read, that no other process has changed the file.
// Without the file (a folder that cannot hold it) the counter always reads as moved.
class ChangeCounter {
  public:
    ChangeCounter() = default;
    ~ChangeCounter();
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;

    // Maps `path`, creating it when `writable`; a failure leaves the counter unavailable.
    void Open(const std::string& path, bool writable);

    bool Available() const { return m_word != nullptr; }
    bool Writable() const { return m_writable; }
    std::uint64_t Read() const;
    // Moves the counter on by one and gives its new value (0 when unavailable).
    std::uint64_t Bump();
    // True when the counter still reads `seen`.
    bool Unmoved(std::uint64_t seen) const { return m_word != nullptr && Read() == seen; }

  private:
    std::uint64_t* m_word = nullptr;
    bool m_writable = false;
};

}  // namespace zubrel::platform::registry
