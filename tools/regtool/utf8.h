// regtool converts with the platform's UTF-8 functions: UTF-8 (the command line, the terminal)
// to and from UTF-16 (the registry).
#pragma once

#include "platform/files/utf8.h"

namespace zubrel::regtool {

using platform::files::AppendUtf8;
using platform::files::Utf16ToUtf8;
using platform::files::Utf8ToUtf16;

}  // namespace zubrel::regtool
