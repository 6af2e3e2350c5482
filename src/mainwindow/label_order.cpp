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
    const QString folded = label.toCaseFolded();
    // A unit past the end counts as 0, below every unit, as a shorter text sorts first; so
    // comparing prefixes never contradicts comparing the whole texts.
    std::uint64_t prefix = 0;
    for (qsizetype unit = 0; unit < 4; ++unit) {
        prefix = prefix << 16 | (unit < folded.size() ? folded[unit].unicode() : 0u);
    }
    m_entries.push_back({prefix, static_cast<std::uint32_t>(m_folded.size()),
                         static_cast<std::uint32_t>(folded.size()),
                         static_cast<std::uint32_t>(m_labels.size())});
    m_folded.insert(m_folded.end(), folded.begin(), folded.end());
    m_labels.push_back(label);
}

std::vector<std::uint32_t> LabelOrder::Sorted() const {
    std::vector<Entry> entries = m_entries;
    const auto foldedText = [this](const Entry& entry) {
        return QStringView(m_folded.data() + entry.offset, static_cast<qsizetype>(entry.length));
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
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
