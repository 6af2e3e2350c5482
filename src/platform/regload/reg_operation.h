// One change a .reg file asks for, as the parser hands it to the code that applies it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::regload {

enum class RegOperationKind {
    OpenKey,      // [KEY]: create the key if missing; the values below go into it
    DeleteKey,    // [-KEY]: remove the key with its subtree; a missing key is no error
    SetValue,     // "name"=data
    DeleteValue,  // "name"=-; a missing value is no error
};

struct RegOperation {
    RegOperationKind kind = RegOperationKind::OpenKey;
    std::size_t line = 0;  // where it stands in the file, from 1
    // OpenKey, DeleteKey: the root and the key names below it (none for the root itself).
    registry::KeyHandle root = registry::kNullHandle;
    std::vector<std::u16string> components;
    // SetValue, DeleteValue.
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

}  // namespace zubrel::platform::regload
