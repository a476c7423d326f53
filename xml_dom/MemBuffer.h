#pragma once

#include <cstddef>
#include <string>

namespace xml_dom
{

// A text buffer of fixed capacity that grows without moving: the whole
// capacity plus one guard page is reserved as address space with no access
// at creation, and pages are made readable and writable only as the text
// reaches them. The usable space is the capacity rounded up to whole pages;
// the text and the NUL written after each copy must end before the guard
// page. An append that does not fit, or a page that cannot be committed,
// throws DOMException 1001 and leaves the buffer invalid: every later append
// throws 1001 as well, until Reset.
class MemBuffer
{
public:
    explicit MemBuffer(size_t capacity);
    virtual ~MemBuffer();
    MemBuffer(const MemBuffer&) = delete;
    MemBuffer& operator=(const MemBuffer&) = delete;

    // Each copy stops at a NUL byte of the source. The bytes, text and string
    // forms write a NUL after the copy (not counted in the length).
    void Append(const char* bytes, size_t count);
    void Append(const char* text);
    void Append(char c);
    void Append(const std::string& text);
    // `count` bytes as they are, without a NUL after them.
    void AppendRun(const char* bytes, size_t count);

    // Empties the text; committed pages stay; the buffer is valid again.
    void Reset();

    char* GetBase() const { return m_base; }
    size_t GetLength() const { return m_length; }
    size_t GetCapacity() const { return m_capacity; }
    // Bytes of text (with the trailing NUL) the buffer can hold.
    size_t GetUsable() const { return m_usable; }
    bool IsValid() const { return m_valid; }

    static size_t PageSize();

private:
    void Copy(const char* bytes, size_t count, bool terminate);
    [[noreturn]] void Overflow();

    char* m_base;
    size_t m_length;
    size_t m_capacity;
    bool m_valid;
    char* m_guardPage;
    size_t m_usable;    // start of the guard page relative to the base
    size_t m_committed; // bytes from the base that are readable and writable
    size_t m_reserved;  // size of the reservation
};

} // namespace xml_dom
