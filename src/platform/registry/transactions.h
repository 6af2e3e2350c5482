// Transactions: which transaction holds the registry file, and what may run inside it.
//
// States, and the flags that may be set together (checked in debug builds at every change):
// - Idle: no flag. A read begins and ends a read transaction of its own.
// - A change (`m_writing` alone): one changing call holds the write transaction; its rows and
//   the image's change land together when it commits, or neither does.
// - A batch (`m_inBatch` with `m_writing`): RunBatch's body holds one write transaction from
//   its start to its end, and every change in it lands with it or none does. The first storage
//   failure (`m_storageFailure`, set only while writing) spoils the rest of the batch.
// - A snapshot (`m_inSnapshot`, never with `m_writing` or `m_inBatch`): one read transaction.
//   Every read inside sees the file as it was when the snapshot began, with the image synced
//   to that state, whatever other processes commit meanwhile; no change runs inside it.
// - A visit (`m_visiting`): values are being handed out, inside a snapshot or a batch; no
//   change and no other visit may start until it ends.
#pragma once

#include <functional>

#include "platform/registry/change_detection.h"
#include "platform/registry/registry_file.h"
#include "platform/status.h"

namespace zubrel::platform::registry {

class Transactions {
  public:
    Transactions(RegistryFile& file, ChangeDetection& changes) : m_file(file), m_changes(changes) {}
    Transactions(const Transactions&) = delete;
    Transactions& operator=(const Transactions&) = delete;

    bool InBatch() const { return m_inBatch; }
    bool InSnapshot() const { return m_inSnapshot; }
    bool Writing() const { return m_writing; }
    bool Visiting() const { return m_visiting; }
    // Reads come from a transaction that is running already.
    bool Held() const { return m_inBatch || m_inSnapshot; }

    // Every file call of a change passes through here, so that a batch knows it is spoilt.
    Status Stored(Status status);

    // Runs one changing call `op`: in its own write transaction, or as a part of the running
    // batch. `op` returns ERROR_SUCCESS once the file and the image both hold its change.
    template <typename Op>
    Status Change(Op&& op) {
        if (m_inSnapshot || m_visiting) {
            return ERROR_INVALID_PARAMETER;
        }
        if (m_inBatch) {
            if (m_storageFailure != ERROR_SUCCESS) {
                return m_storageFailure;
            }
            const Status status = op();
            m_batchChanged = m_batchChanged || status == ERROR_SUCCESS;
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

    Status RunBatch(const std::function<Status()>& body);
    Status RunSnapshot(const std::function<Status()>& body);

    // A visit begins (false when one is running already) and ends.
    bool BeginVisit();
    void EndVisit();

  private:
    Status BeginWriting();
    // Ends the transaction of a change or batch. The tree already holds the change; when the
    // commit fails it is reloaded from the file before the next call uses it.
    Status FinishWriting(Status status, bool treeChanged);
    void CheckInvariants() const;

    RegistryFile& m_file;
    ChangeDetection& m_changes;
    bool m_inBatch = false;
    bool m_inSnapshot = false;
    bool m_writing = false;
    bool m_batchChanged = false;  // a change of the running batch succeeded
    bool m_visiting = false;
    Status m_storageFailure = ERROR_SUCCESS;
};

}  // namespace zubrel::platform::registry
