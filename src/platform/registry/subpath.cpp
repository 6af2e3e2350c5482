// Splitting subpaths into key names, and the checks every name and text passes.
#include "platform/registry/subpath.h"

#include <algorithm>
#include <string>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::registry {

// The components are views into `subpath`, whose text must outlive them. Empty pieces are skipped:
// `a\\b\` gives `a` and `b`, and an empty subpath gives none. After a failure the pieces before
// the bad one are still in `components`.
Status SplitSubpath(std::u16string_view subpath, std::vector<std::u16string_view>& components) {
    components.clear();
    std::size_t pos = 0;
    while (pos < subpath.size()) {
        // With no backslash left, find returns npos, and min turns that into the end of the text.
        const std::size_t end = std::min(subpath.find(u'\\', pos), subpath.size());
        if (end > pos) {
            const std::u16string_view name = subpath.substr(pos, end - pos);
            if (CheckText(name, kEngineMaxNameUnits) != ERROR_SUCCESS ||
                components.size() == kEngineMaxDepth) {
                return ERROR_INVALID_PARAMETER;
            }
            components.push_back(name);
        }
        // After the last piece this is one past the size, which ends the loop.
        pos = end + 1;
    }
    return ERROR_SUCCESS;
}

Status CheckText(std::u16string_view text, std::uint32_t maxUnits) {
    if (text.size() > maxUnits || text.find(u'\0') != std::u16string_view::npos) {
        return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

}  // namespace zubrel::platform::registry

namespace zubrel::platform::registry {
namespace {

std::string Count(std::size_t number) {
    return std::to_string(number);
}

// An empty result means the name is within the limits.
std::string NameLimitText(std::u16string_view name, std::string_view what) {
    if (name.size() > kEngineMaxNameUnits) {
        return std::string(what) + " is " + Count(name.size()) +
               " characters long, more than the " + Count(kEngineMaxNameUnits) + " a name may have";
    }
    if (name.find(u'\0') != std::u16string_view::npos) {
        return std::string(what) + " holds a NUL character, which no name may hold";
    }
    return {};
}

}  // namespace

// A fault in the name is reported before one in the data.
std::string ValueLimitText(std::u16string_view name, std::size_t dataBytes) {
    std::string text = NameLimitText(name, "the value name");
    if (text.empty() && dataBytes > kEngineMaxDataBytes) {
        text = "the data is " + Count(dataBytes) + " bytes, more than the " +
               Count(kEngineMaxDataBytes) + " a value can hold";
    }
    return text;
}

// Walks the pieces as SplitSubpath does, but counts on past the depth limit so that the message
// can give the real depth. A bad name anywhere is therefore reported before the depth.
std::string KeyLimitText(std::u16string_view subpath) {
    std::size_t depth = 0;
    std::size_t pos = 0;
    while (pos < subpath.size()) {
        const std::size_t end = std::min(subpath.find(u'\\', pos), subpath.size());
        if (end > pos) {
            std::string text = NameLimitText(subpath.substr(pos, end - pos), "a key name");
            if (!text.empty()) {
                return text;
            }
            ++depth;
        }
        pos = end + 1;
    }
    if (depth > kEngineMaxDepth) {
        return "the path is " + Count(depth) + " keys deep, more than the " +
               Count(kEngineMaxDepth) + " levels keys may have";
    }
    return {};
}

// Up to 260 units come back unchanged. A path of 300 keeps units 0 to 127 and 172 to 299 around
// the ellipsis, 257 in all, or slightly fewer when a cut falls inside a surrogate pair.
std::u16string ShortenedPath(std::u16string_view path) {
    constexpr std::size_t kWhole = 260;
    constexpr std::size_t kKept = 128;
    if (path.size() <= kWhole) {
        return std::u16string(path);
    }
    // A surrogate pair is never split.
    std::size_t head = kKept;
    // A high surrogate at the end of the head would lose its low half, so it is dropped too.
    if (head > 0 && path[head - 1] >= 0xD800 && path[head - 1] < 0xDC00) {
        --head;
    }
    std::size_t tail = path.size() - kKept;
    if (path[tail] >= 0xDC00 && path[tail] < 0xE000) {
        ++tail;
    }
    return std::u16string(path.substr(0, head)) + u"\u2026" + std::u16string(path.substr(tail));
}

}  // namespace zubrel::platform::registry
