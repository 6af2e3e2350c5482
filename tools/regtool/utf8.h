// regtool converts with the platform's UTF-8 functions: UTF-8 (the command line, the terminal)
// to and from UTF-16 (the registry).
#pragma once

#include "platform/regload/utf8.h"

namespace zubrel::regtool {

using platform::AppendUtf8;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

}  // namespace zubrel::regtool
