// KeyCopier: copies everything inside one key into another, values and subkeys to any depth.
#pragma once

#include "registry/registry_store.h"

namespace zubrel::registry {

class KeyCopier {
  public:
    explicit KeyCopier(const RegistryStore& store) : m_store(&store) {}

    // Copies every value of `source` and every subkey with its class, recursively, into
    // `destination`; both are open keys, and `destination` must not lie inside `source`.
    // Values, names and classes are copied whole, whatever their size within the engine's
    // limits. Returns ERROR_SUCCESS, or the status of the first failure; nothing is skipped.
    // What was copied before a failure stays; run the copy inside RegistryStore::RunBatch for
    // all or nothing.
    //
    // Items are walked from the last index down to 0, values before subkeys. The registry lists
    // the newest item first, so the copy lists its items in the same order as the source.
    Status CopyContents(KeyHandle source, KeyHandle destination) const;

  private:
    const RegistryStore* m_store;
};

}  // namespace zubrel::registry
