// A counter shared through a small mapped file beside the registry, moved by every writer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace zubrel::platform::registry {

// Writers move the counter before and after each commit, so a reader that finds it where it
// was last time knows, with one memory read, that no other process has changed the file.
// Without the file (a folder that cannot hold it) the counter always reads as moved. A file cut,
// deleted or replaced by someone costs at worst a late look at the registry, never the process:
// a touch of a mapping the file no longer holds is caught, and the path is checked now and then.
class ChangeCounter {
  public:
    ChangeCounter() = default;
    ~ChangeCounter();
    ChangeCounter(const ChangeCounter&) = delete;
    ChangeCounter& operator=(const ChangeCounter&) = delete;

    // Opens `path`, creating it when `writable`; a failure leaves the counter unavailable.
    void Open(const std::string& path, bool writable);
    // Opens the file again when the path no longer names the file held (or none is held).
    void Recheck();

    bool Available() const { return m_word != nullptr; }
    bool Writable() const { return m_writable; }
    // The counter; 0 when unavailable or when the file was cut short.
    std::uint64_t Read() const;
    // Moves the counter on by one and gives its new value (0 when unavailable).
    std::uint64_t Bump();
    // True when the counter still reads `seen` in the file the path names.
    bool Unmoved(std::uint64_t seen) const;

  private:
    void Reopen();
    void Unmap();
    bool StillTheFile() const;

    std::string m_path;
    std::uint64_t* m_word = nullptr;
    bool m_wantWritable = false;
    bool m_writable = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    mutable std::int64_t m_checkedAt = 0;
    mutable bool m_lost = false;  // the file was cut, or the path names another file or none
};

}  // namespace zubrel::platform::registry
