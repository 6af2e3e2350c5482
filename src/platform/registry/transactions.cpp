// The transactions of the engine: single changes, batches, snapshots and visits.
#include "platform/registry/transactions.h"

#include <cassert>

namespace zubrel::platform::registry {

// A success leaves an earlier failure in place, so a batch cannot lose sight of it.
Status Transactions::Stored(Status status) {
    assert(m_writing);
    if (status != ERROR_SUCCESS) {
        m_storageFailure = status;
    }
    return status;
}

Status Transactions::BeginWriting() {
    assert(!m_writing && !m_inSnapshot);
    if (m_file.ReadOnly()) {
        return ERROR_WRITE_PROTECT;
    }
    Status status = m_file.BeginWrite();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    m_changes.ChangeBegins();
    // ChangeBegins has been called by now, so a failure here has to tell `m_changes` that the
    // change is abandoned as well as roll the file back.
    status = m_changes.SyncInTransaction();
    if (status != ERROR_SUCCESS) {
        m_file.Rollback();
        m_changes.ChangeAbandoned();
    }
    // Set only once both the transaction and the sync have succeeded; a caller that got an error
    // must not call FinishWriting.
    m_writing = status == ERROR_SUCCESS;
    m_storageFailure = ERROR_SUCCESS;
    CheckInvariants();
    return status;
}

Status Transactions::FinishWriting(Status status, bool treeChanged) {
    assert(m_writing);
    if (status == ERROR_SUCCESS) {
        // Stored asserts `m_writing`, so the commit comes before the flag is cleared. A failed
        // commit becomes the status, which makes the steps below roll back and report failure to
        // `m_changes`.
        status = Stored(m_file.Commit());
    }
    m_writing = false;
    m_storageFailure = ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) {
        m_file.Rollback();
    }
    m_changes.ChangeEnds(status == ERROR_SUCCESS, treeChanged);
    CheckInvariants();
    return status;
}

Status Transactions::RunBatch(const std::function<Status()>& body) {
    if (m_inBatch || m_inSnapshot || !body) {
        return ERROR_INVALID_PARAMETER;
    }
    Status status = BeginWriting();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    m_inBatch = true;
    m_batchChanged = false;
    CheckInvariants();
    // Ends the batch on every path out of the body, an exception included.
    struct BatchEnd {
        Transactions& transactions;
        Status& result;
        ~BatchEnd() {
            Transactions& t = transactions;
            // The batch flags are cleared before FinishWriting, because it clears `m_writing` and
            // then checks that no batch is left without it.
            const bool changed = t.m_batchChanged;
            t.m_batchChanged = false;
            t.m_inBatch = false;
            // The body may have ignored a failed call and returned success; the recorded failure
            // still makes the whole batch roll back.
            if (result == ERROR_SUCCESS && t.m_storageFailure != ERROR_SUCCESS) {
                result = t.m_storageFailure;
            }
            // A body that failed may have left the tree half changed (memory ran out inside a
            // call): it is read again from the file.
            result = t.FinishWriting(result, changed || result != ERROR_SUCCESS);
        }
    };
    // Stays in place if the body throws, so the destructor below rolls back instead of committing.
    status = ERROR_INVALID_PARAMETER;
    {
        // The inner scope makes the destructor store its final result in `status` before the
        // return reads it.
        BatchEnd end{*this, status};
        status = body();
    }
    return status;
}

Status Transactions::RunSnapshot(const std::function<Status()>& body) {
    if (!body) {
        return ERROR_INVALID_PARAMETER;
    }
    // A batch's write transaction already holds the file still.
    if (m_inBatch || m_inSnapshot) {
        return body();
    }
    assert(!m_writing);
    const std::uint64_t count = m_changes.CounterNow();
    Status status = m_file.BeginRead();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = m_changes.SyncInTransaction();
    if (status == ERROR_SUCCESS) {
        m_changes.Synced(count);
        m_inSnapshot = true;
        CheckInvariants();
        // Ends the read transaction even when the body throws. The body's own status is returned
        // whether or not this commit succeeds.
        struct SnapshotEnd {
            Transactions& transactions;
            ~SnapshotEnd() {
                transactions.m_inSnapshot = false;
                if (transactions.m_file.Commit() != ERROR_SUCCESS) {
                    transactions.m_file.Rollback();
                }
            }
        } end{*this};
        return body();
    }
    // The read transaction is open although the sync failed, so it has to be ended here too.
    if (m_file.Commit() != ERROR_SUCCESS) {
        m_file.Rollback();
    }
    return status;
}

// A caller that gets false must not call EndVisit, which would end the visit already running.
bool Transactions::BeginVisit() {
    if (m_visiting) {
        return false;
    }
    m_visiting = true;
    return true;
}

void Transactions::EndVisit() {
    assert(m_visiting);
    m_visiting = false;
}

void Transactions::CheckInvariants() const {
    assert(!m_inBatch || m_writing);
    assert(!(m_inSnapshot && (m_writing || m_inBatch)));
    assert(m_storageFailure == ERROR_SUCCESS || m_writing);
    assert(!m_batchChanged || m_inBatch);
}

}  // namespace zubrel::platform::registry
