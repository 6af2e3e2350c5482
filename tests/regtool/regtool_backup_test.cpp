// regtool backup while another program has the device file open for writing: the copy holds
// every change committed before it, which a copy of the file's bytes alone can miss.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "regtool_runner.h"

namespace zubrel::tools::testing {
namespace {

class SqliteConnection {
  public:
    explicit SqliteConnection(const std::string& path) {
        m_ok = sqlite3_open(path.c_str(), &m_db) == SQLITE_OK;
    }
    ~SqliteConnection() { sqlite3_close(m_db); }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool Exec(const char* sql) {
        return m_ok && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

  private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
};

TEST(RegtoolBackupTest, HoldsEveryCommittedChangeWhileAWriteIsUnderWay) {
    const RegtoolRunner tool;
    ASSERT_EQ(tool.Run({"init", "--empty"}).exitCode, 0);
    ASSERT_EQ(tool.Run({"add", "HKLM\\Before"}).exitCode, 0);
    // While this connection is open, what others commit stays in the file's log.
    SqliteConnection writer(tool.DeviceFile().string());
    ASSERT_TRUE(writer.Exec("SELECT count(*) FROM sqlite_master"));
    ASSERT_EQ(tool.Run({"add", "HKLM\\Committed", "--value", "v", "--data", "kept"}).exitCode, 0);
    ASSERT_TRUE(writer.Exec("BEGIN IMMEDIATE"));
    ASSERT_TRUE(writer.Exec("CREATE TABLE uncommitted(x)"));

    const std::string copy = tool.File("backup.db").string();
    const RegtoolResult backup = tool.Run({"backup", copy});
    EXPECT_EQ(backup.exitCode, 0) << backup.err;
    EXPECT_EQ(backup.out, "backed up " + tool.DeviceFile().string() + " to " + copy + "\n");
    EXPECT_TRUE(writer.Exec("ROLLBACK"));
    for (const char* side : {"-wal", "-shm", "-journal", "-gen"}) {
        EXPECT_FALSE(std::filesystem::exists(copy + side)) << side;
    }
    const std::string expected =
        "[HKEY_LOCAL_MACHINE]\n[HKEY_LOCAL_MACHINE\\Committed]\n\"v\" REG_SZ \"kept\"\n"
        "[HKEY_LOCAL_MACHINE\\Before]\n";
    const RegtoolResult restored =
        tool.RunRaw({"-f", copy, "query", "HKLM", "--recursive"}, std::nullopt);
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(restored.out, expected);

    // The file's bytes alone, as cp would copy them, lack what is still in the log.
    const std::string bytesOnly = tool.File("cp.db").string();
    std::filesystem::copy_file(tool.DeviceFile(), bytesOnly);
    const RegtoolResult copied = tool.RunRaw({"-f", bytesOnly, "query", "HKLM"}, std::nullopt);
    EXPECT_EQ(copied.out, "[HKEY_LOCAL_MACHINE]\n[HKEY_LOCAL_MACHINE\\Before]\n") << copied.err;
}

}  // namespace
}  // namespace zubrel::tools::testing
