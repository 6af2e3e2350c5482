// ClipboardValueRecord: one registry value as it travels on the clipboard under the private
// format, a fixed little-endian block of 4624 bytes. No Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zubrel::mainwindow {

class ClipboardValueRecord {
  public:
    // name: 260 UTF-16 units with the NUL, the units after it zero.
    static constexpr std::size_t kNameOffset = 0;
    static constexpr std::size_t kNameUnits = 260;
    // type: the ValueType, 32 bits.
    static constexpr std::size_t kTypeOffset = 520;
    // data: the first `size` bytes are the value's, the rest zero.
    static constexpr std::size_t kDataOffset = 524;
    static constexpr std::size_t kDataCapacity = 4096;
    // size: the count of data bytes, 32 bits, at most 4096.
    static constexpr std::size_t kSizeOffset = 4620;
    static constexpr std::size_t kBytes = 4624;

    // Zero-filled: the unnamed REG_NONE value without data.
    ClipboardValueRecord() = default;

    // A name of at most 259 units and at most 4096 bytes of data; nothing otherwise.
    static std::optional<ClipboardValueRecord> Make(std::u16string_view name, std::uint32_t type,
                                                    std::span<const std::uint8_t> data);

    // A block another program placed: taken only when it is exactly 4624 bytes long, its size
    // is at most 4096 and its name ends with a NUL within its 260 units; nothing otherwise.
    static std::optional<ClipboardValueRecord> FromBytes(std::span<const std::uint8_t> bytes);

    // The units before the name's NUL.
    std::u16string Name() const;
    std::uint32_t Type() const;
    std::uint32_t Size() const;
    // The first Size() bytes of the data.
    std::span<const std::uint8_t> Data() const;

    std::span<const std::uint8_t, kBytes> Bytes() const { return m_bytes; }

  private:
    std::array<std::uint8_t, kBytes> m_bytes{};
};

}  // namespace zubrel::mainwindow
