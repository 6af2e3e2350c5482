// Comparing two registries: both trees walked once, in step, over each key's sorted names.
#include "regfile/registry_diff.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/files/utf8.h"
#include "platform/registry/case_fold.h"
#include "regfile/diff_source.h"
#include "registry/key_location.h"

namespace zubrel::regfile {
namespace {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_PATH_NOT_FOUND;
using platform::ERROR_SUCCESS;
using platform::Status;
using registry::RegistryStore;

bool IsHighSurrogate(char16_t unit) {
    return (unit & 0xFC00) == 0xD800;
}
bool IsLowSurrogate(char16_t unit) {
    return (unit & 0xFC00) == 0xDC00;
}

// The name with each code point replaced by its case-class representative. Folding keeps every
// code point in its plane, so the result has the name's length, and two names are equal as the
// registry compares them exactly when their folded forms are equal. `out` takes the name's
// length in units.
void FoldInto(std::u16string_view name, char16_t* out) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        if (IsHighSurrogate(unit) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
            const char32_t codePoint =
                0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{name[i + 1]} - 0xDC00);
            const char32_t folded = platform::registry::FoldCodePoint(codePoint) - 0x10000;
            out[i] = static_cast<char16_t>(0xD800 + (folded >> 10));
            out[i + 1] = static_cast<char16_t>(0xDC00 + (folded & 0x3FF));
            ++i;
        } else if (unit < 0x80) {
            // ASCII, most names: small letters to capitals, as the engine's fold table has it.
            out[i] =
                unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
        } else {
            out[i] = static_cast<char16_t>(platform::registry::FoldCodePoint(unit));
        }
    }
}

// The names of one key's values or subkeys (with the values' types and data), kept in a few
// flat buffers that are reused from key to key, and sorted by folded name.
class Listing {
  public:
    void Clear() {
        m_names.clear();
        m_folded.clear();
        m_bytes.clear();
        m_entries.clear();
    }

    void Add(std::u16string_view name, std::uint32_t type, const std::uint8_t* data,
             std::size_t dataBytes) {
        m_entries.push_back({m_names.size(), name.size(), type, m_bytes.size(), dataBytes,
                             static_cast<std::uint32_t>(m_entries.size())});
        m_names.append(name);
        m_bytes.insert(m_bytes.end(), data, data + dataBytes);
    }

    // Folds the names (the folded forms are needed only here and after) and sorts by them.
    void Sort() {
        // Name by name: a pair of surrogates never forms across two names.
        m_folded.resize(m_names.size());
        for (const Entry& entry : m_entries) {
            FoldInto(std::u16string_view(m_names).substr(entry.name, entry.units),
                     m_folded.data() + entry.name);
        }
        std::sort(m_entries.begin(), m_entries.end(),
                  [this](const Entry& x, const Entry& y) { return FoldedOf(x) < FoldedOf(y); });
    }

    std::size_t Size() const { return m_entries.size(); }
    // What the listing holds, in bytes: names, folded names and data.
    std::size_t Bytes() const { return m_names.size() * 2 * sizeof(char16_t) + m_bytes.size(); }
    std::u16string_view Name(std::size_t i) const {
        return std::u16string_view(m_names).substr(m_entries[i].name, m_entries[i].units);
    }
    // After Sort.
    std::u16string_view Folded(std::size_t i) const { return FoldedOf(m_entries[i]); }
    std::uint32_t Type(std::size_t i) const { return m_entries[i].type; }
    // Where the item was listed, counted from 0 in enumeration order.
    std::uint32_t Position(std::size_t i) const { return m_entries[i].position; }
    std::span<const std::uint8_t> Data(std::size_t i) const {
        return std::span<const std::uint8_t>(m_bytes).subspan(m_entries[i].data,
                                                              m_entries[i].dataBytes);
    }

  private:
    struct Entry {
        std::size_t name;  // offset of the name, and of its folded form, in units
        std::size_t units;
        std::uint32_t type;
        std::size_t data;  // offset in bytes
        std::size_t dataBytes;
        std::uint32_t position;
    };

    std::u16string_view FoldedOf(const Entry& entry) const {
        return std::u16string_view(m_folded).substr(entry.name, entry.units);
    }

    std::u16string m_names;
    std::u16string m_folded;
    std::vector<std::uint8_t> m_bytes;
    std::vector<Entry> m_entries;
};

// A node of a source held open for as long as it is needed.
class HeldNode {
  public:
    explicit HeldNode(const DiffSource& source) : m_source(&source) {}
    HeldNode(const DiffSource& source, DiffSource::Node node)
        : m_source(&source), m_node(node), m_held(true) {}
    ~HeldNode() { Reset(); }
    HeldNode(HeldNode&& other) noexcept
        : m_source(other.m_source),
          m_node(other.m_node),
          m_held(std::exchange(other.m_held, false)) {}
    HeldNode& operator=(HeldNode&& other) noexcept {
        if (this != &other) {
            Reset();
            m_source = other.m_source;
            m_node = other.m_node;
            m_held = std::exchange(other.m_held, false);
        }
        return *this;
    }
    HeldNode(const HeldNode&) = delete;
    HeldNode& operator=(const HeldNode&) = delete;

    DiffSource::Node Get() const { return m_node; }
    explicit operator bool() const { return m_held; }
    void Reset() {
        if (m_held) {
            m_source->Close(m_node);
            m_held = false;
        }
    }
    // Opens `name` below `parent` into this holder.
    Status Open(DiffSource::Node parent, std::u16string_view name) {
        Reset();
        const Status status = m_source->Open(parent, name, &m_node);
        m_held = status == ERROR_SUCCESS;
        return status;
    }
    // Opens the subkey `name` that the source listed at `position` below `parent`.
    Status OpenListed(DiffSource::Node parent, std::uint32_t position, std::u16string_view name) {
        Reset();
        const Status status = m_source->OpenListed(parent, position, name, &m_node);
        m_held = status == ERROR_SUCCESS;
        return status;
    }

  private:
    const DiffSource* m_source;
    DiffSource::Node m_node = 0;
    bool m_held = false;
};

using KeyHandle = DiffSource::Node;

// Reads one registry's keys whole: every value with all its data, every subkey name.
class Reader {
  public:
    explicit Reader(const DiffSource& source) : m_source(source) {}

    const DiffSource& Source() const { return m_source; }

    Status Values(KeyHandle key, Listing& out) {
        return m_source.VisitValues(key, [&](std::u16string_view name, std::uint32_t type,
                                             std::span<const std::uint8_t> data) {
            out.Add(name, type, data.data(), data.size());
            return ERROR_SUCCESS;
        });
    }

    Status Subkeys(KeyHandle key, Listing& out) {
        return m_source.VisitSubkeys(key, [&](std::u16string_view name) {
            out.Add(name, 0, nullptr, 0);
            return ERROR_SUCCESS;
        });
    }

    Status CountValues(KeyHandle key, std::uint64_t* count) {
        return m_source.VisitValues(
            key, [&](std::u16string_view, std::uint32_t, std::span<const std::uint8_t>) {
                ++*count;
                return ERROR_SUCCESS;
            });
    }

  private:
    const DiffSource& m_source;
};

// A key's stored spelling below `parent`, found among its subkeys by folded name.
std::optional<std::u16string> StoredName(Reader& reader, KeyHandle parent, std::u16string_view name,
                                         Listing& scratch) {
    scratch.Clear();
    if (reader.Subkeys(parent, scratch) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < scratch.Size(); ++i) {
        if (platform::registry::NamesEqualFolded(scratch.Name(i), name)) {
            return std::u16string(scratch.Name(i));
        }
    }
    return std::nullopt;
}

class DiffWalker {
  public:
    DiffWalker(const DiffSource& a, const DiffSource& b, DiffSink& sink)
        : m_a(a), m_b(b), m_sink(sink) {}

    Status Run(registry::RootKey root, std::u16string_view subpath) {
        if (root == registry::RootKey::None) {
            for (const registry::RootKey each : registry::kRootKeys) {
                m_path.assign(registry::RootName(each, registry::RootNameStyle::Long));
                if (const Status status =
                        Both(m_a.Source().Root(each), m_b.Source().Root(each), 0, 0);
                    status != ERROR_SUCCESS) {
                    return status;
                }
            }
            return ERROR_SUCCESS;
        }
        HeldNode keyA(m_a.Source());
        HeldNode keyB(m_b.Source());
        std::u16string pathA;
        std::u16string pathB;
        if (const Status status = Locate(m_a, root, subpath, keyA, pathA, "A");
            status != ERROR_SUCCESS) {
            return status;
        }
        if (const Status status = Locate(m_b, root, subpath, keyB, pathB, "B");
            status != ERROR_SUCCESS) {
            return status;
        }
        if (keyA && keyB && pathA == pathB) {
            m_path = pathB;
            return Both(keyA.Get(), keyB.Get(), 0, 0);
        }
        // Spelled otherwise in B: B's spelling comes only with the key made again.
        if (keyA && keyB) {
            m_path = pathA;
            if (const Status status = Removed(keyA.Get(), 0); status != ERROR_SUCCESS) {
                return status;
            }
            m_path = pathB;
            return Added(keyB.Get(), 0, 0, KeyChange::Respelled);
        }
        if (keyA) {
            m_path = pathA;
            return Removed(keyA.Get(), 0);
        }
        if (keyB) {
            m_path = pathB;
            return Added(keyB.Get(), 0, 0);
        }
        return ERROR_SUCCESS;
    }

    bool Differ() const { return m_differ; }
    const std::string& Reason() const { return m_reason; }

  private:
    // A subkey opened, and its values read, before its turn. A key's subkeys are read ahead in
    // the order the registry lists them, which reads their value rows as they lie in the file;
    // visited in name order, each would look its rows up anew.
    struct Ahead {
        explicit Ahead(const DiffSource& source) : node(source) {}
        HeldNode node;
        Listing values;
        bool read = false;
    };
    // What is read ahead at once, all depths together: a bound on the memory it takes.
    static constexpr std::size_t kAheadBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kAheadKeys = 4096;

    // The listings of one depth: they stay in use while the subkeys below are walked.
    struct Level {
        Listing a;
        Listing b;
        std::vector<Ahead> aheadA;
        std::vector<Ahead> aheadB;
    };

    // Lets go of what a key's visit read ahead when the visit ends, however it ends.
    class AheadRelease {
      public:
        AheadRelease(DiffWalker& walker, Level& level) : m_walker(walker), m_level(level) {}
        ~AheadRelease() {
            for (std::vector<Ahead>* side : {&m_level.aheadA, &m_level.aheadB}) {
                for (Ahead& each : *side) {
                    each.node.Reset();
                    each.read = false;
                }
            }
            m_walker.m_aheadBytes -= bytes;
            m_walker.m_aheadKeys -= keys;
        }
        AheadRelease(const AheadRelease&) = delete;
        AheadRelease& operator=(const AheadRelease&) = delete;

        std::size_t bytes = 0;
        std::size_t keys = 0;

      private:
        DiffWalker& m_walker;
        Level& m_level;
    };

    // Opens the subkeys `subkeys` lists, in their listed order, and reads their values, while
    // the bounds allow. One that fails is left to its visit, which reads it again and reports.
    void ReadAhead(Reader& reader, KeyHandle parent, const Listing& subkeys,
                   std::vector<Ahead>& ahead, AheadRelease& release) {
        while (ahead.size() < subkeys.Size()) {
            ahead.emplace_back(reader.Source());
        }
        for (std::size_t i = 0; i < subkeys.Size(); ++i) {
            if (m_aheadBytes >= kAheadBytes || m_aheadKeys >= kAheadKeys) {
                return;
            }
            Ahead& next = ahead[i];
            next.values.Clear();
            if (next.node.OpenListed(parent, subkeys.Position(i), subkeys.Name(i)) !=
                ERROR_SUCCESS) {
                continue;
            }
            ++m_aheadKeys;
            ++release.keys;
            if (reader.Values(next.node.Get(), next.values) != ERROR_SUCCESS) {
                continue;
            }
            next.read = true;
            m_aheadBytes += next.values.Bytes();
            release.bytes += next.values.Bytes();
        }
    }

    Level& LevelAt(std::size_t depth) {
        while (m_levels.size() <= depth) {
            m_levels.push_back(std::make_unique<Level>());
        }
        return *m_levels[depth];
    }

    // Opens the key `root` + `subpath` in `reader`'s registry, if it is there, and spells its
    // path as stored. Not being there is no failure.
    Status Locate(Reader& reader, registry::RootKey root, std::u16string_view subpath,
                  HeldNode& key, std::u16string& path, const char* which) {
        path.assign(registry::RootName(root, registry::RootNameStyle::Long));
        key = HeldNode(reader.Source(), reader.Source().Root(root));
        Listing& scratch = LevelAt(0).a;
        for (const std::u16string_view component : registry::SplitComponents(subpath)) {
            HeldNode child(reader.Source());
            const Status status = child.Open(key.Get(), component);
            if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) {
                key.Reset();
                return ERROR_SUCCESS;
            }
            if (status != ERROR_SUCCESS) {
                return Fail(status, which, path + u"\\" + std::u16string(component), "open");
            }
            const std::optional<std::u16string> stored =
                StoredName(reader, key.Get(), component, scratch);
            path.append(u"\\").append(stored ? *stored : std::u16string(component));
            key = std::move(child);
        }
        return ERROR_SUCCESS;
    }

    // A key in both registries, spelled alike, at `m_path`; B lists it at `position`. Values
    // read ahead come in `readA` and `readB`; where null, they are read here.
    Status Both(KeyHandle keyA, KeyHandle keyB, std::size_t depth, std::uint32_t position,
                Listing* readA = nullptr, Listing* readB = nullptr) {
        Listing& valuesA = readA != nullptr ? *readA : m_valuesA;
        Listing& valuesB = readB != nullptr ? *readB : m_valuesB;
        if (readA == nullptr) {
            m_valuesA.Clear();
            if (const Status status = m_a.Values(keyA, m_valuesA); status != ERROR_SUCCESS) {
                return Fail(status, "A", m_path, "read the values of");
            }
        }
        if (readB == nullptr) {
            m_valuesB.Clear();
            if (const Status status = m_b.Values(keyB, m_valuesB); status != ERROR_SUCCESS) {
                return Fail(status, "B", m_path, "read the values of");
            }
        }
        m_differences.clear();
        std::size_t i = 0;
        std::size_t j = 0;
        // Most keys list the same values alike on both sides: nothing to sort or report then.
        const bool alike = SameListings(valuesA, valuesB);
        if (!alike) {
            valuesA.Sort();
            valuesB.Sort();
        }
        while (!alike && (i < valuesA.Size() || j < valuesB.Size())) {
            const int order = Order(valuesA, i, valuesB, j);
            if (order < 0) {
                Note(ValueChange::Removed, valuesA, i++);
            } else if (order > 0) {
                Note(ValueChange::Added, valuesB, j++);
            } else {
                if (valuesA.Name(i) != valuesB.Name(j)) {
                    Note(ValueChange::Respelled, valuesB, j);
                } else if (valuesA.Type(i) != valuesB.Type(j) ||
                           !SameBytes(valuesA.Data(i), valuesB.Data(j))) {
                    Note(ValueChange::Changed, valuesB, j);
                }
                ++i;
                ++j;
            }
        }
        if (!m_differences.empty()) {
            if (const Status status = Report(KeyChange::Changed, position);
                status != ERROR_SUCCESS) {
                return status;
            }
        }

        Level& level = LevelAt(depth);
        level.a.Clear();
        level.b.Clear();
        if (const Status status = m_a.Subkeys(keyA, level.a); status != ERROR_SUCCESS) {
            return Fail(status, "A", m_path, "read the subkeys of");
        }
        if (const Status status = m_b.Subkeys(keyB, level.b); status != ERROR_SUCCESS) {
            return Fail(status, "B", m_path, "read the subkeys of");
        }
        AheadRelease release(*this, level);
        ReadAhead(m_a, keyA, level.a, level.aheadA, release);
        ReadAhead(m_b, keyB, level.b, level.aheadB, release);
        level.a.Sort();
        level.b.Sort();
        i = 0;
        j = 0;
        while (i < level.a.Size() || j < level.b.Size()) {
            const int order = Order(level.a, i, level.b, j);
            Status status = ERROR_SUCCESS;
            if (order < 0) {
                status =
                    Child(m_a, "A", keyA, level.a, i++, &level.aheadA,
                          [&](KeyHandle child, Listing*) { return Removed(child, depth + 1); });
            } else if (order > 0) {
                const std::uint32_t at = level.b.Position(j);
                status =
                    Child(m_b, "B", keyB, level.b, j++, &level.aheadB,
                          [&](KeyHandle child, Listing*) { return Added(child, depth + 1, at); });
            } else if (level.a.Name(i) != level.b.Name(j)) {
                // Spelled otherwise in B: gone under A's spelling, made again under B's.
                status =
                    Child(m_a, "A", keyA, level.a, i++, &level.aheadA,
                          [&](KeyHandle child, Listing*) { return Removed(child, depth + 1); });
                const std::uint32_t at = level.b.Position(j);
                if (status == ERROR_SUCCESS) {
                    status = Child(m_b, "B", keyB, level.b, j++, &level.aheadB,
                                   [&](KeyHandle child, Listing*) {
                                       return Added(child, depth + 1, at, KeyChange::Respelled);
                                   });
                }
            } else {
                // Both open before the path takes B's spelling of the name.
                HeldNode childA(m_a.Source());
                Listing* readA = nullptr;
                const Status opened = OpenChild(keyA, level.a, i, &level.aheadA, childA, &readA);
                if (opened != ERROR_SUCCESS) {
                    return Fail(opened, "A", m_path + u"\\" + std::u16string(level.a.Name(i)),
                                "open");
                }
                const std::uint32_t at = level.b.Position(j);
                status = Child(m_b, "B", keyB, level.b, j, &level.aheadB,
                               [&](KeyHandle childB, Listing* readB) {
                                   return Both(childA.Get(), childB, depth + 1, at, readA, readB);
                               });
                ++i;
                ++j;
            }
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        return ERROR_SUCCESS;
    }

    // A key only in B, at `m_path`, with its subtree; B lists it at `position`.
    Status Added(KeyHandle keyB, std::size_t depth, std::uint32_t position,
                 KeyChange change = KeyChange::Added) {
        m_valuesB.Clear();
        if (const Status status = m_b.Values(keyB, m_valuesB); status != ERROR_SUCCESS) {
            return Fail(status, "B", m_path, "read the values of");
        }
        m_valuesB.Sort();
        m_differences.clear();
        for (std::size_t j = 0; j < m_valuesB.Size(); ++j) {
            Note(ValueChange::Added, m_valuesB, j);
        }
        if (const Status status = Report(change, position); status != ERROR_SUCCESS) {
            return status;
        }
        Listing& subkeys = LevelAt(depth).b;
        subkeys.Clear();
        if (const Status status = m_b.Subkeys(keyB, subkeys); status != ERROR_SUCCESS) {
            return Fail(status, "B", m_path, "read the subkeys of");
        }
        subkeys.Sort();
        for (std::size_t j = 0; j < subkeys.Size(); ++j) {
            const std::uint32_t at = subkeys.Position(j);
            const Status status =
                Child(m_b, "B", keyB, subkeys, j, nullptr,
                      [&](KeyHandle child, Listing*) { return Added(child, depth + 1, at); });
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        return ERROR_SUCCESS;
    }

    // A key only in A, at `m_path`: reported once, with the size of its subtree.
    Status Removed(KeyHandle keyA, std::size_t depth) {
        RemovedSubtree subtree;
        if (const Status status = Count(keyA, depth, subtree); status != ERROR_SUCCESS) {
            return status;
        }
        m_differ = true;
        const Status status = m_sink.KeyRemoved(m_path, subtree);
        if (status != ERROR_SUCCESS) {
            m_reason = m_sink.Reason();
        }
        return status;
    }

    Status Count(KeyHandle keyA, std::size_t depth, RemovedSubtree& subtree) {
        if (const Status status = m_a.CountValues(keyA, &subtree.values); status != ERROR_SUCCESS) {
            return Fail(status, "A", m_path, "read the values of");
        }
        Listing& subkeys = LevelAt(depth).a;
        subkeys.Clear();
        if (const Status status = m_a.Subkeys(keyA, subkeys); status != ERROR_SUCCESS) {
            return Fail(status, "A", m_path, "read the subkeys of");
        }
        subtree.subkeys += subkeys.Size();
        for (std::size_t i = 0; i < subkeys.Size(); ++i) {
            const Status status =
                Child(m_a, "A", keyA, subkeys, i, nullptr,
                      [&](KeyHandle child, Listing*) { return Count(child, depth + 1, subtree); });
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
        return ERROR_SUCCESS;
    }

    // The subkey `subkeys` holds at `index` below `parent`, into `child`: the one opened ahead
    // when `ahead` has it (`*values` then its values, when they were read), else opened now.
    static Status OpenChild(KeyHandle parent, const Listing& subkeys, std::size_t index,
                            std::vector<Ahead>* ahead, HeldNode& child, Listing** values) {
        const std::uint32_t position = subkeys.Position(index);
        *values = nullptr;
        if (ahead != nullptr && position < ahead->size() && (*ahead)[position].node) {
            Ahead& opened = (*ahead)[position];
            child = std::move(opened.node);
            *values = opened.read ? &opened.values : nullptr;
            return ERROR_SUCCESS;
        }
        return child.OpenListed(parent, position, subkeys.Name(index));
    }

    // Opens the subkey `subkeys` holds at `index` below `parent` (or takes it from `ahead`),
    // extends the path by its name for the length of `visit`, which gets the values read
    // ahead, if any.
    template <typename Visit>
    Status Child(Reader& reader, const char* which, KeyHandle parent, const Listing& subkeys,
                 std::size_t index, std::vector<Ahead>* ahead, Visit&& visit) {
        const std::u16string_view name = subkeys.Name(index);
        const std::size_t pathSize = m_path.size();
        m_path.append(u"\\").append(name);
        HeldNode child(reader.Source());
        Listing* values = nullptr;
        Status status = OpenChild(parent, subkeys, index, ahead, child, &values);
        if (status != ERROR_SUCCESS) {
            status = Fail(status, which, m_path, "open");
        } else {
            status = visit(child.Get(), values);
        }
        m_path.resize(pathSize);
        return status;
    }

    static int Order(const Listing& a, std::size_t i, const Listing& b, std::size_t j) {
        if (i == a.Size()) {
            return 1;
        }
        if (j == b.Size()) {
            return -1;
        }
        return a.Folded(i).compare(b.Folded(j));
    }

    // The same names, types and data in the same order.
    static bool SameListings(const Listing& a, const Listing& b) {
        if (a.Size() != b.Size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.Size(); ++i) {
            if (a.Name(i) != b.Name(i) || a.Type(i) != b.Type(i) ||
                !SameBytes(a.Data(i), b.Data(i))) {
                return false;
            }
        }
        return true;
    }

    static bool SameBytes(std::span<const std::uint8_t> x, std::span<const std::uint8_t> y) {
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0);
    }

    void Note(ValueChange change, const Listing& from, std::size_t index) {
        m_differences.push_back(
            {change, from.Name(index), from.Type(index), from.Data(index), from.Position(index)});
    }

    Status Report(KeyChange change, std::uint32_t position) {
        m_differ = true;
        const Status status = m_sink.KeyDiffers(m_path, change, position, m_differences);
        if (status != ERROR_SUCCESS) {
            m_reason = m_sink.Reason();
        }
        return status;
    }

    Status Fail(Status status, const char* which, std::u16string_view path, const char* what) {
        m_reason = std::string("registry ") + which + ": cannot " + what + " " +
                   platform::files::Utf16ToUtf8(path) + ": " + platform::StatusText(status);
        return status;
    }

    Reader m_a;
    Reader m_b;
    DiffSink& m_sink;
    std::u16string m_path;
    Listing m_valuesA;
    Listing m_valuesB;
    std::vector<ValueDifference> m_differences;
    std::vector<std::unique_ptr<Level>> m_levels;
    std::size_t m_aheadBytes = 0;
    std::size_t m_aheadKeys = 0;
    bool m_differ = false;
    std::string m_reason;
};

}  // namespace

DiffResult DiffRegistries(const RegistryStore& a, const RegistryStore& b, registry::RootKey root,
                          std::u16string_view subpath, DiffSink& sink) {
    return DiffSources(StoreDiffSource(a), StoreDiffSource(b), root, subpath, sink);
}

DiffResult DiffSources(const DiffSource& a, const DiffSource& b, registry::RootKey root,
                       std::u16string_view subpath, DiffSink& sink) {
    DiffWalker walker(a, b, sink);
    DiffResult result;
    result.status =
        a.RunSnapshot([&] { return b.RunSnapshot([&] { return walker.Run(root, subpath); }); });
    if (result.status == ERROR_SUCCESS && walker.Differ()) {
        result.status = sink.End();
        if (result.status != ERROR_SUCCESS) {
            result.reason = sink.Reason();
            result.differ = true;
            return result;
        }
    }
    result.differ = walker.Differ();
    if (result.status != ERROR_SUCCESS) {
        result.reason = walker.Reason().empty() ? std::string("cannot read the registries: ") +
                                                      platform::StatusText(result.status)
                                                : walker.Reason();
    }
    return result;
}

}  // namespace zubrel::regfile
