// The registry file's life on disk: checked before it is opened, made whole, connected to with
// the log modes a reader or a writer needs, and its transactions.
#include "platform/registry/registry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files/errno_status.h"
#include "platform/registry/registry_schema.h"
#include "platform/registry/sqlite_status.h"

namespace zubrel::platform::registry {
namespace {

constexpr int kBusyTimeoutMs = 3000;

std::uint32_t BigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

Status StatusFromErrno(int error) {
    return files::StatusFromErrno(error, ERROR_REGISTRY_IO_FAILED);
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

bool WalHasContent(const std::string& path) {
    struct stat info {};
    return stat((path + "-wal").c_str(), &info) == 0 && info.st_size > 0;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// False when reading needs the log's side files and they cannot be made.
bool CanReadWithLog(sqlite3* db) {
    const int rc =
        sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    const int extended = sqlite3_extended_errcode(db);
    return rc == SQLITE_OK ||
           (extended != SQLITE_READONLY_DIRECTORY && extended != SQLITE_READONLY_CANTINIT &&
            extended != SQLITE_READONLY_CANTLOCK && (rc & 0xFF) != SQLITE_CANTOPEN);
}

// The name SQLite is given for `path`: a relative path starts with "./", so that names SQLite
// would read otherwise ("file:...", ":memory:") stay plain file names.
std::string SqliteName(const std::string& path) {
    return !path.empty() && path.front() == '/' ? path : "./" + path;
}

// A reader of a write-protected file can leave the log and its index behind with the file's
// mode; once the file is writable again, they would keep every writer out. They are given the
// file's mode back (when they are ours to change); their content stays as it is.
void MatchLogModes(const std::string& path) {
    struct stat fileInfo {};
    if (stat(path.c_str(), &fileInfo) != 0) {
        return;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string side = path + suffix;
        const FileDescriptor fd(open(side.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (fd.Get() >= 0 && fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(side.c_str(), W_OK) != 0) {
            fchmod(fd.Get(), fileInfo.st_mode & 0666);
        }
    }
}

std::string ImmutableUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("/-._~", c) != nullptr) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri + "?immutable=1";
}

// Moves a made file to `to` unless a file is there already (another process made it
// meanwhile, and that one is used); 0, or the errno of the failure. Renaming without replacing
// leaves no moment in which the file has two names, which an opener would refuse.
int MoveIntoPlace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ||
        errno == EEXIST) {
        return 0;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system that cannot rename without replacing: link() refuses to replace too.
        if (link(from.c_str(), to.c_str()) == 0 || errno == EEXIST) {
            return 0;
        }
        error = errno;
    }
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP) {
        // Nor links: a plain rename, while nothing is there.
        struct stat info {};
        if (stat(to.c_str(), &info) == 0 || rename(from.c_str(), to.c_str()) == 0) {
            return 0;
        }
        error = errno;
    }
    return error;
}

// `path` with every link followed: SQLite names the log and its index after this name.
Status ResolvedPath(const std::string& path, std::string* resolved, std::string* message) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        const int error = errno;
        *message = path + ": " + std::strerror(error);
        return StatusFromErrno(error);
    }
    *resolved = real;
    std::free(real);
    return ERROR_SUCCESS;
}

// A log, log index or journal that is a symbolic link would have the registry's writes land in
// the file it points to, which may be anyone's: whoever planted it, the registry is not opened.
// (SQLite refuses to follow them too, but says only that the file cannot be opened.)
Status CheckSideFiles(const std::string& resolved, std::string* message) {
    for (const auto& [suffix, what] :
         {std::pair{"-wal", "write-ahead log"}, std::pair{"-shm", "log index"},
          std::pair{"-journal", "rollback journal"}}) {
        const std::string side = resolved + suffix;
        struct stat info {};
        if (lstat(side.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            *message = side + ": refused: the device registry's " + what +
                       " is a symbolic link (owned by uid " + std::to_string(info.st_uid) +
                       "); remove it while no program uses the registry";
            return ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace

Status RegistryFile::Check(const std::string& path, std::string* resolved, std::string* message) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        const int error = errno;
        *message = path + ": " + std::strerror(error);
        return StatusFromErrno(error);
    }
    const auto refuse = [&](const char* why) {
        *message = path + ": " + why;
        return ERROR_BADDB;
    };
    if (!S_ISREG(info.st_mode)) {
        return refuse("not a device registry (not a regular file)");
    }
    // SQLite keeps a log beside each name of a file: writers through two names would commit to
    // two logs, and what one commits the other's folding loses.
    if (info.st_nlink > 1) {
        *message = path + ": refused: the device file has " + std::to_string(info.st_nlink) +
                   " hard links, and changes made through one name are lost through another;"
                   " give it a single name while no program uses it: remove its other names,"
                   " or make it a copy of its own (cp " +
                   path + " COPY, then mv COPY " + path + ")";
        return ERROR_ACCESS_DENIED;
    }
    Status status = ResolvedPath(path, resolved, message);
    if (status == ERROR_SUCCESS) {
        status = CheckSideFiles(*resolved, message);
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (info.st_size == 0) {
        return refuse("not a device registry (an empty file)");
    }
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        *message = path + ": " + std::strerror(error);
        return StatusFromErrno(error);
    }
    unsigned char header[100] = {};
    const ssize_t got = pread(fd.Get(), header, sizeof header, 0);
    if (got != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, "SQLite format 3", 16) != 0) {
        return refuse("not a device registry (not an SQLite database)");
    }
    if (BigEndian32(header + 68) != kApplicationId) {
        return refuse("not a device registry (an SQLite database of another program)");
    }
    const std::uint32_t version = BigEndian32(header + 60);
    if (version == 0) {
        return refuse("damaged device registry (no schema version)");
    }
    if (version > kSchemaVersion) {
        *message = path + ": written by a newer version of the program (registry schema " +
                   std::to_string(version) + ", this program reads up to " +
                   std::to_string(kSchemaVersion) + ")";
        return ERROR_BADDB;
    }
    const std::uint32_t pageSizeField = (std::uint32_t{header[16]} << 8) | header[17];
    const std::uint32_t pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    if (pageSize < 512 || pageSize > 65536 || !std::has_single_bit(pageSize)) {
        return refuse("damaged device registry (bad header)");
    }
    // A crash while the log is folded in can leave a short file that the log still completes;
    // without a log, a short file has lost data.
    if (!WalHasContent(*resolved)) {
        const bool sizeValid = BigEndian32(header + 24) == BigEndian32(header + 92);
        const std::uint64_t pages = BigEndian32(header + 28);
        const auto size = static_cast<std::uint64_t>(info.st_size);
        if (size % pageSize != 0 || (sizeValid && pages * pageSize > size)) {
            return refuse("damaged device registry (truncated)");
        }
    }
    return ERROR_SUCCESS;
}

Status RegistryFile::Create(const std::string& path, std::string* message) {
    static std::atomic<unsigned> serial{0};
    const std::string temp =
        path + ".new-" + std::to_string(getpid()) + "-" + std::to_string(serial.fetch_add(1));
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(SqliteName(temp).c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Status status = ERROR_SUCCESS;
    const auto fail = [&](int code) {
        const int error = errno != 0 ? errno : sqlite3_system_errno(db);
        // Making a file in a folder that does not exist.
        status = code != SQLITE_CANTOPEN ? StatusFromSqlite(code, error)
                 : error == ENOENT       ? ERROR_PATH_NOT_FOUND
                                         : StatusFromErrno(error);
        *message = path + ": cannot be created (" + sqlite3_errmsg(db) + ")";
    };
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr,
                          nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    }
    SqliteStatement insertRoot;
    if (rc == SQLITE_OK) {
        rc = insertRoot.Prepare(db,
                                "INSERT INTO keys(id, parent, name, class) VALUES(?, 0, ?, x'')");
    }
    for (std::size_t root = 0; rc == SQLITE_OK && root < kRootNodes; ++root) {
        insertRoot.BindInt(1, static_cast<std::int64_t>(root + 1));
        insertRoot.BindBlob(2, UnitBytes(kRootRowNames[root]), UnitByteCount(kRootRowNames[root]));
        rc = insertRoot.Run();
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        fail(rc);
    }
    insertRoot.Finalize();
    // Closing the last connection folds the log into the file and removes it.
    if (sqlite3_close(db) != SQLITE_OK && status == ERROR_SUCCESS) {
        status = ERROR_REGISTRY_IO_FAILED;
        *message = path + ": cannot be created (closing failed)";
    }
    if (status == ERROR_SUCCESS) {
        if (const int error = MoveIntoPlace(temp, path); error != 0) {
            status = StatusFromErrno(error);
            *message = path + ": cannot be created (" + std::strerror(error) + ")";
        }
    }
    unlink(temp.c_str());
    unlink((temp + "-wal").c_str());
    unlink((temp + "-shm").c_str());
    if (status == ERROR_SUCCESS) {
        FileDescriptor dir(open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0) {
            fsync(dir.Get());
        }
    }
    return status;
}

Status RegistryFile::Connect(const std::string& path, const std::string& resolved, bool reading,
                             std::unique_ptr<RegistryFile>* file, std::string* message) {
    // A write-protected file is read through a read-only connection. A reader that finds a log
    // reads it through one too, so that nothing of it is folded into the file on close; one
    // that finds none connects as a writer would, so that SQLite removes the log it makes.
    struct stat logInfo {};
    const bool logThere = lstat((resolved + "-wal").c_str(), &logInfo) == 0;
    const bool writable = access(resolved.c_str(), W_OK) == 0 && !(reading && logThere);
    if (writable && !reading) {
        MatchLogModes(resolved);
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(
        SqliteName(resolved).c_str(), &db,
        (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK && !writable && !CanReadWithLog(db)) {
        // In a folder where the log's side files cannot be made, the file can only be read as
        // one that nobody changes, which a read-only file in a read-only folder is.
        sqlite3_close(db);
        db = nullptr;
        rc = sqlite3_open_v2(ImmutableUri(resolved).c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    if (rc != SQLITE_OK) {
        const int error = sqlite3_system_errno(db);
        const Status status =
            rc == SQLITE_CANTOPEN ? StatusFromErrno(error) : StatusFromSqlite(rc, error);
        *message = path + ": cannot be opened (" + sqlite3_errmsg(db) + ")";
        sqlite3_close(db);
        return status;
    }
    std::unique_ptr<RegistryFile> opened(new RegistryFile(db));
    // Until the file has loaded, closing must not write to it; a reader's never does.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    opened->m_readOnly = reading || sqlite3_db_readonly(db, "main") == 1;
    opened->m_reader = reading;
    opened->m_removeLogOnClose = reading && writable;
    int setup = sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    const Status status = setup == SQLITE_OK ? opened->PrepareAll() : opened->Fail(setup);
    if (status != ERROR_SUCCESS) {
        // Statements fail to prepare on a file without the registry's tables.
        const bool damaged = status == ERROR_BADDB || status == ERROR_REGISTRY_IO_FAILED;
        *message = path + (damaged ? ": damaged device registry (" : ": cannot be opened (") +
                   sqlite3_errmsg(db) + ")";
        return damaged ? ERROR_BADDB : status;
    }
    *file = std::move(opened);
    return ERROR_SUCCESS;
}

RegistryFile::RegistryFile(sqlite3* db) : m_db(db), m_rows(db), m_walkScan(db, m_rows) {}

RegistryFile::~RegistryFile() {
    m_begin.Finalize();
    m_beginWrite.Finalize();
    m_commit.Finalize();
    m_rollback.Finalize();
    m_dataVersion.Finalize();
    m_rows.Finalize();
    m_walkScan.Finalize();
    if (m_removeLogOnClose) {
        // Still empty, the log holds nothing to fold in: the last connection to close removes
        // it and its index. One that a writer filled meanwhile is left for the next writer.
        struct stat info {};
        const char* log = sqlite3_filename_wal(sqlite3_db_filename(m_db, "main"));
        if (log != nullptr && stat(log, &info) == 0 && info.st_size == 0) {
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        }
    }
    sqlite3_close(m_db);
}

Status RegistryFile::Fail(int resultCode) {
    return FailureStatus(m_db, resultCode);
}

Status RegistryFile::PrepareAll() {
    const std::pair<SqliteStatement*, const char*> statements[] = {
        {&m_begin, "BEGIN"},       {&m_beginWrite, "BEGIN IMMEDIATE"},      {&m_commit, "COMMIT"},
        {&m_rollback, "ROLLBACK"}, {&m_dataVersion, "PRAGMA data_version"},
    };
    for (const auto& [statement, sql] : statements) {
        const int rc = statement->Prepare(m_db, sql);
        if (rc != SQLITE_OK) {
            return Fail(rc);
        }
    }
    const Status status = m_rows.Prepare();
    return status == ERROR_SUCCESS ? m_walkScan.Prepare() : status;
}

void RegistryFile::Accept() {
    if (m_reader) {
        return;
    }
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (m_readOnly) {
        return;
    }
    // Files made before the index on parents get it once; until then they are read whole.
    if (!m_rows.HasParentIndex() &&
        sqlite3_exec(m_db, "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent)", nullptr,
                     nullptr, nullptr) == SQLITE_OK) {
        m_rows.SetParentIndex();
    }
    SqliteStatement mode;
    if (mode.Prepare(m_db, "PRAGMA journal_mode") == SQLITE_OK && mode.Step() == SQLITE_ROW) {
        const auto name = mode.ColumnBlob(0);
        const bool wal = name.size() == 3 && std::memcmp(name.data(), "wal", 3) == 0;
        mode.Finalize();
        if (!wal) {
            sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        }
    }
}

Status RegistryFile::BeginRead() {
    m_rows.TransactionEnds();
    const int rc = m_begin.Run();
    m_rows.SetReading(rc == SQLITE_DONE);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryFile::BeginWrite() {
    m_rows.TransactionEnds();
    const int rc = m_beginWrite.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryFile::Commit() {
    if (const Status written = m_rows.WriteWaiting(); written != ERROR_SUCCESS) {
        return written;
    }
    m_rows.TransactionEnds();
    const int rc = m_commit.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

void RegistryFile::Rollback() {
    m_rows.TransactionEnds();
    if (sqlite3_get_autocommit(m_db) == 0) {
        m_rollback.Run();
    }
}

Status RegistryFile::SaveCopy(const std::string& path) {
    SqliteStatement copy;
    int rc = copy.Prepare(m_db, "VACUUM INTO ?1");
    if (rc == SQLITE_OK) {
        // Bound, never spliced into the statement; named as the file's own open names paths.
        copy.BindText(1, SqliteName(path));
        rc = copy.Run();
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryFile::DataVersion(std::int64_t* version) {
    const int rc = m_dataVersion.Step();
    if (rc != SQLITE_ROW) {
        m_dataVersion.Reset();
        return Fail(rc);
    }
    *version = m_dataVersion.ColumnInt(0);
    m_dataVersion.Reset();
    return ERROR_SUCCESS;
}

}  // namespace zubrel::platform::registry
