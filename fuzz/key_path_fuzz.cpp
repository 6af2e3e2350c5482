// Fuzzes ParseFullKeyPath with arbitrary UTF-16 text and checks what every caller relies on.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "registry/key_location.h"
#include "registry/value_data.h"

namespace {

using zubrel::registry::KeyLocation;
using zubrel::registry::ParsedKeyPath;
using zubrel::registry::RootKey;

using zubrel::fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = zubrel::registry::UnitsOf(std::span(data, size));
    const ParsedKeyPath parsed = zubrel::registry::ParseFullKeyPath(text);

    // "My Device" has no components; every component is a key name: non-empty, no backslash.
    Require(parsed.root != RootKey::None || parsed.components.empty());
    KeyLocation location{parsed.root, u""};
    for (const std::u16string& component : parsed.components) {
        Require(!component.empty() && component.find(u'\\') == std::u16string::npos);
        location.subpath.append(u"\\").append(component);
    }
    // The path written back from the result names the same key.
    Require(zubrel::registry::ParseFullKeyPath(zubrel::registry::FormatFullKeyPath(location)) ==
            parsed);
    return 0;
}
