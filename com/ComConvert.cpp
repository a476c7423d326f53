#include "com/ComConvert.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "com/KavelError.h"
#include "platform/com/Bstr.h"
#include "platform/win32/CodePage.h"

namespace
{

// Every text conversion uses the thread's ANSI code page.
constexpr UINT kCodePage = CP_THREAD_ACP;

// Texts of numbers are converted into a buffer of this size, so they may have
// 63 characters at most.
constexpr int kNumberBuffer = 64;

// The "C" locale, made once, for strtod_l.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

const OLECHAR kEmpty[] = {0};

// Texts shorter than this many bytes are converted into UTF-16 in one pass.
constexpr size_t kShortText = 256;

// Converts the BSTR, up to its first NUL, into dest (n bytes, its NUL
// included); false when it does not fit or does not convert.
bool Convert(BSTR text, char* dest, int n)
{
    return WideCharToMultiByte(kCodePage, 0, text ? text : kEmpty, -1, dest, n, nullptr, nullptr) > 0;
}

// The text of a number into a zeroed 64-byte buffer; false (nothing to
// read) when it is 64 characters or longer.
bool NumberText(BSTR text, char (&buf)[kNumberBuffer])
{
    if (SysStringLen(text) >= static_cast<UINT>(kNumberBuffer))
        return false;
    std::memset(buf, 0, sizeof buf);
    if (!Convert(text, buf, kNumberBuffer))
        std::memset(buf, 0, sizeof buf); // a text that grew past the buffer reads as empty
    return true;
}

double ReadDouble(const char* text)
{
    return strtod_l(text, nullptr, CLocale());
}

// The text as a number to store: blanks around it are allowed, an empty
// (or all-blank) text is 0.0; anything else must be one number whose value
// is finite. False for junk around a number, no number, or a NaN or
// infinite value (an overflowing exponent reads as infinite).
bool ReadWholeDouble(const char* text, double* value)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == 0)
    {
        *value = 0.0;
        return true;
    }
    char* end = nullptr;
    const double d = strtod_l(p, &end, CLocale());
    if (end == p)
        return false;
    while (*end == ' ' || (*end >= '\t' && *end <= '\r'))
        ++end;
    if (*end != 0 || !IsDoubleToStore(d))
        return false;
    *value = d;
    return true;
}

HRESULT ParseBcd(BSTR text, Q9BCDII* value, int32_t* status)
{
    char buf[kNumberBuffer];
    if (!NumberText(text, buf))
        return E_FAIL;
    Q9BCDIISetZero(value);
    *status = Q9BCDIIGetFromStr(value, buf);
    return S_OK;
}

} // namespace

bool IsDoubleToStore(double value)
{
    return std::isfinite(value);
}

bool IsDecimalToStore(int32_t status, const Q9BCDII* value)
{
    return (status & ~Q9BCD_ST_HARMLESS) == 0 && !Q9BCDIIIsNAN(value);
}

HRESULT CharToBSTR(BSTR* out, const char* text)
{
    if (!out)
        return E_POINTER;
    if (!text)
        text = "";
    // A text gives at most as many UTF-16 units as it has bytes: a short one
    // is converted once, into a buffer here, and copied into its string.
    if (std::strlen(text) < kShortText)
    {
        OLECHAR wide[kShortText];
        const int converted = MultiByteToWideChar(kCodePage, 0, text, -1, wide, static_cast<int>(kShortText));
        if (converted > 0)
        {
            *out = SysAllocStringLen(wide, static_cast<UINT>(converted - 1));
            return *out ? S_OK : E_OUTOFMEMORY;
        }
    }
    // The length first, then the string.
    const int n = MultiByteToWideChar(kCodePage, 0, text, -1, nullptr, 0);
    *out = n > 0 ? SysAllocStringLen(nullptr, static_cast<UINT>(n - 1)) : nullptr;
    if (!*out)
        return n > 0 ? E_OUTOFMEMORY : S_OK;
    MultiByteToWideChar(kCodePage, 0, text, -1, *out, n);
    return S_OK;
}

HRESULT BSTRToChar(const char*, BSTR text, char* dest, int n)
{
    if (!dest)
        return E_POINTER;
    if (n <= 0 || SysStringLen(text) >= static_cast<UINT>(n))
        return E_FAIL;
    std::memset(dest, 0, static_cast<size_t>(n));
    if (Convert(text, dest, n))
        return S_OK;
    std::memset(dest, 0, static_cast<size_t>(n));
    return 1;
}

HRESULT BSTRToCharForProperty(const char* property, BSTR text, char* dest, int n)
{
    if (!dest)
        return E_POINTER;
    if (n <= 0 || SysStringLen(text) >= static_cast<UINT>(n))
    {
        const std::string message = std::string("Length of the '") + (property ? property : "") +
                                    "' property should be less then " + std::to_string(n) + ".";
        return ReportKavelError(message.c_str());
    }
    dest[0] = 0;
    if (Convert(text, dest, n))
        return S_OK;
    dest[0] = 0;
    return 1;
}

HRESULT BSTRToDouble(BSTR text, double* value)
{
    if (!value)
        return E_POINTER;
    char buf[kNumberBuffer];
    if (!NumberText(text, buf))
        return E_FAIL;
    return ReadWholeDouble(buf, value) ? S_OK : E_FAIL;
}

void BSTRToDoubleForRecord(BSTR text, double* field)
{
    char buf[kNumberBuffer];
    if (field && NumberText(text, buf))
        *field = ReadDouble(buf);
}

HRESULT DoubleToBSTR(BSTR* out, const double* value)
{
    if (!out || !value)
        return E_POINTER;
    // to_chars with a precision prints exactly as printf("%.17g") in the "C" locale.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, *value, std::chars_format::general, 17);
    *r.ptr = 0;
    return CharToBSTR(out, buf);
}

HRESULT BCDToBSTR(BSTR* out, const Q9BCDII* value)
{
    if (!out || !value)
        return E_POINTER;
    char buf[Q9BCD_FORMAT_MAX];
    if (Q9BCDIIFormat(buf, value, -1, 0) != 0)
        return E_FAIL;
    return CharToBSTR(out, buf);
}

HRESULT BSTRToBcd(BSTR text, Q9BCDII* value)
{
    if (!value)
        return E_POINTER;
    // A NaN never stays in the target: a text that parses to NaN ("NaN", or
    // a number beyond the format's range) is refused and the value restored.
    const Q9BCDII before(*value);
    int32_t status = 0;
    const HRESULT hr = ParseBcd(text, value, &status);
    if (FAILED(hr))
        return hr;
    if (IsDecimalToStore(status, value))
        return S_OK;
    if (Q9BCDIIIsNAN(value))
        Q9BCDIICopy(value, &before);
    return E_FAIL;
}

void BSTRToBcdForRecord(BSTR text, Q9BCDII* field)
{
    int32_t status = 0;
    if (field)
        ParseBcd(text, field, &status);
}
