// The image's chunked storage: stretches never span chunks, and truncating to a mark gives back
// exactly the store as it was then.
#include "platform/registry/chunked_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zubrel::platform::registry {
namespace {

using Store = ChunkedStore<char, 4>;  // chunks of 16 items

std::string_view Read(const Store& store, std::uint64_t at, std::size_t count) {
    return std::string_view(store.At(at, count), count);
}

std::uint64_t Append(Store& store, std::string_view text) {
    return store.Append(std::span<const char>(text.data(), text.size()));
}

TEST(ChunkedStoreTest, StretchesThatDoNotFitStartANewChunkAndAllStayReadable) {
    Store store;
    struct Piece {
        std::string text;
        std::uint64_t at;
    };
    std::vector<Piece> pieces;
    for (const std::string_view text :
         {"abcdefghij", "klmnopq", "rs", "0123456789abcdef", "", "t"}) {
        pieces.push_back({std::string(text), Append(store, text)});
    }
    // "klmnopq" does not fit beside the first ten; a whole chunk's worth takes one of its own.
    EXPECT_EQ(pieces[0].at, 0u);
    EXPECT_EQ(pieces[1].at, 16u);
    EXPECT_EQ(pieces[2].at, 23u);
    EXPECT_EQ(pieces[3].at, 32u);
    EXPECT_EQ(pieces[5].at, 48u);
    for (const Piece& piece : pieces) {
        EXPECT_EQ(Read(store, piece.at, piece.text.size()), piece.text);
    }
}

TEST(ChunkedStoreTest, TruncateToAMarkDropsWhatCameLaterAndAppendsGoOnFromThere) {
    for (const std::size_t before : {0u, 5u, 16u}) {
        SCOPED_TRACE(before);
        Store store;
        Append(store, std::string(before, 'x'));
        const std::uint64_t mark = store.End();
        Append(store, "later, over");
        Append(store, " two chunks");
        Append(store, "0123456789");
        store.Truncate(mark);
        EXPECT_EQ(store.End(), mark);
        const std::uint64_t at = Append(store, "yz");
        EXPECT_EQ(at, mark);
        EXPECT_EQ(Read(store, at, 2), "yz");
        if (before > 0) {
            EXPECT_EQ(Read(store, 0, before), std::string(before, 'x'));
        }
    }
}

TEST(ChunkedStoreTest, AChunkTruncatedAwayIsTheNextOneFilled) {
    for (const std::size_t before : {0u, 5u, 16u}) {
        SCOPED_TRACE(before);
        Store store;
        Append(store, std::string(before, 'x'));
        const std::uint64_t mark = store.End();
        const std::uint64_t first = Append(store, "0123456789abcdef");
        const char* chunk = store.At(first, 16);
        store.Truncate(mark);
        // A block of a chunk's size taken meanwhile would be the freed chunk, were it freed.
        const auto meanwhile = std::make_unique<char[]>(16);
        const std::uint64_t again = Append(store, "0123456789ABCDEF");
        EXPECT_NE(meanwhile.get(), chunk);
        EXPECT_EQ(again, first);
        EXPECT_EQ(store.At(again, 16), chunk);
        EXPECT_EQ(Read(store, again, 16), "0123456789ABCDEF");
    }
}

}  // namespace
}  // namespace zubrel::platform::registry
