// The engine's statuses, one row per situation, each on a fresh registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::CreatePath;
using testing::SetString;

// Checks the status the engine returns for ordinary, boundary and wrong arguments. Each row of
// kCases is a function that makes its calls and returns the status of interest; GivesStatus runs
// it on a new registry filled by Populate, so a row may delete or change anything without
// affecting another. Rows that use an index depend on the order in which Populate creates things,
// because listings come newest first: under Software, index 0 is Émile and index 1 is Apps. A
// separate test checks that OpenKeyAt and EnumKey agree on that order.
constexpr KeyHandle HKLM = kLocalMachineHandle;

// HKLM\Software\Apps (class "AppClass") holds "Name" = "Zubrel" and the unnamed value;
// HKLM\Software\Émile is empty.
void Populate(DeviceRegistry& r) {
    // A failed ASSERT returns from this function only; the calling test goes on with whatever has
    // been created so far.
    KeyHandle apps{};
    ASSERT_EQ(r.CreateKey(HKLM, u"\\Software\\Apps", u"AppClass", &apps, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(SetString(r, apps, u"Name", u"Zubrel"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(r, apps, u"", u"unnamed"), ERROR_SUCCESS);
    ASSERT_EQ(r.CloseKey(apps), ERROR_SUCCESS);
    // Created after Apps on purpose of the index rows: swapping the two would swap indexes 0 and
    // 1.
    ASSERT_EQ(CreatePath(r, HKLM, u"\\Software\\\u00C9mile"), ERROR_SUCCESS);
}

// Gives the status of the open alone. The status of CloseKey is dropped, so rows where the open
// fails still report the reason for that failure.
Status Open(DeviceRegistry& r, KeyHandle parent, std::u16string_view subpath) {
    KeyHandle key{};
    const Status status = r.OpenKey(parent, subpath, &key);
    r.CloseKey(key);
    return status;
}

// The handle comes back open, so rows about closed handles call CloseKey themselves. A failed open
// marks the test as failed but still returns.
KeyHandle Opened(DeviceRegistry& r, std::u16string_view subpath) {
    KeyHandle key{};
    EXPECT_EQ(r.OpenKey(HKLM, subpath, &key), ERROR_SUCCESS);
    return key;
}

// Builds long names and deep paths alike: "x" 16384 times is one name, while "\k" 513 times is a
// path of 513 levels.
std::u16string Repeat(std::u16string_view piece, std::size_t times) {
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// With size 0 the data pointer may be null, which SetEmptyData expects to pass; SetNoDataButASize
// covers null with a size that is not zero.
Status SetBytes(DeviceRegistry& r, std::u16string_view name, std::size_t size) {
    const std::vector<std::uint8_t> data(size, 0xA5);
    const KeyHandle apps = Opened(r, u"Software\\Apps");
    return r.SetValue(apps, name, 3, data.data(), static_cast<std::uint32_t>(size));
}

// The capacity is what the engine is told, not the real buffer size, and must stay within the 16
// units of name. With 5 the letters fit but the NUL does not, giving 234; 6 is enough.
Status EnumNameWithCapacity(DeviceRegistry& r, std::uint32_t capacity) {
    // The newest subkey of Software is "Émile", five units.
    char16_t name[16];
    std::uint32_t units = capacity;
    return r.EnumKey(Opened(r, u"Software"), 0, name, &units, nullptr, nullptr);
}

// Here too the engine hears of fewer bytes than the buffer has: 13 is one short and gives 234, 14
// fits exactly. The capacity must not exceed 32.
Status QueryDataWithCapacity(DeviceRegistry& r, std::uint32_t capacity) {
    // "Name" holds "Zubrel" and its NUL: 14 bytes.
    std::uint8_t data[32];
    std::uint32_t size = capacity;
    return r.QueryValue(Opened(r, u"Software\\Apps"), u"Name", nullptr, data, &size);
}

Status DeletedUnderHandle(DeviceRegistry& r, Status (*use)(DeviceRegistry&, KeyHandle)) {
    // The handle must be taken before the deletion, since the path cannot be opened afterwards.
    // Deleting Software takes Apps with it, so the handle refers to a key removed through its
    // parent.
    const KeyHandle apps = Opened(r, u"Software\\Apps");
    EXPECT_EQ(r.DeleteKey(HKLM, u"Software"), ERROR_SUCCESS);
    return use(r, apps);
}

struct Case {
    // Becomes the test's name, so it must be unique and made of letters, digits or underscores.
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // comes through the registry argument.
    Status (*call)(DeviceRegistry&);
    // The rows give Win32 error numbers: 2 is file not found, 5 access denied, 6 invalid handle,
    // 87 invalid parameter, 234 more data, 259 no more items and 1018 key deleted.
    Status expected;
};

// Limits are tested on both sides: names of 16383 units pass and 16384 give 87, 512 levels below
// HKLM pass and 513 fail, 1048576 bytes of data pass and one more fails.
const Case kCases[] = {
    {"OpenNested", [](DeviceRegistry& r) { return Open(r, HKLM, u"\\Software\\Apps"); }, 0},
    {"OpenOtherCase", [](DeviceRegistry& r) { return Open(r, HKLM, u"SOFTWARE\\aPPS"); }, 0},
    {"OpenOtherCaseLatin1",
     [](DeviceRegistry& r) { return Open(r, HKLM, u"Software\\\u00E9MILE"); }, 0},
    {"OpenRunsOfBackslashes",
     [](DeviceRegistry& r) { return Open(r, HKLM, u"\\\\Software\\\\\\Apps\\"); }, 0},
    {"OpenEmptyIsParent", [](DeviceRegistry& r) { return Open(r, HKLM, u""); }, 0},
    {"OpenMissing", [](DeviceRegistry& r) { return Open(r, HKLM, u"Software\\Nope"); }, 2},
    {"OpenMissingOnTheWay", [](DeviceRegistry& r) { return Open(r, HKLM, u"Nope\\Apps"); }, 2},
    {"OpenNullHandle", [](DeviceRegistry& r) { return Open(r, kNullHandle, u"Software"); }, 6},
    {"OpenUnknownHandle", [](DeviceRegistry& r) { return Open(r, KeyHandle{77}, u""); }, 6},
    {"OpenClosedHandle",
     [](DeviceRegistry& r) {
         // This handle was valid once, unlike the 77 in the row above, which was never given out;
         // both give 6.
         const KeyHandle key = Opened(r, u"Software");
         r.CloseKey(key);
         return Open(r, key, u"Apps");
     },
     6},
    {"OpenNameWithNul",
     [](DeviceRegistry& r) { return Open(r, HKLM, std::u16string(u"Soft\0ware", 9)); }, 87},
    {"OpenNameTooLong", [](DeviceRegistry& r) { return Open(r, HKLM, Repeat(u"x", 16384)); }, 87},
    {"OpenTooDeep", [](DeviceRegistry& r) { return Open(r, HKLM, Repeat(u"\\k", 513)); }, 87},
    {"OpenIntoNullOutput", [](DeviceRegistry& r) { return r.OpenKey(HKLM, u"Software", nullptr); },
     87},

    {"CreateNestedPath", [](DeviceRegistry& r) { return CreatePath(r, HKLM, u"\\A\\B\\C"); }, 0},
    {"CreateLongestName",
     [](DeviceRegistry& r) { return CreatePath(r, HKLM, Repeat(u"x", 16383)); }, 0},
    {"CreateNameTooLong",
     [](DeviceRegistry& r) { return CreatePath(r, HKLM, Repeat(u"x", 16384)); }, 87},
    {"CreateClassTooLong",
     [](DeviceRegistry& r) {
         KeyHandle key{};
         // The path is short and valid, so only the class of 16384 units can cause the 87.
         return r.CreateKey(HKLM, u"New", Repeat(u"c", 16384), &key, nullptr);
     },
     87},
    {"CreateClassWithNul",
     [](DeviceRegistry& r) {
         KeyHandle key{};
         // The explicit length 3 keeps the NUL inside the string; built from the literal alone, it
         // would end after the first "c".
         return r.CreateKey(HKLM, u"New", std::u16string(u"c\0c", 3), &key, nullptr);
     },
     87},
    {"CreateDeepest", [](DeviceRegistry& r) { return CreatePath(r, HKLM, Repeat(u"\\k", 512)); },
     0},
    {"CreateTooDeepBelowAKey",
     [](DeviceRegistry& r) {
         KeyHandle key{};
         EXPECT_EQ(r.OpenKey(HKLM, u"Software\\Apps", &key), ERROR_SUCCESS);
         // Depth counts from the root and not from the handle: Apps is already at level 2, and 511
         // more make 513, one over the limit.
         return CreatePath(r, key, Repeat(u"\\k", 511));
     },
     87},
    {"CreateUnderClosedHandle",
     [](DeviceRegistry& r) {
         const KeyHandle key = Opened(r, u"Software");
         r.CloseKey(key);
         return CreatePath(r, key, u"New");
     },
     6},

    {"EnumPastLast",
     [](DeviceRegistry& r) {
         char16_t name[260];
         std::uint32_t units = 260;
         // Software has two subkeys, at 0 and 1, so 2 is the first index past the end.
         return r.EnumKey(Opened(r, u"Software"), 2, name, &units, nullptr, nullptr);
     },
     259},
    {"EnumNameFillingBufferWithoutNul",
     [](DeviceRegistry& r) { return EnumNameWithCapacity(r, 5); }, 234},
    {"EnumNameFillingBufferWithNul", [](DeviceRegistry& r) { return EnumNameWithCapacity(r, 6); },
     0},
    {"EnumClassTooSmall",
     [](DeviceRegistry& r) {
         // The name buffer is ample, so the 234 can only come from the class. Index 1 is Apps, the
         // subkey that has one.
         char16_t name[260];
         char16_t keyClass[8];
         std::uint32_t units = 260;
         std::uint32_t classUnits = 8;  // "AppClass" needs 9 with its NUL
         return r.EnumKey(Opened(r, u"Software"), 1, name, &units, keyClass, &classUnits);
     },
     234},
    {"EnumWithoutNameBuffer",
     [](DeviceRegistry& r) {
         std::uint32_t units = 260;
         return r.EnumKey(Opened(r, u"Software"), 0, nullptr, &units, nullptr, nullptr);
     },
     87},
    {"OpenAtPastLast",
     [](DeviceRegistry& r) {
         char16_t name[260];
         std::uint32_t units = 260;
         KeyHandle subkey{};
         return r.OpenKeyAt(Opened(r, u"Software"), 2, name, &units, &subkey);
     },
     259},
    {"OpenAtNameTooSmall",
     [](DeviceRegistry& r) {
         char16_t name[5];
         std::uint32_t units = 5;  // "Émile" needs 6 with its NUL
         // Starts as a value other than null, so that the check below can tell that OpenKeyAt
         // cleared it on failure.
         KeyHandle subkey{12345};
         const Status status = r.OpenKeyAt(Opened(r, u"Software"), 0, name, &units, &subkey);
         // When the size was changed or a handle was left behind, this returns success, which
         // fails the row because it expects 234.
         return units == 5 && subkey == kNullHandle ? status : ERROR_SUCCESS;
     },
     234},
    {"OpenAtWithoutHandleOut",
     [](DeviceRegistry& r) {
         char16_t name[260];
         std::uint32_t units = 260;
         return r.OpenKeyAt(Opened(r, u"Software"), 0, name, &units, nullptr);
     },
     87},
    {"OpenAtUnderDeletedKey",
     [](DeviceRegistry& r) {
         // Apps had no subkeys even before the deletion, so 1018 here shows that a deleted key is
         // reported ahead of an index past the end.
         return DeletedUnderHandle(r, [](DeviceRegistry& registry, KeyHandle key) {
             char16_t name[260];
             std::uint32_t units = 260;
             KeyHandle subkey{};
             return registry.OpenKeyAt(key, 0, name, &units, &subkey);
         });
     },
     1018},
    {"EnumValuePastLast",
     [](DeviceRegistry& r) {
         char16_t name[260];
         std::uint32_t units = 260;
         // Apps holds two values, "Name" and the unnamed one, so index 2 is past the last.
         return r.EnumValue(Opened(r, u"Software\\Apps"), 2, name, &units, nullptr, nullptr,
                            nullptr);
     },
     259},

    {"QueryExistence",
     [](DeviceRegistry& r) {
         // With neither type, data nor size requested, the status only tells whether the value
         // exists.
         return r.QueryValue(Opened(r, u"Software\\Apps"), u"Name", nullptr, nullptr, nullptr);
     },
     0},
    {"QueryOtherCase",
     [](DeviceRegistry& r) {
         return r.QueryValue(Opened(r, u"Software\\Apps"), u"nAME", nullptr, nullptr, nullptr);
     },
     0},
    {"QueryUnnamed",
     [](DeviceRegistry& r) {
         return r.QueryValue(Opened(r, u"Software\\Apps"), u"", nullptr, nullptr, nullptr);
     },
     0},
    {"QueryMissing",
     [](DeviceRegistry& r) {
         return r.QueryValue(Opened(r, u"Software\\Apps"), u"Nope", nullptr, nullptr, nullptr);
     },
     2},
    {"QueryDataTooSmall", [](DeviceRegistry& r) { return QueryDataWithCapacity(r, 13); }, 234},
    {"QueryDataExact", [](DeviceRegistry& r) { return QueryDataWithCapacity(r, 14); }, 0},
    {"QueryDataWithoutSize",
     [](DeviceRegistry& r) {
         // A data buffer without a size is refused, since the engine could not know how much fits.
         std::uint8_t data[4];
         return r.QueryValue(Opened(r, u"Software\\Apps"), u"Name", nullptr, data, nullptr);
     },
     87},

    {"SetLargestData", [](DeviceRegistry& r) { return SetBytes(r, u"Big", 1024 * 1024); }, 0},
    {"SetDataTooLarge", [](DeviceRegistry& r) { return SetBytes(r, u"Big", 1024 * 1024 + 1); }, 87},
    {"SetLongestName", [](DeviceRegistry& r) { return SetBytes(r, Repeat(u"v", 16383), 1); }, 0},
    {"SetNameTooLong", [](DeviceRegistry& r) { return SetBytes(r, Repeat(u"v", 16384), 1); }, 87},
    {"SetNameWithNul", [](DeviceRegistry& r) { return SetBytes(r, std::u16string(u"a\0b", 3), 1); },
     87},
    {"SetNameWithBackslash", [](DeviceRegistry& r) { return SetBytes(r, u"a\\b", 1); }, 0},
    {"SetEmptyData", [](DeviceRegistry& r) { return SetBytes(r, u"Empty", 0); }, 0},
    {"SetNoDataButASize",
     [](DeviceRegistry& r) {
         return r.SetValue(Opened(r, u"Software\\Apps"), u"x", 3, nullptr, 4);
     },
     87},
    {"SetOnRoot", [](DeviceRegistry& r) { return SetString(r, kCurrentUserHandle, u"Top", u"t"); },
     0},

    {"DeleteValueOtherCase",
     [](DeviceRegistry& r) { return r.DeleteValue(Opened(r, u"Software\\Apps"), u"NAME"); }, 0},
    {"DeleteValueMissing",
     [](DeviceRegistry& r) { return r.DeleteValue(Opened(r, u"Software\\Apps"), u"Nope"); }, 2},

    {"DeleteRoot", [](DeviceRegistry& r) { return r.DeleteKey(HKLM, u""); }, 5},
    {"DeleteRootByBackslash", [](DeviceRegistry& r) { return r.DeleteKey(HKLM, u"\\"); }, 5},
    {"DeleteRootThroughOpenedHandle",
     [](DeviceRegistry& r) { return r.DeleteKey(Opened(r, u""), u""); }, 5},
    {"DeleteKeyItselfByEmptyPath",
     [](DeviceRegistry& r) { return r.DeleteKey(Opened(r, u"Software"), u""); }, 87},
    {"DeleteMissing", [](DeviceRegistry& r) { return r.DeleteKey(HKLM, u"Software\\Nope"); }, 2},
    {"DeleteNestedOtherCase", [](DeviceRegistry& r) { return r.DeleteKey(HKLM, u"sOFTWARE"); }, 0},
    {"DeleteUnknownHandle", [](DeviceRegistry& r) { return r.DeleteKey(KeyHandle{99}, u"x"); }, 6},

    {"EnumUnderDeletedKey",
     [](DeviceRegistry& r) {
         return DeletedUnderHandle(r, [](DeviceRegistry& reg, KeyHandle key) {
             char16_t name[260];
             std::uint32_t units = 260;
             // Index 0 named a value until the deletion, so the 1018 comes from the deleted key
             // and not from the index.
             return reg.EnumValue(key, 0, name, &units, nullptr, nullptr, nullptr);
         });
     },
     1018},
    {"SetUnderDeletedKey",
     [](DeviceRegistry& r) {
         return DeletedUnderHandle(
             r, [](DeviceRegistry& reg, KeyHandle key) { return SetString(reg, key, u"a", u"b"); });
     },
     1018},
    {"CreateUnderDeletedKey",
     [](DeviceRegistry& r) {
         return DeletedUnderHandle(
             r, [](DeviceRegistry& reg, KeyHandle key) { return CreatePath(reg, key, u"x"); });
     },
     1018},
    {"OpenEmptyUnderDeletedKey",
     [](DeviceRegistry& r) {
         // An empty path normally opens the parent itself, as OpenEmptyIsParent shows, but not
         // once that key is deleted.
         return DeletedUnderHandle(
             r, [](DeviceRegistry& reg, KeyHandle key) { return Open(reg, key, u""); });
     },
     1018},
    {"CloseDeletedKey",
     [](DeviceRegistry& r) {
         // A handle outlives its key: closing it still succeeds, although the other calls through
         // it give 1018.
         return DeletedUnderHandle(
             r, [](DeviceRegistry& reg, KeyHandle key) { return reg.CloseKey(key); });
     },
     0},
    {"CloseTwice",
     [](DeviceRegistry& r) {
         const KeyHandle key = Opened(r, u"Software");
         r.CloseKey(key);
         // The first close ends the handle, so the second one meets an unknown handle and gives 6.
         // Root handles differ: closing HKLM gives 0.
         return r.CloseKey(key);
     },
     6},
    {"CloseRoot", [](DeviceRegistry& r) { return r.CloseKey(HKLM); }, 0},
    {"CloseNull", [](DeviceRegistry& r) { return r.CloseKey(kNullHandle); }, 6},

    {"NestedBatch",
     [](DeviceRegistry& r) {
         Status inner = ERROR_SUCCESS;
         EXPECT_EQ(r.RunBatch([&] {
             // The inner status is kept aside while the outer callback returns success, so the row
             // checks both: the nested batch is refused with 87, and the outer one still succeeds.
             inner = r.RunBatch([] { return ERROR_SUCCESS; });
             return ERROR_SUCCESS;
         }),
                   ERROR_SUCCESS);
         return inner;
     },
     87},
};

// Needs no members of its own; it only carries the Case, and each test body builds its own
// registry.
class EngineSemantics : public ::testing::TestWithParam<Case> {};

// The key opened at an index is the one EnumKey names there.
TEST(EngineOpenKeyAt, OpensTheSubkeyListedAtTheIndexAndNamesIt) {
    testing::ScratchDir dir;
    auto registry = testing::OpenOrDie(dir.File("device.reg.db"));
    ASSERT_TRUE(registry);
    Populate(*registry);
    const KeyHandle software = Opened(*registry, u"Software");
    // Covers both subkeys Populate makes: Émile at 0 and Apps at 1.
    for (std::uint32_t index = 0; index < 2; ++index) {
        char16_t listed[260];
        std::uint32_t listedUnits = 260;
        ASSERT_EQ(registry->EnumKey(software, index, listed, &listedUnits, nullptr, nullptr),
                  ERROR_SUCCESS);
        char16_t name[260];
        std::uint32_t units = 260;
        KeyHandle subkey{};
        ASSERT_EQ(registry->OpenKeyAt(software, index, name, &units, &subkey), ERROR_SUCCESS);
        // After a successful call units holds the length without the NUL, 5 for "Émile", so the
        // views compare the names alone.
        EXPECT_EQ(std::u16string_view(name, units), std::u16string_view(listed, listedUnits));
        // The NUL is written just past the reported length, so name can also be used as a C
        // string.
        EXPECT_EQ(name[units], u'\0');
        std::uint32_t bytes = 0;
        // Only Apps holds "Name", so this proves that the handle belongs to the listed key, which
        // comparing the names alone would not show.
        EXPECT_EQ(registry->QueryValue(subkey, u"Name", nullptr, nullptr, &bytes),
                  index == 1 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(registry->CloseKey(subkey), ERROR_SUCCESS);
    }
}

TEST_P(EngineSemantics, GivesStatus) {
    // A scratch directory for each case keeps the rows independent of each other and of their
    // order.
    testing::ScratchDir dir;
    auto registry = testing::OpenOrDie(dir.File("device.reg.db"));
    ASSERT_TRUE(registry);
    Populate(*registry);
    EXPECT_EQ(GetParam().call(*registry), GetParam().expected);
}

// Names each test after its row, so a failure shows the situation instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Cases, EngineSemantics, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zubrel::platform::registry
