// LabelOrder sorts as comparing each pair without regard to case, then by exact text, would.
#include "mainwindow/label_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace zubrel::mainwindow {
namespace {

// The reference order. Case folding decides first, and plain UTF-16 unit order settles what
// folding leaves equal: "ALPHA" and "Alpha" fold alike, then 'L' (0x4C) against 'l' (0x6C) puts
// "ALPHA" first.
bool PairwiseLess(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

// Sorted() hands back indexes that count labels in the order of the Add calls, so the labels must
// be added in the order of the vector for labels[index] to find the right text.
std::vector<QString> InOrder(const std::vector<QString>& labels) {
    LabelOrder order;
    order.Reserve(labels.size());
    for (const QString& label : labels) {
        order.Add(label);
    }
    std::vector<QString> sorted;
    for (const std::uint32_t index : order.Sorted()) {
        sorted.push_back(labels[index]);
    }
    return sorted;
}

TEST(LabelOrderTest, SortsLikePairwiseComparison) {
    // Case pairs, letters that fold to another letter, units past the packed prefix, NUL units,
    // surrogate pairs and units above them, prefixes of one another.
    const std::vector<char32_t> pool = {
        u'a',   u'A',  u'b',    u'Z',    u'_',    u'[',    u'~',   0,      0xDF,  0x1E9E,
        0x130,  0x131, u'i',    u'I',    0x3C2,   0x3C3,   0x3A3,  0x17F,  u's',  u'S',
        0x212A, u'k',  0x10400, 0x10428, 0x1E900, 0x1E922, 0xE000, 0xFF21, 0xFF41};
    // The fixed seed makes the sequence the same on each run, so the round number in a failure is
    // enough to find the labels again.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<QString> labels;
        for (int item = 0; item < 50; ++item) {
            QString label;
            // Lengths run from 0 to 6 code points, so empty labels and duplicates turn up among
            // the 50.
            const int length = static_cast<int>(random() % 7);
            for (int unit = 0; unit < length; ++unit) {
                const char32_t code = pool[random() % pool.size()];
                // The explicit count of 1 lets the zero entry become a real NUL unit instead of
                // ending the text. Entries above 0xFFFF add two units, a surrogate pair.
                label += QString::fromUcs4(&code, 1);
            }
            labels.push_back(label);
        }
        std::vector<QString> expected = labels;
        std::stable_sort(expected.begin(), expected.end(), PairwiseLess);
        ASSERT_EQ(InOrder(labels), expected) << "round " << round;
    }
}

// Labels alike for many units, past several packed keys, with the NUL unit among the tails.
TEST(LabelOrderTest, LongSharedStartsSortLikePairwiseComparison) {
    // The NUL goes in as a QChar, so it counts as a unit of the pool, which has 7.
    const QString pool = QStringLiteral("aAbB") + QChar(0) + QChar(0xDF) + QChar(0x1E9E);
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
        std::vector<QString> labels;
        for (int item = 0; item < 60; ++item) {
            // The remainder is 0 to 22 and the text has 22 units, so a label may take none of it,
            // a part or the whole. With a tail of up to 11 units the longest label has 33.
            QString label = QStringLiteral("SharedStartOfTheLabels").left(random() % 23);
            const int tail = static_cast<int>(random() % 12);
            for (int unit = 0; unit < tail; ++unit) {
                label += pool[static_cast<qsizetype>(random() % pool.size())];
            }
            labels.push_back(label);
        }
        std::vector<QString> expected = labels;
        std::stable_sort(expected.begin(), expected.end(), PairwiseLess);
        ASSERT_EQ(InOrder(labels), expected) << "round " << round;
    }
}

TEST(LabelOrderTest, EqualLabelsKeepTheirOrderAndCaseDecidesTies) {
    const std::vector<QString> labels = {QStringLiteral("beta"), QStringLiteral("Alpha"),
                                         QStringLiteral("ALPHA"), QStringLiteral("alpha"),
                                         QStringLiteral("Alphabet")};
    // The three spellings of "alpha" fold alike and are ordered by unit value: 'L' before 'l',
    // then 'A' before 'a'. "Alphabet" follows them because it is longer once folded, whatever its
    // case.
    const std::vector<QString> expected = {QStringLiteral("ALPHA"), QStringLiteral("Alpha"),
                                           QStringLiteral("alpha"), QStringLiteral("Alphabet"),
                                           QStringLiteral("beta")};
    EXPECT_EQ(InOrder(labels), expected);
    EXPECT_TRUE(InOrder({}).empty());
}

}  // namespace
}  // namespace zubrel::mainwindow
