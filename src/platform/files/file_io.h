// Files with status codes: reading a whole file, and writing one that replaces any old file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace zubrel::platform::files {

// A path of the system (UTF-16) as the file system's bytes (UTF-8).
std::string NativePath(std::u16string_view path);

// Reads the whole of a regular file into `bytes`. ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED; ERROR_INVALID_PARAMETER for anything but a regular file (a FIFO, a
// folder: never waits on it); ERROR_NOT_ENOUGH_MEMORY when it is larger than `maxBytes`;
// ERROR_READ_FAULT when reading fails. `bytes` is empty on failure.
Status ReadWholeFile(std::u16string_view path, std::size_t maxBytes,
                     std::vector<std::uint8_t>& bytes);
// The same for a path given as the file system's bytes, which need not be UTF-8.
Status ReadWholeNativeFile(const std::string& nativePath, std::size_t maxBytes,
                           std::vector<std::uint8_t>& bytes);

// A file created for writing, replacing an existing one; closed by its destructor. Every call
// returns a status: ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL, ERROR_WRITE_FAULT.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    Status Create(std::u16string_view path);
    Status Write(const void* data, std::size_t size);
    // Flushes to the disk and closes.
    Status Commit();
    bool IsOpen() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

}  // namespace zubrel::platform::files
