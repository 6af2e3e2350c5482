// The device registry's path, and its creation from the factory image on first use.
#include "platform/regload/device_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files/errno_status.h"
#include "platform/regload/reg_loader.h"

namespace zubrel::platform::regload {
namespace {

registry::DeviceRegistry::OpenResult Failure(Status status, std::string message) {
    registry::DeviceRegistry::OpenResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

std::string ErrnoText(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// Every failure here is of creating or writing a file, where a missing item is a missing folder.
Status StatusOfErrno(int error) {
    return error == ENOENT ? ERROR_PATH_NOT_FOUND
                           : files::StatusFromErrno(error, ERROR_WRITE_FAULT);
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return ".";
}

// Creates the folders above `path` that are missing (new ones private to the user).
bool MakeParentFolders(const std::string& path, int* error) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    return true;
}

bool SyncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The files beside a registry: SQLite's journals and the engine's change counter.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal", "-gen"};

void RemoveWithCompanions(const std::string& path) {
    ::unlink(path.c_str());
    for (const char* suffix : kCompanionSuffixes) {
        ::unlink((path + suffix).c_str());
    }
}

// Moves `from` to `to` unless `to` exists; false with `*error` EEXIST when it does.
bool RenameWithoutReplacing(const std::string& from, const std::string& to, int* error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        *error = errno;
        return false;
    }
    // The file system cannot refuse to replace in a rename: a hard link does the same.
    if (::link(from.c_str(), to.c_str()) != 0) {
        *error = errno;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

// Fills a new registry at `temporary`, closing it before it is moved into place.
registry::DeviceRegistry::OpenResult Fill(const std::string& temporary, Seed seed) {
    registry::DeviceRegistry::OpenResult created =
        registry::DeviceRegistry::Open(temporary, registry::FileAccess::Create);
    if (!created.registry) {
        return created;
    }
    if (seed == Seed::Factory) {
        LoadResult loaded = LoadRegText(*created.registry, FactoryRegistryImage(), "factory.reg");
        if (loaded.status != ERROR_SUCCESS) {
            return Failure(loaded.status, "cannot fill the device registry: " + loaded.error);
        }
    }
    created.registry.reset();
    struct stat info {};
    if (::stat((temporary + "-wal").c_str(), &info) == 0 && info.st_size > 0) {
        return Failure(ERROR_WRITE_FAULT, "the new device registry " + temporary +
                                              " kept a write-ahead log after closing");
    }
    return created;
}

}  // namespace

std::string DeviceRegistryPath() {
    if (const char* path = std::getenv("ZUBREL_REGISTRY"); path != nullptr && path[0] != '\0') {
        return path;
    }
    std::string base;
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        base = data;
    } else {
        base = HomeFolder() + "/.local/share";
    }
    return base + "/zubrel-regedit/device.reg.db";
}

registry::DeviceRegistry::OpenResult OpenDeviceRegistry(const std::string& path, Seed seed) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return registry::DeviceRegistry::Open(path, registry::FileAccess::Change);
    }
    if (errno != ENOENT) {
        return Failure(StatusOfErrno(errno), ErrnoText("cannot open", path, errno));
    }
    int error = 0;
    if (!MakeParentFolders(path, &error)) {
        return Failure(StatusOfErrno(error), ErrnoText("cannot create the folder of", path, error));
    }
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    RemoveWithCompanions(temporary);
    registry::DeviceRegistry::OpenResult filled = Fill(temporary, seed);
    if (filled.status != ERROR_SUCCESS) {
        RemoveWithCompanions(temporary);
        return filled;
    }
    if (!SyncPath(temporary, O_RDONLY)) {
        error = errno;
        RemoveWithCompanions(temporary);
        return Failure(StatusOfErrno(error), ErrnoText("cannot write", temporary, error));
    }
    if (!RenameWithoutReplacing(temporary, path, &error)) {
        RemoveWithCompanions(temporary);
        // Another process made the file meanwhile: use that one.
        if (error != EEXIST) {
            return Failure(StatusOfErrno(error), ErrnoText("cannot create", path, error));
        }
    }
    RemoveWithCompanions(temporary);
    SyncPath(FolderOf(path), O_RDONLY | O_DIRECTORY);
    return registry::DeviceRegistry::Open(path, registry::FileAccess::Change);
}

}  // namespace zubrel::platform::regload
