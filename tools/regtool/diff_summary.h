// The differences of two registries for a person to read: one line per key that differs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/byte_sink.h"
#include "regfile/registry_diff.h"

namespace zubrel::regtool {

// What all the lines add up to. A removed key counts with every key and value below it.
struct DiffTotals {
    std::uint64_t keysAdded = 0;
    std::uint64_t keysRemoved = 0;
    std::uint64_t keysChanged = 0;
    std::uint64_t valuesAdded = 0;
    std::uint64_t valuesChanged = 0;
    std::uint64_t valuesRemoved = 0;
};

// Lines, in the walk's order (keys depth-first, siblings sorted by name):
//   added   [HKEY_LOCAL_MACHINE\Software\New]  values: 2 added, 0 changed, 0 removed
//   changed [HKEY_LOCAL_MACHINE\Software\Apps]  values: 1 added, 3 changed, 1 removed
//   removed [HKEY_LOCAL_MACHINE\Software\Old]  subkeys: 4, values: 9
// (a removed key's line counts what goes with it: every key below it, every value of them).
// A value whose name changed only in letter case counts as changed; a key so shows as removed
// under its old spelling and added under its new one.
// Key names show as query shows them (control characters as %XX).
class DiffSummary final : public regfile::DiffSink {
  public:
    explicit DiffSummary(platform::files::ByteSink& out) : m_out(out) {}

    platform::Status KeyRemoved(std::u16string_view keyPath,
                                const regfile::RemovedSubtree& subtree) override;
    platform::Status KeyDiffers(std::u16string_view keyPath, regfile::KeyChange change,
                                std::uint32_t position,
                                std::span<const regfile::ValueDifference> values) override;
    std::string Reason() const override { return m_reason; }

    const DiffTotals& Totals() const { return m_totals; }

  private:
    platform::Status Write(const std::string& line);

    platform::files::ByteSink& m_out;
    DiffTotals m_totals;
    std::string m_reason;
};

}  // namespace zubrel::regtool
