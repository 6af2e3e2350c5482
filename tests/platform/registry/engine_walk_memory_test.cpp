// A walk over a registry too big to hold: the engine lets the keys it passed go and reads them
// again when needed, and every handle a caller holds keeps working across that.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::SetString;
using testing::SubkeyNames;
using testing::ValueBytes;
using Names = std::vector<std::u16string>;

constexpr KeyHandle HKLM = kLocalMachineHandle;
// HKLM\Big\A<i>\B<j>\C<k>, each from 0 to kFan - 1: more keys than a lazy image keeps, and a
// file too big to be read whole.
constexpr int kFan = 64;
constexpr std::uint32_t kBigKeys = 1 + kFan + kFan * kFan + kFan * kFan * kFan;

std::u16string Name(char letter, int number) {
    const std::string text = letter + std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

// Keys written straight into the file, in one transaction: far quicker than making them
// through the engine. Ids grow parents first, as the engine gives them.
class KeyRows {
  public:
    explicit KeyRows(const std::string& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_prepare_v2(m_db, "INSERT INTO keys(parent, name, class) VALUES(?, ?, x'')", -1,
                               &m_insert, nullptr),
            SQLITE_OK);
    }
    ~KeyRows() {
        sqlite3_finalize(m_insert);
        EXPECT_EQ(sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(m_db);
    }
    KeyRows(const KeyRows&) = delete;
    KeyRows& operator=(const KeyRows&) = delete;

    static constexpr std::int64_t kMachineRow = 3;

    std::int64_t Add(std::int64_t parent, const std::u16string& name) {
        sqlite3_bind_int64(m_insert, 1, parent);
        sqlite3_bind_blob(m_insert, 2, name.data(), static_cast<int>(name.size() * 2),
                          SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(m_insert), SQLITE_DONE);
        sqlite3_reset(m_insert);
        return sqlite3_last_insert_rowid(m_db);
    }

  private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

void WriteBigTree(const std::string& path) {
    KeyRows rows(path);
    const std::int64_t big = rows.Add(KeyRows::kMachineRow, u"Big");
    std::vector<std::int64_t> as;
    for (int a = 0; a < kFan; ++a) {
        as.push_back(rows.Add(big, Name('A', a)));
    }
    std::vector<std::int64_t> bs;
    for (int a = 0; a < kFan; ++a) {
        for (int b = 0; b < kFan; ++b) {
            bs.push_back(rows.Add(as[a], Name('B', b)));
        }
    }
    for (const std::int64_t b : bs) {
        for (int c = 0; c < kFan; ++c) {
            rows.Add(b, Name('C', c));
        }
    }
}

// HKLM\Wide\W<i>\X\Y for i below kWide: one level of more keys than a lazy image keeps, with
// keys two levels below each of them, in a file too big to be read whole.
constexpr int kWide = 70000;
constexpr std::uint32_t kWideTreeKeys = 1 + 3 * kWide;

void WriteWideTree(const std::string& path) {
    KeyRows rows(path);
    const std::int64_t wide = rows.Add(KeyRows::kMachineRow, u"Wide");
    std::vector<std::int64_t> ws;
    for (int w = 0; w < kWide; ++w) {
        ws.push_back(rows.Add(wide, Name('W', w)));
    }
    std::vector<std::int64_t> xs;
    for (const std::int64_t w : ws) {
        xs.push_back(rows.Add(w, u"X"));
    }
    for (const std::int64_t x : xs) {
        rows.Add(x, u"Y");
    }
}

// Opens every key below `key` by place, depth first, as the exporter and find do; counts them.
Status Walk(DeviceRegistry& registry, KeyHandle key, std::uint32_t* keys,
            const std::function<void()>& midway) {
    char16_t name[64];
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t units = 64;
        KeyHandle child{};
        const Status status = registry.OpenKeyAt(key, index, name, &units, &child);
        if (status == ERROR_NO_MORE_ITEMS) {
            return ERROR_SUCCESS;
        }
        if (status != ERROR_SUCCESS) {
            return status;
        }
        if (++*keys == kBigKeys / 2) {
            midway();
        }
        const Status below = Walk(registry, child, keys, midway);
        registry.CloseKey(child);
        if (below != ERROR_SUCCESS) {
            return below;
        }
    }
}

template <void (*kWrite)(const std::string&)>
class WrittenTree : public testing::RegistryFileTest {
  protected:
    void SetUp() override {
        testing::RegistryFileTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(kWrite(m_file.Path()));
        Reopen();
    }
};
using EngineWalkMemory = WrittenTree<WriteBigTree>;
using EngineWideWalk = WrittenTree<WriteWideTree>;

// Handles opened before a walk that let the image go, and one opened halfway, still name their
// keys: they read, they change, and another writer's changes are seen through them after.
TEST_F(EngineWalkMemory, HandlesKeptAcrossAWalkStayUsableAndSeeChanges) {
    DeviceRegistry& r = Registry();
    const KeyHandle early = Open(u"Big\\A0\\B0");
    const KeyHandle doomed = Open(u"Big\\A1\\B1\\C1");
    auto other = testing::OpenOrDie(m_file.Path());
    KeyHandle late{};
    std::uint32_t keys = 0;
    const auto midway = [&] {
        ASSERT_EQ(r.OpenKey(HKLM, u"Big\\A63\\B63", &late), ERROR_SUCCESS);
        ASSERT_EQ(other->DeleteKey(HKLM, u"Big\\A1\\B1\\C1"), ERROR_SUCCESS);
    };
    ASSERT_EQ(r.RunSnapshot([&] { return Walk(r, HKLM, &keys, midway); }), ERROR_SUCCESS);
    // The snapshot's walk saw the file as it was when it began.
    EXPECT_EQ(keys, kBigKeys);

    ASSERT_EQ(SetString(r, early, u"set", u"after"), ERROR_SUCCESS);
    const std::string set = ValueBytes(*other, HKLM, u"Big\\A0\\B0", u"set");
    EXPECT_EQ(set.rfind('!', 0), std::string::npos);
    EXPECT_EQ(ValueBytes(r, early, u"", u"set"), set);
    KeyInfo info;
    ASSERT_EQ(r.QueryInfoKey(late, nullptr, nullptr, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.subKeys, static_cast<std::uint32_t>(kFan));
    EXPECT_EQ(r.QueryInfoKey(doomed, nullptr, nullptr, &info), ERROR_KEY_DELETED);

    KeyHandle added{};
    ASSERT_EQ(other->CreateKey(HKLM, u"Big\\A63\\B63\\New", u"", &added, nullptr), ERROR_SUCCESS);
    other->CloseKey(added);
    ASSERT_EQ(r.QueryInfoKey(late, nullptr, nullptr, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.subKeys, static_cast<std::uint32_t>(kFan + 1));
    EXPECT_EQ(SubkeyNames(r, early).size(), static_cast<std::size_t>(kFan));
    EXPECT_EQ(SubkeyNames(r, HKLM, u"Big\\A1\\B1").size(), static_cast<std::size_t>(kFan - 1));
}

// Two walks one after the other, without a snapshot: each sees every key, the second the
// changes made between them.
TEST_F(EngineWalkMemory, WalkAfterAWalkSeesEveryKeyAndTheChangesBetween) {
    DeviceRegistry& r = Registry();
    std::uint32_t keys = 0;
    ASSERT_EQ(Walk(r, HKLM, &keys, [] {}), ERROR_SUCCESS);
    EXPECT_EQ(keys, kBigKeys);
    ASSERT_EQ(r.DeleteKey(HKLM, u"Big\\A2\\B2"), ERROR_SUCCESS);
    const KeyHandle made = Create(u"Big\\A0\\B0\\C0\\Deeper");
    r.CloseKey(made);
    keys = 0;
    ASSERT_EQ(Walk(r, HKLM, &keys, [] {}), ERROR_SUCCESS);
    EXPECT_EQ(keys, kBigKeys - (1 + kFan) + 1);
}

// A walk below a level bigger than the image keeps, as find and export make one in a snapshot:
// letting the image go reads that level back, so the walk must not let it go again at once
// below every key of the level (that made such a walk take time in the square of its size).
TEST_F(EngineWideWalk, WalkBelowALevelBiggerThanTheImageKeepsSeesEveryKey) {
    DeviceRegistry& r = Registry();
    std::uint32_t keys = 0;
    ASSERT_EQ(r.RunSnapshot([&] { return Walk(r, HKLM, &keys, [] {}); }), ERROR_SUCCESS);
    EXPECT_EQ(keys, kWideTreeKeys);
    EXPECT_EQ(SubkeyNames(r, HKLM, u"Wide\\W69999\\X"), Names{u"Y"});
}

}  // namespace
}  // namespace zubrel::platform::registry
