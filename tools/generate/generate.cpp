// Writing a synthetic registry of a planned shape into a device registry, in one batch.
#include "generate/generate.h"

#include <vector>

#include "generate/random_source.h"
#include "generate/synthetic_content.h"
#include "generate/tree_shape.h"

namespace zubrel::generate {

namespace {

using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;

// Fills a registry with made-up keys and values according to the given parameters. Generate checks
// the parameters, sets aside the keys and values of the two special keys, plans a tree for the
// rest and writes it all inside one RunBatch call. A Writer does the writing and takes its random
// draws from one source, so the order of its calls is part of the result. OpenKeys holds the
// handles still in use and closes them on success and on early return alike. The first failing
// status stops the work and is returned.
constexpr std::u16string_view kWideKeyName = u"Wide";
constexpr std::u16string_view kFullKeyName = u"Full";

// Open keys of the walk, innermost last; all are closed on every way out.
class OpenKeys {
  public:
    explicit OpenKeys(DeviceRegistry& registry) : m_registry(registry) {}
    ~OpenKeys() {
        // Closes from the innermost key outwards, so a parent is closed after the keys opened
        // below it.
        while (!m_keys.empty()) {
            Pop();
        }
    }
    OpenKeys(const OpenKeys&) = delete;
    OpenKeys& operator=(const OpenKeys&) = delete;

    void Push(KeyHandle key) { m_keys.push_back(key); }
    // Needs at least one open key, as does Top: back() on an empty vector is undefined.
    void Pop() {
        m_registry.CloseKey(m_keys.back());
        m_keys.pop_back();
    }
    KeyHandle Top() const { return m_keys.back(); }

  private:
    DeviceRegistry& m_registry;
    std::vector<KeyHandle> m_keys;
};

// All draws share `m_random`, seeded once. Adding, dropping or moving a single draw changes the
// names, classes and data drawn after it, and so the registry a given seed produces.
class Writer {
  public:
    Writer(DeviceRegistry& registry, const GenerateParams& params)
        : m_registry(registry), m_random(params.seed), m_classPercent(params.classPercent) {}

    // Nothing is drawn without classes asked for, so such registries stay as they always were.
    std::u16string KeyClass() {
        if (m_classPercent == 0 || !m_random.Percent(m_classPercent)) {
            return {};
        }
        return SyntheticKeyClass(m_random);
    }

    Status AddValues(KeyHandle key, std::uint32_t count) {
        for (std::uint32_t ordinal = 0; ordinal < count; ++ordinal) {
            // Name first, then data, in statements of their own, which fixes the order of the
            // draws.
            const std::u16string name = SyntheticValueName(m_random, ordinal);
            const SyntheticValue value = SyntheticValueData(m_random);
            const Status status =
                m_registry.SetValue(key, name, value.type, value.data.data(),
                                    static_cast<std::uint32_t>(value.data.size()));
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        return ERROR_SUCCESS;
    }

    // The planned tree below `base`, depth first, each key with its share of the values.
    Status AddTree(KeyHandle base, const TreeShape& shape,
                   const std::vector<std::uint32_t>& valueCounts) {
        // `nextChild` is an index into shape.child, not a node number. The children of node n
        // stand from firstChild[n] up to, not including, firstChild[n + 1]. With firstChild {0, 2,
        // 3, 3, 3} and child {1, 2, 3}, node 0 has the children 1 and 2, node 1 has 3, and nodes 2
        // and 3 have none.
        struct Frame {
            std::uint32_t node;
            std::uint32_t nextChild;
        };
        std::vector<Frame> frames{{0, shape.firstChild[0]}};
        OpenKeys keys(m_registry);  // the keys of frames[1..]; frames[0] is `base`
        while (!frames.empty()) {
            Frame& top = frames.back();
            // This node's children are done. The last frame to go is that of `base`, which has no
            // handle in `keys`, so nothing is popped for it and the caller's handle stays open.
            if (top.nextChild == shape.firstChild[top.node + 1]) {
                frames.pop_back();
                if (!frames.empty()) {
                    keys.Pop();
                }
                continue;
            }
            const std::uint32_t node = shape.child[top.nextChild];
            // The position among its siblings, starting at 0 under each parent: index 2 under a
            // node whose children start at 2 gives 0.
            const std::uint32_t ordinal = top.nextChild - shape.firstChild[top.node];
            // Moved on before the push_back below, which may reallocate `frames` and leave `top`
            // dangling.
            ++top.nextChild;
            const KeyHandle parent = frames.size() == 1 ? base : keys.Top();
            KeyHandle key{};
            // Drawn before the call rather than inside it: C++ leaves the order of evaluating
            // arguments open, so this draw and KeyClass()'s could otherwise swap between
            // compilers.
            const std::u16string name = SyntheticKeyName(m_random, ordinal);
            Status status = m_registry.CreateKey(parent, name, KeyClass(), &key, nullptr);
            if (status != ERROR_SUCCESS) {
                return status;
            }
            // Handed over before the values are written, so a failure there still closes the key.
            keys.Push(key);
            status = AddValues(key, valueCounts[node]);
            if (status != ERROR_SUCCESS) {
                return status;
            }
            // The next round goes on with this key's children, which makes the walk depth first
            // and keeps only the keys on the current path open.
            frames.push_back({node, shape.firstChild[node]});
        }
        return ERROR_SUCCESS;
    }

    Status AddWideKey(KeyHandle base, std::uint32_t subkeys) {
        OpenKeys keys(m_registry);
        KeyHandle wide{};
        Status status = m_registry.CreateKey(base, kWideKeyName, u"", &wide, nullptr);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        keys.Push(wide);
        for (std::uint32_t ordinal = 0; ordinal < subkeys; ++ordinal) {
            KeyHandle key{};
            const std::u16string name = SyntheticKeyName(m_random, ordinal);
            status = m_registry.CreateKey(wide, name, KeyClass(), &key, nullptr);
            if (status != ERROR_SUCCESS) {
                return status;
            }
            // Closed at once, so the number of open handles does not grow with `subkeys`.
            m_registry.CloseKey(key);
        }
        return ERROR_SUCCESS;
    }

    Status AddFullKey(KeyHandle base, std::uint32_t values) {
        OpenKeys keys(m_registry);
        KeyHandle full{};
        const Status status = m_registry.CreateKey(base, kFullKeyName, u"", &full, nullptr);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        keys.Push(full);
        return AddValues(full, values);
    }

    // Each value goes to a key of the tree drawn at random, so some keys hold many, some none.
    std::vector<std::uint32_t> SpreadValues(std::uint32_t treeKeys, std::uint32_t values) {
        // Indexed by node number. Entry 0 is the base key and stays 0; with 3 tree keys there are
        // 4 entries and the draws fill 1 to 3. With no tree keys there are no values to spread
        // either, which GenerateParamsProblem sees to, so Below(0) is not called.
        std::vector<std::uint32_t> counts(treeKeys + 1u, 0);
        for (std::uint32_t i = 0; i < values; ++i) {
            ++counts[1 + m_random.Below(treeKeys)];
        }
        return counts;
    }

  private:
    DeviceRegistry& m_registry;
    RandomSource m_random;
    std::uint32_t m_classPercent;
};

// The wide key with its subkeys and the full key, outside the planned tree.
std::uint64_t BigKeys(const GenerateParams& params) {
    // 1ull makes the sum 64 bits wide, so a huge subkey count cannot wrap to a small number and
    // slip past the checks. Ten subkeys and a full key give 1 + 10 + 1 = 12.
    return (params.wideKeySubkeys > 0 ? 1ull + params.wideKeySubkeys : 0) +
           (params.fullKeyValues > 0 ? 1 : 0);
}

}  // namespace

// Gives the first problem found, as text for the user, or an empty string when the parameters can
// be used.
std::string GenerateParamsProblem(const GenerateParams& params) {
    const std::uint64_t bigKeys = BigKeys(params);
    if (params.keys > kMaxGeneratedKeys || params.values > kMaxGeneratedValues) {
        return "at most " + std::to_string(kMaxGeneratedKeys) + " keys and " +
               std::to_string(kMaxGeneratedValues) + " values";
    }
    if (params.classPercent > 100) {
        return "the class share is a percentage, 0 to 100";
    }
    // Generate subtracts `bigKeys` from `keys`, and likewise the full key's values below; these
    // two checks keep both differences from going below zero.
    if (params.keys < bigKeys) {
        return "the keys must include the wide key, its subkeys and the full key";
    }
    if (params.values < params.fullKeyValues) {
        return "the values must include the full key's values";
    }
    // Equal counts mean a tree without keys, so a remaining value would have nowhere to go.
    if (params.keys == bigKeys && params.values > params.fullKeyValues) {
        return "values beyond the full key's need keys of the tree to go to";
    }
    if (params.keys > bigKeys && (params.depth == 0 || params.fanOut == 0)) {
        return "a tree needs a depth and a fan-out of at least 1";
    }
    return {};
}

Status Generate(DeviceRegistry& registry, KeyHandle base, std::u16string_view subpath,
                const GenerateParams& params) {
    if (!GenerateParamsProblem(params).empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    // Only valid after the check above. 100 keys with 10 wide subkeys and a full key leave 100 -
    // 12 = 88 for the tree; 50 values with 5 in the full key leave 45.
    const auto treeKeys = static_cast<std::uint32_t>(params.keys - BigKeys(params));
    const std::uint32_t treeValues = params.values - params.fullKeyValues;

    const TreeShape shape = PlanTree(treeKeys, params.depth, params.fanOut);
    return registry.RunBatch([&]() -> Status {
        Writer writer(registry, params);
        // Drawn before any key is written, so these draws come first in the random sequence.
        const std::vector<std::uint32_t> valueCounts = writer.SpreadValues(treeKeys, treeValues);
        OpenKeys keys(registry);
        KeyHandle baseKey{};
        Status status = registry.CreateKey(base, subpath, u"", &baseKey, nullptr);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The base key is closed when the lambda ends, still inside the batch; `base` itself
        // remains the caller's to close.
        keys.Push(baseKey);
        status = writer.AddTree(baseKey, shape, valueCounts);
        // Each special key is added only if it was asked for and all went well so far, so `status`
        // keeps the first failure.
        if (status == ERROR_SUCCESS && params.wideKeySubkeys > 0) {
            status = writer.AddWideKey(baseKey, params.wideKeySubkeys);
        }
        if (status == ERROR_SUCCESS && params.fullKeyValues > 0) {
            status = writer.AddFullKey(baseKey, params.fullKeyValues);
        }
        return status;
    });
}

}  // namespace zubrel::generate
