#pragma once

#include <cstddef>

namespace xml_dom
{

// Chunked string store of the pull reader. Strings are NUL-terminated and
// start at 4-byte boundaries; space is returned in stack order by releasing
// to a mark (the start of an earlier string). Allocation failure throws
// DOMException 501.
class StringPool
{
public:
    static constexpr size_t kFirstChunk = 2048;

    StringPool();
    ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // Starts a new string after the last one.
    void Begin();
    void Append(const char* bytes, size_t count);
    void Append(char c) { Append(&c, 1); }
    // Ends the string under construction; returns its start and length.
    const char* End(size_t* length);
    const char* Store(const char* bytes, size_t count, size_t* length);

    // Frees everything stored from `mark` on.
    void ReleaseTo(const char* mark);

    size_t ChunkCount() const;

private:
    struct Chunk
    {
        char* base;
        size_t size;
        Chunk* next;
    };

    void Reserve(size_t extra);
    void AddChunk(size_t size);

    Chunk* m_newest;
    size_t m_start; // offset of the string under construction in the newest chunk
    size_t m_used;  // next free byte in the newest chunk
    size_t m_lastLength;
};

} // namespace xml_dom
