// The exact form: an export imported into an empty registry gives back every name as spelled,
// every type and byte, and every list's order; on a generated registry with every type, on a
// small export shaped like a device's and on the factory registry. Its own form, line by line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "generate/generate.h"
#include "platform/files/byte_sink.h"
#include "platform/regload/device_file.h"
#include "platform/regload/reg_loader.h"
#include "regfile/reg_exporter.h"
#include "temp_registry.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_SUCCESS;
using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;
using platform::registry::kLocalMachineHandle;
using registry::RootKey;
using testsupport::Bytes;
using namespace std::string_view_literals;

// Proves the exact export form by round trip: a source registry is exported to text, the text is
// loaded into an empty registry, and the two are compared both through an independent dump and by
// exporting again. Three tests feed this path with a generated registry, a device-like file and
// the factory seed. The last two look at the exporter alone, one at the precise text it writes and
// one at a key name it refuses.
constexpr KeyHandle kRoots[] = {
    platform::registry::kClassesRootHandle, platform::registry::kCurrentUserHandle,
    platform::registry::kLocalMachineHandle, platform::registry::kUsersHandle};

std::string ExportExact(DeviceRegistry& device) {
    const registry::RegistryStore store(device);
    platform::files::MemorySink sink;
    std::string refusal;
    // A failed export is recorded without stopping, so the caller still receives whatever reached
    // the sink.
    EXPECT_EQ(RegExporter(store).Export(sink, RootKey::None, u"", ExportFormat::RemoteRegEdit,
                                        RegForm::Exact, &refusal),
              ERROR_SUCCESS)
        << refusal;
    return sink.Bytes();
}

std::string Hex(const std::uint8_t* data, std::uint32_t size) {
    std::string text;
    // Room for two digits and the terminating NUL that snprintf writes.
    char digits[4];
    for (std::uint32_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        text += digits;
    }
    return text;
}

// Every key, value, type and byte as the registry lists them, names as stored (as UTF-16 units
// in hex, so that any name compares exactly). Written without the code under test.
void Dump(DeviceRegistry& device, KeyHandle key, const std::string& path, std::string& out) {
    std::vector<char16_t> name(platform::registry::kEngineMaxNameUnits + 1);
    std::vector<std::uint8_t> data(platform::registry::kEngineMaxDataBytes);
    const auto nameText = [&](std::uint32_t units) {
        return Hex(reinterpret_cast<const std::uint8_t*>(name.data()), units * 2);
    };
    out += "[" + path + "]\n";
    for (std::uint32_t i = 0;; ++i) {
        // Both counts go in as capacity and come back as the length used, so they are reset on
        // every round; otherwise a short value would shrink the room for the next one.
        auto units = static_cast<std::uint32_t>(name.size());
        auto bytes = static_cast<std::uint32_t>(data.size());
        std::uint32_t type = 0;
        // Any status but success ends the list, so the buffers are sized from the engine's limits
        // to keep a long entry from looking like the end.
        if (device.EnumValue(key, i, name.data(), &units, &type, data.data(), &bytes) !=
            ERROR_SUCCESS) {
            break;
        }
        // One line per value: name, type, data. A value named "a" of type 4 holding the bytes 01
        // 00 becomes "6100 4 0100".
        out += nameText(units) + " " + std::to_string(type) + " " + Hex(data.data(), bytes) + "\n";
    }
    // Names are copied out first, as the buffer is reused for each one, and children are opened
    // only once the enumeration is over.
    std::vector<std::u16string> subkeys;
    for (std::uint32_t i = 0;; ++i) {
        auto units = static_cast<std::uint32_t>(name.size());
        if (device.EnumKey(key, i, name.data(), &units, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        subkeys.emplace_back(name.data(), units);
    }
    for (const std::u16string& subkey : subkeys) {
        KeyHandle child{};
        // A fatal failure leaves only this level of the recursion; the callers carry on with a
        // dump that lacks this key.
        ASSERT_EQ(device.OpenKey(key, subkey, &child), ERROR_SUCCESS);
        // The path grows by the name in hex: a key "K" directly under root 2 is headed "[2\4b00]".
        Dump(device, child,
             path + "\\" +
                 Hex(reinterpret_cast<const std::uint8_t*>(subkey.data()), subkey.size() * 2),
             out);
        device.CloseKey(child);
    }
}

std::string Dump(DeviceRegistry& device) {
    std::string out;
    for (std::size_t i = 0; i < std::size(kRoots); ++i) {
        // Roots are labelled by their index in kRoots, so both dumps use the same labels and the
        // local machine's keys start with 2.
        Dump(device, kRoots[i], std::to_string(i), out);
    }
    return out;
}

// Exported exactly, imported into an empty registry: the same registry, the same export.
void ExpectExactRoundTrip(DeviceRegistry& source) {
    const std::string exported = ExportExact(source);
    // The UTF-16 little-endian byte order mark, then the first letter of the header. The explicit
    // length is needed because the fourth byte is a NUL.
    ASSERT_EQ(exported.substr(0, 4), std::string("\xFF\xFEW\0", 4));
    testsupport::TempRegistry empty;
    const platform::regload::LoadResult loaded =
        platform::regload::LoadRegText(empty.Device(), exported, "exact.reg", {});
    ASSERT_EQ(loaded.status, ERROR_SUCCESS) << loaded.error;
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
    EXPECT_EQ(Dump(empty.Device()), Dump(source));
    // Equal text also demands the same order of keys and values. Unlike EXPECT_EQ, a mismatch here
    // does not print both exports.
    EXPECT_TRUE(ExportExact(empty.Device()) == exported);
}

Bytes Units(std::u16string_view text) {
    return testsupport::Utf16(text, false);
}

TEST(ExactExportTest, GeneratedRegistryWithEveryType) {
    testsupport::TempRegistry source;
    generate::GenerateParams params;
    params.keys = 300;
    params.values = 1500;
    params.wideKeySubkeys = 10;
    params.fullKeyValues = 50;
    ASSERT_EQ(generate::Generate(source.Device(), kLocalMachineHandle, u"\\Generated", params),
              ERROR_SUCCESS);
    // Every type, and the data the flavours' own forms lose, under names only case tells apart.
    const KeyHandle key = source.Create(kLocalMachineHandle, u"Generated\\Every Type");
    // Types 0 to 12 under the names "type a" to "type m", all with the same four bytes, so that
    // only the type differs.
    for (std::uint32_t type = 0; type <= 12; ++type) {
        source.Set(key, u"type " + std::u16string(1, static_cast<char16_t>(u'a' + type)), type,
                   {1, 0, 2, 0});
    }
    source.Set(key, u"TYPE A", 0x80000001u, {});
    // A value really named Default and the unnamed value set next must come back as two separate
    // values.
    source.SetText(key, u"Default", u"not the unnamed one");
    source.SetText(key, u"", u"unnamed");
    source.SetText(key, u"line\r\nbreak", u"one\r\ntwo\rthree\n");
    source.Set(key, u"unterminated", registry::REG_SZ, Units(u"ab"));
    // Three bytes are not a whole number of UTF-16 units, so this string cannot be written as text
    // without changing it.
    source.Set(key, u"odd", registry::REG_SZ, {'a', 0, 'b'});
    source.Set(key, u"after its NUL", registry::REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0});
    source.Set(key, u"short number", registry::REG_DWORD, {1, 2});
    // The sv suffix keeps the embedded NULs; a plain literal would be cut at the first one. The
    // list holds quotes and a line break as well.
    source.Set(key, u"list", registry::REG_MULTI_SZ, Units(u"\"quoted\"\0line\r\n\0\0"sv));
    source.Set(key, u"big", registry::REG_BINARY, Bytes(9000, 0x5A));
    // A lone high surrogate in the name and a lone low one in the data are not valid UTF-16, so
    // they survive only if units are carried over unchanged.
    source.Set(key, u"\xD800 lone", registry::REG_SZ, Units(u"\xDC00\x20AC\0"sv));
    source.Device().CloseKey(key);
    const KeyHandle mixed = source.Create(kLocalMachineHandle, u"Generated\\MiXeD cAsE\\Below");
    source.Device().CloseKey(mixed);
    ExpectExactRoundTrip(source.Device());
}

TEST(ExactExportTest, DeviceLikeExport) {
    testsupport::TempRegistry source;
    const platform::regload::LoadResult loaded = platform::regload::LoadRegFile(
        source.Device(), ZUBREL_TEST_DATA_DIR "/device_like_export.reg", {});
    ASSERT_EQ(loaded.status, ERROR_SUCCESS) << loaded.error;
    ExpectExactRoundTrip(source.Device());
}

TEST(ExactExportTest, FactoryRegistry) {
    // Declared before the registry, so that it is destroyed after it and the folder outlasts the
    // open database.
    testsupport::TempFolder dir;
    auto opened = platform::regload::OpenDeviceRegistry((dir.Path() / "factory.db").string(),
                                                        platform::regload::Seed::Factory);
    ASSERT_TRUE(opened.registry) << opened.message;
    ExpectExactRoundTrip(*opened.registry);
}

// What the remote flavour loses, the exact form keeps: hex(N) for types without a form of their
// own and for data their form would change, "Default" quoted, line breaks as hex(1).
TEST(ExactExportTest, WritesHexWhereTheRemoteFormWouldLose) {
    testsupport::TempRegistry source;
    const KeyHandle key = source.Create(kLocalMachineHandle, u"K");
    source.SetText(key, u"Default", u"d");
    source.SetText(key, u"text", u"a\r\nb");
    source.Set(key, u"none", registry::REG_NONE, {0xAB});
    source.Set(key, u"short", registry::REG_DWORD, {1});
    // A quote has an escape in the quoted form, so this value stays readable text where the line
    // break above needs hex.
    source.SetText(key, u"plain", u"x\"y");
    source.Device().CloseKey(key);
    const registry::RegistryStore store(source.Device());
    platform::files::MemorySink sink;
    ASSERT_EQ(RegExporter(store).Export(sink, RootKey::HKEY_LOCAL_MACHINE, u"\\K",
                                        ExportFormat::RemoteRegEdit, RegForm::Exact),
              ERROR_SUCCESS);
    // Values come out last set first, from "plain" back to "Default". The hex(1) data is "a\r\nb"
    // as UTF-16 bytes with its terminating NUL: 61,00 then 0D,00 then 0A,00 then 62,00 then 00,00.
    EXPECT_EQ(sink.Bytes(),
              "\xFF\xFE" + testsupport::Utf16Le(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                                u"[HKEY_LOCAL_MACHINE\\K]\r\n"
                                                u"\"plain\"=\"x\\\"y\"\r\n"
                                                u"\"short\"=hex(4):\\\r\n      01\r\n"
                                                u"\"none\"=hex(0):\\\r\n      AB\r\n"
                                                u"\"text\"=hex(1):\\\r\n"
                                                u"      61,00,0D,00,0A,00,62,00,00,00\r\n"
                                                u"\"Default\"=\"d\"\r\n"
                                                u"\r\n"));
}

// No .reg file can name a key holding a line break: refused, naming it.
TEST(ExactExportTest, KeyNameWithALineBreakIsRefused) {
    testsupport::TempRegistry source;
    // Only the handle is closed; the key itself stays in the registry for the export to meet.
    source.Device().CloseKey(source.Create(kLocalMachineHandle, u"two\nlines"));
    const registry::RegistryStore store(source.Device());
    platform::files::MemorySink sink;
    std::string refusal;
    EXPECT_EQ(RegExporter(store).Export(sink, RootKey::None, u"", ExportFormat::RemoteRegEdit,
                                        RegForm::Exact, &refusal),
              platform::ERROR_INVALID_PARAMETER);
    // The match stops just before the line break, so the test does not fix how the message shows
    // the rest of the name.
    EXPECT_NE(refusal.find("cannot write HKEY_LOCAL_MACHINE\\two"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace zubrel::regfile
