// Walking an output path on file descriptors, following links only where the rule allows.
#include "platform/files/output_path.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/files/errno_status.h"

namespace zubrel::platform::files {
namespace {

// Resolves an output path by hand, one component at a time, holding the current folder as an open
// descriptor so that a rename behind the walk cannot redirect it. FindOutputPlace works through a
// queue of pending components; a followed link puts its own components at the front, and an
// absolute link restarts at the root. On success the folder descriptor passes to OutputPlace,
// which closes it unless ReleaseFolder has given it away; on failure it is closed here.
constexpr int kMaxLinkHops = 40;

// Empty pieces are dropped, so "/a//b/" gives a and b, the same as "/a/b". A ".." stays in the
// list, for openat to resolve against the real parent folder.
std::deque<std::string> Components(std::string_view text) {
    std::deque<std::string> components;
    while (!text.empty()) {
        const std::size_t slash = text.find('/');
        const std::string_view piece = text.substr(0, slash);
        if (!piece.empty()) {
            components.emplace_back(piece);
        }
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    }
    return components;
}

std::string Joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) {
        return std::string(name);
    }
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

bool OnProc(int folderFd) {
    struct statfs info {};
    return ::fstatfs(folderFd, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// The text of the link open as `linkFd` (O_PATH, O_NOFOLLOW).
bool LinkText(int linkFd, std::string* text) {
    std::vector<char> buffer(256);
    while (true) {
        // The empty name reads the very link that linkFd holds, even if its name has been given to
        // something else since.
        const ssize_t length = ::readlinkat(linkFd, "", buffer.data(), buffer.size());
        if (length < 0) {
            return false;
        }
        // readlinkat cuts long text without saying so, and a full buffer may be a cut one: 256
        // bytes back from 256 means another try with 512.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            text->assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The caller names the target; the reason is the error's own text.
Status Failure(int error, std::string* reason) {
    *reason = std::strerror(error);
    // Writing a file, a missing item on the way is a missing folder.
    return error == ENOENT ? ERROR_PATH_NOT_FOUND : StatusFromErrno(error, ERROR_WRITE_FAULT);
}

}  // namespace

OutputPlace::~OutputPlace() {
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
    }
}

int OutputPlace::ReleaseFolder() {
    const int fd = m_folderFd;
    m_folderFd = -1;
    return fd;
}

bool IsSharedFolder(const struct ::stat& folder) {
    // Both bits are needed: mode 1777 counts as shared, 0777 and 1755 do not.
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

bool MayFollowLink(uid_t linkOwner, const struct ::stat& folder, uid_t user) {
    return !IsSharedFolder(folder) || linkOwner == user || linkOwner == folder.st_uid;
}

std::string UserText(uid_t uid) {
    const std::string number = "uid " + std::to_string(uid);
    std::vector<char> buffer(4096);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // An unknown user can give a return of 0 with no entry, so both are tested.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return std::string(found->pw_name) + " (" + number + ")";
    }
    return number;
}

Status FindOutputPlace(const std::filesystem::path& target, OutputPlace* place,
                       std::string* reason) {
    const std::string text = target.string();
    std::deque<std::string> pending = Components(text);
    const bool absolute = text.starts_with('/');
    int folderFd = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return Failure(errno, reason);
    }
    std::string shown = absolute ? "/" : "";
    int hops = 0;
    // Captures folderFd by reference, so it closes the folder the walk has reached by then. The
    // error comes in by value, before close can change errno.
    const auto fail = [&](int error) {
        ::close(folderFd);
        return Failure(error, reason);
    };
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (name == "." && !last) {
            continue;
        }
        const std::string here = Joined(shown, name);
        if (last && (name == "." || name == "..")) {
            return fail(EISDIR);
        }
        // Opens the item itself, even when it is a link, so that its type, owner and text are all
        // taken from one object.
        const int fd = ::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && last) {
                // A missing last component is a success, since the output may be yet to be
                // created; the place now owns folderFd.
                place->m_folderFd = folderFd;
                place->m_name = name;
                place->m_shown = here;
                return ERROR_SUCCESS;
            }
            return fail(errno);
        }
        struct ::stat info {};
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        if (S_ISLNK(info.st_mode)) {
            // The text of such a link need not be a path, for example "pipe:[123]" when output
            // goes to a pipe, so it cannot be walked.
            if (last && OnProc(folderFd)) {
                // An open file of this process (/proc/self/fd/1): the kernel follows it itself.
                ::close(fd);
                place->m_folderFd = folderFd;
                place->m_name = name;
                place->m_shown = here;
                place->m_inProc = true;
                return ERROR_SUCCESS;
            }
            struct ::stat folder {};
            if (::fstat(folderFd, &folder) != 0) {
                const int error = errno;
                ::close(fd);
                return fail(error);
            }
            if (!MayFollowLink(info.st_uid, folder, ::geteuid())) {
                ::close(fd);
                ::close(folderFd);
                *reason = "not following the symbolic link " + here + " of " +
                          UserText(info.st_uid) + " in the sticky, world-writable folder " +
                          (shown.empty() ? "." : shown) + " of " + UserText(folder.st_uid);
                return ERROR_ACCESS_DENIED;
            }
            std::string linkText;
            const bool read = LinkText(fd, &linkText);
            // Saved because close may overwrite it before the result of the read is looked at.
            const int error = errno;
            ::close(fd);
            if (!read) {
                return fail(error);
            }
            // The fortieth link is still followed and the next gives ELOOP, which ends a link that
            // leads to itself.
            if (++hops > kMaxLinkHops) {
                return fail(ELOOP);
            }
            std::deque<std::string> leads = Components(linkText);
            // With "b" pending, a link to "x/y" makes the queue x, y, b. A relative link goes on
            // from folderFd, the folder that holds the link.
            pending.insert(pending.begin(), leads.begin(), leads.end());
            if (linkText.starts_with('/')) {
                ::close(folderFd);
                folderFd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                // The old descriptor is closed already, so this returns without going through
                // fail, which would close again.
                if (folderFd < 0) {
                    return Failure(errno, reason);
                }
                shown = "/";
            }
            if (pending.empty()) {
                // The link leads to a folder ("/"), which is no file.
                return fail(EISDIR);
            }
            continue;
        }
        // Whatever is not a link is accepted as the last component, with no check of its type
        // here.
        if (last) {
            ::close(fd);
            place->m_folderFd = folderFd;
            place->m_name = name;
            place->m_shown = here;
            return ERROR_SUCCESS;
        }
        if (!S_ISDIR(info.st_mode)) {
            ::close(fd);
            return fail(ENOTDIR);
        }
        ::close(folderFd);
        // The item just opened becomes the folder for the next step, so fd must stay open.
        folderFd = fd;
        shown = here;
    }
    // Reached only when the target had no components at all, as "" or "/".
    return fail(EISDIR);
}

}  // namespace zubrel::platform::files
