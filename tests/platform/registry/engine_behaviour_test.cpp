// What the engine delivers: order, outputs, stored names and data, subtrees and batches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::CountRows;
using testing::CreatePath;
using testing::SetString;
using testing::SubkeyNames;
using testing::ValueBytes;
using testing::ValueNames;
using Names = std::vector<std::u16string>;

// Drives the engine through its public calls on a registry kept in a file, and checks statuses,
// outputs and order. Several tests call Reopen and look again, so that what they see was stored
// and not merely remembered. After a Reopen they go through Registry() afresh and open new handles
// from the predefined HKLM, leaving the earlier reference and handles alone. Names are matched
// without regard to case, and lists are expected newest first.
constexpr KeyHandle HKLM = kLocalMachineHandle;

class EngineBehaviour : public testing::RegistryFileTest {};

TEST_F(EngineBehaviour, EnumeratesNewestFirstAndKeepsPlaces) {
    DeviceRegistry& r = Registry();
    const KeyHandle k = Create(u"K");
    for (const char16_t* name : {u"One", u"Two", u"Three"}) {
        ASSERT_EQ(CreatePath(r, k, name), ERROR_SUCCESS);
        ASSERT_EQ(SetString(r, k, name, u"x"), ERROR_SUCCESS);
    }
    // The name matches "One", so this changes that value's data only: the lists below still show
    // the old spelling in its old, last place.
    ASSERT_EQ(SetString(r, k, u"one", u"replaced"), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(r, k), (Names{u"Three", u"Two", u"One"}));
    EXPECT_EQ(ValueNames(r, k), (Names{u"Three", u"Two", u"One"}));

    // Taking out the middle entry and adding another shows that the rest close up in order and the
    // new one goes to the front.
    ASSERT_EQ(r.DeleteKey(k, u"Two"), ERROR_SUCCESS);
    ASSERT_EQ(r.DeleteValue(k, u"Two"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(r, k, u"Four"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(r, k, u"Four", u"x"), ERROR_SUCCESS);
    const Names expected{u"Four", u"Three", u"One"};
    EXPECT_EQ(SubkeyNames(r, k), expected);
    EXPECT_EQ(ValueNames(r, k), expected);

    Reopen();
    EXPECT_EQ(SubkeyNames(Registry(), HKLM, u"K"), expected);
    EXPECT_EQ(ValueNames(Registry(), HKLM, u"K"), expected);
    // "replaced" is 8 units and its terminator one more, 9 units of 2 bytes, hence 18. The length
    // is passed because the literal has zero bytes inside, where a plain conversion would stop.
    EXPECT_EQ(ValueBytes(Registry(), HKLM, u"K", u"ONE"),
              std::string("r\0e\0p\0l\0a\0c\0e\0d\0\0\0", 18));
}

TEST_F(EngineBehaviour, EnumerationDeliversEveryOutputAndNeededSizes) {
    DeviceRegistry& r = Registry();
    KeyHandle k{};
    // One call makes both K and Child; the class goes to Child, the last key of the path.
    ASSERT_EQ(r.CreateKey(HKLM, u"K\\Child", u"Cls", &k, nullptr), ERROR_SUCCESS);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(r.SetValue(k, u"Value", 3, bytes, 5), ERROR_SUCCESS);
    KeyHandle parent{};
    ASSERT_EQ(r.OpenKey(HKLM, u"K", &parent), ERROR_SUCCESS);

    char16_t name[8] = {};
    char16_t keyClass[8] = {};
    std::uint32_t units = 5;  // "Child" needs 6
    std::uint32_t classUnits = 8;
    EXPECT_EQ(r.EnumKey(parent, 0, name, &units, keyClass, &classUnits), ERROR_MORE_DATA);
    EXPECT_EQ(units, 5u);
    // The class length is delivered even though the name was what did not fit, and it leaves out
    // the terminator.
    EXPECT_EQ(classUnits, 3u);
    // The counts are room on the way in and length on the way out, so they are set again before
    // the next call. Each is now the exact fit: 5 + 1 for "Child" and 3 + 1 for "Cls".
    units = 6;
    classUnits = 4;
    EXPECT_EQ(r.EnumKey(parent, 0, name, &units, keyClass, &classUnits), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Child");
    EXPECT_EQ(std::u16string(keyClass), u"Cls");
    EXPECT_EQ(units, 5u);
    EXPECT_EQ(classUnits, 3u);

    std::uint32_t type = 0;
    std::uint8_t data[8] = {};
    // One byte short of the five stored. The call must fail yet report the full size, and the
    // name's length with it.
    std::uint32_t size = 4;
    units = 8;
    EXPECT_EQ(r.EnumValue(k, 0, name, &units, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(units, 5u);
    // Only the name's count needs setting again: the failed call left 5 in size, which is just
    // enough for the data.
    units = 6;
    EXPECT_EQ(r.EnumValue(k, 0, name, &units, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Value");
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + size),
              std::vector<std::uint8_t>(bytes, bytes + 5));
    // Without a data buffer every value is delivered, with its size.
    size = 0;
    units = 8;
    EXPECT_EQ(r.EnumValue(k, 0, name, &units, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 5u);

    type = 0;
    size = 0;
    EXPECT_EQ(r.QueryValue(k, u"VALUE", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(size, 5u);

    ASSERT_EQ(SetString(r, parent, u"LongerName", u"text"), ERROR_SUCCESS);
    KeyInfo info;
    classUnits = 8;
    // Class and key information are asked for in separate calls, each passing null for the outputs
    // it does not want.
    EXPECT_EQ(r.QueryInfoKey(k, keyClass, &classUnits, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(keyClass), u"Cls");
    EXPECT_EQ(r.QueryInfoKey(parent, nullptr, nullptr, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.subKeys, 1u);
    EXPECT_EQ(info.maxSubKeyLen, 5u);
    EXPECT_EQ(info.maxClassLen, 3u);
    EXPECT_EQ(info.values, 1u);
    // The two tens below measure different things. "LongerName" is 10 units without a terminator,
    // while "text" is 4 units plus a terminator, 5 units of 2 bytes, so 10 bytes.
    EXPECT_EQ(info.maxValueNameLen, 10u);
    EXPECT_EQ(info.maxValueLen, 10u);
}

TEST_F(EngineBehaviour, NamesAndDataSurviveStorageUnchanged) {
    DeviceRegistry& r = Registry();
    // Holds unpaired surrogates, a noncharacter, a control character, a backslash, a quote and a
    // proper pair, so any conversion on the way to storage that repairs or escapes text without
    // undoing it would show.
    const std::u16string oddName = u"a\xD800z\xDFFF\xFFFF\x0001\\\"\u00E9\U0001F600";
    std::string allBytes;
    // Every byte value once, zero included, so data cut at a zero byte or treated as text would
    // not come back equal.
    for (int b = 0; b < 256; ++b) {
        allBytes.push_back(static_cast<char>(b));
    }
    // The first six units end just before the backslash, which would split the key's path in two.
    // The value's name keeps it, as value names are not paths.
    const std::u16string keyName = oddName.substr(0, 6);  // no backslash in a key name
    const KeyHandle k = Create(keyName);
    // The type is the largest 32-bit number, which a narrower or signed column reading could
    // change.
    ASSERT_EQ(r.SetValue(k, oddName, 0xFFFFFFFFu,
                         reinterpret_cast<const std::uint8_t*>(allBytes.data()), 256),
              ERROR_SUCCESS);
    Reopen();
    EXPECT_EQ(SubkeyNames(Registry(), HKLM), Names{keyName});
    EXPECT_EQ(ValueNames(Registry(), HKLM, keyName), Names{oddName});
    EXPECT_EQ(ValueBytes(Registry(), HKLM, keyName, oddName), allBytes);
    KeyHandle reopened{};
    std::uint32_t type = 0;
    ASSERT_EQ(Registry().OpenKey(HKLM, keyName, &reopened), ERROR_SUCCESS);
    EXPECT_EQ(Registry().QueryValue(reopened, oddName, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, 0xFFFFFFFFu);
}

TEST_F(EngineBehaviour, CreateMakesMissingKeysAndGivesClassToANewLastKeyOnly) {
    DeviceRegistry& r = Registry();
    KeyHandle key{};
    std::uint32_t disposition = 0;
    // Leading, doubled and trailing backslashes add no empty keys: this path is A\B\C.
    ASSERT_EQ(r.CreateKey(HKLM, u"\\A\\\\B\\C\\", u"New", &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(r.CreateKey(HKLM, u"a\\b", u"Other", &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // An empty path means the key of the handle itself, so this opens B again and its class stays
    // as it was.
    ASSERT_EQ(r.CreateKey(key, u"", u"Other", &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    Reopen();
    // Opens the key anew and builds the text from the returned length, so a class of no units
    // gives an empty string.
    const auto classOf = [&](std::u16string_view subpath) {
        KeyHandle opened{};
        char16_t text[16] = {};
        std::uint32_t units = 16;
        EXPECT_EQ(Registry().OpenKey(HKLM, subpath, &opened), ERROR_SUCCESS);
        EXPECT_EQ(Registry().QueryInfoKey(opened, text, &units, nullptr), ERROR_SUCCESS);
        return std::u16string(text, units);
    };
    EXPECT_EQ(classOf(u"A"), u"");
    EXPECT_EQ(classOf(u"A\\B"), u"");
    EXPECT_EQ(classOf(u"A\\B\\C"), u"New");
}

TEST_F(EngineBehaviour, DeleteKeyRemovesAWholeSubtreeAndNothingElse) {
    DeviceRegistry& r = Registry();
    ASSERT_EQ(CreatePath(r, HKLM, u"Top\\L1\\L2\\L3"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(r, HKLM, u"Top\\L1\\Side"), ERROR_SUCCESS);
    ASSERT_EQ(CreatePath(r, HKLM, u"Top\\Keep"), ERROR_SUCCESS);
    // Opened before the delete, to show afterwards what a handle to a vanished key answers.
    KeyHandle deep{};
    ASSERT_EQ(r.OpenKey(HKLM, u"Top\\L1\\L2\\L3", &deep), ERROR_SUCCESS);
    ASSERT_EQ(SetString(r, deep, u"v", u"x"), ERROR_SUCCESS);
    ASSERT_EQ(r.DeleteKey(HKLM, u"\\Top\\L1"), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(r, HKLM, u"Top"), Names{u"Keep"});
    EXPECT_EQ(SetString(r, deep, u"w", u"x"), ERROR_KEY_DELETED);
    // A key of the same name made afterwards is another key.
    ASSERT_EQ(CreatePath(r, HKLM, u"Top\\L1\\L2\\L3"), ERROR_SUCCESS);
    EXPECT_EQ(SetString(r, deep, u"w", u"x"), ERROR_KEY_DELETED);
    // The new L3 starts empty: neither the old "v" nor the refused "w" has reached it.
    EXPECT_EQ(ValueNames(r, HKLM, u"Top\\L1\\L2\\L3"), Names{});
    Reopen();
    // L1 now comes before Keep because it was made again later, and Side, which was not made
    // again, is missing below it.
    EXPECT_EQ(SubkeyNames(Registry(), HKLM, u"Top"), (Names{u"L1", u"Keep"}));
    EXPECT_EQ(SubkeyNames(Registry(), HKLM, u"Top\\L1"), Names{u"L2"});
}

// Two subtrees made turn about have ids that interleave: deleting one takes none of the other.
TEST_F(EngineBehaviour, DeleteKeyOfSubtreesMadeTurnAboutKeepsTheOther) {
    DeviceRegistry& r = Registry();
    for (const std::u16string_view path :
         {u"Gone\\A", u"Kept\\A", u"Gone\\B", u"Gone\\B\\C", u"Kept\\B", u"Gone\\D"}) {
        KeyHandle key{};
        ASSERT_EQ(r.CreateKey(HKLM, path, u"", &key, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(SetString(r, key, u"at", path), ERROR_SUCCESS);
        r.CloseKey(key);
    }
    // Read again, so that the subtree's keys and values are still in the file when it goes.
    Reopen();
    ASSERT_EQ(Registry().DeleteKey(HKLM, u"Gone"), ERROR_SUCCESS);
    Reopen();
    EXPECT_EQ(SubkeyNames(Registry(), HKLM), Names{u"Kept"});
    EXPECT_EQ(SubkeyNames(Registry(), HKLM, u"Kept"), (Names{u"B", u"A"}));
    for (const std::u16string_view path : {u"Kept\\A", u"Kept\\B"}) {
        EXPECT_EQ(ValueNames(Registry(), HKLM, path), Names{u"at"});
    }
    // No row of the deleted keys stays behind: the roots, Kept and its two keys, their values.
    EXPECT_EQ(CountRows(m_file.Path(), "SELECT count(*) FROM keys"), 7);
    // One "at" each for Kept\A and Kept\B. Kept itself was made only on the way to them and never
    // got a value.
    EXPECT_EQ(CountRows(m_file.Path(), "SELECT count(*) FROM vals"), 2);
}

// New rows are written in groups: a batch of more keys and values than a group holds, one value
// too big to wait among them, lands every row in its place with its own name and data.
TEST_F(EngineBehaviour, ABatchOfManyNewRowsLandsEachAsMade) {
    DeviceRegistry& r = Registry();
    constexpr int kKeys = 70;
    // Always two digits, so 7 gives K07; this holds for numbers up to 99.
    const auto nameOf = [](int i) {
        return u"K" + std::u16string{char16_t(u'0' + i / 10), char16_t(u'0' + i % 10)};
    };
    // Each value is filled with a letter taken from its number, so data landing in a neighbour's
    // row shows: 39 gives eight of "n", and 40 gives 100000 of "o".
    const auto dataOf = [](int i) { return std::string(i == 40 ? 100000 : 8, char('a' + i % 26)); };
    Names made;
    const Status status = r.RunBatch([&] {
        for (int i = 0; i < kKeys; ++i) {
            const std::u16string name = nameOf(i);
            KeyHandle key{};
            Status step = r.CreateKey(HKLM, u"Many\\" + name, name, &key, nullptr);
            const std::string data = dataOf(i);
            if (step == ERROR_SUCCESS) {
                step = r.SetValue(key, name, 3, reinterpret_cast<const std::uint8_t*>(data.data()),
                                  static_cast<std::uint32_t>(data.size()));
                r.CloseKey(key);
            }
            if (step != ERROR_SUCCESS) {
                return step;
            }
            // Put at the front because the engine lists the newest key first.
            made.insert(made.begin(), name);
        }
        return ERROR_SUCCESS;
    });
    ASSERT_EQ(status, ERROR_SUCCESS);
    Reopen();
    EXPECT_EQ(SubkeyNames(Registry(), HKLM, u"Many"), made);
    for (int i = 0; i < kKeys; ++i) {
        const std::u16string name = nameOf(i);
        EXPECT_EQ(ValueNames(Registry(), HKLM, u"Many\\" + name), Names{name});
        EXPECT_EQ(ValueBytes(Registry(), HKLM, u"Many\\" + name, name), dataOf(i)) << i;
    }
}

TEST_F(EngineBehaviour, BatchLandsWholeOrNotAtAll) {
    DeviceRegistry& r = Registry();
    KeyHandle madeInFailedBatch{};
    // The status the function returns decides the batch. Each step here succeeds, and the error
    // returned at the end is what undoes them; RunBatch hands that same error back.
    const Status failed = r.RunBatch([&] {
        EXPECT_EQ(r.CreateKey(HKLM, u"Lost", u"", &madeInFailedBatch, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(SetString(r, madeInFailedBatch, u"v", u"x"), ERROR_SUCCESS);
        // Inside the batch its own changes can already be read.
        EXPECT_EQ(ValueNames(r, madeInFailedBatch), Names{u"v"});
        return ERROR_FILE_NOT_FOUND;
    });
    EXPECT_EQ(failed, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SubkeyNames(r, HKLM), Names{});
    // The handle outlives the undone batch, but its key does not, so it answers like a handle to a
    // deleted key.
    EXPECT_EQ(SetString(r, madeInFailedBatch, u"v", u"x"), ERROR_KEY_DELETED);

    const Status landed = r.RunBatch([&] {
        EXPECT_EQ(CreatePath(r, HKLM, u"Kept\\Inner"), ERROR_SUCCESS);
        // The delete's status serves as the batch's own. Inner is made and removed in one batch,
        // and Kept, made on the way, must be all that lands.
        return r.DeleteKey(HKLM, u"Kept\\Inner");
    });
    EXPECT_EQ(landed, ERROR_SUCCESS);
    Reopen();
    EXPECT_EQ(SubkeyNames(Registry(), HKLM), Names{u"Kept"});
    EXPECT_EQ(SubkeyNames(Registry(), HKLM, u"Kept"), Names{});
}

TEST_F(EngineBehaviour, HandlesAreNeverReused) {
    DeviceRegistry& r = Registry();
    KeyHandle first{};
    KeyHandle second{};
    // An empty path opens HKLM itself under a new handle, so both handles stand for the same key
    // and differ only in number.
    ASSERT_EQ(r.OpenKey(HKLM, u"", &first), ERROR_SUCCESS);
    ASSERT_EQ(r.CloseKey(first), ERROR_SUCCESS);
    ASSERT_EQ(r.OpenKey(HKLM, u"", &second), ERROR_SUCCESS);
    EXPECT_NE(first, second);
    // With second still open, a reused number would make this stale close succeed and take second
    // away; the next line shows it is still there.
    EXPECT_EQ(r.CloseKey(first), ERROR_INVALID_HANDLE);
    EXPECT_EQ(r.CloseKey(second), ERROR_SUCCESS);
}

}  // namespace
}  // namespace zubrel::platform::registry
