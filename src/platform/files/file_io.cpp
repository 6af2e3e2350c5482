// Whole-file reading over POSIX calls, with the platform's status codes.
#include "platform/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/errno_status.h"
#include "platform/files/utf8.h"

namespace zubrel::platform::files {

namespace {

// Paths are handed to the kernel as C strings: an embedded NUL would cut them short.
bool Usable(std::u16string_view path) {
    return !path.empty() && path.find(u'\0') == std::u16string_view::npos;
}

}  // namespace

std::string NativePath(std::u16string_view path) {
    return Utf16ToUtf8(path);
}

Status ReadWholeFile(std::u16string_view path, std::size_t maxBytes,
                     std::vector<std::uint8_t>& bytes) {
    if (!Usable(path)) {
        bytes.clear();
        return path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER;
    }
    return ReadWholeNativeFile(NativePath(path), maxBytes, bytes);
}

Status ReadWholeNativeFile(const std::string& native, std::size_t maxBytes,
                           std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (native.empty() || native.find('\0') != std::string::npos) {
        return native.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER;
    }
    // Non-blocking, so that opening a FIFO never waits for a writer.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return StatusOfOpenFailure(errno, native, ERROR_ACCESS_DENIED);
    }
    struct stat info {};
    Status status = ERROR_SUCCESS;
    if (::fstat(fd, &info) != 0) {
        status = ERROR_READ_FAULT;
    } else if (!S_ISREG(info.st_mode)) {
        status = ERROR_INVALID_PARAMETER;
    } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        status = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (status == ERROR_SUCCESS) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                status = ERROR_READ_FAULT;
                break;
            }
            if (got == 0) {
                break;  // the file shrank since it was measured
            }
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(status == ERROR_SUCCESS ? done : 0);
    }
    ::close(fd);
    return status;
}

}  // namespace zubrel::platform::files
