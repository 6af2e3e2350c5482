// Parsing key arguments into key locations.
#include "key_argument.h"

#include "registry/root_key.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

// Resolves a key name from the command line to a root and a subpath. The text is converted to
// UTF-16 and split into components; the first is compared with the long and short name of each
// root, and the others are joined again into the subpath. Case folding covers A to Z only and
// serves only the root match, so the subpath keeps its spelling.
char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

registry::RootKey RootFromArgument(std::u16string_view name) {
    for (registry::RootKey root : registry::kRootKeys) {
        if (EqualsIgnoringAsciiCase(name,
                                    registry::RootName(root, registry::RootNameStyle::Long)) ||
            EqualsIgnoringAsciiCase(name,
                                    registry::RootName(root, registry::RootNameStyle::Short))) {
            return root;
        }
    }
    return registry::RootKey::None;
}

}  // namespace

std::optional<registry::KeyLocation> ParseKeyArgument(std::string_view text) {
    const std::optional<std::u16string> wide = Utf8ToUtf16(text);
    if (!wide) {
        return std::nullopt;
    }
    const std::vector<std::u16string_view> components = registry::SplitComponents(*wide);
    registry::KeyLocation location;
    if (components.empty()) {
        return location;
    }
    location.root = RootFromArgument(components.front());
    // None is a valid result only for the empty path above; here it means that the first component
    // matched no root.
    if (location.root == registry::RootKey::None) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < components.size(); ++i) {
        // Each component brings its own leading backslash: HKLM\Software\A gives \Software\A, and
        // HKLM alone an empty subpath.
        location.subpath += u'\\';
        location.subpath += components[i];
    }
    return location;
}

}  // namespace zubrel::regtool
