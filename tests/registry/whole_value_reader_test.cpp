// WholeValueReader reads every value whole, however large, in the registry's order.
#include "registry/whole_value_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/value_type.h"
#include "temp_registry.h"
#include "value_bytes.h"

namespace zubrel::registry {
namespace {

using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;
using testsupport::Bytes;

// The values are set in the order small, long, unnamed, and the checks expect the registry's order
// instead: unnamed, then the long name, then small.
TEST(WholeValueReaderTest, ReadsItemsBeyondTheUsualBuffersAndSmallOnesAfterThem) {
    testsupport::TempRegistry registry;
    const KeyHandle key = registry.Create(platform::registry::kLocalMachineHandle, u"Big");
    const std::u16string longName(300, u'n');
    const Bytes big(70000, 0xAB);
    registry.Set(key, u"small", REG_DWORD, testsupport::Word(7));
    registry.Set(key, longName, REG_BINARY, big);
    registry.Set(key, u"", REG_SZ, testsupport::Utf16(u"x"));

    WholeValueReader reader(registry.Store());
    struct Seen {
        std::u16string name;
        std::uint32_t type;
        Bytes data;
    };
    std::vector<Seen> seen;
    // The index outlives the loop so that the read that ended it can be repeated and its status
    // checked: any failure stops the loop, but only ERROR_NO_MORE_ITEMS means the end.
    std::uint32_t index = 0;
    for (; reader.Read(key, index) == ERROR_SUCCESS; ++index) {
        // Name and data are copied into strings and bytes of their own, so a later Read cannot
        // change what was collected.
        seen.push_back({std::u16string(reader.Name()), reader.Type(),
                        Bytes(reader.Data().begin(), reader.Data().end())});
    }
    EXPECT_EQ(reader.Read(key, index), ERROR_NO_MORE_ITEMS);
    // A failed read leaves no name behind from the item before it.
    EXPECT_TRUE(reader.Name().empty());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, u"");
    EXPECT_EQ(seen[0].data, testsupport::Utf16(u"x"));
    EXPECT_EQ(seen[1].name, longName);
    EXPECT_EQ(seen[1].type, REG_BINARY);
    EXPECT_EQ(seen[1].data, big);
    EXPECT_EQ(seen[2].name, u"small");
    EXPECT_EQ(seen[2].data, testsupport::Word(7));
    registry.Store().CloseKey(key);
    // Index 0 was readable before, so the error comes from the closed key.
    EXPECT_EQ(reader.Read(key, 0), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace zubrel::registry
