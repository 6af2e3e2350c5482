// Key path forms: formatting and parsing.
#include "registry/key_location.h"

namespace zubrel::registry {

namespace {

// Turns a KeyLocation into text, and text back into a root and a list of key names. FormatPath
// builds both forms that begin with a backslash; FormatKeyNameText stands apart, having no
// backslash in front and no text for a None root. ParseFullKeyPath undoes only the long form,
// since it looks the root up by its long name, and leaves what follows the root to
// SplitComponents.
std::u16string FormatPath(const KeyLocation& location, RootNameStyle style) {
    std::u16string text = u"\\";
    if (location.root != RootKey::None) {
        text += RootName(location.root, style);
        text += location.subpath;
    }
    return text;
}

}  // namespace

std::u16string FormatFullKeyPath(const KeyLocation& location) {
    return FormatPath(location, RootNameStyle::Long);
}

std::u16string FormatShortKeyPath(const KeyLocation& location) {
    return FormatPath(location, RootNameStyle::Short);
}

std::u16string FormatKeyNameText(const KeyLocation& location) {
    if (location.root == RootKey::None) {
        return {};
    }
    std::u16string text(RootName(location.root, RootNameStyle::Long));
    text += location.subpath;
    return text;
}

// The views point into the text of `path`, which must outlive them.
std::vector<std::u16string_view> SplitComponents(std::u16string_view path) {
    std::vector<std::u16string_view> components;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string_view::npos) {
            end = path.size();
        }
        // A leading, doubled or trailing backslash adds no piece: "\A\\B\" gives "A" and "B".
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

ParsedKeyPath ParseFullKeyPath(std::u16string_view text) {
    ParsedKeyPath parsed;
    if (text.empty()) {
        return parsed;
    }
    const std::u16string_view rest = text.substr(1);
    const std::size_t separator = rest.find(u'\\');
    const std::u16string_view rootName = rest.substr(0, separator);
    parsed.root = RootFromLongName(rootName);
    // Without a separator the split must not be reached: npos + 1 wraps to 0, and the root name
    // would become a component.
    if (parsed.root == RootKey::None || separator == std::u16string_view::npos) {
        return parsed;
    }
    for (std::u16string_view component : SplitComponents(rest.substr(separator + 1))) {
        parsed.components.emplace_back(component);
    }
    return parsed;
}

}  // namespace zubrel::registry
