// Loading .reg text or files into a device registry: parse everything, then apply in one batch.
#include "platform/regload/reg_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/errno_status.h"
#include "platform/regload/reg_apply.h"
#include "platform/regload/reg_parser.h"

namespace zubrel::platform::regload {
namespace {

// Reading, a missing folder is a missing file.
Status StatusOfErrno(int error) {
    return error == ENOTDIR ? ERROR_FILE_NOT_FOUND
                            : files::StatusFromErrno(error, ERROR_READ_FAULT);
}

// Reads the whole file; on failure returns the status and sets `*why`.
Status ReadWholeFile(const std::string& path, std::string* bytes, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return StatusOfErrno(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        *why = std::strerror(EISDIR);
        return ERROR_ACCESS_DENIED;
    }
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            *why = std::strerror(error);
            return StatusOfErrno(error);
        }
        if (got == 0) {
            break;
        }
        bytes->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ERROR_SUCCESS;
}

}  // namespace

LoadResult LoadRegText(registry::DeviceRegistry& registry, std::string_view bytes,
                       std::string_view sourceName, const LoadOptions& options) {
    LoadResult result;
    RegParseResult parsed = ParseRegText(bytes, sourceName, options);
    result.warnings = std::move(parsed.warnings);
    if (!parsed.error.empty()) {
        result.status = ERROR_INVALID_PARAMETER;
        result.error = std::move(parsed.error);
        return result;
    }
    std::string applyError;
    const Status status = registry.RunBatch(
        [&] { return ApplyRegOperations(registry, parsed.operations, sourceName, &applyError); });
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

LoadResult LoadRegFile(registry::DeviceRegistry& registry, const std::string& path,
                       const LoadOptions& options) {
    std::string bytes;
    std::string why;
    const Status status = ReadWholeFile(path, &bytes, &why);
    if (status != ERROR_SUCCESS) {
        LoadResult result;
        result.status = status;
        result.error = path + ": cannot read the file: " + why;
        return result;
    }
    return LoadRegText(registry, bytes, path, options);
}

}  // namespace zubrel::platform::regload
