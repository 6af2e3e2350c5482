// RegPatchWriter: the differences of two registries as a .reg file that turns A into B.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/byte_sink.h"
#include "regfile/export_format.h"
#include "regfile/registry_diff.h"

namespace zubrel::regfile {

using platform::files::ByteSink;

// Writes, in any of the four flavours: "[-KEY]" for a key only in A; "[KEY]" with the values
// new or changed in B, and "name"=- for each value only in A. Nothing at all, not even the
// flavour's beginning, when nothing differs.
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
                                std::span<const ValueDifference> values) override;
    std::string Reason() const override { return m_reason; }

  private:
    platform::Status Header(std::u16string_view keyPath, bool removed);
    platform::Status Flush();
    platform::Status Refuse(std::u16string_view keyPath,
                            std::optional<std::u16string_view> valueName, std::string_view why);

    ByteSink& m_sink;
    ExportFormat m_format;
    unsigned m_codePage;
    bool m_begun = false;
    std::u16string m_text;  // the section being written
    std::string m_bytes;
    std::string m_reason;
};

}  // namespace zubrel::regfile
