// KeyCopier over generated subtrees: the copy equals the original item by item and in order,
// items of any size the registry holds included, anywhere in the subtree; a failure of the
// registry ends the copy.
#include "registry/key_copier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "generate/generate.h"
#include "registry/limits.h"
#include "registry/root_key.h"
#include "registry/value_type.h"
#include "subtree_listing.h"
#include "temp_registry.h"

namespace zubrel::registry {
namespace {

using platform::ERROR_SUCCESS;
using testing::FirstDifference;
using testing::ListSubtree;
using testing::Oversized;

// Builds a subtree under one key, copies it with KeyCopier inside a store batch, and compares text
// listings of the original and the copy line by line. The listing of the original is taken before
// the copy starts, so it serves as the fixed reference afterwards. Inputs are generated shapes,
// items at the size limits, oversized items at a random place, and a copy the engine refuses. The
// two locations are siblings, so neither subtree contains the other.
const KeyLocation kOriginal{RootKey::HKEY_LOCAL_MACHINE, u"\\Tests\\Original"};
const KeyLocation kCopy{RootKey::HKEY_LOCAL_MACHINE, u"\\Tests\\Copy"};

// Copies the key at `from` into a new key at `to`, in one batch as a rename does.
Status CopyInBatch(const RegistryStore& store, const KeyLocation& from, const KeyLocation& to) {
    // The lambda's status decides the batch: an error returned here is what makes it leave nothing
    // behind. Both ScopedKeys are destroyed as the lambda returns, before RunBatch finishes.
    return store.RunBatch([&] {
        ScopedKey source(store);
        ScopedKey destination(store);
        Status status = store.OpenKey(RootHandle(from.root), from.subpath, source.Out());
        // The destination is created only once the source is open, so a missing source adds no
        // empty key.
        if (status == ERROR_SUCCESS) {
            status = store.CreateKey(RootHandle(to.root), to.subpath, u"", destination.Out());
        }
        return status == ERROR_SUCCESS
                   ? KeyCopier(store).CopyContents(source.Get(), destination.Get())
                   : status;
    });
}

// What a listing holds, so that a case shows it exercised what it claims.
struct Coverage {
    // Ordered, so the last element is the highest type number; the check for unknown types relies
    // on that.
    std::set<std::uint32_t> types;
    bool emptyValueName = false;
    bool keyClass = false;
    std::size_t deepest = 0;
    std::size_t keys = 0;
};

// Reads each line as a kind letter and path, a bar, then the class for a key, or name, bar, type
// for a value. It relies on no raw bar standing inside a path or a value name.
Coverage CoverageOf(const testing::Listing& listing) {
    Coverage coverage;
    for (const std::string& line : listing) {
        const std::size_t bar = line.find('|');
        // Key names hold no backslash, so each escaped one in the path is a level.
        std::size_t depth = 0;
        // Stopping at the bar leaves out escaped backslashes in a class or value name. When no
        // further match exists, `at` is npos, which also ends the loop.
        for (std::size_t at = line.find("\\u005C"); at < bar; at = line.find("\\u005C", at + 1)) {
            ++depth;
        }
        if (line[0] == 'k') {
            ++coverage.keys;
            coverage.keyClass = coverage.keyClass || bar + 1 < line.size();
            coverage.deepest = std::max(coverage.deepest, depth);
        } else if (line[0] == 'v') {
            const std::size_t nameEnd = line.find('|', bar + 1);
            // Two adjacent bars mean an empty value name.
            coverage.emptyValueName = coverage.emptyValueName || nameEnd == bar + 1;
            // With the bar at 3, the name's end at 8 and the next bar at 10, this takes one
            // character at 9 as the decimal type.
            coverage.types.insert(static_cast<std::uint32_t>(
                std::stoul(line.substr(nameEnd + 1, line.find('|', nameEnd + 1) - nameEnd - 1))));
        }
    }
    return coverage;
}

// `deepest` is the depth really reached, which can be less than the depth allowed in `params`.
// With fan-out 4, four levels hold at most 4+16+64+256 = 340 keys, so the 400 of Bushy need a
// fifth, though 6 are allowed.
struct ShapeCase {
    const char* name;
    generate::GenerateParams params;
    std::size_t deepest;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would print as raw
// bytes.
void PrintTo(const ShapeCase& shape, std::ostream* out) {
    *out << shape.name;
}

class CopyOfGeneratedSubtree : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CopyOfGeneratedSubtree, EqualsTheOriginalItemByItemInOrder) {
    testsupport::TempRegistry registry;
    ASSERT_TRUE(registry.Ok());
    ASSERT_EQ(generate::Generate(registry.Device(), RootHandle(kOriginal.root), kOriginal.subpath,
                                 GetParam().params),
              ERROR_SUCCESS);
    // Read from the file, as an editor started later finds it.
    registry.Reopen();
    const testing::Listing original = ListSubtree(registry.Store(), kOriginal);

    // These checks guard the test itself: a copier that skips classes or empty names would pass
    // unnoticed on a subtree that has none.
    const Coverage coverage = CoverageOf(original);
    // The one extra is the top key, which `params.keys` does not count: 400 generated keys list as
    // 401.
    EXPECT_EQ(coverage.keys, GetParam().params.keys + 1u);
    EXPECT_EQ(coverage.deepest, GetParam().deepest);
    EXPECT_TRUE(coverage.keyClass);
    EXPECT_TRUE(coverage.emptyValueName);
    for (std::uint32_t type = REG_NONE; type <= REG_RESOURCE_LIST; ++type) {
        EXPECT_EQ(coverage.types.count(type), 1u) << "no value of type " << type;
    }
    EXPECT_GT(*coverage.types.rbegin(), REG_RESOURCE_LIST) << "no value of an unknown type";

    ASSERT_EQ(CopyInBatch(registry.Store(), kOriginal, kCopy), ERROR_SUCCESS);
    EXPECT_EQ(FirstDifference(ListSubtree(registry.Store(), kCopy), original), "");
    // Copying must leave the source as it was.
    EXPECT_EQ(FirstDifference(ListSubtree(registry.Store(), kOriginal), original), "");
    registry.Reopen();
    // Listed again after a reopen, so the copy is shown to be in the file and not just in the open
    // registry's state.
    EXPECT_EQ(FirstDifference(ListSubtree(registry.Store(), kCopy), original), "");
}

// seed, keys, values, depth, fan-out, wide key's subkeys, full key's values, class share
INSTANTIATE_TEST_SUITE_P(
    Shapes, CopyOfGeneratedSubtree,
    ::testing::Values(ShapeCase{"Bushy", {1, 400, 1500, 6, 4, 0, 0, 30}, 5},
                      ShapeCase{"WideAndFull", {2, 600, 2000, 3, 8, 150, 300, 50}, 3},
                      ShapeCase{"Deep", {3, 300, 1500, 120, 1, 0, 0, 30}, 120},
                      ShapeCase{"AllClassed", {4, 250, 2500, 4, 6, 40, 0, 100}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyCopier, CopiesItemsAtTheSystemsAndTheEnginesLimits) {
    testsupport::TempRegistry registry;
    ASSERT_TRUE(registry.Ok());
    const RegistryStore& store = registry.Store();
    const std::u16string longest(kNameCapacity - 1, u'N');
    // `inner` has the longest name and is the parent of most items below, so their paths carry
    // that name too.
    const KeyLocation inner{kOriginal.root, kOriginal.subpath + u'\\' + longest};
    ASSERT_EQ(testing::CreateKeyAt(store, inner, std::u16string(kClassCapacity - 1, u'C')),
              ERROR_SUCCESS);
    // A key with no class, values or subkeys must still appear in the copy.
    ASSERT_EQ(testing::CreateKeyAt(store, {kOriginal.root, kOriginal.subpath + u"\\Empty"}),
              ERROR_SUCCESS);
    std::vector<std::uint8_t> full(kDataCapacity);
    for (std::size_t i = 0; i < full.size(); ++i) {
        // 7 is odd, so the bytes run through all 256 values before repeating, and shifted or cut
        // data shows up in the comparison.
        full[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_EQ(testing::SetValueAt(store, inner, longest, REG_BINARY, full), ERROR_SUCCESS);
    ASSERT_EQ(testing::SetValueAt(store, inner, u"", REG_SZ, {0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(testing::SetValueAt(store, inner, u"Nothing", REG_NONE, {}), ERROR_SUCCESS);
    // The highest 32-bit type number, with a name holding non-ASCII letters and the two characters
    // that the listing uses as separators.
    ASSERT_EQ(testing::SetValueAt(store, inner, u"Ελληνικά|\\", 0xFFFFFFFFu, {9}), ERROR_SUCCESS);
    // Past the system's buffers, up to the engine's own limits.
    const std::u16string engineLongest(platform::registry::kEngineMaxNameUnits, u'E');
    ASSERT_EQ(testing::CreateKeyAt(store, {inner.root, inner.subpath + u'\\' + engineLongest},
                                   std::u16string(platform::registry::kEngineMaxClassUnits, u'K')),
              ERROR_SUCCESS);
    ASSERT_EQ(testing::SetValueAt(
                  store, inner, engineLongest, REG_BINARY,
                  std::vector<std::uint8_t>(platform::registry::kEngineMaxDataBytes, 0x3C)),
              ERROR_SUCCESS);
    const testing::Listing original = ListSubtree(store, kOriginal);

    ASSERT_EQ(CopyInBatch(store, kOriginal, kCopy), ERROR_SUCCESS);
    EXPECT_EQ(FirstDifference(ListSubtree(store, kCopy), original), "");
}

struct OversizedCase {
    Oversized what;
    std::uint64_t seed;
};

void PrintTo(const OversizedCase& item, std::ostream* out) {
    *out << testing::OversizedName(item.what) << " seed " << item.seed;
}

class CopyWithOversizedItem : public ::testing::TestWithParam<OversizedCase> {};

// The item goes into a key drawn at random from the subtree, so it may be met first, last or
// anywhere between; the copy carries it whole, as every other item.
TEST_P(CopyWithOversizedItem, CopiesItWhole) {
    testsupport::TempRegistry registry;
    ASSERT_TRUE(registry.Ok());
    const RegistryStore& store = registry.Store();
    generate::GenerateParams params{GetParam().seed, 120, 500, 4, 4, 0, 0, 30};
    ASSERT_EQ(generate::Generate(registry.Device(), RootHandle(kOriginal.root), kOriginal.subpath,
                                 params),
              ERROR_SUCCESS);
    // Taken before the oversized item is added, so the draw is among the generated keys only.
    const std::vector<std::u16string> keys = testing::KeySubpaths(store, kOriginal);
    std::mt19937_64 random(GetParam().seed);
    // The standard fixes the output of mt19937_64 for a given seed, so a case picks the same index
    // among the same keys on every run. A distribution object could differ between libraries.
    const KeyLocation chosen{kOriginal.root, keys[random() % keys.size()]};
    ASSERT_EQ(testing::AddOversized(store, chosen, GetParam().what), ERROR_SUCCESS);
    // Listed after the addition, so the oversized item is part of what the copy must match.
    const testing::Listing original = ListSubtree(store, kOriginal);

    ASSERT_EQ(CopyInBatch(store, kOriginal, kCopy), ERROR_SUCCESS);
    EXPECT_EQ(FirstDifference(ListSubtree(store, kCopy), original), "");
}

// A failure of the registry itself still ends the copy, and the batch leaves nothing of it:
// here the copy would reach deeper than the engine's limit.
TEST(KeyCopier, ACopyTheRegistryRefusesFailsAndLeavesNothing) {
    testsupport::TempRegistry registry;
    ASSERT_TRUE(registry.Ok());
    const RegistryStore& store = registry.Store();
    std::u16string chain;
    for (int level = 0; level < 10; ++level) {
        chain += u"\\L";
    }
    ASSERT_EQ(testing::CreateKeyAt(store, {kOriginal.root, kOriginal.subpath + chain}),
              ERROR_SUCCESS);
    // Gives the copy a value at its top, well above the level where it is refused.
    ASSERT_EQ(testing::SetValueAt(store, kOriginal, u"Top", REG_SZ, {0x41, 0, 0, 0}),
              ERROR_SUCCESS);
    std::u16string deep = u"\\Tests\\Deep";
    // `level` is the number of keys in `deep` below the root, 2 at the start, and ends at the
    // limit minus 5. Were the limit 20, `deep` would have 15 levels, Copy would be the 16th, and
    // the ten-key chain would need 26. So the first levels fit and the refusal comes partway down.
    for (std::uint32_t level = 2; level + 5 < platform::registry::kEngineMaxDepth; ++level) {
        deep += u"\\D";
    }
    ASSERT_EQ(testing::CreateKeyAt(store, {kOriginal.root, deep}), ERROR_SUCCESS);
    // The whole root is listed, not just the destination, so a leftover anywhere beneath it would
    // show.
    const testing::Listing machine =
        ListSubtree(store, KeyLocation{RootKey::HKEY_LOCAL_MACHINE, u""});

    // The engine's own status must come back unchanged through both KeyCopier and the batch.
    EXPECT_EQ(CopyInBatch(store, kOriginal, {kOriginal.root, deep + u"\\Copy"}),
              platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        FirstDifference(ListSubtree(store, KeyLocation{RootKey::HKEY_LOCAL_MACHINE, u""}), machine),
        "");
}

INSTANTIATE_TEST_SUITE_P(Items, CopyWithOversizedItem,
                         ::testing::Values(OversizedCase{Oversized::ValueData, 11},
                                           OversizedCase{Oversized::ValueData, 12},
                                           OversizedCase{Oversized::ValueName, 13},
                                           OversizedCase{Oversized::ValueName, 14},
                                           OversizedCase{Oversized::SubkeyName, 15},
                                           OversizedCase{Oversized::SubkeyName, 16},
                                           OversizedCase{Oversized::SubkeyClass, 17},
                                           OversizedCase{Oversized::SubkeyClass, 18}),
                         [](const auto& info) {
                             // Each kind of item runs with two seeds, and GoogleTest needs unique
                             // test names, so the seed is appended.
                             return std::string(testing::OversizedName(info.param.what)) +
                                    std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace zubrel::registry
