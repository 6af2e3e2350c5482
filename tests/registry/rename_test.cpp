// Key and value rename: every outcome with its status and message, what the registry holds
// afterwards, and a generated subtree renamed whole.
#include "registry/rename.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "generate/generate.h"
#include "registry/root_key.h"
#include "registry/value_type.h"
#include "subtree_listing.h"
#include "temp_registry.h"

namespace zubrel::registry {
namespace {

using platform::ERROR_FILE_EXISTS;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_SUCCESS;
using platform::ERROR_WRITE_PROTECT;
using testing::FirstDifference;
using testing::ListSubtree;

// Drives RenameKey and RenameValue through tables of cases on a small prepared registry. Each row
// gives the expected outcome, status and message box; then the listing of the whole root is
// compared with the one taken before, either unchanged or edited to show the predicted result.
// Successful rows are compared again after a reopen, so the change must be in the file too. Two
// tests stand apart: one renames a large generated subtree, and one works on a read-only file in a
// child process.
constexpr RootKey HKLM = RootKey::HKEY_LOCAL_MACHINE;
const KeyLocation kMachine{HKLM, u""};
// No root and no subpath: the place above the roots, which has no key to open.
const KeyLocation kMyDevice{RootKey::None, u""};
// This name and the next stand on the two sides of the limit, one unit over it and exactly at it.
const std::u16string kLongName(kRenameNameMax + 1, u'L');
const std::u16string kLongestName(kRenameNameMax, u'M');

// Gives string data as it is stored: UTF-16 with the low byte first and a two-byte terminator. The
// text "t" becomes 74 00 00 00 in hex.
std::vector<std::uint8_t> Text(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

KeyLocation Machine(std::u16string subpath) {
    return {HKLM, std::move(subpath)};
}

// A small registry with every situation the tables below need.
void MakeFixture(const RegistryStore& store) {
    using testing::CreateKeyAt;
    using testing::SetValueAt;
    // Apps is the key most rows rename or look into, so it has a class, several values and a
    // nested key. The values are added as Name, Count, default, long name and Spare, so the
    // newest-first listing starts with Spare.
    const KeyLocation apps = Machine(u"\\Software\\Apps");
    ASSERT_EQ(CreateKeyAt(store, apps, u"Applications"), ERROR_SUCCESS);
    ASSERT_EQ(SetValueAt(store, apps, u"Name", REG_SZ, Text(u"Zubrel")), ERROR_SUCCESS);
    ASSERT_EQ(SetValueAt(store, apps, u"Count", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(SetValueAt(store, apps, u"", REG_SZ, Text(u"default")), ERROR_SUCCESS);
    // A name the rename refuses can still be stored directly, which is how the rows for an old
    // name that is too long get their item.
    ASSERT_EQ(SetValueAt(store, apps, kLongName, REG_SZ, Text(u"long")), ERROR_SUCCESS);
    ASSERT_EQ(SetValueAt(store, apps, u"Spare", REG_BINARY, {1, 2}), ERROR_SUCCESS);
    // Makes Sub on the way to Deep, so renaming Apps has to carry two further levels.
    ASSERT_EQ(CreateKeyAt(store, Machine(u"\\Software\\Apps\\Sub\\Deep"), u"D"), ERROR_SUCCESS);
    ASSERT_EQ(
        SetValueAt(store, Machine(u"\\Software\\Apps\\Sub\\Deep"), u"W", REG_DWORD, {1, 0, 0, 0}),
        ERROR_SUCCESS);
    // The sibling that the ExistingSibling row collides with. Its value would show in the listing
    // if a refused rename touched it.
    ASSERT_EQ(CreateKeyAt(store, Machine(u"\\Software\\Other")), ERROR_SUCCESS);
    ASSERT_EQ(SetValueAt(store, Machine(u"\\Software\\Other"), u"Keep", REG_SZ, Text(u"me")),
              ERROR_SUCCESS);
    ASSERT_EQ(CreateKeyAt(store, Machine(u"\\Software\\" + kLongName)), ERROR_SUCCESS);
    // The oversized value sits one level below Big, so the key row meets it inside a subtree,
    // while a value row renames it directly.
    ASSERT_EQ(CreateKeyAt(store, Machine(u"\\Software\\Big\\Inner")), ERROR_SUCCESS);
    ASSERT_EQ(testing::AddOversized(store, Machine(u"\\Software\\Big\\Inner"),
                                    testing::Oversized::ValueData),
              ERROR_SUCCESS);
    // The class is kClassCapacity units long, so a rename that reads classes through a buffer of
    // that size would have no room left for a terminator.
    ASSERT_EQ(
        CreateKeyAt(store, Machine(u"\\Software\\Classy"), std::u16string(kClassCapacity, u'c')),
        ERROR_SUCCESS);
    // A key directly under the root, where the parent's subpath is empty.
    ASSERT_EQ(CreateKeyAt(store, Machine(u"\\Top")), ERROR_SUCCESS);
    ASSERT_EQ(SetValueAt(store, Machine(u"\\Top"), u"T", REG_SZ, Text(u"t")), ERROR_SUCCESS);
    ASSERT_EQ(SetValueAt(store, kMachine, u"AtRoot", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
}

// Builds the expected box of a key row. The return type is optional because rows without a message
// hold nullopt in the same field.
std::optional<RenameMessageBox> KeyBox(std::u16string text) {
    return RenameMessageBox{u"Error Renaming Key", std::move(text)};
}

std::optional<RenameMessageBox> ValueBox(std::u16string text) {
    return RenameMessageBox{u"Error Renaming Value", std::move(text)};
}

// The listing of the whole root after the key at `oldPath` took the name at `newPath`: its lines
// with the paths changed, moved to the front of the parent's subkeys, as the newest key there.
testing::Listing AfterKeyRename(const testing::Listing& before, std::u16string_view parentPath,
                                std::u16string_view oldPath, std::u16string_view newPath) {
    const std::string parent = testing::ListingText(parentPath);
    const std::string from = testing::ListingText(oldPath);
    const std::string to = testing::ListingText(newPath);
    // A listing line is a kind letter, a space, the path and a bar. For "k P|" the bar is at index
    // 3, so one unit from index 2 is taken, which gives P.
    const auto pathOf = [](const std::string& line) { return line.substr(2, line.find('|') - 2); };
    testing::Listing rest;
    testing::Listing moved;
    for (const std::string& line : before) {
        const std::string path = pathOf(line);
        // The separator has to follow the old path, so that a sibling whose name merely begins the
        // same, such as Source2 beside Source, stays behind. It goes through ListingText like the
        // paths, to be spelled as they are.
        if (path == from || path.starts_with(from + testing::ListingText(u"\\"))) {
            // Keeps the kind letter and the space, swaps the leading path, and keeps the rest.
            // With paths written plainly, "k \Gen\Source\A|" becomes "k \Gen\Target\A|".
            moved.push_back(line.substr(0, 2) + to + line.substr(2 + from.size()));
        } else {
            rest.push_back(line);
        }
    }
    // Looks for the parent's whole line, so this works for a parent with nothing after the bar. If
    // none matched, both loops would be skipped and the moved lines would land at the end.
    auto at = std::find(rest.begin(), rest.end(), "k " + parent + "|");
    // Steps over the parent's own key line and stops at its first value or at another path.
    while (at != rest.end() && (*at)[0] != 'v' && pathOf(*at) == parent) {
        ++at;
    }
    // Steps over the parent's values. What remains is the place just before its first subkey,
    // where the newest key belongs.
    while (at != rest.end() && (*at)[0] == 'v' && pathOf(*at) == parent) {
        ++at;
    }
    rest.insert(at, moved.begin(), moved.end());
    return rest;
}

// Gives each test its own prepared registry and a listing of it from before the rename. The tests
// take that listing as the measure of what may have changed.
class RenameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_registry.Ok());
        // A fatal failure inside MakeFixture returns from that function alone, so the listing is
        // still taken; the framework then skips the test body.
        MakeFixture(Store());
        m_before = ListSubtree(Store(), kMachine);
    }
    // Asked for at each use, because the tests reopen m_registry and should not hold a reference
    // across that.
    const RegistryStore& Store() { return m_registry.Store(); }

    testsupport::TempRegistry m_registry;
    testing::Listing m_before;
};

TEST_F(RenameTest, KeyEditsBeginOnKeysWithNamesTheEditCanHold) {
    // The refusals are decided from the location or name alone, with no store passed in. An empty
    // subpath means a root or the place above the roots, and neither can be renamed.
    EXPECT_EQ(KeyEditRefusal({RootKey::None, u""}), KeyRenameOutcome::NotRenamable);
    EXPECT_EQ(KeyEditRefusal(kMachine), KeyRenameOutcome::NotRenamable);
    EXPECT_EQ(KeyEditRefusal({RootKey::HKEY_USERS, u""}), KeyRenameOutcome::NotRenamable);
    EXPECT_EQ(KeyEditRefusal(Machine(u"\\Software\\Apps")), std::nullopt);
    EXPECT_EQ(KeyEditRefusal(Machine(u"\\Software\\" + kLongestName)), std::nullopt);
    EXPECT_EQ(KeyEditRefusal(Machine(u"\\Software\\" + kLongName)),
              KeyRenameOutcome::OldNameTooLong);
    // The empty name is the default value of a key, and it may be edited like the others.
    EXPECT_EQ(ValueEditRefusal(u""), std::nullopt);
    EXPECT_EQ(ValueEditRefusal(kLongestName), std::nullopt);
    EXPECT_EQ(ValueEditRefusal(kLongName), ValueRenameOutcome::OldNameTooLong);
}

// One rename of a key: the parent and the old name go in, and the last three fields are what must
// come out.
struct KeyCase {
    const char* label;
    KeyLocation parent;
    std::u16string oldName;
    // nullopt means the edit was cancelled, which is a different case from an empty name the user
    // entered; that one is refused with a message.
    std::optional<std::u16string> newName;
    KeyRenameOutcome outcome;
    // Several refusals expect ERROR_SUCCESS here, as no registry call failed. It is the outcome,
    // not the status, that tells whether the key was renamed.
    Status status;
    // nullopt means that no message is shown, which holds for some failures as well as for
    // successes.
    std::optional<RenameMessageBox> box;
};

// The test framework finds this overload by the argument's type and prints the label where it
// would otherwise dump the bytes of the row.
void PrintTo(const KeyCase& row, std::ostream* out) {
    *out << row.label;
}

// RenameTest already derives from Test, so the parameter comes in through the interface class;
// TestWithParam would bring in Test a second time.
class KeyRename : public RenameTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRename, GivesItsOutcomeAndChangesNothingElse) {
    const KeyCase& row = GetParam();
    // Built for the listings alone. In rows that are refused it may name no real key, such as the
    // one with an empty old name, and it is then not used further.
    const KeyLocation oldKey{row.parent.root, row.parent.subpath + u'\\' + row.oldName};
    // Taken before the rename, because afterwards nothing can be listed at the old path.
    const testing::Listing old = ListSubtree(Store(), oldKey);
    // A missing new name must stay missing and not turn into an empty one. The view points into
    // the row, which outlives the call.
    const KeyRenameResult result =
        RenameKey(Store(), row.parent, row.oldName,
                  row.newName ? std::optional<std::u16string_view>(*row.newName) : std::nullopt);
    EXPECT_EQ(result.outcome, row.outcome);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(MessageBoxOf(result), row.box);
    // Whatever the reason for the refusal, the whole root must read as before, so a rename that
    // failed halfway may leave no new key behind.
    if (row.outcome != KeyRenameOutcome::Renamed) {
        EXPECT_EQ(FirstDifference(ListSubtree(Store(), kMachine), m_before), "");
        return;
    }
    EXPECT_EQ(result.renamed,
              (KeyLocation{row.parent.root, row.parent.subpath + u'\\' + *row.newName}));
    // Listings give paths relative to the key that is listed, so the subtree compares equal under
    // its new name.
    EXPECT_EQ(FirstDifference(ListSubtree(Store(), result.renamed), old), "");
    // Listing a missing key gives one line, an exclamation mark followed by the status code.
    EXPECT_EQ(
        FirstDifference(ListSubtree(Store(), oldKey), {"!" + std::to_string(ERROR_FILE_NOT_FOUND)}),
        "");
    // The prediction covers the whole root, so it also catches a change to a sibling or a wrong
    // place in the parent's order.
    const testing::Listing expected =
        AfterKeyRename(m_before, row.parent.subpath, oldKey.subpath, result.renamed.subpath);
    EXPECT_EQ(FirstDifference(ListSubtree(Store(), kMachine), expected), "");
    // What lands, lands in the file.
    m_registry.Reopen();
    EXPECT_EQ(FirstDifference(ListSubtree(Store(), kMachine), expected), "");
}

const std::u16string kAppsPath = u"\\Software\\Apps";
const KeyLocation kSoftware{HKLM, u"\\Software"};

// Changing nothing but letter case counts as an existing name, since names match without regard to
// case. Apps\Sub exists as a path, yet as an old name it is not found, because a name is one
// component. The name with a null inside is built with an explicit length of 3; without it the
// text would end after A and be accepted. The box quotes the old name, not the new one, and is
// absent when the edit was cancelled, the key is a root or the parent cannot be opened.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyRename,
    ::testing::Values(
        KeyCase{"Renamed", kSoftware, u"Apps", u"Programs", KeyRenameOutcome::Renamed,
                ERROR_SUCCESS, std::nullopt},
        KeyCase{"RenamedDirectlyUnderARoot", kMachine, u"Top", u"Summit", KeyRenameOutcome::Renamed,
                ERROR_SUCCESS, std::nullopt},
        KeyCase{"RenamedToTheLongestName", kSoftware, u"Apps", kLongestName,
                KeyRenameOutcome::Renamed, ERROR_SUCCESS, std::nullopt},
        KeyCase{"Cancelled", kSoftware, u"Apps", std::nullopt, KeyRenameOutcome::Cancelled,
                ERROR_SUCCESS, std::nullopt},
        KeyCase{"RootKey", kMyDevice, u"HKEY_LOCAL_MACHINE", u"X", KeyRenameOutcome::NotRenamable,
                ERROR_SUCCESS, std::nullopt},
        KeyCase{"SameName", kSoftware, u"Apps", u"Apps", KeyRenameOutcome::AlreadyExists,
                ERROR_FILE_EXISTS,
                KeyBox(u"Cannot rename Apps:  The specified key name already exists. Type "
                       u"another name and try again.")},
        KeyCase{"OtherCaseOnly", kSoftware, u"Apps", u"APPS", KeyRenameOutcome::AlreadyExists,
                ERROR_FILE_EXISTS,
                KeyBox(u"Cannot rename Apps:  The specified key name already exists. Type "
                       u"another name and try again.")},
        KeyCase{"ExistingSibling", kSoftware, u"Apps", u"other", KeyRenameOutcome::AlreadyExists,
                ERROR_FILE_EXISTS,
                KeyBox(u"Cannot rename Apps:  The specified key name already exists. Type "
                       u"another name and try again.")},
        KeyCase{"EmptyName", kSoftware, u"Apps", u"", KeyRenameOutcome::EmptyName, ERROR_SUCCESS,
                KeyBox(u"Cannot rename Apps:  A key name cannot be empty. Type a name and try "
                       u"again.")},
        KeyCase{"Backslash", kSoftware, u"Apps", u"New\\Apps", KeyRenameOutcome::NameHasBackslash,
                ERROR_SUCCESS,
                KeyBox(u"Cannot rename Apps:  A key name cannot contain a backslash. Type "
                       u"another name and try again.")},
        KeyCase{"NewNameTooLong", kSoftware, u"Apps", kLongName, KeyRenameOutcome::NewNameTooLong,
                ERROR_SUCCESS,
                KeyBox(u"Cannot rename Apps:  The new name is longer than 255 characters. Type a "
                       u"shorter name and try again.")},
        KeyCase{"OldNameTooLong", kSoftware, kLongName, u"Short", KeyRenameOutcome::OldNameTooLong,
                ERROR_SUCCESS,
                KeyBox(u"Cannot rename " + kLongName +
                       u":  A key name longer than 255 characters cannot be renamed.")},
        KeyCase{"ParentMissing", Machine(u"\\Gone"), u"Apps", u"X",
                KeyRenameOutcome::ParentNotOpened, ERROR_FILE_NOT_FOUND, std::nullopt},
        KeyCase{"OldKeyMissing", kSoftware, u"Gone", u"X", KeyRenameOutcome::OldKeyNotOpened,
                ERROR_FILE_NOT_FOUND,
                KeyBox(u"Cannot rename Gone:  The key cannot be opened (not found).")},
        KeyCase{"OldNameEmpty", kSoftware, u"", u"X", KeyRenameOutcome::OldKeyNotOpened,
                ERROR_FILE_NOT_FOUND,
                KeyBox(u"Cannot rename :  The key cannot be opened (not found).")},
        KeyCase{"OldNameAPath", kSoftware, u"Apps\\Sub", u"X", KeyRenameOutcome::OldKeyNotOpened,
                ERROR_FILE_NOT_FOUND,
                KeyBox(u"Cannot rename Apps\\Sub:  The key cannot be opened (not found).")},
        KeyCase{"NewNameRefusedByTheRegistry", kSoftware, u"Apps", std::u16string(u"A\0B", 3),
                KeyRenameOutcome::NotCreated, ERROR_INVALID_PARAMETER,
                KeyBox(u"Cannot rename Apps:  The key of the new name cannot be created "
                       u"(invalid parameter).")},
        KeyCase{"ValueOver4096BytesInTheSubtree", kSoftware, u"Big", u"Small",
                KeyRenameOutcome::Renamed, ERROR_SUCCESS, std::nullopt},
        KeyCase{"OwnClassOver255Characters", kSoftware, u"Classy", u"Plain",
                KeyRenameOutcome::Renamed, ERROR_SUCCESS, std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// One rename of a value. Here the location is the key that holds the value, not a parent as in the
// key rows.
struct ValueCase {
    const char* label;
    KeyLocation key;
    std::u16string oldName;
    // nullopt again means cancelled, but an empty name is a valid target here: it stands for the
    // default value.
    std::optional<std::u16string> newName;
    ValueRenameOutcome outcome;
    Status status;
    std::optional<RenameMessageBox> box;
};

void PrintTo(const ValueCase& row, std::ostream* out) {
    *out << row.label;
}

class ValueRename : public RenameTest, public ::testing::WithParamInterface<ValueCase> {};

// Follows the key test, but predicts the new listing by moving a single line.
TEST_P(ValueRename, GivesItsOutcomeAndChangesNothingElse) {
    const ValueCase& row = GetParam();
    const ValueRenameResult result =
        RenameValue(Store(), row.key, row.oldName,
                    row.newName ? std::optional<std::u16string_view>(*row.newName) : std::nullopt);
    EXPECT_EQ(result.outcome, row.outcome);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(MessageBoxOf(result), row.box);
    if (row.outcome != ValueRenameOutcome::Renamed) {
        EXPECT_EQ(FirstDifference(ListSubtree(Store(), kMachine), m_before), "");
        return;
    }
    // The same type and data under the new name, listed first now; nothing else changed.
    const std::string prefix = "v " + testing::ListingText(row.key.subpath) + "|";
    testing::Listing expected = m_before;
    // Finds the first value line of the key, the place the renamed value takes as the newest one.
    // The prefix ends in the bar, so values of subkeys do not match.
    const auto first = std::find_if(expected.begin(), expected.end(),
                                    [&](const auto& line) { return line.starts_with(prefix); });
    // The bar after the name keeps a longer name with the same beginning from matching, such as
    // Names for Name.
    const auto old = std::find_if(expected.begin(), expected.end(), [&](const auto& line) {
        return line.starts_with(prefix + testing::ListingText(row.oldName) + "|");
    });
    // The line is read through this iterator next, so a value absent from the fixture has to stop
    // the test here.
    ASSERT_NE(old, expected.end());
    // Joins the prefix, the new name and everything after the old name, so type and data are
    // carried over as listed. It is built before the erase, which ends the old line.
    const std::string moved = prefix + testing::ListingText(*row.newName) +
                              old->substr(prefix.size() + testing::ListingText(row.oldName).size());
    expected.erase(old);
    expected.insert(expected.begin() + (first - expected.begin()), moved);
    EXPECT_EQ(FirstDifference(ListSubtree(Store(), kMachine), expected), "");
    m_registry.Reopen();
    EXPECT_EQ(FirstDifference(ListSubtree(Store(), kMachine), expected), "");
}

// An empty new name works in \Top, which has no default value, and is refused as existing in Apps,
// which has one. Backslashes are allowed, unlike in key names, since a value name is not part of a
// path. Failures to open the key, to read the old value or to write the new one expect a status
// but no box, where the key rows do show one for an old key not opened or a new key not created.
INSTANTIATE_TEST_SUITE_P(
    Rows, ValueRename,
    ::testing::Values(
        ValueCase{"Renamed", Machine(kAppsPath), u"Name", u"Title", ValueRenameOutcome::Renamed,
                  ERROR_SUCCESS, std::nullopt},
        ValueCase{"RenamedToTheDefaultValue", Machine(u"\\Top"), u"T", u"",
                  ValueRenameOutcome::Renamed, ERROR_SUCCESS, std::nullopt},
        ValueCase{"DefaultValueRenamed", Machine(kAppsPath), u"", u"Standard",
                  ValueRenameOutcome::Renamed, ERROR_SUCCESS, std::nullopt},
        ValueCase{"RenamedInARootKey", kMachine, u"AtRoot", u"InRoot", ValueRenameOutcome::Renamed,
                  ERROR_SUCCESS, std::nullopt},
        ValueCase{"RenamedToTheLongestName", Machine(kAppsPath), u"Count", kLongestName,
                  ValueRenameOutcome::Renamed, ERROR_SUCCESS, std::nullopt},
        ValueCase{"RenamedWithABackslash", Machine(kAppsPath), u"Spare", u"Not\\A\\Path",
                  ValueRenameOutcome::Renamed, ERROR_SUCCESS, std::nullopt},
        ValueCase{"Cancelled", Machine(kAppsPath), u"Name", std::nullopt,
                  ValueRenameOutcome::Cancelled, ERROR_SUCCESS, std::nullopt},
        ValueCase{"SameName", Machine(kAppsPath), u"Name", u"Name",
                  ValueRenameOutcome::AlreadyExists, ERROR_FILE_EXISTS,
                  ValueBox(u"Cannot rename Name:  The specified value name already exists. Type "
                           u"another name and try again.")},
        ValueCase{"OtherCaseOnly", Machine(kAppsPath), u"Name", u"nAME",
                  ValueRenameOutcome::AlreadyExists, ERROR_FILE_EXISTS,
                  ValueBox(u"Cannot rename Name:  The specified value name already exists. Type "
                           u"another name and try again.")},
        ValueCase{"ExistingValue", Machine(kAppsPath), u"Name", u"count",
                  ValueRenameOutcome::AlreadyExists, ERROR_FILE_EXISTS,
                  ValueBox(u"Cannot rename Name:  The specified value name already exists. Type "
                           u"another name and try again.")},
        ValueCase{"OntoTheDefaultValue", Machine(kAppsPath), u"Name", u"",
                  ValueRenameOutcome::AlreadyExists, ERROR_FILE_EXISTS,
                  ValueBox(u"Cannot rename Name:  The specified value name already exists. Type "
                           u"another name and try again.")},
        ValueCase{"NewNameTooLong", Machine(kAppsPath), u"Name", kLongName,
                  ValueRenameOutcome::NewNameTooLong, ERROR_SUCCESS,
                  ValueBox(u"Cannot rename Name:  The new name is longer than 255 characters. "
                           u"Type a shorter name and try again.")},
        ValueCase{"OldNameTooLong", Machine(kAppsPath), kLongName, u"Short",
                  ValueRenameOutcome::OldNameTooLong, ERROR_SUCCESS,
                  ValueBox(u"Cannot rename " + kLongName +
                           u":  A value name longer than 255 characters cannot be renamed.")},
        ValueCase{"DataOver4096Bytes", Machine(u"\\Software\\Big\\Inner"), u"TooBig", u"Small",
                  ValueRenameOutcome::Renamed, ERROR_SUCCESS, std::nullopt},
        ValueCase{"OldValueMissing", Machine(kAppsPath), u"Gone", u"Back",
                  ValueRenameOutcome::NotRead, ERROR_FILE_NOT_FOUND, std::nullopt},
        ValueCase{"NewNameRefusedByTheRegistry", Machine(kAppsPath), u"Name",
                  std::u16string(u"A\0B", 3), ValueRenameOutcome::NotWritten,
                  ERROR_INVALID_PARAMETER, std::nullopt},
        ValueCase{"KeyMissing", Machine(u"\\Software\\Gone"), u"Name", u"Title",
                  ValueRenameOutcome::KeyNotOpened, ERROR_FILE_NOT_FOUND, std::nullopt},
        ValueCase{"MyDevice", kMyDevice, u"Name", u"Title", ValueRenameOutcome::KeyNotOpened,
                  ERROR_INVALID_HANDLE, std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RenameOfAGeneratedSubtree, MovesEveryItemInOrderAndNothingElse) {
    testsupport::TempRegistry registry;
    ASSERT_TRUE(registry.Ok());
    // 500 and 2500 are the counts that return in the size check below: with the top key they make
    // 3001 lines. The check keeps the test from passing on a subtree that was not generated in
    // full.
    const generate::GenerateParams shape{41, 500, 2500, 7, 3, 50, 100, 40};
    ASSERT_EQ(generate::Generate(registry.Device(), RootHandle(HKLM), u"\\Gen\\Source", shape),
              ERROR_SUCCESS);
    // Made after Source, so it is the newer key and is listed first. The rename has to put Target
    // in front of it, which makes the order part of the result.
    ASSERT_EQ(generate::Generate(registry.Device(), RootHandle(HKLM), u"\\Gen\\Sibling",
                                 {42, 20, 40, 2, 4, 0, 0, 0}),
              ERROR_SUCCESS);
    // Reopened so that the listings taken before the rename come from the file and not from what
    // generating left in memory.
    registry.Reopen();
    const testing::Listing before = ListSubtree(registry.Store(), kMachine);
    const testing::Listing source = ListSubtree(registry.Store(), Machine(u"\\Gen\\Source"));
    ASSERT_EQ(source.size(), 1u + 500 + 2500);

    const KeyRenameResult result =
        RenameKey(registry.Store(), Machine(u"\\Gen"), u"Source", u"Target");
    ASSERT_EQ(result.outcome, KeyRenameOutcome::Renamed);
    EXPECT_EQ(FirstDifference(ListSubtree(registry.Store(), Machine(u"\\Gen\\Target")), source),
              "");
    // Compares the whole root, so Sibling is checked along with the place and content of Target.
    EXPECT_EQ(FirstDifference(ListSubtree(registry.Store(), kMachine),
                              AfterKeyRename(before, u"\\Gen", u"\\Gen\\Source", u"\\Gen\\Target")),
              "");
}

// Checks a registry that opens but cannot be written. Both renames must report this as a result
// and leave the file as it was.
TEST(RenameOnAReadOnlyRegistry, RenamesNothingAndSaysWhyForAKey) {
    testsupport::TempRegistry registry;
    ASSERT_TRUE(registry.Ok());
    MakeFixture(registry.Store());
    const testing::Listing before = ListSubtree(registry.Store(), kMachine);
    // Closed before the permissions change, so the parent holds no open registry while the child
    // works on the file.
    registry.Close();
    // Nobody may write the file, and the directory mode below lets another user reach it without
    // being able to create files beside it.
    ASSERT_EQ(chmod(registry.Path().c_str(), 0444), 0);
    ASSERT_EQ(chmod(registry.Dir().c_str(), 0755), 0);

    // Root is not held back by permission bits, so rights have to be dropped for the file to be
    // read-only in effect. Doing it in a child leaves the test process its own rights for the
    // check at the end.
    const std::string report = testsupport::RunInChild([&] {
        testsupport::DropRoot();
        auto opened = platform::registry::DeviceRegistry::Open(registry.Path());
        // A failed open is returned as text, so it shows up with its reason when the report is
        // compared.
        if (!opened.registry) {
            return "open: " + opened.message;
        }
        const RegistryStore store(*opened.registry);
        const KeyRenameResult key = RenameKey(store, kSoftware, u"Apps", u"Programs");
        const ValueRenameResult value = RenameValue(store, Machine(kAppsPath), u"Name", u"Title");
        // The results cross the process border as one line of text: outcome and status of the key,
        // then of the value. The word box would follow if the value rename had a message, and the
        // expected text has none.
        std::string out = std::to_string(static_cast<int>(key.outcome)) + " " +
                          std::to_string(key.status) + " " +
                          std::to_string(static_cast<int>(value.outcome)) + " " +
                          std::to_string(value.status) + (MessageBoxOf(value) ? " box" : "");
        if (const auto box = MessageBoxOf(key)) {
            out += " | ";
            for (const char16_t unit : box->text) {
                // Narrowing each unit to a char keeps the text intact because the expected message
                // is plain ASCII.
                out += static_cast<char>(unit);
            }
        }
        return out;
    });
    // Both renames give the same status but different outcomes: the key rename reports NotSaved
    // with a message, the value rename NotWritten without one.
    EXPECT_EQ(report, std::to_string(static_cast<int>(KeyRenameOutcome::NotSaved)) + " " +
                          std::to_string(ERROR_WRITE_PROTECT) + " " +
                          std::to_string(static_cast<int>(ValueRenameOutcome::NotWritten)) + " " +
                          std::to_string(ERROR_WRITE_PROTECT) +
                          " | Cannot rename Apps:  The registry cannot be changed (the registry "
                          "file is read-only). Nothing was renamed.");
    // The child has ended by now, so this listing shows the file as both attempts left it.
    registry.Reopen();
    EXPECT_EQ(FirstDifference(ListSubtree(registry.Store(), kMachine), before), "");
}

}  // namespace
}  // namespace zubrel::registry
