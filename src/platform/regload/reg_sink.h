// Where the parser hands the changes of a .reg file, one at a time, in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::regload {

enum class RegOperationKind : std::uint8_t {
    OpenKey,      // [KEY]: create the key if missing; the values below go into it
    DeleteKey,    // [-KEY]: remove the key with its subtree; a missing key is no error
    SetValue,     // "name"=data
    DeleteValue,  // "name"=-; a missing value is no error
};

// The views are valid only during the call. Memory that runs out throws std::bad_alloc.
class RegSink {
  public:
    virtual ~RegSink() = default;
    // OpenKey, DeleteKey: `root` is one of the four roots, `components` the names below it.
    virtual void AddKey(RegOperationKind kind, std::size_t line, registry::KeyHandle root,
                        std::span<const std::u16string_view> components) = 0;
    // SetValue, DeleteValue (whose type and data are empty).
    virtual void AddValue(RegOperationKind kind, std::size_t line, std::u16string_view name,
                          std::uint32_t type, std::span<const std::uint8_t> data) = 0;
};

}  // namespace zubrel::platform::regload
