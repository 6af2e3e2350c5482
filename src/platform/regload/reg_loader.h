// The platform's .reg loader: reads a registration file into a device registry, all or nothing.
//
// The editor never calls it; the factory image and `regtool import` do.
//
// Files. Encoding and header (first line) are recognised as follows:
// - FF FE: UTF-16LE, with "Windows Registry Editor Version 5.00" (RemoteRegEdit) or no header.
// - no byte-order mark, first byte not zero and second byte zero (5B 00 ...): header-less
//   UTF-16LE (WinCE).
// - "REGEDIT4" (RegEdit4, RegEdit5) and header-less 8-bit text: the device's ANSI code page.
// - "Windows Registry Editor Version 5.00" in 8-bit text, or EF BB BF: UTF-8 (the factory image
//   is written so); when such text is not valid UTF-8 it is read in the code page, with a
//   warning.
// Lines end in CR LF, LF or CR. Blank lines and lines starting with ";" are skipped; leading
// blanks are ignored.
//
// Lines. In UTF-16 files a key name may hold line breaks as they stand: a key section goes on
// in the next line while its line does not end in "]" or the next line could not stand on its
// own (a "]" before a break followed by a blank line, ";", "[", a quote or "@" ends it there).
// "[KEY]" opens (creating) a key, "[-KEY]" deletes one with its subtree (a missing key is
// no error; a root cannot be deleted). KEY starts with a root's long or short name (HKLM, ...),
// in any letter case. A value line is NAME=DATA: NAME is "@" (the value named "Default", as our
// exporter writes it; the unnamed value with `defaultIsUnnamed`) or a quoted name, "" being the
// unnamed value. DATA is one of:
// - "text": REG_SZ, stored as UTF-16LE with its NUL counted;
// - dword:X, 1 to 8 hex digits;
// - hex:BYTES (REG_BINARY) or hex(N):BYTES (N any type number in hex), bytes of one or two hex
//   digits separated by commas, continued over lines ending in "\";
// - multi_sz:"a","b" (REG_MULTI_SZ), continued over lines ending in "," or "\". A list ending
//   in an empty string is the exporter's form, where every NUL unit was written as a
//   separator: the strings are joined with NULs ("abc","","" gives a b c NUL NUL). Any other
//   list gets a NUL after each string and a final NUL ("a","b" gives a NUL b NUL NUL). The
//   strings are taken as they stand, without escapes;
// - "-": deletes the value (a missing one is no error).
// In 8-bit files without the version 5.00 header, hex(7) data has one byte per character, as the
// low-byte dump of the RegEdit4 and RegEdit5 flavours writes it: each byte becomes one UTF-16
// unit. hex(2) data there is UTF-16 when it has that shape (whole units, the last one a NUL), as
// our ANSI flavours write it; else it is text of the code page, as the desktop's editors write
// it, and is converted. A ";" comment may follow the data of a text, dword or hex value.
//
// Quoted names and texts take "\\" and "\"" as escapes, unless `literal` (the RegEdit4 flavour).
// Names and texts may run over lines, as the exporter writes those holding CR or LF. A text
// closes at the last quote of a line, a name at a quote followed by "="; when escaped, a quote
// written "\"" (after an odd run of backslashes) closes neither. A line where a text does not
// close goes on in the next line, and so does a line where a name does not close if it holds
// no other quote; the line break is part of the name or text exactly as it stands (CR LF, LF or
// CR), and the lines so taken are not read as lines of their own. When literal, a text with a
// quote before a line break cannot be read back: it closes at the last quote before the break.
// A name or text still open at the end of the file is an error naming the line where it began.
// The strings of a multi_sz: list never run over lines.
//
// Leniency, for real device exports; each case adds "file:line: ..." to `warnings` and the
// load goes on:
// - a text ends at the last quote of its line, so a quote inside it that is not escaped is text;
// - a backslash not followed by a backslash or a quote is kept as text;
// - 8-bit text under the version 5.00 header that is not UTF-8 is read in the code page;
// - "@" and the quoted name it stands for, both in one key section: the later one is kept.
// Bytes of 0x80 and above in 8-bit files are characters of the code page, and control
// characters (0x01, 0x02, ...) inside quotes are data: neither draws a warning.
//
// All or nothing: the whole file is read before anything changes, and the changes are made in
// one batch. On any error nothing changes, `error` reads "file:line: ..." and `status` is
// ERROR_INVALID_PARAMETER for text that cannot be read, or the registry's status for a change it
// refused (a name, data or depth beyond its limits, a full disk, ...).
//
// Memory: a regular file in UTF-16 or the code page is read as it is parsed, and the changes
// read are set aside until they are applied, past a few megabytes in an unnamed temporary file
// in $TMPDIR (else /tmp): for an 8-bit export about 1.4 times the file's size, its texts taking
// two bytes a character there. A file without deletions whose sections each name a key of their
// own and set each value once, as an export is, then holds only its keys in memory; any other
// is read back into memory whole to be applied. A temporary file that cannot be written (a full
// disk) fails the load with its status, changing nothing.
//
// Order: the registry enumerates newest first, so the keys and values a file creates are made
// in reverse order up front, and enumerate in the order the file lists them (an export read
// back enumerates as the registry it came from). Items re-created after a deletion in the same
// file are the exception: they enumerate newest first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/regload/reg_file_bytes.h"

namespace zubrel::platform::regload {

struct LoadOptions {
    // Quoted text is taken literally, without `\\` and `\"` escapes (as plain RegEdit4 writes).
    bool literal = false;
    // `@=` names the unnamed value, as on the desktop; by default it names the value "Default".
    bool defaultIsUnnamed = false;
};

struct LoadResult {
    Status status = ERROR_SUCCESS;
    std::string error;                  // "file:line: what was expected", empty on success
    std::vector<std::string> warnings;  // "file:line: what was tolerated", also on success
    std::size_t keys = 0;               // key sections "[KEY]" applied (deletions not counted)
    std::size_t values = 0;             // values set
};

// What a registration file read from a stream (a pipe, a device) may hold at most.
inline constexpr std::size_t kMaxStreamBytes = std::size_t{64} * 1024 * 1024;

// `sourceName` names the text in messages. Memory that runs out gives ERROR_NOT_ENOUGH_MEMORY,
// "name: not enough memory ..." and no change.
LoadResult LoadRegText(registry::DeviceRegistry& registry, std::string_view bytes,
                       std::string_view sourceName, const LoadOptions& options = {});
// A file that cannot be read gives its status and "path: cannot read the file: reason"; a stream
// longer than kMaxStreamBytes gives ERROR_READ_FAULT.
LoadResult LoadRegFile(registry::DeviceRegistry& registry, const std::string& path,
                       const LoadOptions& options = {});

// Reads the open file `fd` to its end, after what `bytes` already holds (bytes read to tell the
// file's kind): a regular file as far as it is long, anything else up to kMaxStreamBytes. On
// failure the status, and the reason for people in `*why`.
Status ReadRegBytes(int fd, RegFileBytes* bytes, std::string* why);
// Loads a file's bytes read so, letting them go as they are parsed; `sourceName` names the file
// in messages.
LoadResult LoadRegBytes(registry::DeviceRegistry& registry, RegFileBytes bytes,
                        std::string_view sourceName, const LoadOptions& options = {});

}  // namespace zubrel::platform::regload
