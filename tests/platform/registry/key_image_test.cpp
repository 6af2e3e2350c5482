// A whole load of the key image indexes every name, and refuses two names of one key that differ
// only in case wherever in the load they stand.
#include "platform/registry/key_image.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace zubrel::platform::registry {
namespace {

constexpr int kChildren = 60;

std::u16string ChildName(int i) {
    std::u16string name = u"Key";
    for (const char digit : std::to_string(i)) {
        name += static_cast<char16_t>(digit);
    }
    return name;
}

std::u16string Upper(std::u16string name) {
    for (char16_t& unit : name) {
        if (unit >= u'a' && unit <= u'z') {
            unit -= u'a' - u'A';
        }
    }
    return name;
}

struct LoadCase {
    const char* what;
    // The child that takes another's name in other letters: (copy, original).
    std::optional<std::pair<int, int>> twin;
};

const LoadCase kLoads[] = {
    {"AllNamesDiffer", std::nullopt},
    {"TwinsSideBySide", std::pair{1, 0}},
    {"TwinsFarApart", std::pair{47, 2}},
    {"TwinsAtTheEnd", std::pair{kChildren - 1, kChildren - 2}},
};

class KeyImageLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(KeyImageLoad, IndexesEveryNameOrRefusesTwins) {
    const LoadCase& load = GetParam();
    KeyImage image;
    image.BeginLoad(kChildren + 4);
    for (std::int64_t root = 1; root <= 4; ++root) {
        image.AddKey(kNoItem, root, u"", u"");
    }
    const std::uint32_t parent = 1;
    for (int i = 0; i < kChildren; ++i) {
        const std::u16string name =
            load.twin && load.twin->first == i ? Upper(ChildName(load.twin->second)) : ChildName(i);
        image.AddKey(parent, 5 + i, name, u"");
    }
    ASSERT_EQ(image.FinishLoad(true), !load.twin.has_value());
    if (!load.twin) {
        for (int i = 0; i < kChildren; ++i) {
            EXPECT_EQ(image.FindChild(parent, Upper(ChildName(i))),
                      static_cast<std::uint32_t>(4 + i))
                << i;
        }
        EXPECT_EQ(image.FindChild(parent, u"Key60"), kNoItem);
        EXPECT_EQ(image.FindChild(parent + 1, u"Key0"), kNoItem);
    }
}

INSTANTIATE_TEST_SUITE_P(Loads, KeyImageLoad, ::testing::ValuesIn(kLoads),
                         [](const auto& info) { return std::string(info.param.what); });

// Undoing levels read below a key, the keys made by the reads among those being filled, leaves
// the image as it was before the reads.
TEST(KeyImageLevels, UndoingReadsBelowNewKeysLeavesTheImageAsItWas) {
    KeyImage image;
    image.BeginLoad(4);
    for (std::int64_t root = 1; root <= 4; ++root) {
        image.AddKey(kNoItem, root, u"", u"");
    }
    ASSERT_TRUE(image.FinishLoad(false));
    const std::uint32_t root = 0;
    const KeyImage::LevelMark mark = image.Mark();
    image.MarkChildrenLoaded(root);
    const std::uint32_t child = image.AddStoredKey(root, 10, u"Child", u"");
    ASSERT_NE(child, kNoItem);
    image.MarkChildrenLoaded(child);
    ASSERT_NE(image.AddStoredKey(child, 11, u"Grandchild", u""), kNoItem);
    const std::uint32_t filled[] = {root, child};
    image.UndoLevels(mark, filled);
    EXPECT_EQ(image.NodeCount(), mark.nodes);
    EXPECT_FALSE(image.Node(root).childrenLoaded);
    EXPECT_TRUE(image.Node(root).children.empty());
    EXPECT_EQ(image.FindChild(root, u"Child"), kNoItem);
    EXPECT_EQ(image.NodeById(10), kNoItem);
}

}  // namespace
}  // namespace zubrel::platform::registry
