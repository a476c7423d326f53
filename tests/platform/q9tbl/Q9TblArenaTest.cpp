// The arena behind a table's rows and index nodes: every allocation is
// aligned, distinct and keeps its bytes while later ones come from new
// chunks, small and large alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/q9tbl/Q9TblArena.h"

namespace
{

TEST(TblArena, AllocationsAreAlignedDistinctAndKeepTheirBytes)
{
    q9tbl::Arena arena;
    struct Block
    {
        uint8_t* p;
        size_t n;
    };
    std::vector<Block> blocks;
    // Sizes that do not divide the chunks evenly, so allocations cross from
    // one chunk to the next; enough of them to reach the large chunks.
    const size_t sizes[] = {20, 1031, 44, 80 * 1024, 333, 7};
    size_t total = 0;
    for (int i = 0; total < (size_t{40} << 20); ++i)
    {
        const size_t n = sizes[i % 6];
        auto* p = static_cast<uint8_t*>(arena.Allocate(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, static_cast<int>(i & 0xFF), n);
        blocks.push_back(Block{p, n});
        total += n;
    }
    EXPECT_GE(arena.Reserved(), total);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const Block& b = blocks[i];
        for (size_t k = 0; k < b.n; k += 97)
            ASSERT_EQ(b.p[k], static_cast<uint8_t>(i & 0xFF)) << "block " << i;
        ASSERT_EQ(b.p[b.n - 1], static_cast<uint8_t>(i & 0xFF)) << "block " << i;
    }
}

TEST(TblArena, AllocationLargerThanAnyChunk)
{
    q9tbl::Arena arena;
    const size_t big = (size_t{40} << 20) + 12345;
    auto* small = static_cast<uint8_t*>(arena.Allocate(16));
    auto* p = static_cast<uint8_t*>(arena.Allocate(big));
    std::memset(small, 0x5A, 16);
    std::memset(p, 0xA5, big);
    EXPECT_EQ(p[0], 0xA5);
    EXPECT_EQ(p[big - 1], 0xA5);
    EXPECT_EQ(small[15], 0x5A);
    EXPECT_GE(arena.Reserved(), big + 16);
}

} // namespace
