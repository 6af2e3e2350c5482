// Whole-file reading: contents and status codes, never blocking on a FIFO.
#include "platform/files/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "temp_folder.h"

namespace zubrel::platform::files {
namespace {

// Reads files from a temporary folder and compares both the status and the bytes handed back.
// Put() creates the files with plain streams, so the functions under test do only the reading.
// ReadWholeFile is given UTF-16 paths and ReadWholeNativeFile raw bytes; both take a size limit,
// 100 here.
class FileIoTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }

    std::u16string Path(const std::u16string& name) const {
        // Widens byte by byte, which gives the right path as long as the temporary folder's name
        // is ASCII.
        std::u16string path(m_folder.begin(), m_folder.end());
        return path + u"/" + name;
    }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_folder + "/" + name, std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const {
        std::ifstream in(m_folder + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    zubrel::testsupport::TempFolder m_temp;
    // Must be declared after m_temp, as its initializer reads it.
    std::string m_folder = m_temp.Path().string();
};

TEST_F(FileIoTest, ReadsWholeRegularFilesAndRefusesTheRest) {
    // 15 characters and the literal's own closing NUL make 16, so the contents have a NUL in the
    // middle and one at the end.
    Put("export.reg", std::string("REGEDIT4\r\n\0tail", 16));
    Put("empty.reg", "");
    // One byte over the limit of 100.
    Put("big.reg", std::string(101, 'x'));
    Put("caf\xC3\xA9.reg", "named");
    ASSERT_EQ(::mkdir((m_folder + "/folder").c_str(), 0700), 0);
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo((m_folder + "/pipe").c_str(), 0600), 0);
    struct Case {
        std::u16string name;
        Status status;
        std::string bytes;
    };
    // The last name has a NUL after "export.reg"; it must be refused, not cut short to the file
    // that exists.
    const Case cases[] = {
        {u"export.reg", ERROR_SUCCESS, std::string("REGEDIT4\r\n\0tail", 16)},
        {u"empty.reg", ERROR_SUCCESS, ""},
        {u"caf\u00E9.reg", ERROR_SUCCESS, "named"},
        {u"missing.reg", ERROR_FILE_NOT_FOUND, ""},
        {u"nowhere/missing.reg", ERROR_PATH_NOT_FOUND, ""},
        {u"export.reg/inside", ERROR_PATH_NOT_FOUND, ""},
        {u"folder", ERROR_INVALID_PARAMETER, ""},
        {u"pipe", ERROR_INVALID_PARAMETER, ""},
        {u"big.reg", ERROR_NOT_ENOUGH_MEMORY, ""},
        {std::u16string(u"export.reg\0x", 12), ERROR_INVALID_PARAMETER, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so a failure must empty the vector and a success must replace what it
        // held.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        EXPECT_EQ(ReadWholeFile(Path(c.name), 100, bytes), c.status)
            << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    }
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(ReadWholeFile(u"", 100, bytes), ERROR_PATH_NOT_FOUND);
}

// A name of bytes that are not UTF-8 (Latin-1 here) is read by those bytes.
TEST_F(FileIoTest, NativePathsAreTheFileSystemsBytes) {
    Put("caf\xE9.reg", "latin");
    struct Case {
        std::string path;
        Status status;
        std::string bytes;
    };
    // The two spellings of the accented letter are different names here: only the single byte E9
    // was created, so the UTF-8 form is not found.
    const Case cases[] = {
        {m_folder + "/caf\xE9.reg", ERROR_SUCCESS, "latin"},
        {m_folder + "/caf\xC3\xA9.reg", ERROR_FILE_NOT_FOUND, ""},
        {m_folder + std::string("/caf\xE9.reg\0x", 12), ERROR_INVALID_PARAMETER, ""},
        {"", ERROR_PATH_NOT_FOUND, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes{1};
        EXPECT_EQ(ReadWholeNativeFile(c.path, 100, bytes), c.status) << c.path;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    }
}

}  // namespace
}  // namespace zubrel::platform::files
