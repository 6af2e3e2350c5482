// The device registry engine: the in-memory tree answers reads, SQLite makes changes durable.
// The roots are read at open, the keys below a level at a time when first needed, a key's values
// when they are first needed; all are kept.
#include "platform/registry/device_registry.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/registry/change_counter.h"
#include "platform/registry/key_image.h"
#include "platform/registry/registry_file.h"
#include "platform/registry/subpath.h"

namespace zubrel::platform::registry {

namespace {

constexpr std::uint32_t kFirstRootHandle = static_cast<std::uint32_t>(kClassesRootHandle);
constexpr std::uint32_t kLastOpenHandle = kFirstRootHandle - 1;

// A read transaction costs more than reading a key's values, so with the values asked for
// those of the keys most likely to be wanted next are read too: of so many keys near it, as
// long as their values take no more than so many bytes.
constexpr std::uint32_t kNearbyKeys = 64;
constexpr std::size_t kNearbyBytes = 256 * 1024;

// Levels read one at a time before the rest of the tree is read in one scan: a few dozen
// cover a person's browsing; a walk of a whole subtree gets past them quickly.
constexpr std::uint32_t kLevelReadsBeforeWhole = 64;

// What a look at the tree lacks: it comes back with kReadFirst, never seen outside the engine.
constexpr Status kReadFirst = UINT32_MAX;
enum class Want { Nothing, Levels, Key, Values };
struct Pending {
    Want what = Want::Nothing;
    std::uint32_t node = kNoItem;
    std::uint32_t handle = 0;
};

// An opened key is remembered by its row id, which survives reloads of the tree; the node
// number is a cache, valid while the tree is the one of `epoch`.
struct HandleEntry {
    std::int64_t keyId = 0;
    std::uint32_t node = kNoItem;
    std::uint32_t epoch = 0;
};

void CopyText(std::u16string_view text, char16_t* out) {
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = u'\0';
}

// The type and data outputs of EnumValue and QueryValue; the data is copied only when it fits.
void CopyValueOut(const KeyImage& tree, const ValueItem& value, bool fits, std::uint32_t* type,
                  std::uint8_t* data, std::uint32_t* dataBytes) {
    if (fits && data != nullptr && value.dataBytes != 0) {
        std::memcpy(data, tree.Data(value).data(), value.dataBytes);
    }
    if (type != nullptr) {
        *type = value.type;
    }
    if (dataBytes != nullptr) {
        *dataBytes = value.dataBytes;
    }
}

}  // namespace

struct DeviceRegistry::Impl {
    std::string path;
    std::unique_ptr<RegistryFile> file;
    ChangeCounter counter;
    KeyImage tree;
    std::unordered_map<std::uint32_t, HandleEntry> handles;
    std::uint32_t nextHandle = 1;
    std::uint32_t epoch = 0;
    std::int64_t dataVersion = 0;
    std::uint64_t seenCount = 0;
    std::uint64_t countAtBegin = 0;  // the counter as this process's running change moved it
    bool stale = false;  // the tree may differ from the file: reload before the next use
    bool inBatch = false;
    bool inSnapshot = false;  // a read transaction holds the file at one state
    bool writing = false;     // a change or batch holds the write transaction
    bool batchChanged = false;
    // A VisitValues call is handing out values.
    bool visiting = false;
    Status storageFailure = ERROR_SUCCESS;  // of the current change or batch
    std::vector<std::u16string_view> components;
    std::vector<std::uint32_t> subtree;
    std::vector<std::int64_t> chain;
    Pending pending;
    std::uint32_t levelReads = 0;  // since the tree was last loaded
    bool wantWhole = false;        // read the tree whole before the next call
    bool readWhole = false;        // the next load reads every key
    bool wholeRefused = false;     // a whole read found damage: the tree stays lazy

    // Brings the tree up to date with the file before a call; free while nothing changed.
    Status Refresh() {
        if (wantWhole) {
            return ReadWhole();
        }
        if (inBatch || inSnapshot || (!stale && counter.Unmoved(seenCount))) {
            return ERROR_SUCCESS;
        }
        return RefreshSlow();
    }

    Status RefreshSlow() {
        counter.Recheck();
        const std::uint64_t count = counter.Available() ? counter.Read() : 0;
        Status status = file->BeginRead();
        if (status == ERROR_SUCCESS) {
            status = SyncInTransaction();
            if (file->Commit() != ERROR_SUCCESS) {
                file->Rollback();
            }
        }
        if (status == ERROR_SUCCESS) {
            seenCount = count;
        }
        return status;
    }

    Status SyncInTransaction() {
        std::int64_t version = 0;
        Status status = file->DataVersion(&version);
        if (status == ERROR_SUCCESS && (stale || version != dataVersion || tree.WantsRebuild())) {
            status = Reload();
        }
        if (status != ERROR_SUCCESS) {
            stale = true;
            return status;
        }
        dataVersion = version;
        stale = false;
        return ERROR_SUCCESS;
    }

    Status Reload() {
        KeyImage fresh;
        std::string message;
        const bool whole = readWhole;
        readWhole = false;
        const Status status = file->Load(fresh, &message, whole);
        if (status == ERROR_SUCCESS) {
            tree = std::move(fresh);
            ++epoch;
            levelReads = 0;
        } else if (whole && status == ERROR_BADDB) {
            // Keys no level reaches (a damaged file): the tree stays lazy, and says so once.
            wholeRefused = true;
        }
        return status;
    }

    // After so many levels read one at a time the tree is read whole, between two calls, so
    // that a walk of a big subtree does not cost a read per level.
    void CountLevelRead() {
        if (++levelReads >= kLevelReadsBeforeWhole && !tree.Whole() && !wholeRefused) {
            wantWhole = true;
        }
    }

    Status ReadWhole() {
        wantWhole = false;
        readWhole = true;
        if (inBatch || inSnapshot) {
            // The running transaction holds the state the tree follows.
            const Status status = Reload();
            return writing ? Stored(status) : status;
        }
        stale = true;
        return RefreshSlow();
    }

    // Looks at the tree only; when it lacks what `look` needs, `pending` says what to read and
    // kReadFirst comes back.
    Status Resolve(KeyHandle handle, std::uint32_t* node) {
        const auto value = static_cast<std::uint32_t>(handle);
        if (value >= kFirstRootHandle && value < kFirstRootHandle + kRootNodes) {
            *node = value - kFirstRootHandle;
            return ERROR_SUCCESS;
        }
        const auto it = handles.find(value);
        if (it == handles.end()) {
            return ERROR_INVALID_HANDLE;
        }
        HandleEntry& entry = it->second;
        if (entry.epoch != epoch) {
            const std::uint32_t found = tree.NodeById(entry.keyId);
            if (found == kNoItem && !tree.Whole()) {
                pending = Pending{Want::Key, kNoItem, value};
                return kReadFirst;
            }
            entry.node = found;
            entry.epoch = epoch;
        }
        if (entry.node == kNoItem || !tree.Node(entry.node).alive) {
            return ERROR_KEY_DELETED;
        }
        *node = entry.node;
        return ERROR_SUCCESS;
    }

    Status Children(std::uint32_t node) {
        if (tree.Node(node).childrenLoaded) {
            return ERROR_SUCCESS;
        }
        pending = Pending{Want::Levels, node, 0};
        return kReadFirst;
    }

    Status Values(std::uint32_t node) {
        if (tree.Node(node).valuesLoaded) {
            return ERROR_SUCCESS;
        }
        pending = Pending{Want::Values, node, 0};
        return kReadFirst;
    }

    // Runs `look` (a look at the tree alone, repeatable) until the tree holds what it needs.
    // Within a change or snapshot the reads come from its transaction; otherwise from a read
    // transaction that first brings the tree to the same snapshot, so keys and values always
    // agree. A reload on the way makes `look` start again, its node numbers renewed.
    template <typename Look>
    Status Read(Look&& look) {
        Status status = look();
        if (status != kReadFirst) {
            return status;
        }
        const bool own = !writing && !inSnapshot;
        if (own) {
            status = file->BeginRead();
            if (status != ERROR_SUCCESS) {
                return status;
            }
            status = SyncInTransaction();
            if (status == ERROR_SUCCESS) {
                status = look();
            }
        }
        while (status == kReadFirst) {
            status = ReadPending(own);
            if (status == ERROR_SUCCESS) {
                status = look();
            }
        }
        if (own && file->Commit() != ERROR_SUCCESS) {
            file->Rollback();
        }
        return status;
    }

    Status ReadPending(bool own) {
        const Pending want = pending;
        pending = Pending{};
        Status status = ERROR_SUCCESS;
        switch (want.what) {
            case Want::Levels:
                status = ReadLevels(want.node);
                break;
            case Want::Key:
                status = FindKey(want.handle);
                break;
            case Want::Values:
                status = file->LoadValues(tree, want.node);
                if (status == ERROR_SUCCESS && own) {
                    LoadNearbyValues(want.node);
                }
                break;
            case Want::Nothing:
                status = ERROR_INVALID_PARAMETER;
                break;
        }
        return writing ? Stored(status) : status;
    }

    // The children of `node` and of its siblings, so that the list `node` is in can tell which
    // of its keys have subkeys. A damaged level spoils no other: when the levels cannot be read
    // together, the key's own is read alone.
    Status ReadLevels(std::uint32_t node) {
        CountLevelRead();
        const Status status = file->LoadLevels(tree, tree.Node(node).parent);
        return status == ERROR_BADDB ? file->LoadChildren(tree, node) : status;
    }

    // A handle whose key is not in the tree (read again since): the levels down to it are read.
    Status FindKey(std::uint32_t handle) {
        HandleEntry& entry = handles.at(handle);
        Status status = file->FindAncestors(entry.keyId, &chain);
        std::uint32_t node = kNoItem;
        if (status == ERROR_SUCCESS && !chain.empty()) {
            node = tree.NodeById(chain.back());
            if (node == kNoItem || node >= kRootNodes) {
                return ERROR_BADDB;
            }
            for (std::size_t i = chain.size() - 1; i-- > 0 && status == ERROR_SUCCESS;) {
                if (!tree.Node(node).childrenLoaded) {
                    status = ReadLevels(node);
                }
                node = tree.NodeById(chain[i]);
                if (status == ERROR_SUCCESS && node == kNoItem) {
                    status = ERROR_BADDB;
                }
            }
        }
        if (status == ERROR_SUCCESS) {
            entry.node = node;
            entry.epoch = epoch;
        }
        return status;
    }

    // The start of every call on a key: the tree brought up to date with other processes' changes,
    // then `handle` resolved, with its key's values and children in the tree when asked.
    Status Current(KeyHandle handle, bool withValues, std::uint32_t* node,
                   bool withChildren = false) {
        const Status status = Refresh();
        if (status != ERROR_SUCCESS) {
            return status;
        }
        return Read([&] {
            Status found = Resolve(handle, node);
            if (found == ERROR_SUCCESS && withChildren) {
                found = Children(*node);
            }
            if (found == ERROR_SUCCESS && withValues) {
                found = Values(*node);
            }
            return found;
        });
    }

    // The subkey of `handle` that EnumKey numbers `index` (0 the newest).
    Status ChildAt(KeyHandle handle, std::uint32_t index, std::uint32_t* child) {
        std::uint32_t node = kNoItem;
        const Status status = Current(handle, false, &node, true);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        const auto& children = tree.Node(node).children;
        if (index >= children.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        *child = children[children.size() - 1 - index];
        return ERROR_SUCCESS;
    }

    // Resolves `handle` with its key's values in the tree.
    Status ResolveWithValues(KeyHandle handle, std::uint32_t* node) {
        return Read([&] {
            const Status status = Resolve(handle, node);
            return status == ERROR_SUCCESS ? Values(*node) : status;
        });
    }

    // The siblings nearest to `node` (as a list is walked either way), then its children; a key
    // whose values are damaged or too big is left to be read when it is used.
    void LoadNearbyValues(std::uint32_t node) {
        std::size_t budget = kNearbyBytes;
        std::uint32_t looked = 0;
        const auto load = [&](std::uint32_t other) {
            if (!tree.Node(other).valuesLoaded &&
                file->LoadValues(tree, other, &budget) != ERROR_SUCCESS) {
                budget = 0;
            }
            return ++looked < kNearbyKeys && budget > 0;
        };
        const std::uint32_t parent = tree.Node(node).parent;
        if (parent != kNoItem) {
            // Children are kept in node order, so the key's place is found by halving.
            const auto& siblings = tree.Node(parent).children;
            const std::size_t count = siblings.size();
            const auto place = static_cast<std::size_t>(
                std::lower_bound(siblings.begin(), siblings.end(), node) - siblings.begin());
            for (std::size_t step = 1; place + step < count || step <= place; ++step) {
                if (place + step < count && !load(siblings[place + step])) {
                    return;
                }
                if (step <= place && !load(siblings[place - step])) {
                    return;
                }
            }
        }
        for (const std::uint32_t child : tree.Node(node).children) {
            if (!load(child)) {
                return;
            }
        }
    }

    // Follows `components` from `node` as far as keys exist, counting them in `found`.
    Status WalkExisting(std::uint32_t& node, std::size_t* found) {
        *found = 0;
        while (*found < components.size()) {
            const Status status = Children(node);
            if (status != ERROR_SUCCESS) {
                return status;
            }
            const std::uint32_t child = tree.FindChild(node, components[*found]);
            if (child == kNoItem) {
                break;
            }
            node = child;
            ++*found;
        }
        return ERROR_SUCCESS;
    }

    // The key at `components` below `parent`.
    Status Locate(KeyHandle parent, std::uint32_t* node) {
        return Read([&] {
            Status status = Resolve(parent, node);
            std::size_t found = 0;
            if (status == ERROR_SUCCESS) {
                status = WalkExisting(*node, &found);
            }
            if (status == ERROR_SUCCESS && found != components.size()) {
                status = ERROR_FILE_NOT_FOUND;
            }
            return status;
        });
    }

    Status NewHandle(std::uint32_t node, KeyHandle* key) {
        if (nextHandle > kLastOpenHandle) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        handles.emplace(nextHandle, HandleEntry{tree.Node(node).id, node, epoch});
        *key = KeyHandle{nextHandle++};
        return ERROR_SUCCESS;
    }

    // Every file call of a change passes through here, so that a batch knows it is spoilt.
    Status Stored(Status status) {
        if (status != ERROR_SUCCESS) {
            storageFailure = status;
        }
        return status;
    }

    Status BeginWriting() {
        if (file->ReadOnly()) {
            return ERROR_WRITE_PROTECT;
        }
        Status status = file->BeginWrite();
        if (status != ERROR_SUCCESS) {
            return status;
        }
        countAtBegin = counter.Bump();
        status = SyncInTransaction();
        if (status != ERROR_SUCCESS) {
            file->Rollback();
            counter.Bump();
        }
        writing = status == ERROR_SUCCESS;
        storageFailure = ERROR_SUCCESS;
        return status;
    }

    // Ends the transaction of a change or batch. The tree already holds the change; when the
    // commit fails it is reloaded from the file before the next call uses it.
    Status FinishWriting(Status status, bool treeChanged) {
        writing = false;
        if (status == ERROR_SUCCESS) {
            status = Stored(file->Commit());
        }
        if (status != ERROR_SUCCESS) {
            file->Rollback();
            if (treeChanged) {
                stale = true;
            }
        } else if (tree.WantsRebuild()) {
            stale = true;
        }
        // The tree was brought up to date under the write lock; when no other writer moved the
        // counter since, it is as current as the file and the next read need not look.
        const std::uint64_t countAtEnd = counter.Bump();
        if (countAtBegin != 0 && countAtEnd == countAtBegin + 1 && !stale) {
            seenCount = countAtEnd;
        }
        return status;
    }

    // Runs one changing call: its own transaction, or a part of the running batch.
    template <typename Op>
    Status Change(Op&& op) {
        if (inSnapshot || visiting) {
            return ERROR_INVALID_PARAMETER;
        }
        if (inBatch) {
            if (storageFailure != ERROR_SUCCESS) {
                return storageFailure;
            }
            const Status status = op();
            batchChanged = batchChanged || status == ERROR_SUCCESS;
            return status;
        }
        Status status = BeginWriting();
        if (status != ERROR_SUCCESS) {
            return status;
        }
        status = op();
        // The tree changes only once every row of the change has been written.
        return FinishWriting(status, status == ERROR_SUCCESS);
    }
};

DeviceRegistry::OpenResult DeviceRegistry::Open(const std::string& path, FileAccess access) {
    OpenResult result;
    std::string message;
    std::string resolved;
    Status status = RegistryFile::Check(path, &resolved, &message);
    if (status == ERROR_FILE_NOT_FOUND && access == FileAccess::Create) {
        status = RegistryFile::Create(path, &message);
        if (status == ERROR_SUCCESS) {
            status = RegistryFile::Check(path, &resolved, &message);
        }
    }
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    if (status == ERROR_SUCCESS) {
        status = RegistryFile::Connect(path, resolved, access == FileAccess::Read, &impl->file,
                                       &message);
    }
    if (status == ERROR_SUCCESS) {
        status = impl->file->BeginRead();
        if (status == ERROR_SUCCESS) {
            status = impl->file->DataVersion(&impl->dataVersion);
        }
        if (status == ERROR_SUCCESS) {
            status = impl->file->Load(impl->tree, &message);
            if (status != ERROR_SUCCESS) {
                message = path + ": " + message;
            }
        } else {
            message = path + ": cannot be read";
        }
        impl->file->Rollback();
    }
    if (status != ERROR_SUCCESS) {
        result.status = status;
        result.message = message;
        return result;
    }
    impl->file->Accept();
    // The counter is read after the load; one more look at the file closes the gap between.
    // Beside the file itself, so that every name of it shares one counter; a reader makes none.
    impl->counter.Open(resolved + "-gen", !impl->file->ReadOnly());
    impl->RefreshSlow();
    result.registry.reset(new DeviceRegistry(std::move(impl)));
    return result;
}

DeviceRegistry::DeviceRegistry(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

DeviceRegistry::~DeviceRegistry() = default;

const std::string& DeviceRegistry::Path() const {
    return m_impl->path;
}

Status DeviceRegistry::OpenKey(KeyHandle parent, std::u16string_view subpath, KeyHandle* key) {
    if (key == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *key = kNullHandle;
    Impl& d = *m_impl;
    Status status = SplitSubpath(subpath, d.components);
    if (status == ERROR_SUCCESS) {
        status = d.Refresh();
    }
    std::uint32_t node = kNoItem;
    if (status == ERROR_SUCCESS) {
        status = d.Locate(parent, &node);
    }
    if (status == ERROR_SUCCESS) {
        status = d.NewHandle(node, key);
    }
    return status;
}

Status DeviceRegistry::CreateKey(KeyHandle parent, std::u16string_view subpath,
                                 std::u16string_view keyClass, KeyHandle* key,
                                 std::uint32_t* disposition) {
    if (key == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *key = kNullHandle;
    Impl& d = *m_impl;
    Status status = SplitSubpath(subpath, d.components);
    if (status == ERROR_SUCCESS) {
        status = CheckText(keyClass, kEngineMaxClassUnits);
    }
    if (status == ERROR_SUCCESS) {
        status = d.Refresh();
    }
    std::uint32_t node = kNoItem;
    std::size_t existing = 0;
    const auto walk = [&] {
        Status found = d.Resolve(parent, &node);
        if (found == ERROR_SUCCESS) {
            found = d.WalkExisting(node, &existing);
        }
        return found;
    };
    if (status == ERROR_SUCCESS) {
        status = d.Read(walk);
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (d.nextHandle > kLastOpenHandle) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    bool created = false;
    if (existing != d.components.size()) {
        status = d.Change([&] {
            // The tree may have been reloaded since the look above.
            const Status found = d.Read(walk);
            if (found != ERROR_SUCCESS) {
                return found;
            }
            const std::size_t missing = d.components.size() - existing;
            if (missing == 0) {
                return ERROR_SUCCESS;
            }
            if (d.tree.Node(node).depth + missing > kEngineMaxDepth) {
                return ERROR_INVALID_PARAMETER;
            }
            std::vector<std::int64_t> ids(missing);
            std::int64_t parentId = d.tree.Node(node).id;
            for (std::size_t i = 0; i < missing; ++i) {
                const bool last = i + 1 == missing;
                const Status stored = d.Stored(d.file->InsertKey(
                    parentId, d.components[existing + i], last ? keyClass : u"", &ids[i]));
                if (stored != ERROR_SUCCESS) {
                    return stored;
                }
                parentId = ids[i];
            }
            for (std::size_t i = 0; i < missing; ++i) {
                const bool last = i + 1 == missing;
                node =
                    d.tree.AddKey(node, ids[i], d.components[existing + i], last ? keyClass : u"");
            }
            created = true;
            return ERROR_SUCCESS;
        });
    }
    if (status == ERROR_SUCCESS) {
        status = d.NewHandle(node, key);
    }
    if (status == ERROR_SUCCESS && disposition != nullptr) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return status;
}

Status DeviceRegistry::CloseKey(KeyHandle key) {
    const auto value = static_cast<std::uint32_t>(key);
    if (value >= kFirstRootHandle && value < kFirstRootHandle + kRootNodes) {
        return ERROR_SUCCESS;
    }
    Impl& d = *m_impl;
    const auto it = d.handles.find(value);
    if (it == d.handles.end()) {
        return ERROR_INVALID_HANDLE;
    }
    // A batch that fills keys one after another (an import, a copy) would otherwise hold every
    // value it wrote: the values of a key closed just after they were written are left to the
    // batch's transaction, which holds them, and read from it if wanted again.
    const HandleEntry& entry = it->second;
    if (d.inBatch && entry.epoch == d.epoch && entry.node != kNoItem) {
        d.tree.ForgetNewestValues(entry.node);
    }
    d.handles.erase(it);
    return ERROR_SUCCESS;
}

Status DeviceRegistry::EnumKey(KeyHandle key, std::uint32_t index, char16_t* name,
                               std::uint32_t* nameUnits, char16_t* keyClass,
                               std::uint32_t* classUnits) {
    if (name == nullptr || nameUnits == nullptr || (keyClass != nullptr && classUnits == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    Impl& d = *m_impl;
    std::uint32_t childNode = kNoItem;
    if (const Status status = d.ChildAt(key, index, &childNode); status != ERROR_SUCCESS) {
        return status;
    }
    const ImageNode& child = d.tree.Node(childNode);
    const std::u16string_view childName = d.tree.Text(child.name);
    const std::u16string_view childClass = d.tree.Text(child.keyClass);
    const bool fits =
        childName.size() < *nameUnits && (keyClass == nullptr || childClass.size() < *classUnits);
    if (fits) {
        CopyText(childName, name);
        if (keyClass != nullptr) {
            CopyText(childClass, keyClass);
        }
    }
    *nameUnits = static_cast<std::uint32_t>(childName.size());
    if (classUnits != nullptr) {
        *classUnits = static_cast<std::uint32_t>(childClass.size());
    }
    return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

Status DeviceRegistry::OpenKeyAt(KeyHandle key, std::uint32_t index, char16_t* name,
                                 std::uint32_t* nameUnits, KeyHandle* subkey) {
    if (name == nullptr || nameUnits == nullptr || subkey == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *subkey = kNullHandle;
    Impl& d = *m_impl;
    std::uint32_t childNode = kNoItem;
    if (const Status status = d.ChildAt(key, index, &childNode); status != ERROR_SUCCESS) {
        return status;
    }
    const std::u16string_view childName = d.tree.Text(d.tree.Node(childNode).name);
    const bool fits = childName.size() < *nameUnits;
    *nameUnits = static_cast<std::uint32_t>(childName.size());
    if (!fits) {
        return ERROR_MORE_DATA;
    }
    CopyText(childName, name);
    return d.NewHandle(childNode, subkey);
}

Status DeviceRegistry::EnumValue(KeyHandle key, std::uint32_t index, char16_t* name,
                                 std::uint32_t* nameUnits, std::uint32_t* type, std::uint8_t* data,
                                 std::uint32_t* dataBytes) {
    if (name == nullptr || nameUnits == nullptr || (data != nullptr && dataBytes == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    Impl& d = *m_impl;
    std::uint32_t node = kNoItem;
    Status status = d.Current(key, true, &node);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const auto& values = d.tree.Node(node).values;
    if (index >= values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const ValueItem& value = d.tree.Value(values[values.size() - 1 - index]);
    const std::u16string_view valueName = d.tree.Text(value.name);
    const bool fits =
        valueName.size() < *nameUnits && (data == nullptr || value.dataBytes <= *dataBytes);
    if (fits) {
        CopyText(valueName, name);
    }
    *nameUnits = static_cast<std::uint32_t>(valueName.size());
    CopyValueOut(d.tree, value, fits, type, data, dataBytes);
    return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

Status DeviceRegistry::VisitValues(KeyHandle key, const ValueVisitor& visit) {
    Impl& d = *m_impl;
    if (!visit || d.visiting) {
        return ERROR_INVALID_PARAMETER;
    }
    d.visiting = true;
    struct VisitEnd {
        Impl& impl;
        ~VisitEnd() { impl.visiting = false; }
    } end{d};
    const auto body = [&]() -> Status {
        std::uint32_t node = kNoItem;
        // A handle kept across a reload may name a key whose level is not read yet.
        Status found = d.Read([&] { return d.Resolve(key, &node); });
        if (found != ERROR_SUCCESS) {
            return found;
        }
        if (!d.tree.Node(node).valuesLoaded) {
            Status visitorStatus = ERROR_SUCCESS;
            const auto forward = [&](std::u16string_view name, std::uint32_t type,
                                     std::span<const std::uint8_t> data) {
                visitorStatus = visit(name, type, data);
                return visitorStatus;
            };
            const Status read = d.file->VisitValues(d.tree, node, forward);
            // A failed read spoils a running batch as any other storage failure does.
            return d.writing && visitorStatus == ERROR_SUCCESS ? d.Stored(read) : read;
        }
        // By index, and the item looked up each time: a read inside `visit` may load other
        // keys' values and move the image's storage.
        const std::size_t count = d.tree.Node(node).values.size();
        for (std::size_t index = count; index-- > 0;) {
            const ValueItem& value = d.tree.Value(d.tree.Node(node).values[index]);
            const Status visited = visit(d.tree.Text(value.name), value.type, d.tree.Data(value));
            if (visited != ERROR_SUCCESS) {
                return visited;
            }
        }
        return ERROR_SUCCESS;
    };
    // A snapshot brings the tree up to date and holds it and the file at one state; inside a
    // batch the rows come from the batch's own transaction. A walk calls this for every key,
    // from inside its own snapshot: there the body runs as it is.
    return d.inBatch || d.inSnapshot ? body() : RunSnapshot(body);
}

Status DeviceRegistry::QueryInfoKey(KeyHandle key, char16_t* keyClass, std::uint32_t* classUnits,
                                    KeyInfo* info) {
    if (keyClass != nullptr && classUnits == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    Impl& d = *m_impl;
    std::uint32_t node = kNoItem;
    // The figures need the key's values and children; the class needs neither.
    const Status status = d.Current(key, info != nullptr, &node, info != nullptr);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::u16string_view text = d.tree.Text(d.tree.Node(node).keyClass);
    const bool fits = keyClass == nullptr || text.size() < *classUnits;
    if (fits && keyClass != nullptr) {
        CopyText(text, keyClass);
    }
    if (classUnits != nullptr) {
        *classUnits = static_cast<std::uint32_t>(text.size());
    }
    if (fits && info != nullptr) {
        *info = d.tree.Info(node);
    }
    return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

Status DeviceRegistry::QueryValue(KeyHandle key, std::u16string_view name, std::uint32_t* type,
                                  std::uint8_t* data, std::uint32_t* dataBytes) {
    if (CheckText(name, kEngineMaxNameUnits) != ERROR_SUCCESS ||
        (data != nullptr && dataBytes == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    Impl& d = *m_impl;
    std::uint32_t node = kNoItem;
    Status status = d.Current(key, true, &node);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::uint32_t found = d.tree.FindValue(node, name);
    if (found == kNoItem) {
        return ERROR_FILE_NOT_FOUND;
    }
    const ValueItem& value = d.tree.Value(found);
    const bool fits = data == nullptr || value.dataBytes <= *dataBytes;
    CopyValueOut(d.tree, value, fits, type, data, dataBytes);
    return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

Status DeviceRegistry::SetValue(KeyHandle key, std::u16string_view name, std::uint32_t type,
                                const std::uint8_t* data, std::uint32_t dataBytes) {
    if (CheckText(name, kEngineMaxNameUnits) != ERROR_SUCCESS || dataBytes > kEngineMaxDataBytes ||
        (data == nullptr && dataBytes != 0)) {
        return ERROR_INVALID_PARAMETER;
    }
    Impl& d = *m_impl;
    std::uint32_t node = kNoItem;
    Status status = d.Current(key, false, &node);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const std::span<const std::uint8_t> bytes(data, dataBytes);
    return d.Change([&] {
        Status found = d.ResolveWithValues(key, &node);
        if (found != ERROR_SUCCESS) {
            return found;
        }
        const std::int64_t keyId = d.tree.Node(node).id;
        const std::uint32_t existing = d.tree.FindValue(node, name);
        if (existing != kNoItem) {
            const Status stored =
                d.Stored(d.file->UpdateValue(keyId, d.tree.Value(existing).seq, type, bytes));
            if (stored == ERROR_SUCCESS) {
                d.tree.ReplaceValue(existing, type, bytes);
            }
            return stored;
        }
        const std::uint32_t seq = d.tree.NextValueSeq(node);
        if (seq == UINT32_MAX) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        const Status stored = d.Stored(d.file->InsertValue(keyId, seq, name, type, bytes));
        if (stored == ERROR_SUCCESS) {
            d.tree.AddValue(node, seq, name, type, bytes);
        }
        return stored;
    });
}

Status DeviceRegistry::DeleteKey(KeyHandle parent, std::u16string_view subpath) {
    Impl& d = *m_impl;
    Status status = SplitSubpath(subpath, d.components);
    if (status == ERROR_SUCCESS) {
        status = d.Refresh();
    }
    std::uint32_t node = kNoItem;
    if (status == ERROR_SUCCESS) {
        status = d.Locate(parent, &node);
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (d.components.empty()) {
        // "" names the parent itself: a root cannot go, and a key is deleted through its parent.
        return node < kRootNodes ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
    }
    return d.Change([&] {
        Status found = d.Locate(parent, &node);
        if (found != ERROR_SUCCESS) {
            return found;
        }
        d.subtree.clear();
        d.tree.CollectSubtree(node, d.subtree);
        // Every key below goes, so every one not read yet is read first.
        const bool partial =
            std::any_of(d.subtree.begin(), d.subtree.end(),
                        [&](std::uint32_t key) { return !d.tree.Node(key).childrenLoaded; });
        if (partial) {
            found = d.Stored(d.file->LoadSubtree(d.tree, node));
            if (found != ERROR_SUCCESS) {
                return found;
            }
            d.subtree.clear();
            d.tree.CollectSubtree(node, d.subtree);
        }
        for (const std::uint32_t doomed : d.subtree) {
            const ImageNode& key = d.tree.Node(doomed);
            const Status stored =
                d.Stored(d.file->DeleteKey(key.id, !key.valuesLoaded || !key.values.empty()));
            if (stored != ERROR_SUCCESS) {
                return stored;
            }
        }
        d.tree.RemoveSubtree(node);
        return ERROR_SUCCESS;
    });
}

Status DeviceRegistry::DeleteValue(KeyHandle key, std::u16string_view name) {
    if (CheckText(name, kEngineMaxNameUnits) != ERROR_SUCCESS) {
        return ERROR_INVALID_PARAMETER;
    }
    Impl& d = *m_impl;
    std::uint32_t node = kNoItem;
    Status status = d.Current(key, true, &node);
    if (status == ERROR_SUCCESS && d.tree.FindValue(node, name) == kNoItem) {
        status = ERROR_FILE_NOT_FOUND;
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    return d.Change([&] {
        Status found = d.ResolveWithValues(key, &node);
        if (found != ERROR_SUCCESS) {
            return found;
        }
        const std::uint32_t value = d.tree.FindValue(node, name);
        if (value == kNoItem) {
            return ERROR_FILE_NOT_FOUND;
        }
        const Status stored =
            d.Stored(d.file->DeleteValue(d.tree.Node(node).id, d.tree.Value(value).seq));
        if (stored == ERROR_SUCCESS) {
            d.tree.RemoveValue(value);
        }
        return stored;
    });
}

Status DeviceRegistry::RunBatch(const std::function<Status()>& body) {
    Impl& d = *m_impl;
    if (d.inBatch || d.inSnapshot || !body) {
        return ERROR_INVALID_PARAMETER;
    }
    Status status = d.BeginWriting();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    d.inBatch = true;
    d.batchChanged = false;
    // Ends the batch on every path out of the body, an exception included.
    struct BatchEnd {
        Impl& impl;
        Status& result;
        ~BatchEnd() {
            impl.inBatch = false;
            if (result == ERROR_SUCCESS && impl.storageFailure != ERROR_SUCCESS) {
                result = impl.storageFailure;
            }
            // A body that failed may have left the tree half changed (memory ran out inside a
            // call): it is read again from the file.
            result = impl.FinishWriting(result, impl.batchChanged || result != ERROR_SUCCESS);
        }
    };
    status = ERROR_INVALID_PARAMETER;
    {
        BatchEnd end{d, status};
        status = body();
    }
    return status;
}

Status DeviceRegistry::RunSnapshot(const std::function<Status()>& body) {
    Impl& d = *m_impl;
    if (!body) {
        return ERROR_INVALID_PARAMETER;
    }
    // A batch's write transaction already holds the file still.
    if (d.inBatch || d.inSnapshot) {
        return body();
    }
    const std::uint64_t count = d.counter.Available() ? d.counter.Read() : 0;
    Status status = d.file->BeginRead();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = d.SyncInTransaction();
    if (status == ERROR_SUCCESS) {
        d.seenCount = count;
        d.inSnapshot = true;
        struct SnapshotEnd {
            Impl& impl;
            ~SnapshotEnd() {
                impl.inSnapshot = false;
                if (impl.file->Commit() != ERROR_SUCCESS) {
                    impl.file->Rollback();
                }
            }
        } end{d};
        return body();
    }
    if (d.file->Commit() != ERROR_SUCCESS) {
        d.file->Rollback();
    }
    return status;
}

Status DeviceRegistry::SaveCopy(const std::string& path) {
    Impl& d = *m_impl;
    if (d.inBatch || d.inSnapshot || path.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    return d.file->SaveCopy(path);
}

}  // namespace zubrel::platform::registry
