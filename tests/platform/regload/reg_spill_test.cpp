// The loader's spill: what is appended reads back the same, from memory or from its temporary
// file, in whichever direction it is read; a spill that cannot be written says so.
#include "platform/regload/reg_spill.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace zubrel::platform::regload {
namespace {

// Records of 8 to 8 + 8 * 97 bytes, each byte telling its record and place.
std::vector<std::vector<std::uint8_t>> Records(std::size_t totalBytes) {
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t size = 0, n = 0; size < totalBytes; ++n) {
        std::vector<std::uint8_t> record(8 + 8 * (n % 98));
        for (std::size_t i = 0; i < record.size(); ++i) {
            record[i] = static_cast<std::uint8_t>(n * 31 + i);
        }
        size += record.size();
        records.push_back(std::move(record));
    }
    return records;
}

// TMPDIR set for the test's length.
class TempDirSetting {
  public:
    explicit TempDirSetting(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR")) {
            m_old = old;
        }
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempDirSetting() {
        if (m_old) {
            ::setenv("TMPDIR", m_old->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

  private:
    std::optional<std::string> m_old;
};

TEST(RegSpill, ReadsBackWhatWasAppendedFromMemoryAndFromItsFile) {
    testsupport::TempFolder folder;
    const TempDirSetting setting(folder.Path().string());
    // Few bytes stay in memory; many go to a file, read back in windows.
    for (const std::size_t total : {std::size_t{1000}, 3 * RegSpill::kMemoryBytes}) {
        const auto records = Records(total);
        RegSpill spill;
        std::vector<std::uint64_t> offsets;
        for (const auto& record : records) {
            offsets.push_back(spill.size());
            spill.Append(record.data(), record.size());
        }
        std::string why;
        ASSERT_EQ(spill.Finish(&why), ERROR_SUCCESS) << why;
        for (const bool backward : {true, false}) {
            for (std::size_t k = 0; k < records.size(); ++k) {
                const std::size_t n = backward ? records.size() - 1 - k : k;
                const std::uint64_t end = offsets[n] + records[n].size();
                const auto view = spill.View(offsets[n], records[n].size(), backward ? end : 0);
                ASSERT_EQ(std::vector<std::uint8_t>(view.begin(), view.end()), records[n]) << n;
            }
        }
        // A view longer than a window, from the middle.
        const std::size_t half = records.size() / 2;
        const std::uint64_t end = offsets.back() + records.back().size();
        const auto rest = spill.View(offsets[half], end - offsets[half], end);
        ASSERT_EQ(rest.size(), end - offsets[half]);
        EXPECT_EQ(std::vector<std::uint8_t>(rest.end() - records.back().size(), rest.end()),
                  records.back());
        EXPECT_TRUE(spill.View(end, 1).empty());
    }
}

TEST(RegSpill, AFileThatCannotBeMadeFailsTheSpill) {
    testsupport::TempFolder folder;
    const TempDirSetting setting((folder.Path() / "missing").string());
    RegSpill spill;
    const std::vector<std::uint8_t> bytes(RegSpill::kMemoryBytes + 8, 7);
    spill.Append(bytes.data(), bytes.size());
    std::string why;
    EXPECT_EQ(spill.Finish(&why), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(spill.View(0, 8).empty());
}

}  // namespace
}  // namespace zubrel::platform::regload
