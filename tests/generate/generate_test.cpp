// The synthetic registry generator: size and shape as asked, plausible content, same seed gives
// the same registry, unusable parameters write nothing.
#include "generate/generate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "registry/value_type.h"
#include "temp_dir.h"
#include "value_bytes.h"

namespace zubrel::generate {
namespace {

using platform::ERROR_SUCCESS;
using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;
using platform::registry::kLocalMachineHandle;

// Generates synthetic registries in temporary files and checks their counts, shape, content and
// repeatability. GenerateAndTake runs the generator below kBase on a newly opened registry and
// hands it to Take, which opens the base and lets a Walker fill a Census by recursion. The tests
// then compare that Census with the parameters or with the Census of another registry. Two subkeys
// of the base, Wide and Full, are told apart by name during the walk, so the fan-out is judged
// without them.
constexpr std::u16string_view kBase = u"\\Bench\\Base";

// What a walk of the generated subtree saw.
struct Census {
    std::uint32_t keys = 0;    // below the base
    std::uint32_t values = 0;  // below and in the base
    std::uint32_t deepest = 0;
    std::uint32_t mostSubkeys = 0;  // of any key of the tree, the wide key left out
    std::uint32_t wideSubkeys = 0;
    std::uint32_t fullValues = 0;
    std::uint32_t withClass = 0;                   // keys below the base that have a class
    std::map<std::uint32_t, std::uint32_t> types;  // count per type code
    std::vector<std::size_t> sizes;
    std::vector<std::string> lines;  // everything, in order, for comparing two registries
};

std::string Bytes(std::u16string_view text) {
    return testsupport::Utf16Le(text);
}

class Walker {
  public:
    explicit Walker(DeviceRegistry& registry) : m_registry(registry) {}

    // Records a key's values first and then its subkeys, descending into each in enumeration
    // order, so lines reflects order as well as content. The base has level 0 and an empty name; a
    // child is entered with level + 1. The function returns void because the fatal ASSERT_EQ below
    // can only leave a void function. A failed open ends this call alone, while the callers
    // further up go on with their next child.
    void Walk(KeyHandle key, const std::u16string& name, std::uint32_t level, Census& census) {
        std::vector<char16_t> buffer(platform::registry::kEngineMaxNameUnits + 1);
        std::vector<std::uint8_t> data(platform::registry::kEngineMaxDataBytes);
        std::uint32_t index = 0;
        for (;; ++index) {
            // Both lengths go in as capacity and come back as the length found, so they are set
            // anew for every index; otherwise a short name would limit the next one.
            std::uint32_t units = static_cast<std::uint32_t>(buffer.size());
            std::uint32_t type = 0;
            std::uint32_t bytes = static_cast<std::uint32_t>(data.size());
            if (m_registry.EnumValue(key, index, buffer.data(), &units, &type, data.data(),
                                     &bytes) != ERROR_SUCCESS) {
                break;
            }
            ++census.types[type];
            census.sizes.push_back(bytes);
            census.lines.push_back("v" + Bytes({buffer.data(), units}) + "|" +
                                   std::to_string(type) + "|" +
                                   std::string(data.begin(), data.begin() + bytes));
        }
        // The loop stopped at the first index that gave no value, so index is the number of
        // values: with three values, 0 to 2 succeed and index is 3 here.
        census.values += index;
        if (name == u"Full") {
            census.fullValues = index;
        }
        std::vector<std::u16string> children;
        std::vector<std::u16string> classes;
        std::vector<char16_t> keyClass(platform::registry::kEngineMaxClassUnits + 1);
        for (std::uint32_t i = 0;; ++i) {
            std::uint32_t units = static_cast<std::uint32_t>(buffer.size());
            std::uint32_t classUnits = static_cast<std::uint32_t>(keyClass.size());
            if (m_registry.EnumKey(key, i, buffer.data(), &units, keyClass.data(), &classUnits) !=
                ERROR_SUCCESS) {
                break;
            }
            children.emplace_back(buffer.data(), units);
            classes.emplace_back(keyClass.data(), classUnits);
        }
        // The base key's subkeys count without the wide and the full key.
        const auto treeChildren = static_cast<std::uint32_t>(
            std::count_if(children.begin(), children.end(), [level](const std::u16string& child) {
                return level > 0 || (child != u"Wide" && child != u"Full");
            }));
        if (name == u"Wide" && level == 1) {
            census.wideSubkeys = treeChildren;
        } else {
            census.mostSubkeys = std::max(census.mostSubkeys, treeChildren);
        }
        for (std::size_t i = 0; i < children.size(); ++i) {
            const std::u16string& child = children[i];
            census.lines.push_back("k" + Bytes(child) + "|" + Bytes(classes[i]));
            census.withClass += classes[i].empty() ? 0 : 1;
            KeyHandle childKey{};
            ASSERT_EQ(m_registry.OpenKey(key, child, &childKey), ERROR_SUCCESS);
            ++census.keys;
            census.deepest = std::max(census.deepest, level + 1);
            Walk(childKey, child, level + 1, census);
            m_registry.CloseKey(childKey);
        }
    }

  private:
    DeviceRegistry& m_registry;
};

class GenerateTest : public ::testing::Test {
  protected:
    std::unique_ptr<DeviceRegistry> NewRegistry(const std::string& name) {
        auto opened = DeviceRegistry::Open(m_dir.Path() / name);
        EXPECT_TRUE(opened.registry) << opened.message;
        return std::move(opened.registry);
    }

    Census Take(DeviceRegistry& registry) {
        Census census;
        KeyHandle base{};
        EXPECT_EQ(registry.OpenKey(kLocalMachineHandle, kBase, &base), ERROR_SUCCESS);
        Walker(registry).Walk(base, u"", 0, census);
        registry.CloseKey(base);
        return census;
    }

    // The registry object lives only for this call, while m_dir lasts for the whole test; tests
    // that call this more than once give each registry its own file name.
    Census GenerateAndTake(const GenerateParams& params, const std::string& file = "a.db") {
        auto registry = NewRegistry(file);
        EXPECT_EQ(Generate(*registry, kLocalMachineHandle, kBase, params), ERROR_SUCCESS);
        return Take(*registry);
    }

    tools::testing::TempDir m_dir;
};

struct ShapeCase {
    GenerateParams params;
    // The deepest level expected, which may be less than params.depth: 200 tree keys with fan-out
    // 8 fill levels 1 and 2 (8 + 64 = 72) and end in level 3 although the depth is 5.
    std::uint32_t deepest;
};

class GenerateShapeTest : public GenerateTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(GenerateShapeTest, MakesTheAskedNumbersAndShape) {
    const ShapeCase& shape = GetParam();
    const Census census = GenerateAndTake(shape.params);
    EXPECT_EQ(census.keys, shape.params.keys);
    EXPECT_EQ(census.values, shape.params.values);
    EXPECT_EQ(census.deepest, shape.deepest);
    EXPECT_EQ(census.wideSubkeys, shape.params.wideKeySubkeys);
    EXPECT_EQ(census.fullValues, shape.params.fullKeyValues);
    // Until every level down to the depth is full, no key takes more than the fan-out.
    const GenerateParams& p = shape.params;
    // Keys outside the ordinary tree: the wide key with its subkeys, and the full key. For 1102
    // keys with both at 1000 that is 1001 + 1 = 1002, which leaves 100. A case needs at least this
    // many keys, since the unsigned subtraction below would wrap otherwise.
    const std::uint64_t bigKeys =
        (p.wideKeySubkeys > 0 ? 1 + p.wideKeySubkeys : 0) + (p.fullKeyValues > 0 ? 1 : 0);
    std::uint64_t capacity = 0;
    // Adds up the fan-out raised to each level: fan-out 2 and depth 2 give 2 + 4 = 6. 50 keys
    // exceed that, so some key must take more than 2 subkeys, while 500 keys at fan-out 8 and
    // depth 3 fit into 8 + 64 + 512 = 584.
    for (std::uint64_t level = 1, width = p.fanOut; level <= p.depth; ++level, width *= p.fanOut) {
        capacity += width;
    }
    if (p.keys - bigKeys <= capacity) {
        EXPECT_LE(census.mostSubkeys, p.fanOut);
    } else {
        EXPECT_GT(census.mostSubkeys, p.fanOut);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GenerateShapeTest,
    ::testing::Values(
        // seed, keys, values, depth, fan-out, wide, full; the deepest level reached
        ShapeCase{{1, 0, 0, 6, 8, 0, 0}, 0}, ShapeCase{{1, 1, 3, 6, 8, 0, 0}, 1},
        ShapeCase{{2, 500, 2500, 3, 8, 0, 0}, 3}, ShapeCase{{3, 300, 900, 6, 2, 0, 0}, 6},
        // the levels down to depth 2 hold 6 keys; the rest widen them round after round
        ShapeCase{{4, 50, 10, 2, 2, 0, 0}, 2}, ShapeCase{{5, 1200, 3000, 4, 8, 1000, 0}, 3},
        ShapeCase{{6, 201, 1500, 5, 8, 0, 1000}, 3},
        ShapeCase{{7, 1102, 1100, 5, 8, 1000, 1000}, 3}));

TEST_F(GenerateTest, SameSeedSameRegistryOtherSeedAnother) {
    GenerateParams params{11, 400, 2000, 5, 6, 30, 40};
    const Census first = GenerateAndTake(params, "first.db");
    const Census again = GenerateAndTake(params, "again.db");
    params.seed = 12;
    const Census other = GenerateAndTake(params, "other.db");
    EXPECT_EQ(first.lines, again.lines);
    EXPECT_NE(first.lines, other.lines);
}

TEST_F(GenerateTest, ContentLooksLikeADevice) {
    const Census census = GenerateAndTake({21, 2000, 10000, 6, 8, 0, 0});
    for (std::uint32_t type = registry::REG_NONE; type <= registry::REG_RESOURCE_LIST; ++type) {
        EXPECT_GT(census.types.count(type), 0u) << "type " << type;
    }
    EXPECT_TRUE(std::any_of(census.types.begin(), census.types.end(),
                            [](const auto& entry) { return entry.first > 8; }));
    EXPECT_GT(census.types.at(registry::REG_SZ), census.types.at(registry::REG_BINARY));
    const auto small = std::count_if(census.sizes.begin(), census.sizes.end(),
                                     [](auto size) { return size <= 64; });
    // Strictly more than four fifths: of 10000 values, at least 8001 must hold 64 bytes or less.
    // The two checks after it put the largest value between 201 and 320 bytes.
    EXPECT_GT(small, static_cast<long>(census.sizes.size() * 8 / 10));
    EXPECT_GT(*std::max_element(census.sizes.begin(), census.sizes.end()), 200u);
    EXPECT_LE(*std::max_element(census.sizes.begin(), census.sizes.end()), 320u);
}

TEST_F(GenerateTest, ClassesGoToTheAskedShareOfKeys) {
    // classPercent is left at its default, for which no key may have a class.
    GenerateParams params{31, 2000, 2000, 6, 8, 200, 0};
    EXPECT_EQ(GenerateAndTake(params, "none.db").withClass, 0u);
    params.classPercent = 30;
    const Census some = GenerateAndTake(params, "some.db");
    // Of the 1999 keys that can have a class, 30 percent is about 600; the bounds allow roughly
    // 100 either way.
    EXPECT_GT(some.withClass, 500u);
    EXPECT_LT(some.withClass, 700u);
    EXPECT_EQ(GenerateAndTake(params, "again.db").lines, some.lines);
    params.classPercent = 100;
    // Every key of the tree and below the wide key; the wide key itself has none.
    EXPECT_EQ(GenerateAndTake(params, "all.db").withClass, params.keys - 1);
}

TEST_F(GenerateTest, UnusableParametersWriteNothing) {
    const std::vector<GenerateParams> cases{
        {1, 10, 10, 6, 8, 10, 0},  // the wide key and its subkeys need 11 keys
        {1, 10, 5, 6, 8, 0, 10},   // the full key's values exceed the values
        {1, 1, 10, 6, 8, 0, 5},    // only the full key, yet more values than it holds
        {1, 10, 10, 0, 8, 0, 0},   // no depth
        {1, 10, 10, 6, 0, 0, 0},   // no fan-out
        {1, kMaxGeneratedKeys + 1, 10, 6, 8, 0, 0},
        {1, 10, kMaxGeneratedValues + 1, 6, 8, 0, 0},
        {1, 10, 10, 6, 8, 0, 0, 101},  // more than every key
    };
    // All cases share one registry, so anything written by one refused call would also be seen by
    // the checks after it.
    auto registry = NewRegistry("refused.db");
    for (const GenerateParams& params : cases) {
        EXPECT_FALSE(GenerateParamsProblem(params).empty());
        EXPECT_EQ(Generate(*registry, kLocalMachineHandle, kBase, params),
                  platform::ERROR_INVALID_PARAMETER);
        KeyHandle key{};
        // Looks for the first part of kBase, so even an empty parent key left behind would fail
        // the test.
        EXPECT_EQ(registry->OpenKey(kLocalMachineHandle, u"Bench", &key),
                  platform::ERROR_FILE_NOT_FOUND);
    }
}

}  // namespace
}  // namespace zubrel::generate
