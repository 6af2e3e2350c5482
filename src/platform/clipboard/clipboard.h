// The device clipboard on the desktop clipboard: Unicode text and formats registered by name.
#pragma once

#include <QByteArray>
#include <QObject>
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
// While another program owns the clipboard this asks that program and waits for its answer.
std::optional<QByteArray> Data(FormatId format);

// Whether the clipboard holds a format, looked at once each time the clipboard changes (a new
// owner, or new contents of ours) and remembered in between: asking costs nothing, even while
// another program owns the clipboard or has stopped answering.
class FormatWatch : public QObject {
    Q_OBJECT

  public:
    explicit FormatWatch(FormatId format, QObject* parent = nullptr);

    bool Present() const { return m_present; }

  signals:
    void presenceChanged(bool present);

  private:
    void Check();

    FormatId m_format;
    bool m_present = false;
};

}  // namespace zubrel::platform::clipboard
