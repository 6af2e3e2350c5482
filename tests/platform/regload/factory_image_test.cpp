// Tests of the embedded factory registry: it loads cleanly and holds what the device promises.
#include <gtest/gtest.h>

#include <set>

#include "platform/regload/device_file.h"
#include "platform/regload/reg_loader.h"
#include "reg_test_support.h"

namespace zubrel::platform::regload {
namespace {

using testing_support::TempFolder;

// Gathered over the four roots together, so a kind of value or name may come from any one of them.
struct Survey {
    std::size_t keys = 0;
    std::set<std::uint32_t> types;
    std::uint32_t largestData = 0;
    bool quoteInName = false;
    bool backslashInName = false;
    bool nonLatinName = false;
};

bool HasNonLatin(std::u16string_view name) {
    for (char16_t unit : name) {
        if (unit > 0x024F) {
            return true;
        }
    }
    return false;
}

// Walks the values of a key, then its subkeys depth first, adding to the same survey. It returns
// void because ASSERT_EQ needs that; a failed assertion leaves just the current call, and the
// callers go on with their next subkey.
void SurveyKey(registry::DeviceRegistry& registry, registry::KeyHandle key, Survey* survey) {
    std::vector<char16_t> name(registry::kEngineMaxNameUnits + 1);
    for (std::uint32_t index = 0;; ++index) {
        // The count goes in as the room in the buffer and comes back as the length of the name, so
        // it is set anew for each index.
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        std::uint32_t type = 0;
        std::uint32_t bytes = 0;
        // No data buffer is passed, since the size alone is wanted. Any result but success ends
        // the loop, not just the end of the values.
        if (registry.EnumValue(key, index, name.data(), &units, &type, nullptr, &bytes) !=
            ERROR_SUCCESS) {
            break;
        }
        std::u16string_view valueName(name.data(), units);
        survey->types.insert(type);
        survey->largestData = std::max(survey->largestData, bytes);
        survey->quoteInName |= valueName.find(u'"') != std::u16string_view::npos;
        survey->backslashInName |= valueName.find(u'\\') != std::u16string_view::npos;
        survey->nonLatinName |= HasNonLatin(valueName);
    }
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        if (registry.EnumKey(key, index, name.data(), &units, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        ++survey->keys;
        survey->nonLatinName |= HasNonLatin(std::u16string_view(name.data(), units));
        registry::KeyHandle child = registry::kNullHandle;
        ASSERT_EQ(registry.OpenKey(key, std::u16string_view(name.data(), units), &child),
                  ERROR_SUCCESS);
        SurveyKey(registry, child, survey);
        // Closed after its subtree is done, so one handle is open for each level of the descent.
        registry.CloseKey(child);
    }
}

TEST(FactoryImage, LoadsWithoutWarningsAndHoldsEveryKindOfValue) {
    TempFolder folder;
    registry::DeviceRegistry::OpenResult opened =
        registry::DeviceRegistry::Open(folder.File("device.db"));
    ASSERT_NE(opened.registry, nullptr) << opened.message;
    registry::DeviceRegistry& registry = *opened.registry;
    // Loaded by hand into a fresh registry rather than through OpenDeviceRegistry, so that the
    // loader's warnings can be checked.
    LoadResult loaded = LoadRegText(registry, FactoryRegistryImage(), "factory.reg");
    ASSERT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.warnings, std::vector<std::string>{});

    Survey survey;
    for (registry::KeyHandle root : {registry::kClassesRootHandle, registry::kCurrentUserHandle,
                                     registry::kLocalMachineHandle, registry::kUsersHandle}) {
        registry::KeyInfo info;
        ASSERT_EQ(registry.QueryInfoKey(root, nullptr, nullptr, &info), ERROR_SUCCESS);
        EXPECT_GT(info.subKeys, 0u) << static_cast<std::uint32_t>(root);
        SurveyKey(registry, root, &survey);
    }
    EXPECT_GE(survey.keys, 300u);
    for (std::uint32_t type = 0; type <= 8; ++type) {
        EXPECT_TRUE(survey.types.count(type)) << "type " << type;
    }
    // The set is ordered, so its last element is the largest type: at least one value must have a
    // type beyond the 0 to 8 checked above.
    EXPECT_GT(*survey.types.rbegin(), 8u);
    EXPECT_GT(survey.largestData, 4096u);
    EXPECT_TRUE(survey.quoteInName);
    EXPECT_TRUE(survey.backslashInName);
    EXPECT_TRUE(survey.nonLatinName);

    // The editor's settings key exists with no settings in it, and its favourites are empty.
    struct Expected {
        std::u16string_view path;
        std::uint32_t subKeys;
    };
    // The one subkey expected in the first row is the Favorites key of the second.
    for (const Expected& e : {Expected{u"Software\\Zubrel\\Registry Editor", 1},
                              Expected{u"Software\\Zubrel\\Registry Editor\\Favorites", 0}}) {
        registry::KeyHandle key = registry::kNullHandle;
        ASSERT_EQ(registry.OpenKey(registry::kCurrentUserHandle, e.path, &key), ERROR_SUCCESS);
        registry::KeyInfo info;
        ASSERT_EQ(registry.QueryInfoKey(key, nullptr, nullptr, &info), ERROR_SUCCESS);
        EXPECT_EQ(info.values, 0u);
        EXPECT_EQ(info.subKeys, e.subKeys);
        registry.CloseKey(key);
    }
}

}  // namespace
}  // namespace zubrel::platform::regload
