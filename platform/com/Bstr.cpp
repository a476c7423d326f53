/*
 * BSTRs are built on malloc. Allocate makes every block, so the length check and the test hook
 * apply to every SysAlloc and SysReAlloc path. A BSTR points kHeader bytes into its block:
 * SysFreeString steps back by kHeader to free it, and the length functions read or write the 4
 * bytes just before the characters.
 */
#include "platform/com/Bstr.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Layout of an allocation: 4 bytes of padding (so that the characters are
// 8-byte aligned), the 32-bit byte length, the characters, two 0 bytes.

namespace
{

// 4 bytes of padding plus 4 of length; the returned pointer is block + 8.
constexpr size_t kHeader = 8;
// Longest byte length, so that header, bytes and terminator fit 32 bits.
constexpr size_t kMaxBytes = 0x7FFFFFFFu - kHeader - 2;

// The test hook (Q9BstrFaultForTest); null outside tests.
std::atomic<Q9BstrFault> g_bstrFault{nullptr};

BSTR Allocate(const void* source, size_t bytes)
{
    // Checked before the hook, so an oversized length never reaches it.
    if (bytes > kMaxBytes)
        return nullptr;
    if (const Q9BstrFault fault = g_bstrFault.load(std::memory_order_relaxed); fault && fault())
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + bytes + 2));
    if (!block)
        return nullptr;
    const uint32_t len = static_cast<uint32_t>(bytes);
    std::memset(block, 0, 4);
    std::memcpy(block + 4, &len, 4);
    // A null source gives zeroed characters.
    if (source)
        std::memmove(block + kHeader, source, bytes);
    else
        std::memset(block + kHeader, 0, bytes);
    block[kHeader + bytes] = 0;
    block[kHeader + bytes + 1] = 0;
    return reinterpret_cast<BSTR>(block + kHeader);
}

size_t Length(const OLECHAR* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    // The length is counted without the terminator, which Allocate adds.
    return Allocate(text, Length(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len)
{
    // A null text with len 0 gives an allocated empty string, not null.
    return Allocate(text, static_cast<size_t>(len) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR bytes, UINT len)
{
    return Allocate(bytes, len);
}

INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len)
{
    if (!bstr)
        return FALSE;
    // The source may lie inside the old string: copy first, then free.
    BSTR fresh = Allocate(text, static_cast<size_t>(len) * sizeof(OLECHAR));
    if (!fresh)
        return FALSE;
    // The old string is freed only once the new one exists, so *bstr survives a failed allocation.
    SysFreeString(*bstr);
    *bstr = fresh;
    return TRUE;
}

INT SysReAllocString(BSTR* bstr, const OLECHAR* text)
{
    if (!bstr)
        return FALSE;
    // Null text gives a zero-length string, not null.
    return SysReAllocStringLen(bstr, text, text ? static_cast<UINT>(Length(text)) : 0);
}

void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(reinterpret_cast<unsigned char*>(bstr) - kHeader);
}

INT SysShortenString(BSTR bstr, UINT len)
{
    if (!bstr || len > SysStringLen(bstr))
        return FALSE;
    // Only the stored length and the terminator change; the block keeps its size and is freed from
    // the same start.
    const uint32_t bytes = static_cast<uint32_t>(len) * sizeof(OLECHAR);
    std::memcpy(reinterpret_cast<unsigned char*>(bstr) - 4, &bytes, 4);
    bstr[len] = 0;
    return TRUE;
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    uint32_t len;
    std::memcpy(&len, reinterpret_cast<const unsigned char*>(bstr) - 4, 4);
    return len;
}

UINT SysStringLen(BSTR bstr)
{
    // An odd byte length rounds down: 5 bytes are 2 characters.
    return SysStringByteLen(bstr) / sizeof(OLECHAR);
}

bool SameAsciiName(const OLECHAR* wide, const char* name)
{
    if (!wide || !name)
        return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *wide && *name; ++wide, ++name)
    {
        // Rejected before narrowing to char, so a truncated wide character cannot make a false
        // match.
        if (*wide > 0x7F)
            return false;
        if (lower(static_cast<char>(*wide)) != lower(*name))
            return false;
    }
    // Both must end together, so "Nam" does not match "Name".
    return *wide == 0 && *name == 0;
}

void Q9BstrFaultForTest(Q9BstrFault fault)
{
    g_bstrFault.store(fault);
}
