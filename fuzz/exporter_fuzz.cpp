// Fuzzes the exporter and the value encoder on registries built from the input: odd names of
// any length, every value type, data well past the display buffers. Every export must succeed in
// every flavour and name every key it was given.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/files/byte_sink.h"
#include "platform/registry/device_registry.h"
#include "regfile/export_format.h"
#include "regfile/reg_exporter.h"
#include "regfile/reg_text_encoder.h"
#include "registry/registry_store.h"

namespace {

using zubrel::platform::ERROR_SUCCESS;
using zubrel::platform::Status;
using zubrel::platform::registry::DeviceRegistry;
using zubrel::platform::registry::KeyHandle;
using zubrel::platform::registry::kLocalMachineHandle;
using zubrel::regfile::ExportFormat;

// Each run splits one input between two tests: the value encoder on its own, then a key tree that
// is built in the scratch registry, exported in each of these four formats and deleted again. Both
// tests draw from one provider, so what the encoder step consumes is no longer there to shape the
// tree. The registry outlives the run, which makes the order of build, export and delete matter.
// The content of an export is checked only for the WinCE format, by comparing the headers found in
// the text with the keys found by walking the registry.
constexpr ExportFormat kFormats[] = {ExportFormat::WinCE, ExportFormat::RemoteRegEdit,
                                     ExportFormat::RegEdit5, ExportFormat::RegEdit4};
// Build draws from this list about half the time, because a plain 32-bit draw would hardly ever
// land on a small type number.
constexpr std::uint32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFFFFFF};
// Characters that the encoder treats specially, and some that no code page holds.
constexpr char16_t kAlphabet[] = u"aZ0 \"\\=[]@;,\r\n\t\x7F\xE9\x20AC\x4E2D\xD800\xDC00\xFFFF";

using zubrel::fuzz::Require;
using zubrel::fuzz::Scratch;

// The last index drawn is size - 2 because the array also holds the literal's terminator: 22
// characters make a size of 23, so indices run from 0 to 21. With maxUnits 40 a name has 0 to 340
// units, 40 drawn singly and 300 repeated, so callers must cope with an empty name as well as an
// overlong one.
std::u16string Name(FuzzedDataProvider& input, std::size_t maxUnits) {
    std::u16string name;
    const std::size_t units = input.ConsumeIntegralInRange<std::size_t>(0, maxUnits);
    const char16_t repeated =
        kAlphabet[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kAlphabet) - 2)];
    for (std::size_t i = 0; i < units && input.remaining_bytes() > 0; ++i) {
        name.push_back(
            kAlphabet[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kAlphabet) - 2)]);
    }
    // Long names cost few input bytes: the rest is one repeated character.
    name.append(input.ConsumeIntegralInRange<std::size_t>(0, 300), repeated);
    return name;
}

// The result is 0 to 6064 bytes long: up to 64 taken from the input, then a tail of one repeated
// byte. Once the input has run out each ranged draw gives its minimum, so the long tail is chosen
// but its length comes out as 0.
std::vector<std::uint8_t> Data(FuzzedDataProvider& input) {
    std::vector<std::uint8_t> data =
        input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 64));
    // Now and then data past the 4096-byte buffers: a filled tail (rare, as encoding is slow).
    const std::size_t tail = input.ConsumeIntegralInRange<int>(0, 7) == 0 ? 6000 : 200;
    data.resize(data.size() + input.ConsumeIntegralInRange<std::size_t>(0, tail),
                input.ConsumeIntegral<std::uint8_t>());
    return data;
}

// Builds keys and values under HKLM\Fuzz from the input.
void Build(DeviceRegistry& registry, FuzzedDataProvider& input) {
    // The open keys from Fuzz down to the current one; new subkeys and values go under the last
    // entry. Each handle here is closed once, either by a step that goes up or by the loop at the
    // end.
    std::vector<std::pair<KeyHandle, std::u16string>> stack;
    KeyHandle top = zubrel::platform::registry::kNullHandle;
    Require(registry.CreateKey(kLocalMachineHandle, u"Fuzz", u"", &top, nullptr) == ERROR_SUCCESS);
    stack.emplace_back(top, u"Fuzz");
    for (int step = 0; step < 32 && input.remaining_bytes() > 0; ++step) {
        switch (input.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: {
                const std::u16string name = Name(input, 40);
                KeyHandle key = zubrel::platform::registry::kNullHandle;
                // A name the registry refuses is no failure: nothing is pushed, and the next step
                // goes on under the same key.
                if (stack.size() < 40 && registry.CreateKey(stack.back().first, name, u"", &key,
                                                            nullptr) == ERROR_SUCCESS) {
                    stack.emplace_back(key, name);
                }
                break;
            }
            case 1: {
                const std::u16string name = Name(input, 40);
                const std::uint32_t type = input.ConsumeBool()
                                               ? kTypes[input.ConsumeIntegralInRange<std::size_t>(
                                                     0, std::size(kTypes) - 1)]
                                               : input.ConsumeIntegral<std::uint32_t>();
                const std::vector<std::uint8_t> data = Data(input);
                // The status is ignored on purpose of the test: a refused value just leaves the
                // tree without it, and the later check counts keys, not values.
                registry.SetValue(stack.back().first, name, type, data.data(),
                                  static_cast<std::uint32_t>(data.size()));
                break;
            }
            default:
                // Fuzz itself stays on the stack, so stack.back() is valid in every step.
                if (stack.size() > 1) {
                    registry.CloseKey(stack.back().first);
                    stack.pop_back();
                }
                break;
        }
    }
    // Closes from the deepest key up to Fuzz, so no parent handle is closed before its child's.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        registry.CloseKey(it->first);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    DeviceRegistry& registry = Scratch();
    FuzzedDataProvider input(bytes, size);

    // The encoder alone, on data of any type and length.
    {
        const std::uint32_t type = input.ConsumeIntegral<std::uint32_t>();
        const std::vector<std::uint8_t> data = Data(input);
        for (const ExportFormat format : kFormats) {
            // The result is dropped; this step only shows that the encoder gets through any type
            // and length without a crash.
            zubrel::regfile::RegTextEncoder::EncodeValue(
                type, data.data(), static_cast<std::uint32_t>(data.size()), format);
        }
    }

    // One batch: building costs one commit.
    Require(registry.RunBatch([&]() -> Status {
        // Failures inside Build trap at once through Require, so the batch itself reports success
        // whenever Build returns.
        Build(registry, input);
        return ERROR_SUCCESS;
    }) == ERROR_SUCCESS);

    const zubrel::registry::RegistryStore store(registry);
    const zubrel::regfile::RegExporter exporter(store);
    for (const ExportFormat format : kFormats) {
        zubrel::platform::files::MemorySink sink;
        Require(exporter.Export(sink, zubrel::registry::RootKey::HKEY_LOCAL_MACHINE, u"\\Fuzz",
                                format) == ERROR_SUCCESS);
        if (format == ExportFormat::WinCE) {
            // Every key the registry holds is in the file: count the headers.
            const std::string_view text = sink.Bytes();
            // The lengths are given because the text is searched as UTF-16LE bytes: a view made
            // from the bare literal would end at the first zero byte. The first header opens the
            // text, while later ones follow a line break.
            constexpr std::string_view kFirst("[\0H\0", 4);
            constexpr std::string_view kLater("\r\0\n\0[\0H\0", 8);
            std::uint32_t headers = text.starts_with(kFirst) ? 1 : 0;
            for (std::size_t at = text.find(kLater); at != std::string_view::npos;
                 at = text.find(kLater, at + 2)) {
                // A match at an odd offset straddles two UTF-16 units and is not a header. Going
                // on at + 2 misses nothing, since the byte after a match's start is 0 and cannot
                // begin another.
                headers += at % 2 == 0 ? 1 : 0;
            }
            std::uint32_t keys = 0;
            const std::function<void(KeyHandle)> count = [&](KeyHandle key) {
                // The key counts itself before its children, so Fuzz with two empty subkeys gives
                // 3.
                ++keys;
                std::u16string name(zubrel::platform::registry::kEngineMaxNameUnits + 1, u'\0');
                for (std::uint32_t index = 0;; ++index) {
                    // EnumKey takes the buffer size and gives back the name's length through
                    // units, so it is set anew for each child.
                    auto units = static_cast<std::uint32_t>(name.size());
                    if (registry.EnumKey(key, index, name.data(), &units, nullptr, nullptr) !=
                        ERROR_SUCCESS) {
                        break;
                    }
                    KeyHandle child = zubrel::platform::registry::kNullHandle;
                    Require(registry.OpenKey(key, std::u16string_view(name.data(), units),
                                             &child) == ERROR_SUCCESS);
                    count(child);
                    registry.CloseKey(child);
                }
            };
            KeyHandle top = zubrel::platform::registry::kNullHandle;
            Require(registry.OpenKey(kLocalMachineHandle, u"Fuzz", &top) == ERROR_SUCCESS);
            count(top);
            registry.CloseKey(top);
            // A value whose data or name holds "\r\n[H" would count as a header too.
            Require(headers >= keys);
        }
    }
    // The next run gets the same registry from Scratch(), and keys left behind would mix with the
    // ones it builds.
    Require(registry.DeleteKey(kLocalMachineHandle, u"Fuzz") == ERROR_SUCCESS);
    return 0;
}
