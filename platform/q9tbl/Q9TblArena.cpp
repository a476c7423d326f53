#include "platform/q9tbl/Q9TblArena.h"

#include <sys/mman.h>

#include <new>

namespace q9tbl
{

namespace
{

constexpr size_t kFirstChunk = size_t{32} << 10;
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMaxChunk = size_t{16} << 20;

size_t RoundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

// `bytes` (a multiple of kHugePage) on a kHugePage boundary, marked for huge
// pages; nullptr when the system has no memory.
void* MapHuge(size_t bytes)
{
    const size_t span = bytes + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = RoundUp(start, kHugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = aligned + bytes;
    if (start + span > end)
        munmap(reinterpret_cast<void*>(end), start + span - end);
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, bytes, MADV_HUGEPAGE); // advice only: refused or ignored where huge pages are off
    return p;
}

} // namespace

Arena::~Arena()
{
    for (const Chunk& c : m_chunks)
    {
        if (c.mapped)
            munmap(c.base, c.bytes);
        else
            ::operator delete(c.base);
    }
}

void Arena::NewChunk(size_t atLeast)
{
    // Each chunk as large as all before it: few chunks for a large table,
    // little untouched memory for a small one.
    size_t bytes = m_reserved < kFirstChunk ? kFirstChunk : (m_reserved < kMaxChunk ? m_reserved : kMaxChunk);
    if (bytes < atLeast)
        bytes = atLeast;
    m_chunks.reserve(m_chunks.size() + 1);
    Chunk c;
    if (bytes >= kHugePage)
    {
        bytes = RoundUp(bytes, kHugePage);
        c = Chunk{MapHuge(bytes), bytes, true};
        if (c.base == nullptr)
            throw std::bad_alloc();
    }
    else
    {
        c = Chunk{::operator new(bytes), bytes, false};
    }
    m_chunks.push_back(c);
    m_reserved += bytes;
    m_next = static_cast<uint8_t*>(c.base);
    m_left = bytes;
}

void* Arena::Allocate(size_t bytes)
{
    bytes = RoundUp(bytes, 8);
    if (bytes > m_left)
        NewChunk(bytes);
    void* p = m_next;
    m_next += bytes;
    m_left -= bytes;
    return p;
}

} // namespace q9tbl
