// Find over 100,000 keys and 500,000 values: the whole `regtool find` of a text that never
// occurs against find's floor (bench/floors: one scan of names and text data), each a process
// (bounded); Find Next from "My Device" to the end in the editor's process, against the same
// walk over a plain in-memory tree and against a bare loop over plain records that tests the
// same names and string data (shown); and one Find Next from the last key, as a person waits
// for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench_registries.h"
#include "million_keys.h"
#include "paired_timing.h"
#include "plain_tree.h"
#include "platform/registry/device_registry.h"
#include "process_run.h"
#include "registry/root_key.h"
#include "registry/value_type.h"
#include "search/find_engine.h"
#include "search/find_walk.h"

namespace zubrel::bench {
namespace {

using platform::ERROR_SUCCESS;
using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;
using search::SearchOptions;
using search::SearchPosition;

// `regtool find` to the end may take half as long again as its floor.
constexpr double kFindBound = 1.5;
constexpr const char* kAbsentText = "no such text anywhere";

// The plain tree with the names of the store's calls.
class PlainStore {
  public:
    explicit PlainStore(PlainTree& tree) : m_tree(tree) {}
    platform::Status OpenSubkeyAt(KeyHandle key, std::uint32_t index, char16_t* name,
                                  std::uint32_t* units, KeyHandle* subkey) {
        const platform::Status status = m_tree.EnumKey(key, index, name, units, nullptr, nullptr);
        return status == ERROR_SUCCESS ? m_tree.OpenKey(key, {name, *units}, subkey) : status;
    }
    platform::Status VisitValues(KeyHandle key, const platform::registry::ValueVisitor& visit) {
        for (std::uint32_t index = 0;; ++index) {
            std::uint32_t units = static_cast<std::uint32_t>(m_name.size());
            std::uint32_t type = 0;
            std::uint32_t bytes = static_cast<std::uint32_t>(m_data.size());
            platform::Status status =
                m_tree.EnumValue(key, index, m_name.data(), &units, &type, m_data.data(), &bytes);
            if (status == platform::ERROR_NO_MORE_ITEMS) {
                return ERROR_SUCCESS;
            }
            if (status == ERROR_SUCCESS) {
                status = visit({m_name.data(), units}, type, {m_data.data(), bytes});
            }
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
    }
    platform::Status CloseKey(KeyHandle key) { return m_tree.CloseKey(key); }

  private:
    PlainTree& m_tree;
    std::vector<char16_t> m_name =
        std::vector<char16_t>(platform::registry::kEngineMaxNameUnits + 1);
    std::vector<std::uint8_t> m_data =
        std::vector<std::uint8_t>(platform::registry::kEngineMaxDataBytes);
};

// A key as plain data: what the search tests of it, in the engine's order.
struct PlainKey {
    std::u16string name;
    std::vector<std::u16string> valueNames;
    std::vector<std::u16string> valueTexts;  // string data up to its NUL; "" for other types
    std::vector<bool> isText;
    std::vector<PlainKey> children;
};

struct Buffers {
    std::vector<char16_t> name = std::vector<char16_t>(platform::registry::kEngineMaxNameUnits + 1);
    std::vector<char16_t> data = std::vector<char16_t>(platform::registry::kEngineMaxDataBytes / 2);
};

void Load(DeviceRegistry& registry, KeyHandle key, PlainKey& node, Buffers& buffers) {
    std::vector<char16_t>& name = buffers.name;
    std::vector<char16_t>& data = buffers.data;
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        std::uint32_t type = 0;
        std::uint32_t bytes = static_cast<std::uint32_t>(data.size() * 2);
        if (registry.EnumValue(key, i, name.data(), &units, &type,
                               reinterpret_cast<std::uint8_t*>(data.data()),
                               &bytes) != ERROR_SUCCESS) {
            break;
        }
        const bool text = type == registry::REG_SZ || type == registry::REG_EXPAND_SZ;
        std::u16string_view units16(data.data(), bytes / 2);
        node.valueNames.emplace_back(name.data(), units);
        node.valueTexts.emplace_back(text ? units16.substr(0, units16.find(u'\0'))
                                          : std::u16string_view());
        node.isText.push_back(text);
    }
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t units = static_cast<std::uint32_t>(name.size());
        if (registry.EnumKey(key, i, name.data(), &units, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        node.children.push_back(PlainKey{std::u16string(name.data(), units), {}, {}, {}, {}});
    }
    for (PlainKey& child : node.children) {
        KeyHandle opened{};
        registry.OpenKey(key, child.name, &opened);
        Load(registry, opened, child, buffers);
        registry.CloseKey(opened);
    }
}

// The baseline: the same tests in the same order over the plain tree, stopping at a match.
bool PlainFind(const PlainKey& key, const SearchOptions& options) {
    for (std::size_t i = 0; i < key.valueNames.size(); ++i) {
        if ((options.lookAtValues && search::TextMatches(key.valueNames[i], options)) ||
            (options.lookAtData && key.isText[i] &&
             search::TextMatches(key.valueTexts[i], options))) {
            return true;
        }
    }
    for (const PlainKey& child : key.children) {
        if ((options.lookAtKeys && search::TextMatches(child.name, options)) ||
            PlainFind(child, options)) {
            return true;
        }
    }
    return false;
}

struct Workspace {
    std::unique_ptr<DeviceRegistry> registry;
    std::unique_ptr<registry::RegistryStore> store;
    std::unique_ptr<PlainTree> plainTree;
    PlainKey roots[4];
    registry::KeyLocation lastKey;  // the last key of the walk's order
};

Workspace& Loaded() {
    static const std::unique_ptr<Workspace> workspace = [] {
        auto made = std::make_unique<Workspace>();
        Buffers buffers;
        made->registry = DeviceRegistry::Open(Registry100k().path).registry;
        made->store = std::make_unique<registry::RegistryStore>(*made->registry);
        made->plainTree = std::make_unique<PlainTree>(*made->registry);
        for (std::size_t i = 0; i < 4; ++i) {
            Load(*made->registry, registry::RootHandle(registry::kRootKeys[i]), made->roots[i],
                 buffers);
            if (!made->roots[i].children.empty()) {
                made->lastKey = {registry::kRootKeys[i], u""};
                for (const PlainKey* key = &made->roots[i]; !key->children.empty();) {
                    key = &key->children.back();
                    made->lastKey.subpath += u'\\' + key->name;
                }
            }
        }
        return made;
    }();
    return *workspace;
}

const SearchOptions kNoMatch = SearchOptions::FromFindFlags(
    search::kFindKeys | search::kFindValues | search::kFindData, u"no such text anywhere");

// `regtool find` of a text that never occurs, to the end of the registry at `path`.
std::vector<std::string> FindToTheEnd(const std::string& path) {
    return {ZUBREL_REGTOOL_PATH, "-f", path, "find", kAbsentText};
}

void BM_FindProcess_vs_ScanFloor_100k(benchmark::State& state) {
    const std::string& path = Registry100k().path;
    bool failed = false;
    double peak = 0;
    const auto timed = [&](const std::vector<std::string>& argv) {
        const ProcessRun run = RunProcess(argv);
        failed = failed || !run.started || run.exitCode != 1;
        if (argv.front() == ZUBREL_REGTOOL_PATH) {
            peak = std::max(peak, run.peakMiB);
        }
        return run.seconds;
    };
    RunPaired(
        state, PairedOptions{.bound = kFindBound, .medianOfRounds = true},
        [&] { return timed(FindToTheEnd(path)); },
        [&] {
            return timed({ZUBREL_FLOOR_PATH, "find", path, kAbsentText});
        });
    if (failed) {
        state.SkipWithError("regtool find or its floor did not run to the end without a match");
    }
    state.counters["peak_mib"] = peak;
}

const bool kMillionRegistered = [] {
    RegisterMillionKeyBenchmarks("BM_FindProcess", FindToTheEnd, 1);
    return true;
}();

double EngineToTheEnd(benchmark::State& state, const search::FindEngine& engine) {
    SearchPosition position;
    return SecondsOf([&] {
        if (engine.FindNext(position, kNoMatch)) {
            state.SkipWithError("the engine found a match");
        }
    });
}

void BM_FindNextToTheEnd_Engine_vs_PlainTree_100k(benchmark::State& state) {
    Workspace& workspace = Loaded();
    const search::FindEngine engine(*workspace.store);
    PlainStore plain(*workspace.plainTree);
    const std::function<void(const search::EarlyEnd&)> noReports;
    RunPaired(
        state, PairedOptions{}, [&] { return EngineToTheEnd(state, engine); },
        [&] {
            const SearchPosition start;
            search::FindWalk<PlainStore> walk(plain, start, kNoMatch, noReports);
            return SecondsOf([&] {
                if (walk.Run()) {
                    state.SkipWithError("the plain tree walk found a match");
                }
            });
        });
    state.counters["keys"] = static_cast<double>(Registry100k().keys);
    state.counters["values"] = static_cast<double>(Registry100k().values);
}

// Against records walked in place, without the calls of a store; shown for its ratio.
void BM_FindNextToTheEnd_Engine_vs_BareWalk_100k(benchmark::State& state) {
    Workspace& workspace = Loaded();
    const search::FindEngine engine(*workspace.store);
    RunPaired(
        state, PairedOptions{}, [&] { return EngineToTheEnd(state, engine); },
        [&] {
            return SecondsOf([&] {
                for (const PlainKey& root : workspace.roots) {
                    if (PlainFind(root, kNoMatch)) {
                        state.SkipWithError("the bare walk found a match");
                    }
                }
            });
        });
}

// The first Find Next after the registry is opened, when every key's values are read from the
// file on the way; shown for its ratio, with no bound of its own.
void BM_FindNextToTheEndFirstPass_Engine_vs_BareWalk_100k(benchmark::State& state) {
    Workspace& workspace = Loaded();
    RunPaired(
        state, PairedOptions{},
        [&] {
            auto registry = DeviceRegistry::Open(Registry100k().path).registry;
            const registry::RegistryStore store(*registry);
            const search::FindEngine engine(store);
            SearchPosition position;
            return SecondsOf(
                [&] { benchmark::DoNotOptimize(engine.FindNext(position, kNoMatch)); });
        },
        [&] {
            return SecondsOf([&] {
                for (const PlainKey& root : workspace.roots) {
                    benchmark::DoNotOptimize(PlainFind(root, kNoMatch));
                }
            });
        });
}

// From the last key there is nothing left to test: what a person waits for is the way down to
// the start key.
void BM_FindNextFromTheLastKey_100k(benchmark::State& state) {
    Workspace& workspace = Loaded();
    const search::FindEngine engine(*workspace.store);
    for (auto _ : state) {
        SearchPosition position = SearchPosition::AtKey(workspace.lastKey);
        if (engine.FindNext(position, kNoMatch)) {
            state.SkipWithError("found a match after the last key");
        }
    }
    state.counters["depth"] = static_cast<double>(
        std::count(workspace.lastKey.subpath.begin(), workspace.lastKey.subpath.end(), u'\\'));
}

BENCHMARK(BM_FindProcess_vs_ScanFloor_100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_FindNextToTheEnd_Engine_vs_PlainTree_100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextToTheEnd_Engine_vs_BareWalk_100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNextToTheEndFirstPass_Engine_vs_BareWalk_100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_FindNextFromTheLastKey_100k)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zubrel::bench
