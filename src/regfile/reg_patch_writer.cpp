// RegPatchWriter: sections of a .reg file that turn one registry into another, written exactly.
#include "regfile/reg_patch_writer.h"

#include <algorithm>
#include <optional>

namespace zubrel::regfile {

using platform::ERROR_SUCCESS;
using platform::Status;

// Differences are gathered in memory while the registry walk reports them, and End turns them into
// text. KeyRemoved adds deletion lines to m_removals; KeyDiffers builds one Section per key and
// links it by index into a tree, with m_top holding the roots and m_open the path to the latest
// section. End then marks what is made again, orders each list of siblings and emits the tree from
// the top down. Emit empties the sections as it goes, so End has to be the last call.
RegPatchWriter::RegPatchWriter(ByteSink& sink, ExportFormat format)
    : m_writer(sink, format, RegForm::Exact) {}

// The subtree goes unused because one "[-KEY]" line takes everything below the key with it.
Status RegPatchWriter::KeyRemoved(std::u16string_view keyPath, const RemovedSubtree&) {
    if (!m_writer.CanNameKey(keyPath)) {
        return Refused();
    }
    RegWriter::AppendKeyLine(m_removals, keyPath, true);
    m_removals.append(RegWriter::kLineEnd);
    return ERROR_SUCCESS;
}

Status RegPatchWriter::KeyDiffers(std::u16string_view keyPath, KeyChange change,
                                  std::uint32_t position, std::span<const ValueDifference> values) {
    if (!m_writer.CanNameKey(keyPath)) {
        return Refused();
    }
    // Built as a local and stored only at the end, so a refusal at a later value leaves
    // m_sections, m_top and m_open as they were.
    Section section;
    section.path.assign(keyPath);
    section.change = change;
    section.position = position;
    RegWriter::AppendKeyLine(section.lines, keyPath, false);
    for (const ValueDifference& value : values) {
        std::optional<std::u16string> name = m_writer.ExactName(keyPath, value.name);
        if (!name) {
            return Refused();
        }
        if (value.change == ValueChange::Removed) {
            section.lines.append(*name).append(u"-").append(RegWriter::kLineEnd);
            continue;
        }
        std::optional<std::u16string> data =
            m_writer.ExactData(keyPath, value.name, value.type, value.data);
        if (!data) {
            return Refused();
        }
        if (value.change == ValueChange::Changed) {
            // A changed value is already in A and keeps its place there, so it goes straight into
            // the lines and is never sorted. Only added and respelled values reach `created`.
            section.lines.append(*name).append(*data).append(RegWriter::kLineEnd);
            continue;
        }
        const bool respelled = value.change == ValueChange::Respelled;
        section.respelled = section.respelled || respelled;
        section.created.push_back({value.position, std::move(*name), std::move(*data), respelled});
    }
    // The walk is depth-first: the open sections above this key are its ancestors.
    while (!m_open.empty()) {
        const std::u16string_view above = m_sections[m_open.back()].path;
        // The backslash test keeps K\Bc from passing as a child of K\B; the size test comes first
        // so that the index stays in range.
        if (keyPath.size() > above.size() && keyPath.starts_with(above) &&
            keyPath[above.size()] == u'\\') {
            break;
        }
        m_open.pop_back();
    }
    if (!m_open.empty()) {
        section.above = m_open.back();
    }
    (m_open.empty() ? m_top : m_sections[m_open.back()].below).push_back(m_sections.size());
    // The same index as was just linked above: the slot the section takes in the push_back that
    // follows.
    m_open.push_back(m_sections.size());
    m_sections.push_back(std::move(section));
    return ERROR_SUCCESS;
}

Status RegPatchWriter::End() {
    // Has to run before the removals are written, since it appends to them, and before Order,
    // which reads madeAgain.
    MarkMadeAgain();
    m_writer.Begin();
    m_writer.Text(m_removals);
    Order(m_top, false);
    for (const std::size_t section : m_top) {
        Emit(section, false);
    }
    return Written(m_writer.Flush());
}

// A respelled key is made again; so is every new key beside it, so that all of that list's
// new keys are made in turn, in one order.
void RegPatchWriter::MarkMadeAgain() {
    const auto parentOf = [](std::u16string_view path) {
        return path.substr(0, path.rfind(u'\\'));
    };
    std::vector<std::u16string_view> lists;
    for (Section& section : m_sections) {
        if (section.change == KeyChange::Respelled) {
            section.madeAgain = true;
            lists.push_back(parentOf(section.path));
        }
    }
    if (lists.empty()) {
        return;
    }
    std::sort(lists.begin(), lists.end());
    // A second pass, because a new key may come earlier in the walk than the respelled sibling
    // that affects it.
    for (Section& section : m_sections) {
        // Only the top key of a new subtree: the keys below it come with it.
        const bool newTop =
            section.change == KeyChange::Added &&
            (section.above == kNoSection || m_sections[section.above].change == KeyChange::Changed);
        if (newTop && std::binary_search(lists.begin(), lists.end(), parentOf(section.path))) {
            section.madeAgain = true;
            RegWriter::AppendKeyLine(m_removals, section.path, true);
            m_removals.append(RegWriter::kLineEnd);
        }
    }
}

// Siblings by where B lists them: first those made before the deletions run, in B's order,
// then those made in turn, in reverse. Sections below different keys have no order between
// them.
void RegPatchWriter::Order(std::vector<std::size_t>& sections, bool inTurn) const {
    const auto key = [&](std::size_t index) {
        const Section& section = m_sections[index];
        const bool late = inTurn || section.madeAgain;
        // False sorts before true, so early sections lead. With positions 0 to 3 where 1 and 3 are
        // made again, the order is 0, 2, 3, 1. Widening before the minus sign keeps the unsigned
        // position from wrapping.
        return std::pair<bool, std::int64_t>(
            late, late ? -std::int64_t{section.position} : std::int64_t{section.position});
    };
    std::stable_sort(sections.begin(), sections.end(),
                     [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
}

void RegPatchWriter::Emit(std::size_t index, bool inTurn) {
    Section& section = m_sections[index];
    inTurn = inTurn || section.madeAgain;
    m_text.assign(section.lines);
    const bool reversed = inTurn || section.respelled;
    std::stable_sort(section.created.begin(), section.created.end(),
                     [&](const Created& x, const Created& y) {
                         return reversed ? x.position > y.position : x.position < y.position;
                     });
    for (const Created& value : section.created) {
        // One respelled value makes every new value of its key be deleted first too: new a,
        // respelled B and new c at positions 0, 1, 2 come out as c, B, a, each after its own
        // deletion line. Where the whole key is made in turn, only the respelled value needs that
        // line.
        if (value.respelled || (!inTurn && section.respelled)) {
            m_text.append(value.name).append(u"-").append(RegWriter::kLineEnd);
        }
        m_text.append(value.name).append(value.data).append(RegWriter::kLineEnd);
    }
    m_text.append(RegWriter::kLineEnd);
    m_writer.Text(m_text);
    // The children are moved out before the reset frees this section's text. m_text is already
    // written, so the recursion may reuse it.
    std::vector<std::size_t> below = std::move(section.below);
    section = Section();
    Order(below, inTurn);
    for (const std::size_t each : below) {
        Emit(each, inTurn);
    }
}

Status RegPatchWriter::Refused() {
    m_reason = m_writer.Reason();
    return platform::ERROR_INVALID_PARAMETER;
}

Status RegPatchWriter::Written(Status status) {
    // A reason already recorded, such as a refusal's, is kept over the general one.
    if (status != ERROR_SUCCESS && m_reason.empty()) {
        m_reason = std::string("cannot write the patch: ") + platform::StatusText(status);
    }
    return status;
}

}  // namespace zubrel::regfile
