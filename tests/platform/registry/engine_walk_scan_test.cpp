// ScanForWalk: one pass over every row marks the keys a walk has to go into and those whose
// values it has to visit, and gives no marks for a file where the walk would meet damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::RunSql;
using testing::SetString;

// What Scan gives when its snapshot never ran.
constexpr Status kNotRun = 0xFFFFFFFFu;

class EngineWalkScan : public testing::RegistryFileTest {
  protected:
    void Make(std::u16string_view subpath) { Registry().CloseKey(Create(subpath)); }
    // The scan, in a snapshot of its own, for key names and value names that hold `text`.
    Status Scan(std::u16string_view text, WalkMarks& marks, std::size_t limit = 100) {
        const auto holds = [text](std::u16string_view name) {
            return name.find(text) != std::u16string_view::npos;
        };
        Status scanned = kNotRun;
        Registry().RunSnapshot([&] {
            const WalkTests tests{holds,
                                  [&](std::u16string_view name, std::uint32_t,
                                      std::span<const std::uint8_t>) { return holds(name); },
                                  text.size()};
            scanned = Registry().ScanForWalk(tests, limit, &marks);
            return ERROR_SUCCESS;
        });
        return scanned;
    }
    void Put(std::u16string_view subpath, std::u16string_view name, std::u16string_view text) {
        const KeyHandle key = Create(subpath);
        EXPECT_EQ(SetString(Registry(), key, name, text), ERROR_SUCCESS);
        Registry().CloseKey(key);
    }
    std::int64_t Id(KeyHandle key) {
        std::int64_t id = 0;
        EXPECT_EQ(Registry().KeyId(key, &id), ERROR_SUCCESS);
        return id;
    }
    std::int64_t Id(std::u16string_view subpath) {
        const KeyHandle key = Open(subpath);
        const std::int64_t id = Id(key);
        Registry().CloseKey(key);
        return id;
    }
};

TEST_F(EngineWalkScan, MarksWhereATestPassedAndEveryKeyAboveIt) {
    Make(u"A\\B\\C");
    Make(u"A\\hitKey\\Below");
    Make(u"E\\F");
    Put(u"A\\B\\C", u"hit", u"1");
    Put(u"E\\F", u"miss", u"hit");
    // Made after the keys beside them: their parents are no longer on the way down the scan
    // reads, and are looked up.
    Make(u"A\\B\\Late");
    Put(u"A\\B\\Late", u"a hit", u"");
    Make(u"E\\G");
    // Units that are neither NUL nor a backslash, though their bytes hold both.
    Make(u"E\\\u8000\uFFFF\u5C00\u0100\u005D\u00FF\u5C5Cxyz");
    ASSERT_EQ(SetString(Registry(), kCurrentUserHandle, u"hit on a root", u""), ERROR_SUCCESS);
    Reopen();

    WalkMarks marks;
    ASSERT_EQ(Scan(u"hit", marks), ERROR_SUCCESS);
    struct Expected {
        std::u16string subpath;
        bool leads;
        bool hasValue;
    };
    const Expected keys[] = {
        {u"A", true, false},         {u"A\\B", true, false},
        {u"A\\B\\C", true, true},    {u"A\\B\\Late", true, true},
        {u"A\\hitKey", true, false}, {u"A\\hitKey\\Below", false, false},
        {u"E", false, false},        {u"E\\F", false, false},
        {u"E\\G", false, false},
    };
    for (const Expected& key : keys) {
        const std::int64_t id = Id(key.subpath);
        EXPECT_EQ(marks.Leads(id), key.leads)
            << std::string(key.subpath.begin(), key.subpath.end());
        EXPECT_EQ(marks.HasValue(id), key.hasValue)
            << std::string(key.subpath.begin(), key.subpath.end());
    }
    EXPECT_TRUE(marks.HasValue(Id(kCurrentUserHandle)));
    EXPECT_FALSE(marks.HasValue(Id(kLocalMachineHandle)));
}

// Each row leaves a file that opens, but where a walk's reads of some key fail, or a key the
// scan cannot place.
struct Damage {
    const char* what;
    const char* sql;
};

void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.what;
}

class EngineWalkScanDamage : public EngineWalkScan, public ::testing::WithParamInterface<Damage> {};

TEST_P(EngineWalkScanDamage, GivesNoMarksWhereTheFileIsDamaged) {
    Make(u"A\\B\\C");
    Make(u"A\\Gone");
    Put(u"A\\B", u"Name", u"hit");
    Put(u"A\\B\\C", u"hit", u"");
    ASSERT_EQ(Registry().DeleteKey(kLocalMachineHandle, u"A\\Gone"), ERROR_SUCCESS);
    m_file.Close();
    RunSql(m_file.Path(), GetParam().sql);
    Reopen();

    WalkMarks marks;
    EXPECT_EQ(Scan(u"hit", marks), ERROR_BADDB);
    EXPECT_EQ(marks.Count(), 0u);
}

// Keys 5 A, 6 B, 7 C, 8 Gone (deleted); B holds "Name".
INSTANTIATE_TEST_SUITE_P(
    Rows, EngineWalkScanDamage,
    ::testing::Values(
        Damage{"a value name stored as text", "UPDATE vals SET name = 'Name' WHERE key = 6"},
        Damage{"two value names that differ only in case",
               "INSERT INTO vals VALUES(6, 99, CAST(x'4e0041004d004500' AS BLOB), 1, x'')"},
        // The first value row of a key and the ones after it are read by different paths.
        Damage{"a value numbered 0, first of its key",
               "INSERT INTO vals VALUES(6, 0, x'4100', 1, x'')"},
        Damage{"a value of a type past 32 bits, after another",
               "INSERT INTO vals VALUES(6, 99, x'4100', 4294967296, x'')"},
        Damage{"value data stored as text, after another",
               "INSERT INTO vals VALUES(6, 99, x'4100', 1, 'text')"},
        Damage{"value data past the limit, after another",
               "INSERT INTO vals VALUES(6, 99, x'4100', 3, zeroblob(1048577))"},
        Damage{"two key names that differ only in case",
               "INSERT INTO keys(parent, name, class) VALUES(6, x'6300', x'')"},
        Damage{"a key name with a backslash",
               "INSERT INTO keys(parent, name, class) VALUES(7, x'41005c004200', x'')"},
        Damage{"a long key name with a backslash early",
               "INSERT INTO keys(parent, name, class)"
               " VALUES(7, x'410042005c0043004400450046004700', x'')"},
        Damage{"a value name with a NUL",
               "UPDATE vals SET name = x'4e00610000006500780074006500'"
               " WHERE key = 6"},
        Damage{"a key below a key that is not there",
               "INSERT INTO keys(parent, name, class) VALUES(8, x'4100', x'')"},
        Damage{"a class of half a unit", "UPDATE keys SET class = x'41' WHERE id = 7"}),
    [](const ::testing::TestParamInfo<Damage>& info) {
        std::string name;
        for (const char c : std::string_view(info.param.what)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(EngineWalkScan, MoreMarksThanTheLimitGiveNone) {
    Make(u"hit1");
    Make(u"hit2");
    WalkMarks marks;
    EXPECT_EQ(Scan(u"hit", marks, 1), ERROR_MORE_DATA);
    EXPECT_EQ(marks.Count(), 0u);
    EXPECT_EQ(Scan(u"hit", marks, 2), ERROR_SUCCESS);
    EXPECT_EQ(marks.Count(), 2u);
}

TEST_F(EngineWalkScan, RunsOnlyInsideASnapshot) {
    WalkMarks marks;
    EXPECT_EQ(Registry().ScanForWalk({}, 10, &marks), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Registry().RunBatch([&] { return Registry().ScanForWalk({}, 10, &marks); }),
              ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace zubrel::platform::registry
