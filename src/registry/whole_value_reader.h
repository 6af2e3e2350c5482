// WholeValueReader: a key's values read by index whatever their size, for the walks that must
// drop nothing (export, the registry comparison). Its buffers grow to the sizes the registry
// reports and are kept for the next value.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "registry/registry_store.h"

namespace zubrel::registry {

class WholeValueReader {
  public:
    explicit WholeValueReader(const RegistryStore& store);

    // The value at `index` of `key`: ERROR_SUCCESS with Name, Type and Data set;
    // ERROR_NO_MORE_ITEMS past the last; any other failure as the registry gives it.
    Status Read(KeyHandle key, std::uint32_t index);

    std::u16string_view Name() const { return {m_name.data(), m_nameUnits}; }
    std::uint32_t Type() const { return m_type; }
    std::span<const std::uint8_t> Data() const { return {m_data.data(), m_dataBytes}; }

  private:
    const RegistryStore* m_store;
    std::vector<char16_t> m_name;
    std::vector<std::uint8_t> m_data;
    std::uint32_t m_nameUnits = 0;
    std::uint32_t m_type = 0;
    std::uint32_t m_dataBytes = 0;
};

}  // namespace zubrel::registry
