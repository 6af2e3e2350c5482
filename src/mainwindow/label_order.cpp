// LabelOrder: folded labels sorted by a packed prefix first.
#include "mainwindow/label_order.h"

#include <algorithm>

namespace zubrel::mainwindow {

void LabelOrder::Reserve(std::size_t count) {
    m_labels.reserve(count);
    m_folded.reserve(count);
    m_entries.reserve(count);
}

void LabelOrder::Add(const QString& label) {
    QString folded = label.toCaseFolded();
    // A unit past the end counts as 0, below every unit, as a shorter text sorts first; so
    // comparing prefixes never contradicts comparing the whole texts.
    std::uint64_t prefix = 0;
    for (qsizetype unit = 0; unit < 4; ++unit) {
        prefix = prefix << 16 | (unit < folded.size() ? folded[unit].unicode() : 0u);
    }
    m_entries.push_back({prefix, static_cast<std::uint32_t>(m_labels.size())});
    m_labels.push_back(label);
    m_folded.push_back(std::move(folded));
}

std::vector<std::uint32_t> LabelOrder::Sorted() const {
    std::vector<Entry> entries = m_entries;
    std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        const QString& first = m_folded[a.label];
        const QString& second = m_folded[b.label];
        if (first != second) {
            return first < second;
        }
        const QString& firstLabel = m_labels[a.label];
        const QString& secondLabel = m_labels[b.label];
        return firstLabel != secondLabel ? firstLabel < secondLabel : a.label < b.label;
    });
    std::vector<std::uint32_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        order.push_back(entry.label);
    }
    return order;
}

}  // namespace zubrel::mainwindow
