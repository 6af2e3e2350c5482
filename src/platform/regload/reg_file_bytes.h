// A registration file's bytes as read into memory, given back as the parser leaves them behind.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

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

  private:
    void Unmap();

    char* m_start = nullptr;     // the mapping, with m_gone bytes at its start given back
    std::size_t m_capacity = 0;  // in bytes, whole pages
    std::size_t m_size = 0;      // in bytes
    std::size_t m_gone = 0;      // bytes given back, whole pages
};

}  // namespace zubrel::platform::regload
