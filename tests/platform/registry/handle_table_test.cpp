// The handle table against a plain map of the same opens and closes: every number ever given
// out is found exactly while it is open, numbers rise and never come back, in any close order.
#include "platform/registry/handle_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zubrel::platform::registry {
namespace {

// Runs a HandleTable and a std::map side by side: four rounds each open a batch of handles and
// close the later half of it in the order the case names, then every number handed out so far is
// looked up in both. What is left open is drained at the end and the comparison repeated. A
// separate test checks that root handles stay outside the table.
enum class CloseOrder { Reverse, Opening, Random };

struct Case {
    const char* name;
    CloseOrder order;
    int rounds;  // opens (and as many closes) per round
};

class HandleTableOrders : public ::testing::TestWithParam<Case> {};

TEST_P(HandleTableOrders, FindsExactlyTheOpenHandlesAndNeverGivesANumberTwice) {
    const Case& c = GetParam();
    HandleTable table;
    std::map<std::uint32_t, std::int64_t> open;
    std::vector<std::uint32_t> given;
    // The fixed seed gives the same shuffles on every run, so a failing order can be repeated.
    std::mt19937 random(22);
    std::int64_t nextId = 1;
    const auto checkAll = [&] {
        ASSERT_EQ(table.Count(), open.size());
        // Closed numbers stay in `given`, so this loop also checks that they are no longer found.
        for (const std::uint32_t number : given) {
            const HandleEntry* entry = table.Find(KeyHandle{number});
            const auto expected = open.find(number);
            ASSERT_EQ(entry != nullptr, expected != open.end()) << number;
            if (entry != nullptr) {
                EXPECT_EQ(entry->keyId, expected->second) << number;
            }
        }
    };
    for (int round = 0; round < 4; ++round) {
        std::vector<std::uint32_t> opened;
        for (int i = 0; i < c.rounds; ++i) {
            KeyHandle handle{};
            ASSERT_EQ(table.Add(HandleEntry{nextId, 7, 0}, &handle), ERROR_SUCCESS);
            const auto number = static_cast<std::uint32_t>(handle);
            // `given` keeps closed numbers too, so comparing with its last one catches a number
            // reused from an earlier round.
            ASSERT_TRUE(given.empty() || number > given.back());
            given.push_back(number);
            opened.push_back(number);
            // Ids are unique, so an entry found under the wrong number shows up as a different
            // keyId.
            open[number] = nextId++;
        }
        // Half of each round's handles stay open into the next, so holes sit below open slots.
        std::vector<std::uint32_t> closing(opened.begin() + c.rounds / 2, opened.end());
        if (c.order == CloseOrder::Reverse) {
            std::reverse(closing.begin(), closing.end());
        } else if (c.order == CloseOrder::Random) {
            std::shuffle(closing.begin(), closing.end(), random);
        }
        for (const std::uint32_t number : closing) {
            HandleEntry closed;
            ASSERT_TRUE(table.Remove(KeyHandle{number}, &closed));
            EXPECT_EQ(closed.keyId, open[number]);
            open.erase(number);
            EXPECT_FALSE(table.Remove(KeyHandle{number}, &closed));
        }
        checkAll();
    }
    // Drains in rising number order whatever the case, since the map is sorted; erase returns the
    // next iterator.
    for (auto it = open.begin(); it != open.end(); it = open.erase(it)) {
        HandleEntry closed;
        ASSERT_TRUE(table.Remove(KeyHandle{it->first}, &closed));
    }
    checkAll();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Find(KeyHandle{0}), nullptr);
    EXPECT_EQ(table.Find(KeyHandle{given.back() + 1}), nullptr);
}

// With 40 opens a round, 20 close and 20 stay, leaving 80 of 160 open after four rounds; with 3,
// integer division keeps 1 and closes 2.
INSTANTIATE_TEST_SUITE_P(Cases, HandleTableOrders,
                         ::testing::Values(Case{"Reverse", CloseOrder::Reverse, 40},
                                           Case{"Opening", CloseOrder::Opening, 40},
                                           Case{"Random", CloseOrder::Random, 40},
                                           Case{"RandomFew", CloseOrder::Random, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HandleTable, RootsAreNeverInTheTable) {
    HandleTable table;
    KeyHandle handle{};
    // One real entry, so that the root lookups below do not miss merely because the table is
    // empty.
    ASSERT_EQ(table.Add(HandleEntry{1, 0, 0}, &handle), ERROR_SUCCESS);
    EXPECT_FALSE(HandleTable::IsRoot(handle));
    for (const KeyHandle root : {kClassesRootHandle, kLocalMachineHandle}) {
        EXPECT_TRUE(HandleTable::IsRoot(root));
        EXPECT_EQ(table.Find(root), nullptr);
    }
}

}  // namespace
}  // namespace zubrel::platform::registry
