/*
 * Keeps a text buffer at a fixed address. The constructor reserves address space with no access.
 * Copy, which every append goes through, commits pages with mprotect as the text grows and then
 * writes the bytes. Every failure goes through Overflow, which marks the buffer invalid before
 * throwing 1001, so later copies fail at once until Reset.
 */
#include "xml_dom/MemBuffer.h"

#include "xml_dom/DOMException.h"

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace xml_dom
{

namespace
{
size_t g_pageSize = 0;
}

size_t MemBuffer::PageSize()
{
    if (g_pageSize == 0)
    {
        const long size = sysconf(_SC_PAGESIZE);
        // The page size is read once and cached; if sysconf gives no positive value, 4096 is used.
        g_pageSize = size > 0 ? static_cast<size_t>(size) : 4096;
    }
    return g_pageSize;
}

MemBuffer::MemBuffer(size_t capacity)
    : m_base(nullptr), m_length(0), m_capacity(capacity), m_valid(true), m_guardPage(nullptr), m_usable(0),
      m_committed(0), m_reserved(0)
{
    const size_t page = PageSize();
    // Checked first so that the rounding below cannot wrap around.
    if (capacity > SIZE_MAX - 2 * page)
        ThrowDOMException(501);
    // The page that holds the region's last byte is the guard page.
    m_reserved = (page + capacity + page - 1) / page * page;
    // Example with 4096-byte pages: capacity 10000 gives m_usable 12288 and m_reserved 16384, the
    // last page being the guard. Capacity 0 gives m_usable 0, so every terminated append
    // overflows.
    m_usable = (page + capacity - 1) / page * page;
    void* p = mmap(nullptr, m_reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        ThrowDOMException(501);
    m_base = static_cast<char*>(p);
    m_guardPage = m_base + m_usable;
}

MemBuffer::~MemBuffer()
{
    if (m_base != nullptr)
        munmap(m_base, m_reserved);
    m_base = nullptr;
    m_guardPage = nullptr;
    m_length = 0;
    m_capacity = 0;
    m_valid = true;
}

void MemBuffer::Overflow()
{
    m_valid = false;
    ThrowDOMException(1001);
}

void MemBuffer::Copy(const char* bytes, size_t count, bool terminate)
{
    if (!m_valid)
        Overflow();
    const size_t end = m_length + count + (terminate ? 1 : 0);
    // Testing count alone first keeps the sum from wrapping, since m_length never exceeds
    // m_usable.
    if (count > m_usable || end > m_usable)
        Overflow();
    if (end > m_committed)
    {
        const size_t page = PageSize();
        // Commits whole pages, from the end of the committed part up to the page that holds the
        // last byte written; Reset does not lower m_committed.
        const size_t upto = (end + page - 1) / page * page;
        if (mprotect(m_base + m_committed, upto - m_committed, PROT_READ | PROT_WRITE) != 0)
            Overflow();
        m_committed = upto;
    }
    if (count != 0)
        std::memcpy(m_base + m_length, bytes, count);
    m_length += count;
    if (terminate)
        m_base[m_length] = '\0';
}

void MemBuffer::Append(const char* bytes, size_t count)
{
    Copy(bytes, bytes != nullptr ? strnlen(bytes, count) : 0, true);
}

void MemBuffer::Append(const char* text)
{
    Copy(text, text != nullptr ? std::strlen(text) : 0, true);
}

// One byte, NUL included (GetBuffer ends the text with a counted NUL).
void MemBuffer::Append(char c)
{
    Copy(&c, 1, false);
}

void MemBuffer::Append(const std::string& text)
{
    Copy(text.data(), strnlen(text.data(), text.size()), true);
}

void MemBuffer::AppendRun(const char* bytes, size_t count)
{
    Copy(bytes, count, false);
}

void MemBuffer::Reset()
{
    m_length = 0;
    m_valid = true;
}

} // namespace xml_dom
