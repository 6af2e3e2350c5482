// Loading .reg text or files into a device registry: parse everything, setting the changes aside,
// then apply them in one batch. A regular file in an encoding known from its first bytes is read
// as it is parsed, so that neither it nor its changes are ever held whole in memory.
#include "platform/regload/reg_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/files/errno_status.h"
#include "platform/regload/reg_apply.h"
#include "platform/regload/reg_decoding.h"
#include "platform/regload/reg_parser.h"
#include "platform/regload/staged_file.h"

namespace zubrel::platform::regload {
namespace {

// The bytes read first, to tell a file's encoding.
constexpr std::size_t kProbeBytes = std::size_t{64} * 1024;

// Applies what the parser set aside, all or nothing.
LoadResult ApplyStagedFile(registry::DeviceRegistry& registry, StagedFile& staged,
                           RegParseResult parsed, std::string_view sourceName);

// Reading, a missing folder is a missing file.
Status StatusOfErrno(int error) {
    return error == ENOTDIR ? ERROR_FILE_NOT_FOUND
                            : files::StatusFromErrno(error, ERROR_READ_FAULT);
}

std::string Megabytes(std::size_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

Status ReadFailure(int error, std::string* why) {
    *why = std::strerror(error);
    return StatusOfErrno(error);
}

Status ReadRegBytesOrThrow(int fd, RegFileBytes* bytes, std::string* why) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        *why = std::strerror(EISDIR);
        return ERROR_ACCESS_DENIED;
    }
    const bool regular = S_ISREG(info.st_mode);
    const std::size_t fileSize = regular ? static_cast<std::size_t>(info.st_size) : 0;
    // A regular file may still grow while it is read; it is read as far as it was long then,
    // and a little more.
    const std::size_t limit = regular ? fileSize + kMaxStreamBytes : kMaxStreamBytes;
    constexpr std::size_t kStep = std::size_t{1} << 16;
    // Room for the end of the file to be seen without growing.
    bytes->Reserve(regular ? (fileSize > bytes->size() ? fileSize - bytes->size() : 0) + 2 : kStep);
    while (true) {
        if (bytes->Room() == 0) {
            bytes->Reserve(std::max(kStep, bytes->size()));
        }
        const ssize_t got = ::read(fd, bytes->End(), bytes->Room());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return ReadFailure(errno, why);
        }
        if (got == 0) {
            return ERROR_SUCCESS;
        }
        if (bytes->size() + static_cast<std::size_t>(got) > limit) {
            *why = regular ? "the file grows while it is read"
                           : "it goes on beyond " + Megabytes(kMaxStreamBytes) +
                                 ", more than a registration file read from a stream may hold";
            return ERROR_READ_FAULT;
        }
        bytes->Commit(static_cast<std::size_t>(got));
    }
}

}  // namespace

Status ReadRegBytes(int fd, RegFileBytes* bytes, std::string* why) {
    try {
        return ReadRegBytesOrThrow(fd, bytes, why);
    } catch (const std::bad_alloc&) {
        *why = "not enough memory to read the file";
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

namespace {

// A descriptor that closes itself.
class OpenFile {
  public:
    explicit OpenFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Fd() const { return m_fd; }

  private:
    int m_fd;
};

// Whether text of this form can be parsed before the rest of the file is read: its encoding is
// known from its first bytes (UTF-8 needs the whole file checked), and UTF-16 text is whole units.
bool Streamable(const RegFileForm& form, std::size_t fileSize) {
    if (!form.problem.empty()) {
        return false;
    }
    if (form.encoding == RegEncoding::Utf16Le) {
        return (fileSize - form.textOffset) % 2 == 0;
    }
    return form.encoding == RegEncoding::CodePage && form.header != RegHeader::Version5 &&
           form.textOffset == 0;
}

// Reads the start of a regular file `fd` of `fileSize` bytes into `bytes`, with room for the
// rest and for what it may grow by while it is read, as ReadRegBytes allows.
Status ReadStart(int fd, std::size_t fileSize, RegFileBytes* bytes, std::string* why) {
    bytes->Reserve(fileSize + kMaxStreamBytes);
    while (bytes->size() < kProbeBytes) {
        const ssize_t got = ::read(fd, bytes->End(), kProbeBytes - bytes->size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return ReadFailure(errno, why);
        }
        if (got == 0) {
            break;
        }
        bytes->Commit(static_cast<std::size_t>(got));
    }
    return ERROR_SUCCESS;
}

// Reads the file: a regular file in a streamable form only its start, the rest as it is parsed
// (from `fd`, which must stay open until then); anything else whole. On failure returns the
// status and sets `*why`.
Status ReadFileBytes(int fd, RegFileBytes* bytes, std::string* why) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const auto fileSize = static_cast<std::size_t>(info.st_size);
        Status status = ReadStart(fd, fileSize, bytes, why);
        if (status == ERROR_SUCCESS && Streamable(DetectRegForm(bytes->Bytes()), fileSize)) {
            bytes->Stream(fd);
            return ERROR_SUCCESS;
        }
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ReadRegBytes(fd, bytes, why);
}

LoadResult OutOfMemory(std::string_view sourceName) {
    LoadResult result;
    result.status = ERROR_NOT_ENOUGH_MEMORY;
    result.error =
        std::string(sourceName) + ": not enough memory to read the file; nothing has been changed";
    return result;
}

}  // namespace

LoadResult LoadRegText(registry::DeviceRegistry& registry, std::string_view bytes,
                       std::string_view sourceName, const LoadOptions& options) {
    try {
        StagedFile staged;
        RegParseResult parsed = ParseRegTextInto(bytes, sourceName, options, staged);
        return ApplyStagedFile(registry, staged, std::move(parsed), sourceName);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(sourceName);
    }
}

namespace {

LoadResult ApplyStagedFile(registry::DeviceRegistry& registry, StagedFile& staged,
                           RegParseResult parsed, std::string_view sourceName) {
    LoadResult result;
    result.warnings = std::move(parsed.warnings);
    if (parsed.readStatus != ERROR_SUCCESS) {
        result.status = parsed.readStatus;
        result.error = std::string(sourceName) + ": cannot read the file: " + parsed.readFailure;
        return result;
    }
    if (!parsed.error.empty()) {
        result.status = ERROR_INVALID_PARAMETER;
        result.error = std::move(parsed.error);
        return result;
    }
    std::string why;
    Status status = staged.Finish(&why);
    // A file that is not plain is applied from a list of its operations, read back.
    RegOperationList operations;
    if (status == ERROR_SUCCESS && !staged.Plain()) {
        status = staged.Replay(operations, &why);
    }
    if (status != ERROR_SUCCESS) {
        result.status = status;
        result.error = std::string(sourceName) +
                       ": cannot set aside the changes while the file is read: " + why +
                       "; nothing has been changed";
        return result;
    }
    std::string applyError;
    // Memory that runs out inside the batch fails the batch, which then changes nothing.
    bool outOfMemory = false;
    status = registry.RunBatch([&] {
        try {
            return staged.Plain()
                       ? ApplyStaged(registry, staged, sourceName, &applyError)
                       : ApplyRegOperations(registry, operations, sourceName, &applyError);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    });
    if (outOfMemory) {
        return OutOfMemory(sourceName);
    }
    if (status != ERROR_SUCCESS) {
        result.status = status;
        result.error =
            !applyError.empty()
                ? applyError
                : std::string(sourceName) + ": cannot store the changes: " + StatusText(status);
        return result;
    }
    result.keys = staged.KeySections();
    result.values = staged.ValueSets();
    return result;
}

}  // namespace

LoadResult LoadRegFile(registry::DeviceRegistry& registry, const std::string& path,
                       const LoadOptions& options) {
    RegFileBytes bytes;
    std::string why;
    const OpenFile file(path);
    Status status = file.Fd() >= 0 ? ERROR_SUCCESS : ReadFailure(errno, &why);
    if (status == ERROR_SUCCESS) {
        try {
            status = ReadFileBytes(file.Fd(), &bytes, &why);
        } catch (const std::bad_alloc&) {
            status = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    if (status == ERROR_NOT_ENOUGH_MEMORY) {
        return OutOfMemory(path);
    }
    if (status != ERROR_SUCCESS) {
        LoadResult result;
        result.status = status;
        result.error = path + ": cannot read the file: " + why;
        return result;
    }
    return LoadRegBytes(registry, std::move(bytes), path, options);
}

LoadResult LoadRegBytes(registry::DeviceRegistry& registry, RegFileBytes bytes,
                        std::string_view sourceName, const LoadOptions& options) {
    // The file's bytes are let go once read: the staged file holds all that is needed.
    try {
        StagedFile staged;
        RegParseResult parsed = ParseRegFileInto(std::move(bytes), sourceName, options, staged);
        return ApplyStagedFile(registry, staged, std::move(parsed), sourceName);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(sourceName);
    }
}

}  // namespace zubrel::platform::regload
