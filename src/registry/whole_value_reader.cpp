// WholeValueReader.
#include "registry/whole_value_reader.h"

#include <algorithm>

#include "registry/limits.h"

namespace zubrel::registry {
namespace {

// A value another process makes larger between two reads asks for another try; a few are plenty.
constexpr int kGrowAttempts = 8;

}  // namespace

WholeValueReader::WholeValueReader(const RegistryStore& store)
    : m_store(&store), m_name(kNameCapacity), m_data(kDataCapacity) {}

Status WholeValueReader::Read(KeyHandle key, std::uint32_t index) {
    for (int attempt = 0;; ++attempt) {
        m_nameUnits = static_cast<std::uint32_t>(m_name.size());
        m_dataBytes = static_cast<std::uint32_t>(m_data.size());
        const Status status = m_store->EnumValue(key, index, m_name.data(), &m_nameUnits, &m_type,
                                                 m_data.data(), &m_dataBytes);
        if (status != platform::ERROR_MORE_DATA || attempt == kGrowAttempts) {
            if (status != platform::ERROR_SUCCESS) {
                m_nameUnits = 0;
                m_dataBytes = 0;
            }
            return status;
        }
        // The counts give the sizes needed: the name without its NUL, the data in bytes.
        m_name.resize(std::max<std::size_t>(m_name.size(), std::size_t{m_nameUnits} + 1));
        m_data.resize(std::max<std::size_t>(m_data.size(), m_dataBytes));
    }
}

}  // namespace zubrel::registry
