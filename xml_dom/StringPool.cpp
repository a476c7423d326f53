#include "xml_dom/StringPool.h"

#include "xml_dom/DOMException.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace xml_dom
{

StringPool::StringPool() : m_newest(nullptr), m_start(0), m_used(0), m_lastLength(0)
{
    AddChunk(kFirstChunk);
}

StringPool::~StringPool()
{
    while (m_newest != nullptr)
    {
        Chunk* next = m_newest->next;
        std::free(m_newest->base);
        delete m_newest;
        m_newest = next;
    }
}

void StringPool::AddChunk(size_t size)
{
    Chunk* chunk = new (std::nothrow) Chunk{nullptr, size, m_newest};
    if (chunk == nullptr)
        ThrowDOMException(501);
    chunk->base = static_cast<char*>(std::malloc(size));
    if (chunk->base == nullptr)
    {
        delete chunk;
        ThrowDOMException(501);
    }
    m_newest = chunk;
}

size_t StringPool::ChunkCount() const
{
    size_t n = 0;
    for (const Chunk* c = m_newest; c != nullptr; c = c->next)
        ++n;
    return n;
}

void StringPool::Begin()
{
    m_start = (m_used + 3) & ~static_cast<size_t>(3);
    if (m_start > m_newest->size)
        m_start = m_newest->size;
    m_used = m_start;
}

// Makes room for `extra` more bytes and the NUL of the string under
// construction; a new chunk takes the partial string along. That chunk has
// room for the string to double: a string built of many pieces (a value full
// of references) then moves a number of times that grows with the logarithm
// of its length, not once for every piece, and the copies it leaves behind
// add up to less than its length.
void StringPool::Reserve(size_t extra)
{
    const size_t partial = m_used - m_start;
    if (extra <= m_newest->size - m_used && m_newest->size - m_used - extra >= 1)
        return;
    if (extra > SIZE_MAX / 4 - partial)
        ThrowDOMException(501);
    const size_t needed = partial + extra + 1;
    size_t size = needed > m_newest->size ? needed : m_newest->size;
    if (partial != 0 && size < 2 * needed)
        size = 2 * needed;
    const char* from = m_newest->base + m_start;
    AddChunk(size);
    if (partial != 0)
        std::memcpy(m_newest->base, from, partial);
    m_start = 0;
    m_used = partial;
}

void StringPool::Append(const char* bytes, size_t count)
{
    Reserve(count);
    if (count != 0)
        std::memcpy(m_newest->base + m_used, bytes, count);
    m_used += count;
}

const char* StringPool::End(size_t* length)
{
    Reserve(0);
    m_newest->base[m_used] = '\0';
    m_lastLength = m_used - m_start;
    if (length != nullptr)
        *length = m_lastLength;
    const char* s = m_newest->base + m_start;
    ++m_used;
    return s;
}

const char* StringPool::Store(const char* bytes, size_t count, size_t* length)
{
    Begin();
    Append(bytes, count);
    return End(length);
}

void StringPool::ReleaseTo(const char* mark)
{
    const auto at = reinterpret_cast<uintptr_t>(mark);
    for (;;)
    {
        const auto base = reinterpret_cast<uintptr_t>(m_newest->base);
        if (at >= base && at < base + m_newest->size)
        {
            m_used = at - base;
            m_start = m_used;
            return;
        }
        if (m_newest->next == nullptr)
        {
            // No chunk holds the mark: reuse the oldest from its start.
            m_used = 0;
            m_start = 0;
            return;
        }
        Chunk* older = m_newest->next;
        std::free(m_newest->base);
        delete m_newest;
        m_newest = older;
    }
}

} // namespace xml_dom
