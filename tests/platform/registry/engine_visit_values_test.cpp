// VisitValues: every value of a key handed over whole, newest first, from the file when the
// engine does not hold them and from memory when it does, with the same checks and errors.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::RunSql;
using testing::SetString;

// Checks VisitValues by comparing what it hands to a visitor with what EnumValue reads one by one.
// Tests call Reopen to make the engine start from the file again, and leave it out where the
// values should come from memory; handles are opened anew after it. Changes by another process
// come from a child that opens the same file, and damaged rows are put in with plain SQL while the
// registry is closed. The visitor's own status matters throughout, since a failure ends the visit
// and becomes its result.
constexpr KeyHandle HKLM = kLocalMachineHandle;

// Owns copies of the name and data, so that a result outlives the callback that was given views of
// them. The defaulted comparison covers all three fields, so comparing two vectors checks the
// order as well as the contents.
struct Seen {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const Seen&) const = default;
};

// What VisitValues hands over, and its status.
struct Visit {
    // Values handed over before an error stay in the list, so a test that cares about failure has
    // to look at the status too.
    Status status = ERROR_SUCCESS;
    std::vector<Seen> values;
};

Visit VisitAll(DeviceRegistry& registry, KeyHandle key) {
    Visit visit;
    // The visitor below reports success for each value, so an error here comes from the engine.
    visit.status = registry.VisitValues(
        key, [&](std::u16string_view name, std::uint32_t type, std::span<const std::uint8_t> data) {
            visit.values.push_back({std::u16string(name), type, {data.begin(), data.end()}});
            return ERROR_SUCCESS;
        });
    return visit;
}

// The same values read one by one with EnumValue.
std::vector<Seen> EnumerateAll(DeviceRegistry& registry, KeyHandle key) {
    std::vector<Seen> values;
    // The extra unit leaves room for the terminating NUL behind a name of the greatest length.
    std::vector<char16_t> name(kEngineMaxNameUnits + 1);
    std::vector<std::uint8_t> data(kEngineMaxDataBytes);
    for (std::uint32_t index = 0;; ++index) {
        // EnumValue takes the capacity in these two variables and leaves the length in them, so
        // both must be set again for each value, or a short name would shrink the buffer for the
        // next one.
        auto units = static_cast<std::uint32_t>(name.size());
        auto bytes = static_cast<std::uint32_t>(data.size());
        std::uint32_t type = 0;
        // The end of the list and a real error look the same here: both return what was read so
        // far. Tests that use the result as a reference therefore check its size somewhere, or an
        // early error could pass as a short list.
        if (registry.EnumValue(key, index, name.data(), &units, &type, data.data(), &bytes) !=
            ERROR_SUCCESS) {
            return values;
        }
        values.push_back({std::u16string(name.data(), units), type,
                          std::vector<std::uint8_t>(data.begin(), data.begin() + bytes)});
    }
}

class EngineVisitValues : public testing::RegistryFileTest {};

TEST_F(EngineVisitValues, GivesEveryValueWholeNewestFirstFromTheFileAndFromMemoryAlike) {
    Create(u"Empty");
    const KeyHandle made = Create(u"K");
    // A long name, 70000 bytes of data, an empty name and empty data: a value that was cut, or an
    // empty one that was skipped, would show in the comparison.
    const std::u16string longName(300, u'n');
    const std::vector<std::uint8_t> big(70000, 0xAB);
    ASSERT_EQ(SetString(Registry(), made, u"first", u"1"), ERROR_SUCCESS);
    ASSERT_EQ(Registry().SetValue(made, longName, 3, big.data(), 70000), ERROR_SUCCESS);
    ASSERT_EQ(Registry().SetValue(made, u"", 4, nullptr, 0), ERROR_SUCCESS);
    // A replaced value keeps its place.
    ASSERT_EQ(SetString(Registry(), made, u"FIRST", u"again"), ERROR_SUCCESS);
    // The order is the empty name, the long name, then first. Setting FIRST found the value
    // regardless of case and replaced its data, but it kept the old spelling and its place as the
    // oldest.
    const std::vector<Seen> expected = EnumerateAll(Registry(), made);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[0].name, u"");
    EXPECT_EQ(expected[1].data, big);
    EXPECT_EQ(expected[2].name, u"first");
    const Visit inMemory = VisitAll(Registry(), made);
    EXPECT_EQ(inMemory.status, ERROR_SUCCESS);
    EXPECT_EQ(inMemory.values, expected);

    // Drops what the engine held, so the next visit is the first to ask for these values and must
    // read them from the file.
    Reopen();
    const KeyHandle key = Open(u"K");
    const Visit fromFile = VisitAll(Registry(), key);
    EXPECT_EQ(fromFile.status, ERROR_SUCCESS);
    EXPECT_EQ(fromFile.values, expected);
    // Inside a snapshot, and for a key without values.
    Reopen();
    // The registry was reopened again because the visit before may have left the values in memory,
    // and the snapshot should also start from the file.
    EXPECT_EQ(Registry().RunSnapshot([&] {
        EXPECT_EQ(VisitAll(Registry(), Open(u"K")).values, expected);
        const Visit none = VisitAll(Registry(), Open(u"Empty"));
        EXPECT_EQ(none.status, ERROR_SUCCESS);
        EXPECT_TRUE(none.values.empty());
        return ERROR_SUCCESS;
    }),
              ERROR_SUCCESS);
    // Reading one by one after the visit must still give the same list, so the visit left the
    // engine's view of the key intact.
    EXPECT_EQ(EnumerateAll(Registry(), Open(u"K")), expected);
}

TEST_F(EngineVisitValues, SeesABatchsOwnChangesAndOtherProcessesChangesMadeBefore) {
    const KeyHandle made = Create(u"K");
    ASSERT_EQ(SetString(Registry(), made, u"A", u"a"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(Registry(), made, u"B", u"b"), ERROR_SUCCESS);
    Create(u"Untouched");
    Reopen();
    // The handle is opened before the other process changes the key, so the visit must notice the
    // change through a handle that already exists.
    const KeyHandle key = Open(u"K");
    const std::string report = testing::RunInChild([&] {
        auto other = testing::OpenOrDie(m_file.Path());
        KeyHandle changed{};
        // The chain stops at the first failing step, and the report then says failed, so the visit
        // is not judged on changes that were never made.
        const bool done = other && other->OpenKey(HKLM, u"K", &changed) == ERROR_SUCCESS &&
                          other->DeleteValue(changed, u"A") == ERROR_SUCCESS &&
                          SetString(*other, changed, u"C", u"c") == ERROR_SUCCESS;
        return std::string(done ? "done" : "failed");
    });
    ASSERT_EQ(report, "done");
    const Visit afterOther = VisitAll(Registry(), key);
    // A was deleted and C added, which leaves C and B, newest first.
    ASSERT_EQ(afterOther.values.size(), 2u);
    EXPECT_EQ(afterOther.values[0].name, u"C");
    EXPECT_EQ(afterOther.values[1].name, u"B");

    Reopen();
    // After the reopening, K is first read inside the batch. D joins C and B, so the visit must
    // find 3 values although nothing is committed yet.
    EXPECT_EQ(Registry().RunBatch([&] {
        const KeyHandle inBatch = Open(u"K");
        EXPECT_EQ(SetString(Registry(), inBatch, u"D", u"d"), ERROR_SUCCESS);
        const Visit changed = VisitAll(Registry(), inBatch);
        EXPECT_EQ(changed.status, ERROR_SUCCESS);
        EXPECT_EQ(changed.values.size(), 3u);
        // Not even a batch may change the registry from inside a visit.
        EXPECT_EQ(Registry().VisitValues(
                      inBatch,
                      [&](std::u16string_view, std::uint32_t, std::span<const std::uint8_t>) {
                          return SetString(Registry(), inBatch, u"E", u"e");
                      }),
                  ERROR_INVALID_PARAMETER);
        // A key that the batch has not changed must be readable as well, here one without values.
        EXPECT_EQ(VisitAll(Registry(), Open(u"Untouched")).status, ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }),
              ERROR_SUCCESS);
}

// A walk inside a snapshot reads the values of keys visited from newer to older in one pass
// over the file; visits in any other order, repeated, cut short by the visitor or without values
// must find the same values, and a later snapshot must see what another process changed.
TEST_F(EngineVisitValues, VisitsInAnyOrderInsideOneSnapshotGiveEachKeysOwnValues) {
    constexpr int kKeys = 12;
    for (int k = 0; k < kKeys; ++k) {
        const KeyHandle key = Create(u"K" + std::u16string(1, static_cast<char16_t>(u'a' + k)));
        // Keys 3, 4 and 9 have none; the others have k % 4 + 1.
        for (int v = 0; k != 3 && k != 4 && k != 9 && v <= k % 4; ++v) {
            const std::u16string name(1, static_cast<char16_t>(u'A' + v));
            // The keys share the value names but not the data: B of key 2 is B and three x, B of
            // key 5 is B and six. Values taken from the wrong key would therefore not match.
            ASSERT_EQ(SetString(Registry(), key, name, name + std::u16string(k + 1, u'x')),
                      ERROR_SUCCESS);
        }
    }
    const auto keyName = [](int k) {
        return u"K" + std::u16string(1, static_cast<char16_t>(u'a' + k));
    };
    std::vector<std::vector<Seen>> expected;
    for (int k = 0; k < kKeys; ++k) {
        // The reference lists are read while the registry that created the keys is still open,
        // before the first reopening.
        expected.push_back(EnumerateAll(Registry(), Open(keyName(k))));
    }
    // Guards the reference itself: if EnumValue failed, the lists would be short and the
    // comparisons below would mean little.
    ASSERT_EQ(expected[2].size(), 3u);
    const std::vector<std::vector<int>> orders = {
        {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},  // newest first, as a loaded tree lists them
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
        {7, 7, 2, 9, 10, 4, 4, 3, 1, 11, 0, 6, 8, 5, 8},
        {10, 5, 11, 8, 6, 3, 0},
        // A parent, then up into its children, then down to the parent's sibling.
        {8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1}};
    for (const std::vector<int>& order : orders) {
        // Each order starts with a fresh registry, so values loaded during the previous order
        // cannot hide a mistake in reading the file.
        Reopen();
        std::vector<KeyHandle> keys;
        for (int k = 0; k < kKeys; ++k) {
            keys.push_back(Open(keyName(k)));
        }
        EXPECT_EQ(Registry().RunSnapshot([&] {
            for (const int k : order) {
                const Visit visit = VisitAll(Registry(), keys[k]);
                EXPECT_EQ(visit.status, ERROR_SUCCESS);
                EXPECT_EQ(visit.values, expected[k]) << "key " << k;
            }
            // Cut short after one value, then the next key down and the same key again.
            int calls = 0;
            // Key 6 has 6 % 4 + 1 = 3 values, so stopping after one leaves two unread. Those must
            // not turn up in the visit to key 5, nor be missing when key 6 is visited again.
            EXPECT_EQ(Registry().VisitValues(
                          keys[6],
                          [&](std::u16string_view, std::uint32_t, std::span<const std::uint8_t>) {
                              ++calls;
                              return ERROR_WRITE_FAULT;
                          }),
                      ERROR_WRITE_FAULT);
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(VisitAll(Registry(), keys[5]).values, expected[5]);
            EXPECT_EQ(VisitAll(Registry(), keys[6]).values, expected[6]);
            return ERROR_SUCCESS;
        }),
                  ERROR_SUCCESS);
    }
    const std::string report = testing::RunInChild([&] {
        auto other = testing::OpenOrDie(m_file.Path());
        KeyHandle changed{};
        const bool done = other && other->OpenKey(HKLM, keyName(5), &changed) == ERROR_SUCCESS &&
                          SetString(*other, changed, u"New", u"n") == ERROR_SUCCESS;
        return std::string(done ? "done" : "failed");
    });
    ASSERT_EQ(report, "done");
    // The registry is not reopened here, so what it read in the earlier snapshots must not hide
    // the other process's change.
    const KeyHandle five = Open(keyName(5));
    const KeyHandle six = Open(keyName(6));
    EXPECT_EQ(Registry().RunSnapshot([&] {
        // Key 6 is visited before key 5, from newer to older, which is the order that one pass
        // over the file serves. Key 5 had 2 values and now has 3, with New in front as the newest.
        EXPECT_EQ(VisitAll(Registry(), six).values, expected[6]);
        const Visit changed = VisitAll(Registry(), five);
        EXPECT_EQ(changed.values.size(), expected[5].size() + 1);
        EXPECT_EQ(changed.values.front().name, u"New");
        return ERROR_SUCCESS;
    }),
              ERROR_SUCCESS);
}

// The visitor's failure ends the visit; it may read the registry but not change it, nor visit
// again from inside.
TEST_F(EngineVisitValues, VisitorStopsReadsButChangesNothing) {
    const KeyHandle made = Create(u"K");
    for (const char16_t* name : {u"A", u"B", u"C"}) {
        ASSERT_EQ(SetString(Registry(), made, name, name), ERROR_SUCCESS);
    }
    const KeyHandle otherKey = Create(u"Other");
    ASSERT_EQ(SetString(Registry(), otherKey, u"O", u"o"), ERROR_SUCCESS);
    // The first round uses the registry that created the values, the second one that has just been
    // opened, so the rules are checked for both ways of getting the values.
    for (const bool fresh : {false, true}) {
        if (fresh) {
            Reopen();
        }
        // Taken after the possible reopening, as are the key handles, so that none of them belongs
        // to the registry of the round before.
        DeviceRegistry& r = Registry();
        const KeyHandle key = Open(u"K");
        const KeyHandle other = Open(u"Other");
        int calls = 0;
        EXPECT_EQ(
            r.VisitValues(key,
                          [&](std::u16string_view, std::uint32_t, std::span<const std::uint8_t>) {
                              // Fails at the second of three values; a count of 2 then shows that
                              // the third was not handed over.
                              return ++calls == 2 ? ERROR_WRITE_FAULT : ERROR_SUCCESS;
                          }),
            ERROR_WRITE_FAULT);
        EXPECT_EQ(calls, 2);
        calls = 0;
        EXPECT_EQ(
            r.VisitValues(key,
                          [&](std::u16string_view, std::uint32_t, std::span<const std::uint8_t>) {
                              ++calls;
                              // Runs for each of the three values: reading another key works,
                              // while changing it or starting a second visit is refused. The
                              // visitor still returns success, so these refusals do not end the
                              // outer visit.
                              EXPECT_EQ(testing::ValueNames(r, HKLM, u"Other"),
                                        std::vector<std::u16string>{u"O"});
                              EXPECT_EQ(SetString(r, other, u"New", u"x"), ERROR_INVALID_PARAMETER);
                              EXPECT_EQ(VisitAll(r, other).status, ERROR_INVALID_PARAMETER);
                              return ERROR_SUCCESS;
                          }),
            ERROR_SUCCESS)
            << fresh;
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(testing::ValueNames(r, HKLM, u"Other"), std::vector<std::u16string>{u"O"});
        // Everything works again afterwards.
        EXPECT_EQ(SetString(r, other, u"New", u"x"), ERROR_SUCCESS);
        // Takes New away again, so that the second round also starts with O as the one value of
        // Other.
        EXPECT_EQ(r.DeleteValue(other, u"New"), ERROR_SUCCESS);
        EXPECT_EQ(VisitAll(r, key).values.size(), 3u);
    }
}

TEST_F(EngineVisitValues, BadHandlesAndDamagedValuesFail) {
    DeviceRegistry& r = Registry();
    const auto ok = [](std::u16string_view, std::uint32_t, std::span<const std::uint8_t>) {
        return ERROR_SUCCESS;
    };
    // The three refusals differ: an unknown handle, a missing visitor, and a known handle whose
    // key has been deleted since.
    EXPECT_EQ(r.VisitValues(KeyHandle{12345}, ok), ERROR_INVALID_HANDLE);
    EXPECT_EQ(r.VisitValues(HKLM, nullptr), ERROR_INVALID_PARAMETER);
    const std::function<Status(std::u16string_view, std::uint32_t, std::span<const std::uint8_t>)>
        empty;
    // An empty std::function must be caught before the first call, since calling it would throw
    // std::bad_function_call.
    EXPECT_EQ(r.VisitValues(HKLM, empty), ERROR_INVALID_PARAMETER);
    const KeyHandle doomed = Create(u"Doomed");
    ASSERT_EQ(r.DeleteKey(HKLM, u"Doomed"), ERROR_SUCCESS);
    EXPECT_EQ(r.VisitValues(doomed, ok), ERROR_KEY_DELETED);

    // Fine stays undamaged for the last check; the others get one bad row each, beside the two
    // good values written here.
    for (const char16_t* name : {u"Fine", u"OddName", u"Twice", u"Huge", u"Text", u"Crowd"}) {
        const KeyHandle key = Create(name);
        ASSERT_EQ(SetString(r, key, u"A", u"a"), ERROR_SUCCESS);
        ASSERT_EQ(SetString(r, key, u"b", u"b"), ERROR_SUCCESS);
    }
    // Enough names that the check for two alike takes its other way.
    const KeyHandle crowd = Open(u"Crowd");
    // Crowd ends up with 12 values: A, b and v0 to v9.
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        ASSERT_EQ(SetString(r, crowd, std::u16string(u"v") + digit, u"v"), ERROR_SUCCESS);
    }
    // Closed so that the rows are written without the engine, which would refuse them. The bad
    // names are x'41', a single byte; x'4200', which is B beside the stored b; and x'56003500',
    // which is V5 beside v5. The data for Huge is 1048577 bytes, one more than 1 MiB.
    m_file.Close();
    // A name of an odd number of bytes; two names of one key that differ only in case; data
    // beyond the engine's limit; a name stored as text rather than bytes.
    RunSql(m_file.Path(),
           "INSERT INTO vals SELECT id, 9, x'41', 1, x'' FROM keys"
           " WHERE name = CAST(x'4f00640064004e0061006d006500' AS BLOB);"
           "INSERT INTO vals SELECT id, 9, x'4200', 1, x'' FROM keys"
           " WHERE name = CAST(x'54007700690063006500' AS BLOB);"
           "INSERT INTO vals SELECT id, 9, x'4300', 3, zeroblob(1048577) FROM keys"
           " WHERE name = CAST(x'4800750067006500' AS BLOB);"
           "INSERT INTO vals SELECT id, 9, 'D', 1, x'' FROM keys"
           " WHERE name = CAST(x'5400650078007400' AS BLOB);"
           "INSERT INTO vals SELECT id, 99, x'56003500', 1, x'' FROM keys"
           " WHERE name = CAST(x'430072006f0077006400' AS BLOB)");
    Reopen();
    // Opening the file and these keys still works; the damage is reported when the values are
    // read. One bad row fails the whole key, so EnumValue gives none of the good values either.
    for (const char16_t* name : {u"OddName", u"Twice", u"Huge", u"Text", u"Crowd"}) {
        EXPECT_EQ(VisitAll(Registry(), Open(name)).status, ERROR_BADDB)
            << std::string(name, name + std::char_traits<char16_t>::length(name));
        // EnumValue says the same.
        EXPECT_TRUE(EnumerateAll(Registry(), Open(name)).empty());
    }
    // Damage in the other keys must not spread: Fine still hands over both of its values.
    const Visit fine = VisitAll(Registry(), Open(u"Fine"));
    EXPECT_EQ(fine.status, ERROR_SUCCESS);
    EXPECT_EQ(fine.values.size(), 2u);
}

}  // namespace
}  // namespace zubrel::platform::registry
