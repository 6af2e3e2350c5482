// Root key names and handles.
#include "registry/root_key.h"

namespace zubrel::registry {

namespace {

// Ties each of the four root keys to its names and its predefined handle through one constant
// table. Lookups that start from a root go through Find; the lookup from text scans the long names
// instead. RootKey::None has no row, so it comes out as an empty name or kNullHandle.
struct RootNames {
    RootKey root;
    std::u16string_view longName;
    // Differs from the long name for HKEY_USERS, so a label taken from the tree must not be passed
    // to RootFromLongName: "HKEY_USERS (not standard)" would give None.
    std::u16string_view treeLabel;
    std::u16string_view shortName;
    platform::registry::KeyHandle handle;
};

constexpr std::array<RootNames, 4> kRootNames = {{
    {RootKey::HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT", u"HKEY_CLASSES_ROOT", u"HKCR",
     platform::registry::kClassesRootHandle},
    {RootKey::HKEY_CURRENT_USER, u"HKEY_CURRENT_USER", u"HKEY_CURRENT_USER", u"HKCU",
     platform::registry::kCurrentUserHandle},
    {RootKey::HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE", u"HKEY_LOCAL_MACHINE", u"HKLM",
     platform::registry::kLocalMachineHandle},
    {RootKey::HKEY_USERS, u"HKEY_USERS", u"HKEY_USERS (not standard)", u"HKU",
     platform::registry::kUsersHandle},
}};

// Matches on the root field, so the row order does not matter here. The pointer is into the
// constant table and stays valid.
const RootNames* Find(RootKey root) {
    for (const RootNames& names : kRootNames) {
        if (names.root == root) {
            return &names;
        }
    }
    return nullptr;
}

}  // namespace

std::u16string_view RootName(RootKey root, RootNameStyle style) {
    const RootNames* names = Find(root);
    if (names == nullptr) {
        return u"";
    }
    switch (style) {
        case RootNameStyle::Long:
            return names->longName;
        case RootNameStyle::TreeLabel:
            return names->treeLabel;
        case RootNameStyle::Short:
            return names->shortName;
    }
    // Reached only when style holds a value outside the three enumerators.
    return u"";
}

RootKey RootFromLongName(std::u16string_view text) {
    for (const RootNames& names : kRootNames) {
        if (names.longName == text) {
            return names.root;
        }
    }
    return RootKey::None;
}

platform::registry::KeyHandle RootHandle(RootKey root) {
    const RootNames* names = Find(root);
    return names == nullptr ? platform::registry::kNullHandle : names->handle;
}

}  // namespace zubrel::registry
