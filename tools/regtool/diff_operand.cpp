// Reading a diff operand once, its kind told from its first bytes.
#include "diff_operand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>
#include <string_view>

#include "platform/regload/reg_loader.h"

namespace zubrel::regtool {

namespace {

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

void CannotRead(const std::string& name, const std::string& why, std::ostream& err) {
    err << name << ": cannot read the file: " << why << '\n';
}

// Reads until `bytes` holds `count` bytes or the file ends; errno's text on failure.
bool ReadHead(int fd, platform::regload::RegFileBytes* bytes, std::size_t count, std::string* why) {
    try {
        bytes->Reserve(count);
    } catch (const std::bad_alloc&) {
        *why = "not enough memory to read the file";
        return false;
    }
    while (bytes->size() < count) {
        const ssize_t got = ::read(fd, bytes->End(), count - bytes->size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *why = std::strerror(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        bytes->Commit(static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace

bool ReadDiffOperand(int fd, const std::string& name, DiffOperand* operand, std::ostream& err,
                     bool nameIsPath) {
    operand->name = name;
    std::string why;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bool read = ReadHead(fd, &operand->bytes, kSqliteHeader.size(), &why);
    if (read) {
        operand->isRegistry = operand->bytes.Bytes() == kSqliteHeader;
        // SQLite opens a regular registry file itself, beside its journal files; the bytes of
        // anything else are all there is.
        operand->openByName = operand->isRegistry && regular && nameIsPath;
        read = operand->openByName || platform::regload::ReadRegBytes(fd, &operand->bytes, &why) ==
                                          platform::ERROR_SUCCESS;
    }
    ::close(fd);
    if (!read) {
        CannotRead(name, why, err);
    }
    return read;
}

bool ReadDiffOperand(const std::string& path, DiffOperand* operand, std::ostream& err) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        operand->name = path;
        CannotRead(path, std::strerror(errno), err);
        return false;
    }
    return ReadDiffOperand(fd, path, operand, err);
}

}  // namespace zubrel::regtool
