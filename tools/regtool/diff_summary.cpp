// The one-line-per-key summary of two registries' differences.
#include "diff_summary.h"

#include "output_lines.h"

namespace zubrel::regtool {

// The subtree's counts leave out the key itself, hence the 1 added to the total: a key with 4
// subkeys and 9 values adds 5 removed keys and 9 removed values, while its line says 4 and 9.
platform::Status DiffSummary::KeyRemoved(std::u16string_view keyPath,
                                         const regfile::RemovedSubtree& subtree) {
    m_totals.keysRemoved += 1 + subtree.subkeys;
    m_totals.valuesRemoved += subtree.values;
    return Write("removed " + KeyLine(keyPath) + "  subkeys: " + std::to_string(subtree.subkeys) +
                 ", values: " + std::to_string(subtree.values) + "\n");
}

platform::Status DiffSummary::KeyDiffers(std::u16string_view keyPath, regfile::KeyChange change,
                                         std::uint32_t,
                                         std::span<const regfile::ValueDifference> values) {
    std::uint64_t added = 0;
    std::uint64_t changed = 0;
    std::uint64_t removed = 0;
    for (const regfile::ValueDifference& value : values) {
        switch (value.change) {
            case regfile::ValueChange::Added:
                ++added;
                break;
            case regfile::ValueChange::Changed:
            case regfile::ValueChange::Respelled:
                ++changed;
                break;
            case regfile::ValueChange::Removed:
                ++removed;
                break;
        }
    }
    // Any change other than Changed makes the key a new one, for the totals as well as for the
    // line.
    const bool isNew = change != regfile::KeyChange::Changed;
    // The conditional yields the counter itself, not a copy, so the increment lands in m_totals.
    ++(isNew ? m_totals.keysAdded : m_totals.keysChanged);
    m_totals.valuesAdded += added;
    m_totals.valuesChanged += changed;
    m_totals.valuesRemoved += removed;
    // "added" is padded to the width of "changed " so that the key names line up.
    return Write((isNew ? "added   " : "changed ") + KeyLine(keyPath) +
                 "  values: " + std::to_string(added) + " added, " + std::to_string(changed) +
                 " changed, " + std::to_string(removed) + " removed\n");
}

// The totals are raised before this is called, so after a failed write they include the key whose
// line was lost.
platform::Status DiffSummary::Write(const std::string& line) {
    const platform::Status status = m_out.Write(line);
    if (status != platform::ERROR_SUCCESS) {
        m_reason = std::string("cannot write the summary: ") + platform::StatusText(status);
    }
    return status;
}

}  // namespace zubrel::regtool
