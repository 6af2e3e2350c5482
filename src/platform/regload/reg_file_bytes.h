// A registration file's bytes as read into memory, given back as the parser leaves them behind.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace zubrel::platform::regload {

// The bytes lie in pages of their own, in whole UTF-16 units from a page's start, so that
// UTF-16 text is read where it lies and the pages already read can go while the rest is read.
// A file of 40 MB thus never stands in memory beside all that the parser made of it.
class RegFileBytes {
  public:
    RegFileBytes() = default;
    ~RegFileBytes();
    RegFileBytes(RegFileBytes&& other) noexcept;
    RegFileBytes& operator=(RegFileBytes&& other) noexcept;
    RegFileBytes(const RegFileBytes&) = delete;
    RegFileBytes& operator=(const RegFileBytes&) = delete;

    std::size_t size() const { return m_size; }
    std::string_view Bytes() const { return std::string_view(m_start, m_size); }
    std::span<char16_t> Units() {
        return std::span<char16_t>(reinterpret_cast<char16_t*>(m_start), m_size / 2);
    }
    // Room for at least `bytes` more bytes at End(); no room to be had throws std::bad_alloc.
    void Reserve(std::size_t bytes);
    std::size_t Room() const { return m_capacity - m_size; }
    char* End() { return m_start + m_size; }
    // The next `bytes` bytes at End() now hold the file.
    void Commit(std::size_t bytes) { m_size += bytes; }
    // Nothing before `at`, a place in Bytes(), is read again: the whole pages there go back to
    // the system, once there is enough of them to be worth a call. Touching them after is a
    // fault, not a silent misreading.
    void Forget(const void* at);

    // From now on the file `fd` (left open by the caller until the text has been read) is read
    // on by ReadMore, as its text is needed, into the room reserved: the bytes never move, and
    // only those between what was given back and what was read take memory.
    void Stream(int fd) { m_fd = fd; }
    bool Streaming() const { return m_streaming || m_fd >= 0; }
    // Reads the next piece of the file; false at its end, or when reading failed (ReadStatus),
    // or when it outgrew the room reserved for it (ERROR_READ_FAULT).
    bool ReadMore();
    Status ReadStatus() const { return m_readStatus; }
    const std::string& ReadFailure() const { return m_readFailure; }

  private:
    void Unmap();

    char* m_start = nullptr;     // the mapping, with m_gone bytes at its start given back
    std::size_t m_capacity = 0;  // in bytes, whole pages
    std::size_t m_size = 0;      // in bytes
    std::size_t m_gone = 0;      // bytes given back, whole pages
    int m_fd = -1;               // while there is more of a streamed file to read
    bool m_streaming = false;    // once streamed
    Status m_readStatus = ERROR_SUCCESS;
    std::string m_readFailure;  // for people
};

}  // namespace zubrel::platform::regload
