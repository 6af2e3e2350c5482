// Whole-file reading and replacing writes over POSIX calls, with the platform's status codes.
#include "platform/files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zubrel::platform::files {

namespace {

Status FromErrno(int error, Status fallback) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return fallback;
    }
}

// A missing file in a missing folder is a missing path, as the device tells them apart.
Status OpenFailure(int error, const std::string& path, Status fallback) {
    if (error == ENOENT) {
        const std::size_t slash = path.find_last_of('/');
        const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat info {};
        if (::stat(parent.c_str(), &info) != 0) {
            return ERROR_PATH_NOT_FOUND;
        }
    }
    return FromErrno(error, fallback);
}

// Paths are handed to the kernel as C strings: an embedded NUL would cut them short.
bool Usable(std::u16string_view path) {
    return !path.empty() && path.find(u'\0') == std::u16string_view::npos;
}

}  // namespace

std::string NativePath(std::u16string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        char32_t c = path[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 &&
            path[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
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
        return OpenFailure(errno, native, ERROR_ACCESS_DENIED);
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

OutputFile::~OutputFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

Status OutputFile::Create(std::u16string_view path) {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!Usable(path)) {
        return path.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER;
    }
    const std::string native = NativePath(path);
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return OpenFailure(errno, native, ERROR_ACCESS_DENIED);
    }
    m_fd = fd;
    return ERROR_SUCCESS;
}

Status OutputFile::Write(const void* data, std::size_t size) {
    if (m_fd < 0) {
        return ERROR_INVALID_HANDLE;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(m_fd, bytes + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return put < 0 ? FromErrno(errno, ERROR_WRITE_FAULT) : ERROR_WRITE_FAULT;
        }
        done += static_cast<std::size_t>(put);
    }
    return ERROR_SUCCESS;
}

Status OutputFile::Commit() {
    if (m_fd < 0) {
        return ERROR_INVALID_HANDLE;
    }
    Status status = ERROR_SUCCESS;
    if (::fsync(m_fd) != 0 && errno != EINVAL) {
        status = FromErrno(errno, ERROR_WRITE_FAULT);
    }
    if (::close(m_fd) != 0 && status == ERROR_SUCCESS) {
        status = FromErrno(errno, ERROR_WRITE_FAULT);
    }
    m_fd = -1;
    return status;
}

}  // namespace zubrel::platform::files
