// The system's status for an errno value.
#include "platform/files/errno_status.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace zubrel::platform::files {

// Errors are grouped by the status a caller can act on, so EFBIG and EDQUOT count as a full disk
// just as ENOSPC does.
Status StatusFromErrno(int error, Status fallback) {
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
        case EFBIG:
            return ERROR_DISK_FULL;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return fallback;
    }
}

Status StatusOfOpenFailure(int error, std::string_view path, Status fallback) {
    if (error == ENOENT) {
        const std::size_t slash = path.find_last_of('/');
        // The slash stays in the parent, so "/a.txt" checks "/" and not an empty path; "a.txt" has
        // no slash and checks ".".
        const std::string parent = slash == std::string_view::npos
                                       ? std::string(".")
                                       : std::string(path.substr(0, slash + 1));
        struct stat info {};
        // Any failure to stat the parent counts as a missing path. With the parent present, ENOENT
        // falls through to ERROR_FILE_NOT_FOUND.
        if (::stat(parent.c_str(), &info) != 0) {
            return ERROR_PATH_NOT_FOUND;
        }
    }
    return StatusFromErrno(error, fallback);
}

}  // namespace zubrel::platform::files
