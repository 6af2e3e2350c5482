// Clipboard formats as MIME types on QClipboard.
#include "platform/clipboard/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace zubrel::platform::clipboard {

namespace {

// Registered formats get ids from 0xC000 up, as on the device.
constexpr FormatId kFirstRegistered = 0xC000;

// A name's position here is its id less kFirstRegistered, so names may only be appended; removing
// or reordering them would change the meaning of ids already given out.
std::vector<QString>& RegisteredNames() {
    static std::vector<QString> names;
    return names;
}

// Characters outside a MIME subtype's token set become "-"; the name is lower-cased because MIME
// types compare without case.
QString MimeTypeForName(const QString& name) {
    // For example, "My Format" ends in "my-format".
    QString subtype;
    for (QChar c : name.toLower()) {
        const bool token = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                           c == u'-' || c == u'+' || c == u'_';
        subtype += token ? c : QChar(u'-');
    }
    return QStringLiteral("application/x-zubrel-clipboard-") + subtype;
}

// Reads up to the first NUL, or to the end if there is none. Halving the size drops an odd last
// byte.
QString TextOf(const QByteArray& unicodeText) {
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(unicodeText.constData()),
                                      unicodeText.size() / 2);
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QByteArray UnicodeTextOf(const QString& text) {
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // Two zero bytes make one UTF-16 NUL, so "ab" becomes 6 bytes.
    bytes.append(2, '\0');
    return bytes;
}

}  // namespace

FormatId RegisterFormat(std::u16string_view name) {
    if (name.empty()) {
        return 0;
    }
    const QString key = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
    std::vector<QString>& names = RegisteredNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Compared without case because the MIME type is lower-cased: "Abc" and "ABC" would travel
        // as the same type and so must share an id.
        if (names[i].compare(key, Qt::CaseInsensitive) == 0) {
            return kFirstRegistered + static_cast<FormatId>(i);
        }
    }
    names.push_back(key);
    // The first name gets 0xC000, the second 0xC001.
    return kFirstRegistered + static_cast<FormatId>(names.size() - 1);
}

QString MimeTypeOf(FormatId format) {
    if (format == kUnicodeText) {
        return QStringLiteral("text/plain");
    }
    const std::vector<QString>& names = RegisteredNames();
    if (format < kFirstRegistered || format - kFirstRegistered >= names.size()) {
        return {};
    }
    return MimeTypeForName(names[format - kFirstRegistered]);
}

bool SetContents(const std::vector<std::pair<FormatId, QByteArray>>& pieces) {
    // The pieces are gathered here first, so an unknown format id makes the function return false
    // with the clipboard still unchanged and the gathered data freed.
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [format, data] : pieces) {
        if (format == kUnicodeText) {
            // Text goes through setText, without its NUL, so that other programs see ordinary
            // plain text.
            mime->setText(TextOf(data));
            continue;
        }
        const QString type = MimeTypeOf(format);
        if (type.isEmpty()) {
            return false;
        }
        mime->setData(type, data);
    }
    // The clipboard takes ownership of the object, hence release().
    QGuiApplication::clipboard()->setMimeData(mime.release());
    return true;
}

bool IsAvailable(FormatId format) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr) {
        return false;
    }
    if (format == kUnicodeText) {
        return mime->hasText();
    }
    const QString type = MimeTypeOf(format);
    return !type.isEmpty() && mime->hasFormat(type);
}

std::optional<QByteArray> Data(FormatId format) {
    if (!IsAvailable(format)) {
        return std::nullopt;
    }
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (format == kUnicodeText) {
        // Rebuilds the terminated form that SetContents stripped, so callers get UTF-16 bytes with
        // a NUL whichever program placed the text.
        return UnicodeTextOf(mime->text());
    }
    return mime->data(MimeTypeOf(format));
}

FormatWatch::FormatWatch(FormatId format, QObject* parent) : QObject(parent), m_format(format) {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
            [this](QClipboard::Mode mode) {
                // QClipboard also reports changes of the mouse selection and the find buffer,
                // which IsAvailable does not look at.
                if (mode == QClipboard::Clipboard) {
                    Check();
                }
            });
    // The starting state is set without a signal; a listener has to ask Present() for it once.
    m_present = IsAvailable(m_format);
}

void FormatWatch::Check() {
    const bool present = IsAvailable(m_format);
    // Only a change of presence is signalled: new contents that still hold the format emit
    // nothing.
    if (present != m_present) {
        // Stored before the signal, so that a slot calling Present() sees the new state.
        m_present = present;
        emit presenceChanged(present);
    }
}

}  // namespace zubrel::platform::clipboard
