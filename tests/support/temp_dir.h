// The tools' tests use the shared temporary folder.
#pragma once

#include "temp_folder.h"

namespace zubrel::tools::testing {

using TempDir = zubrel::testsupport::TempFolder;

}  // namespace zubrel::tools::testing
