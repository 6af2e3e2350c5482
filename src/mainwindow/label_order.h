// LabelOrder: the order in which the views show their labels, found for a whole batch at once.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace zubrel::mainwindow {

// Labels stand in alphabetical order without regard to case (simple case folding); labels equal
// but for case (possible only on a registry made elsewhere) by their exact text. Each label is
// folded once into one block of text; the sort compares eight folded units packed in two numbers
// at a time, the first eight, then the next eight of labels still alike, and so on, so that a
// batch of 100,000 sorts in a moment.
class LabelOrder {
  public:
    void Reserve(std::size_t count);
    // Adds a label; its number is the count of labels added before it.
    void Add(const QString& label);
    // The label numbers in display order.
    std::vector<std::uint32_t> Sorted() const;

  private:
    static constexpr std::size_t kUnitsPerWord = 4;
    static constexpr std::size_t kKeyUnits = 2 * kUnitsPerWord;
    struct Entry {
        std::uint64_t key[2];  // eight folded units, from where the sort has reached
        std::uint32_t offset;  // of the folded label in m_folded
        std::uint32_t length;
        std::uint32_t label;
    };

    void PackKey(Entry& entry, std::size_t depth) const;
    void SortRange(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last,
                   std::size_t depth) const;
    QStringView FoldedText(const Entry& entry) const;

    std::vector<QString> m_labels;
    std::vector<QChar> m_folded;
    std::vector<Entry> m_entries;
};

}  // namespace zubrel::mainwindow
