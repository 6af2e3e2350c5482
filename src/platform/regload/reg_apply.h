// Applying parsed .reg operations to a device registry, inside the caller's batch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/regload/reg_operation.h"
#include "platform/regload/staged_file.h"

namespace zubrel::platform::regload {

// Applies `operations` in file order, so the registry ends as if each line ran in turn. Keys and
// values the file creates enumerate in the order the file lists them (the registry enumerates
// newest first, so they are created in reverse order up front). On failure `*error` reads
// "file:line: what failed: status" and the caller's batch is expected to roll back.
// The names and data of values are let go as each is applied.
Status ApplyRegOperations(registry::DeviceRegistry& registry, RegOperationList& operations,
                          std::string_view sourceName, std::string* error);
// The same for a plain staged file (StagedFile::Plain), reading its values back from the spill.
Status ApplyStaged(registry::DeviceRegistry& registry, StagedFile& file,
                   std::string_view sourceName, std::string* error);

}  // namespace zubrel::platform::regload
