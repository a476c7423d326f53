/*
 * Converts GUIDs to and from their braced upper-case text for both 8-bit and OLECHAR strings. One
 * Parse template serves both widths. Formatting always goes through Q9GuidToText and is widened
 * character by character. The file also supplies the task-memory allocator that StringFromCLSID
 * and StringFromIID use for the text they return.
 */
#include "platform/com/Guid.h"

#include <cstdio>
#include <cstdlib>

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace
{

int Hex(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    // Any character outside 0-9, A-F and a-f gives -1, which makes Parse fail.
    return -1;
}

// Parses 38 characters of either width; false for anything else.
template <typename C>
bool Parse(const C* t, GUID* out)
{
    if (!t || !out)
        return false;
    // Positions of the 32 hex digits in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    static const int kDigits[32] = {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 15, 16, 17, 18,
                                    20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36};
    // Each of the first 38 characters is checked for NUL before t[38] is read, so a shorter string
    // is rejected without reading past its end.
    for (int i = 0; i < 38; ++i)
        if (t[i] == 0)
            return false;
    if (t[38] != 0 || t[0] != '{' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-' || t[37] != '}')
        return false;
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i)
    {
        const int hi = Hex(static_cast<unsigned>(t[kDigits[2 * i]]));
        const int lo = Hex(static_cast<unsigned>(t[kDigits[2 * i + 1]]));
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    GUID g;
    // The text's digits are big-endian: "{01234567-89AB-..." gives Data1 0x01234567 and Data2
    // 0x89AB, while Data4 takes the last 16 digits byte by byte in text order.
    g.Data1 = (static_cast<DWORD>(bytes[0]) << 24) | (static_cast<DWORD>(bytes[1]) << 16) |
              (static_cast<DWORD>(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = bytes[8 + i];
    *out = g;
    return true;
}

HRESULT AllocText(REFGUID guid, LPOLESTR* text)
{
    if (!text)
        return E_INVALIDARG;
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
    if (!*text)
        return E_OUTOFMEMORY;
    StringFromGUID2(guid, *text, 39);
    return S_OK;
}

} // namespace

void Q9GuidToText(REFGUID g, char* buffer)
{
    // A size of 39 fits the 38 characters and the NUL; %X gives upper-case hex.
    std::snprintf(buffer, 39, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

bool Q9GuidFromText(const char* text, GUID* guid)
{
    return Parse(text, guid);
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax)
{
    if (!buffer || cchMax < 39)
        return 0;
    char text[39];
    Q9GuidToText(guid, text);
    // All 39 bytes, NUL included, are widened one to one, since the formatted text holds only
    // ASCII.
    for (int i = 0; i < 39; ++i)
        buffer[i] = static_cast<OLECHAR>(text[i]);
    return 39;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text)
{
    return AllocText(clsid, text);
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text)
{
    return AllocText(iid, text);
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid)
{
    if (!clsid)
        return E_INVALIDARG;
    return Parse(text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR text, LPIID iid)
{
    if (!iid)
        return E_INVALIDARG;
    return Parse(text, iid) ? S_OK : E_INVALIDARG;
}

LPVOID CoTaskMemAlloc(size_t size)
{
    // A request of 0 allocates 1 byte, so a successful call does not return null.
    return std::malloc(size == 0 ? 1 : size);
}

LPVOID CoTaskMemRealloc(LPVOID block, size_t size)
{
    // Size 0 likewise asks for a 1-byte block instead of leaving a size of 0 to realloc.
    return std::realloc(block, size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID block)
{
    std::free(block);
}
