// The position of a key (KeyLocation) and its three text forms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "registry/root_key.h"

namespace zubrel::registry {

// A root and a subpath: "" for the root itself, else each key name on the way down preceded by
// a backslash ("\Software\Apps"). For "My Device" the root is None and the subpath "".
struct KeyLocation {
    RootKey root = RootKey::None;
    std::u16string subpath;

    bool operator==(const KeyLocation&) const = default;
};

// "\" + long name + subpath; "\" alone for "My Device".
std::u16string FormatFullKeyPath(const KeyLocation& location);
// "\" + short name + subpath; "\" alone for "My Device".
std::u16string FormatShortKeyPath(const KeyLocation& location);
// Long name + subpath; "" for "My Device".
std::u16string FormatKeyNameText(const KeyLocation& location);

// The non-empty pieces between backslashes.
std::vector<std::u16string_view> SplitComponents(std::u16string_view path);

struct ParsedKeyPath {
    RootKey root = RootKey::None;
    std::vector<std::u16string> components;  // empty for a root itself and for "My Device"

    bool operator==(const ParsedKeyPath&) const = default;
};

// Never fails: text that does not name a root gives "My Device". The first character is skipped
// unexamined (every FullKeyPath begins with a backslash).
ParsedKeyPath ParseFullKeyPath(std::u16string_view text);

}  // namespace zubrel::registry
