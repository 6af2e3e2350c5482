// KeyCopier: the reverse walk that recreates a subtree in its original order.
#include "registry/key_copier.h"

#include <span>
#include <string>

#include "registry/item_reader.h"

namespace zubrel::registry {

namespace {

using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;

class Copy {
  public:
    explicit Copy(const RegistryStore& store) : m_store(store), m_reader(store) {}

    Status Contents(KeyHandle source, KeyHandle destination) {
        const Status status = Values(source, destination);
        return status != ERROR_SUCCESS ? status : Subkeys(source, destination);
    }

  private:
    // Counts by enumerating from index 0: only the end of the list ends it well.
    template <typename Enumerate>
    static Status Count(Enumerate&& enumerate, std::uint32_t* count) {
        for (std::uint32_t index = 0;; ++index) {
            const Status status = enumerate(index);
            if (status == ERROR_NO_MORE_ITEMS) {
                *count = index;
                return ERROR_SUCCESS;
            }
            if (status != ERROR_SUCCESS) {
                return status;
            }
        }
    }

    Status Values(KeyHandle source, KeyHandle destination) {
        std::uint32_t count = 0;
        Status status = Count(
            [&](std::uint32_t index) { return m_reader.ReadValueName(source, index); }, &count);
        for (std::uint32_t index = count; status == ERROR_SUCCESS && index-- > 0;) {
            // The end of the list below the count means the source changed under the copy: a
            // failure like any other, never a skip.
            status = m_reader.ReadValue(source, index);
            if (status == ERROR_SUCCESS) {
                const std::span<const std::uint8_t> data = m_reader.Data();
                status = m_store.SetValue(destination, m_reader.Name(), m_reader.Type(),
                                          data.data(), static_cast<std::uint32_t>(data.size()));
            }
        }
        return status;
    }

    Status Subkeys(KeyHandle source, KeyHandle destination) {
        std::uint32_t count = 0;
        Status status =
            Count([&](std::uint32_t index) { return m_reader.ReadSubkey(source, index); }, &count);
        for (std::uint32_t index = count; status == ERROR_SUCCESS && index-- > 0;) {
            status = m_reader.ReadSubkeyWithClass(source, index);
            if (status != ERROR_SUCCESS) {
                break;
            }
            // The reader's buffers serve the level below too: the name is kept for this one.
            const std::u16string name(m_reader.Name());
            ScopedKey from(m_store);
            ScopedKey to(m_store);
            status = m_store.OpenKey(source, name, from.Out());
            if (status == ERROR_SUCCESS) {
                status = m_store.CreateKey(destination, name, m_reader.Class(), to.Out());
            }
            if (status == ERROR_SUCCESS) {
                status = Contents(from.Get(), to.Get());
            }
        }
        return status;
    }

    const RegistryStore& m_store;
    // One for the whole copy: a level is done with it before it descends.
    ItemReader<const RegistryStore> m_reader;
};

}  // namespace

Status KeyCopier::CopyContents(KeyHandle source, KeyHandle destination) const {
    return Copy(*m_store).Contents(source, destination);
}

}  // namespace zubrel::registry
