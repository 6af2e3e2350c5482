// KeyCopier: the reverse walk that recreates a subtree in its original order.
#include "registry/key_copier.h"

#include <memory>

#include "registry/limits.h"

namespace zubrel::registry {

namespace {

using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;

// One set for the whole copy: a level is done with them before it descends.
struct Buffers {
    char16_t name[kNameCapacity];
    char16_t keyClass[kClassCapacity];
    std::uint8_t data[kDataCapacity];
};

class Copy {
  public:
    explicit Copy(const RegistryStore& store) : m_store(store), m_buffers(new Buffers) {}

    Status Contents(KeyHandle source, KeyHandle destination) {
        const Status status = Values(source, destination);
        return status != ERROR_SUCCESS ? status : Subkeys(source, destination);
    }

  private:
    // Counts by enumerating from index 0: only the end of the list ends it well, so a name that
    // does not fit fails here already.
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
        Buffers& b = *m_buffers;
        std::uint32_t count = 0;
        Status status = Count(
            [&](std::uint32_t index) {
                std::uint32_t nameUnits = kNameCapacity;
                return m_store.EnumValue(source, index, b.name, &nameUnits);
            },
            &count);
        for (std::uint32_t index = count; status == ERROR_SUCCESS && index-- > 0;) {
            std::uint32_t nameUnits = kNameCapacity;
            std::uint32_t type = 0;
            std::uint32_t dataBytes = kDataCapacity;
            // The end of the list below the count means the source changed under the copy: a
            // failure like any other, never a skip.
            status =
                m_store.EnumValue(source, index, b.name, &nameUnits, &type, b.data, &dataBytes);
            if (status == ERROR_SUCCESS) {
                status = m_store.SetValue(destination, std::u16string_view(b.name, nameUnits), type,
                                          b.data, dataBytes);
            }
        }
        return status;
    }

    Status Subkeys(KeyHandle source, KeyHandle destination) {
        Buffers& b = *m_buffers;
        std::uint32_t count = 0;
        Status status = Count(
            [&](std::uint32_t index) {
                std::uint32_t nameUnits = kNameCapacity;
                return m_store.EnumSubkey(source, index, b.name, &nameUnits);
            },
            &count);
        for (std::uint32_t index = count; status == ERROR_SUCCESS && index-- > 0;) {
            std::uint32_t nameUnits = kNameCapacity;
            std::uint32_t classUnits = kClassCapacity;
            status = m_store.EnumSubkey(source, index, b.name, &nameUnits, b.keyClass, &classUnits);
            if (status != ERROR_SUCCESS) {
                break;
            }
            const std::u16string_view name(b.name, nameUnits);
            ScopedKey from(m_store);
            ScopedKey to(m_store);
            status = m_store.OpenKey(source, name, from.Out());
            if (status == ERROR_SUCCESS) {
                status = m_store.CreateKey(destination, name,
                                           std::u16string_view(b.keyClass, classUnits), to.Out());
            }
            if (status == ERROR_SUCCESS) {
                status = Contents(from.Get(), to.Get());
            }
        }
        return status;
    }

    const RegistryStore& m_store;
    std::unique_ptr<Buffers> m_buffers;
};

}  // namespace

Status KeyCopier::CopyContents(KeyHandle source, KeyHandle destination) const {
    return Copy(*m_store).Contents(source, destination);
}

}  // namespace zubrel::registry
