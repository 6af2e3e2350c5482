// The clipboard's value record: its fields at their offsets, and the checks on a block from
// outside.
#include "mainwindow/clipboard_value_record.h"

#include <algorithm>
#include <vector>

#include "registry/value_data.h"

namespace zubrel::mainwindow {

namespace {

// Builds and reads a fixed block of bytes that holds one registry value. Make and FromBytes are
// the two checked ways in, one from separate parts and one from a foreign block, and both give
// nothing when a limit is broken. The accessors decode the fields from the stored bytes on every
// call, so no second copy can disagree with them.
std::span<const std::uint8_t> NameField(std::span<const std::uint8_t> bytes) {
    return bytes.subspan(ClipboardValueRecord::kNameOffset, ClipboardValueRecord::kNameUnits * 2);
}

std::uint32_t SizeField(std::span<const std::uint8_t> bytes) {
    return registry::DwordOf(bytes.subspan(ClipboardValueRecord::kSizeOffset, 4));
}

bool NameHasNul(std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> name = NameField(bytes);
    for (std::size_t unit = 0; unit < ClipboardValueRecord::kNameUnits; ++unit) {
        if (registry::UnitAt(name, unit) == u'\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<ClipboardValueRecord> ClipboardValueRecord::Make(std::u16string_view name,
                                                               std::uint32_t type,
                                                               std::span<const std::uint8_t> data) {
    // The name must leave a unit for its NUL: 259 units pass and 260 do not, while exactly 4096
    // data bytes still fit.
    if (name.size() >= kNameUnits || data.size() > kDataCapacity) {
        return std::nullopt;
    }
    ClipboardValueRecord record;
    const std::vector<std::uint8_t> nameBytes = registry::TextBytes(name);
    // The bytes include the NUL, so 259 units take 520 bytes and end just where the type begins.
    std::ranges::copy(nameBytes, record.m_bytes.begin() + kNameOffset);
    std::ranges::copy(registry::DwordBytes(type), record.m_bytes.begin() + kTypeOffset);
    std::ranges::copy(data, record.m_bytes.begin() + kDataOffset);
    std::ranges::copy(registry::DwordBytes(static_cast<std::uint32_t>(data.size())),
                      record.m_bytes.begin() + kSizeOffset);
    return record;
}

std::optional<ClipboardValueRecord> ClipboardValueRecord::FromBytes(
    std::span<const std::uint8_t> bytes) {
    // The length test must come first: the other two cut fields at fixed offsets, which a shorter
    // block would not contain.
    if (bytes.size() != kBytes || SizeField(bytes) > kDataCapacity || !NameHasNul(bytes)) {
        return std::nullopt;
    }
    ClipboardValueRecord record;
    std::ranges::copy(bytes, record.m_bytes.begin());
    return record;
}

std::u16string ClipboardValueRecord::Name() const {
    return registry::TextOf(NameField(m_bytes));
}

std::uint32_t ClipboardValueRecord::Type() const {
    return registry::DwordOf(std::span(m_bytes).subspan(kTypeOffset, 4));
}

std::uint32_t ClipboardValueRecord::Size() const {
    return SizeField(m_bytes);
}

std::span<const std::uint8_t> ClipboardValueRecord::Data() const {
    // The cap keeps the span inside the data field, which ends at 524 + 4096 = 4620, where the
    // size field starts.
    return std::span(m_bytes).subspan(kDataOffset, std::min<std::size_t>(Size(), kDataCapacity));
}

}  // namespace zubrel::mainwindow
