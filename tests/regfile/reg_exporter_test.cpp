// RegExporter: the settings key byte for byte in every flavour, layout, limits and file errors.
#include "regfile/reg_exporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/files/byte_sink.h"
#include "temp_registry.h"

namespace zubrel::regfile {
namespace {

using platform::files::MemorySink;

using platform::ERROR_SUCCESS;
using registry::RootKey;
using testsupport::TempRegistry;
using testsupport::Utf16Le;

// Reads in binary mode so that carriage returns and the UTF-16 byte order mark compare as stored.
// A file that cannot be opened gives an empty string and no error, so the caller's comparison with
// expected text is what shows a missing file.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the caller's next line. An existing file is truncated first.
void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Names in `dir` beginning with none of `keep` (the registry's own files, the target): what a
// failed or finished export must not leave behind.
std::vector<std::string> Leftovers(const std::filesystem::path& dir,
                                   const std::vector<std::string>& keep) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The match is by prefix, not by whole name: "device.reg.db" also keeps files whose names
        // only add a suffix to it. A temporary file named after the target would be kept in the
        // same way, so choose prefixes with care.
        if (std::none_of(keep.begin(), keep.end(),
                         [&](const std::string& prefix) { return name.starts_with(prefix); })) {
            found.push_back(name);
        }
    }
    return found;
}

// GoogleTest builds a new fixture for each test, so the registry in m_registry starts afresh and
// keys made by one test do not reach the next.
class RegExporterTest : public ::testing::Test {
  protected:
    // Exports through a MemorySink and returns the bytes as written, in whatever encoding the
    // flavour uses. The check is EXPECT and not ASSERT because a fatal assertion needs a function
    // returning void; after a failure the caller still gets what had been written.
    std::string ExportToMemory(RootKey root, std::u16string_view subpath, ExportFormat format) {
        MemorySink sink;
        EXPECT_EQ(RegExporter(m_registry.Store()).Export(sink, root, subpath, format),
                  ERROR_SUCCESS);
        return sink.Bytes();
    }

    // The program's settings key with its Favorites subkey. Values are created last first,
    // since the registry enumerates the newest item first.
    void MakeSettingsKey() {
        const auto settings = m_registry.Create(platform::registry::kCurrentUserHandle,
                                                u"Software\\Zubrel\\Registry Editor");
        const auto favorites = m_registry.Create(settings, u"Favorites");
        // The data is a single backslash, the character on which the two ANSI flavours differ:
        // RegEdit5 doubles it and RegEdit4 writes it bare.
        m_registry.SetText(favorites, u"My Device", u"\\");
        // The first value set on the key is the last one in its section: LastKey, FindString,
        // FindFlags, View here become View, FindFlags, FindString, LastKey in the file. Reordering
        // these calls changes the expected texts below.
        m_registry.SetText(settings, u"LastKey", u"\\");
        m_registry.SetText(settings, u"FindString", u"abc");
        m_registry.Set(settings, u"FindFlags", registry::REG_BINARY, {0x03, 0, 0, 0});
        m_registry.Set(settings, u"View", registry::REG_BINARY, {0x0E, 0, 0, 0});
        // Handles from Create are closed by hand here, as in the other tests, once the keys under
        // them are filled.
        m_registry.Device().CloseKey(favorites);
        m_registry.Device().CloseKey(settings);
    }

    TempRegistry m_registry;
};

// A subpath starts with its own backslash, which joins it to the root's name in the header: this
// one gives [HKEY_CURRENT_USER\Software\Zubrel\Registry Editor]. An empty subpath stands for the
// root itself.
constexpr std::u16string_view kSettingsPath = u"\\Software\\Zubrel\\Registry Editor";

TEST_F(RegExporterTest, SettingsKeyInEveryFlavour) {
    MakeSettingsKey();
    // Shared by the two UTF-16 flavours, which write the same sections and differ in what comes
    // before them. Both escape text, so the one backslash stored in LastKey appears as two.
    const std::u16string body =
        u"[HKEY_CURRENT_USER\\Software\\Zubrel\\Registry Editor]\r\n"
        u"\"View\"=hex:\\\r\n      0E,00,00,00\r\n"
        u"\"FindFlags\"=hex:\\\r\n      03,00,00,00\r\n"
        u"\"FindString\"=\"abc\"\r\n"
        u"\"LastKey\"=\"\\\\\"\r\n"
        u"\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Zubrel\\Registry Editor\\Favorites]\r\n"
        u"\"My Device\"=\"\\\\\"\r\n"
        u"\r\n";
    // Ends just before LastKey, the first line on which RegEdit4 and RegEdit5 differ, so that the
    // cases below can add their own form of it.
    const std::string ansiStart =
        "REGEDIT4\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Zubrel\\Registry Editor]\r\n"
        "\"View\"=hex:\\\r\n      0E,00,00,00\r\n"
        "\"FindFlags\"=hex:\\\r\n      03,00,00,00\r\n"
        "\"FindString\"=\"abc\"\r\n";
    // The leading line break is the blank line that closes the section of the parent key.
    const std::string ansiFavorites =
        "\r\n[HKEY_CURRENT_USER\\Software\\Zubrel\\Registry Editor\\Favorites]\r\n";
    // WinCE has neither a byte order mark nor a title line, RemoteRegEdit has both, and the two
    // ANSI flavours share the title REGEDIT4. The mark is added as raw bytes FF FE outside
    // Utf16Le, which converts the text after it.
    const struct {
        ExportFormat format;
        std::string expected;
    } cases[] = {
        {ExportFormat::WinCE, Utf16Le(body)},
        {ExportFormat::RemoteRegEdit,
         "\xFF\xFE" + Utf16Le(u"Windows Registry Editor Version 5.00\r\n\r\n" + body)},
        {ExportFormat::RegEdit5,
         ansiStart + "\"LastKey\"=\"\\\\\"\r\n" + ansiFavorites + "\"My Device\"=\"\\\\\"\r\n\r\n"},
        {ExportFormat::RegEdit4,
         ansiStart + "\"LastKey\"=\"\\\"\r\n" + ansiFavorites + "\"My Device\"=\"\\\"\r\n\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportToMemory(RootKey::HKEY_CURRENT_USER, kSettingsPath, c.format), c.expected)
            << "format " << static_cast<int>(c.format);
    }
}

TEST_F(RegExporterTest, MyDeviceWritesTheFourRootsDepthFirst) {
    auto& device = m_registry.Device();
    device.CloseKey(m_registry.Create(platform::registry::kCurrentUserHandle, u"X"));
    // Create also makes the missing parents: Software gets a section of its own in the expected
    // text although no line here creates it by itself.
    device.CloseKey(m_registry.Create(platform::registry::kLocalMachineHandle, u"Software\\A"));
    device.CloseKey(
        m_registry.Create(platform::registry::kLocalMachineHandle, u"Software\\B\\Child"));
    // Software\A exists by now, so this gives a handle to the same key. It does not move the key
    // in the enumeration: B, created later than A, still comes first in the expected text.
    const auto a = m_registry.Create(platform::registry::kLocalMachineHandle, u"Software\\A");
    m_registry.Set(a, u"v", registry::REG_DWORD, {1, 0, 0, 0});
    device.CloseKey(a);

    // Each key is followed by its whole subtree before the next sibling, so B\Child stands between
    // B and A. The four bytes 01 00 00 00 of "v" are read low byte first and give dword:00000001.
    const std::string localMachine =
        "[HKEY_LOCAL_MACHINE]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\B]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\B\\Child]\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\A]\r\n\"v\"=dword:00000001\r\n\r\n";
    // With RootKey::None the subpath plays no part: "ignored" appears in no header. A root without
    // subkeys or values still gets its header and a blank line, and the title line is written once
    // for the whole file.
    EXPECT_EQ(ExportToMemory(RootKey::None, u"ignored", ExportFormat::RegEdit5),
              "REGEDIT4\r\n\r\n"
              "[HKEY_CLASSES_ROOT]\r\n\r\n"
              "[HKEY_CURRENT_USER]\r\n\r\n"
              "[HKEY_CURRENT_USER\\X]\r\n\r\n" +
                  localMachine + "[HKEY_USERS]\r\n\r\n");
    EXPECT_EQ(ExportToMemory(RootKey::HKEY_LOCAL_MACHINE, u"", ExportFormat::RegEdit4),
              "REGEDIT4\r\n\r\n" + localMachine);
    EXPECT_EQ(ExportToMemory(RootKey::HKEY_USERS, u"", ExportFormat::WinCE),
              Utf16Le(u"[HKEY_USERS]\r\n\r\n"));
}

// Names match without regard to case, so "Default" and "default" need a key each.
TEST_F(RegExporterTest, ValueNames) {
    const auto key = m_registry.Create(platform::registry::kLocalMachineHandle, u"Names");
    // Both the name and the data hold a quote and a backslash, so one line of the output shows how
    // a flavour treats each side of the equals sign.
    m_registry.SetText(key, u"a\"b\\c", u"q\"\\");
    m_registry.SetText(key, u"", u"empty");
    m_registry.SetText(key, u"Default", u"upper");
    const auto lower = m_registry.Create(key, u"Lower");
    m_registry.SetText(lower, u"default", u"lower");
    m_registry.Device().CloseKey(lower);
    m_registry.Device().CloseKey(key);
    const std::string header = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Names]\r\n";
    // The value named "Default" is written as @, while the one with the empty name is written as
    // an empty quoted name. Swapping the two would make an import set the wrong value.
    const std::string common = "@=\"upper\"\r\n\"\"=\"empty\"\r\n";
    // The lower-case "default" stays an ordinary quoted name, so the test for @ looks at case
    // although the registry's own lookup does not.
    const std::string lowerKey =
        "\r\n[HKEY_LOCAL_MACHINE\\Names\\Lower]\r\n\"default\"=\"lower\"\r\n\r\n";
    EXPECT_EQ(ExportToMemory(RootKey::HKEY_LOCAL_MACHINE, u"\\Names", ExportFormat::RegEdit5),
              header + common + "\"a\\\"b\\\\c\"=\"q\\\"\\\\\"\r\n" + lowerKey);
    // RegEdit4 escapes nothing, in names or in data: the stored name a"b\c stands between its
    // quotes unchanged, where RegEdit5 puts a backslash before the inner quote and the inner
    // backslash.
    EXPECT_EQ(ExportToMemory(RootKey::HKEY_LOCAL_MACHINE, u"\\Names", ExportFormat::RegEdit4),
              header + common + "\"a\"b\\c\"=\"q\"\\\"\r\n" + lowerKey);
}

TEST_F(RegExporterTest, AnsiFlavoursUseTheCodePage) {
    // The three strings cover key name, value name and data, since each must go through the code
    // page. The euro sign U+20AC becomes the byte 80, as in Windows-1252, and U+4E2D, which has no
    // place there, becomes a question mark.
    const auto key = m_registry.Create(platform::registry::kLocalMachineHandle, u"\u00C4nsi");
    m_registry.SetText(key, u"\u00E9\u20AC", u"\u00FC\u4E2D");
    m_registry.Device().CloseKey(key);
    for (const ExportFormat format : {ExportFormat::RegEdit4, ExportFormat::RegEdit5}) {
        EXPECT_EQ(
            ExportToMemory(RootKey::HKEY_LOCAL_MACHINE, u"\\\u00C4nsi", format),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\\xC4nsi]\r\n\"\xE9\x80\"=\"\xFC?\"\r\n\r\n");
    }
    // The same key in a UTF-16 flavour loses nothing: U+4E2D, a question mark above, is kept here.
    EXPECT_EQ(ExportToMemory(RootKey::HKEY_LOCAL_MACHINE, u"\\\u00C4nsi", ExportFormat::WinCE),
              Utf16Le(u"[HKEY_LOCAL_MACHINE\\\u00C4nsi]\r\n\"\u00E9\u20AC\"=\"\u00FC\u4E2D\"\r\n"
                      u"\r\n"));
}

// Every value and subkey is written whatever its size: the display buffers (259-character names,
// 4096 bytes of data) limit nothing here.
TEST_F(RegExporterTest, EveryItemIsWrittenWhateverItsSize) {
    // One name just at the display limit of 259 characters and one well past it, used below for
    // values and for subkeys.
    const std::u16string name259(259, u'n');
    const std::u16string name300(300, u'm');
    const auto key = m_registry.Create(platform::registry::kLocalMachineHandle, u"Limits");
    const auto big = m_registry.Create(key, u"Big");
    // Created first and therefore enumerated last, "after" shows that the export goes on past the
    // oversized values instead of stopping at them. "Later" does the same for subkeys below.
    m_registry.Set(big, u"after", registry::REG_DWORD, {2, 0, 0, 0});
    m_registry.Set(big, u"huge", registry::REG_BINARY, std::vector<std::uint8_t>(70000, 0xEF));
    // 4097 bytes is one more than the display buffer holds and 4096 fills it exactly, so an
    // off-by-one at that limit would show. The 70000 bytes of "huge" also exceed what a 16-bit
    // length can count.
    m_registry.Set(big, u"large", registry::REG_BINARY, std::vector<std::uint8_t>(4097, 0xAB));
    m_registry.Set(big, u"full", registry::REG_BINARY, std::vector<std::uint8_t>(4096, 0xCD));
    m_registry.Device().CloseKey(m_registry.Create(big, u"Child"));
    // Named is created after Big, so its section precedes Big's in the pieces below.
    const auto named = m_registry.Create(key, u"Named");
    m_registry.Set(named, u"after", registry::REG_DWORD, {2, 0, 0, 0});
    m_registry.Set(named, name300, registry::REG_DWORD, {1, 0, 0, 0});
    m_registry.Set(named, name259, registry::REG_DWORD, {0, 0, 0, 0});
    m_registry.Device().CloseKey(m_registry.Create(named, u"Later"));
    m_registry.Device().CloseKey(m_registry.Create(named, name300));
    m_registry.Device().CloseKey(m_registry.Create(named, name259));
    m_registry.Device().CloseKey(named);
    m_registry.Device().CloseKey(big);
    m_registry.Device().CloseKey(key);

    const std::string text =
        ExportToMemory(RootKey::HKEY_LOCAL_MACHINE, u"\\Limits", ExportFormat::RegEdit5);
    const std::string n259(259, 'n');
    const std::string m300(300, 'm');
    // Left without the closing bracket so that a piece can either close the header or go on with a
    // subkey's name.
    const std::string namedKey = "[HKEY_LOCAL_MACHINE\\Limits\\Named";
    const std::string bigKey = "[HKEY_LOCAL_MACHINE\\Limits\\Big";
    // Everything, in the order of the registry's enumeration (newest first).
    const std::vector<std::string> pieces = {
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Limits]\r\n\r\n" + namedKey + "]\r\n",
        "\"" + n259 + "\"=dword:00000000\r\n",
        "\"" + m300 + "\"=dword:00000001\r\n",
        "\"after\"=dword:00000002\r\n\r\n",
        namedKey + "\\" + n259 + "]\r\n\r\n",
        namedKey + "\\" + m300 + "]\r\n\r\n",
        namedKey + "\\Later]\r\n\r\n",
        bigKey + "]\r\n\"full\"=hex:",
        "\"large\"=hex:",
        "\"huge\"=hex:",
        "\"after\"=dword:00000002\r\n\r\n",
        bigKey + "\\Child]\r\n\r\n",
    };
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        // Each search starts where the previous piece ended, so the pieces must occur in this
        // order. Text between them, such as the long dumps, is skipped here and checked by the
        // counts below.
        const std::size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece.substr(0, 80);
        at = found + piece.size();
    }
    // The last piece must end exactly at the end of the text: nothing may follow the blank line
    // after Big\Child.
    EXPECT_EQ(at, text.size());
    // Counts how often a two-digit pair occurs. Dumps of binary data use upper-case digits with a
    // comma between bytes, so "AB,AB" counts as 2 and no pair is found across two bytes; the names
    // and headers here contain none of the three pairs.
    const auto count = [&](std::string_view byte) {
        std::size_t n = 0;
        for (std::size_t i = text.find(byte); i != std::string::npos; i = text.find(byte, i + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("CD"), 4096u);
    EXPECT_EQ(count("AB"), 4097u);
    EXPECT_EQ(count("EF"), 70000u);
}

// Another connection deletes keys while the export runs: the file is still the registry as it
// was when the export began, whole, values read from the file included.
TEST_F(RegExporterTest, ExportIsOneSnapshot) {
    const auto root = m_registry.Create(platform::registry::kLocalMachineHandle, u"Many");
    for (int index = 0; index < 200; ++index) {
        // Turns the index into a distinct name: 37 gives "K7d", the digit from 37 % 10 and the
        // letter from 37 / 10. The 200 keys use the letters a to t.
        const auto key = m_registry.Create(root, u"K" + std::u16string(1, u'0' + index % 10) +
                                                     std::u16string(1, u'a' + index / 10));
        // The fill byte is the index, 0 to 199, so data given to the wrong key would change the
        // text.
        m_registry.Set(key, u"Data", registry::REG_BINARY,
                       testsupport::Bytes(1000, static_cast<std::uint8_t>(index)));
        m_registry.Device().CloseKey(key);
    }
    m_registry.Device().CloseKey(root);
    // Taken through the fixture's connection before anything is deleted; the export under test
    // must reproduce it byte for byte.
    const std::string before =
        ExportToMemory(RootKey::HKEY_LOCAL_MACHINE, u"\\Many", ExportFormat::RegEdit4);

    // A fresh connection holds no values yet: the export reads them from the file.
    auto fresh = platform::registry::DeviceRegistry::Open(m_registry.Path());
    ASSERT_TRUE(fresh.registry) << fresh.message;
    const registry::RegistryStore freshStore(*fresh.registry);
    // The deletion needs a connection of its own, apart from the one that is exporting, to act as
    // an outside change.
    auto other = platform::registry::DeviceRegistry::Open(m_registry.Path());
    ASSERT_TRUE(other.registry) << other.message;
    // Deletes the whole key at the first piece the export hands over, which holds a few keys.
    class DeletingSink final : public platform::files::ByteSink {
      public:
        explicit DeletingSink(platform::registry::DeviceRegistry& other) : m_other(other) {}
        platform::Status Write(std::string_view bytes) override {
            // The first Write is the earliest moment at which the export is known to be running.
            // Deleting then, and once only, leaves the rest of the keys still to be written from a
            // registry that no longer has them.
            if (++m_writes == 1) {
                m_deleted = m_other.DeleteKey(platform::registry::kLocalMachineHandle, u"Many");
            }
            m_bytes.append(bytes);
            return ERROR_SUCCESS;
        }
        platform::registry::DeviceRegistry& m_other;
        int m_writes = 0;
        // Starts as an error so that a deletion that was never made cannot pass for a successful
        // one in the check below.
        platform::Status m_deleted = platform::ERROR_INVALID_HANDLE;
        std::string m_bytes;
    } sink(*other.registry);
    EXPECT_EQ(RegExporter(freshStore)
                  .Export(sink, RootKey::HKEY_LOCAL_MACHINE, u"\\Many", ExportFormat::RegEdit4),
              ERROR_SUCCESS);
    // The deletion must succeed while the export is in progress; if it failed, the comparison of
    // the two texts would prove nothing.
    EXPECT_EQ(sink.m_deleted, ERROR_SUCCESS);
    // More than one Write means that output was still being produced after the deletion. With a
    // single one the whole text would have been ready beforehand.
    EXPECT_GT(sink.m_writes, 1);
    EXPECT_EQ(sink.m_bytes, before);
    platform::registry::KeyHandle gone = platform::registry::kNullHandle;
    // Seen from the fixture's connection the key is really gone, so the full text came from the
    // export's snapshot and not from a deletion that had no effect.
    EXPECT_EQ(m_registry.Device().OpenKey(platform::registry::kLocalMachineHandle, u"Many", &gone),
              platform::ERROR_FILE_NOT_FOUND);
}

TEST_F(RegExporterTest, KeyThatCannotBeOpenedGetsHeaderAndBlankLine) {
    // ExportToMemory also checks the status, so a key that is not there counts as a successful
    // export with an empty section.
    EXPECT_EQ(ExportToMemory(RootKey::HKEY_LOCAL_MACHINE, u"\\Missing\\Key", ExportFormat::WinCE),
              Utf16Le(u"[HKEY_LOCAL_MACHINE\\Missing\\Key]\r\n\r\n"));
}

TEST_F(RegExporterTest, UnknownFormatIsRefused) {
    MemorySink sink;
    const RegExporter exporter(m_registry.Store());
    // The codes 1 and 6 lie just below WinCE, which is 2, and just above RemoteRegEdit, which is
    // 5.
    EXPECT_EQ(exporter.Export(sink, RootKey::HKEY_LOCAL_MACHINE, u"", static_cast<ExportFormat>(1)),
              platform::ERROR_INVALID_PARAMETER);
    // The format is refused before a byte is written; below, ExportFile likewise leaves no file at
    // the target.
    EXPECT_EQ(sink.Bytes(), "");
    const auto target = m_registry.Dir() / "out.reg";
    EXPECT_EQ(exporter.ExportFile(target, RootKey::None, u"", static_cast<ExportFormat>(6)).status,
              platform::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(RegExporterTest, ExportFileReplacesTheTargetWhole) {
    MakeSettingsKey();
    const auto target = m_registry.Dir() / "settings.reg";
    // The old content is far longer than the export, so writing over it without truncating would
    // leave a tail of x characters and fail the comparison.
    WriteFile(target, std::string(100000, 'x'));
    ::chmod(target.c_str(), 0640);
    const ExportResult result = RegExporter(m_registry.Store())
                                    .ExportFile(target, RootKey::HKEY_CURRENT_USER, kSettingsPath,
                                                ExportFormat::RemoteRegEdit);
    EXPECT_EQ(result.status, ERROR_SUCCESS) << result.reason;
    EXPECT_EQ(ReadFile(target), ExportToMemory(RootKey::HKEY_CURRENT_USER, kSettingsPath,
                                               ExportFormat::RemoteRegEdit));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The permissions set on the old file must carry over to the new one. The mask 0777 removes
    // the file type bits, which st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Leftovers(m_registry.Dir(), {"device.reg.db", "settings.reg"}),
              std::vector<std::string>{});
}

TEST_F(RegExporterTest, ExportFileFollowsASymbolicLink) {
    const auto file = m_registry.Dir() / "real.reg";
    const auto link = m_registry.Dir() / "link.reg";
    WriteFile(file, "old");
    std::filesystem::create_symlink(file, link);
    EXPECT_EQ(RegExporter(m_registry.Store())
                  .ExportFile(link, RootKey::HKEY_USERS, u"", ExportFormat::RegEdit4)
                  .status,
              ERROR_SUCCESS);
    // The link must still be a link and the file behind it must hold the export. Replacing the
    // path itself would turn the link into a plain file and leave "old" in real.reg.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(file), "REGEDIT4\r\n\r\n[HKEY_USERS]\r\n\r\n");
}

TEST_F(RegExporterTest, ExportFileThatCannotBeCreatedSaysWhy) {
    const auto folder = m_registry.Dir() / "folder.reg";
    std::filesystem::create_directory(folder);
    // A target that is a folder, one whose parent folder does not exist, and an empty path. Each
    // must give its own status and a reason in words.
    const struct {
        std::filesystem::path target;
        platform::Status status;
    } cases[] = {
        {folder, platform::ERROR_ACCESS_DENIED},
        {m_registry.Dir() / "missing" / "out.reg", platform::ERROR_PATH_NOT_FOUND},
        {"", platform::ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        const ExportResult result =
            RegExporter(m_registry.Store())
                .ExportFile(c.target, RootKey::None, u"", ExportFormat::WinCE);
        EXPECT_EQ(result.status, c.status) << c.target;
        EXPECT_FALSE(result.reason.empty()) << c.target;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(Leftovers(m_registry.Dir(), {"device.reg.db", "folder.reg"}),
              std::vector<std::string>{});
}

// Targets that must not be replaced are written through or in place; names up to 255 bytes work.
TEST_F(RegExporterTest, ExportFileWritesWhatMustStayAndLongNames) {
    const RegExporter exporter(m_registry.Store());
    const std::string expected = "REGEDIT4\r\n\r\n[HKEY_USERS]\r\n\r\n";
    int pipeFds[2];
    // Non-blocking, so that the read below fails at once if the export sent nothing, instead of
    // hanging the test.
    ASSERT_EQ(::pipe2(pipeFds, O_NONBLOCK), 0);
    const auto linked = m_registry.Dir() / "linked.reg";
    WriteFile(linked, "old");
    // Both names now share one file. Renaming a new file over linked.reg would split them, so the
    // export must be written in place; reading second.reg below shows whether it was.
    std::filesystem::create_hard_link(linked, m_registry.Dir() / "second.reg");
    // A name of 255 bytes is the longest that common Linux file systems accept. A temporary name
    // made by adding to it would be refused.
    const auto longName = m_registry.Dir() / std::string(255, 'x');
    // The path under /proc/self/fd leads to the write end of the pipe, which can be written
    // through but not replaced by a rename.
    const std::filesystem::path targets[] = {"/proc/self/fd/" + std::to_string(pipeFds[1]), linked,
                                             longName};
    for (const auto& target : targets) {
        const ExportResult result =
            exporter.ExportFile(target, RootKey::HKEY_USERS, u"", ExportFormat::RegEdit4);
        EXPECT_EQ(result.status, ERROR_SUCCESS) << target << ": " << result.reason;
    }
    // The 28 expected bytes leave the rest of the zeroed buffer as terminator, which building a
    // string from it below relies on.
    char piped[64] = {};
    EXPECT_EQ(::read(pipeFds[0], piped, sizeof piped), static_cast<ssize_t>(expected.size()));
    EXPECT_EQ(std::string(piped), expected);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    EXPECT_EQ(ReadFile(m_registry.Dir() / "second.reg"), expected);
    EXPECT_EQ(ReadFile(longName), expected);
    EXPECT_EQ(Leftovers(m_registry.Dir(), {"device.reg.db", "linked.reg", "second.reg", "xxx"}),
              std::vector<std::string>{});
}

// The file size limit makes the write fail as a full disk does, without needing one.
TEST_F(RegExporterTest, FailedWriteKeepsTheOldFile) {
    const auto key = m_registry.Create(platform::registry::kLocalMachineHandle, u"Big");
    for (int index = 0; index < 50; ++index) {
        // In WinCE a dumped byte takes three UTF-16 characters, so one value of 4000 bytes needs
        // about 24,000 bytes before line breaks. Three such values already pass the limit of
        // 65,536 set below.
        m_registry.Set(key, u"v" + std::u16string(1, static_cast<char16_t>(u'A' + index)),
                       registry::REG_BINARY, std::vector<std::uint8_t>(4000, 0x11));
    }
    m_registry.Device().CloseKey(key);
    const auto target = m_registry.Dir() / "big.reg";
    WriteFile(target, "previous export");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default. With the signal ignored
    // the write returns an error that the exporter can report.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit and leaves the hard one alone, so that the process may raise it again
    // afterwards. The limit holds for the whole process, the registry's own file included, which
    // is why the key is filled before and the old limit is restored before the checks.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ExportResult result =
        RegExporter(m_registry.Store())
            .ExportFile(target, RootKey::HKEY_LOCAL_MACHINE, u"\\Big", ExportFormat::WinCE);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result.status, platform::ERROR_DISK_FULL);
    EXPECT_FALSE(result.reason.empty());
    // The failure comes after part of the export has been written, so the old text survives only
    // if the target is left alone until the new file is complete.
    EXPECT_EQ(ReadFile(target), "previous export");
    EXPECT_EQ(Leftovers(m_registry.Dir(), {"device.reg.db", "big.reg"}),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace zubrel::regfile
