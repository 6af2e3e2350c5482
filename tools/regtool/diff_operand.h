// An operand of regtool diff, read once: its kind is told from the bytes already read, so that a
// pipe or a FIFO gives the same registry as the file it carries.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/regload/reg_file_bytes.h"

namespace zubrel::regtool {

struct DiffOperand {
    std::string name;  // as given, for messages
    // Starts as every registry file does (SQLite's header); otherwise .reg text.
    bool isRegistry = false;
    // A registry that is a regular file is opened where it is, by `name`, and only its header
    // is in `bytes`; anything else was read to its end into `bytes`.
    bool openByName = false;
    platform::regload::RegFileBytes bytes;
};

// Reads the open file `fd` (closed here) named `name`: its first bytes, and its whole content
// unless it is a registry file that can be opened by name (never when `name` is not a path, as
// for standard input). False, the reason told on `err`, when it cannot be read.
bool ReadDiffOperand(int fd, const std::string& name, DiffOperand* operand, std::ostream& err,
                     bool nameIsPath = true);
// The same for the file at `path`.
bool ReadDiffOperand(const std::string& path, DiffOperand* operand, std::ostream& err);

}  // namespace zubrel::regtool
