// Files the engine refuses, read-only files, a locked file and a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::ReadBytes;
using testing::RunSql;
using testing::SetString;
using testing::SubkeyNames;
using testing::ValueBytes;
using testing::ValueNames;
using testing::WriteBytes;
using Names = std::vector<std::u16string>;

// Drives DeviceRegistry through files it must refuse, files it may read but not change, and writes
// that fail part way, and checks that a failure leaves the stored data as it was. The refusal and
// read-only tests compare the bytes of the main file before and after, while several others read
// the values back through another open registry. Steps that change process-wide state, such as the
// user, the working folder or the file size limit, run through RunInChild, which hands back a
// string of results that the test compares whole. The numbers in those strings are status codes
// and value counts, in the order the child appended them.
constexpr KeyHandle HKLM = kLocalMachineHandle;

// A registry of HKLM\Data with 64 values of 1000 bytes each: several pages.
void MakeRegistry(const std::string& path) {
    // The ASSERT macros return from this helper alone, so a caller carries on after a failure
    // here. The registry closes when the helper returns, which is why callers can read, cut or
    // overwrite the file straight afterwards.
    auto registry = testing::OpenOrDie(path);
    ASSERT_TRUE(registry);
    KeyHandle key{};
    ASSERT_EQ(registry->CreateKey(HKLM, u"Data", u"", &key, nullptr), ERROR_SUCCESS);
    const std::vector<std::uint8_t> bytes(1000, 0x5A);
    // All 64 values go into one batch; a failing status returned from the callback ends the loop
    // and shows up in the outer assertion.
    ASSERT_EQ(registry->RunBatch([&] {
        for (int i = 0; i < 64; ++i) {
            // The names run vA, v01, v02 up to v63: i = 27 gives the digits 2 and 7, so v27.
            const std::u16string name =
                i == 0 ? u"vA"
                       : u"v" + std::u16string(1, u'0' + i / 10) + std::u16string(1, u'0' + i % 10);
            const Status status = registry->SetValue(key, name, 3, bytes.data(), 1000);
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        return ERROR_SUCCESS;
    }),
              ERROR_SUCCESS);
}

// Rewrites the whole file with the patch in it. The length stays the same while the patch ends
// inside the file; one that runs over the end would lengthen it, and an offset beyond the end
// makes replace throw std::out_of_range.
void Overwrite(const std::string& path, std::size_t offset, std::string_view bytes) {
    std::string content = ReadBytes(path);
    content.replace(offset, bytes.size(), bytes);
    WriteBytes(path, content);
}

// One way to make a bad file, with the text its refusal must contain. The cases share one status,
// so messagePart is what shows that the file was refused for the expected reason. The lambdas must
// capture nothing, or they would not convert to a plain function pointer.
struct RefusedCase {
    const char* what;
    void (*make)(const std::string& path);
    const char* messagePart;
};

// The cases go from files that are no database, through a wrong header or length, to databases
// whose rows contradict each other. ShortSqliteHeader writes the 16 bytes of SQLite's opening
// string, its NUL included, and 3 more: 19 bytes, far short of the 100-byte header. The explicit
// length keeps the string from ending at that NUL.
const RefusedCase kRefused[] = {
    {"EmptyFile", [](const std::string& path) { WriteBytes(path, ""); }, "empty"},
    {"TextFile",
     [](const std::string& path) { WriteBytes(path, "REGEDIT4\r\n\r\n[HKEY_USERS]\r\n"); },
     "not an SQLite database"},
    {"ShortSqliteHeader",
     [](const std::string& path) { WriteBytes(path, std::string("SQLite format 3\0abc", 19)); },
     "not an SQLite database"},
    {"ForeignDatabase",
     [](const std::string& path) {
         // The table is named keys, as in a registry file, so a familiar table name must not be
         // enough for the file to be accepted.
         RunSql(path,
                "PRAGMA journal_mode=WAL; CREATE TABLE keys(id); INSERT INTO keys VALUES(1);");
     },
     "another program"},
    {"NewerSchema",
     [](const std::string& path) {
         MakeRegistry(path);
         // Offset 60 of an SQLite file holds the user version as four big-endian bytes, so this
         // sets it to 2. The length 4 is needed because the literal starts with NUL bytes.
         Overwrite(path, 60, std::string("\0\0\0\x02", 4));
     },
     "newer version"},
    {"TruncatedToHalf",
     [](const std::string& path) {
         MakeRegistry(path);
         // Half the size, rounded down to a multiple of 4096: 100000 bytes would give 50000, then
         // 12 blocks, then 49152. The cut falls on a block boundary, so the missing part cannot be
         // told from an odd file length.
         std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2 / 4096 * 4096);
     },
     "truncated"},
    {"TruncatedMidPage",
     [](const std::string& path) {
         MakeRegistry(path);
         // Unlike the case above, the cut leaves a partial page at the end, since 100 bytes are
         // less than one page.
         std::filesystem::resize_file(path, std::filesystem::file_size(path) - 100);
     },
     "truncated"},
    {"CorruptPages",
     [](const std::string& path) {
         MakeRegistry(path);
         // Fills bytes 4096 to 16383 and leaves the first 4096 alone, so the SQLite header still
         // looks right and the damage lies in the pages behind it.
         Overwrite(path, 4096, std::string(3 * 4096, '\xEE'));
     },
     "damaged"},
    {"KeyWithoutParent",
     [](const std::string& path) {
         MakeRegistry(path);
         // x'4100' is the name A in UTF-16LE. The row itself is well formed; what is wrong is that
         // parent 999 matches no key.
         RunSql(path, "INSERT INTO keys(parent, name, class) VALUES(999, x'4100', x'')");
     },
     "no parent"},
    {"KeyNamesDifferingInCase",
     [](const std::string& path) {
         MakeRegistry(path);
         // The two names are A and a in UTF-16LE under one parent. They differ as bytes, so the
         // insert goes through, but a lookup that ignores case could not tell them apart.
         RunSql(path,
                "INSERT INTO keys(parent, name, class) VALUES(3, x'4100', x''), (3, x'6100', x'')");
     },
     "differ only in case"},
    {"KeyNameWithBackslash",
     [](const std::string& path) {
         MakeRegistry(path);
         // The name is A\B in UTF-16LE. The backslash separates the parts of a path, so no path
         // could name such a key.
         RunSql(path, "INSERT INTO keys(parent, name, class) VALUES(3, x'41005C004200', x'')");
     },
     "bad name"},
    {"ValueOfNoKey",
     [](const std::string& path) {
         MakeRegistry(path);
         // The first column is the id of the owning key, and 999 matches none. The name and the
         // data are empty.
         RunSql(path, "INSERT INTO vals VALUES(999, 1, x'', 1, x'')");
     },
     "has no key"},
};

class RefusedFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, IsRefusedWithAReasonAndLeftUntouched) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    GetParam().make(path);
    // Taken after the file is made and before Open, so the last comparison covers whatever Open
    // does to the main file, down to a changed header byte.
    const std::string before = ReadBytes(path);
    const auto opened = DeviceRegistry::Open(path);
    EXPECT_EQ(opened.registry, nullptr);
    EXPECT_EQ(opened.status, ERROR_BADDB);
    EXPECT_NE(opened.message.find(GetParam().messagePart), std::string::npos) << opened.message;
    // The message has to name the file as well as the reason, so that it is useful on its own.
    EXPECT_NE(opened.message.find(path), std::string::npos) << opened.message;
    EXPECT_EQ(ReadBytes(path), before);
}

// Names the tests after the what field instead of an index. GoogleTest wants these names unique
// and made of letters, digits and underscores, so a new case must keep to that.
INSTANTIATE_TEST_SUITE_P(Files, RefusedFile, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(EngineFiles, MissingFileIsCreatedOnlyWhenAskedAndLeavesNothingElse) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    // FileAccess::Change opens an existing file and does not create one; the default access
    // creates the file, but not the folders above it, hence the different status for the missing
    // folder.
    const auto refused = DeviceRegistry::Open(path, FileAccess::Change);
    EXPECT_EQ(refused.status, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(DeviceRegistry::Open(dir.File("no/such/folder.db")).status, ERROR_PATH_NOT_FOUND);
    {
        // This block closes the registry before the folder is listed. While it is open, SQLite's
        // log and index files may lie beside it.
        auto created = testing::OpenOrDie(path);
        ASSERT_TRUE(created);
        for (KeyHandle root :
             {kClassesRootHandle, kCurrentUserHandle, kLocalMachineHandle, kUsersHandle}) {
            EXPECT_EQ(SubkeyNames(*created, root), Names{});
            EXPECT_EQ(ValueNames(*created, root), Names{});
        }
    }
    std::vector<std::string> left;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        left.push_back(entry.path().filename().string());
    }
    // A directory iterator gives entries in no particular order, so the names are sorted before
    // they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"device.reg.db", "device.reg.db-gen"}));
}

class ReadOnlyFile : public ::testing::TestWithParam<mode_t> {};

// The folder is writable (0777) or not (0755): without it no side file of the log can be made.
TEST_P(ReadOnlyFile, ReadsAndRefusesEveryChange) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    // The registry is built and its bytes are read before the permissions are taken away; the
    // other way round, the set-up itself could be refused.
    MakeRegistry(path);
    const std::string before = ReadBytes(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(std::filesystem::path(path).parent_path().c_str(), GetParam()), 0);
    const std::string report = testing::RunInChild([&] {
        // Root is not bound by permission bits, so without this the writes could succeed. It
        // happens in the child because the test process still needs its own rights afterwards.
        testsupport::DropRoot();
        auto opened = DeviceRegistry::Open(path);
        if (!opened.registry) {
            return "open " + std::to_string(opened.status) + " " + opened.message;
        }
        DeviceRegistry& r = *opened.registry;
        KeyHandle data{};
        KeyHandle created{};
        std::string out = "values " + std::to_string(ValueNames(r, HKLM, u"Data").size());
        out += " open " + std::to_string(r.OpenKey(HKLM, u"Data", &data));
        out += " set " + std::to_string(SetString(r, data, u"vA", u"x"));
        out += " create " + std::to_string(r.CreateKey(HKLM, u"New", u"", &created, nullptr));
        out += " delete " + std::to_string(r.DeleteKey(HKLM, u"Data"));
        out += " deleteValue " + std::to_string(r.DeleteValue(data, u"v01"));
        // The batch changes nothing and its callback reports success, so the refusal must come
        // from RunBatch itself.
        out += " batch " + std::to_string(r.RunBatch([] { return ERROR_SUCCESS; }));
        return out;
    });
    // 19 is ERROR_WRITE_PROTECT. Reading all 64 values and opening the key still work, and only
    // the five changing calls are refused.
    EXPECT_EQ(report, "values 64 open 0 set 19 create 19 delete 19 deleteValue 19 batch 19");
    EXPECT_EQ(ReadBytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(Folders, ReadOnlyFile, ::testing::Values(0777, 0755));

TEST(EngineFiles, ChangeWaitingTooLongForAnotherWriterChangesNothing) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    auto writer = testing::OpenOrDie(path);
    auto blocked = testing::OpenOrDie(path);
    ASSERT_TRUE(writer && blocked);
    Status whileLocked = ERROR_SUCCESS;
    ASSERT_EQ(writer->RunBatch([&] {
        // Runs while the writer's batch is open and before it has written anything, so the batch
        // must hold the write lock from its start. Both registries are used by one thread: the
        // wait has to end by itself, since the writer cannot finish until this call returns. The
        // busy status is kept aside rather than returned, so that the batch still succeeds.
        whileLocked = SetString(*blocked, HKLM, u"Late", u"x");
        return SetString(*writer, HKLM, u"Holder", u"x");
    }),
              ERROR_SUCCESS);
    EXPECT_EQ(whileLocked, ERROR_BUSY);
    // The timed-out change must not turn up later, and the blocked registry must see what the
    // writer stored. The next call shows that it can write once the lock is free.
    EXPECT_EQ(ValueNames(*blocked, HKLM), Names{u"Holder"});
    EXPECT_EQ(SetString(*blocked, HKLM, u"Later", u"x"), ERROR_SUCCESS);
}

TEST(EngineFiles, WriteBeyondTheFileSizeLimitFailsWithNothingChanged) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    MakeRegistry(path);
    const std::string report = testing::RunInChild([&] {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the engine can report.
        signal(SIGXFSZ, SIG_IGN);
        auto registry = testing::OpenOrDie(path);
        if (!registry) {
            return std::string("open failed");
        }
        DeviceRegistry& r = *registry;
        // 256 KiB leaves room for the registry, whose values take about 64000 bytes, but not for a
        // value of 1 MiB. The limit is set after opening, so that opening is not what fails.
        const rlimit limit{256 * 1024, 256 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        KeyHandle data{};
        r.OpenKey(HKLM, u"Data", &data);
        const std::vector<std::uint8_t> big(1024 * 1024, 0x11);
        std::string out = "set " + std::to_string(r.SetValue(data, u"Big", 3, big.data(), 1 << 20));
        // Each round replaces vA with 64 KiB and adds a new value of 8 KiB. The new values alone
        // would come to 800 KiB after 100 rounds, well over the limit, so the batch fails either
        // inside the loop or when it is committed.
        out += " batch " + std::to_string(r.RunBatch([&] {
                   for (int i = 0; i < 100; ++i) {
                       const Status status = r.SetValue(data, u"vA", 3, big.data(), 64 * 1024);
                       const std::u16string name(1, static_cast<char16_t>(0x100 + i));
                       if (status != ERROR_SUCCESS ||
                           r.SetValue(data, name, 3, big.data(), 8192) != 0) {
                           return ERROR_SUCCESS;  // the engine still knows the batch failed
                       }
                   }
                   return ERROR_SUCCESS;
               }));
        // These reads come after both failures: 64 values and a vA of 1000 bytes show that the
        // single write and the whole batch were undone. The small write then shows that the
        // registry still works under the same limit.
        out += " values " + std::to_string(ValueNames(r, HKLM, u"Data").size());
        out += " vA " + std::to_string(ValueBytes(r, HKLM, u"Data", u"vA").size());
        out += " small " + std::to_string(SetString(r, data, u"Small", u"fits"));
        return out;
    });
    // 112 is ERROR_DISK_FULL. The batch reports it although its callback returned success.
    EXPECT_EQ(report, "set 112 batch 112 values 64 vA 1000 small 0");
    // Opened again outside the child, so the result comes from the file and not from the child's
    // memory. 64 old values and Small make 65, and Small comes first because names are listed
    // newest first.
    auto reopened = testing::OpenOrDie(path);
    ASSERT_TRUE(reopened);
    const Names values = ValueNames(*reopened, HKLM, u"Data");
    EXPECT_EQ(values.size(), 65u);
    EXPECT_EQ(values.front(), u"Small");
    EXPECT_EQ(ValueBytes(*reopened, HKLM, u"Data", u"vA"), std::string(1000, '\x5A'));
}

struct SideFileCase {
    const char* what;
    void (*spoil)(const std::string& sideFile);
};

// After Deleted and Replaced, a process that opened the side file earlier still refers to the old
// one, while a newcomer finds none or another at the path. The two cuts instead shorten the very
// file that is in use.
const SideFileCase kSpoiledSideFiles[] = {
    {"CutToNothing", [](const std::string& side) { std::filesystem::resize_file(side, 0); }},
    {"CutShort", [](const std::string& side) { std::filesystem::resize_file(side, 3); }},
    {"Deleted", [](const std::string& side) { std::filesystem::remove(side); }},
    {"Replaced",
     [](const std::string& side) {
         WriteBytes(side + ".other", std::string(8, '\x7F'));
         // Rename swaps the directory entry in one step, so the path leads to the new file while
         // anything opened earlier keeps the old one.
         std::filesystem::rename(side + ".other", side);
     }},
};

class SpoiledSideFile : public ::testing::TestWithParam<SideFileCase> {};

// The side file that tells readers of other processes' changes, spoilt by someone while the
// registry is open: nothing crashes, and changes are still seen (at worst a little late).
TEST_P(SpoiledSideFile, NeverCrashesAndChangesAreStillSeen) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    MakeRegistry(path);
    // Run in a child so that a crash ends the child and not the whole test program.
    const std::string report = testing::RunInChild([&] {
        auto reader = testing::OpenOrDie(path);
        auto writer = testing::OpenOrDie(path);
        if (!reader || !writer) {
            return std::string("open failed");
        }
        // Reading first makes sure that the reader has looked at HKLM before the side file is
        // spoilt. The count is 0 because MakeRegistry puts its values under Data.
        std::string out = "before " + std::to_string(ValueNames(*reader, HKLM).size());
        GetParam().spoil(path + "-gen");
        // Each process notices another's change within the side file's recheck interval.
        const auto seenWithin = [](DeviceRegistry& observer, const std::u16string& name) {
            // Polls every 20 ms for up to 3 seconds, which must stay longer than the recheck
            // interval. The steady clock keeps the deadline right if the system time is changed.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < until) {
                const Names names = ValueNames(observer, HKLM);
                if (std::find(names.begin(), names.end(), name) != names.end()) {
                    return std::string(" seen");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return std::string(" missed");
        };
        out += " set " + std::to_string(SetString(*writer, HKLM, u"first", u"x"));
        out += seenWithin(*reader, u"first");
        // A process that opens the registry now works with the side file as it is now.
        auto late = testing::OpenOrDie(path);
        if (!late) {
            return out + " late open failed";
        }
        // The change now comes from a registry opened after the spoiling, and both earlier ones
        // must notice it, even if they still use the old side file.
        out += " set " + std::to_string(SetString(*late, HKLM, u"second", u"x"));
        out += seenWithin(*reader, u"second");
        out += " writer" + seenWithin(*writer, u"second");
        return out;
    });
    EXPECT_EQ(report, "before 0 set 0 seen set 0 seen writer seen");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpoiledSideFile, ::testing::ValuesIn(kSpoiledSideFiles),
                         [](const auto& info) { return std::string(info.param.what); });

// A reader of the write-protected file leaves the log and its index behind; once the file may
// be written again, writers are not kept out by them.
TEST(EngineFiles, AFileMadeWritableAgainTakesChanges) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    MakeRegistry(path);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The open folder lets the user without root rights create the log's side files beside the
    // protected database.
    ASSERT_EQ(chmod(std::filesystem::path(path).parent_path().c_str(), 0777), 0);
    EXPECT_EQ(testing::RunInChild([&] {
                  testsupport::DropRoot();
                  auto opened = DeviceRegistry::Open(path);
                  return opened.registry
                             ? std::to_string(ValueNames(*opened.registry, HKLM, u"Data").size())
                             : opened.message;
              }),
              "64");
    // Write permission for everyone is needed because the second child has also given up root and
    // may not own the file.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(testing::RunInChild([&] {
                  testsupport::DropRoot();
                  auto opened = DeviceRegistry::Open(path);
                  if (!opened.registry) {
                      return opened.message;
                  }
                  return std::to_string(SetString(*opened.registry, HKLM, u"v", u"x"));
              }),
              "0");
    auto reopened = testing::OpenOrDie(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(ValueNames(*reopened, HKLM), Names{u"v"});
}

// Names that SQLite would read as a URI or as its in-memory database are files like any other.
TEST(EngineFiles, PathsAreOpenedExactlyAsGiven) {
    testing::ScratchDir dir;
    const std::string report = testing::RunInChild([&] {
        // The names must be relative: with a folder in front, they would no longer begin with
        // file: or be exactly :memory:. The working folder belongs to the process, hence the
        // child.
        if (chdir(dir.File("").c_str()) != 0) {
            return std::string("chdir failed");
        }
        std::string out;
        for (const char* name : {"file:a.db", ":memory:", "file:b.db?mode=memory"}) {
            {
                auto opened = DeviceRegistry::Open(name);
                if (!opened.registry) {
                    return out + name + " open failed: " + opened.message;
                }
                out += std::to_string(SetString(*opened.registry, HKLM, u"kept", u"x"));
            }
            // The first registry is closed by now, so an in-memory database would be gone, and
            // Change would not create a missing file. Finding the value therefore proves that it
            // was stored on disk.
            auto again = DeviceRegistry::Open(name, FileAccess::Change);
            out += again.registry ? std::to_string(ValueNames(*again.registry, HKLM).size()) : "!";
            out += " ";
        }
        return out;
    });
    // Each pair is the status 0 of the write and the count of 1 value found after reopening; a
    // failed reopening would give 0! instead.
    EXPECT_EQ(report, "01 01 01 ");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) {
        const std::string name = entry.path().filename().string();
        // Side files may stay behind, so they are left out and the database names alone are
        // compared. The question mark must be part of a file name and not start a list of options.
        if (!name.ends_with("-gen") && !name.ends_with("-wal") && !name.ends_with("-shm")) {
            files.push_back(name);
        }
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{":memory:", "file:a.db", "file:b.db?mode=memory"}));
}

// A copy is one whole state of the file that opens as a registry of its own; it never replaces a
// file, and waits for no transaction of its own caller.
TEST(EngineFiles, SaveCopyWritesOneWholeStateAndReplacesNothing) {
    testing::ScratchDir dir;
    const std::string path = dir.File("device.reg.db");
    auto registry = testing::OpenOrDie(path);
    ASSERT_TRUE(registry);
    ASSERT_EQ(SetString(*registry, HKLM, u"Kept", u"x"), ERROR_SUCCESS);
    const std::string copy = dir.File("file:copy.db");
    EXPECT_EQ(registry->SaveCopy(copy), ERROR_SUCCESS);
    // Made after the copy, so Later must be missing from it. The second SaveCopy to the same path
    // must fail, and the check of the copy's names below shows that it left the first copy alone.
    ASSERT_EQ(SetString(*registry, HKLM, u"Later", u"y"), ERROR_SUCCESS);
    EXPECT_NE(registry->SaveCopy(copy), ERROR_SUCCESS);
    // RunSnapshot passes back its callback's status, so this is the refusal by SaveCopy, which
    // must also leave no file behind.
    EXPECT_EQ(registry->RunSnapshot([&] { return registry->SaveCopy(dir.File("inner.db")); }),
              ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(std::filesystem::exists(dir.File("inner.db")));

    auto copied = testing::OpenOrDie(copy);
    ASSERT_TRUE(copied);
    EXPECT_EQ(ValueNames(*copied, HKLM), Names{u"Kept"});
    EXPECT_EQ(ValueBytes(*copied, HKLM, u"", u"Kept"), ValueBytes(*registry, HKLM, u"", u"Kept"));
    // Writing to the copy shows that it is a full registry, and the last check shows that Own did
    // not reach the source.
    EXPECT_EQ(SetString(*copied, HKLM, u"Own", u"z"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(*registry, HKLM), (Names{u"Later", u"Kept"}));
}

}  // namespace
}  // namespace zubrel::platform::registry
