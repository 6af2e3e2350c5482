// The settings key Software\Zubrel\Registry Editor under HKEY_CURRENT_USER: opened, never created.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mainwindow/view_flags.h"
#include "registry/registry_store.h"

namespace zubrel::mainwindow {

inline constexpr std::u16string_view kSettingsSubpath = u"\\Software\\Zubrel\\Registry Editor";

struct Settings {
    ViewFlags view = kDefaultViewFlags;
    std::uint32_t findFlags = 0;
    std::optional<std::u16string> findString;
    std::optional<std::u16string> lastKey;  // a FullKeyPath of at most 259 characters
};

// The stored settings over the defaults; the defaults alone when the key does not open.
Settings ReadSettings(const registry::RegistryStore& store);

// "View", "FindFlags", and "FindString" (deleted when there is no find text); "LastKey" is left
// alone. Nothing is written when the key does not open.
void WriteSettings(const registry::RegistryStore& store, const Settings& settings);

// "LastKey", when the key opens.
void WriteLastKey(const registry::RegistryStore& store, std::u16string_view fullKeyPath);

}  // namespace zubrel::mainwindow
