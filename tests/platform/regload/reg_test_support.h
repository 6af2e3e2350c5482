// Helpers of the loader tests: fixture files, UTF-16 data, and a text form of operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/regload/reg_operation.h"
#include "temp_folder.h"
#include "value_bytes.h"

namespace zubrel::platform::regload::testing_support {

// The bytes of tests/platform/regload/data/`name`.
std::string ReadFixture(std::string_view name);

// UTF-16LE bytes of `units`, with a final NUL unit unless told otherwise.
using zubrel::testsupport::Utf16;

// One line per operation: [HKLM\A\B], [-HKLM\A], "name"=type:hexbytes, "name"=-.
std::string Describe(const RegOperationList& operations);
std::string KeyLine(std::string_view path);
std::string SetLine(std::u16string_view name, std::uint32_t type,
                    const std::vector<std::uint8_t>& data);

// A fresh folder, removed with its contents at the end.
using zubrel::testsupport::TempFolder;

// The subtree at `subpath` under `root` in the form of Describe, keys depth-first in
// enumeration order, each followed by its values in enumeration order.
std::string DumpTree(registry::DeviceRegistry& registry, registry::KeyHandle root,
                     std::u16string_view subpath = u"");

}  // namespace zubrel::platform::regload::testing_support
