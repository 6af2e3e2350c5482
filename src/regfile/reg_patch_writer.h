// RegPatchWriter: the differences of two registries as a .reg file that turns A into B.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/byte_sink.h"
#include "regfile/export_format.h"
#include "regfile/reg_writer.h"
#include "regfile/registry_diff.h"

namespace zubrel::regfile {

using platform::files::ByteSink;

// Writes, in any of the four flavours: "[-KEY]" for a key only in A; "[KEY]" with the values
// new or changed in B, and "name"=- for each value only in A. A value whose name changed only in
// letter case is deleted and written again; a key so is deleted and written again whole. Nothing
// at all, not even the flavour's beginning, when nothing differs, and nothing when a difference
// is refused: the file is written at the end.
//
// Order: what the patch creates lists after import as in B, ahead of the items A already had,
// which keep their order. The loader makes the keys and values a file names in file order,
// ahead of the existing ones, before it runs the deletions in turn; what a deletion removed and
// a later line names again is made in turn then, the newest listing first. So the "[-KEY]"
// lines come first and the other sections follow with new items in B's order, except where an
// item is made again: a respelled key's whole subtree, and in the list of a respelled key or
// value every new item too (deleted first, though A lacks it), come in the reverse of B's order.
//
// The file is exact: loaded into A (the RegEdit4 flavour with the loader's literal reading, as
// it is written) it gives B. Data that the flavour's own form of its type cannot carry exactly
// is written as hex(N): with its own type: a text whose bytes do not end in its only NUL, a
// REG_DWORD of other than four bytes, a list that the multi_sz: form would change, and every
// type without a form of its own (REG_NONE, REG_LINK, type 11, ...). Value names are always
// quoted, "Default" too, so that the file means the same with or without the loader's
// default-is-unnamed reading. A name the flavour cannot write (a key name with a line break; in
// the 8-bit flavours a character outside the code page; in RegEdit4 a quote that would end the
// name early) fails the write with ERROR_INVALID_PARAMETER and a reason naming the item.
class RegPatchWriter final : public DiffSink {
  public:
    RegPatchWriter(ByteSink& sink, ExportFormat format);

    platform::Status KeyRemoved(std::u16string_view keyPath,
                                const RemovedSubtree& subtree) override;
    platform::Status KeyDiffers(std::u16string_view keyPath, KeyChange change,
                                std::uint32_t position,
                                std::span<const ValueDifference> values) override;
    platform::Status End() override;
    std::string Reason() const override { return m_reason; }

  private:
    static constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);

    // A value the patch creates: its quoted name with "=", its data text.
    struct Created {
        std::uint32_t position;
        std::u16string name;
        std::u16string data;
        bool respelled;
    };
    // One "[KEY]" of the patch, with the sections of the keys below it.
    struct Section {
        std::u16string path;
        KeyChange change = KeyChange::Changed;
        std::size_t above = kNoSection;  // the nearest section of a key above it
        std::uint32_t position = 0;
        std::u16string lines;  // the header, then the deleted and changed values
        std::vector<Created> created;
        bool respelled = false;  // a value of it is made again
        bool madeAgain = false;  // deleted first, then written whole
        std::vector<std::size_t> below;
    };

    platform::Status Refused();
    platform::Status Written(platform::Status status);
    void MarkMadeAgain();
    void Emit(std::size_t section, bool inTurn);
    void Order(std::vector<std::size_t>& sections, bool inTurn) const;

    RegWriter m_writer;
    std::u16string m_removals;
    std::vector<Section> m_sections;
    std::vector<std::size_t> m_top;   // sections with none above them
    std::vector<std::size_t> m_open;  // the section last written and those above it
    std::u16string m_text;
    std::string m_reason;
};

}  // namespace zubrel::regfile
