// regtool's --help: the commands from the command table, then the forms of its arguments and
// output.
#include "help_text.h"

#include <ostream>

#include "command_table.h"

namespace zubrel::regtool {

namespace {

// Ends with the "Commands:" heading because PrintHelp() prints the command list right after it.
// Which commands make a missing file is plain text here and again in the message of
// Context::OpenRegistry(), so a command that changes its file access needs both updated.
constexpr const char* kIntroduction =
    "Works on a Zubrel device registry file: FILE, else $ZUBREL_REGISTRY, else\n"
    "$XDG_DATA_HOME/zubrel-regedit/device.reg.db. init, add, delete, import and generate\n"
    "make a missing file from the factory registry (init --empty makes an empty one); copy\n"
    "and rename need one that exists. query, find, export, backup, diff and import --dry-run\n"
    "only read: they never make or change a device file. A missing one is an error, except\n"
    "to import --dry-run, which compares with the factory registry that import would make.\n"
    "\n"
    "Commands:\n";

// Opens with an empty line to set it off from the last command's summary. Nothing here is
// generated: the sample summary lines repeat the format DiffSummary writes, the exit statuses
// repeat exit_codes.h, and the option names repeat the command table, so a change in any of those
// must be carried over by hand. Lines are printed as broken here, without wrapping. Backslashes
// and quotes are escaped once for C++, so \\xXX in the source reads \xXX on the terminal.
constexpr const char* kDetails =
    "\n"
    "KEY: \\HKEY_LOCAL_MACHINE\\Software, HKEY_LOCAL_MACHINE\\Software, HKLM\\Software;\n"
    "  roots HKEY_CLASSES_ROOT (HKCR), HKEY_CURRENT_USER (HKCU), HKEY_LOCAL_MACHINE (HKLM),\n"
    "  HKEY_USERS (HKU), in any letter case. \"\\\" alone (query, export, find --from) is the\n"
    "  whole registry.\n"
    "TYPE: REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_DWORD_BIG_ENDIAN,\n"
    "  REG_LINK, REG_MULTI_SZ, REG_RESOURCE_LIST, or a number (42, 0x2a); REG_SZ by default.\n"
    "DATA: text for REG_SZ, REG_EXPAND_SZ, REG_LINK; a number (42, 0x2a) for REG_DWORD and\n"
    "  REG_DWORD_BIG_ENDIAN; for REG_MULTI_SZ strings split at \\0 (\"a\\0b\") or one --data\n"
    "  each; hex bytes (01,02,ff or 0102ff) for every other type. --value \"\" is the\n"
    "  unnamed value.\n"
    "\n"
    "Output of query, one line each, in the registry's own order:\n"
    "  [HKEY_LOCAL_MACHINE\\Software]     a key (control characters in names as %XX)\n"
    "  \"Name\" REG_SZ \"text\"             a value: quoted name (\"\" for the unnamed one),\n"
    "                                   type name (0x%08x above REG_RESOURCE_LIST), data:\n"
    "  \"Count\" REG_DWORD 0x0000002a (42)\n"
    "  \"Paths\" REG_MULTI_SZ \"a\",\"b\"\n"
    "  \"Blob\" REG_BINARY hex:01,02,ff    also any data that does not fit its type's form\n"
    "  In quoted text \\ and \" are escaped; control characters show as \\n, \\r, \\t, \\xXX and\n"
    "  unpaired surrogates as \\uXXXX. A key's line comes first, then its values, then its\n"
    "  subkeys: their lines alone, or with --recursive each subkey's own lines in turn.\n"
    "\n"
    "find tests key names (--keys), value names (--values) and the data of REG_SZ and\n"
    "  REG_EXPAND_SZ values (--data); all three when none is given. TEXT matches as a\n"
    "  substring with letter case significant, with -i (--ignore-case) as a substring in any\n"
    "  letter case (É matches é), or with --whole as the whole name or text in any letter\n"
    "  case. Testing begins with the values of --from KEY (\\, the whole registry, by\n"
    "  default), then its subkeys, or after its value --value NAME; the root keys' own\n"
    "  names are never tested. One line per match, in the registry's own order: [KEY] for a\n"
    "  key's name, [KEY] \"Name\" for a value. Every value and name is searched whole,\n"
    "  whatever its size; a key that cannot be opened or read is named on stderr.\n"
    "\n"
    "export --format exact writes the remote flavour so that importing it into an empty\n"
    "  registry gives back every name as spelled, every type, byte and order: hex(N):\n"
    "  wherever the remote form would lose the type or a byte, line breaks in text as\n"
    "  hex(1):, \"Default\" quoted. A snapshot: export it, compare it later with diff.\n"
    "\n"
    "import prints the loader's warnings on stderr as FILE:LINE: message and a summary line\n"
    "on stdout; a file with an error changes nothing.\n"
    "\n"
    "- stands for standard input or output in these places only: import -, one operand of\n"
    "  diff, diff -o -, export KEY -. Elsewhere (-f, backup) name a file (./- for one named -).\n"
    "\n"
    "copy makes DST, which must not exist in any letter case, with SRC's class, values and\n"
    "  subkeys; its parent must exist. rename refuses what the editor's label edit refuses\n"
    "  (a name already there in any letter case, a backslash, over 255 characters), in its\n"
    "  words. Each is one change, all of it or none, and neither makes a missing device file.\n"
    "backup writes FILE (replaced only once it is whole) as SQLite copies the file in one\n"
    "  read: every change committed before, none of a change still under way. cp of the\n"
    "  device file can miss the newest changes, which may still lie in its -wal log.\n"
    "\n"
    "diff reads A and B as registry files (told by their SQLite header) or as .reg files\n"
    "(read as import reads them, with --literal and --default-is-unnamed), matches names as\n"
    "the registry does, then compares their letter case, types and data exactly, and writes\n"
    "to stdout (or -o FILE) a .reg file: [-KEY] for keys only in A, [KEY] with the values new\n"
    "or changed in B, \"name\"=- for values only in A. A value or key whose name changed only\n"
    "in letter case is deleted and written again (a key with its whole subtree). What the\n"
    "file creates lists after import as in B, ahead of what A had, which keeps its order.\n"
    "Data that the flavour's own form cannot carry exactly is written hex(N): (text with a\n"
    "line break too; in regedit5 and regedit4 as code-page bytes), so importing the file\n"
    "into A (a regedit4 one with --literal), or into a desktop editor, gives B; what the\n"
    "flavour cannot hold (a name or text outside an 8-bit flavour's code page, say) is an\n"
    "error naming the key and value, and nothing is written. --format exact is the remote\n"
    "patch. Equal registries give no\n"
    "output at all. --key limits it to a key and its subtree.\n"
    "--summary writes one line per key that differs instead:\n"
    "  added   [HKEY_LOCAL_MACHINE\\Software\\New]  values: 2 added, 0 changed, 0 removed\n"
    "  changed [HKEY_LOCAL_MACHINE\\Software\\Apps]  values: 1 added, 3 changed, 1 removed\n"
    "  removed [HKEY_LOCAL_MACHINE\\Software\\Old]  subkeys: 4, values: 9\n"
    "  (a removed key counts every key and value that goes with it; a value respelled counts\n"
    "  as changed, a key respelled as removed and added).\n"
    "import --dry-run writes those lines for the changes the import would make, then a line\n"
    "of totals; the device file is not touched.\n"
    "\n"
    "Exit status: 0 success, 1 a failure (reported on stderr), 2 a usage error.\n"
    "find uses them as grep does: 0 when something matched, 1 when nothing did, 2 on an error\n"
    "or a usage error.\n"
    "diff uses them as diff(1) does: 0 the registries are equal, 1 they differ, 2 an error or\n"
    "a usage error.\n";

}  // namespace

// Prints, in this order, two usage lines, the introduction, the commands and the details. The
// usage lines and the commands are built from the same tables that the option and command lookups
// search, so a new row shows up here without any change to this function. Nothing is returned or
// checked: a failed write shows in the state of the stream alone.
void PrintHelp(std::ostream& out) {
    // The first usage line comes out as "Usage: regtool [-f FILE] COMMAND [OPERANDS] [OPTIONS]".
    // The second begins with seven spaces, the width of "Usage: ", so that the two program names
    // stand under each other.
    out << "Usage: " << ProgramSynopsis() << " COMMAND [OPERANDS] [OPTIONS]\n       regtool";
    // A space before the first flag and a bar before each later one, which avoids a bar left over
    // at the end: the line reads "regtool --help | --version".
    const char* separator = " ";
    for (const OptionSpec& option : GeneralOptions()) {
        // Options with a value are passed over because ProgramSynopsis() has already put them on
        // the first line. The flags get a line of their own, without COMMAND, since they are shown
        // as complete calls.
        if (!option.TakesValue()) {
            // The name alone is printed, so the alias -h does not appear on this line.
            out << separator << option.name;
            separator = " | ";
        }
    }
    // The newline ends the second usage line, which the loop leaves open.
    out << '\n' << kIntroduction;
    // Commands come in table order, so moving a row in kCommands moves it in the help.
    for (const CommandSpec& command : Commands()) {
        // Two lines per command, the synopsis indented by two spaces and the summary by six. For
        // delete the first is "delete KEY [--value NAME]". A summary is not wrapped, so a long one
        // runs on as a single line.
        out << "  " << command.Synopsis() << "\n      " << command.summary << '\n';
    }
    out << kDetails;
}

void PrintVersion(std::ostream& out) {
    // One line with a newline at its end, on the stream the caller chose; like PrintHelp(), it
    // neither flushes nor checks the stream.
    out << "regtool (Zubrel Registry Editor) " << ZUBREL_VERSION << '\n';
}

}  // namespace zubrel::regtool
