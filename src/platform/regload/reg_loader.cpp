// Loading .reg text or files into a device registry: parse everything, then apply in one batch.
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
#include "platform/regload/reg_parser.h"

namespace zubrel::platform::regload {
namespace {

LoadResult LoadRegTextOrThrow(registry::DeviceRegistry& registry, std::string_view bytes,
                              std::string_view sourceName, const LoadOptions& options);
// Applies what the parser made of a file, all or nothing.
LoadResult ApplyParsed(registry::DeviceRegistry& registry, RegParseResult parsed,
                       std::string_view sourceName);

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

// Reads the whole file; on failure returns the status and sets `*why`.
Status ReadWholeFile(const std::string& path, RegFileBytes* bytes, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return ReadFailure(errno, why);
    }
    const Status status = ReadRegBytes(fd, bytes, why);
    ::close(fd);
    return status;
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
        return LoadRegTextOrThrow(registry, bytes, sourceName, options);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(sourceName);
    }
}

namespace {

LoadResult LoadRegTextOrThrow(registry::DeviceRegistry& registry, std::string_view bytes,
                              std::string_view sourceName, const LoadOptions& options) {
    return ApplyParsed(registry, ParseRegText(bytes, sourceName, options), sourceName);
}

LoadResult ApplyParsed(registry::DeviceRegistry& registry, RegParseResult parsed,
                       std::string_view sourceName) {
    LoadResult result;
    result.warnings = std::move(parsed.warnings);
    if (!parsed.error.empty()) {
        result.status = ERROR_INVALID_PARAMETER;
        result.error = std::move(parsed.error);
        return result;
    }
    std::string applyError;
    // Memory that runs out inside the batch fails the batch, which then changes nothing.
    bool outOfMemory = false;
    const Status status = registry.RunBatch([&] {
        try {
            return ApplyRegOperations(registry, parsed.operations, sourceName, &applyError);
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
    for (const RegOperation& op : parsed.operations) {
        result.keys += op.kind == RegOperationKind::OpenKey ? 1 : 0;
        result.values += op.kind == RegOperationKind::SetValue ? 1 : 0;
    }
    return result;
}

}  // namespace

LoadResult LoadRegFile(registry::DeviceRegistry& registry, const std::string& path,
                       const LoadOptions& options) {
    RegFileBytes bytes;
    std::string why;
    const Status status = ReadWholeFile(path, &bytes, &why);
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
    // The file's bytes are let go once read: the operations hold all that is needed.
    try {
        return ApplyParsed(registry, ParseRegFile(std::move(bytes), sourceName, options),
                           sourceName);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(sourceName);
    }
}

}  // namespace zubrel::platform::regload
