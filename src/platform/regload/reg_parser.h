// Reading the text of a .reg file into the list of changes it asks for, without a registry.
#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/regload/reg_loader.h"
#include "platform/regload/reg_operation.h"

namespace zubrel::platform::regload {

struct RegParseResult {
    RegOperationList operations;        // empty when `error` is set
    std::string error;                  // "file:line: what was expected", empty on success
    std::vector<std::string> warnings;  // "file:line: what was tolerated"
};

// A file's bytes, kept in whole UTF-16 units so that UTF-16 text is read where it lies.
class RegFileBytes {
  public:
    std::size_t size() const { return m_size; }
    std::string_view Bytes() const {
        return std::string_view(reinterpret_cast<const char*>(m_units.get()), m_size);
    }
    std::span<char16_t> Units() { return std::span<char16_t>(m_units.get(), m_size / 2); }
    // Room for at least `bytes` more bytes at End().
    void Reserve(std::size_t bytes) {
        if (Room() >= bytes) {
            return;
        }
        const std::size_t units = (m_size + bytes + 1) / 2;
        auto grown = std::make_unique_for_overwrite<char16_t[]>(units);
        if (m_size > 0) {
            std::memcpy(grown.get(), m_units.get(), m_size);
        }
        m_units = std::move(grown);
        m_capacity = units * 2;
    }
    std::size_t Room() const { return m_capacity - m_size; }
    char* End() { return reinterpret_cast<char*>(m_units.get()) + m_size; }
    // The next `bytes` bytes at End() now hold the file.
    void Commit(std::size_t bytes) { m_size += bytes; }

  private:
    std::unique_ptr<char16_t[]> m_units;
    std::size_t m_capacity = 0;  // in bytes
    std::size_t m_size = 0;      // in bytes
};

// The whole file is read before anything is returned, so a file with an error yields no
// operations at all. See reg_loader.h for the forms read and the leniency rules.
RegParseResult ParseRegText(std::string_view bytes, std::string_view sourceName,
                            const LoadOptions& options);
// The same for a file's bytes, which are let go when the text has been read.
RegParseResult ParseRegFile(RegFileBytes file, std::string_view sourceName,
                            const LoadOptions& options);

}  // namespace zubrel::platform::regload
