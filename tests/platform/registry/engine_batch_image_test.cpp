// A batch that makes more keys than a lazy image keeps, as an import of a big file does: the
// engine lets the image go as the batch closes its keys, and everything the batch made, and
// every handle it holds, stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

using testing::SetString;
using testing::SubkeyNames;
using testing::ValueBytes;

// More keys than a lazy image holds before it is let go.
constexpr int kGroups = 260;
constexpr int kKeysPerGroup = 200;

std::u16string Name(char letter, int number) {
    const std::string text = letter + std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

std::string Utf16Bytes(std::u16string_view text) {
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return bytes + std::string(2, '\0');
}

class BatchImage : public testing::RegistryFileTest {
  protected:
    // Below `top`: First, kept open and returned in `first`, then the groups, each key closed
    // as soon as it is made, as the loader does. The first key of each group gets a value.
    Status MakeTree(KeyHandle top, KeyHandle* first) {
        Status status = Registry().CreateKey(top, u"First", u"", first, nullptr);
        for (int g = 0; g < kGroups && status == ERROR_SUCCESS; ++g) {
            KeyHandle group{};
            status = Registry().CreateKey(top, Name('G', g), u"", &group, nullptr);
            for (int k = 0; k < kKeysPerGroup && status == ERROR_SUCCESS; ++k) {
                KeyHandle key{};
                status = Registry().CreateKey(group, Name('K', k), u"", &key, nullptr);
                if (status == ERROR_SUCCESS && k == 0) {
                    status = SetString(Registry(), key, u"v", Name('G', g));
                }
                Registry().CloseKey(key);
            }
            Registry().CloseKey(group);
        }
        return status;
    }

    void ExpectTree() {
        const std::vector<std::u16string> groups = SubkeyNames(Registry(), Open(u"Batch"));
        ASSERT_EQ(groups.size(), std::size_t{kGroups} + 1);
        EXPECT_EQ(groups.front(), Name('G', kGroups - 1));
        EXPECT_EQ(groups.back(), u"First");
        EXPECT_EQ(SubkeyNames(Registry(), kLocalMachineHandle, u"Batch\\G0").size(),
                  std::size_t{kKeysPerGroup});
        EXPECT_EQ(ValueBytes(Registry(), kLocalMachineHandle, u"Batch\\G0\\K0", u"v"),
                  Utf16Bytes(u"G0"));
        EXPECT_EQ(ValueBytes(Registry(), kLocalMachineHandle, u"Batch\\First", u"late"),
                  Utf16Bytes(u"x"));
    }
};

TEST_F(BatchImage, KeysHandlesAndValuesOutliveTheLetGo) {
    const KeyHandle top = Create(u"Batch");
    KeyHandle first{};
    const Status status = Registry().RunBatch([&] {
        Status made = MakeTree(top, &first);
        // Handles opened before the image was let go still read and change their keys.
        if (made == ERROR_SUCCESS) {
            made = SetString(Registry(), first, u"late", u"x");
        }
        if (made == ERROR_SUCCESS) {
            ExpectTree();
        }
        return made;
    });
    ASSERT_EQ(status, ERROR_SUCCESS);
    Registry().CloseKey(first);
    ExpectTree();
    Registry().CloseKey(top);
    Reopen();
    ExpectTree();
}

TEST_F(BatchImage, AFailedBatchLeavesNothingOfWhatItMade) {
    const KeyHandle top = Create(u"Batch");
    KeyHandle first{};
    const Status status = Registry().RunBatch([&] {
        const Status made = MakeTree(top, &first);
        return made == ERROR_SUCCESS ? ERROR_WRITE_FAULT : made;
    });
    EXPECT_EQ(status, ERROR_WRITE_FAULT);
    Registry().CloseKey(first);
    EXPECT_TRUE(SubkeyNames(Registry(), top).empty());
    EXPECT_EQ(ValueBytes(Registry(), kLocalMachineHandle, u"Batch\\G0\\K0", u"v").front(), '!');
}

}  // namespace
}  // namespace zubrel::platform::registry
