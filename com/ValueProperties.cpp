#include "com/ValueProperties.h"

#include <stdlib.h>

#include <cinttypes>
#include <cstring>
#include <vector>

#include "base/DateTime.h"
#include "com/ComConvert.h"
#include "com/KavelError.h"
#include "com/OutOfMemory.h"
#include "platform/com/Bstr.h"
#include "platform/q9sys/Q9BCDII.h"
#include "platform/q9sys/Q9Format.h"
#include "platform/q9sys/Q9Printable.h"
#include "platform/win32/CodePage.h"

namespace
{

constexpr int kNumberBuffer = 64; // texts of numbers: at most 63 characters
constexpr size_t kRiskValues = 40;

const unsigned char* FieldAt(const void* data, const SPropRule& r)
{
    return static_cast<const unsigned char*>(data) + r.offset;
}
unsigned char* FieldAt(void* data, const SPropRule& r)
{
    return static_cast<unsigned char*>(data) + r.offset;
}

// Record fields may stand unaligned: they are read and written by value.
template <class T>
T Load(const void* data, const SPropRule& r)
{
    T v;
    std::memcpy(&v, FieldAt(data, r), sizeof v);
    return v;
}
template <class T>
void Store(void* data, const SPropRule& r, const T& v)
{
    std::memcpy(FieldAt(data, r), &v, sizeof v);
}

const Q9BCDII* DecimalAt(const void* data, const SPropRule& r)
{
    return reinterpret_cast<const Q9BCDII*>(FieldAt(data, r));
}
Q9BCDII* DecimalAt(void* data, const SPropRule& r)
{
    return reinterpret_cast<Q9BCDII*>(FieldAt(data, r));
}

// A number put that was refused: still E_FAIL, with the reason as the
// thread's error information.
HRESULT RefusedNumber(const char* property, BSTR value)
{
    std::string message = std::string("Value of the '") + (property ? property : "") + "' property ";
    char text[kNumberBuffer];
    if (SysStringLen(value) >= static_cast<UINT>(kNumberBuffer))
        message += "should be shorter than " + std::to_string(kNumberBuffer) + " characters.";
    else if (BSTRToChar(nullptr, value, text, kNumberBuffer) == S_OK)
        message += "is not a number it can hold: '" + Q9PrintableText(text) + "'.";
    else
        message += "is not a number it can hold.";
    return ReportKavelFailure(message.c_str());
}

bool StatusFails(int32_t status)
{
    return (status & ~Q9BCD_ST_HARMLESS) != 0;
}

// A double as the text of a decimal of the given format, by way of a 16.5
// decimal; E_FAIL when a step fails (no number, out of range).
HRESULT GoText(BSTR* out, double value, uint16_t format)
{
    Q9BCDII d16;
    Q9BCDIIInit(&d16, Q9BCD_FMT_16_5);
    if (StatusFails(Q9BCDIIGetFromDouble(&d16, value)))
        return E_FAIL;
    Q9BCDII result;
    Q9BCDIIInit(&result, format);
    if (format == Q9BCD_FMT_16_5)
    {
        // Added to a 16.5 zero, as the 16.5 conversion of the decimal helpers does.
        Q9BCDII zero;
        Q9BCDIIInit(&zero, Q9BCD_FMT_16_5);
        if (StatusFails(Q9BCDIIAdd(&result, &d16, &zero)))
            return E_FAIL;
        return BCDToBSTR(out, &result);
    }
    const int32_t status = Q9BCDIICopy(&result, &d16);
    if (status < 0)
        Q9BCDIISetNAN(&result);
    if (StatusFails(status))
        return E_FAIL;
    char text[Q9BCD_FORMAT_MAX];
    if (Q9BCDIIFormat(text, &result, -1, 0) != 0)
        return E_FAIL;
    return CharToBSTR(out, text);
}

void LoadRisk(const void* data, const SPropRule& r, double (&values)[kRiskValues])
{
    std::memcpy(values, FieldAt(data, r), sizeof values);
}

// The text field as a terminated string, whatever the field holds.
std::string TextOf(const void* data, const SPropRule& r)
{
    const char* field = reinterpret_cast<const char*>(FieldAt(data, r));
    return std::string(field, strnlen(field, r.size));
}

// True, with the result in *hr, when the get rule decides without looking at
// the data: not provided, untouched, or a null out pointer.
bool GetDecided(const SPropRule& r, bool nullOut, HRESULT* hr)
{
    if (r.rule == EPropRule::NotImpl)
        *hr = E_NOTIMPL;
    else if (r.rule == EPropRule::Untouched)
        *hr = S_OK;
    else if (nullOut)
        *hr = E_POINTER;
    else
        return false;
    return true;
}

// True, with the result in *hr, when the put rule stores nothing: not
// provided or ignored.
bool PutDecided(const SPropRule& r, HRESULT* hr)
{
    switch (r.rule)
    {
    case EPropRule::Field:
        return false;
    case EPropRule::Ignored:
        *hr = S_OK;
        return true;
    default:
        *hr = E_NOTIMPL;
        return true;
    }
}

} // namespace

HRESULT PropertyGet(const SPropertyRow& row, const void* data, LONGLONG* value)
{
    HRESULT hr;
    if (GetDecided(row.get, !value, &hr))
        return hr;
    *value = row.get.rule == EPropRule::Field ? Load<int64_t>(data, row.get) : 0;
    return S_OK;
}

HRESULT PropertyGet(const SPropertyRow& row, const void* data, LONG* value)
{
    HRESULT hr;
    if (GetDecided(row.get, !value, &hr))
        return hr;
    *value = row.get.rule == EPropRule::Field ? Load<int32_t>(data, row.get) : 0;
    return S_OK;
}

HRESULT PropertyGet(const SPropertyRow& row, const void* data, BYTE* value)
{
    HRESULT hr;
    if (GetDecided(row.get, !value, &hr))
        return hr;
    *value = row.get.rule == EPropRule::Field ? Load<uint8_t>(data, row.get) : 0;
    return S_OK;
}

namespace
{

// The text of a get rule into *value; E_OUTOFMEMORY when its string cannot
// be made.
HRESULT TextGet(const SPropertyRow& row, const void* data, BSTR* value)
{
    if (row.get.rule == EPropRule::ZeroText)
        return CharToBSTR(value, "0");
    if (row.get.rule == EPropRule::EmptyText)
        return CharToBSTR(value, "");
    const SPropRule& r = row.get;
    switch (r.field)
    {
    case EPropField::Int64Text: {
        char text[32];
        Q9Format(text, sizeof text, "%I64d", Load<int64_t>(data, r));
        return CharToBSTR(value, text);
    }
    case EPropField::Text:
        return CharToBSTR(value, TextOf(data, r).c_str());
    case EPropField::Double: {
        const double d = Load<double>(data, r);
        return DoubleToBSTR(value, &d);
    }
    case EPropField::Decimal:
        return BCDToBSTR(value, DecimalAt(data, r));
    case EPropField::GoText16_5:
        return GoText(value, Load<double>(data, r), Q9BCD_FMT_16_5);
    case EPropField::GoText26_2:
        return GoText(value, Load<double>(data, r), Q9BCD_FMT_26_2);
    case EPropField::RiskText: {
        double values[kRiskValues];
        LoadRisk(data, r, values);
        return CharToBSTR(value, RiskValuesToText(values).c_str());
    }
    default:
        return E_UNEXPECTED;
    }
}

} // namespace

HRESULT PropertyGet(const SPropertyRow& row, const void* data, BSTR* value)
{
    HRESULT hr;
    if (GetDecided(row.get, !value, &hr))
        return hr;
    // A string that could not be made is a failed allocation as any other:
    // the accessor's handler answers it, and *value stays null.
    return ThrowIfOutOfMemory(TextGet(row, data, value));
}

HRESULT PropertyGet(const SPropertyRow& row, const void* data, DATE* value)
{
    HRESULT hr;
    if (GetDecided(row.get, !value, &hr))
        return hr;
    CQ9DateTime t;
    std::memcpy(static_cast<void*>(&t), FieldAt(data, row.get), sizeof t);
    DATE d = 0.0;
    if (!Q9TimeToDate(t, d))
        return E_FAIL;
    *value = d;
    return S_OK;
}

HRESULT PropertyPut(const SPropertyRow& row, void* data, LONGLONG value)
{
    HRESULT hr;
    if (PutDecided(row.put, &hr))
        return hr;
    Store<int64_t>(data, row.put, value);
    return S_OK;
}

HRESULT PropertyPut(const SPropertyRow& row, void* data, LONG value)
{
    HRESULT hr;
    if (PutDecided(row.put, &hr))
        return hr;
    Store<int32_t>(data, row.put, value);
    return S_OK;
}

HRESULT PropertyPut(const SPropertyRow& row, void* data, BYTE value)
{
    HRESULT hr;
    if (PutDecided(row.put, &hr))
        return hr;
    Store<uint8_t>(data, row.put, value);
    return S_OK;
}

HRESULT PropertyPut(const SPropertyRow& row, void* data, BSTR value)
{
    HRESULT hr;
    if (PutDecided(row.put, &hr))
        return hr;
    const SPropRule& r = row.put;
    switch (r.field)
    {
    case EPropField::Int64Text: {
        char text[kNumberBuffer];
        hr = BSTRToChar(row.name, value, text, kNumberBuffer);
        if (FAILED(hr))
            return hr;
        // A text that did not convert is the empty text, which reads as 0.
        Store<int64_t>(data, r, strtoll_l(text, nullptr, 10, Q9CLocale()));
        return S_OK;
    }
    case EPropField::Text:
        return BSTRToCharForProperty(row.name, value, reinterpret_cast<char*>(FieldAt(data, r)), r.size);
    case EPropField::Double: {
        double d = 0.0;
        hr = BSTRToDouble(value, &d);
        if (SUCCEEDED(hr))
            Store<double>(data, r, d);
        return hr == E_FAIL ? RefusedNumber(row.name, value) : hr;
    }
    case EPropField::Decimal:
        hr = BSTRToBcd(value, DecimalAt(data, r));
        return hr == E_FAIL ? RefusedNumber(row.name, value) : hr;
    case EPropField::RiskText: {
        // This text converts with windows-1251 whatever the thread's code page.
        if (SysStringLen(value) == 0)
            return S_OK;
        const int n = WideCharToMultiByte(CP_WINDOWS_1251, 0, value, -1, nullptr, 0, nullptr, nullptr);
        if (n <= 0)
            return S_OK;
        std::vector<char> text(static_cast<size_t>(n));
        WideCharToMultiByte(CP_WINDOWS_1251, 0, value, -1, text.data(), n, nullptr, nullptr);
        double values[kRiskValues];
        RiskValuesFromText(text.data(), values);
        std::memcpy(FieldAt(data, r), values, sizeof values);
        return S_OK;
    }
    default:
        return E_UNEXPECTED;
    }
}

HRESULT PropertyPut(const SPropertyRow& row, void*, DATE)
{
    // No value object writes a date: its puts are not provided or ignored.
    HRESULT hr = E_UNEXPECTED;
    PutDecided(row.put, &hr);
    return hr;
}

std::string RiskValuesToText(const double (&values)[40])
{
    std::string text;
    char item[32];
    for (size_t i = 0; i < kRiskValues; ++i)
    {
        if (i)
            text += ';';
        Q9Format(item, sizeof item, "%.17g", values[i]);
        text += item;
    }
    return text;
}

void RiskValuesFromText(const char* text, double (&values)[40])
{
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double nan;
    std::memcpy(&nan, &bits, sizeof nan);
    for (double& v : values)
        v = nan;
    const char* p = text;
    for (size_t k = 0; k < kRiskValues && *p; ++k)
    {
        values[k] = Q9StrToD(p, nullptr); // leading blanks skipped; an empty item reads as 0.0
        const char* end = std::strchr(p, ';');
        if (!end)
            break;
        p = end + 1;
    }
}
