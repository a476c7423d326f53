/*
 * Implements VariantInit, VariantClear, VariantCopy, VariantCopyInd and VariantChangeType(Ex) for
 * the types Supported accepts. A conversion first reads through a BYREF source with Deref, then
 * Convert loads the plain value into an intermediate Value and produces the target with ToInteger,
 * ToReal, ToDate, ToBool or ToText, reporting out-of-range results as DISP_E_OVERFLOW. Own turns a
 * borrowed plain variant into an owned one by copying its BSTR or adding a reference to its
 * object. Text is handled as ASCII in fixed formats, with no locale lookup. Every public function
 * builds its result in a local first and clears dest only after that succeeds, so a failed call
 * leaves dest as it was.
 */
#include "platform/com/Variant.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/Bstr.h"
#include "platform/com/ComInterfaces.h"

namespace
{

// Wide enough for every value from INT64_MIN to UINT64_MAX, so ranges can be checked before
// narrowing.
__extension__ typedef __int128 Int128;

// The types a variant may hold by value here.
bool IsScalarType(VARTYPE t)
{
    switch (t)
    {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// True for the types this runtime keeps in a variant (see the header).
bool Supported(VARTYPE vt)
{
    // BYREF is accepted only over VT_VARIANT or a scalar type; a BYREF over VT_EMPTY or VT_NULL is
    // not.
    if (vt & VT_BYREF)
    {
        const VARTYPE base = static_cast<VARTYPE>(vt & ~VT_BYREF);
        return base == VT_VARIANT || IsScalarType(base);
    }
    return vt == VT_EMPTY || vt == VT_NULL || IsScalarType(vt);
}

// The value a BYREF variant points to, as a plain variant that borrows its
// BSTR or object (nothing is copied or referenced).
HRESULT Deref(const VARIANT* src, VARIANT* out)
{
    *out = VARIANT{};
    // A plain variant is copied bit for bit, so its BSTR or object is shared with src.
    if (!(src->vt & VT_BYREF))
    {
        *out = *src;
        return S_OK;
    }
    if (!src->byref)
        return E_INVALIDARG;
    const VARTYPE base = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
    out->vt = base;
    switch (base)
    {
    case VT_VARIANT:
        // Only one level of indirection: the inner variant must itself be plain and of a supported
        // type.
        if ((src->pvarVal->vt & VT_BYREF) || !Supported(src->pvarVal->vt))
            return E_INVALIDARG;
        *out = *src->pvarVal;
        return S_OK;
    case VT_I1:
        out->cVal = *src->pcVal;
        break;
    case VT_UI1:
        out->bVal = *src->pbVal;
        break;
    case VT_I2:
        out->iVal = *src->piVal;
        break;
    case VT_UI2:
        out->uiVal = *src->puiVal;
        break;
    case VT_I4:
        out->lVal = *src->plVal;
        break;
    case VT_UI4:
        out->ulVal = *src->pulVal;
        break;
    case VT_INT:
        out->intVal = *src->pintVal;
        break;
    case VT_UINT:
        out->uintVal = *src->puintVal;
        break;
    case VT_I8:
        out->llVal = *src->pllVal;
        break;
    case VT_UI8:
        out->ullVal = *src->pullVal;
        break;
    case VT_R4:
        out->fltVal = *src->pfltVal;
        break;
    case VT_R8:
        out->dblVal = *src->pdblVal;
        break;
    case VT_DATE:
        out->date = *src->pdate;
        break;
    case VT_BOOL:
        out->boolVal = *src->pboolVal;
        break;
    case VT_ERROR:
        out->scode = *src->pscode;
        break;
    case VT_BSTR:
        out->bstrVal = *src->pbstrVal;
        break;
    case VT_UNKNOWN:
        out->punkVal = *src->ppunkVal;
        break;
    case VT_DISPATCH:
        out->pdispVal = *src->ppdispVal;
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

// A plain variant's own copy: a new BSTR, one more reference to an object.
HRESULT Own(VARIANT* v)
{
    // The byte-length copy keeps embedded null characters and odd byte lengths. On failure the
    // variant becomes VT_EMPTY so clearing it cannot free the string it borrowed; a null BSTR
    // stays null.
    if (v->vt == VT_BSTR && v->bstrVal)
    {
        v->bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(v->bstrVal), SysStringByteLen(v->bstrVal));
        if (!v->bstrVal)
        {
            v->vt = VT_EMPTY;
            return E_OUTOFMEMORY;
        }
    }
    else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal)
        v->punkVal->AddRef();
    return S_OK;
}

// --- Values between types ---------------------------------------------------

constexpr double kMinDate = -657434.0; // 1 January 100
constexpr double kMaxDate = 2958466.0; // 1 January 10000 (excluded)
constexpr int64_t kUnixToOle = 25569;  // days from 30 December 1899 to 1 January 1970

// Days since 1 January 1970 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month index counted from March: m = 3 gives 0 and m = 1 gives 10, and (153 * index + 2)
    // / 5 is the number of days before that month, e.g. 306 for index 10.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 0 gives the Unix epoch, and day -25569 gives the OLE day 0.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// m must be 1 to 12. Gregorian leap rule: 1900 gives 28 days for February, 2000 gives 29.
unsigned DaysInMonth(int64_t y, unsigned m)
{
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Each char becomes one UTF-16 unit, which matches only for ASCII; ToText passes it nothing else.
std::u16string Widen(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// ASCII text of a BSTR; false when it holds other characters.
bool Narrow(BSTR b, std::string* out)
{
    // Embedded null characters are rejected as well; a null or empty BSTR gives an empty string
    // and true.
    out->clear();
    const UINT n = SysStringLen(b);
    for (UINT i = 0; i < n; ++i)
    {
        if (b[i] == 0 || b[i] > 0x7F)
            return false;
        *out += static_cast<char>(b[i]);
    }
    return true;
}

// Strips spaces and tabs only; a string of blanks becomes empty.
std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// The whole part is the OLE day and the absolute fraction the time of day rounded to a second, so
// 25569.5 prints the Unix epoch date followed by 12:00:00. A fraction rounding up to a whole day
// carries into the day.
std::string DateText(double date)
{
    double whole;
    const double frac = std::fabs(std::modf(date, &whole));
    int64_t day = static_cast<int64_t>(whole);
    int64_t secs = std::llround(frac * 86400.0);
    if (secs >= 86400)
    {
        ++day;
        secs = 0;
    }
    char buf[40];
    std::string text;
    if (day != 0)
    {
        int64_t y;
        unsigned m, d;
        CivilFromDays(day - kUnixToOle, &y, &m, &d);
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(y), m, d);
        text = buf;
    }
    // OLE day 0 prints as a time alone, so 0.0 gives "00:00:00" and 0.75 gives "18:00:00"; an
    // exact midnight on another day prints only the date.
    if (secs != 0 || day == 0)
    {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(secs / 3600),
                      static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
        if (!text.empty())
            text += ' ';
        text += buf;
    }
    return text;
}

// Reads n digits at s[*i] (a fixed count, or 1 to n when !fixed).
bool Digits(const std::string& s, size_t* i, int n, bool fixed, unsigned* v)
{
    *v = 0;
    int k = 0;
    while (k < n && *i < s.size() && s[*i] >= '0' && s[*i] <= '9')
    {
        *v = *v * 10 + static_cast<unsigned>(s[*i] - '0');
        ++*i;
        ++k;
    }
    return fixed ? k == n : k > 0;
}

// Hours take one or two digits, minutes and optional seconds exactly two; "9:05" gives 9 * 3600 +
// 5 * 60 = 32700.
bool TimeText(const std::string& s, size_t* i, unsigned* secs)
{
    unsigned h, mi, se = 0;
    if (!Digits(s, i, 2, false, &h) || *i >= s.size() || s[*i] != ':')
        return false;
    ++*i;
    if (!Digits(s, i, 2, true, &mi))
        return false;
    if (*i < s.size() && s[*i] == ':')
    {
        ++*i;
        if (!Digits(s, i, 2, true, &se))
            return false;
    }
    if (h > 23 || mi > 59 || se > 59)
        return false;
    *secs = h * 3600 + mi * 60 + se;
    return true;
}

// Parses the date forms of the header into a DATE.
HRESULT ParseDate(const std::string& text, double* date)
{
    const std::string s = Trim(text);
    size_t i = 0;
    unsigned a, b, c;
    bool haveDate = false;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    // Four digits then '-' select the YYYY-M-D form; otherwise scanning restarts for D.M.YYYY, and
    // if that does not start either, for a time alone.
    if (Digits(s, &i, 4, true, &a) && i < s.size() && s[i] == '-')
    {
        ++i;
        // The comma expression steps past the second '-' only after it has been checked.
        if (!Digits(s, &i, 2, false, &b) || i >= s.size() || s[i] != '-' || (++i, !Digits(s, &i, 2, false, &c)))
            return DISP_E_TYPEMISMATCH;
        y = a, m = b, d = c;
        haveDate = true;
    }
    else
    {
        i = 0;
        if (Digits(s, &i, 2, false, &a) && i < s.size() && s[i] == '.')
        {
            ++i;
            if (!Digits(s, &i, 2, false, &b) || i >= s.size() || s[i] != '.' || (++i, !Digits(s, &i, 4, true, &c)))
                return DISP_E_TYPEMISMATCH;
            y = c, m = b, d = a;
            haveDate = true;
        }
        else
            i = 0;
    }
    unsigned secs = 0;
    if (haveDate)
    {
        if (y < 100 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
            return haveDate && y < 100 ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
        if (i < s.size())
        {
            if (s[i] != ' ' && s[i] != 'T')
                return DISP_E_TYPEMISMATCH;
            ++i;
            if (!TimeText(s, &i, &secs))
                return DISP_E_TYPEMISMATCH;
        }
    }
    else if (!TimeText(s, &i, &secs))
        return DISP_E_TYPEMISMATCH;
    if (i != s.size())
        return DISP_E_TYPEMISMATCH;
    // For a day before OLE day 0 the time is subtracted, so day -1 at 06:00 becomes -1.25; day 1
    // at 06:00 becomes 1.25.
    const int64_t days = haveDate ? DaysFromCivil(y, m, d) + kUnixToOle : 0;
    const double t = secs / 86400.0;
    *date = days >= 0 ? static_cast<double>(days) + t : static_cast<double>(days) - t;
    return S_OK;
}

// One value on its way between two types.
struct Value
{
    enum Kind
    {
        Empty,
        Null,
        Int,  // i
        UInt, // u (values above INT64_MAX)
        Real, // r; single marks a VT_R4 source
        Date, // r
        Bool, // b
        Text, // text (ASCII for numbers), bstr for the raw string
        Object,
        Error
    } kind = Empty;
    int64_t i = 0;
    uint64_t u = 0;
    double r = 0;
    bool single = false;
    bool b = false;
    BSTR bstr = nullptr;
    IUnknown* object = nullptr;
    bool isDispatch = false;
    SCODE scode = 0;
};

// Every unsigned type except a VT_UI8 above INT64_MAX fits in int64 and becomes Int. Any other
// type, including VT_ERROR, becomes Error.
Value FromVariant(const VARIANT& v)
{
    Value x;
    switch (v.vt)
    {
    case VT_EMPTY:
        x.kind = Value::Empty;
        break;
    case VT_NULL:
        x.kind = Value::Null;
        break;
    case VT_I1:
        x.kind = Value::Int, x.i = v.cVal;
        break;
    case VT_I2:
        x.kind = Value::Int, x.i = v.iVal;
        break;
    case VT_I4:
        x.kind = Value::Int, x.i = v.lVal;
        break;
    case VT_INT:
        x.kind = Value::Int, x.i = v.intVal;
        break;
    case VT_I8:
        x.kind = Value::Int, x.i = v.llVal;
        break;
    case VT_UI1:
        x.kind = Value::Int, x.i = v.bVal;
        break;
    case VT_UI2:
        x.kind = Value::Int, x.i = v.uiVal;
        break;
    case VT_UI4:
        x.kind = Value::Int, x.i = v.ulVal;
        break;
    case VT_UINT:
        x.kind = Value::Int, x.i = v.uintVal;
        break;
    case VT_UI8:
        if (v.ullVal > static_cast<uint64_t>(INT64_MAX))
            x.kind = Value::UInt, x.u = v.ullVal;
        else
            x.kind = Value::Int, x.i = static_cast<int64_t>(v.ullVal);
        break;
    case VT_R4:
        x.kind = Value::Real, x.r = v.fltVal, x.single = true;
        break;
    case VT_R8:
        x.kind = Value::Real, x.r = v.dblVal;
        break;
    case VT_DATE:
        x.kind = Value::Date, x.r = v.date;
        break;
    case VT_BOOL:
        x.kind = Value::Bool, x.b = v.boolVal != VARIANT_FALSE;
        break;
    case VT_BSTR:
        x.kind = Value::Text, x.bstr = v.bstrVal;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        x.kind = Value::Object, x.object = v.punkVal, x.isDispatch = v.vt == VT_DISPATCH;
        break;
    case VT_ERROR:
    default:
        x.kind = Value::Error, x.scode = v.scode;
        break;
    }
    return x;
}

// A number read from text: an exact integer when it is one, else a real.
HRESULT ParseNumber(BSTR b, Value* out)
{
    std::string raw;
    if (!Narrow(b, &raw))
        return DISP_E_TYPEMISMATCH;
    std::string s = Trim(raw);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
    {
        negative = s[0] == '-';
        s = Trim(s.substr(1));
    }
    if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.'))
        return DISP_E_TYPEMISMATCH;
    if (s.find_first_not_of("0123456789") == std::string::npos)
    {
        uint64_t u = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), u);
        if (r.ec == std::errc())
        {
            if (!negative && u > static_cast<uint64_t>(INT64_MAX))
                out->kind = Value::UInt, out->u = u;
            else if (negative && u > static_cast<uint64_t>(INT64_MAX) + 1)
                return DISP_E_OVERFLOW;
            else
                out->kind = Value::Int, out->i = negative ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
            return S_OK;
        }
    }
    double d = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ptr != s.data() + s.size())
        return DISP_E_TYPEMISMATCH;
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(d))
    {
        // Underflow reads as 0, overflow fails.
        if (std::fabs(d) >= 1.0)
            return DISP_E_OVERFLOW;
        d = 0;
    }
    out->kind = Value::Real;
    out->r = negative ? -d : d;
    return S_OK;
}

// ASCII case-insensitive comparison of the whole string.
bool SameTextNoCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The value as an integer of 128 bits (enough for every integer type).
HRESULT ToInteger(const Value& x, Int128* out)
{
    switch (x.kind)
    {
    case Value::Empty:
        *out = 0;
        return S_OK;
    case Value::Int:
        *out = x.i;
        return S_OK;
    case Value::UInt:
        *out = static_cast<Int128>(x.u);
        return S_OK;
    case Value::Bool:
        *out = x.b ? -1 : 0;
        return S_OK;
    case Value::Real:
    case Value::Date: {
        if (!std::isfinite(x.r) || std::fabs(x.r) >= 18446744073709551616.0)
            return DISP_E_OVERFLOW;
        // Half to even, whatever the thread's rounding mode.
        double whole = std::floor(x.r);
        const double diff = x.r - whole;
        if (diff > 0.5 || (diff == 0.5 && std::fmod(whole, 2.0) != 0.0))
            whole += 1.0;
        *out = static_cast<Int128>(whole);
        return S_OK;
    }
    case Value::Text: {
        Value n;
        const HRESULT hr = ParseNumber(x.bstr, &n);
        return FAILED(hr) ? hr : ToInteger(n, out);
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// A UInt above 2^53 may round on the way to double.
HRESULT ToReal(const Value& x, double* out)
{
    switch (x.kind)
    {
    case Value::Empty:
        *out = 0;
        return S_OK;
    case Value::Int:
        *out = static_cast<double>(x.i);
        return S_OK;
    case Value::UInt:
        *out = static_cast<double>(x.u);
        return S_OK;
    case Value::Bool:
        *out = x.b ? -1.0 : 0.0;
        return S_OK;
    case Value::Real:
    case Value::Date:
        *out = x.r;
        return S_OK;
    case Value::Text: {
        Value n;
        const HRESULT hr = ParseNumber(x.bstr, &n);
        return FAILED(hr) ? hr : ToReal(n, out);
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Text is read only as a date, so "1.5" as text fails, while the real 1.5 gives day 1 at noon. The
// range test is written negated so NaN also fails.
HRESULT ToDate(const Value& x, double* out)
{
    double d;
    if (x.kind == Value::Text)
    {
        std::string s;
        if (!Narrow(x.bstr, &s))
            return DISP_E_TYPEMISMATCH;
        const HRESULT hr = ParseDate(s, &d);
        if (FAILED(hr))
            return hr;
    }
    else
    {
        const HRESULT hr = ToReal(x, &d);
        if (FAILED(hr))
            return hr;
    }
    if (!(d >= kMinDate && d < kMaxDate))
        return DISP_E_OVERFLOW;
    *out = d;
    return S_OK;
}

// Text "true", "false", "#true#" or "#false#" in any case, with blanks trimmed, give the boolean;
// other text is read as a number, so "0" is false and " 2 " is true.
HRESULT ToBool(const Value& x, bool* out)
{
    if (x.kind == Value::Text)
    {
        std::string s;
        if (!Narrow(x.bstr, &s))
            return DISP_E_TYPEMISMATCH;
        s = Trim(s);
        if (SameTextNoCase(s, "true") || SameTextNoCase(s, "#true#"))
            return *out = true, S_OK;
        if (SameTextNoCase(s, "false") || SameTextNoCase(s, "#false#"))
            return *out = false, S_OK;
    }
    if (x.kind == Value::Bool)
        return *out = x.b, S_OK;
    double d;
    const HRESULT hr = ToReal(x, &d);
    if (FAILED(hr))
        return hr;
    *out = d != 0.0;
    return S_OK;
}

// General format with 7 significant digits for a VT_R4 source and 15 otherwise, dropping trailing
// zeros: 0.1f prints "0.1", 1e20 prints "1E+20".
std::string RealText(double d, bool single)
{
    char buf[64];
    std::to_chars_result r;
    if (single)
        r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(d), std::chars_format::general, 7);
    else
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e')
            c = 'E';
    return s;
}

// Empty gives an empty BSTR, not null. A boolean prints as -1 or 0 unless VARIANT_ALPHABOOL or
// VARIANT_LOCALBOOL asks for True or False, which are not localized. Text is copied byte for byte,
// and a null source BSTR gives a null result with S_OK.
HRESULT ToText(const Value& x, USHORT flags, BSTR* out)
{
    std::string s;
    switch (x.kind)
    {
    case Value::Empty:
        break;
    case Value::Int:
        s = std::to_string(x.i);
        break;
    case Value::UInt:
        s = std::to_string(x.u);
        break;
    case Value::Real:
        s = RealText(x.r, x.single);
        break;
    case Value::Date:
        if (!(x.r >= kMinDate && x.r < kMaxDate))
            return DISP_E_OVERFLOW;
        s = DateText(x.r);
        break;
    case Value::Bool:
        if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
            s = x.b ? "True" : "False";
        else
            s = x.b ? "-1" : "0";
        break;
    case Value::Text:
        *out = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(x.bstr), SysStringByteLen(x.bstr));
        return *out || !x.bstr ? S_OK : E_OUTOFMEMORY;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    const std::u16string w = Widen(s);
    *out = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Stores an integer into a variant of an integer type, checking its range.
HRESULT StoreInteger(Int128 n, VARTYPE vt, VARIANT* out)
{
    Int128 lo, hi;
    switch (vt)
    {
    case VT_I1:
        lo = INT8_MIN, hi = INT8_MAX;
        break;
    case VT_I2:
        lo = INT16_MIN, hi = INT16_MAX;
        break;
    case VT_I4:
    case VT_INT:
        lo = INT32_MIN, hi = INT32_MAX;
        break;
    case VT_I8:
        lo = INT64_MIN, hi = INT64_MAX;
        break;
    case VT_UI1:
        lo = 0, hi = UINT8_MAX;
        break;
    case VT_UI2:
        lo = 0, hi = UINT16_MAX;
        break;
    case VT_UI4:
    case VT_UINT:
        lo = 0, hi = UINT32_MAX;
        break;
    case VT_UI8:
    default:
        lo = 0, hi = static_cast<Int128>(UINT64_MAX);
        break;
    }
    if (n < lo || n > hi)
        return DISP_E_OVERFLOW;
    *out = VARIANT{};
    out->vt = vt;
    switch (vt)
    {
    case VT_I1:
        out->cVal = static_cast<CHAR>(n);
        break;
    case VT_I2:
        out->iVal = static_cast<SHORT>(n);
        break;
    case VT_I4:
        out->lVal = static_cast<LONG>(n);
        break;
    case VT_INT:
        out->intVal = static_cast<INT>(n);
        break;
    case VT_I8:
        out->llVal = static_cast<LONGLONG>(n);
        break;
    case VT_UI1:
        out->bVal = static_cast<BYTE>(n);
        break;
    case VT_UI2:
        out->uiVal = static_cast<USHORT>(n);
        break;
    case VT_UI4:
        out->ulVal = static_cast<ULONG>(n);
        break;
    case VT_UINT:
        out->uintVal = static_cast<UINT>(n);
        break;
    default:
        out->ullVal = static_cast<ULONGLONG>(n);
        break;
    }
    return S_OK;
}

// Converts a plain (not BYREF) variant into a new owned one of type vt.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* out)
{
    if (src.vt == vt)
    {
        *out = src;
        return Own(out);
    }
    if (src.vt == VT_DISPATCH && vt != VT_UNKNOWN)
    {
        // An object's value is its value property.
        if ((flags & VARIANT_NOVALUEPROP) || !src.pdispVal)
            return DISP_E_TYPEMISMATCH;
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = src.pdispVal->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                          &value, nullptr, nullptr);
        if (FAILED(hr))
            return DISP_E_TYPEMISMATCH;
        VARIANT plain;
        hr = Deref(&value, &plain);
        if (SUCCEEDED(hr))
            hr = plain.vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : Convert(plain, flags | VARIANT_NOVALUEPROP, vt, out);
        VariantClear(&value);
        return hr;
    }
    const Value x = FromVariant(src);
    // Null and error values convert to nothing, and objects only to the two object types.
    if (x.kind == Value::Null || x.kind == Value::Error ||
        (x.kind == Value::Object && vt != VT_UNKNOWN && vt != VT_DISPATCH))
        return DISP_E_TYPEMISMATCH;
    *out = VARIANT{};
    switch (vt)
    {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT: {
        Int128 n;
        const HRESULT hr = ToInteger(x, &n);
        return FAILED(hr) ? hr : StoreInteger(n, vt, out);
    }
    case VT_R4:
    case VT_R8: {
        double d;
        const HRESULT hr = ToReal(x, &d);
        if (FAILED(hr))
            return hr;
        if (vt == VT_R4)
        {
            // Finite doubles beyond FLT_MAX fail; infinities and NaN pass through unchanged.
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
                return DISP_E_OVERFLOW;
            out->fltVal = static_cast<float>(d);
        }
        else
            out->dblVal = d;
        out->vt = vt;
        return S_OK;
    }
    case VT_DATE: {
        const HRESULT hr = ToDate(x, &out->date);
        if (SUCCEEDED(hr))
            out->vt = VT_DATE;
        return hr;
    }
    case VT_BOOL: {
        bool b;
        const HRESULT hr = ToBool(x, &b);
        if (FAILED(hr))
            return hr;
        out->vt = VT_BOOL;
        out->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    case VT_BSTR: {
        const HRESULT hr = ToText(x, flags, &out->bstrVal);
        if (SUCCEEDED(hr))
            out->vt = VT_BSTR;
        return hr;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        if (x.kind != Value::Object)
            return DISP_E_TYPEMISMATCH;
        // A null object converts to a null pointer of the target type.
        if (!x.object)
        {
            out->vt = vt;
            out->punkVal = nullptr;
            return S_OK;
        }
        void* p = nullptr;
        // QueryInterface adds the reference that out now owns.
        if (FAILED(x.object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)))
            return DISP_E_TYPEMISMATCH;
        out->vt = vt;
        out->punkVal = static_cast<IUnknown*>(p);
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace

void VariantInit(VARIANTARG* v)
{
    if (v)
        v->vt = VT_EMPTY;
}

// Frees an owned BSTR or releases an object; a BYREF payload is only borrowed and is left alone.
// Unsupported types are rejected with the variant untouched. The whole 8-byte value is zeroed
// after vt is reset.
HRESULT VariantClear(VARIANTARG* v)
{
    if (!v)
        return E_INVALIDARG;
    if (!Supported(v->vt))
        return DISP_E_BADVARTYPE;
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal)
        v->punkVal->Release();
    v->vt = VT_EMPTY;
    v->llVal = 0;
    return S_OK;
}

// dest must already hold a valid variant, since its old content is cleared. A BYREF source is
// copied as the same pointer, not owned; a plain one is owned before dest is cleared, and released
// again if that clear fails.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source)
{
    if (!dest || !source)
        return E_INVALIDARG;
    if (dest == source)
        return S_OK;
    if (!Supported(source->vt))
        return DISP_E_BADVARTYPE;
    VARIANT copy = *source;
    HRESULT hr = S_OK;
    if (!(copy.vt & VT_BYREF))
        hr = Own(&copy);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(dest);
    if (FAILED(hr))
    {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

// Stores the owned plain value a BYREF source points to. With dest equal to a BYREF source the
// value replaces the reference in place, without clearing it, since a reference owns nothing.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* source)
{
    if (!dest || !source)
        return E_INVALIDARG;
    if (!Supported(source->vt))
        return DISP_E_BADVARTYPE;
    if (dest == source && !(source->vt & VT_BYREF))
        return S_OK;
    VARIANT plain;
    HRESULT hr = Deref(source, &plain);
    if (FAILED(hr))
        return hr;
    hr = Own(&plain);
    if (FAILED(hr))
        return hr;
    if (dest != source)
    {
        hr = VariantClear(dest);
        if (FAILED(hr))
        {
            VariantClear(&plain);
            return hr;
        }
    }
    *dest = plain;
    return S_OK;
}

// The target must be a plain scalar type, VT_EMPTY or VT_NULL, and the last two succeed only when
// the source already has that type. dest may be source: the result is an owned value built before
// dest is cleared.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE vt)
{
    if (!dest || !source)
        return E_INVALIDARG;
    if (!Supported(source->vt))
        return DISP_E_BADVARTYPE;
    if ((vt & VT_BYREF) || (vt != VT_EMPTY && vt != VT_NULL && !IsScalarType(vt)))
        return DISP_E_BADVARTYPE;
    VARIANT plain;
    HRESULT hr = Deref(source, &plain);
    if (FAILED(hr))
        return hr;
    VARIANT result;
    if (vt == VT_EMPTY || vt == VT_NULL)
    {
        if (plain.vt != vt)
            return DISP_E_TYPEMISMATCH;
        result = VARIANT{};
        result.vt = vt;
    }
    else
    {
        hr = Convert(plain, flags, vt, &result);
        if (FAILED(hr))
            return hr;
    }
    hr = VariantClear(dest);
    if (FAILED(hr))
    {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}

// The LCID is ignored, so the same fixed formats are used for every locale.
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* source, LCID, USHORT flags, VARTYPE vt)
{
    return VariantChangeType(dest, source, flags, vt);
}
