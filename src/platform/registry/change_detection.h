// Change detection: whether the key image still matches the registry file, and bringing it up
// to date when it may not.
//
// Invariants, checked in debug builds at every change of state:
// - Unless `m_stale`, the image matches the file as it was at data version `m_dataVersion`.
// - Unless `m_stale`, a change counter that still reads `m_seenCount` means that no process
//   has changed the file since the image last matched it: a call may trust the image without
//   reading the file.
// - `m_changing` only between ChangeBegins and ChangeEnds (or ChangeAbandoned), while this
//   process holds the write transaction; `m_countAtBegin` is the counter as it left it then.
// - A whole read is wanted (`m_wantWhole`) or on its way (`m_readWhole`), never both, and
//   neither once a whole read found damage (`m_wholeRefused`): the image then stays lazy.
// - Only a file of at most kWholeImageKeys keys is read whole for a walk; a bigger one stays
//   lazy, so that the image a walk fills is bounded by what Forget lets go, not by the file.
// - `m_epoch` numbers the images: it grows with every reload, and node numbers taken from one
//   image are valid only within its epoch.
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/change_counter.h"
#include "platform/registry/key_image.h"
#include "platform/registry/registry_file.h"
#include "platform/status.h"

namespace zubrel::platform::registry {

class ChangeDetection {
  public:
    ChangeDetection(RegistryFile& file, KeyImage& tree) : m_file(file), m_tree(tree) {}
    ChangeDetection(const ChangeDetection&) = delete;
    ChangeDetection& operator=(const ChangeDetection&) = delete;

    // After the first load, at `dataVersion`: the counter beside the file starts to be read.
    void Start(std::int64_t dataVersion, const std::string& counterPath, bool writable);

    std::uint32_t Epoch() const { return m_epoch; }
    // One memory read: true when the image may be used as it is.
    bool Unchanged() const { return !m_stale && m_counter.Unmoved(m_seenCount); }
    // Looks at the file in a read transaction of its own and reloads the image when it changed.
    Status RefreshSlow();
    // Inside a running transaction: reloads the image when the file changed or it is stale.
    Status SyncInTransaction();
    // Reads the image anew inside the running transaction.
    Status Reload();
    // Lets the image go inside the running transaction and reads its roots again: keys held
    // open are found again by id when next used. Not while a whole read is on its way.
    Status Forget();
    // The image may differ from the file: it is reloaded before the next use.
    void MarkStale();

    // The counter as it reads now (0 without one), and a snapshot that began after that read
    // with its image synced: until the counter moves, nothing changed.
    std::uint64_t CounterNow() const;
    void Synced(std::uint64_t count);

    // After so many levels read one at a time the image is read whole, between two calls, so
    // that a walk of a big subtree does not cost a read per level.
    void CountLevelRead();
    bool WantsWhole() const { return m_wantWhole; }
    // The want taken up: the next reload reads every key.
    void StartWholeRead();

    // The brackets of this process's write transactions. ChangeEnds learns whether the image
    // may differ from the file now (a failed change that touched it).
    void ChangeBegins();
    void ChangeAbandoned();
    void ChangeEnds(bool committed, bool treeChanged);

  private:
    void CheckInvariants() const;

    RegistryFile& m_file;
    KeyImage& m_tree;
    ChangeCounter m_counter;
    std::uint32_t m_epoch = 0;
    std::int64_t m_dataVersion = 0;
    std::uint64_t m_seenCount = 0;
    std::uint64_t m_countAtBegin = 0;
    bool m_changing = false;
    bool m_stale = false;
    std::uint32_t m_levelReads = 0;  // since the image was last loaded
    bool m_wantWhole = false;
    bool m_readWhole = false;
    bool m_wholeRefused = false;
};

}  // namespace zubrel::platform::registry
