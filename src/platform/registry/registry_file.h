// The SQLite file of a device registry on disk: checked, made, connected to, and its
// transactions; its rows are read and written through Rows().
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/registry/registry_rows.h"
#include "platform/registry/registry_schema.h"
#include "platform/registry/sqlite_statement.h"
#include "platform/registry/walk_scan.h"
#include "platform/status.h"

namespace zubrel::platform::registry {

class RegistryFile {
  public:
    // Checks that `path` is a device registry of a version this program reads, by its header
    // alone, before anything opens it for writing. ERROR_FILE_NOT_FOUND when it does not exist.
    // A file of several hard links, or whose log, log index or journal is a symbolic link, is
    // refused
    // (ERROR_ACCESS_DENIED). `resolved` receives the file's path with every link followed: the
    // name SQLite keeps its side files beside.
    static Status Check(const std::string& path, std::string* resolved, std::string* message);
    // Makes an empty registry at `path` as a whole: it is built under another name and moved
    // into place, so a crash leaves no half-made file. An existing file is left as it is.
    static Status Create(const std::string& path, std::string* message);
    // Connects to a checked file at its `resolved` path (`path` names it in messages); it opens
    // read-only when the file is write-protected or `reading`. A reader never writes the file:
    // it folds no log into it, and leaves no log behind that was not there.
    static Status Connect(const std::string& path, const std::string& resolved, bool reading,
                          std::unique_ptr<RegistryFile>* file, std::string* message);

    ~RegistryFile();
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;

    bool ReadOnly() const { return m_readOnly; }
    // Called once the file has loaded: from now on closing it may fold the log into it, and a
    // file in another journal mode is switched to the write-ahead log. Nothing for a reader.
    void Accept();

    Status BeginRead();
    Status BeginWrite();
    Status Commit();
    void Rollback();
    // Changes whenever another connection has committed. Inside a transaction.
    Status DataVersion(std::int64_t* version);
    // Writes a copy of the whole file, as one state of it, to `path`, which must not exist yet.
    // Outside any transaction.
    Status SaveCopy(const std::string& path);
    // The rows, read and written inside this file's transactions.
    RegistryRows& Rows() { return m_rows; }
    // The pass over every row for a walk, inside this file's read transactions.
    WalkScan& Scan() { return m_walkScan; }

  private:
    explicit RegistryFile(sqlite3* db);
    Status Fail(int resultCode);
    Status PrepareAll();

    sqlite3* m_db = nullptr;
    bool m_readOnly = false;
    bool m_reader = false;  // opened for reading only
    // Opened for reading while no log was there: the log and its index are SQLite's own, made
    // for this connection, and go when it closes last, with nothing folded into the file.
    bool m_removeLogOnClose = false;
    SqliteStatement m_begin;
    SqliteStatement m_beginWrite;
    SqliteStatement m_commit;
    SqliteStatement m_rollback;
    SqliteStatement m_dataVersion;
    RegistryRows m_rows;
    WalkScan m_walkScan;
};

}  // namespace zubrel::platform::registry
