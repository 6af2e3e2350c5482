// The device registry engine: the in-memory tree (the key image) answers reads, SQLite makes
// changes durable. Three owners hold the engine's state: ChangeDetection (whether the tree
// matches the file), Transactions (which transaction holds the file) and the HandleTable (the
// keys callers hold open); the calls here read and change the tree through them. The roots are
// read at open, the keys below a level at a time when first needed, a key's values when they
// are first needed. A lazy image that has outgrown kLazyImageKeys (beyond the levels the last
// let-go had to read back) is let go at the next level a read needs, outside a change or visit,
// and read again from the roots: a walk over a big file holds about that many keys, whatever the
// file's size, and handles find their keys again by id. A batch that makes many keys lets its
// image go the same way when it closes one.
#include "platform/registry/device_registry.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/registry/change_detection.h"
#include "platform/registry/handle_table.h"
#include "platform/registry/key_image.h"
#include "platform/registry/registry_file.h"
#include "platform/registry/subpath.h"
#include "platform/registry/transactions.h"

namespace zubrel::platform::registry {

namespace {

// A read transaction costs more than reading a key's values, so with the values asked for
// those of the keys most likely to be wanted next are read too: of so many keys near it, as
// long as their values take no more than so many bytes.
constexpr std::uint32_t kNearbyKeys = 64;
constexpr std::size_t kNearbyBytes = 256 * 1024;
// The keys a lazy image may hold before it is let go (about 130 bytes a key).
constexpr std::size_t kLazyImageKeys = 50000;
// Level reads of an image that read their level alone, before reads also take what lies below.
constexpr std::uint32_t kPlainLevelReads = 16;

// What a look at the tree lacks: it comes back with kReadFirst, never seen outside the engine.
constexpr Status kReadFirst = UINT32_MAX;
enum class Want { Nothing, Levels, Key, Values };
struct Pending {
    Want what = Want::Nothing;
    std::uint32_t node = kNoItem;
    KeyHandle handle = kNullHandle;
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
    Impl(std::string filePath, std::unique_ptr<RegistryFile> opened)
        : path(std::move(filePath)),
          file(std::move(opened)),
          changes(*file, tree),
          transactions(*file, changes) {}

    std::string path;
    std::unique_ptr<RegistryFile> file;
    KeyImage tree;
    ChangeDetection changes;
    Transactions transactions;
    HandleTable handles;
    std::vector<std::u16string_view> components;
    std::vector<std::uint32_t> subtree;
    // The ids of a subtree being deleted, each with whether its key may hold values.
    std::vector<std::pair<std::int64_t, bool>> doomed;
    std::vector<std::int64_t> chain;
    Pending pending;
    // The keys the image held at a batch's first close of a key in the image of
    // `batchBaseEpoch`: after a let-go, the levels that finding the batch's open keys again had
    // to read. The next let-go waits until the image has outgrown them by kLazyImageKeys, keys
    // made or read alike, so that those levels are not read again at every close.
    std::size_t batchBaseKeys = 0;
    std::uint32_t batchBaseEpoch = 0;
    bool batchBaseSet = false;
    // The keys the image held at the end of the call that last let it go, in the image of
    // `keptEpoch`: the levels down to the key that call was on. The next let-go waits until the
    // image has outgrown them by kLazyImageKeys, so that a level bigger than that (a key of
    // many subkeys) is read again once per let-go, not once per call below it.
    std::size_t keptKeys = 0;
    std::uint32_t keptEpoch = 0;
    // The level reads of the image of `levelReadsEpoch`.
    std::uint32_t levelReads = 0;
    std::uint32_t levelReadsEpoch = 0;

    // Brings the tree up to date with the file before a call; free while nothing changed.
    Status Refresh() {
        if (changes.WantsWhole()) {
            return ReadWhole();
        }
        if (transactions.Held() || changes.Unchanged()) {
            return ERROR_SUCCESS;
        }
        return changes.RefreshSlow();
    }

    Status ReadWhole() {
        changes.StartWholeRead();
        if (transactions.Held()) {
            // The running transaction holds the state the tree follows.
            const Status status = changes.Reload();
            return transactions.Writing() ? transactions.Stored(status) : status;
        }
        changes.MarkStale();
        return changes.RefreshSlow();
    }

    // Looks at the tree only; when it lacks what `look` needs, `pending` says what to read and
    // kReadFirst comes back.
    Status Resolve(KeyHandle handle, std::uint32_t* node) {
        if (HandleTable::IsRoot(handle)) {
            *node = HandleTable::RootNode(handle);
            return ERROR_SUCCESS;
        }
        HandleEntry* entry = handles.Find(handle);
        if (entry == nullptr) {
            return ERROR_INVALID_HANDLE;
        }
        if (entry->epoch != changes.Epoch()) {
            const std::uint32_t found = tree.NodeById(entry->keyId);
            if (found == kNoItem && !tree.Whole()) {
                pending = Pending{Want::Key, kNoItem, handle};
                return kReadFirst;
            }
            entry->node = found;
            entry->epoch = changes.Epoch();
        }
        if (entry->node == kNoItem || !tree.Node(entry->node).alive) {
            return ERROR_KEY_DELETED;
        }
        *node = entry->node;
        return ERROR_SUCCESS;
    }

    Status Children(std::uint32_t node) {
        if (tree.Node(node).childrenLoaded) {
            return ERROR_SUCCESS;
        }
        pending = Pending{Want::Levels, node, kNullHandle};
        return kReadFirst;
    }

    Status Values(std::uint32_t node) {
        if (tree.Node(node).valuesLoaded) {
            return ERROR_SUCCESS;
        }
        pending = Pending{Want::Values, node, kNullHandle};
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
        const bool own = !transactions.Writing() && !transactions.InSnapshot();
        if (own) {
            status = file->BeginRead();
            if (status != ERROR_SUCCESS) {
                return status;
            }
            status = changes.SyncInTransaction();
            if (status == ERROR_SUCCESS) {
                status = look();
            }
        }
        // The image is let go at most once a call, so that the call always gets on.
        bool mayForget = true;
        while (status == kReadFirst) {
            status = ReadPending(own, mayForget);
            if (status == ERROR_SUCCESS) {
                status = look();
            }
        }
        if (!mayForget) {
            keptKeys = tree.NodeCount();
            keptEpoch = changes.Epoch();
        }
        if (own && file->Commit() != ERROR_SUCCESS) {
            file->Rollback();
        }
        return status;
    }

    Status ReadPending(bool own, bool& mayForget) {
        const Pending want = pending;
        pending = Pending{};
        Status status = ERROR_SUCCESS;
        switch (want.what) {
            case Want::Levels:
                if (mayForget && WantsForget()) {
                    // `look` starts again in the new image, finding its keys by id.
                    mayForget = false;
                    status = changes.Forget();
                    break;
                }
                status = ReadLevels(want.node);
                break;
            case Want::Key:
                status = FindKey(want.handle);
                break;
            case Want::Values:
                status = file->Rows().LoadValues(tree, want.node);
                if (status == ERROR_SUCCESS && own) {
                    LoadNearbyValues(want.node);
                } else if (status == ERROR_SUCCESS && transactions.Writing()) {
                    // A change reads from its own transaction: the keys after this one come in
                    // the same statement, as a copy of a subtree wants them next.
                    status =
                        file->Rows().LoadValuesAfter(tree, want.node, kNearbyKeys, kNearbyBytes);
                }
                break;
            case Want::Nothing:
                status = ERROR_INVALID_PARAMETER;
                break;
        }
        return transactions.Writing() ? transactions.Stored(status) : status;
    }

    // Whether the image has grown so far beyond what the last let-go kept that it is let go
    // before more are read. Not inside a change, whose image holds what the file does not yet,
    // nor during a visit, which holds a node number across calls.
    bool WantsForget() const {
        const std::size_t kept = keptEpoch == changes.Epoch() ? keptKeys : 0;
        return !tree.Whole() && tree.NodeCount() > kept + kLazyImageKeys &&
               !transactions.Writing() && !transactions.Visiting();
    }

    // The same inside a batch, whose transaction holds what the image does not: only between
    // two of its calls (a close of a key), never during a visit, and only once the image has
    // grown that much beyond what it held after the last let-go.
    bool WantsBatchForget() {
        if (!batchBaseSet || batchBaseEpoch != changes.Epoch()) {
            batchBaseSet = true;
            batchBaseEpoch = changes.Epoch();
            batchBaseKeys = tree.NodeCount();
        }
        return !tree.Whole() && tree.NodeCount() > batchBaseKeys + kLazyImageKeys &&
               !transactions.Visiting();
    }

    // The children of `node` and of its siblings, so that the list `node` is in can tell which
    // of its keys have subkeys. A damaged level spoils no other: when the levels cannot be read
    // together, the key's own is read alone.
    Status ReadLevels(std::uint32_t node) {
        // The first level reads of an image are a person's browsing or the way to one key (the
        // start's last key): they read no further than the level. After them a walk is under
        // way, and each read takes what lies below too.
        if (levelReadsEpoch != changes.Epoch()) {
            levelReadsEpoch = changes.Epoch();
            levelReads = 0;
        }
        const bool readAhead = ++levelReads > kPlainLevelReads;
        std::uint32_t levels = 1;
        Status status = file->Rows().LoadLevels(tree, tree.Node(node).parent, nullptr, &levels,
                                                node, readAhead);
        if (status == ERROR_BADDB) {
            levels = 1;
            status = file->Rows().LoadChildren(tree, node);
        }
        // Counted as one level at a time, so that a walk reaches the whole read as it did.
        for (std::uint32_t level = 0; level < levels; ++level) {
            changes.CountLevelRead();
        }
        return status;
    }

    // A handle whose key is not in the tree (read again since): the levels down to it are read.
    Status FindKey(KeyHandle handle) {
        HandleEntry& entry = *handles.Find(handle);
        Status status = file->Rows().FindAncestors(entry.keyId, &chain);
        std::uint32_t node = kNoItem;
        if (status == ERROR_SUCCESS && !chain.empty()) {
            node = tree.NodeById(chain.back());
            if (node == kNoItem || node >= kRootNodes) {
                return ERROR_BADDB;
            }
            // Only the keys on the way: their siblings are read when wanted, so that a walk
            // back in a level after a let-go does not read again the siblings it passed.
            for (std::size_t i = chain.size() - 1; i-- > 0 && status == ERROR_SUCCESS;) {
                if (!tree.Node(node).childrenLoaded) {
                    changes.CountLevelRead();
                    status = file->Rows().LoadChildren(tree, node);
                }
                node = tree.NodeById(chain[i]);
                if (status == ERROR_SUCCESS && node == kNoItem) {
                    status = ERROR_BADDB;
                }
            }
        }
        if (status == ERROR_SUCCESS) {
            entry.node = node;
            entry.epoch = changes.Epoch();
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
                file->Rows().LoadValues(tree, other, &budget) != ERROR_SUCCESS) {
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

    // Whether the image holds every key and the values of most: a walk then reads from memory,
    // sooner than a scan of the file would.
    bool HoldsMostValues() const {
        if (!tree.Whole()) {
            return false;
        }
        std::size_t held = 0;
        for (std::uint32_t node = 0; node < tree.NodeCount(); ++node) {
            held += tree.Node(node).valuesLoaded ? 1 : 0;
        }
        return held * 2 > tree.NodeCount();
    }

    Status NewHandle(std::uint32_t node, KeyHandle* key) {
        return handles.Add(HandleEntry{tree.Node(node).id, node, changes.Epoch()}, key);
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
    std::unique_ptr<RegistryFile> file;
    if (status == ERROR_SUCCESS) {
        status = RegistryFile::Connect(path, resolved, access == FileAccess::Read, &file, &message);
    }
    if (status != ERROR_SUCCESS) {
        result.status = status;
        result.message = message;
        return result;
    }
    auto impl = std::make_unique<Impl>(path, std::move(file));
    std::int64_t dataVersion = 0;
    status = impl->file->BeginRead();
    if (status == ERROR_SUCCESS) {
        status = impl->file->DataVersion(&dataVersion);
    }
    if (status == ERROR_SUCCESS) {
        status = impl->file->Rows().Load(impl->tree, &message);
        if (status != ERROR_SUCCESS) {
            message = path + ": " + message;
        }
    } else {
        message = path + ": cannot be read";
    }
    impl->file->Rollback();
    if (status != ERROR_SUCCESS) {
        result.status = status;
        result.message = message;
        return result;
    }
    impl->file->Accept();
    // The counter is read after the load; one more look at the file closes the gap between.
    // Beside the file itself, so that every name of it shares one counter; a reader makes none.
    impl->changes.Start(dataVersion, resolved + "-gen", !impl->file->ReadOnly());
    impl->changes.RefreshSlow();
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
    if (!d.handles.CanAdd()) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    bool created = false;
    if (existing != d.components.size()) {
        status = d.transactions.Change([&] {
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
                const Status stored = d.transactions.Stored(d.file->Rows().InsertKey(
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
    if (HandleTable::IsRoot(key)) {
        return ERROR_SUCCESS;
    }
    Impl& d = *m_impl;
    HandleEntry entry;
    if (!d.handles.Remove(key, &entry)) {
        return ERROR_INVALID_HANDLE;
    }
    // A batch that fills keys one after another (an import, a copy) would otherwise hold every
    // value it wrote: the values of a key closed just after they were written are left to the
    // batch's transaction, which holds them, and read from it if wanted again.
    if (d.transactions.InBatch() && entry.epoch == d.changes.Epoch() && entry.node != kNoItem) {
        d.tree.ForgetNewestValues(entry.node);
    }
    // Nor the keys: a lazy image a batch has grown past the bound is let go here, between two
    // calls, and read again from the batch's transaction, which holds every row it wrote. A
    // failed read leaves the image as it was.
    if (d.transactions.InBatch() && d.WantsBatchForget()) {
        d.changes.Forget();
    }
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
    if (!visit || !d.transactions.BeginVisit()) {
        return ERROR_INVALID_PARAMETER;
    }
    struct VisitEnd {
        Transactions& transactions;
        ~VisitEnd() { transactions.EndVisit(); }
    } end{d.transactions};
    const auto body = [&]() -> Status {
        assert(d.transactions.Held());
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
            const Status read = d.file->Rows().VisitValues(d.tree, node, forward);
            // A failed read spoils a running batch as any other storage failure does.
            return d.transactions.Writing() && visitorStatus == ERROR_SUCCESS
                       ? d.transactions.Stored(read)
                       : read;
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
    return d.transactions.Held() ? body() : RunSnapshot(body);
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
    return d.transactions.Change([&] {
        Status found = d.ResolveWithValues(key, &node);
        if (found != ERROR_SUCCESS) {
            return found;
        }
        const std::int64_t keyId = d.tree.Node(node).id;
        const std::uint64_t hash = d.tree.ValueHash(node, name);
        const std::uint32_t existing = d.tree.FindValue(node, name, hash);
        if (existing != kNoItem) {
            const Status stored = d.transactions.Stored(
                d.file->Rows().UpdateValue(keyId, d.tree.Value(existing).seq, type, bytes));
            if (stored == ERROR_SUCCESS) {
                d.tree.ReplaceValue(existing, type, bytes);
            }
            return stored;
        }
        const std::uint32_t seq = d.tree.NextValueSeq(node);
        if (seq == UINT32_MAX) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        const Status stored =
            d.transactions.Stored(d.file->Rows().InsertValue(keyId, seq, name, type, bytes));
        if (stored == ERROR_SUCCESS) {
            d.tree.AddValue(node, seq, name, type, bytes, hash);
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
    return d.transactions.Change([&] {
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
            found = d.transactions.Stored(d.file->Rows().LoadSubtree(d.tree, node));
            if (found != ERROR_SUCCESS) {
                return found;
            }
            d.subtree.clear();
            d.tree.CollectSubtree(node, d.subtree);
        }
        // The rows go by runs of consecutive ids; a value not read yet may be in the file.
        d.doomed.clear();
        for (const std::uint32_t doomed : d.subtree) {
            const ImageNode& key = d.tree.Node(doomed);
            d.doomed.push_back({key.id, !key.valuesLoaded || !key.values.empty()});
        }
        std::sort(d.doomed.begin(), d.doomed.end());
        for (std::size_t first = 0; first < d.doomed.size();) {
            std::size_t last = first;
            bool withValues = d.doomed[first].second;
            while (last + 1 < d.doomed.size() &&
                   d.doomed[last + 1].first == d.doomed[last].first + 1) {
                ++last;
                withValues = withValues || d.doomed[last].second;
            }
            const Status stored = d.transactions.Stored(
                d.file->Rows().DeleteKeys(d.doomed[first].first, d.doomed[last].first, withValues));
            if (stored != ERROR_SUCCESS) {
                return stored;
            }
            first = last + 1;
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
    return d.transactions.Change([&] {
        Status found = d.ResolveWithValues(key, &node);
        if (found != ERROR_SUCCESS) {
            return found;
        }
        const std::uint32_t value = d.tree.FindValue(node, name);
        if (value == kNoItem) {
            return ERROR_FILE_NOT_FOUND;
        }
        const Status stored = d.transactions.Stored(
            d.file->Rows().DeleteValue(d.tree.Node(node).id, d.tree.Value(value).seq));
        if (stored == ERROR_SUCCESS) {
            d.tree.RemoveValue(value);
        }
        return stored;
    });
}

Status DeviceRegistry::KeyId(KeyHandle key, std::int64_t* id) {
    if (id == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    Impl& d = *m_impl;
    std::uint32_t node = kNoItem;
    const Status status = d.Current(key, false, &node);
    if (status == ERROR_SUCCESS) {
        *id = d.tree.Node(node).id;
    }
    return status;
}

Status DeviceRegistry::ScanForWalk(const WalkTests& tests, std::size_t limit, WalkMarks* marks) {
    Impl& d = *m_impl;
    if (marks == nullptr || !d.transactions.InSnapshot()) {
        return ERROR_INVALID_PARAMETER;
    }
    marks->Clear();
    if (d.HoldsMostValues()) {
        return ERROR_MORE_DATA;
    }
    return d.file->Scan().Run(tests, limit, marks);
}

std::uint64_t DeviceRegistry::KeyCountBound() const {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(m_impl->file->Rows().LastKeyId(), 0));
}

Status DeviceRegistry::RunBatch(const std::function<Status()>& body) {
    return m_impl->transactions.RunBatch(body);
}

Status DeviceRegistry::RunSnapshot(const std::function<Status()>& body) {
    return m_impl->transactions.RunSnapshot(body);
}

Status DeviceRegistry::SaveCopy(const std::string& path) {
    Impl& d = *m_impl;
    if (d.transactions.Held() || path.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    return d.file->SaveCopy(path);
}

}  // namespace zubrel::platform::registry
