// Export, load into an empty registry, export again: the same bytes in every flavour, on the
// factory registry and on a generated one; and what the lossy flavours lose, exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "generate/generate.h"
#include "platform/codepage/codepage.h"
#include "platform/files/byte_sink.h"
#include "platform/regload/device_file.h"
#include "platform/regload/reg_loader.h"
#include "regfile/reg_exporter.h"
#include "temp_registry.h"

namespace zubrel::regfile {
namespace {

using platform::files::MemorySink;

using platform::ERROR_SUCCESS;
using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;
using registry::RootKey;

constexpr ExportFormat kFormats[] = {ExportFormat::WinCE, ExportFormat::RemoteRegEdit,
                                     ExportFormat::RegEdit5, ExportFormat::RegEdit4};

constexpr KeyHandle kRoots[] = {
    platform::registry::kClassesRootHandle, platform::registry::kCurrentUserHandle,
    platform::registry::kLocalMachineHandle, platform::registry::kUsersHandle};

std::string ExportAll(DeviceRegistry& device, ExportFormat format) {
    const registry::RegistryStore store(device);
    MemorySink sink;
    EXPECT_EQ(RegExporter(store).Export(sink, RootKey::None, u"", format), ERROR_SUCCESS);
    return sink.Bytes();
}

// `bytes` loaded into a new empty registry at `path`; RegEdit4 files are read literally, as
// they are written.
std::unique_ptr<DeviceRegistry> Reload(const std::filesystem::path& path, const std::string& bytes,
                                       ExportFormat format) {
    auto opened = DeviceRegistry::Open(path);
    EXPECT_TRUE(opened.registry) << opened.message;
    if (!opened.registry) {
        return nullptr;
    }
    platform::regload::LoadOptions options;
    options.literal = format == ExportFormat::RegEdit4;
    const platform::regload::LoadResult result =
        platform::regload::LoadRegText(*opened.registry, bytes, "export.reg", options);
    EXPECT_EQ(result.status, ERROR_SUCCESS) << result.error;
    return result.status == ERROR_SUCCESS ? std::move(opened.registry) : nullptr;
}

// Where two exports first differ, with a little context, instead of megabytes of both.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(at) + ":\n" + a.substr(from, 120) +
           "\n---\n" + b.substr(from, 120);
}

// Exports `source`, loads the file into a new registry in `dir` and exports that: the same
// bytes. Gives the loaded registry, or null when the file did not load.
std::unique_ptr<DeviceRegistry> ExpectSameExportAfterReload(DeviceRegistry& source,
                                                            const std::filesystem::path& dir,
                                                            ExportFormat format) {
    const std::string first = ExportAll(source, format);
    auto loaded =
        Reload(dir / ("reload-" + std::to_string(static_cast<int>(format)) + ".db"), first, format);
    EXPECT_TRUE(loaded) << "format " << static_cast<int>(format);
    if (loaded) {
        const std::string second = ExportAll(*loaded, format);
        EXPECT_TRUE(first == second)
            << "format " << static_cast<int>(format) << ": " << FirstDifference(first, second);
    }
    return loaded;
}

struct StoredValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const StoredValue&) const = default;
};
using ValueMap = std::map<std::u16string, StoredValue>;
// Every key by its path below the roots, with its values by name.
using Snapshot = std::map<std::u16string, ValueMap>;

std::u16string Name(DeviceRegistry& device, KeyHandle key, std::uint32_t index, bool value) {
    std::u16string name(platform::registry::kEngineMaxNameUnits + 1, u'\0');
    std::uint32_t units = static_cast<std::uint32_t>(name.size());
    const platform::Status status =
        value ? device.EnumValue(key, index, name.data(), &units, nullptr, nullptr, nullptr)
              : device.EnumKey(key, index, name.data(), &units, nullptr, nullptr);
    return status == ERROR_SUCCESS ? name.substr(0, units) : u"\uFFFF";
}

ValueMap ValuesOf(DeviceRegistry& device, KeyHandle key) {
    ValueMap values;
    for (std::uint32_t index = 0;; ++index) {
        const std::u16string name = Name(device, key, index, true);
        if (name == u"\uFFFF") {
            return values;
        }
        StoredValue value;
        std::uint32_t bytes = 0;
        EXPECT_EQ(device.QueryValue(key, name, &value.type, nullptr, &bytes), ERROR_SUCCESS);
        value.data.resize(bytes);
        EXPECT_EQ(device.QueryValue(key, name, nullptr, value.data.data(), &bytes), ERROR_SUCCESS);
        values[name] = std::move(value);
    }
}

void Walk(DeviceRegistry& device, KeyHandle key, const std::u16string& path, Snapshot& out) {
    out[path] = ValuesOf(device, key);
    for (std::uint32_t index = 0;; ++index) {
        const std::u16string name = Name(device, key, index, false);
        if (name == u"\uFFFF") {
            return;
        }
        KeyHandle child = platform::registry::kNullHandle;
        ASSERT_EQ(device.OpenKey(key, name, &child), ERROR_SUCCESS);
        Walk(device, child, path + u"\\" + name, out);
        device.CloseKey(child);
    }
}

Snapshot TakeSnapshot(DeviceRegistry& device) {
    Snapshot snapshot;
    for (std::size_t index = 0; index < std::size(kRoots); ++index) {
        Walk(device, kRoots[index], std::u16string(1, static_cast<char16_t>(u'0' + index)),
             snapshot);
    }
    return snapshot;
}

// The first key whose values differ, or that only one side has; "" when both are equal.
std::string FirstKeyDifference(const Snapshot& a, const Snapshot& b) {
    for (const auto& [path, values] : a) {
        const auto other = b.find(path);
        if (other == b.end() || other->second != values) {
            return "key " + platform::codepage::WideToAnsi(path) +
                   (other == b.end() ? " is missing" : " has other values");
        }
    }
    return a.size() == b.size() ? "" : "keys were added";
}

// What a reader of the file gets: every type without a form of its own is written as "hex:",
// which reads back as REG_BINARY with the same bytes.
Snapshot AsRead(Snapshot snapshot) {
    for (auto& [path, values] : snapshot) {
        for (auto& [name, value] : values) {
            if (value.type != registry::REG_SZ && value.type != registry::REG_EXPAND_SZ &&
                value.type != registry::REG_DWORD && value.type != registry::REG_MULTI_SZ) {
                value.type = registry::REG_BINARY;
            }
        }
    }
    return snapshot;
}

class RoundTripTest : public ::testing::Test {
  protected:
    testsupport::TempFolder m_dir;
};

// The generator writes only data outside the lossy cases for the wide flavours: terminated
// texts, four-byte numbers, no "," sequence inside list strings, nothing over 4096 bytes. Its
// rare Greek and Cyrillic words become "?" in the ANSI flavours, the same "?" on the second
// pass, and its ordinals keep the names of siblings apart after that.
TEST_F(RoundTripTest, GeneratedRegistry) {
    auto opened = DeviceRegistry::Open(m_dir.Path() / "generated.db");
    ASSERT_TRUE(opened.registry) << opened.message;
    generate::GenerateParams params;
    params.keys = 1000;
    params.values = 5000;
    params.wideKeySubkeys = 20;
    params.fullKeyValues = 300;
    ASSERT_EQ(generate::Generate(*opened.registry, platform::registry::kLocalMachineHandle,
                                 u"\\Generated", params),
              ERROR_SUCCESS);
    for (const ExportFormat format : kFormats) {
        ExpectSameExportAfterReload(*opened.registry, m_dir.Path(), format);
    }
    // The wide flavours carry every value with its bytes, and its type where it has a form.
    const Snapshot original = AsRead(TakeSnapshot(*opened.registry));
    for (const ExportFormat format : {ExportFormat::WinCE, ExportFormat::RemoteRegEdit}) {
        const auto loaded = Reload(m_dir.Path() / ("same-" + std::to_string(int(format)) + ".db"),
                                   ExportAll(*opened.registry, format), format);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(FirstKeyDifference(original, TakeSnapshot(*loaded)), "")
            << "format " << static_cast<int>(format);
    }
}

TEST_F(RoundTripTest, FactoryRegistry) {
    auto opened = platform::regload::OpenDeviceRegistry((m_dir.Path() / "factory.db").string(),
                                                        platform::regload::Seed::Factory);
    ASSERT_TRUE(opened.registry) << opened.message;
    for (const ExportFormat format : kFormats) {
        ExpectSameExportAfterReload(*opened.registry, m_dir.Path(), format);
    }
}

std::vector<std::uint8_t> Units(std::u16string_view text) {
    return testsupport::Utf16(text, false);
}

// A REG_SZ as the system stores it: the units and a NUL.
StoredValue Text(std::u16string_view text) {
    return {registry::REG_SZ, testsupport::Utf16(text)};
}

// One value for each documented loss: the ANSI flavours keep the low byte of list units and
// pass names and texts through the code page; the WinCE list form does not escape quotes, so
// a "," sequence inside a string reads back as a string boundary; in every flavour a type
// without a form of its own ("hex:") reads back as REG_BINARY; in the ANSI flavours expandable
// text without its final NUL reads back as text of the code page. Everything else arrives as it
// was, quotes and backslashes of REG_SZ included (escaped, or taken literally for RegEdit4).
TEST_F(RoundTripTest, LossIsExactlyTheDocumentedOne) {
    const StoredValue wideList{registry::REG_MULTI_SZ,
                               Units(std::u16string(u"\u20AC\u03A9\0\0", 4))};
    const StoredValue greekText{registry::REG_SZ,
                                Units(std::u16string(u"\u03A9\u20AC\u00E9\0", 4))};
    const StoredValue quotedList{registry::REG_MULTI_SZ, Units(std::u16string(u"a\",\"b\0\0", 7))};
    const StoredValue quotedText{registry::REG_SZ, Units(std::u16string(u"a\"b\\c\0", 6))};
    const StoredValue number{registry::REG_DWORD, {1, 0, 0, 0}};
    const ValueMap original = {{u"List", wideList},
                               {u"Text", greekText},
                               {u"\u03A9name", number},
                               {u"Quotes", quotedList},
                               {u"Both \"\\", quotedText},
                               {u"None", {registry::REG_NONE, {1, 2}}},
                               {u"Link", {registry::REG_LINK, Units(u"x")}},
                               {u"Unknown", {0x20, {3}}},
                               {u"Expand", {registry::REG_EXPAND_SZ, Units(u"ab")}}};
    const ValueMap binaries = {{u"None", {registry::REG_BINARY, {1, 2}}},
                               {u"Link", {registry::REG_BINARY, Units(u"x")}},
                               {u"Unknown", {registry::REG_BINARY, {3}}}};

    const StoredValue lowBytes{registry::REG_MULTI_SZ,
                               Units(std::u16string(u"\u00AC\u00A9\0\0", 4))};
    const StoredValue questioned{registry::REG_SZ, Units(std::u16string(u"?\u20AC\u00E9\0", 4))};
    const StoredValue split{registry::REG_MULTI_SZ, Units(std::u16string(u"a\0b\0\0", 5))};
    ValueMap ansi = {{u"List", lowBytes},
                     {u"Text", questioned},
                     {u"?name", number},
                     {u"Quotes", quotedList},
                     {u"Both \"\\", quotedText},
                     // hex(2) bytes not shaped as UTF-16 text (no final NUL unit) read back as
                     // text of the code page, one unit a byte.
                     {u"Expand", {registry::REG_EXPAND_SZ, Units(std::u16string(u"a\0b\0", 4))}}};
    ValueMap wide = original;
    ValueMap wince = original;
    wince[u"Quotes"] = split;
    for (const auto& [name, value] : binaries) {
        ansi[name] = wide[name] = wince[name] = value;
    }
    const struct {
        ExportFormat format;
        const ValueMap& expected;
    } cases[] = {
        {ExportFormat::WinCE, wince},
        {ExportFormat::RemoteRegEdit, wide},
        {ExportFormat::RegEdit5, ansi},
        {ExportFormat::RegEdit4, ansi},
    };

    testsupport::TempRegistry source;
    const KeyHandle key = source.Create(platform::registry::kLocalMachineHandle, u"Loss");
    for (const auto& [name, value] : original) {
        source.Set(key, name, value.type, value.data);
    }
    source.Device().CloseKey(key);
    for (const auto& c : cases) {
        const auto loaded = Reload(m_dir.Path() / ("loss-" + std::to_string(int(c.format)) + ".db"),
                                   ExportAll(source.Device(), c.format), c.format);
        ASSERT_TRUE(loaded);
        KeyHandle reloaded = platform::registry::kNullHandle;
        ASSERT_EQ(loaded->OpenKey(platform::registry::kLocalMachineHandle, u"Loss", &reloaded),
                  ERROR_SUCCESS);
        EXPECT_TRUE(ValuesOf(*loaded, reloaded) == c.expected) << "format " << int(c.format);
        loaded->CloseKey(reloaded);
    }
}

// Texts holding CR LF, LF and CR are written with their line breaks as they stand, and read
// back over their lines, in every flavour; so are value names. RegEdit4 writes quotes as they
// are, so here they stand only after a text's last line break (see the next test).
TEST_F(RoundTripTest, TextsWithLineBreaks) {
    const ValueMap original = {
        {u"CrLf", Text(u"one\r\ntwo\r\n")}, {u"Lf", Text(u"\\Windows\\\n\"quoted\" \\")},
        {u"Cr", Text(u"\ra\r\rb")},         {u"Mixed", Text(u"\n\r\r\n\n")},
        {u"Two\r\nlines\n", Text(u"x")},
    };
    testsupport::TempRegistry source;
    const KeyHandle key = source.Create(platform::registry::kLocalMachineHandle, u"Breaks");
    for (const auto& [name, value] : original) {
        source.Set(key, name, value.type, value.data);
    }
    source.Device().CloseKey(key);
    for (const ExportFormat format : kFormats) {
        const auto loaded = ExpectSameExportAfterReload(source.Device(), m_dir.Path(), format);
        ASSERT_TRUE(loaded);
        KeyHandle reloaded = platform::registry::kNullHandle;
        ASSERT_EQ(loaded->OpenKey(platform::registry::kLocalMachineHandle, u"Breaks", &reloaded),
                  ERROR_SUCCESS);
        EXPECT_TRUE(ValuesOf(*loaded, reloaded) == original) << "format " << int(format);
        loaded->CloseKey(reloaded);
    }
}

// Items past the display buffers (data over 4096 bytes, names over 259 characters) are written
// whole and load back unchanged in every flavour.
TEST_F(RoundTripTest, LargeItemsComeBackWhole) {
    std::vector<std::uint8_t> large(70000);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<std::uint8_t>(i * 7);
    }
    const std::u16string longName(300, u'v');
    const ValueMap original = {
        {u"large", StoredValue{registry::REG_BINARY, large}},
        {longName, StoredValue{registry::REG_DWORD, {1, 2, 3, 4}}},
        {u"after", StoredValue{registry::REG_DWORD, {5, 0, 0, 0}}},
    };
    testsupport::TempRegistry source;
    const KeyHandle key = source.Create(platform::registry::kLocalMachineHandle, u"Large");
    for (const auto& [name, value] : original) {
        source.Set(key, name, value.type, value.data);
    }
    source.Device().CloseKey(source.Create(key, std::u16string(300, u'k')));
    source.Device().CloseKey(key);
    for (const ExportFormat format : kFormats) {
        const auto loaded = ExpectSameExportAfterReload(source.Device(), m_dir.Path(), format);
        ASSERT_TRUE(loaded);
        KeyHandle reloaded = platform::registry::kNullHandle;
        ASSERT_EQ(loaded->OpenKey(platform::registry::kLocalMachineHandle, u"Large", &reloaded),
                  ERROR_SUCCESS);
        EXPECT_TRUE(ValuesOf(*loaded, reloaded) == original) << "format " << int(format);
        KeyHandle child = platform::registry::kNullHandle;
        EXPECT_EQ(loaded->OpenKey(reloaded, std::u16string(300, u'k'), &child), ERROR_SUCCESS)
            << "format " << int(format);
        loaded->CloseKey(child);
        loaded->CloseKey(reloaded);
    }
}

// A RegEdit4 text ends at the last quote of a line, so one with a quote before a line break
// ends there, and the file is refused at the line after it; the escaped flavours carry it.
TEST_F(RoundTripTest, RegEdit4TextWithAQuoteBeforeALineBreakIsRefused) {
    testsupport::TempRegistry source;
    const KeyHandle key = source.Create(platform::registry::kLocalMachineHandle, u"Said");
    source.SetText(key, u"Said", u"say \"hi\"\r\nbye");
    source.Device().CloseKey(key);

    const std::string file = ExportAll(source.Device(), ExportFormat::RegEdit4);
    const std::size_t at = file.find("\"Said\"=\"say \"hi\"\r\nbye\"\r\n");
    ASSERT_NE(at, std::string::npos) << file;
    const auto byeLine =
        std::count(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 2;
    auto opened = DeviceRegistry::Open(m_dir.Path() / "said.db");
    ASSERT_TRUE(opened.registry) << opened.message;
    const platform::regload::LoadResult result =
        platform::regload::LoadRegText(*opened.registry, file, "export.reg", {.literal = true});
    EXPECT_EQ(result.status, platform::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(result.error, "export.reg:" + std::to_string(byeLine) +
                                ": expected a key section \"[...]\", a value or a comment");

    for (const ExportFormat format :
         {ExportFormat::WinCE, ExportFormat::RemoteRegEdit, ExportFormat::RegEdit5}) {
        EXPECT_TRUE(ExpectSameExportAfterReload(source.Device(), m_dir.Path(), format));
    }
}

// Key names with line breaks, written as they stand, load back in the two UTF-16 flavours, a
// "]" just before a break included. The 8-bit flavours refuse such files; and a "]" before a
// break that is followed by what could start a line of its own (a blank line, ";", "[", a quote
// or "@") closes the section there, which loses the rest of the name.
TEST_F(RoundTripTest, KeyNamesWithLineBreaksLoadBackInTheUtf16Flavours) {
    testsupport::TempRegistry source;
    const KeyHandle top = source.Create(platform::registry::kLocalMachineHandle, u"Breaks");
    for (const std::u16string name : {u"a\r\nb", u"\nlead", u"trail\r", u"x]\r\ny", u"]\n]",
                                      u"  \r\n  spaced ", u"\r\n", u"end]\n"}) {
        const KeyHandle key = source.Create(top, name);
        source.SetText(key, u"v\r\n", name);
        const KeyHandle child = source.Create(key, u"child\rkey");
        source.Device().CloseKey(child);
        source.Device().CloseKey(key);
    }
    source.Device().CloseKey(top);
    const Snapshot original = TakeSnapshot(source.Device());
    for (const ExportFormat format : {ExportFormat::WinCE, ExportFormat::RemoteRegEdit}) {
        const auto loaded = ExpectSameExportAfterReload(source.Device(), m_dir.Path(), format);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(FirstKeyDifference(original, TakeSnapshot(*loaded)), "")
            << "format " << int(format);
    }
    for (const ExportFormat format : {ExportFormat::RegEdit5, ExportFormat::RegEdit4}) {
        auto opened = DeviceRegistry::Open(m_dir.Path() / "ansi.db");
        ASSERT_TRUE(opened.registry) << opened.message;
        const platform::regload::LoadResult result = platform::regload::LoadRegText(
            *opened.registry, ExportAll(source.Device(), format), "export.reg",
            {.literal = format == ExportFormat::RegEdit4});
        EXPECT_EQ(result.status, platform::ERROR_INVALID_PARAMETER) << int(format);
    }

    testsupport::TempRegistry lossy;
    const KeyHandle key = lossy.Create(platform::registry::kLocalMachineHandle, u"x]\r\n;y");
    lossy.SetText(key, u"v", u"t");
    lossy.Device().CloseKey(key);
    auto opened = DeviceRegistry::Open(m_dir.Path() / "lossy.db");
    ASSERT_TRUE(opened.registry) << opened.message;
    const platform::regload::LoadResult result = platform::regload::LoadRegText(
        *opened.registry, ExportAll(lossy.Device(), ExportFormat::WinCE), "export.reg");
    EXPECT_EQ(result.status, ERROR_SUCCESS) << result.error;
    const Snapshot got = TakeSnapshot(*opened.registry);
    // The section closes at the name's "]", and the rest of the name reads as a comment.
    ASSERT_EQ(got.count(u"2\\x"), 1u);
    EXPECT_EQ(got.at(u"2\\x").count(u"v"), 1u);
    EXPECT_EQ(got.count(u"2\\x]\r\n;y"), 0u);
}

}  // namespace
}  // namespace zubrel::regfile
