/*
 * Converts between UTF-16 and the two supported 8-bit encodings, windows-1251 and UTF-8, behind
 * Windows-style entry points. Each entry point first maps the caller's code page through Resolve,
 * where CP_THREAD_ACP reads a per-thread setting. It then checks arguments and flags and feeds
 * every output unit to a Sink, which counts all of them but writes only while the caller's buffer
 * has room. Every failure goes through Fail, which sets the last error and yields 0, so a 0 result
 * never stands for an empty conversion. windows-1251 decodes through kHigh1251 and encodes through
 * To1251; UTF-8 decodes through DecodeUtf8 and encodes inline.
 */
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/win32/Win32Error.h"

namespace
{

// Each thread starts at 1251 and keeps its own choice; SetThreadAnsiCodePage writes it and Resolve
// reads it for CP_THREAD_ACP.
thread_local UINT t_threadCodePage = CP_WINDOWS_1251;

// UTF-16 of the bytes 0x80 to 0xFF of windows-1251 (0x98 is unassigned and
// kept as U+0098, so that every byte survives a round trip).
constexpr char16_t kHigh1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// The 1251 byte of a UTF-16 unit, or -1 when 1251 has no such character.
// The Cyrillic block U+0410..U+044F is one run (0xC0..0xFF); the other 64
// upper bytes are looked up in the table.
int To1251(char16_t c)
{
    // Below 0x80 the byte and the code unit are equal.
    if (c < 0x80)
        return c;
    // Example: U+0430 gives 0x430 - 0x410 + 0xC0 = 0xE0.
    if (c >= 0x0410 && c <= 0x044F)
        return c - 0x0410 + 0xC0;
    // Only the first 64 entries are searched, because the 0xC0..0xFF half is the run handled
    // above; surrogates and any unit not found give -1.
    for (int i = 0; i < 0x40; ++i)
        if (kHigh1251[i] == c)
            return 0x80 + i;
    return -1;
}

// Put in place of each invalid UTF-8 unit and each unpaired surrogate when the caller does not ask
// for failure.
constexpr char16_t kReplacement = 0xFFFD;

// The code page a caller's argument stands for: 1251, CP_UTF8, or 0 when it
// is not supported.
UINT Resolve(UINT codePage)
{
    // CP_ACP stands for 1251 whatever the thread has chosen; CP_OEMCP, CP_MACCP and any other
    // value give 0, which callers turn into ERROR_INVALID_PARAMETER.
    switch (codePage)
    {
    case CP_ACP:
        return CP_WINDOWS_1251;
    case CP_THREAD_ACP:
        return t_threadCodePage;
    case CP_WINDOWS_1251:
    case CP_UTF8:
        return codePage;
    default:
        return 0;
    }
}

int Fail(DWORD code)
{
    // Returning 0 lets callers write return Fail(...) and keeps 0 as the only failure result.
    SetLastError(code);
    return 0;
}

// Collects output units: counts them all, writes them while they fit.
template <typename T>
struct Sink
{
    T* out;
    size_t capacity; // 0: count only
    size_t count = 0;
    // Set when a unit arrives after the buffer is full; count keeps growing, so it still ends as
    // the size needed.
    bool overflow = false;

    // Example: capacity 2 and three units put write out[0] and out[1], set overflow and leave
    // count at 3.
    void Put(T c)
    {
        if (capacity != 0)
        {
            if (count < capacity)
                out[count] = c;
            else
                overflow = true;
        }
        ++count;
    }

    // The leading characters of in (n of them) below 0x80, each as itself,
    // put as Put puts them while they fit (none when only counting); how
    // many were put. ASCII is most of most texts.
    template <class S>
    size_t PutAscii(const S* in, size_t n)
    {
        // Nothing is written when counting or when already full; the caller's loop then takes
        // these characters through Put, which keeps count and overflow right.
        if (capacity == 0 || count >= capacity)
            return 0;
        // Capping at the room left means this fast path never sets overflow; an input longer than
        // the buffer leaves that to Put.
        const size_t m = std::min(n, capacity - count);
        size_t i = 0;
        while (i < m && in[i] < 0x80)
        {
            out[count + i] = static_cast<T>(in[i]);
            ++i;
        }
        count += i;
        return i;
    }
};

// Decodes one UTF-8 sequence starting at s[i] (n bytes in all). Returns the
// number of bytes taken, and the code point in *cp, or -1 in *cp for an
// invalid sequence (one byte taken, or the bytes of a truncated sequence).
size_t DecodeUtf8(const unsigned char* s, size_t i, size_t n, int32_t* cp)
{
    const unsigned char b = s[i];
    // One byte below 0x80 is its own code point.
    if (b < 0x80)
    {
        *cp = b;
        return 1;
    }
    int len;
    int32_t v;
    int32_t min;
    // Leads 0xC0 and 0xC1 are not accepted, since they could only start overlong two-byte forms;
    // leads above 0xF4 could only give values past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF)
    {
        len = 2;
        v = b & 0x1F;
        min = 0x80;
    }
    else if (b >= 0xE0 && b <= 0xEF)
    {
        len = 3;
        v = b & 0x0F;
        min = 0x800;
    }
    else if (b >= 0xF0 && b <= 0xF4)
    {
        len = 4;
        v = b & 0x07;
        min = 0x10000;
    }
    else
    {
        *cp = -1;
        return 1;
    }
    size_t k = 1;
    for (; k < static_cast<size_t>(len); ++k)
    {
        // Example: E2 82 41 stops at k = 2 on 0x41, so two bytes make one invalid unit and 'A' is
        // decoded next.
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
        {
            // A truncated sequence: its valid bytes so far make one invalid unit.
            *cp = -1;
            return k;
        }
        // Example: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        v = (v << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and encoded surrogates are rejected only after all
    // bytes are read, yet just the lead byte is taken; the continuation bytes then fail one by
    // one, so E0 80 80 gives three invalid units.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
    {
        *cp = -1;
        return 1;
    }
    *cp = v;
    return static_cast<size_t>(len);
}

} // namespace

UINT GetACP()
{
    return CP_WINDOWS_1251;
}

UINT GetThreadAnsiCodePage()
{
    return t_threadCodePage;
}

BOOL SetThreadAnsiCodePage(UINT codePage)
{
    // CP_ACP is stored as 1251, not as CP_ACP, so GetThreadAnsiCodePage always returns a concrete
    // page; CP_THREAD_ACP itself is refused.
    if (codePage == CP_ACP)
        codePage = CP_WINDOWS_1251;
    if (codePage != CP_WINDOWS_1251 && codePage != CP_UTF8)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_threadCodePage = codePage;
    return TRUE;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int cbMultiByte, LPWSTR wideChar, int cchWideChar)
{
    const UINT cp = Resolve(codePage);
    // A length of 0 is refused instead of converting to nothing, because 0 must mean failure.
    if (cp == 0 || !multiByte || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !wideChar))
        return Fail(ERROR_INVALID_PARAMETER);
    // An output buffer starting at the input's own address is refused whenever output will be
    // written.
    if (cchWideChar > 0 && static_cast<const void*>(multiByte) == static_cast<const void*>(wideChar))
        return Fail(ERROR_INVALID_PARAMETER);
    // MB_PRECOMPOSED is accepted only for 1251, where nothing reads it; UTF-8 takes
    // MB_ERR_INVALID_CHARS alone.
    if (cp == CP_UTF8 ? (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0
                      : (flags & ~static_cast<DWORD>(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0)
        return Fail(ERROR_INVALID_FLAGS);

    // With -1 the terminating NUL is inside n, so it is converted and counted: "ab" gives 3.
    const size_t n = cbMultiByte == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(cbMultiByte);
    const auto* s = reinterpret_cast<const unsigned char*>(multiByte);
    Sink<char16_t> sink{wideChar, static_cast<size_t>(cchWideChar)};
    if (cp == CP_WINDOWS_1251)
    {
        // Each 1251 byte maps to exactly one UTF-16 unit, so this path cannot fail on content and
        // never changes the length.
        for (size_t i = sink.PutAscii(s, n); i < n; ++i)
            sink.Put(s[i] < 0x80 ? static_cast<char16_t>(s[i]) : kHigh1251[s[i] - 0x80]);
    }
    else
    {
        for (size_t i = 0; i < n;)
        {
            int32_t c;
            // DecodeUtf8 always takes at least one byte, so the loop ends.
            i += DecodeUtf8(s, i, n, &c);
            if (c < 0)
            {
                // Units already written stay in the caller's buffer when this fails.
                if (flags & MB_ERR_INVALID_CHARS)
                    return Fail(ERROR_NO_UNICODE_TRANSLATION);
                sink.Put(kReplacement);
            }
            else if (c >= 0x10000)
            {
                // Example: U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and
                // 0xDC00 + 0x200 = 0xDE00.
                c -= 0x10000;
                sink.Put(static_cast<char16_t>(0xD800 + (c >> 10)));
                sink.Put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            }
            else
                sink.Put(static_cast<char16_t>(c));
        }
    }
    // Overflow is checked only after the whole input, so a translation error anywhere in the input
    // takes precedence over a buffer that is too small.
    if (sink.overflow)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // The count must fit the int result, so a larger one is refused instead of being truncated.
    if (sink.count > 0x7FFFFFFF)
        return Fail(ERROR_INVALID_PARAMETER);
    return static_cast<int>(sink.count);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int cchWideChar, LPSTR multiByte, int cbMultiByte,
                        LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    const UINT cp = Resolve(codePage);
    // As in MultiByteToWideChar, a length of 0 is an error, because 0 must mean failure.
    if (cp == 0 || !wideChar || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !multiByte))
        return Fail(ERROR_INVALID_PARAMETER);
    if (cbMultiByte > 0 && static_cast<const void*>(multiByte) == static_cast<const void*>(wideChar))
        return Fail(ERROR_INVALID_PARAMETER);
    // UTF-8 takes only WC_ERR_INVALID_CHARS; 1251 accepts WC_NO_BEST_FIT_CHARS, WC_COMPOSITECHECK
    // and WC_DEFAULTCHAR, which the 1251 loop below never reads.
    if (cp == CP_UTF8)
    {
        if ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0)
            return Fail(ERROR_INVALID_FLAGS);
        // UTF-8 has no default character.
        if (defaultChar || usedDefaultChar)
            return Fail(ERROR_INVALID_PARAMETER);
    }
    else if ((flags & ~static_cast<DWORD>(WC_NO_BEST_FIT_CHARS | WC_COMPOSITECHECK | WC_DEFAULTCHAR)) != 0)
        return Fail(ERROR_INVALID_FLAGS);

    size_t n;
    // -1 counts the units up to and including the NUL, which is then converted as well.
    if (cchWideChar == -1)
    {
        n = 0;
        while (wideChar[n] != 0)
            ++n;
        ++n;
    }
    else
        n = static_cast<size_t>(cchWideChar);

    Sink<char> sink{multiByte, static_cast<size_t>(cbMultiByte)};
    if (cp == CP_WINDOWS_1251)
    {
        // Only the first byte of defaultChar is used.
        const char fallback = defaultChar ? defaultChar[0] : '?';
        bool used = false;
        // Units are mapped one at a time, so each half of a surrogate pair becomes one fallback
        // byte.
        for (size_t i = sink.PutAscii(wideChar, n); i < n; ++i)
        {
            const int b = To1251(wideChar[i]);
            if (b < 0)
            {
                used = true;
                sink.Put(fallback);
            }
            else
                sink.Put(static_cast<char>(b));
        }
        if (sink.overflow)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        // Written only on success, after the overflow check, so a failed call leaves
        // *usedDefaultChar as it was.
        if (usedDefaultChar)
            *usedDefaultChar = used ? TRUE : FALSE;
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
        {
            uint32_t c = wideChar[i];
            // A high surrogate pairs only with a low one that follows it within n; every other
            // surrogate falls to the next branch.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && wideChar[i + 1] >= 0xDC00 && wideChar[i + 1] <= 0xDFFF)
            {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (wideChar[i + 1] - 0xDC00);
                ++i;
            }
            else if (c >= 0xD800 && c <= 0xDFFF)
            {
                if (flags & WC_ERR_INVALID_CHARS)
                    return Fail(ERROR_NO_UNICODE_TRANSLATION);
                // U+FFFD then takes the three-byte form below.
                c = kReplacement;
            }
            if (c < 0x80)
                sink.Put(static_cast<char>(c));
            else if (c < 0x800)
            {
                sink.Put(static_cast<char>(0xC0 | (c >> 6)));
                sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
            }
            else if (c < 0x10000)
            {
                // Example: U+20AC gives E2, then 0x80 | 0x02 = 82, then 0x80 | 0x2C = AC.
                sink.Put(static_cast<char>(0xE0 | (c >> 12)));
                sink.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
            }
            else
            {
                sink.Put(static_cast<char>(0xF0 | (c >> 18)));
                sink.Put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                sink.Put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                sink.Put(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        if (sink.overflow)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // The byte count must fit the int result.
    if (sink.count > 0x7FFFFFFF)
        return Fail(ERROR_INVALID_PARAMETER);
    return static_cast<int>(sink.count);
}
