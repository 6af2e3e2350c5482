// Applying .reg operations: creation in file order first, then every operation in turn.
#include "platform/regload/reg_apply.h"

#include <cstdint>
#include <deque>
#include <memory>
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

struct PendingKey {
    std::u16string_view name;  // in the operation list
    std::size_t line = 0;
    std::vector<std::unique_ptr<PendingKey>> children;  // in order of first appearance
    std::vector<std::size_t> values;  // the operation that first sets each value, likewise
    bool hasDeletions = false;        // whether a value deletion came first for some name
};

// The keys and values the file sets, in the order they first appear, with names matched as
// the registry matches them.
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
    // Each key is let go once made, so this memory shrinks while the registry's grows.
    Status Place();
    // Whether Place already did all that the operation at `index` does.
    bool Placed(std::size_t index) const { return m_placed[index]; }

  private:
    // Key: an index into the parent's children; Value: into its values; Deletion: the index
    // of a value deletion that came before any set of that name.
    enum class Kind : std::uint8_t { Key, Value, Deletion };
    struct Slot {
        const PendingKey* parent;
        std::uint32_t index;
        Kind kind;
    };

    PendingKey* Child(PendingKey* parent, std::u16string_view name, std::size_t line);
    // `nameHash` is NameHash(parent, name): one hash of a name serves each kind.
    std::uint32_t* Find(const PendingKey* parent, Kind kind, std::u16string_view name,
                        std::uint64_t nameHash);
    void Add(const PendingKey* parent, Kind kind, std::uint64_t nameHash, std::size_t index);
    static std::uint64_t NameHash(const PendingKey* parent, std::u16string_view name);
    static std::uint64_t KindHash(std::uint64_t nameHash, Kind kind);
    Status PlaceBelow(PendingKey& node, registry::KeyHandle key, const PathLink& path);
    // `limit` says which limit a refused item is beyond, when it is.
    Status Report(std::size_t line, std::string_view what, const std::u16string& path,
                  Status status, const std::string& limit);

    registry::DeviceRegistry& m_registry;
    RegOperationList& m_operations;
    std::string_view m_sourceName;
    std::string* m_error;
    std::vector<bool> m_placed;
    // The key being collected: its names and their path nodes; the nodes of the last key's
    // path, and the keys they lead to.
    std::vector<std::u16string_view> m_names;
    std::vector<std::uint32_t> m_nodes;
    std::vector<std::uint32_t> m_lastNodes;
    std::vector<PendingKey*> m_lastKeys;
    // A deque: growing it never holds the old and the new copy at once.
    std::deque<Slot> m_slots;
    registry::NameIndex m_index;  // slot numbers by the hash of parent, kind and name
    PendingKey m_roots[4];
};

std::uint64_t FileOrder::NameHash(const PendingKey* parent, std::u16string_view name) {
    const auto seed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(parent));
    return registry::FoldedNameHash(name, seed);
}

std::uint64_t FileOrder::KindHash(std::uint64_t nameHash, Kind kind) {
    return nameHash ^ ((static_cast<std::uint64_t>(kind) + 1) * 0x9E3779B97F4A7C15ull);
}

std::uint32_t* FileOrder::Find(const PendingKey* parent, Kind kind, std::u16string_view name,
                               std::uint64_t nameHash) {
    const std::uint32_t found = m_index.Find(KindHash(nameHash, kind), [&](std::uint32_t number) {
        const Slot& slot = m_slots[number];
        if (slot.parent != parent || slot.kind != kind) {
            return false;
        }
        std::u16string_view known;
        switch (kind) {
            case Kind::Key:
                known = parent->children[slot.index]->name;
                break;
            case Kind::Value:
                known = m_operations.Name(m_operations[parent->values[slot.index]]);
                break;
            case Kind::Deletion:
                known = m_operations.Name(m_operations[slot.index]);
                break;
        }
        return registry::NamesEqualFolded(known, name);
    });
    return found == registry::NameIndex::kNone ? nullptr : &m_slots[found].index;
}

void FileOrder::Add(const PendingKey* parent, Kind kind, std::uint64_t nameHash,
                    std::size_t index) {
    m_index.Insert(KindHash(nameHash, kind), static_cast<std::uint32_t>(m_slots.size()));
    m_slots.push_back(Slot{parent, static_cast<std::uint32_t>(index), kind});
}

PendingKey* FileOrder::Child(PendingKey* parent, std::u16string_view name, std::size_t line) {
    const std::uint64_t nameHash = NameHash(parent, name);
    if (const std::uint32_t* index = Find(parent, Kind::Key, name, nameHash)) {
        return parent->children[*index].get();
    }
    Add(parent, Kind::Key, nameHash, parent->children.size());
    auto child = std::make_unique<PendingKey>();
    child->name = name;
    child->line = line;
    parent->children.push_back(std::move(child));
    return parent->children.back().get();
}

void FileOrder::Collect() {
    // Most operations add one slot at most (a key section its key, a value its name): room for
    // that many up front saves the copies of growing.
    m_index.Reserve(m_operations.size());
    PendingKey* current = nullptr;
    bool keyDeleted = false;
    // The key section being read: Place makes its key, unless a key was deleted before it or
    // one of its values must be changed in turn, which needs the key open.
    std::size_t section = 0;
    const auto runsInTurn = [&] { m_placed[section] = false; };
    for (std::size_t i = 0; i < m_operations.size(); ++i) {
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
                current = shared > 0 ? m_lastKeys.back()
                                     : &m_roots[static_cast<std::uint32_t>(op.Root()) & 3u];
                for (std::size_t n = shared; n < m_names.size(); ++n) {
                    current = Child(current, m_names[n], op.line);
                    m_lastKeys.push_back(current);
                }
                m_lastNodes.swap(m_nodes);
                break;
            }
            case RegOperationKind::DeleteKey:
                keyDeleted = true;
                current = nullptr;
                break;
            case RegOperationKind::SetValue: {
                const std::u16string_view name = m_operations.Name(op);
                const std::uint64_t nameHash = NameHash(current, name);
                if (!current->values.empty() &&
                    Find(current, Kind::Value, name, nameHash) != nullptr) {
                    runsInTurn();  // a later set of the same value
                    break;
                }
                // After a deletion of the value (or of any key) the set must run in turn.
                const bool deletedBefore =
                    keyDeleted || (current->hasDeletions &&
                                   Find(current, Kind::Deletion, name, nameHash) != nullptr);
                Add(current, Kind::Value, nameHash, current->values.size());
                current->values.push_back(i);
                m_placed[i] = !deletedBefore;
                if (deletedBefore) {
                    runsInTurn();
                }
                break;
            }
            case RegOperationKind::DeleteValue: {
                const std::u16string_view name = m_operations.Name(op);
                const std::uint64_t nameHash = NameHash(current, name);
                if ((current->values.empty() ||
                     Find(current, Kind::Value, name, nameHash) == nullptr) &&
                    (!current->hasDeletions ||
                     Find(current, Kind::Deletion, name, nameHash) == nullptr)) {
                    Add(current, Kind::Deletion, nameHash, i);
                    current->hasDeletions = true;
                }
                runsInTurn();
                break;
            }
        }
    }
    std::deque<Slot>().swap(m_slots);
    m_index = registry::NameIndex();
}

Status FileOrder::Place() {
    for (std::uint32_t root = 0; root < 4; ++root) {
        const registry::KeyHandle handle{static_cast<std::uint32_t>(registry::kClassesRootHandle) +
                                         root};
        Status status = PlaceBelow(m_roots[root], handle, PathLink{nullptr, RootLongName(handle)});
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    return ERROR_SUCCESS;
}

Status FileOrder::PlaceBelow(PendingKey& node, registry::KeyHandle key, const PathLink& path) {
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
        PendingKey& child = **it;
        const PathLink childLink{&path, child.name};
        HeldKey held(m_registry);
        registry::KeyHandle opened = registry::kNullHandle;
        Status status = m_registry.CreateKey(key, child.name, u"", &opened, nullptr);
        if (status != ERROR_SUCCESS) {
            const std::u16string childPath = PathText(childLink);
            const std::u16string_view below =
                std::u16string_view(childPath).substr(childPath.find(u'\\') + 1);
            return Report(child.line, "cannot create the key ", childPath, status,
                          registry::KeyLimitText(below));
        }
        held.Reset(opened, true);
        status = PlaceBelow(child, opened, childLink);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        it->reset();
    }
    for (auto it = node.values.rbegin(); it != node.values.rend(); ++it) {
        const RegOperation& op = m_operations[*it];
        const std::u16string_view name = m_operations.Name(op);
        const std::span<const std::uint8_t> data = m_operations.Data(op);
        Status status = m_registry.SetValue(key, name, op.type, data.data(),
                                            static_cast<std::uint32_t>(data.size()));
        if (status != ERROR_SUCCESS) {
            return Report(op.line, "cannot set the value ", Quoted(name), status,
                          registry::ValueLimitText(name, data.size()));
        }
        m_operations.Release(op);
    }
    return ERROR_SUCCESS;
}

Status FileOrder::Report(std::size_t line, std::string_view what, const std::u16string& path,
                         Status status, const std::string& limit) {
    const bool overLimit = status == ERROR_INVALID_PARAMETER && !limit.empty();
    *m_error = std::string(m_sourceName) + ":" + std::to_string(line) + ": " + std::string(what) +
               Utf16ToUtf8(registry::ShortenedPath(path)) + ": " +
               (overLimit ? limit : std::string(StatusText(status)));
    return status;
}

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

}  // namespace zubrel::platform::regload
