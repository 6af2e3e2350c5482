// LabelOrder: folded labels sorted by a packed prefix first.
#include "mainwindow/label_order.h"

#include <QStringView>
#include <algorithm>

namespace zubrel::mainwindow {

void LabelOrder::Reserve(std::size_t count) {
    m_labels.reserve(count);
    m_entries.reserve(count);
}

void LabelOrder::Add(const QString& label) {
    const std::size_t offset = m_folded.size();
    // ASCII folds by lowering A to Z; most labels are ASCII and so are folded without a copy.
    const bool ascii =
        std::all_of(label.begin(), label.end(), [](QChar unit) { return unit.unicode() < 0x80; });
    if (ascii) {
        for (const QChar unit : label) {
            const char16_t code = unit.unicode();
            m_folded.push_back(QChar(code >= u'A' && code <= u'Z' ? code + (u'a' - u'A') : code));
        }
    } else {
        const QString folded = label.toCaseFolded();
        m_folded.insert(m_folded.end(), folded.begin(), folded.end());
    }
    const std::size_t length = m_folded.size() - offset;
    // A unit past the end counts as 0, below every unit, as a shorter text sorts first; so
    // comparing prefixes never contradicts comparing the whole texts.
    Entry entry{{0, 0},
                static_cast<std::uint32_t>(offset),
                static_cast<std::uint32_t>(length),
                static_cast<std::uint32_t>(m_labels.size())};
    for (std::size_t unit = 0; unit < 2 * kUnitsPerWord; ++unit) {
        std::uint64_t& word = entry.prefix[unit / kUnitsPerWord];
        word = word << 16 | (unit < length ? m_folded[offset + unit].unicode() : 0u);
    }
    m_entries.push_back(entry);
    m_labels.push_back(label);
}

std::vector<std::uint32_t> LabelOrder::Sorted() const {
    std::vector<Entry> entries = m_entries;
    const auto foldedText = [this](const Entry& entry) {
        return QStringView(m_folded.data() + entry.offset, static_cast<qsizetype>(entry.length));
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix[0] != b.prefix[0]) {
            return a.prefix[0] < b.prefix[0];
        }
        if (a.prefix[1] != b.prefix[1]) {
            return a.prefix[1] < b.prefix[1];
        }
        const int folded = foldedText(a).compare(foldedText(b));
        if (folded != 0) {
            return folded < 0;
        }
        const int exact = m_labels[a.label].compare(m_labels[b.label]);
        return exact != 0 ? exact < 0 : a.label < b.label;
    });
    std::vector<std::uint32_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        order.push_back(entry.label);
    }
    return order;
}

}  // namespace zubrel::mainwindow
