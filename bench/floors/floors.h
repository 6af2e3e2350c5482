// The floors the whole-process benchmarks compare regtool with: for each command, the least
// work with bare SQLite that gives its result. One program, `floor COMMAND ARGS...`, so that
// each floor runs as a process of its own, as the command it stands beside does.
#pragma once

namespace zubrel::bench::floors {

// floor import SOURCE DESTINATION: the rows of SOURCE (a registry file an import made) are
// read into memory, DESTINATION is created with SOURCE's schema and the engine's settings, then
// the rows are inserted in one transaction. Only the insert, the commit and the close are
// timed; their seconds are printed on standard output.
int ImportFloor(int argc, char** argv);
// floor find DATABASE TEXT: one scan of key names, one of value names and text data, each
// searched for TEXT (ASCII) as Find does without "match whole string". Exit 0 found, 1 not.
int FindFloor(int argc, char** argv);
// floor diff A B OUTPUT: both files' keys and values read once, matched by path and name with
// letter case counting, compared, and one line per difference written to OUTPUT. Exit 0 when
// they are the same, 1 when they differ, as diff(1).
int DiffFloor(int argc, char** argv);
// floor export DATABASE BYTES OUTPUT: one scan of every row, then BYTES bytes written to
// OUTPUT and synced.
int ExportFloor(int argc, char** argv);

}  // namespace zubrel::bench::floors
