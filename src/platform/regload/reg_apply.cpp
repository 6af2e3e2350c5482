// Applying .reg operations: creation in file order first, then every operation in turn.
#include "platform/regload/reg_apply.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <new>
#include <span>
#include <vector>

#include "platform/files/utf8.h"
#include "platform/registry/case_fold.h"
#include "platform/registry/name_index.h"

namespace zubrel::platform::regload {

using files::Utf16ToUtf8;
using files::Utf8ToUtf16;
namespace {

std::u16string_view RootLongName(registry::KeyHandle root) {
    switch (root) {
        case registry::kClassesRootHandle:
            return u"HKEY_CLASSES_ROOT";
        case registry::kCurrentUserHandle:
            return u"HKEY_CURRENT_USER";
        case registry::kLocalMachineHandle:
            return u"HKEY_LOCAL_MACHINE";
        default:
            return u"HKEY_USERS";
    }
}

std::u16string Quoted(std::u16string_view name) {
    std::u16string text;
    text.reserve(name.size() + 2);
    text.push_back(u'"');
    text += name;
    text.push_back(u'"');
    return text;
}

// A key handle that closes itself; roots are never closed.
class HeldKey {
  public:
    explicit HeldKey(registry::DeviceRegistry& registry) : m_registry(registry) {}
    ~HeldKey() { Reset(); }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

    registry::KeyHandle Get() const { return m_key; }
    void Reset(registry::KeyHandle key = registry::kNullHandle, bool owned = false) {
        if (m_owned) {
            m_registry.CloseKey(m_key);
        }
        m_key = key;
        m_owned = owned;
    }

  private:
    registry::DeviceRegistry& m_registry;
    registry::KeyHandle m_key = registry::kNullHandle;
    bool m_owned = false;
};

// A key's place below its root, as a chain of names; its text is made only for a message.
struct PathLink {
    const PathLink* parent;
    std::u16string_view name;
};

std::u16string PathText(const PathLink& link) {
    std::vector<std::u16string_view> names;
    for (const PathLink* at = &link; at != nullptr; at = at->parent) {
        names.push_back(at->name);
    }
    std::u16string text;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin()) {
            text.push_back(u'\\');
        }
        text += *it;
    }
    return text;
}

constexpr std::uint32_t kNone = UINT32_MAX;

// "file:line: what path: why" in `*error`; `limit` says which limit a refused item is beyond,
// when it is.
Status Report(std::string_view sourceName, std::string* error, std::size_t line,
              std::string_view what, const std::u16string& path, Status status,
              const std::string& limit) {
    const bool overLimit = status == ERROR_INVALID_PARAMETER && !limit.empty();
    *error = std::string(sourceName) + ":" + std::to_string(line) + ": " + std::string(what) +
             Utf16ToUtf8(registry::ShortenedPath(path)) + ": " +
             (overLimit ? limit : std::string(StatusText(status)));
    return status;
}

// A key the registry refused to create, named by its path from the root.
Status ReportKey(std::string_view sourceName, std::string* error, std::size_t line,
                 const PathLink& link, Status status) {
    const std::u16string path = PathText(link);
    const std::u16string_view below = std::u16string_view(path).substr(path.find(u'\\') + 1);
    return Report(sourceName, error, line, "cannot create the key ", path, status,
                  registry::KeyLimitText(below));
}

// A key the file names. Its children and its values are chained from the one that appeared
// last, the order in which Place makes them.
struct PendingKey {
    std::u16string_view name;  // in the operation list
    std::uint32_t parent = kNone;
    std::uint32_t namedAt = 0;        // the operation that first names it
    std::uint32_t lastChild = kNone;  // the others follow through `previous`
    std::uint32_t previous = kNone;   // the sibling that first appeared before this one
    std::uint32_t lastValue = kNone;  // the first set of the value that appeared last; the
                                      // others follow through m_previousValue
    bool hasDeletions = false;        // whether a value deletion came first for some name
};

// The keys and values the file sets, in the order they first appear, with names matched as
// the registry matches them. Keys are numbered from the four roots (0 to 3) and values by the
// operation that first sets them: a file of a million values costs a few numbers each.
class FileOrder {
  public:
    FileOrder(registry::DeviceRegistry& registry, RegOperationList& operations,
              std::string_view sourceName, std::string* error)
        : m_registry(registry),
          m_operations(operations),
          m_sourceName(sourceName),
          m_error(error),
          m_placed(operations.size(), false) {}

    // Ends by letting go of the name lookup, which Place does not need.
    void Collect();
    // Creates the collected keys and values, each sibling list in reverse, so that the newest
    // first registry enumerates them in file order. Values get their first data right away.
    // A key's values come before its children: key ids grow as keys are made, so value rows
    // then go in at the end of their table, not into pages written long before. Ends by
    // letting go of the keys.
    Status Place();
    // Whether Place already did all that the operation at `index` does.
    bool Placed(std::size_t index) const { return m_placed[index]; }

  private:
    // A key section: its operation and the key it names.
    struct Section {
        std::uint32_t at;
        std::uint32_t key;
    };

    std::uint32_t Child(std::uint32_t parent, std::u16string_view name, std::uint32_t at);
    // Whether `index` holds a value operation of `key` named `name`.
    bool HasValue(const registry::NameIndex& index, std::uint32_t key, std::u16string_view name,
                  std::uint64_t nameHash) const;
    // The key whose section holds the value operation `at`.
    std::uint32_t Owner(std::uint32_t at) const;
    static std::uint64_t NameHash(std::uint32_t key, std::u16string_view name) {
        return registry::FoldedNameHash(name, key);
    }
    Status PlaceBelow(std::uint32_t node, registry::KeyHandle key, const PathLink& path);

    registry::DeviceRegistry& m_registry;
    RegOperationList& m_operations;
    std::string_view m_sourceName;
    std::string* m_error;
    std::vector<bool> m_placed;
    // A deque: growing it never holds the old and the new copy at once.
    std::deque<PendingKey> m_keys;
    // For each first set of a value, the first set of its key's value that appeared before it.
    std::vector<std::uint32_t> m_previousValue;
    std::vector<Section> m_sections;  // in file order
    // The key being collected: its names and their path nodes; the nodes of the last key's
    // path, and the keys they lead to.
    std::vector<std::u16string_view> m_names;
    std::vector<std::uint32_t> m_nodes;
    std::vector<std::uint32_t> m_lastNodes;
    std::vector<std::uint32_t> m_lastKeys;
    // By the hash of the parent key and the name: children by key number, first sets of values
    // and deletions of values not set before by operation.
    registry::NameIndex m_keyIndex;
    registry::NameIndex m_valueIndex;
    registry::NameIndex m_deletionIndex;
};

std::uint32_t FileOrder::Child(std::uint32_t parent, std::u16string_view name, std::uint32_t at) {
    const std::uint64_t nameHash = NameHash(parent, name);
    const std::uint32_t found = m_keyIndex.Find(nameHash, [&](std::uint32_t key) {
        return m_keys[key].parent == parent && registry::NamesEqualFolded(m_keys[key].name, name);
    });
    if (found != registry::NameIndex::kNone) {
        return found;
    }
    if (m_keys.size() >= kNone) {
        throw std::bad_alloc();
    }
    const auto key = static_cast<std::uint32_t>(m_keys.size());
    PendingKey child;
    child.name = name;
    child.parent = parent;
    child.namedAt = at;
    child.previous = m_keys[parent].lastChild;
    m_keys.push_back(child);
    m_keys[parent].lastChild = key;
    m_keyIndex.Insert(nameHash, key);
    return key;
}

std::uint32_t FileOrder::Owner(std::uint32_t at) const {
    const auto after =
        std::upper_bound(m_sections.begin(), m_sections.end(), at,
                         [](std::uint32_t op, const Section& section) { return op < section.at; });
    return (after - 1)->key;
}

bool FileOrder::HasValue(const registry::NameIndex& index, std::uint32_t key,
                         std::u16string_view name, std::uint64_t nameHash) const {
    return index.Find(nameHash, [&](std::uint32_t at) {
        return registry::NamesEqualFolded(m_operations.Name(m_operations[at]), name) &&
               Owner(at) == key;
    }) != registry::NameIndex::kNone;
}

void FileOrder::Collect() {
    // Keys and operations are numbered in 32 bits; a list that long could not be held anyway.
    if (m_operations.size() >= kNone) {
        throw std::bad_alloc();
    }
    // Room up front for what most files hold (a key for each section, a value for each set),
    // which saves the copies of growing.
    std::size_t sections = 0;
    std::size_t sets = 0;
    for (const RegOperation& op : m_operations) {
        sections += op.kind == RegOperationKind::OpenKey ? 1 : 0;
        sets += op.kind == RegOperationKind::SetValue ? 1 : 0;
    }
    m_sections.reserve(sections);
    m_keyIndex.Reserve(sections);
    m_valueIndex.Reserve(sets);
    m_previousValue.assign(m_operations.size(), kNone);
    m_keys.resize(4);
    std::uint32_t current = kNone;
    bool keyDeleted = false;
    // The key section being read: Place makes its key, unless a key was deleted before it or
    // one of its values must be changed in turn, which needs the key open.
    std::size_t section = 0;
    const auto runsInTurn = [&] { m_placed[section] = false; };
    for (std::uint32_t i = 0; i < m_operations.size(); ++i) {
        const RegOperation& op = m_operations[i];
        switch (op.kind) {
            case RegOperationKind::OpenKey: {
                section = i;
                m_placed[i] = !keyDeleted;
                // The start this path shares with the last one leads to the same keys.
                m_operations.KeyNames(op, &m_names, &m_nodes);
                std::size_t shared = 0;
                while (shared < m_nodes.size() && shared < m_lastNodes.size() &&
                       m_nodes[shared] == m_lastNodes[shared]) {
                    ++shared;
                }
                m_lastKeys.resize(shared);
                current =
                    shared > 0 ? m_lastKeys.back() : (static_cast<std::uint32_t>(op.Root()) & 3u);
                for (std::size_t n = shared; n < m_names.size(); ++n) {
                    current = Child(current, m_names[n], i);
                    m_lastKeys.push_back(current);
                }
                m_lastNodes.swap(m_nodes);
                m_sections.push_back(Section{i, current});
                break;
            }
            case RegOperationKind::DeleteKey:
                keyDeleted = true;
                current = kNone;
                break;
            case RegOperationKind::SetValue: {
                PendingKey& key = m_keys[current];
                const std::u16string_view name = m_operations.Name(op);
                const std::uint64_t nameHash = NameHash(current, name);
                if (key.lastValue != kNone && HasValue(m_valueIndex, current, name, nameHash)) {
                    runsInTurn();  // a later set of the same value
                    break;
                }
                // After a deletion of the value (or of any key) the set must run in turn.
                const bool deletedBefore =
                    keyDeleted ||
                    (key.hasDeletions && HasValue(m_deletionIndex, current, name, nameHash));
                m_valueIndex.Insert(nameHash, i);
                m_previousValue[i] = key.lastValue;
                key.lastValue = i;
                m_placed[i] = !deletedBefore;
                if (deletedBefore) {
                    runsInTurn();
                }
                break;
            }
            case RegOperationKind::DeleteValue: {
                PendingKey& key = m_keys[current];
                const std::u16string_view name = m_operations.Name(op);
                const std::uint64_t nameHash = NameHash(current, name);
                if ((key.lastValue == kNone || !HasValue(m_valueIndex, current, name, nameHash)) &&
                    (!key.hasDeletions || !HasValue(m_deletionIndex, current, name, nameHash))) {
                    m_deletionIndex.Insert(nameHash, i);
                    key.hasDeletions = true;
                }
                runsInTurn();
                break;
            }
        }
    }
    m_keyIndex = registry::NameIndex();
    m_valueIndex = registry::NameIndex();
    m_deletionIndex = registry::NameIndex();
    std::vector<Section>().swap(m_sections);
}

Status FileOrder::Place() {
    Status status = ERROR_SUCCESS;
    for (std::uint32_t root = 0; root < 4 && status == ERROR_SUCCESS; ++root) {
        const registry::KeyHandle handle{static_cast<std::uint32_t>(registry::kClassesRootHandle) +
                                         root};
        status = PlaceBelow(root, handle, PathLink{nullptr, RootLongName(handle)});
    }
    std::deque<PendingKey>().swap(m_keys);
    std::vector<std::uint32_t>().swap(m_previousValue);
    return status;
}

Status FileOrder::PlaceBelow(std::uint32_t node, registry::KeyHandle key, const PathLink& path) {
    for (std::uint32_t at = m_keys[node].lastValue; at != kNone; at = m_previousValue[at]) {
        const RegOperation& op = m_operations[at];
        const std::u16string_view name = m_operations.Name(op);
        const std::span<const std::uint8_t> data = m_operations.Data(op);
        const Status status = m_registry.SetValue(key, name, op.type, data.data(),
                                                  static_cast<std::uint32_t>(data.size()));
        if (status != ERROR_SUCCESS) {
            return Report(m_sourceName, m_error, op.line, "cannot set the value ", Quoted(name),
                          status, registry::ValueLimitText(name, data.size()));
        }
        m_operations.Release(op);
    }
    for (std::uint32_t child = m_keys[node].lastChild; child != kNone;
         child = m_keys[child].previous) {
        const PendingKey& pending = m_keys[child];
        const PathLink childLink{&path, pending.name};
        HeldKey held(m_registry);
        registry::KeyHandle opened = registry::kNullHandle;
        Status status = m_registry.CreateKey(key, pending.name, u"", &opened, nullptr);
        if (status != ERROR_SUCCESS) {
            return ReportKey(m_sourceName, m_error, m_operations[pending.namedAt].line, childLink,
                             status);
        }
        held.Reset(opened, true);
        status = PlaceBelow(child, opened, childLink);
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ERROR_SUCCESS;
}

// A plain staged file, placed as FileOrder places one: a key's values in reverse, then its
// children, each sibling list in reverse, so that the newest first registry enumerates them in
// file order.
class StagedPlacement {
  public:
    StagedPlacement(registry::DeviceRegistry& registry, StagedFile& file,
                    std::string_view sourceName, std::string* error)
        : m_registry(registry), m_file(file), m_sourceName(sourceName), m_error(error) {}

    Status Place() {
        Status status = ERROR_SUCCESS;
        for (std::uint32_t root = 0; root < 4 && status == ERROR_SUCCESS; ++root) {
            const registry::KeyHandle handle{
                static_cast<std::uint32_t>(registry::kClassesRootHandle) + root};
            status = PlaceBelow(root, handle, PathLink{nullptr, RootLongName(handle)}, 0);
        }
        return status;
    }

  private:
    // `until`: where the sections of the key's subtree end in the spill, when the file lists
    // them together as an export does (0: not known).
    Status PlaceBelow(std::uint32_t node, registry::KeyHandle key, const PathLink& path,
                      std::uint64_t until) {
        std::string why;
        Status status = m_file.SectionValues(node, until, &m_values, &why);
        if (status != ERROR_SUCCESS) {
            *m_error = std::string(m_sourceName) +
                       ": cannot read back the values set aside while the file was read: " + why;
            return status;
        }
        for (std::size_t i = m_values.size(); i-- > 0;) {
            const StagedFile::Value& value = m_values[i];
            status = m_registry.SetValue(key, value.name, value.type, value.data.data(),
                                         static_cast<std::uint32_t>(value.data.size()));
            if (status != ERROR_SUCCESS) {
                return Report(m_sourceName, m_error, value.line, "cannot set the value ",
                              Quoted(value.name), status,
                              registry::ValueLimitText(value.name, value.data.size()));
            }
        }
        // A child's subtree ends where the section of the sibling after it starts.
        std::uint64_t childUntil = until;
        for (std::uint32_t child = m_file.KeyAt(node).lastChild; child != StagedFile::kNone;
             child = m_file.KeyAt(child).previous) {
            const StagedFile::Key& pending = m_file.KeyAt(child);
            const PathLink childLink{&path, pending.Name()};
            HeldKey held(m_registry);
            registry::KeyHandle opened = registry::kNullHandle;
            status = m_registry.CreateKey(key, pending.Name(), u"", &opened, nullptr);
            if (status != ERROR_SUCCESS) {
                return ReportKey(m_sourceName, m_error, pending.line, childLink, status);
            }
            held.Reset(opened, true);
            status = PlaceBelow(child, opened, childLink, childUntil);
            if (status != ERROR_SUCCESS) {
                return status;
            }
            childUntil = pending.hasSection ? pending.valuesAt : childUntil;
        }
        return ERROR_SUCCESS;
    }

    registry::DeviceRegistry& m_registry;
    StagedFile& m_file;
    std::string_view m_sourceName;
    std::string* m_error;
    std::vector<StagedFile::Value> m_values;
};

std::u16string KeyText(const RegOperationList& operations, const RegOperation& op) {
    std::u16string text(RootLongName(op.Root()));
    if (op.NameCount() > 0) {
        text += u"\\" + operations.SubPath(op);
    }
    return text;
}

}  // namespace

Status ApplyRegOperations(registry::DeviceRegistry& registry, RegOperationList& operations,
                          std::string_view sourceName, std::string* error) {
    FileOrder order(registry, operations, sourceName, error);
    order.Collect();
    Status status = order.Place();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    auto report = [&](const RegOperation& op, std::string_view what, std::u16string_view subject,
                      Status failure) {
        std::string reason = StatusText(failure);
        if (failure == ERROR_INVALID_PARAMETER) {
            std::string limit = op.kind == RegOperationKind::SetValue
                                    ? registry::ValueLimitText(operations.Name(op), op.DataSize())
                                    : registry::KeyLimitText(operations.SubPath(op));
            reason = limit.empty() ? reason : limit;
        }
        *error = std::string(sourceName) + ":" + std::to_string(op.line) + ": " +
                 std::string(what) + Utf16ToUtf8(registry::ShortenedPath(subject)) + ": " + reason;
        return failure;
    };
    HeldKey current(registry);
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const RegOperation& op = operations[i];
        if (order.Placed(i)) {
            continue;
        }
        switch (op.kind) {
            case RegOperationKind::OpenKey: {
                current.Reset();
                if (op.NameCount() == 0) {
                    current.Reset(op.Root(), false);
                    break;
                }
                registry::KeyHandle opened = registry::kNullHandle;
                status =
                    registry.CreateKey(op.Root(), operations.SubPath(op), u"", &opened, nullptr);
                if (status != ERROR_SUCCESS) {
                    return report(op, "cannot create the key ", KeyText(operations, op), status);
                }
                current.Reset(opened, true);
                break;
            }
            case RegOperationKind::DeleteKey:
                current.Reset();
                status = registry.DeleteKey(op.Root(), operations.SubPath(op));
                if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND &&
                    status != ERROR_PATH_NOT_FOUND) {
                    return report(op, "cannot delete the key ", KeyText(operations, op), status);
                }
                break;
            case RegOperationKind::SetValue: {
                const std::span<const std::uint8_t> data = operations.Data(op);
                status = registry.SetValue(current.Get(), operations.Name(op), op.type, data.data(),
                                           static_cast<std::uint32_t>(data.size()));
                if (status != ERROR_SUCCESS) {
                    return report(op, "cannot set the value ", Quoted(operations.Name(op)), status);
                }
                operations.Release(op);
                break;
            }
            case RegOperationKind::DeleteValue:
                status = registry.DeleteValue(current.Get(), operations.Name(op));
                if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
                    return report(op, "cannot delete the value ", Quoted(operations.Name(op)),
                                  status);
                }
                operations.Release(op);
                break;
        }
    }
    return ERROR_SUCCESS;
}

Status ApplyStaged(registry::DeviceRegistry& registry, StagedFile& file,
                   std::string_view sourceName, std::string* error) {
    return StagedPlacement(registry, file, sourceName, error).Place();
}

}  // namespace zubrel::platform::regload
