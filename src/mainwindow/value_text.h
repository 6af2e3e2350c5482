// The one-line text and the icon that the value list shows for a value's data.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "registry/value_type.h"

namespace zubrel::mainwindow {

// Icons of bitmap 107.
enum class ValueIcon { Text = 0, Bytes = 1, Number = 2, List = 3, Expandable = 4, Blank = 5 };

// `data` holds the value's bytes as read (its size is the value's size); bytes beyond it count
// as zero, as in the list's zero-filled read buffer.
std::u16string ValueDataText(registry::ValueType type, std::span<const std::uint8_t> data);
ValueIcon ValueIconOf(registry::ValueType type);
// The row's data text: ValueDataText of the data as far as the 4096 bytes the system reads, and
// "…" after it when the value holds more.
std::u16string ValueRowText(registry::ValueType type, std::span<const std::uint8_t> data);

}  // namespace zubrel::mainwindow
