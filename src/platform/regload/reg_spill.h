// Bytes set aside while a .reg file is read, and read back when its changes are applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace zubrel::platform::regload {

// In memory while they are few; past kMemoryBytes in a temporary file of their own, made in
// $TMPDIR (else /tmp) without a name, so that it goes with the process whatever ends it. Only a
// window of the file is held in memory as it is read back.
class RegSpill {
  public:
    static constexpr std::size_t kMemoryBytes = std::size_t{8} << 20;

    RegSpill() = default;
    ~RegSpill();
    RegSpill(const RegSpill&) = delete;
    RegSpill& operator=(const RegSpill&) = delete;

    std::uint64_t size() const { return m_written + m_used; }
    // Does nothing once writing has failed; Finish tells. Inline for the many small pieces of
    // a record that fit the room at hand.
    void Append(const void* bytes, std::size_t count) {
        if (count > 0 && m_used + count < m_flushAt && m_used + count <= m_room) {
            std::memcpy(m_pending.get() + m_used, bytes, count);
            m_used += count;
            return;
        }
        AppendAndFlush(bytes, count);
    }
    // After the last Append: everything is written, or the status and, in `*why`, the reason.
    Status Finish(std::string* why);

    // The `count` bytes at `offset`, valid until the next View; empty when they cannot be read
    // (Finish then gives the status). The next views are expected after this one, or with
    // `until` (0: not known) before `until`, going back from there.
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count,
                                       std::uint64_t until = 0);

  private:
    void Fail(int error);
    void AppendAndFlush(const void* bytes, std::size_t count);
    void Flush();

    // Not written to the file yet, the first m_used bytes: all of it while in memory. Its room
    // grows by doubling, and takes memory only as it is written.
    std::unique_ptr<std::uint8_t[]> m_pending;
    std::size_t m_room = 0;
    std::size_t m_used = 0;
    std::size_t m_flushAt = kMemoryBytes;  // written out once this many bytes wait
    int m_fd = -1;
    std::uint64_t m_written = 0;
    std::vector<std::uint8_t> m_window;  // read back, from m_windowAt
    std::uint64_t m_windowAt = 0;
    Status m_status = ERROR_SUCCESS;
    std::string m_why;
};

}  // namespace zubrel::platform::regload
