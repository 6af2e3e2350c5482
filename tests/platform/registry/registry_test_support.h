// Helpers of the engine tests: a scratch folder, file bytes, and short registry calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "platform/registry/device_registry.h"
#include "temp_folder.h"
#include "temp_registry.h"

namespace zubrel::platform::registry::testing {

// A fresh folder, removed with everything in it at the end.
using ScratchDir = zubrel::testsupport::TempFolder;

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);
// Runs `sql` on the registry file at `path` straight through SQLite, as a damaged file or
// another program would change it; a statement that fails fails the test.
void RunSql(const std::string& path, const char* sql);
// The first column of the first row `sql` gives on the file at `path`; -1 when it gives none.
std::int64_t CountRows(const std::string& path, const char* sql);

std::unique_ptr<DeviceRegistry> OpenOrDie(const std::string& path);

// Names of the subkeys or values of `parent` + `subpath`, by index from 0, as the engine
// gives them; "!<status>" when the key cannot be opened.
std::vector<std::u16string> SubkeyNames(DeviceRegistry& registry, KeyHandle parent,
                                        std::u16string_view subpath = u"");
std::vector<std::u16string> ValueNames(DeviceRegistry& registry, KeyHandle parent,
                                       std::u16string_view subpath = u"");

Status SetString(DeviceRegistry& registry, KeyHandle key, std::u16string_view name,
                 std::u16string_view text);
// The data of a value as bytes, or "!<status>".
std::string ValueBytes(DeviceRegistry& registry, KeyHandle parent, std::u16string_view subpath,
                       std::u16string_view name);
using testsupport::RunInChild;

Status CreatePath(DeviceRegistry& registry, KeyHandle parent, std::u16string_view subpath);

// The tests' registry file (the one fixture every test folder uses) as a GoogleTest fixture,
// with short calls on keys below HKEY_LOCAL_MACHINE.
class RegistryFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_file.Ok()); }
    DeviceRegistry& Registry() { return m_file.Device(); }
    void Reopen() {
        m_file.Reopen();
        ASSERT_TRUE(m_file.Ok());
    }
    // The key at `subpath` below HKEY_LOCAL_MACHINE, made or opened; the test fails otherwise.
    KeyHandle Create(std::u16string_view subpath) {
        KeyHandle key{};
        EXPECT_EQ(Registry().CreateKey(kLocalMachineHandle, subpath, u"", &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    KeyHandle Open(std::u16string_view subpath) {
        KeyHandle key{};
        EXPECT_EQ(Registry().OpenKey(kLocalMachineHandle, subpath, &key), ERROR_SUCCESS);
        return key;
    }

    testsupport::TempRegistry m_file;
};

}  // namespace zubrel::platform::registry::testing
