// Resolving a path component by component, following links, for files that may not exist.
#include "platform/instance/resolved_path.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace zubrel::platform::instance {
namespace {

// As many links as the kernel follows in one lookup; a longer chain is a loop.
constexpr int kMaxLinks = 40;

// Splits at slashes and drops empty parts, so doubled or trailing slashes vanish. With `atFront`
// the parts keep their order: "a/b" put before a waiting "c" gives a, b, c.
void PushComponents(const std::string& path, std::deque<std::string>& to, bool atFront) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    if (atFront) {
        to.insert(to.begin(), parts.begin(), parts.end());
    } else {
        to.insert(to.end(), parts.begin(), parts.end());
    }
}

std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The parent of "/" is "/", so surplus ".." components stay at the root.
std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
    std::deque<std::string> rest;
    // A relative path, the empty one included, starts from the current folder.
    if (path.empty() || path.front() != '/') {
        PushComponents(CurrentFolder(), rest, false);
    }
    PushComponents(path, rest, false);
    std::string resolved = "/";
    int links = 0;
    while (!rest.empty()) {
        const std::string part = rest.front();
        rest.pop_front();
        if (part == ".") {
            continue;
        }
        // Cutting the text is enough here, since links already followed are gone from `resolved`.
        if (part == "..") {
            resolved = Parent(resolved);
            continue;
        }
        const std::string next = resolved == "/" ? "/" + part : resolved + "/" + part;
        struct stat info {};
        // The order matters: only links are counted. From the 41st on, links are kept as plain
        // names, which ends a loop.
        if (lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || ++links > kMaxLinks) {
            resolved = next;
            continue;
        }
        std::vector<char> target(static_cast<std::size_t>(info.st_size) + 1 + PATH_MAX);
        const ssize_t length = readlink(next.c_str(), target.data(), target.size());
        // readlink cuts a long target without an error, so a full buffer counts as a failure.
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            resolved = next;
            continue;
        }
        const std::string to(target.data(), static_cast<std::size_t>(length));
        if (!to.empty() && to.front() == '/') {
            resolved = "/";
        }
        // `resolved` still names the folder holding the link, where a relative target starts: for
        // /a/l -> ../b with "c" waiting, "..", "b", "c" lead from /a to /b/c.
        PushComponents(to, rest, true);
    }
    return resolved;
}

}  // namespace zubrel::platform::instance
