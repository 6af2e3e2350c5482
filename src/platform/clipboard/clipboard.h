// The device clipboard on the desktop clipboard: Unicode text and formats registered by name.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace zubrel::platform::clipboard {

using FormatId = std::uint32_t;

// The standard Unicode text format; its data is UTF-16LE text with a terminating NUL.
inline constexpr FormatId kUnicodeText = 13;

// Registers a private format by name: the same name gives the same id for the whole run. The
// format travels as a MIME type derived from the name, so every program registering the same
// name shares it. 0 for an empty name.
FormatId RegisterFormat(std::u16string_view name);

// The MIME type a format travels as; empty for an id never given out.
QString MimeTypeOf(FormatId format);

// Replaces the whole clipboard with these pieces, one per format, at once.
bool SetContents(const std::vector<std::pair<FormatId, QByteArray>>& pieces);

bool IsAvailable(FormatId format);

// The data of one format as it was placed, or nothing when the clipboard holds no such format.
std::optional<QByteArray> Data(FormatId format);

}  // namespace zubrel::platform::clipboard
