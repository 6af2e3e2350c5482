// Keys read from the file a level at a time when first needed: after a reopen only the roots and
// their children are in memory, and every other level comes from the file when a call needs it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::CreatePath;
using testing::RunSql;
using testing::SetString;
using testing::SubkeyNames;
using testing::ValueNames;
using Names = std::vector<std::u16string>;

constexpr KeyHandle HKLM = kLocalMachineHandle;

std::int64_t CountParentIndexes(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    std::int64_t count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index'", -1,
                           &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
        count = sqlite3_column_int64(query, 0);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return count;
}

// "L0\L1\...\L<n-1>"
std::u16string Chain(int levels) {
    std::u16string path;
    for (int level = 0; level < levels; ++level) {
        const std::string name = "L" + std::to_string(level);
        path += (level == 0 ? u"" : u"\\") + std::u16string(name.begin(), name.end());
    }
    return path;
}

std::u16string Numbered(const char* stem, int number) {
    const std::string text = stem + std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

// Every key below `key` as a path under `prefix`, in the order a walk opens them by place.
void WalkPaths(DeviceRegistry& registry, KeyHandle key, const std::u16string& prefix, Names& out) {
    char16_t name[kEngineMaxNameUnits + 1];
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t units = kEngineMaxNameUnits + 1;
        KeyHandle child{};
        const Status status = registry.OpenKeyAt(key, index, name, &units, &child);
        if (status != ERROR_SUCCESS) {
            if (status != ERROR_NO_MORE_ITEMS) {
                out.push_back(prefix + u"!" + Numbered("", static_cast<int>(status)));
            }
            return;
        }
        const std::u16string path = prefix + u"\\" + std::u16string(name, units);
        out.push_back(path);
        WalkPaths(registry, child, path, out);
        registry.CloseKey(child);
    }
}

// Damages the file: under every key named `nameHex` (its stored UTF-16 bytes, in hex), two
// subkeys whose names differ only in case.
void AddCaseTwinsUnder(const std::string& path, const std::string& nameHex) {
    const std::string sql =
        "INSERT INTO keys(parent, name, class) SELECT id, x'4100', x'' FROM keys WHERE name = x'" +
        nameHex + "';INSERT INTO keys(parent, name, class) SELECT id, x'6100', x'' FROM keys" +
        " WHERE name = x'" + nameHex + "';";
    RunSql(path, sql.c_str());
}

class EngineLazyKeys : public testing::RegistryFileTest {};

// A level read also takes the keys below whose ids lie among the level's, as far as a bound of
// rows goes, and looks up the rest: a walk sees the same tree whatever order the keys were made
// in, past the bound, with keys made later under old parents, and after a reload that read
// only the keys on the way to a held one.
TEST_F(EngineLazyKeys, WalkSeesEveryKeyWhateverOrderTheyWereMadeIn) {
    DeviceRegistry& r = Registry();
    ASSERT_EQ(r.RunBatch([&] {
        Status status = ERROR_SUCCESS;
        const auto add = [&](const std::u16string& path) {
            if (status == ERROR_SUCCESS) {
                status = CreatePath(r, HKLM, path);
            }
        };
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 4; ++b) {
                add(u"Tree\\" + Numbered("A", a) + u"\\" + Numbered("B", b) + u"\\C");
            }
        }
        // More leaves in one level than one range of rows takes.
        for (int n = 0; n < 1500; ++n) {
            add(u"Tree\\Big\\" + Numbered("N", n));
        }
        for (int z = 0; z < 3; ++z) {
            add(u"Tree\\" + Numbered("Z", z) + u"\\Leaf");
        }
        for (const int n : {0, 700, 1499}) {
            add(u"Tree\\Big\\" + Numbered("N", n) + u"\\Later");
        }
        add(u"Tree\\A0\\Late");
        add(u"Tree\\A0\\B0\\C\\Late\\Deeper");
        return status;
    }),
              ERROR_SUCCESS);
    Names made;
    WalkPaths(r, Open(u"Tree"), u"", made);
    ASSERT_EQ(made.size(), 3 * (1 + 4 * 2) + 1 + 1500 + 3 * 2 + 3 + 1 + 2u);
    Reopen();
    Names read;
    WalkPaths(Registry(), Open(u"Tree"), u"", read);
    EXPECT_EQ(read, made);

    // After another process's change a held key is found again through the keys on its way
    // alone; the walk then reads the levels around them in pieces.
    const KeyHandle held = Open(u"Tree\\A1\\B2\\C");
    const std::string report = testing::RunInChild([&] {
        auto other = testing::OpenOrDie(m_file.Path());
        const bool done = other && CreatePath(*other, HKLM, u"Elsewhere") == ERROR_SUCCESS;
        return std::string(done ? "done" : "failed");
    });
    ASSERT_EQ(report, "done");
    EXPECT_EQ(SubkeyNames(Registry(), held), Names{});
    read.clear();
    WalkPaths(Registry(), Open(u"Tree"), u"", read);
    EXPECT_EQ(read, made);
}

// Damage below a level's keys, among their ids, leaves that level readable: the damage is told
// when the damaged key's own level is read.
TEST_F(EngineLazyKeys, DamageBelowALevelIsToldByItsOwnLevelOnly) {
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"K\\S1\\T"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"K\\S2"), ERROR_SUCCESS);
    m_file.Close();
    // Two names of T's that differ only in case.
    AddCaseTwinsUnder(m_file.Path(), "5400");
    Reopen();
    DeviceRegistry& r = Registry();
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K\\S1"), Names{u"T"});
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K\\S2"), Names{});
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K\\S1\\T"), Names{u"!1009"});
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K"), (Names{u"S2", u"S1"}));
}

// A writer that leaves the change counter alone replaces a key whose children were never read:
// they are read from the file's new state, never looked up under the old key's row.
TEST_F(EngineLazyKeys, LevelFirstReadAfterAnotherWriterReplacedItsKeyIsTheNewOne) {
    // B and D made after Z, A's sibling: reading A's level then takes nothing below them.
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"A"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"Z"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"A\\B\\C"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"A\\D\\E"), ERROR_SUCCESS);
    Reopen();
    DeviceRegistry& r = Registry();
    ASSERT_EQ(SubkeyNames(r, HKLM, u"A"), (Names{u"D", u"B"}));
    const KeyHandle oldB = Open(u"A\\B");
    RunSql(m_file.Path(),
           "DELETE FROM keys WHERE name IN (x'4200', x'4300');"
           "INSERT INTO keys(parent, name, class) SELECT id, x'4200', x'' FROM keys"
           " WHERE name = x'4100';"
           "INSERT INTO keys(parent, name, class) SELECT max(id), x'5800', x'' FROM keys;");
    char16_t name[8];
    std::uint32_t units = 8;
    EXPECT_EQ(r.EnumKey(oldB, 0, name, &units, nullptr, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(SubkeyNames(r, HKLM, u"A\\B"), Names{u"X"});
    EXPECT_EQ(SubkeyNames(r, HKLM, u"A\\D"), Names{u"E"});
}

// After another process's change the tree is read again from the roots; a handle to a deep key
// finds its key through its ancestors, and one whose key went says so.
TEST_F(EngineLazyKeys, HandleToADeepKeyFindsItAfterAReload) {
    const std::u16string deep = Chain(40);
    ASSERT_EQ(CreatePath(Registry(), HKLM, deep + u"\\Leaf"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, Chain(30) + u"\\Gone\\Below"), ERROR_SUCCESS);
    Reopen();
    DeviceRegistry& r = Registry();
    const KeyHandle kept = Open(deep);
    const KeyHandle gone = Open(Chain(30) + u"\\Gone\\Below");
    ASSERT_EQ(SetString(r, kept, u"V", u"before"), ERROR_SUCCESS);
    const std::string report = testing::RunInChild([&] {
        auto other = testing::OpenOrDie(m_file.Path());
        const bool done = other && CreatePath(*other, HKLM, deep + u"\\New") == ERROR_SUCCESS &&
                          other->DeleteKey(HKLM, Chain(30) + u"\\Gone") == ERROR_SUCCESS;
        return std::string(done ? "done" : "failed");
    });
    ASSERT_EQ(report, "done");
    EXPECT_EQ(ValueNames(r, kept), Names{u"V"});
    EXPECT_EQ(SubkeyNames(r, kept), (Names{u"New", u"Leaf"}));
    EXPECT_EQ(SetString(r, gone, u"V", u"x"), ERROR_KEY_DELETED);
    EXPECT_EQ(SubkeyNames(r, HKLM, Chain(31)), Names{u"L31"});
}

// A visit of a deep key's values, as the first call after another process's change, finds the
// key through its ancestors too.
TEST_F(EngineLazyKeys, ValueVisitOfADeepKeyAfterAReloadFindsIt) {
    const std::u16string deep = Chain(40);
    ASSERT_EQ(CreatePath(Registry(), HKLM, deep), ERROR_SUCCESS);
    Reopen();
    DeviceRegistry& r = Registry();
    const KeyHandle kept = Open(deep);
    ASSERT_EQ(SetString(r, kept, u"V", u"before"), ERROR_SUCCESS);
    const std::string report = testing::RunInChild([&] {
        auto other = testing::OpenOrDie(m_file.Path());
        const bool done = other && CreatePath(*other, HKLM, u"Elsewhere") == ERROR_SUCCESS;
        return std::string(done ? "done" : "failed");
    });
    ASSERT_EQ(report, "done");
    Names visited;
    EXPECT_EQ(r.VisitValues(kept,
                            [&](std::u16string_view name, std::uint32_t, auto) {
                                visited.emplace_back(name);
                                return ERROR_SUCCESS;
                            }),
              ERROR_SUCCESS);
    EXPECT_EQ(visited, Names{u"V"});
}

// Damage below the first level is found when its level is read: that call fails, with nothing
// of the level kept, and the keys around it stay usable.
TEST_F(EngineLazyKeys, DamagedLevelIsReportedWhenReadAndSpoilsNoOther) {
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"K\\Sub"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"K\\Fine\\Child"), ERROR_SUCCESS);
    m_file.Close();
    // Two names of one key may not differ only in case.
    AddCaseTwinsUnder(m_file.Path(), "530075006200");
    Reopen();
    DeviceRegistry& r = Registry();
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K\\Sub"), Names{u"!1009"});
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K\\Sub"), Names{u"!1009"});
    EXPECT_EQ(CreatePath(r, HKLM, u"K\\Sub\\New"), ERROR_BADDB);
    EXPECT_EQ(r.DeleteKey(HKLM, u"K\\Sub"), ERROR_BADDB);
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K\\Fine"), Names{u"Child"});
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K"), (Names{u"Fine", u"Sub"}));
    ASSERT_EQ(CreatePath(r, HKLM, u"K\\Fine\\More"), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K\\Fine"), (Names{u"More", u"Child"}));
}

// A walk down more levels than are read one at a time: the rest is read whole on the way, and
// the walk sees every key as it is, handles and changes made during the walk included.
TEST_F(EngineLazyKeys, WalkPastManyLevelsSeesEveryKey) {
    constexpr int kLevels = 150;
    ASSERT_EQ(CreatePath(Registry(), HKLM, Chain(kLevels)), ERROR_SUCCESS);
    for (int level = 1; level <= kLevels; ++level) {
        ASSERT_EQ(CreatePath(Registry(), HKLM, Chain(level) + u"\\Side"), ERROR_SUCCESS);
    }
    Reopen();
    DeviceRegistry& r = Registry();
    const KeyHandle top = Open(Chain(1));
    for (int level = 1; level < kLevels; ++level) {
        const std::string next = "L" + std::to_string(level);
        ASSERT_EQ(SubkeyNames(r, HKLM, Chain(level)),
                  (Names{u"Side", std::u16string(next.begin(), next.end())}))
            << level;
        if (level == kLevels / 2) {
            ASSERT_EQ(CreatePath(r, HKLM, Chain(level) + u"\\Added"), ERROR_SUCCESS);
        }
    }
    EXPECT_EQ(SubkeyNames(r, HKLM, Chain(kLevels)), Names{u"Side"});
    EXPECT_EQ(SubkeyNames(r, top), (Names{u"Side", u"L1"}));
    EXPECT_EQ(SubkeyNames(r, HKLM, Chain(kLevels / 2)), (Names{u"Added", u"Side", u"L75"}));
}

// A key whose parent row is gone is reached by no level; a whole read finds it: the call that
// needed the whole read says the file is damaged, and the calls after it go on as before.
TEST_F(EngineLazyKeys, KeyWithoutParentIsReportedOnceByTheWholeRead) {
    constexpr int kLevels = 150;
    ASSERT_EQ(CreatePath(Registry(), HKLM, Chain(kLevels)), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"Lost\\Orphan"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"Last"), ERROR_SUCCESS);
    m_file.Close();
    RunSql(m_file.Path(), "DELETE FROM keys WHERE name = x'4c006f0073007400'");
    Reopen();
    DeviceRegistry& r = Registry();
    int damaged = 0;
    for (int level = 1; level < kLevels; ++level) {
        const std::string next = "L" + std::to_string(level);
        Names names = SubkeyNames(r, HKLM, Chain(level));
        if (std::find(names.begin(), names.end(), u"!1009") != names.end()) {
            ++damaged;
            names = SubkeyNames(r, HKLM, Chain(level));
        }
        ASSERT_EQ(names, Names{std::u16string(next.begin(), next.end())}) << level;
    }
    EXPECT_EQ(damaged, 1);
    EXPECT_EQ(SubkeyNames(r, HKLM), (Names{u"Last", u"L0"}));
}

// A file made before the index on parents is read whole at open, every row checked; opened
// writable it gets the index, so that later opens read it a level at a time.
TEST_F(EngineLazyKeys, FileWithoutTheParentIndexIsReadWholeAndGetsItWhenWritable) {
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"A\\B"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"Lost\\Orphan"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(Registry(), HKLM, u"Z"), ERROR_SUCCESS);
    m_file.Close();
    RunSql(m_file.Path(),
           "DROP INDEX keys_parent; DELETE FROM keys WHERE name = x'4c006f0073007400'");
    ASSERT_EQ(CountParentIndexes(m_file.Path()), 0);
    ASSERT_EQ(chmod(m_file.Path().c_str(), 0444), 0);
    ASSERT_EQ(chmod(std::filesystem::path(m_file.Path()).parent_path().c_str(), 0755), 0);
    const std::string readOnly = testing::RunInChild([&] {
        testsupport::DropRoot();
        const auto opened = DeviceRegistry::Open(m_file.Path());
        return opened.registry == nullptr && opened.message.find("no parent") != std::string::npos
                   ? std::string("refused")
                   : "opened: " + opened.message;
    });
    EXPECT_EQ(readOnly, "refused");
    EXPECT_EQ(CountParentIndexes(m_file.Path()), 0);

    ASSERT_EQ(chmod(m_file.Path().c_str(), 0644), 0);
    RunSql(m_file.Path(), "DELETE FROM keys WHERE name = x'4f0072007000680061006e00'");
    Reopen();
    EXPECT_EQ(SubkeyNames(Registry(), HKLM, u"A"), Names{u"B"});
    EXPECT_EQ(CountParentIndexes(m_file.Path()), 1);
    Reopen();
    EXPECT_EQ(SubkeyNames(Registry(), HKLM), (Names{u"Z", u"A"}));
    EXPECT_EQ(SubkeyNames(Registry(), HKLM, u"A"), Names{u"B"});
}

}  // namespace
}  // namespace zubrel::platform::registry
