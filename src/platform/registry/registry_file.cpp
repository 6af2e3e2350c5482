// The SQLite file of a device registry: checks, creation, loading and the row changes.
#include "platform/registry/registry_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files/errno_status.h"
#include "platform/registry/case_fold.h"
#include "platform/registry/sqlite_status.h"

namespace zubrel::platform::registry {
namespace {

// Names are kept in the file as UTF-16LE bytes and bound straight from memory.
static_assert(std::endian::native == std::endian::little, "names are stored as UTF-16LE");

constexpr std::uint32_t kApplicationId = 0x5A524547;  // "ZREG"
constexpr std::uint32_t kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 3000;

constexpr const char* kSchema =
    "PRAGMA application_id = 1515341127;"
    "PRAGMA user_version = 1;"
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name BLOB NOT NULL, class BLOB NOT NULL);"
    "CREATE TABLE vals(key INTEGER NOT NULL, seq INTEGER NOT NULL, name BLOB NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, seq)) WITHOUT ROWID;"
    "CREATE INDEX keys_parent ON keys(parent);";
static_assert(kApplicationId == 1515341127u && kSchemaVersion == 1);

constexpr std::array<std::u16string_view, kRootNodes> kRootRowNames = {
    u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS"};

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

// A stored name: whole UTF-16 units, within the limit, no NUL; key names also non-empty and
// without a backslash.
bool ReadName(std::span<const std::uint8_t> bytes, bool keyName, std::u16string& out) {
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > kEngineMaxNameUnits) {
        return false;
    }
    out.resize(bytes.size() / 2);
    if (!bytes.empty()) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
    }
    for (const char16_t unit : out) {
        if (unit == u'\0' || (keyName && unit == u'\\')) {
            return false;
        }
    }
    return !keyName || !out.empty();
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

bool ReadClass(std::span<const std::uint8_t> bytes, std::u16string& out) {
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > kEngineMaxClassUnits) {
        return false;
    }
    out.resize(bytes.size() / 2);
    if (!bytes.empty()) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
    }
    return out.find(u'\0') == std::u16string::npos;
}

const void* UnitBytes(std::u16string_view text) {
    return text.data();
}
std::size_t UnitByteCount(std::u16string_view text) {
    return text.size() * sizeof(char16_t);
}

// The columns of a row of the value statements (seq, name, type, data), checked; `name` takes
// the name's units. The data stays valid until the statement moves on.
struct ValueRow {
    std::uint32_t seq = 0;
    std::uint32_t type = 0;
    std::span<const std::uint8_t> data;
};

bool ReadValueRow(const SqliteStatement& select, std::u16string& name, ValueRow& row) {
    const std::int64_t seq = select.ColumnInt(0);
    const std::int64_t type = select.ColumnInt(2);
    if (seq <= 0 || seq >= UINT32_MAX || type < 0 || type > UINT32_MAX ||
        select.ColumnType(1) != SQLITE_BLOB || select.ColumnType(3) != SQLITE_BLOB ||
        !ReadName(select.ColumnBlob(1), false, name)) {
        return false;
    }
    row.seq = static_cast<std::uint32_t>(seq);
    row.type = static_cast<std::uint32_t>(type);
    row.data = select.ColumnBlob(3);
    return row.data.size() <= kEngineMaxDataBytes;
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

// A log or log index that is a symbolic link would have the registry's writes land in the file
// it points to, which may be anyone's: whoever planted it, the registry is not opened.
Status CheckSideFiles(const std::string& resolved, std::string* message) {
    for (const auto& [suffix, what] :
         {std::pair{"-wal", "write-ahead log"}, std::pair{"-shm", "log index"}}) {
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
                   " give it a single copy of its own while no program uses it (cp " +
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

RegistryFile::RegistryFile(sqlite3* db) : m_db(db) {}

RegistryFile::~RegistryFile() {
    m_begin.Finalize();
    m_beginWrite.Finalize();
    m_commit.Finalize();
    m_rollback.Finalize();
    m_dataVersion.Finalize();
    m_selectValues.Finalize();
    m_selectLevels.Finalize();
    m_selectChildren.Finalize();
    m_selectSubtree.Finalize();
    m_selectAncestors.Finalize();
    m_selectValuesNewest.Finalize();
    for (ValueScan& scan : m_scans) {
        scan.rows.Finalize();
    }
    m_insertKey.Finalize();
    m_insertValue.Finalize();
    m_updateValue.Finalize();
    m_deleteValue.Finalize();
    m_deleteKeyValues.Finalize();
    m_deleteKey.Finalize();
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
    // SQLite keeps the system's error number of a failed write only in errno.
    const int systemError = errno != 0 ? errno : sqlite3_system_errno(m_db);
    return StatusFromSqlite(resultCode, systemError);
}

Status RegistryFile::PrepareAll() {
    static constexpr const char* kScanValues =
        "SELECT seq, name, type, data, key FROM vals WHERE key <= ?1 ORDER BY key DESC, seq DESC";
    const std::pair<SqliteStatement*, const char*> statements[] = {
        {&m_begin, "BEGIN"},
        {&m_beginWrite, "BEGIN IMMEDIATE"},
        {&m_commit, "COMMIT"},
        {&m_rollback, "ROLLBACK"},
        {&m_dataVersion, "PRAGMA data_version"},
        {&m_selectValues, "SELECT seq, name, type, data FROM vals WHERE key = ? ORDER BY seq"},
        // Both sides go through the index on parents, which keeps each key's children together
        // and in the order of their ids.
        {&m_selectLevels,
         "SELECT k.id, k.parent, k.name, k.class FROM keys AS c JOIN keys AS k ON k.parent = c.id"
         " WHERE c.parent = ?1 ORDER BY c.id, k.id"},
        {&m_selectChildren,
         "SELECT id, parent, name, class FROM keys WHERE parent = ?1 ORDER BY id"},
        // Breadth first: every key comes after its parent, each key's children together.
        {&m_selectSubtree,
         "WITH RECURSIVE sub(id, parent, name, class) AS ("
         "SELECT id, parent, name, class FROM keys WHERE parent = ?1 UNION ALL "
         "SELECT k.id, k.parent, k.name, k.class FROM sub JOIN keys AS k ON k.parent = sub.id)"
         " SELECT id, parent, name, class FROM sub"},
        // Bounded, so that parents that loop in a damaged file end the search.
        {&m_selectAncestors,
         "WITH RECURSIVE up(id, parent, depth) AS (SELECT id, parent, 0 FROM keys WHERE id = ?1"
         " UNION ALL SELECT k.id, k.parent, up.depth + 1 FROM keys AS k JOIN up ON k.id = up.parent"
         " WHERE up.parent != 0 AND up.depth <= ?2) SELECT id, parent FROM up"},
        {&m_selectValuesNewest,
         "SELECT seq, name, type, data FROM vals WHERE key = ? ORDER BY seq DESC"},
        {&m_scans[0].rows, kScanValues},
        {&m_scans[1].rows, kScanValues},
        {&m_insertKey, "INSERT INTO keys(parent, name, class) VALUES(?, ?, ?)"},
        {&m_insertValue, "INSERT INTO vals(key, seq, name, type, data) VALUES(?, ?, ?, ?, ?)"},
        {&m_updateValue, "UPDATE vals SET type = ?, data = ? WHERE key = ? AND seq = ?"},
        {&m_deleteValue, "DELETE FROM vals WHERE key = ? AND seq = ?"},
        {&m_deleteKeyValues, "DELETE FROM vals WHERE key = ?"},
        {&m_deleteKey, "DELETE FROM keys WHERE id = ?"},
    };
    for (const auto& [statement, sql] : statements) {
        const int rc = statement->Prepare(m_db, sql);
        if (rc != SQLITE_OK) {
            return Fail(rc);
        }
    }
    return ERROR_SUCCESS;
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
    if (!m_parentIndex) {
        m_parentIndex = sqlite3_exec(m_db, "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent)",
                                     nullptr, nullptr, nullptr) == SQLITE_OK;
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
    EndScans();
    const int rc = m_begin.Run();
    m_reading = rc == SQLITE_DONE;
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryFile::BeginWrite() {
    EndScans();
    m_reading = false;
    const int rc = m_beginWrite.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryFile::Commit() {
    EndScans();
    m_reading = false;
    const int rc = m_commit.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

void RegistryFile::Rollback() {
    EndScans();
    m_reading = false;
    if (sqlite3_get_autocommit(m_db) == 0) {
        m_rollback.Run();
    }
}

void RegistryFile::ValueScan::End() {
    if (running) {
        rows.Reset();
        running = false;
    }
}

void RegistryFile::EndScans() {
    for (ValueScan& scan : m_scans) {
        scan.End();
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

Status RegistryFile::Load(KeyImage& tree, std::string* message, bool whole) {
    const auto damaged = [&](std::string why) {
        *message = "damaged device registry (" + why + ")";
        return ERROR_BADDB;
    };
    const auto failed = [&](int rc) {
        const Status status = Fail(rc);
        *message =
            std::string(status == ERROR_BADDB ? "damaged device registry (" : "cannot be read (") +
            sqlite3_errmsg(m_db) + ")";
        return status;
    };
    SqliteStatement query;
    constexpr int kHeaderItems = 6;
    std::int64_t header[kHeaderItems] = {};
    const char* headerSql[kHeaderItems] = {
        "PRAGMA application_id",
        "PRAGMA user_version",
        "PRAGMA page_count",
        "PRAGMA page_size",
        "SELECT max(id) FROM keys",
        "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'keys_parent'"
        " AND tbl_name = 'keys'"};
    for (int i = 0; i < kHeaderItems; ++i) {
        int rc = query.Prepare(m_db, headerSql[i]);
        if (rc == SQLITE_OK && (rc = query.Step()) == SQLITE_ROW) {
            header[i] = query.ColumnInt(0);
        } else {
            return failed(rc);
        }
    }
    if (static_cast<std::uint32_t>(header[0]) != kApplicationId) {
        return damaged("not a device registry");
    }
    if (header[1] != kSchemaVersion) {
        return damaged("schema version " + std::to_string(header[1]));
    }
    m_parentIndex = header[5] > 0;
    whole = whole || !m_parentIndex;
    const auto fileBytes = static_cast<std::size_t>(header[2] * header[3]);
    // There are at most as many keys as the last id says, and a key's row takes more than a
    // few bytes of the file: a bound on a damaged id, since the reservation is only a guess.
    // A quarter more leaves room for keys created later.
    const auto keys =
        std::min(static_cast<std::size_t>(std::max<std::int64_t>(header[4], 0)), fileBytes / 16);
    if (whole) {
        tree.BeginLoad(keys + keys / 4);
    } else {
        tree.BeginLoad(kRootNodes);
    }

    std::u16string name;
    std::u16string keyClass;
    int rc = query.Prepare(m_db, whole ? "SELECT id, parent, name, class FROM keys ORDER BY id"
                                       : "SELECT id, parent, name, class FROM keys ORDER BY id"
                                         " LIMIT 4");
    if (rc != SQLITE_OK) {
        return failed(rc);
    }
    std::uint32_t row = 0;
    std::uint32_t parentNode = kNoItem;
    while ((rc = query.Step()) == SQLITE_ROW) {
        const std::int64_t id = query.ColumnInt(0);
        const std::int64_t parent = query.ColumnInt(1);
        if (query.ColumnType(2) != SQLITE_BLOB || query.ColumnType(3) != SQLITE_BLOB) {
            return damaged("key " + std::to_string(id) + " is malformed");
        }
        if (row < kRootNodes) {
            if (id != row + 1 || parent != 0) {
                return damaged("root keys missing");
            }
            tree.AddKey(kNoItem, id, u"", u"");
        } else {
            if (parentNode == kNoItem || tree.Node(parentNode).id != parent) {
                parentNode = tree.NodeById(parent);
            }
            if (parentNode == kNoItem || parent >= id) {
                return damaged("key " + std::to_string(id) + " has no parent");
            }
            if (!ReadName(query.ColumnBlob(2), true, name) ||
                !ReadClass(query.ColumnBlob(3), keyClass)) {
                return damaged("key " + std::to_string(id) + " has a bad name");
            }
            if (tree.Node(parentNode).depth >= kEngineMaxDepth) {
                return damaged("key " + std::to_string(id) + " is too deep");
            }
            tree.AddKey(parentNode, id, name, keyClass);
        }
        ++row;
    }
    if (rc != SQLITE_DONE) {
        return failed(rc);
    }
    if (row < kRootNodes) {
        return damaged("root keys missing");
    }
    if (!whole) {
        // Only the roots may have no parent, and no key a parent beyond the last id: the ends
        // of the index on parents. Other keys without a parent are found by a whole read.
        rc =
            query.Prepare(m_db,
                          "SELECT id FROM keys WHERE parent = 0 AND id > 4 UNION ALL SELECT id FROM"
                          " keys WHERE parent = (SELECT max(parent) FROM keys) AND parent >= id"
                          " LIMIT 1");
        if (rc != SQLITE_OK) {
            return failed(rc);
        }
        rc = query.Step();
        if (rc == SQLITE_ROW) {
            return damaged("key " + std::to_string(query.ColumnInt(0)) + " has no parent");
        }
        if (rc != SQLITE_DONE) {
            return failed(rc);
        }
    }

    // Values are read key by key when first needed; here only rows that no key could ever
    // reach are looked for, at the two ends of the table's key order (two index seeks).
    rc = query.Prepare(m_db, "SELECT (SELECT min(key) FROM vals), (SELECT max(key) FROM vals)");
    if (rc != SQLITE_OK || (rc = query.Step()) != SQLITE_ROW) {
        return failed(rc);
    }
    const std::int64_t lastKeyId = header[4];
    for (const int column : {0, 1}) {
        const std::int64_t key = query.ColumnInt(column);
        if (query.ColumnType(column) != SQLITE_NULL && (key < 1 || key > lastKeyId)) {
            return damaged("a value of key " + std::to_string(key) + " has no key");
        }
    }
    if (!tree.FinishLoad(whole)) {
        return damaged("two names differ only in case");
    }
    if (!whole) {
        // Every start shows which roots have subkeys: their children are read now.
        std::string why;
        const Status status = LoadLevels(tree, kNoItem, &why);
        if (status != ERROR_SUCCESS) {
            if (!why.empty()) {
                return damaged(why);
            }
            *message = std::string("cannot be read (") + sqlite3_errmsg(m_db) + ")";
            return status;
        }
    }
    return ERROR_SUCCESS;
}

Status RegistryFile::AddLevelRows(KeyImage& tree, SqliteStatement& query, std::string* why) {
    const KeyImage::LevelMark mark = tree.Mark();
    std::vector<std::uint32_t> filled;
    std::u16string name;
    std::u16string keyClass;
    std::int64_t currentParent = -1;
    std::uint32_t parentNode = kNoItem;
    bool filling = false;
    Status status = ERROR_SUCCESS;
    int rc;
    while ((rc = query.Step()) == SQLITE_ROW) {
        const std::int64_t id = query.ColumnInt(0);
        const std::int64_t parent = query.ColumnInt(1);
        if (parent != currentParent) {
            currentParent = parent;
            parentNode = tree.NodeById(parent);
            if (parentNode == kNoItem) {
                status = ERROR_BADDB;
                break;
            }
            filling = !tree.Node(parentNode).childrenLoaded;
            if (filling) {
                // A parent's rows come together, so it is filled once.
                filled.push_back(parentNode);
                tree.MarkChildrenLoaded(parentNode);
            }
        }
        if (!filling) {
            continue;
        }
        // The checks of a whole load, on this level's rows.
        const char* damage = nullptr;
        if (query.ColumnType(2) != SQLITE_BLOB || query.ColumnType(3) != SQLITE_BLOB) {
            damage = " is malformed";
        } else if (parent >= id) {
            damage = " has no parent";
        } else if (!ReadName(query.ColumnBlob(2), true, name) ||
                   !ReadClass(query.ColumnBlob(3), keyClass)) {
            damage = " has a bad name";
        } else if (tree.Node(parentNode).depth >= kEngineMaxDepth) {
            damage = " is too deep";
        } else if (tree.AddStoredKey(parentNode, id, name, keyClass) == kNoItem) {
            damage = "";
        }
        if (damage != nullptr) {
            if (why != nullptr) {
                *why = *damage == '\0' ? "two names differ only in case"
                                       : "key " + std::to_string(id) + damage;
            }
            status = ERROR_BADDB;
            break;
        }
    }
    if (status == ERROR_SUCCESS && rc != SQLITE_DONE) {
        status = Fail(rc);
    }
    query.Reset();
    if (status != ERROR_SUCCESS) {
        tree.UndoLevels(mark, filled);
    }
    return status;
}

Status RegistryFile::LoadLevels(KeyImage& tree, std::uint32_t node, std::string* why) {
    m_selectLevels.BindInt(1, node == kNoItem ? 0 : tree.Node(node).id);
    const Status status = AddLevelRows(tree, m_selectLevels, why);
    if (status == ERROR_SUCCESS) {
        if (node == kNoItem) {
            for (std::uint32_t root = 0; root < kRootNodes; ++root) {
                tree.MarkChildrenLoaded(root);
            }
        } else {
            for (const std::uint32_t child : tree.Node(node).children) {
                tree.MarkChildrenLoaded(child);
            }
        }
    }
    return status;
}

Status RegistryFile::LoadChildren(KeyImage& tree, std::uint32_t node) {
    m_selectChildren.BindInt(1, tree.Node(node).id);
    const Status status = AddLevelRows(tree, m_selectChildren, nullptr);
    if (status == ERROR_SUCCESS) {
        tree.MarkChildrenLoaded(node);
    }
    return status;
}

Status RegistryFile::LoadSubtree(KeyImage& tree, std::uint32_t node) {
    if (tree.Whole()) {
        return ERROR_SUCCESS;
    }
    m_selectSubtree.BindInt(1, tree.Node(node).id);
    const Status status = AddLevelRows(tree, m_selectSubtree, nullptr);
    if (status == ERROR_SUCCESS) {
        std::vector<std::uint32_t> below;
        tree.CollectSubtree(node, below);
        for (const std::uint32_t key : below) {
            tree.MarkChildrenLoaded(key);
        }
    }
    return status;
}

Status RegistryFile::FindAncestors(std::int64_t id, std::vector<std::int64_t>* chain) {
    chain->clear();
    m_selectAncestors.BindInt(1, id);
    m_selectAncestors.BindInt(2, kEngineMaxDepth);
    std::int64_t parent = -1;
    int rc;
    while ((rc = m_selectAncestors.Step()) == SQLITE_ROW) {
        chain->push_back(m_selectAncestors.ColumnInt(0));
        parent = m_selectAncestors.ColumnInt(1);
    }
    m_selectAncestors.Reset();
    if (rc != SQLITE_DONE) {
        chain->clear();
        return Fail(rc);
    }
    // A chain that does not end at a root leads to no key of the tree.
    if (parent != 0) {
        chain->clear();
    }
    return ERROR_SUCCESS;
}

Status RegistryFile::LoadValues(KeyImage& tree, std::uint32_t node, std::size_t* budget) {
    m_selectValues.BindInt(1, tree.Node(node).id);
    std::u16string name;
    Status status = ERROR_SUCCESS;
    std::size_t bytes = 0;
    bool overBudget = false;
    int rc;
    ValueRow row;
    while ((rc = m_selectValues.Step()) == SQLITE_ROW) {
        if (!ReadValueRow(m_selectValues, name, row)) {
            status = ERROR_BADDB;
            break;
        }
        bytes += name.size() * sizeof(char16_t) + row.data.size();
        if (budget != nullptr && bytes > *budget) {
            overBudget = true;
            break;
        }
        // Two values of one key whose names differ only in case: a damaged file.
        if (tree.AddLoadedValue(node, row.seq, name, row.type, row.data) == kNoItem) {
            status = ERROR_BADDB;
            break;
        }
    }
    if (status == ERROR_SUCCESS && !overBudget && rc != SQLITE_DONE) {
        status = Fail(rc);
    }
    m_selectValues.Reset();
    if (status == ERROR_SUCCESS && !overBudget) {
        tree.MarkValuesLoaded(node);
        if (budget != nullptr) {
            *budget -= bytes;
        }
    } else {
        tree.UnloadValues(node);
        if (budget != nullptr) {
            *budget = 0;
        }
    }
    return status;
}

Status RegistryFile::VisitValues(KeyImage& tree, std::uint32_t node, const ValueVisitor& visit) {
    m_visitedHashes.clear();
    const std::int64_t id = tree.Node(node).id;
    // Rows change only in write transactions; there each key is looked up.
    const Status status = m_reading ? VisitScanned(id, visit) : VisitLookedUp(id, visit);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Equal hashes may be two names that differ only in case (a damaged file) or chance: the
    // full load tells them apart.
    std::sort(m_visitedHashes.begin(), m_visitedHashes.end());
    if (std::adjacent_find(m_visitedHashes.begin(), m_visitedHashes.end()) !=
        m_visitedHashes.end()) {
        return LoadValues(tree, node);
    }
    return ERROR_SUCCESS;
}

Status RegistryFile::VisitLookedUp(std::int64_t id, const ValueVisitor& visit) {
    // Reset on every way out, a throwing visitor's included, so that the next visit starts anew.
    struct ResetOnExit {
        SqliteStatement& statement;
        ~ResetOnExit() { statement.Reset(); }
    } reset{m_selectValuesNewest};
    m_selectValuesNewest.BindInt(1, id);
    ValueRow row;
    int rc;
    while ((rc = m_selectValuesNewest.Step()) == SQLITE_ROW) {
        if (!ReadValueRow(m_selectValuesNewest, m_valueName, row)) {
            return ERROR_BADDB;
        }
        m_visitedHashes.push_back(FoldedNameHash(m_valueName, 0));
        if (const Status status = visit(m_valueName, row.type, row.data); status != ERROR_SUCCESS) {
            return status;
        }
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryFile::VisitScanned(std::int64_t id, const ValueVisitor& visit) {
    ValueScan* scan = nullptr;
    for (ValueScan& candidate : m_scans) {
        if (candidate.running && id > candidate.at && id < candidate.above) {
            return ERROR_SUCCESS;  // a scan went past where its rows would be: it has none
        }
        if (candidate.running && id == candidate.at) {
            scan = &candidate;
        }
    }
    // Neither stands on the key: one starts again there, the one whose next row the other has
    // passed already, else the one used longer ago. The other keeps its place for the walk to
    // come back to.
    const bool resume = scan != nullptr;
    if (!resume) {
        const auto passed = [](const ValueScan& one, const ValueScan& other) {
            return !one.running || (other.running && one.at > other.at && one.at <= other.above);
        };
        scan = passed(m_scans[0], m_scans[1])   ? &m_scans[0]
               : passed(m_scans[1], m_scans[0]) ? &m_scans[1]
                                                : &m_scans[1 - m_lastScan];
    }
    m_lastScan = static_cast<std::size_t>(scan - m_scans);
    // Stopped on every way out but the one that leaves it on the next key's first row.
    struct EndOnExit {
        ValueScan& scan;
        bool keep = false;
        ~EndOnExit() {
            if (!keep) {
                scan.End();
            }
        }
    } end{*scan};
    // Steps to the next row; `at` tells whose it is.
    const auto step = [&] {
        const int rc = scan->rows.Step();
        scan->at = rc == SQLITE_ROW ? scan->rows.ColumnInt(4) : 0;
        return rc;
    };
    int rc = SQLITE_ROW;
    if (!resume) {
        scan->End();
        scan->rows.BindInt(1, id);
        scan->running = true;
        rc = step();
    }
    scan->above = id;
    ValueRow row;
    while (rc == SQLITE_ROW && scan->at == id) {
        if (!ReadValueRow(scan->rows, m_valueName, row)) {
            return ERROR_BADDB;
        }
        m_visitedHashes.push_back(FoldedNameHash(m_valueName, 0));
        if (const Status status = visit(m_valueName, row.type, row.data); status != ERROR_SUCCESS) {
            return status;
        }
        rc = step();
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return Fail(rc);
    }
    end.keep = true;
    return ERROR_SUCCESS;
}

Status RegistryFile::InsertKey(std::int64_t parent, std::u16string_view name,
                               std::u16string_view keyClass, std::int64_t* id) {
    m_insertKey.BindInt(1, parent);
    m_insertKey.BindBlob(2, UnitBytes(name), UnitByteCount(name));
    m_insertKey.BindBlob(3, UnitBytes(keyClass), UnitByteCount(keyClass));
    const int rc = m_insertKey.Run();
    if (rc != SQLITE_DONE) {
        return Fail(rc);
    }
    *id = sqlite3_last_insert_rowid(m_db);
    return ERROR_SUCCESS;
}

Status RegistryFile::InsertValue(std::int64_t key, std::uint32_t seq, std::u16string_view name,
                                 std::uint32_t type, std::span<const std::uint8_t> data) {
    m_insertValue.BindInt(1, key);
    m_insertValue.BindInt(2, seq);
    m_insertValue.BindBlob(3, UnitBytes(name), UnitByteCount(name));
    m_insertValue.BindInt(4, type);
    m_insertValue.BindBlob(5, data);
    const int rc = m_insertValue.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryFile::UpdateValue(std::int64_t key, std::uint32_t seq, std::uint32_t type,
                                 std::span<const std::uint8_t> data) {
    m_updateValue.BindInt(1, type);
    m_updateValue.BindBlob(2, data);
    m_updateValue.BindInt(3, key);
    m_updateValue.BindInt(4, seq);
    const int rc = m_updateValue.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryFile::DeleteValue(std::int64_t key, std::uint32_t seq) {
    m_deleteValue.BindInt(1, key);
    m_deleteValue.BindInt(2, seq);
    const int rc = m_deleteValue.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

Status RegistryFile::DeleteKey(std::int64_t key, bool hasValues) {
    if (hasValues) {
        m_deleteKeyValues.BindInt(1, key);
        const int rc = m_deleteKeyValues.Run();
        if (rc != SQLITE_DONE) {
            return Fail(rc);
        }
    }
    m_deleteKey.BindInt(1, key);
    const int rc = m_deleteKey.Run();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

}  // namespace zubrel::platform::registry
