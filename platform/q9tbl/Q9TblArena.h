// Memory of one table's contents: rows and index nodes are carved from
// chunks that grow with the table and are all released together when the
// contents go (truncate, close, drop).
//
// Few large chunks instead of many small allocations: first touches of
// fresh memory are what filling a large table mostly costs, and chunks of
// 2 MiB and more are mapped on 2 MiB boundaries and marked for transparent
// huge pages, so one fault maps 2 MiB instead of 4 KiB. Where huge pages are
// off the mark has no effect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace q9tbl
{

class Arena
{
public:
    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `bytes` of memory aligned to 8 bytes, kept until the arena goes;
    // throws std::bad_alloc.
    void* Allocate(size_t bytes);
    // Bytes taken from the system so far.
    size_t Reserved() const { return m_reserved; }

private:
    struct Chunk
    {
        void* base;
        size_t bytes;
        bool mapped;
    };
    void NewChunk(size_t atLeast);

    std::vector<Chunk> m_chunks;
    uint8_t* m_next = nullptr;
    size_t m_left = 0;
    size_t m_reserved = 0;
};

} // namespace q9tbl
