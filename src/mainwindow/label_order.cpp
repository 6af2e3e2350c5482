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
    Entry entry{{0, 0},
                static_cast<std::uint32_t>(offset),
                static_cast<std::uint32_t>(length),
                static_cast<std::uint32_t>(m_labels.size())};
    PackKey(entry, 0);
    m_entries.push_back(entry);
    m_labels.push_back(label);
}

// A unit past the end counts as 0, below every unit, as a shorter text sorts first; so comparing
// keys never contradicts comparing the whole texts.
void LabelOrder::PackKey(Entry& entry, std::size_t depth) const {
    for (std::size_t unit = 0; unit < kKeyUnits; ++unit) {
        std::uint64_t& word = entry.key[unit / kUnitsPerWord];
        const std::size_t at = depth + unit;
        word = word << 16 | (at < entry.length ? m_folded[entry.offset + at].unicode() : 0u);
    }
}

std::vector<std::uint32_t> LabelOrder::Sorted() const {
    std::vector<Entry> entries = m_entries;
    SortRange(entries.begin(), entries.end(), 0);
    std::vector<std::uint32_t> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        order.push_back(entry.label);
    }
    return order;
}

// The range's keys hold the folded units from `depth` on. It is sorted by key, then each run of
// equal keys by the next units, until the texts end; labels whose folded texts are alike in
// all their units (a NUL unit and the end look alike in a key) are put in order whole.
void LabelOrder::SortRange(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last,
                           std::size_t depth) const {
    const auto keyLess = [](const Entry& a, const Entry& b) {
        return a.key[0] != b.key[0] ? a.key[0] < b.key[0] : a.key[1] < b.key[1];
    };
    std::sort(first, last, keyLess);
    const std::size_t next = depth + kKeyUnits;
    while (first != last) {
        const auto run =
            std::find_if(first, last, [&](const Entry& entry) { return keyLess(*first, entry); });
        if (run - first > 1) {
            if (std::any_of(first, run, [&](const Entry& entry) { return entry.length > next; })) {
                for (auto entry = first; entry != run; ++entry) {
                    PackKey(*entry, next);
                }
                SortRange(first, run, next);
            } else {
                std::sort(first, run, [this](const Entry& a, const Entry& b) {
                    const int folded = FoldedText(a).compare(FoldedText(b));
                    if (folded != 0) {
                        return folded < 0;
                    }
                    const int exact = m_labels[a.label].compare(m_labels[b.label]);
                    return exact != 0 ? exact < 0 : a.label < b.label;
                });
            }
        }
        first = run;
    }
}

QStringView LabelOrder::FoldedText(const Entry& entry) const {
    return QStringView(m_folded.data() + entry.offset, static_cast<qsizetype>(entry.length));
}

}  // namespace zubrel::mainwindow
