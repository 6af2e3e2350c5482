// The generated registry files the engine benchmarks run on.
#include "bench_registries.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "generate/generate.h"
#include "platform/registry/device_registry.h"

namespace zubrel::bench {
namespace {

using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;

// Builds registry files in a temporary folder and hands out each one's path with counts of what it
// holds. The Registry accessors keep their results in function-local statics, so a file is
// generated on the first call and later calls return the same object. Make opens the file, runs
// the generator once per part under HKLM, then has Measure count the result. The folder is removed
// when statics are destroyed at normal exit; abort and _exit skip that, so a forked child leaving
// through _exit does not delete its parent's files.
class ScratchFolder {
  public:
    ScratchFolder() {
        // mkdtemp overwrites the X's in place, so the pattern must be a writable string.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zubrel-engine-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~ScratchFolder() {
        // With an error_code, a failed removal is not thrown as filesystem_error, which would end
        // the process if it left the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

ScratchFolder& Folder() {
    static ScratchFolder folder;
    return folder;
}

// Walks the whole registry once to count what it holds.
void Measure(DeviceRegistry& registry, BenchRegistry& out) {
    std::vector<char16_t> name(platform::registry::kEngineMaxNameUnits + 1);
    std::vector<char16_t> keyClass(platform::registry::kEngineMaxClassUnits + 1);
    // An explicit stack replaces recursion, so deep trees cost no call stack. The four roots only
    // seed it and are not counted.
    std::vector<KeyHandle> pending = {
        platform::registry::kClassesRootHandle, platform::registry::kCurrentUserHandle,
        platform::registry::kLocalMachineHandle, platform::registry::kUsersHandle};
    while (!pending.empty()) {
        const KeyHandle key = pending.back();
        pending.pop_back();
        for (std::uint32_t i = 0;; ++i) {
            // Both sizes are capacity going in and length coming out, so they are reset for each
            // call.
            std::uint32_t units = static_cast<std::uint32_t>(name.size());
            std::uint32_t classUnits = static_cast<std::uint32_t>(keyClass.size());
            if (registry.EnumKey(key, i, name.data(), &units, keyClass.data(), &classUnits) != 0) {
                break;
            }
            ++out.keys;
            out.nameAndDataBytes += (units + classUnits) * sizeof(char16_t);
            KeyHandle child{};
            registry.OpenKey(key, std::u16string_view(name.data(), units), &child);
            // The child stays open until it is popped and both its loops have run, so a key with
            // 10,000 subkeys holds that many handles at once.
            pending.push_back(child);
        }
        for (std::uint32_t i = 0;; ++i) {
            std::uint32_t units = static_cast<std::uint32_t>(name.size());
            std::uint32_t bytes = 0;
            // Null type and data pointers ask only for the size, which comes back in bytes.
            if (registry.EnumValue(key, i, name.data(), &units, nullptr, nullptr, &bytes) != 0) {
                break;
            }
            ++out.values;
            out.nameAndDataBytes += units * sizeof(char16_t) + bytes;
        }
        registry.CloseKey(key);
    }
}

BenchRegistry Make(const std::string& name,
                   const std::vector<std::pair<std::u16string, generate::GenerateParams>>& parts) {
    BenchRegistry made;
    made.path = Folder().Path() + "/" + name;
    auto opened = DeviceRegistry::Open(made.path);
    if (!opened.registry) {
        std::fprintf(stderr, "engine bench: %s\n", opened.message.c_str());
        std::abort();
    }
    for (const auto& [subpath, params] : parts) {
        const auto status = generate::Generate(
            *opened.registry, platform::registry::kLocalMachineHandle, subpath, params);
        if (status != platform::ERROR_SUCCESS) {
            std::fprintf(stderr, "engine bench: generating %s failed: %u\n", name.c_str(), status);
            std::abort();
        }
    }
    // Counting waits until every part is in the file, so the totals cover them all.
    Measure(*opened.registry, made);
    return made;
}

generate::GenerateParams Params(std::uint32_t keys, std::uint32_t values, std::uint32_t big) {
    generate::GenerateParams params;
    // A fixed seed gives the generator the same input on every run, which keeps figures
    // comparable.
    params.seed = 7;
    params.keys = keys;
    params.values = values;
    params.depth = 6;
    params.fanOut = 8;
    params.wideKeySubkeys = big;
    params.fullKeyValues = big;
    return params;
}

}  // namespace

const BenchRegistry& Registry10k() {
    static const BenchRegistry registry = Make("r10k.db", {{u"\\Bench", Params(10000, 50000, 0)}});
    return registry;
}

const BenchRegistry& Registry100k() {
    static const BenchRegistry registry =
        Make("r100k.db", {{u"\\Bench", Params(100000, 500000, 10000)}});
    return registry;
}

const BenchRegistry& Registry1M() {
    static const BenchRegistry registry =
        Make("r1m.db", {{u"\\Bench", Params(1000000, 5000000, 10000)}});
    return registry;
}

bool MillionKeysWanted() {
    const char* wanted = std::getenv("ZUBREL_BENCH_MILLION_KEYS");
    // Only the exact text 1 counts; unset, empty or "true" all give false.
    return wanted != nullptr && std::string(wanted) == "1";
}

const BenchRegistry& RegistryForEnumeration() {
    // 1,002 keys are the 1,000 subkeys of Wide plus Wide and Full themselves; 10,002 follows the
    // same sum.
    static const BenchRegistry registry =
        Make("enumeration.db",
             {{u"\\Small", Params(1002, 1000, 1000)}, {u"\\Large", Params(10002, 10000, 10000)}});
    return registry;
}

std::string ScratchPath(const std::string& name) {
    return Folder().Path() + "/" + name;
}

}  // namespace zubrel::bench
