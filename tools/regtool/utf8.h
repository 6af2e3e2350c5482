// regtool converts with the platform's UTF-8 functions: UTF-8 (the command line, the terminal)
// to and from UTF-16 (the registry).
#pragma once

#include "platform/regload/utf8.h"

namespace zubrel::regtool {

using platform::regload::AppendUtf8;
using platform::regload::Utf16ToUtf8;
using platform::regload::Utf8ToUtf16;

}  // namespace zubrel::regtool
