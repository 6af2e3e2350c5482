// The four root keys of the registry, "My Device" above them, and their three name forms.
#pragma once

#include <array>
#include <string_view>

#include "platform/registry/device_registry.h"

namespace zubrel::registry {

enum class RootKey { None, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS };

// The canonical order, wherever the roots are taken one after another.
inline constexpr std::array<RootKey, 4> kRootKeys = {
    RootKey::HKEY_CLASSES_ROOT, RootKey::HKEY_CURRENT_USER, RootKey::HKEY_LOCAL_MACHINE,
    RootKey::HKEY_USERS};

enum class RootNameStyle { Long, TreeLabel, Short };

// "" for None and for anything that is not one of the four roots.
std::u16string_view RootName(RootKey root, RootNameStyle style);

// Exact, case-significant match against the four long names; None when nothing matches.
RootKey RootFromLongName(std::u16string_view text);

// The predefined handle of a root, for use as a parent in store operations; kNullHandle for None.
platform::registry::KeyHandle RootHandle(RootKey root);

}  // namespace zubrel::registry
