// The string table.
#include <array>

#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::resources {

namespace {

// Holds the string table and looks texts up by a linear search over its ids.
struct StringEntry {
    std::uint32_t id;
    std::u16string_view text;
};

constexpr std::array<StringEntry, 3> kStrings = {{
    {kTitleStringId, u"Zubrel Registry Editor"},
    {kClassNameStringId, u"REGEDIT"},
    {kMyDeviceStringId, u"My Device"},
}};

}  // namespace

std::u16string LoadString(std::uint32_t id, std::size_t capacity) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) {
            // Capacity 8 leaves 7 units, so "My Device" becomes "My Devi". Zero is handled apart
            // because 0 - 1 would wrap round and let the whole text through.
            const std::size_t units = capacity == 0 ? 0 : capacity - 1;
            return std::u16string(entry.text.substr(0, units));
        }
    }
    return {};
}

}  // namespace zubrel::resources
