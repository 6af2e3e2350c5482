// Change detection of the engine: the counter beside the file and SQLite's data version.
#include "platform/registry/change_detection.h"

#include <cassert>
#include <utility>

namespace zubrel::platform::registry {
namespace {

// Levels read one at a time before the rest of the tree is read in one scan: a few dozen
// cover a person's browsing; a walk of a whole subtree gets past them quickly.
constexpr std::uint32_t kLevelReadsBeforeWhole = 64;
// The most keys a file may have for its image to be read whole (about 130 bytes a key): above
// it a walk reads levels and the engine lets them go, so its memory does not grow with the file.
constexpr std::int64_t kWholeImageKeys = 200000;

}  // namespace

void ChangeDetection::Start(std::int64_t dataVersion, const std::string& counterPath,
                            bool writable) {
    m_dataVersion = dataVersion;
    m_counter.Open(counterPath, writable);
    CheckInvariants();
}

Status ChangeDetection::RefreshSlow() {
    m_counter.Recheck();
    const std::uint64_t count = CounterNow();
    Status status = m_file.BeginRead();
    if (status == ERROR_SUCCESS) {
        status = SyncInTransaction();
        if (m_file.Commit() != ERROR_SUCCESS) {
            m_file.Rollback();
        }
    }
    if (status == ERROR_SUCCESS) {
        m_seenCount = count;
    }
    CheckInvariants();
    return status;
}

Status ChangeDetection::SyncInTransaction() {
    std::int64_t version = 0;
    Status status = m_file.DataVersion(&version);
    if (status == ERROR_SUCCESS && (m_stale || version != m_dataVersion || m_tree.WantsRebuild())) {
        status = Reload();
    }
    if (status != ERROR_SUCCESS) {
        m_stale = true;
        return status;
    }
    m_dataVersion = version;
    m_stale = false;
    CheckInvariants();
    return ERROR_SUCCESS;
}

Status ChangeDetection::Reload() {
    KeyImage fresh;
    std::string message;
    const bool whole = m_readWhole;
    m_readWhole = false;
    const Status status = m_file.Rows().Load(fresh, &message, whole);
    if (status == ERROR_SUCCESS) {
        m_tree = std::move(fresh);
        ++m_epoch;
        m_levelReads = 0;
    } else if (whole && status == ERROR_BADDB) {
        // Keys no level reaches (a damaged file): the tree stays lazy, and says so once.
        m_wholeRefused = true;
    }
    CheckInvariants();
    return status;
}

Status ChangeDetection::Forget() {
    assert(!m_readWhole && !m_tree.Whole());
    return Reload();
}

void ChangeDetection::MarkStale() {
    m_stale = true;
}

std::uint64_t ChangeDetection::CounterNow() const {
    return m_counter.Available() ? m_counter.Read() : 0;
}

void ChangeDetection::Synced(std::uint64_t count) {
    assert(!m_stale);
    m_seenCount = count;
}

void ChangeDetection::CountLevelRead() {
    if (++m_levelReads >= kLevelReadsBeforeWhole && !m_tree.Whole() && !m_wholeRefused &&
        !m_readWhole && m_file.Rows().LastKeyId() <= kWholeImageKeys) {
        m_wantWhole = true;
    }
    CheckInvariants();
}

void ChangeDetection::StartWholeRead() {
    assert(m_wantWhole);
    m_wantWhole = false;
    m_readWhole = true;
    CheckInvariants();
}

void ChangeDetection::ChangeBegins() {
    assert(!m_changing);
    m_countAtBegin = m_counter.Bump();
    m_changing = true;
}

void ChangeDetection::ChangeAbandoned() {
    assert(m_changing);
    m_counter.Bump();
    m_changing = false;
}

void ChangeDetection::ChangeEnds(bool committed, bool treeChanged) {
    assert(m_changing);
    if ((!committed && treeChanged) || (committed && m_tree.WantsRebuild())) {
        m_stale = true;
    }
    // The tree was brought up to date under the write lock; when no other writer moved the
    // counter since, it is as current as the file and the next read need not look.
    const std::uint64_t countAtEnd = m_counter.Bump();
    if (m_countAtBegin != 0 && countAtEnd == m_countAtBegin + 1 && !m_stale) {
        m_seenCount = countAtEnd;
    }
    m_changing = false;
    CheckInvariants();
}

void ChangeDetection::CheckInvariants() const {
    assert(!(m_wantWhole && m_readWhole));
    assert(!(m_wholeRefused && m_wantWhole));
}

}  // namespace zubrel::platform::registry
