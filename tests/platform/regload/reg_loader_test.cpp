// Tests of loading into a device registry: file order, repeated names, deletions, all or nothing.
#include "platform/regload/reg_loader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "platform/files/utf8.h"
#include "reg_test_support.h"
#include "temp_registry.h"

namespace zubrel::platform::regload {
namespace {

using files::Utf8ToUtf16;
using testing_support::DumpTree;
using testing_support::KeyLine;
using testing_support::SetLine;
using testing_support::Utf16;

std::multiset<std::string> Lines(const std::string& text) {
    std::multiset<std::string> lines;
    for (std::size_t start = 0, end = 0; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        lines.insert(text.substr(start, end - start));
    }
    return lines;
}

class Loader : public testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(m_registry, nullptr); }

    LoadResult Load(const std::string& text, const LoadOptions& options = {}) {
        return LoadRegText(*m_registry, text, "t.reg", options);
    }
    std::string Dump() { return DumpTree(*m_registry, registry::kLocalMachineHandle, u"T"); }

    testsupport::TempRegistry m_temp;
    registry::DeviceRegistry* m_registry = &m_temp.Device();
};

TEST_F(Loader, EnumeratesInTheOrderOfTheFile) {
    LoadResult result = Load(
        "REGEDIT4\r\n"
        "[HKEY_LOCAL_MACHINE\\T\\A]\r\n\"z\"=\"1\"\r\n\"y\"=dword:2\r\n\"x\"=hex:03\r\n"
        "[HKEY_LOCAL_MACHINE\\T\\A\\Inner]\r\n"
        "[HKEY_LOCAL_MACHINE\\T\\C]\r\n"
        "[HKEY_LOCAL_MACHINE\\T\\B]\r\n\"only\"=\"4\"\r\n"
        "[HKEY_LOCAL_MACHINE\\T\\A\\Second]\r\n");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.keys, 5u);
    EXPECT_EQ(result.values, 4u);
    EXPECT_EQ(Dump(), KeyLine("HKLM\\T") + KeyLine("HKLM\\T\\A") + SetLine(u"z", 1, Utf16(u"1")) +
                          SetLine(u"y", 4, {2, 0, 0, 0}) + SetLine(u"x", 3, {3}) +
                          KeyLine("HKLM\\T\\A\\Inner") + KeyLine("HKLM\\T\\A\\Second") +
                          KeyLine("HKLM\\T\\C") + KeyLine("HKLM\\T\\B") +
                          SetLine(u"only", 1, Utf16(u"4")));
}

// The memory of values goes as they are applied, while values still to be applied in turn
// (set again, or set after a deletion) keep theirs: a file whose values fill many blocks of
// that memory loads whole.
TEST_F(Loader, ValuesAppliedLateStayWholeInABigFile) {
    std::string text = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\T]\n\"early\"=\"first\"\n\"gone\"=-\n";
    // Set again after its deletion, "gone" is made last and so enumerates first.
    std::string expected = KeyLine("HKLM\\T") + SetLine(u"gone", 1, Utf16(u"back")) +
                           SetLine(u"early", 1, Utf16(u"last"));
    const std::string filler(60, 'f');
    for (int key = 0; key < 90; ++key) {
        const std::string name = "K" + std::to_string(key);
        text += "[HKEY_LOCAL_MACHINE\\T\\" + name + "]\n";
        expected += KeyLine("HKLM\\T\\" + name);
        for (int value = 0; value < 100; ++value) {
            const std::string data = filler + std::to_string(value);
            text += "\"v" + std::to_string(value) + "\"=\"" + data + "\"\n";
            expected += SetLine(u"v" + Utf8ToUtf16(std::to_string(value)).value(), 1,
                                Utf16(Utf8ToUtf16(data).value()));
        }
    }
    text += "[HKEY_LOCAL_MACHINE\\T]\n\"early\"=\"last\"\n\"gone\"=\"back\"\n";
    ASSERT_EQ(Load(text, {.literal = true}).error, "");
    EXPECT_EQ(Dump(), expected);
}

TEST_F(Loader, RepeatedNamesMatchWithoutRegardToCase) {
    LoadResult result = Load(
        "[HKEY_LOCAL_MACHINE\\T\\Key]\n\"b\"=\"1\"\n\"\xC9t\xE9\"=\"2\"\n"
        "[HKEY_LOCAL_MACHINE\\T\\KEY]\n\"B\"=\"3\"\n\"c\"=\"4\"\n\"\xC9T\xC9\"=\"5\"\n");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.keys, 2u);
    EXPECT_EQ(Dump(), KeyLine("HKLM\\T") + KeyLine("HKLM\\T\\Key") + SetLine(u"b", 1, Utf16(u"3")) +
                          SetLine(u"\u00C9t\u00E9", 1, Utf16(u"5")) +
                          SetLine(u"c", 1, Utf16(u"4")));
}

TEST_F(Loader, CaseFoldingCoversNonLatinNames) {
    // UTF-8 under the version 5.00 header: Greek and Cyrillic pairs.
    LoadResult result = Load(
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\T\\\xCE\xA3\xCF\x8D\xCF\x83\xCF\x84\xCE\xB7\xCE\xBC\xCE\xB1]\n"
        "\"\xD0\x98\xD0\xBC\xD1\x8F\"=\"1\"\n"
        "[HKEY_LOCAL_MACHINE\\T\\\xCF\x83\xCF\x8D\xCF\x83\xCF\x84\xCE\xB7\xCE\xBC\xCE\xB1]\n"
        "\"\xD0\xB8\xD0\x9C\xD0\xAF\"=\"2\"\n");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Dump(), KeyLine("HKLM\\T") +
                          KeyLine("HKLM\\T\\\u03A3\u03CD\u03C3\u03C4\u03B7\u03BC\u03B1") +
                          SetLine(u"\u0418\u043C\u044F", 1, Utf16(u"2")));
}

TEST_F(Loader, DeletionsRemoveWhatExistsAndIgnoreWhatDoesNot) {
    ASSERT_EQ(Load("[HKLM\\T\\Old\\Deep\\Deeper]\n\"v\"=\"1\"\n"
                   "[HKLM\\T\\Keep]\n\"gone\"=\"1\"\n\"stay\"=\"2\"\n"
                   "[HKLM\\T\\Again]\n\"v\"=\"old\"\n")
                  .error,
              "");
    LoadResult result = Load(
        "[-HKLM\\T\\Old]\n[-HKLM\\T\\Missing\\Child]\n"
        "[HKLM\\T\\Keep]\n\"gone\"=-\n\"never there\"=-\n"
        "[-HKLM\\T\\Again]\n[HKLM\\T\\Again]\n\"w\"=\"new\"\n\"v\"=-\n\"v\"=\"back\"\n");
    ASSERT_EQ(result.error, "");
    // After a key deletion the order of re-created items is the registry's (newest first),
    // so only the content is compared.
    EXPECT_EQ(Lines(Dump()),
              Lines(KeyLine("HKLM\\T") + KeyLine("HKLM\\T\\Keep") +
                    SetLine(u"stay", 1, Utf16(u"2")) + KeyLine("HKLM\\T\\Again") +
                    SetLine(u"w", 1, Utf16(u"new")) + SetLine(u"v", 1, Utf16(u"back"))));
}

// hex(2) in an 8-bit REGEDIT4 file: code page text from the desktop's editors, or the UTF-16
// bytes our own ANSI exports keep, told apart by shape. Elsewhere its bytes are taken as they are.
TEST_F(Loader, ExpandableTextInHexIsReadByItsShape) {
    const LoadResult result = Load(
        "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\T\\E]\r\n"
        "\"Desktop\"=hex(2):25,53,79,73,25,00\r\n"
        "\"Euro\"=hex(2):80,31,00\r\n"
        "\"Ours\"=hex(2):25,00,53,00,ac,20,00,00\r\n"
        "\"Empty\"=hex(2):00\r\n"
        // The loss of the ANSI flavours: expandable text of ours without its NUL is not
        // UTF-16 by shape, so its bytes come back as code page text.
        "\"NoNul\"=hex(2):41,00,42,00\r\n");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Dump(),
              KeyLine("HKLM\\T") + KeyLine("HKLM\\T\\E") + SetLine(u"Desktop", 2, Utf16(u"%Sys%")) +
                  SetLine(u"Euro", 2, Utf16(u"\u20AC1")) + SetLine(u"Ours", 2, Utf16(u"%S\u20AC")) +
                  SetLine(u"Empty", 2, Utf16(u"")) +
                  SetLine(u"NoNul", 2, Utf16(std::u16string(u"A\0B\0", 4), false)));
    ASSERT_EQ(Load("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\T\\E]\n"
                   "\"Wide\"=hex(2):25,53,79,73,25,00\n")
                  .error,
              "");
    EXPECT_NE(Dump().find(SetLine(u"Wide", 2, {0x25, 0x53, 0x79, 0x73, 0x25, 0x00})),
              std::string::npos);
}

// "@" stands for the value named "Default" (or, when asked, the unnamed one): a key that sets
// both keeps the later and says so.
TEST_F(Loader, AtAndTheNameItStandsForInOneKeyWarn) {
    LoadResult result = Load(
        "[HKLM\\T\\D]\n@=\"a\"\n\"x\"=\"y\"\n\"Default\"=\"b\"\n"
        "[HKLM\\T\\E]\n\"DEFAULT\"=\"c\"\n@=\"d\"\n"
        "[HKLM\\T\\F]\n@=\"e\"\n\"\"=\"f\"\n");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "t.reg:4: @ and \"Default\" name the same value in this key; the later one is "
                  "kept",
                  "t.reg:7: @ and \"Default\" name the same value in this key; the later one is "
                  "kept"}));
    EXPECT_NE(Dump().find(SetLine(u"Default", 1, Utf16(u"b"))), std::string::npos);
    EXPECT_NE(Dump().find(SetLine(u"DEFAULT", 1, Utf16(u"d"))), std::string::npos);

    result =
        Load("[HKLM\\T\\G]\n\"\"=\"g\"\n@=\"h\"\n\"Default\"=\"i\"\n", {.defaultIsUnnamed = true});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{
                  "t.reg:3: @ and \"\" name the same value in this key; the later one is kept"});
}

struct FailureCase {
    const char* title;
    std::string text;
    std::string errorStart;
    std::string errorEnd;
    Status status;
};

class AllOrNothing : public Loader, public testing::WithParamInterface<FailureCase> {};

TEST_P(AllOrNothing, AFailingFileChangesNothing) {
    ASSERT_EQ(Load("[HKLM\\T\\Before]\n\"v\"=\"1\"\n").error, "");
    const std::string before = Dump();
    LoadResult result = Load(
        "[HKLM\\T\\Before]\n\"v\"=\"changed\"\n[-HKLM\\T\\Before]\n"
        "[HKLM\\T\\New]\n\"n\"=\"x\"\n" +
        GetParam().text);
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.error.substr(0, GetParam().errorStart.size()), GetParam().errorStart);
    EXPECT_TRUE(result.error.ends_with(GetParam().errorEnd)) << result.error;
    EXPECT_EQ(result.keys, 0u);
    EXPECT_EQ(result.values, 0u);
    EXPECT_EQ(Dump(), before);
}

std::string DeepKey() {
    std::string path = "[HKLM\\T";
    for (std::uint32_t i = 0; i < registry::kEngineMaxDepth + 1; ++i) {
        path += "\\k";
    }
    return path + "]\n";
}

std::string BigHexValue() {
    std::string line = "\"big\"=hex:";
    for (std::uint32_t i = 0; i <= registry::kEngineMaxDataBytes; ++i) {
        line += "00,";
    }
    return line + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllOrNothing,
    testing::Values(FailureCase{"syntax error on the last line", "\"bad\"=dword:xyz\n",
                                "t.reg:6: expected 1 to 8 hex digits after dword:", "",
                                ERROR_INVALID_PARAMETER},
                    // Items beyond a limit name it; a long name or path is cut short.
                    FailureCase{
                        "name beyond the engine's limit",
                        "\"" + std::string(registry::kEngineMaxNameUnits + 1, 'n') + "\"=\"v\"\n",
                        "t.reg:6: cannot set the value \"" + std::string(127, 'n') + "\u2026" +
                            std::string(127, 'n') + "\": ",
                        "the value name is 16384 characters long, more than the 16383 a name may "
                        "have",
                        ERROR_INVALID_PARAMETER},
                    FailureCase{"data beyond the engine's limit", BigHexValue(),
                                "t.reg:6: cannot set the value \"big\": ",
                                "the data is 1048577 bytes, more than the 1048576 a value can hold",
                                ERROR_INVALID_PARAMETER},
                    FailureCase{"key beyond the engine's depth", DeepKey(),
                                "t.reg:6: cannot create the key HKEY_LOCAL_MACHINE\\T\\k\\k",
                                "\\k\\k: the path is 513 keys deep, more than the 512 levels keys "
                                "may have",
                                ERROR_INVALID_PARAMETER}));

// Data at the engine's limit loads; a unit or byte more is refused while the file is read,
// naming the file and the line, in every form that counts its data its own way.
struct DataLimitCase {
    const char* label;
    // The file, with a value "big" on line 3 whose data is `more` units (bytes for hex) beyond
    // the limit.
    std::string (*file)(std::size_t more);
    std::size_t unitBytes;  // bytes a unit more adds
};

constexpr std::size_t kLimitUnits = registry::kEngineMaxDataBytes / 2;

std::string Repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

std::string NarrowTextFile(std::size_t more) {
    return "REGEDIT4\r\n[HKLM\\T]\r\n\"big\"=\"" + std::string(kLimitUnits - 1 + more, 'a') +
           "\"\r\n";
}

const DataLimitCase kDataLimitCases[] = {
    {"Text", NarrowTextFile, 2},
    {"EscapedText",
     [](std::size_t more) {
         return "REGEDIT4\r\n[HKLM\\T]\r\n\"big\"=\"" + Repeated("\\\\", kLimitUnits - 1 + more) +
                "\"\r\n";
     },
     2},
    {"Utf8Text",  // two bytes give one unit, four bytes two
     [](std::size_t more) {
         return "Windows Registry Editor Version 5.00\r\n[HKLM\\T]\r\n\"big\"=\"" +
                Repeated("\xC3\xA9", kLimitUnits - 3 + more) + "\xF0\x9F\x98\x80\"\r\n";
     },
     2},
    {"Utf16Text",
     [](std::size_t more) {
         std::string wide = "\xFF\xFE";
         for (const char c :
              "Windows Registry Editor Version 5.00" + NarrowTextFile(more).substr(8)) {
             wide += c;
             wide += '\0';
         }
         return wide;
     },
     2},
    {"HexOverLines",
     [](std::size_t more) {
         std::string text = "REGEDIT4\r\n[HKLM\\T]\r\n\"big\"=hex:00";
         for (std::size_t i = 1; i < registry::kEngineMaxDataBytes + more; ++i) {
             text += i % 1000 == 0 ? ",\\\r\n  00" : ",00";
         }
         return text + "\r\n";
     },
     1},
    {"MultiSz",  // the exporter's form: "text","","" is the text and two NULs
     [](std::size_t more) {
         return "REGEDIT4\r\n[HKLM\\T]\r\n\"big\"=multi_sz:\"" +
                std::string(kLimitUnits - 2 + more, 'a') + "\",\"\",\"\"\r\n";
     },
     2},
};

class DataLimit : public Loader, public testing::WithParamInterface<DataLimitCase> {};

TEST_P(DataLimit, AtTheLimitLoadsBeyondItTheLineIsNamed) {
    const LoadResult at = Load(GetParam().file(0));
    EXPECT_EQ(at.error, "");
    EXPECT_EQ(at.values, 1u);
    const LoadResult beyond = Load(GetParam().file(1));
    EXPECT_EQ(beyond.status, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(beyond.error,
              "t.reg:3: cannot set the value \"big\": the data is " +
                  std::to_string(registry::kEngineMaxDataBytes + GetParam().unitBytes) +
                  " bytes, more than the 1048576 a value can hold");
}

INSTANTIATE_TEST_SUITE_P(Forms, DataLimit, testing::ValuesIn(kDataLimitCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Loader, AnOverDeepPathIsPrintedCut) {
    const LoadResult result = Load(DeepKey());
    EXPECT_NE(result.error.find("\\k\u2026\\k"), std::string::npos) << result.error;
    EXPECT_LT(result.error.size(), 400u);
}

// A source without end is read only up to the cap of a stream, and changes nothing.
TEST_F(Loader, AStreamIsReadOnlyUpToItsCap) {
    const std::string before = Dump();
    const LoadResult result = LoadRegFile(*m_registry, "/dev/zero");
    EXPECT_EQ(result.status, ERROR_READ_FAULT);
    EXPECT_EQ(result.error,
              "/dev/zero: cannot read the file: it goes on beyond 64 MB, more than a registration "
              "file read from a stream may hold");
    EXPECT_EQ(Dump(), before);
}

// Memory that runs out while a big file is read is an error, not the end of the process.
TEST_F(Loader, MemoryRunningOutIsAClearErrorWithNothingChanged) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    ASSERT_EQ(Load("[HKLM\\T\\Before]\n").error, "");
    const std::string before = Dump();
    const std::string path = m_temp.File("big.reg");
    {
        std::ofstream out(path, std::ios::binary);
        // Values each within the engine's limit, whose data (UTF-16, twice their text) does not
        // fit beside the file: a line beyond the limit is refused before it takes memory.
        out << "[HKLM\\T\\Big]\r\n";
        const std::string text(registry::kEngineMaxDataBytes / 2 - 1, 'a');
        for (int i = 0; i < 150; ++i) {
            out << "\"v" << i << "\"=\"" << text << "\"\r\n";
        }
    }
    const std::string registryPath = m_temp.File("device.db");
    const pid_t child = fork();
    if (child == 0) {
        auto opened = registry::DeviceRegistry::Open(registryPath);
        if (!opened.registry) {
            _exit(2);
        }
        // Room for the 75 MB of the file, not for its data as well.
        std::ifstream status("/proc/self/status");
        std::string line;
        rlim_t used = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) {
                used = static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
            }
        }
        const rlimit limit{used + 96 * 1024 * 1024, used + 96 * 1024 * 1024};
        setrlimit(RLIMIT_AS, &limit);
        const LoadResult result = LoadRegFile(*opened.registry, path);
        _exit(result.status == ERROR_NOT_ENOUGH_MEMORY &&
                      result.error == path +
                                          ": not enough memory to read the file; nothing has been "
                                          "changed"
                  ? 0
                  : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Dump(), before);
#endif
}

// A file of several megabytes is given back to the system as it is read: what is read from the
// file must be what the same text gives, with texts and hex data running over lines wherever
// the pieces given back end.
TEST_F(Loader, ABigFileLoadsAsItsTextDoes) {
    std::string hex = "01";
    for (int b = 0; b < 150; ++b) {
        hex += ",00";
    }
    std::string body;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        body += "[HKEY_LOCAL_MACHINE\\T\\K" + std::to_string(i % 40) + "\\S" + n + "]\r\n";
        body += "\"text" + n + "\"=\"first line\r\nsecond line " + n + "\"\r\n";
        body += "\"hex\"=hex:" + hex + ",\\\r\n  02,03\r\n";
        for (int v = 0; v < 20; ++v) {
            body += "\"v" + std::to_string(v) + "\"=dword:" + std::to_string(v % 10) + "\r\n";
        }
    }
    std::string wide = "\xFF\xFE";
    for (const char c : "Windows Registry Editor Version 5.00\r\n\r\n" + body) {
        wide += c;
        wide += '\0';
    }
    const std::string narrow = "REGEDIT4\r\n\r\n" + body;
    ASSERT_GT(narrow.size(), std::size_t{2} << 20);
    for (const std::string* text : {&narrow, static_cast<const std::string*>(&wide)}) {
        testsupport::TempRegistry fromText;
        const LoadResult expected = LoadRegText(fromText.Device(), *text, "big.reg");
        ASSERT_EQ(expected.error, "");
        EXPECT_EQ(expected.keys, 3000u);
        EXPECT_EQ(expected.values, 3000u * 22);

        const std::string path = m_temp.File("big.reg");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << *text;
        testsupport::TempRegistry fromFile;
        const LoadResult result = LoadRegFile(fromFile.Device(), path);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(result.keys, expected.keys);
        const std::string dump = DumpTree(fromFile.Device(), registry::kLocalMachineHandle, u"T");
        EXPECT_EQ(dump, DumpTree(fromText.Device(), registry::kLocalMachineHandle, u"T"));
        EXPECT_NE(dump.find("\\S2999]"), std::string::npos);
    }
}

// A file whose changes outgrow the spill's memory, so that they are set aside in its file:
// texts, which take two bytes a character there.
std::string BigFile() {
    std::string data;
    for (int c = 0; c < 1000; ++c) {
        data += "abcdefghijklmnopqrstuvwxyz"[c % 26];
    }
    std::string text = "REGEDIT4\r\n\r\n";
    for (int k = 0; k < 500; ++k) {
        text += "[HKEY_LOCAL_MACHINE\\T\\K" + std::to_string(k % 7) + "\\S" + std::to_string(k) +
                "]\r\n";
        for (int v = 0; v < 10; ++v) {
            text += "\"v" + std::to_string(v) + "\"=\"" + std::to_string(k) + data + "\"\r\n";
        }
    }
    return text;
}

// A plain file is applied from its keys and the spill, any other from the operations read back:
// a deletion at the end, which changes nothing here, gives the same registry by the other way.
TEST_F(Loader, APlainFileLoadsAsTheSameFileThatIsNotPlain) {
    const std::string plain = BigFile();
    const LoadResult result = Load(plain);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.keys, 500u);
    EXPECT_EQ(result.values, 5000u);
    testsupport::TempRegistry other;
    const LoadResult otherResult =
        LoadRegText(other.Device(), plain + "[-HKEY_LOCAL_MACHINE\\T\\Missing]\r\n", "t.reg", {});
    ASSERT_EQ(otherResult.error, "");
    EXPECT_EQ(otherResult.values, 5000u);
    const std::string dump = Dump();
    EXPECT_EQ(dump, DumpTree(other.Device(), registry::kLocalMachineHandle, u"T"));
    EXPECT_NE(dump.find("\\S499]"), std::string::npos);
}

TEST_F(Loader, ChangesThatCannotBeSetAsideChangeNothing) {
    ASSERT_EQ(Load("[HKEY_LOCAL_MACHINE\\T]\n\"kept\"=\"1\"\n").error, "");
    const std::string before = Dump();
    const char* old = std::getenv("TMPDIR");
    const std::string oldFolder = old != nullptr ? old : "";
    ::setenv("TMPDIR", (m_temp.Dir() / "missing").c_str(), 1);
    const LoadResult result = Load(BigFile());
    if (old != nullptr) {
        ::setenv("TMPDIR", oldFolder.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(result.status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(result.error.rfind("t.reg: cannot set aside the changes while the file is read: ", 0),
              0u)
        << result.error;
    EXPECT_EQ(Dump(), before);
}

TEST_F(Loader, ReadsFilesAndNamesThemInMessages) {
    const std::string path = std::string(ZUBREL_TEST_DATA_DIR) + "/oddities_device_export.reg";
    LoadResult result = LoadRegFile(*m_registry, path);
    EXPECT_EQ(result.status, ERROR_SUCCESS);
    EXPECT_EQ(result.keys, 3u);
    EXPECT_EQ(result.values, 7u);
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[0].rfind(path + ":6: ", 0), 0u) << result.warnings[0];

    struct FileCase {
        std::string path;
        Status status;
    };
    const FileCase failures[] = {{(m_temp.Dir() / "missing.reg").string(), ERROR_FILE_NOT_FOUND},
                                 {m_temp.Dir().string(), ERROR_ACCESS_DENIED}};
    for (const FileCase& c : failures) {
        LoadResult failed = LoadRegFile(*m_registry, c.path);
        EXPECT_EQ(failed.status, c.status) << c.path;
        EXPECT_EQ(failed.error.rfind(c.path + ": cannot read the file: ", 0), 0u) << failed.error;
    }
}

}  // namespace
}  // namespace zubrel::platform::regload
