// ItemReader: reads a listed value or subkey whole, whatever its size. Its buffers start at the
// system's capacities, which hold nearly every item, and grow to what the registry says an item
// needs when one does not fit, so a walk never stops at a big value or a long name. No Qt.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/status.h"
#include "registry/limits.h"

namespace zubrel::registry {

// `Store` offers the registry's enumeration calls as RegistryStore does: EnumValue, and
// EnumSubkey with or without the class buffer.
template <typename Store>
class ItemReader {
  public:
    explicit ItemReader(Store& store) : m_store(store) {}

    // The value at `index` of `key`, its name, type and data whole. ERROR_NO_MORE_ITEMS past
    // the last one; any other failure is the registry's.
    platform::Status ReadValue(platform::registry::KeyHandle key, std::uint32_t index) {
        return Read([&](std::uint32_t& nameUnits, std::uint32_t& dataBytes) {
            return m_store.EnumValue(key, index, m_name.data(), &nameUnits, &m_type, DataBuffer(),
                                     &dataBytes);
        });
    }

    // The name of the value at `index` alone, its data not read.
    platform::Status ReadValueName(platform::registry::KeyHandle key, std::uint32_t index) {
        return Read([&](std::uint32_t& nameUnits, std::uint32_t& dataBytes) {
            dataBytes = 0;
            return m_store.EnumValue(key, index, m_name.data(), &nameUnits);
        });
    }

    // The name of the subkey at `index`.
    platform::Status ReadSubkey(platform::registry::KeyHandle key, std::uint32_t index) {
        return Read([&](std::uint32_t& nameUnits, std::uint32_t& dataBytes) {
            dataBytes = 0;
            return m_store.EnumSubkey(key, index, m_name.data(), &nameUnits);
        });
    }

    // The name and class of the subkey at `index`; the class is read in the data buffer.
    platform::Status ReadSubkeyWithClass(platform::registry::KeyHandle key, std::uint32_t index) {
        return Read([&](std::uint32_t& nameUnits, std::uint32_t& classBytes) {
            std::uint32_t classUnits = classBytes / 2;
            const platform::Status status =
                m_store.EnumSubkey(key, index, m_name.data(), &nameUnits,
                                   reinterpret_cast<char16_t*>(DataBuffer()), &classUnits);
            // A class that fits has its length; one that does not, the units it needs with
            // the NUL.
            classBytes = (status == platform::ERROR_MORE_DATA ? classUnits + 1 : classUnits) * 2;
            return status;
        });
    }

    std::u16string_view Name() const { return {m_name.data(), m_nameUnits}; }
    std::uint32_t Type() const { return m_type; }
    std::span<const std::uint8_t> Data() const {
        return {reinterpret_cast<const std::uint8_t*>(m_data.data()), m_dataBytes};
    }
    std::u16string_view Class() const { return {m_data.data(), m_dataBytes / 2}; }
    // The data as units, in place, for a caller that reads it as text: the buffer always holds
    // one unit beyond the data.
    char16_t* DataUnits() { return m_data.data(); }

  private:
    std::uint8_t* DataBuffer() { return reinterpret_cast<std::uint8_t*>(m_data.data()); }
    std::uint32_t DataCapacity() const {
        return static_cast<std::uint32_t>((m_data.size() - 1) * 2);
    }

    // Reads with the buffers as they are; when the item does not fit, grows them to what the
    // registry asked for (to the engine's limits when it did not say) and reads again.
    template <typename Call>
    platform::Status Read(Call&& call) {
        for (int attempt = 0;; ++attempt) {
            std::uint32_t nameUnits = static_cast<std::uint32_t>(m_name.size());
            std::uint32_t dataBytes = DataCapacity();
            const platform::Status status = call(nameUnits, dataBytes);
            if (status == platform::ERROR_SUCCESS) {
                m_nameUnits = nameUnits;
                m_dataBytes = std::min(dataBytes, DataCapacity());
                return status;
            }
            if (status != platform::ERROR_MORE_DATA || attempt == 2 ||
                !Grow(nameUnits, dataBytes)) {
                return status;
            }
        }
    }

    // False when the buffers are at the engine's limits already.
    bool Grow(std::uint32_t nameUnits, std::uint32_t dataBytes) {
        using platform::registry::kEngineMaxDataBytes;
        using platform::registry::kEngineMaxNameUnits;
        const std::size_t oldName = m_name.size();
        const std::size_t oldData = m_data.size();
        std::size_t name = std::max<std::size_t>(oldName, std::size_t{nameUnits} + 1);
        std::size_t data = std::max<std::size_t>(oldData, (std::size_t{dataBytes} + 1) / 2 + 1);
        if (name == oldName && data == oldData) {
            name = kEngineMaxNameUnits + 1;
            data = kEngineMaxDataBytes / 2 + 1;
        }
        name = std::min<std::size_t>(name, kEngineMaxNameUnits + 1);
        data = std::min<std::size_t>(data, kEngineMaxDataBytes / 2 + 1);
        if (name == oldName && data == oldData) {
            return false;
        }
        m_name.resize(name);
        m_data.resize(data);
        return true;
    }

    Store& m_store;
    std::vector<char16_t> m_name = std::vector<char16_t>(kNameCapacity);
    // kDataCapacity bytes and one unit more.
    std::vector<char16_t> m_data = std::vector<char16_t>(kDataCapacity / 2 + 1);
    std::uint32_t m_nameUnits = 0;
    std::uint32_t m_type = 0;
    std::uint32_t m_dataBytes = 0;
};

}  // namespace zubrel::registry
