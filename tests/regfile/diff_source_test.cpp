// A device registry read for a comparison: a listed subkey opens by its place, and by its name
// when the place holds another key.
#include "regfile/diff_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_registry.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_SUCCESS;
using platform::Status;
using testsupport::TempRegistry;

// Checks that a subkey found in a listing can be opened again from its position and name. Each
// case builds a parent with three subkeys, confirms the order in which VisitSubkeys lists them,
// then calls OpenListed with its own position and name. On success the values of the opened key
// are read to prove which key it is.
struct ListedCase {
    const char* label;
    std::uint32_t position;
    std::u16string name;
    Status status;
    std::u16string opened;  // the "Name" value of the key opened
};

class OpenListedTest : public ::testing::TestWithParam<ListedCase> {};

TEST_P(OpenListedTest, OpensTheKeyOfThatName) {
    TempRegistry registry;
    ASSERT_TRUE(registry.Ok());
    const platform::registry::KeyHandle parent =
        registry.Create(platform::registry::kLocalMachineHandle, u"Parent");
    for (const std::u16string name : {u"First", u"Second", u"Third"}) {
        const platform::registry::KeyHandle child = registry.Create(parent, name);
        // Each child stores its own name as data, so the key behind a returned node can be told
        // from its content.
        registry.SetText(child, u"Name", name);
        registry.Device().CloseKey(child);
    }
    const StoreDiffSource source(registry.Store());
    const auto node = static_cast<DiffSource::Node>(parent);
    std::vector<std::u16string> listed;
    ASSERT_EQ(source.VisitSubkeys(node,
                                  [&](std::u16string_view name) {
                                      listed.emplace_back(name);
                                      return ERROR_SUCCESS;
                                  }),
              ERROR_SUCCESS);
    // The case positions count from 0 in this order: 0 is Third, 1 is Second, 2 is First. Another
    // order would make the cases test something else, hence the fatal check.
    ASSERT_EQ(listed, (std::vector<std::u16string>{u"Third", u"Second", u"First"}));

    const ListedCase& c = GetParam();
    DiffSource::Node child = 0;
    ASSERT_EQ(source.OpenListed(node, c.position, c.name, &child), c.status);
    if (c.status == ERROR_SUCCESS) {
        std::u16string text;
        ASSERT_EQ(source.VisitValues(
                      child,
                      [&](std::u16string_view, std::uint32_t, std::span<const std::uint8_t> data) {
                          // The size is in bytes and includes the terminating NUL: "First" takes
                          // 12 bytes, and 12 / 2 - 1 gives its 5 characters.
                          text.assign(reinterpret_cast<const char16_t*>(data.data()),
                                      data.size() / 2 - 1);
                          return ERROR_SUCCESS;
                      }),
                  ERROR_SUCCESS);
        EXPECT_EQ(text, c.opened);
        // Only a successful open yields a node to close, so this stays inside the branch.
        source.Close(child);
    }
    registry.Device().CloseKey(parent);
}

// PlaceOfAnother gives position 0, which holds Third, and PastTheEnd gives 7 where three keys
// exist; both must still find the key by name. NoSuchKey points at an existing place, which must
// not be opened under the wrong name.
INSTANTIATE_TEST_SUITE_P(
    Places, OpenListedTest,
    ::testing::Values(ListedCase{"AtItsPlace", 1, u"Second", ERROR_SUCCESS, u"Second"},
                      ListedCase{"PlaceOfAnother", 0, u"First", ERROR_SUCCESS, u"First"},
                      ListedCase{"OtherLetterCase", 2, u"first", ERROR_SUCCESS, u"First"},
                      ListedCase{"PastTheEnd", 7, u"Third", ERROR_SUCCESS, u"Third"},
                      ListedCase{"NoSuchKey", 1, u"Fourth", ERROR_FILE_NOT_FOUND, u""}),
    [](const ::testing::TestParamInfo<ListedCase>& info) { return info.param.label; });

}  // namespace
}  // namespace zubrel::regfile
