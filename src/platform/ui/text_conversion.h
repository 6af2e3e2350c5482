// QString and the core's UTF-16 text: both hold UTF-16 units, so converting is a copy of them.
#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace zubrel::platform::ui {

inline QString ToQString(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString();
}

inline std::u16string ToU16String(QStringView text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

}  // namespace zubrel::platform::ui
