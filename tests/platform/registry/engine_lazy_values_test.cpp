// Values read from the file when a key's values are first used: after a reopen every key of
// these tests starts with its values still in the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::CountRows;
using testing::RunSql;
using testing::SetString;
using testing::SubkeyNames;
using testing::ValueBytes;
using testing::ValueNames;
using Names = std::vector<std::u16string>;

// Fills keys, reopens the file so that their values are no longer in memory, then uses them in one
// particular way and checks the result, often after a second reopen that shows what the file
// holds. Registry() is fetched again and handles are opened anew after each Reopen(), since
// neither is carried across it. Other writers are played by a child process or by raw SQL, and
// damage is written with RunSql while the registry is closed. Lists of names come newest first, so
// the expected order is the reverse of the order of making.
constexpr KeyHandle HKLM = kLocalMachineHandle;

// Gives the bytes a string value is stored as: low byte first, then a two-byte terminator. "A"
// becomes 41 00 00 00, so an empty text still has two bytes.
std::string Utf16Bytes(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes + std::string(2, '\0');
}

class EngineLazyValues : public testing::RegistryFileTest {
  protected:
    // Creates `subpath` with string values named `names`, oldest first, each holding its name.
    void Make(std::u16string_view subpath, const Names& names) {
        KeyHandle key{};
        // CreateKey also makes the missing keys on the way, so a path such as Doomed\Inner needs
        // no separate call for Doomed.
        ASSERT_EQ(Registry().CreateKey(HKLM, subpath, u"", &key, nullptr), ERROR_SUCCESS);
        // One call for each name fixes their places: {A, B} is listed later as {B, A}.
        for (const auto& name : names) {
            ASSERT_EQ(SetString(Registry(), key, name, name), ERROR_SUCCESS);
        }
        Registry().CloseKey(key);
    }
};

TEST_F(EngineLazyValues, ChangesOfUntouchedKeysWithoutReadingFirstKeepOrderAndPlaces) {
    Make(u"K", {u"A", u"B"});
    Reopen();
    DeviceRegistry& r = Registry();
    const KeyHandle k = Open(u"K");
    // The first use of K's values is a write. C must still land after A and B, whose places are
    // known only from the file.
    ASSERT_EQ(SetString(r, k, u"C", u"new"), ERROR_SUCCESS);
    // Names match without regard to case, so this replaces the data of A and keeps both its
    // spelling and its place. Treated as a new value it would head the list as "a".
    ASSERT_EQ(SetString(r, k, u"a", u"replaced"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(r, HKLM, u"K"), (Names{u"C", u"B", u"A"}));
    Reopen();
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"K"), (Names{u"C", u"B", u"A"}));
    EXPECT_EQ(ValueBytes(Registry(), HKLM, u"K", u"A"), Utf16Bytes(u"replaced"));

    const KeyHandle again = Open(u"K");
    EXPECT_EQ(Registry().DeleteValue(again, u"b"), ERROR_SUCCESS);
    // Deleting a name that is not there reports so and changes nothing: the list after the reopen
    // lacks B alone.
    EXPECT_EQ(Registry().DeleteValue(again, u"Missing"), ERROR_FILE_NOT_FOUND);
    Reopen();
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"K"), (Names{u"C", u"A"}));
}

TEST_F(EngineLazyValues, ValuesFirstTouchedAfterAnotherProcessChangedThemAreTheNewOnes) {
    Make(u"K", {u"A", u"B"});
    Make(u"Gone", {u"Old"});
    Reopen();
    DeviceRegistry& r = Registry();
    // Both handles are opened before the other process writes, but no value is read through them
    // yet.
    const KeyHandle k = Open(u"K");
    const KeyHandle gone = Open(u"Gone");
    const std::string report = testing::RunInChild([&] {
        auto other = testing::OpenOrDie(m_file.Path());
        KeyHandle key{};
        KeyHandle recreated{};
        const bool done =
            other && other->OpenKey(HKLM, u"K", &key) == ERROR_SUCCESS &&
            SetString(*other, key, u"B", u"changed") == ERROR_SUCCESS &&
            SetString(*other, key, u"C", u"C") == ERROR_SUCCESS &&
            other->DeleteValue(key, u"A") == ERROR_SUCCESS &&
            other->DeleteKey(HKLM, u"Gone") == ERROR_SUCCESS &&
            other->CreateKey(HKLM, u"Gone", u"", &recreated, nullptr) == ERROR_SUCCESS &&
            SetString(*other, recreated, u"New", u"New") == ERROR_SUCCESS;
        return std::string(done ? "done" : "failed");
    });
    ASSERT_EQ(report, "done");

    // A is gone, B kept its place although its data changed, and C is the newest. Values cached
    // from before the change would give {B, A}.
    EXPECT_EQ(ValueNames(r, HKLM, u"K"), (Names{u"C", u"B"}));
    EXPECT_EQ(ValueBytes(r, HKLM, u"K", u"B"), Utf16Bytes(u"changed"));
    std::uint32_t type = 0;
    EXPECT_EQ(r.QueryValue(k, u"A", &type, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(r.QueryValue(k, u"C", &type, nullptr, nullptr), ERROR_SUCCESS);
    // The handle named the deleted key, never the new one of the same name.
    EXPECT_EQ(r.QueryValue(gone, u"Old", &type, nullptr, nullptr), ERROR_KEY_DELETED);
    // Reached by path, the name leads to the recreated key, although the old handle stays dead.
    EXPECT_EQ(ValueNames(r, HKLM, u"Gone"), Names{u"New"});
}

// A writer that leaves the change counter alone (one that cannot write it) is not noticed
// until the file itself is read; values read then come from the same state as the keys.
TEST_F(EngineLazyValues, ValuesAreReadFromTheStateTheKeysAreOf) {
    Make(u"K", {u"A", u"B"});
    Reopen();
    DeviceRegistry& r = Registry();
    // Reads K's subkeys as none while its values stay unread. This sets up keys of one state and
    // values of a later one.
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K"), Names{});
    // Raw SQL does not touch the change counter, so nothing tells the registry of the new value
    // and the new subkey. The value's place, 5, puts it ahead of A and B in the list.
    RunSql(m_file.Path(),
           "INSERT INTO vals VALUES((SELECT id FROM keys WHERE name = x'4b00'), 5, x'520061007700',"
           " 4, x'01000000');"
           "INSERT INTO keys(parent, name, class) VALUES((SELECT id FROM keys WHERE name ="
           " x'4b00'), x'5200610077004300680069006c006400', x'');");
    EXPECT_EQ(ValueNames(r, HKLM, u"K"), (Names{u"Raw", u"B", u"A"}));
    // The subkeys were already known as none, yet the new one shows: reading the values brought
    // the keys up to the same state of the file.
    EXPECT_EQ(SubkeyNames(r, HKLM, u"K"), Names{u"RawChild"});
}

TEST_F(EngineLazyValues, BatchRolledBackAfterTouchingUntouchedKeysLeavesThemAsTheyWere) {
    Make(u"K", {u"A", u"B"});
    Make(u"L", {u"X"});
    Reopen();
    DeviceRegistry& r = Registry();
    const KeyHandle k = Open(u"K");
    const KeyHandle l = Open(u"L");
    const Status status = r.RunBatch([&] {
        // L is read inside the batch before it is changed, whereas K is changed before anything
        // has listed it. The rollback must undo both cases.
        EXPECT_EQ(ValueNames(r, HKLM, u"L"), Names{u"X"});
        EXPECT_EQ(SetString(r, k, u"C", u"C"), ERROR_SUCCESS);
        EXPECT_EQ(SetString(r, k, u"A", u"changed"), ERROR_SUCCESS);
        EXPECT_EQ(r.DeleteValue(k, u"B"), ERROR_SUCCESS);
        EXPECT_EQ(r.DeleteValue(l, u"X"), ERROR_SUCCESS);
        EXPECT_EQ(ValueNames(r, HKLM, u"K"), (Names{u"C", u"A"}));
        // A status other than success makes RunBatch undo the batch, and the caller gets that same
        // status back.
        return ERROR_WRITE_FAULT;
    });
    EXPECT_EQ(status, ERROR_WRITE_FAULT);
    EXPECT_EQ(ValueNames(r, HKLM, u"K"), (Names{u"B", u"A"}));
    EXPECT_EQ(ValueBytes(r, HKLM, u"K", u"A"), Utf16Bytes(u"A"));
    EXPECT_EQ(ValueNames(r, HKLM, u"L"), Names{u"X"});
    // A write after the rollback shows that memory and file still agree on places: D becomes the
    // newest, and the reopened file gives the same order.
    ASSERT_EQ(SetString(r, k, u"D", u"D"), ERROR_SUCCESS);
    Reopen();
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"K"), (Names{u"D", u"B", u"A"}));
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"L"), Names{u"X"});
}

TEST_F(EngineLazyValues, InfoOfNeverTouchedKeysCountsTheirValues) {
    DeviceRegistry& r = Registry();
    KeyHandle key{};
    ASSERT_EQ(r.CreateKey(HKLM, u"P\\First", u"", &key, nullptr), ERROR_SUCCESS);
    const std::vector<std::uint8_t> data(10, 7);
    ASSERT_EQ(r.SetValue(key, u"Longest", 3, data.data(), 3), ERROR_SUCCESS);
    // The unnamed value has the longest data but the shortest name, so the two maxima of this key
    // come from different values.
    ASSERT_EQ(r.SetValue(key, u"", 3, data.data(), 10), ERROR_SUCCESS);
    KeyHandle deeper{};
    // The class goes to Deeper alone. It must show in the longest class length of its parent Sub
    // and not one level higher, at P\First.
    ASSERT_EQ(r.CreateKey(key, u"Sub\\Deeper", u"Class", &deeper, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(r.CreateKey(HKLM, u"P\\Second", u"", &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(r.SetValue(key, u"Six", 3, data.data(), 6), ERROR_SUCCESS);
    Reopen();

    struct Expected {
        const char16_t* subpath;
        KeyInfo info;
    };
    // Lengths count UTF-16 units without a terminator, and data counts bytes. P\First has the
    // subkey Sub (3), the names "Longest" (7) and "" (0), and data of 3 and 10 bytes, which gives
    // 3, 7 and 10.
    const Expected expected[] = {
        {u"P\\First",
         {.subKeys = 1, .maxSubKeyLen = 3, .values = 2, .maxValueNameLen = 7, .maxValueLen = 10}},
        {u"P\\Second", {.values = 1, .maxValueNameLen = 3, .maxValueLen = 6}},
        {u"P\\First\\Sub", {.subKeys = 1, .maxSubKeyLen = 6, .maxClassLen = 5}},
        {u"P", {.subKeys = 2, .maxSubKeyLen = 6}},
    };
    for (const auto& [subpath, want] : expected) {
        // The trace narrows each unit to one char, which loses nothing because these paths are
        // plain ASCII.
        SCOPED_TRACE(std::string(subpath, subpath + std::char_traits<char16_t>::length(subpath)));
        KeyHandle opened = Open(subpath);
        // Starts from 99 so that a count the call failed to fill in cannot pass for a zero.
        KeyInfo info{.subKeys = 99, .values = 99};
        ASSERT_EQ(Registry().QueryInfoKey(opened, nullptr, nullptr, &info), ERROR_SUCCESS);
        EXPECT_EQ(info.subKeys, want.subKeys);
        EXPECT_EQ(info.maxSubKeyLen, want.maxSubKeyLen);
        EXPECT_EQ(info.maxClassLen, want.maxClassLen);
        EXPECT_EQ(info.values, want.values);
        EXPECT_EQ(info.maxValueNameLen, want.maxValueNameLen);
        EXPECT_EQ(info.maxValueLen, want.maxValueLen);
        Registry().CloseKey(opened);
    }
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"P\\First"), (Names{u"", u"Longest"}));
}

TEST_F(EngineLazyValues, KeyTooBigToBeReadWithItsNeighbourHasAllItsValuesWhenUsed) {
    DeviceRegistry& r = Registry();
    Make(u"Small", {u"S"});
    KeyHandle big{};
    ASSERT_EQ(r.CreateKey(HKLM, u"Big", u"", &big, nullptr), ERROR_SUCCESS);
    const std::vector<std::uint8_t> data(kEngineMaxDataBytes, 0x42);
    for (const char16_t* name : {u"First", u"Huge", u"Last"}) {
        // Only Huge gets the full size and its neighbours get 4 bytes, so a read that stopped at
        // the big value would lose First or Last.
        ASSERT_EQ(r.SetValue(big, name, 3, data.data(), name[0] == u'H' ? kEngineMaxDataBytes : 4),
                  ERROR_SUCCESS);
    }
    Make(u"Tiny", {u"T"});
    Reopen();
    // Big was made between Small and Tiny, and both of those are used before it. Passing over Big
    // must neither disturb them nor leave Big with part of its values.
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"Small"), Names{u"S"});
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"Tiny"), Names{u"T"});
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"Big"), (Names{u"Last", u"Huge", u"First"}));
    EXPECT_EQ(ValueBytes(Registry(), HKLM, u"Big", u"Huge").size(), kEngineMaxDataBytes);
}

TEST_F(EngineLazyValues, DamagedValuesAreReportedWhenTheirKeyIsUsedAndSpoilNoOther) {
    Make(u"Fine", {u"A"});
    Make(u"Damaged", {u"B"});
    Make(u"Also", {u"C"});
    Make(u"Twice", {u"D", u"E"});
    // The registry is closed first, so the damage is in the file before the next open reads
    // anything.
    m_file.Close();
    // A name of an odd number of bytes is no UTF-16 text; two names of one key may not differ
    // only in case.
    RunSql(m_file.Path(),
           "INSERT INTO vals(key, seq, name, type, data) SELECT id, 9, x'41', 1, x'' FROM keys"
           " WHERE name = CAST(x'440061006d006100670065006400' AS BLOB);"
           "INSERT INTO vals(key, seq, name, type, data) SELECT id, 9, x'6400', 1, x'' FROM keys"
           " WHERE name = CAST(x'54007700690063006500' AS BLOB)");
    Reopen();
    DeviceRegistry& r = Registry();
    EXPECT_EQ(ValueNames(r, HKLM, u"Fine"), Names{u"A"});
    // The helper puts "!" and the status in place of a name when a call fails, and 1009 is
    // ERROR_BADDB.
    EXPECT_EQ(ValueNames(r, HKLM, u"Twice"), Names{u"!1009"});
    EXPECT_EQ(ValueNames(r, HKLM, u"Damaged"), Names{u"!1009"});
    EXPECT_EQ(ValueBytes(r, HKLM, u"Damaged", u"B"), "!1009");
    KeyHandle damaged = Open(u"Damaged");
    // A write needs the key's present values too, so it fails on a damaged key instead of adding
    // to it.
    EXPECT_EQ(SetString(r, damaged, u"New", u"x"), ERROR_BADDB);
    EXPECT_EQ(ValueNames(r, HKLM, u"Also"), Names{u"C"});
    // The keys themselves are undamaged, so their list is complete even after two of them have
    // failed to give their values.
    EXPECT_EQ(SubkeyNames(r, HKLM), (Names{u"Twice", u"Also", u"Damaged", u"Fine"}));
}

// Inside a batch the keys after the one read come with it: each with its own values whole, a
// key without values with none, and a damaged or too big one read alone when used.
TEST_F(EngineLazyValues, ValuesReadInsideABatchBringTheKeysAfterThemAsTheyAre) {
    Make(u"First", {u"A"});
    Make(u"Empty", {});
    Make(u"Middle", {u"X", u"Y"});
    Make(u"Twice", {u"D", u"E"});
    KeyHandle big{};
    ASSERT_EQ(Registry().CreateKey(HKLM, u"Big", u"", &big, nullptr), ERROR_SUCCESS);
    // One value of 300 KiB makes Big the key that is too large to come along with its neighbours.
    const std::vector<std::uint8_t> data(300 * 1024, 0x42);
    ASSERT_EQ(Registry().SetValue(big, u"Huge", 3, data.data(), 300 * 1024), ERROR_SUCCESS);
    Registry().CloseKey(big);
    Make(u"Last", {u"F", u"G"});
    m_file.Close();
    RunSql(m_file.Path(),
           "INSERT INTO vals(key, seq, name, type, data) SELECT id, 9, x'6400', 1, x'' FROM keys"
           " WHERE name = CAST(x'54007700690063006500' AS BLOB)");
    Reopen();
    DeviceRegistry& r = Registry();
    // Collects eight lists: the names of six keys, then two one-name marks, "Y" if that value's
    // data is right and "H" if Huge has its full length. The same lambda runs inside and outside
    // the batch, so one expectation serves both.
    const auto read = [&] {
        std::vector<Names> names;
        for (const char16_t* key : {u"First", u"Empty", u"Middle", u"Big", u"Last", u"Twice"}) {
            names.push_back(ValueNames(r, HKLM, key));
        }
        names.push_back({Utf16Bytes(u"Y") == ValueBytes(r, HKLM, u"Middle", u"Y") ? u"Y" : u"?"});
        names.push_back({ValueBytes(r, HKLM, u"Big", u"Huge").size() == data.size() ? u"H" : u"?"});
        return names;
    };
    const std::vector<Names> expected{{u"A"},       {},         {u"Y", u"X"}, {u"Huge"},
                                      {u"G", u"F"}, {u"!1009"}, {u"Y"},       {u"H"}};
    std::vector<Names> inBatch;
    // The callable returns success, yet the batch answers ERROR_BADDB: the failed read of Twice
    // counts against the whole batch, while the lists read in it are still right.
    EXPECT_EQ(r.RunBatch([&] {
        inBatch = read();
        return ERROR_SUCCESS;
    }),
              ERROR_BADDB);
    EXPECT_EQ(inBatch, expected);
    EXPECT_EQ(read(), expected);
}

TEST_F(EngineLazyValues, DeletedSubtreeOfUntouchedKeysTakesTheirValuesAlong) {
    Make(u"Keep", {u"K"});
    Make(u"Doomed\\Inner", {u"A", u"B"});
    Make(u"Doomed\\Inner\\Leaf", {u"C"});
    Reopen();
    // Nothing below Doomed has been read, so the delete has to find the values of Inner and Leaf
    // in the file.
    ASSERT_EQ(Registry().DeleteKey(HKLM, u"Doomed"), ERROR_SUCCESS);
    Reopen();
    // Counts rows in the file itself, since a value left behind by a deleted key would be reached
    // by no call. Of the four values made, only K of Keep may remain.
    EXPECT_EQ(CountRows(m_file.Path(), "SELECT count(*) FROM vals"), 1);
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"Keep"), Names{u"K"});
}

// A batch lets go of the values of a key closed just after they were written; they come back
// from the batch's own transaction, in their order and with their data, and a later change of
// one of them changes that one only. The values of a key closed later than others' are kept.
TEST_F(EngineLazyValues, ValuesABatchLetGoComeBackFromItsTransaction) {
    DeviceRegistry& r = Registry();
    const Status status = r.RunBatch([&] {
        KeyHandle first{};
        KeyHandle second{};
        EXPECT_EQ(r.CreateKey(HKLM, u"First", u"", &first, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(SetString(r, first, u"A", u"first a"), ERROR_SUCCESS);
        EXPECT_EQ(SetString(r, first, u"B", u"first b"), ERROR_SUCCESS);
        EXPECT_EQ(r.CreateKey(HKLM, u"Second", u"", &second, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(SetString(r, second, u"C", u"second c"), ERROR_SUCCESS);
        // An unnamed value set after C must come back ahead of it, so the order cannot come from
        // sorting by name.
        EXPECT_EQ(SetString(r, second, u"", u"second unnamed"), ERROR_SUCCESS);
        EXPECT_EQ(r.CloseKey(first), ERROR_SUCCESS);   // not the newest values: kept
        EXPECT_EQ(r.CloseKey(second), ERROR_SUCCESS);  // the newest: let go
        // Nothing is committed yet, so these values can be read back only through the batch's own
        // transaction.
        EXPECT_EQ(ValueNames(r, HKLM, u"Second"), (Names{u"", u"C"}));
        EXPECT_EQ(ValueBytes(r, HKLM, u"Second", u"C"), Utf16Bytes(u"second c"));
        EXPECT_EQ(ValueBytes(r, HKLM, u"First", u"A"), Utf16Bytes(u"first a"));
        KeyHandle again{};
        EXPECT_EQ(r.OpenKey(HKLM, u"Second", &again), ERROR_SUCCESS);
        // Replaces C under another case, after its values were let go and read back. It must find
        // the same row: C keeps its place as the oldest, and the unnamed value stays as it was.
        EXPECT_EQ(SetString(r, again, u"c", u"changed"), ERROR_SUCCESS);
        EXPECT_EQ(SetString(r, again, u"D", u"second d"), ERROR_SUCCESS);
        EXPECT_EQ(r.CloseKey(again), ERROR_SUCCESS);
        EXPECT_EQ(ValueNames(r, HKLM, u"Second"), (Names{u"D", u"", u"C"}));
        EXPECT_EQ(ValueBytes(r, HKLM, u"Second", u"C"), Utf16Bytes(u"changed"));
        EXPECT_EQ(ValueNames(r, HKLM, u"First"), (Names{u"B", u"A"}));
        return ERROR_SUCCESS;
    });
    ASSERT_EQ(status, ERROR_SUCCESS);
    // Checks the same facts twice: first as the registry holds them after the commit, then as a
    // fresh open reads them from the file.
    for (const bool reopened : {false, true}) {
        if (reopened) {
            Reopen();
        }
        EXPECT_EQ(ValueNames(Registry(), HKLM, u"Second"), (Names{u"D", u"", u"C"}));
        EXPECT_EQ(ValueBytes(Registry(), HKLM, u"Second", u"D"), Utf16Bytes(u"second d"));
        EXPECT_EQ(ValueBytes(Registry(), HKLM, u"First", u"B"), Utf16Bytes(u"first b"));
    }
}

}  // namespace
}  // namespace zubrel::platform::registry
