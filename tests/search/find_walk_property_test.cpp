// On generated registries, Find Next from "My Device" with an empty text and every flag meets
// exactly the keys and values regtool query lists, in its order, one per call, and then ends.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "generate/generate.h"
#include "platform/files/utf8.h"
#include "registry/key_location.h"
#include "registry/root_key.h"
#include "regtool_runner.h"
#include "search/find_engine.h"

namespace zubrel::search {
namespace {

using platform::ERROR_SUCCESS;
using registry::RootKey;

// Settings for the generator, applied to each of the three roots in turn, so the registry holds
// about three times what one shape describes.
struct Shape {
    std::uint64_t seed;
    std::uint32_t keys;
    std::uint32_t values;
    std::uint32_t depth;
    std::uint32_t fanOut;
};

// What query prints, one item a line: "[KEY]" for a key, "[KEY] "Name"" for a value; the four
// roots' own lines left out.
std::vector<std::string> QueryItems(const std::string& output) {
    std::vector<std::string> items;
    std::istringstream lines(output);
    // Carries over from line to line, because a value line names only the value and belongs to the
    // last key line before it.
    std::string key;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with('[')) {
            key = line;
            // A root's line has no backslash and is not listed, since the search never reports a
            // root, but it is still remembered in `key` for values set directly on the root.
            if (line.find('\\') != std::string::npos) {
                items.push_back(key);
            }
            continue;
        }
        // Starts after the opening quote and steps over escaped characters in pairs, so `"a\"b"`
        // ends at its last quote and not at the one inside the name. What follows the name, the
        // type and data, is cut off. Any line that does not begin with a bracket is taken for a
        // value.
        std::size_t end = 1;
        while (end < line.size() && line[end] != '"') {
            end += line[end] == '\\' ? 2 : 1;
        }
        items.push_back(key + ' ' + line.substr(0, end + 1));
    }
    return items;
}

// Escapes as the query output does, so that both sides compare as text: a"b becomes "a\"b". Going
// byte by byte is fine in UTF-8, where neither character can be part of a longer sequence.
std::string Quoted(std::u16string_view name) {
    std::string text = "\"";
    for (const char c : platform::files::Utf16ToUtf8(name)) {
        if (c == '"' || c == '\\') {
            text += '\\';
        }
        text += c;
    }
    return text + '"';
}

class FindWalkPropertyTest : public ::testing::TestWithParam<Shape> {};

TEST_P(FindWalkPropertyTest, VisitsWhatQueryListsOneByOneAndEnds) {
    const Shape& shape = GetParam();
    tools::testing::RegtoolRunner tool;
    {
        // The inner block closes this device before the query and the second opening use the same
        // file.
        auto device = platform::registry::DeviceRegistry::Open(tool.DeviceFile().string()).registry;
        ASSERT_NE(device, nullptr);
        // Three roots, each with a tree of its own; HKEY_CLASSES_ROOT stays empty.
        const std::pair<RootKey, const char16_t*> bases[] = {
            {RootKey::HKEY_CURRENT_USER, u"\\Software\\Apps"},
            {RootKey::HKEY_LOCAL_MACHINE, u"\\Gen"},
            {RootKey::HKEY_USERS, u"\\Default"}};
        std::uint64_t seed = shape.seed;
        for (const auto& [root, subpath] : bases) {
            generate::GenerateParams params;
            // Each root gets the next seed, so shape 42 uses 42, 43 and 44 and the trees differ.
            params.seed = seed++;
            params.keys = shape.keys;
            params.values = shape.values;
            params.depth = shape.depth;
            params.fanOut = shape.fanOut;
            ASSERT_EQ(generate::Generate(*device, registry::RootHandle(root), subpath, params),
                      ERROR_SUCCESS);
        }
    }
    const tools::testing::RegtoolResult query = tool.Run({"query", "\\", "--recursive"});
    ASSERT_EQ(query.exitCode, 0) << query.err;
    const std::vector<std::string> expected = QueryItems(query.out);
    // Rules out a pass on an empty or very short listing; the first shape needs more than 180
    // items.
    ASSERT_GT(expected.size(), 3u * shape.keys);

    auto device = platform::registry::DeviceRegistry::Open(tool.DeviceFile().string()).registry;
    ASSERT_NE(device, nullptr);
    const registry::RegistryStore store(*device);
    const FindEngine engine(store);
    const SearchOptions options =
        SearchOptions::FromFindFlags(kFindKeys | kFindValues | kFindData, u"");
    SearchPosition position;
    std::vector<std::string> visited;
    // Allows one visit more than expected, so a walk that fails to end stops here and still
    // differs from the list in length.
    while (visited.size() <= expected.size() && engine.FindNext(position, options)) {
        std::string item =
            "[" + platform::files::Utf16ToUtf8(registry::FormatKeyNameText(position.Location())) +
            "]";
        if (position.valueName) {
            item += ' ' + Quoted(*position.valueName);
        }
        visited.push_back(std::move(item));
    }
    EXPECT_EQ(visited, expected);
}

// The shapes vary depth against width: 6 levels with a fan-out of 8, 3 with 12, and 9 with 2.
INSTANTIATE_TEST_SUITE_P(Generated, FindWalkPropertyTest,
                         ::testing::Values(Shape{1, 60, 300, 6, 8}, Shape{7, 150, 600, 3, 12},
                                           Shape{42, 120, 900, 9, 2}));

}  // namespace
}  // namespace zubrel::search
