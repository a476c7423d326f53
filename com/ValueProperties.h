// The property rules of the value objects.
//
// A value object exposes the record it holds as properties. Each property is
// one row (SPropertyRow): its name, DISPID, COM type, and what its get and its
// put do. A rule either reads or writes a field of the object's data (the
// field's kind, offset and size) or is one of the fixed answers below. The
// accessors of every value object are PropertyGet / PropertyPut over its
// row, so the table alone says what a property does.
//
// Rules of a get:
//   Field      the field converted by its kind (below); E_POINTER for a null
//              out pointer
//   NotImpl    E_NOTIMPL
//   Untouched  S_OK, the out value is not written
//   ZeroText   the text "0"; ZeroValue the value 0; EmptyText an empty BSTR
//              (E_POINTER for a null out pointer)
// Rules of a put:
//   Field      the value stored in the field by its kind
//   NotImpl    E_NOTIMPL
//   Ignored    S_OK, nothing changes
//   None       the property has no put (get-only)
//
// Field kinds, with the COM type they travel as:
//   Int64       int64 (VT_I8): the 64-bit field
//   Int64Text   BSTR: the 64-bit field as decimal text; a put reads the text
//               (at most 63 characters, else E_FAIL and no change) as a C
//               library decimal number: blanks, a sign, digits up to the
//               first other character, 0 without digits, the nearest limit
//               beyond the 64-bit range
//   Long        long (VT_I4): a 32-bit field
//   UChar       unsigned char (VT_UI1): a one-byte field, signed or not
//   Text        BSTR: a text field of size bytes, at most size - 1
//               characters; a longer put gives DISP_E_EXCEPTION with "Length
//               of the '<property>' property should be less then <size>."
//   Double      BSTR: a double as "%.17g" text; a put reads a C number
//   Decimal     BSTR: a platform decimal as its text; a put parses it
//   Date        DATE: a date-time; E_FAIL when it is no valid date
//   GoText16_5  BSTR, get only: a double as a decimal of format 16.5
//   GoText26_2  BSTR, get only: a double as a decimal of format 26.2
//               (both E_FAIL when the value is no number or out of range)
//   RiskText    BSTR: the 40 doubles of a risk row, "%.17g" each, joined by
//               ';'; a put (code page 1251) sets every value to NaN, then
//               reads item k of the text, split at ';', into value k
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/com/ComTypes.h"
#include "platform/com/Variant.h"

enum class EPropRule : uint8_t
{
    None,
    Field,
    NotImpl,
    Untouched,
    Ignored,
    ZeroText,
    ZeroValue,
    EmptyText,
};

enum class EPropField : uint8_t
{
    None,
    Int64,
    Int64Text,
    Long,
    UChar,
    Text,
    Double,
    Decimal,
    Date,
    GoText16_5,
    GoText26_2,
    RiskText,
};

struct SPropRule
{
    EPropRule rule;
    EPropField field;
    uint16_t offset; // of the field in the object's data
    uint16_t size;   // of the field, in bytes
};

struct SPropertyRow
{
    const char* name; // also the name in the length error of a text put
    DISPID dispid;
    VARTYPE type; // VT_I8, VT_I4, VT_UI1, VT_BSTR or VT_DATE
    bool hasPut;
    SPropRule get;
    SPropRule put;
};

constexpr SPropRule kNoPut{EPropRule::None, EPropField::None, 0, 0};
constexpr SPropRule kNotImpl{EPropRule::NotImpl, EPropField::None, 0, 0};
constexpr SPropRule kUntouched{EPropRule::Untouched, EPropField::None, 0, 0};
constexpr SPropRule kIgnored{EPropRule::Ignored, EPropField::None, 0, 0};
constexpr SPropRule kZeroText{EPropRule::ZeroText, EPropField::None, 0, 0};
constexpr SPropRule kZeroValue{EPropRule::ZeroValue, EPropField::None, 0, 0};
constexpr SPropRule kEmptyText{EPropRule::EmptyText, EPropField::None, 0, 0};

constexpr SPropRule FieldRule(EPropField field, size_t offset, size_t size)
{
    return SPropRule{EPropRule::Field, field, static_cast<uint16_t>(offset), static_cast<uint16_t>(size)};
}

// The COM type of an accessor's value type.
template <class T>
struct TPropType;
template <>
struct TPropType<LONGLONG>
{
    static constexpr VARTYPE value = VT_I8;
};
template <>
struct TPropType<LONG>
{
    static constexpr VARTYPE value = VT_I4;
};
template <>
struct TPropType<BYTE>
{
    static constexpr VARTYPE value = VT_UI1;
};
template <>
struct TPropType<BSTR>
{
    static constexpr VARTYPE value = VT_BSTR;
};
template <>
struct TPropType<DATE>
{
    static constexpr VARTYPE value = VT_DATE;
};

namespace prop_detail
{

constexpr VARTYPE TypeOfField(EPropField f)
{
    switch (f)
    {
    case EPropField::Int64:
        return VT_I8;
    case EPropField::Long:
        return VT_I4;
    case EPropField::UChar:
        return VT_UI1;
    case EPropField::Date:
        return VT_DATE;
    case EPropField::None:
        return VT_EMPTY;
    default:
        return VT_BSTR;
    }
}

// The field's size fits its kind.
constexpr bool SizeFits(EPropField f, size_t size)
{
    switch (f)
    {
    case EPropField::Int64:
    case EPropField::Int64Text:
    case EPropField::Double:
    case EPropField::GoText16_5:
    case EPropField::GoText26_2:
        return size == 8;
    case EPropField::Long:
        return size == 4;
    case EPropField::UChar:
        return size == 1;
    case EPropField::Date:
        return size == 10;
    case EPropField::RiskText:
        return size == 40 * 8;
    case EPropField::Text:
    case EPropField::Decimal:
        return size >= 2;
    default:
        return false;
    }
}

constexpr bool GetFits(const SPropertyRow& r)
{
    switch (r.get.rule)
    {
    case EPropRule::Field:
        return TypeOfField(r.get.field) == r.type && SizeFits(r.get.field, r.get.size);
    case EPropRule::NotImpl:
    case EPropRule::Untouched:
        return true;
    case EPropRule::ZeroText:
    case EPropRule::EmptyText:
        return r.type == VT_BSTR;
    case EPropRule::ZeroValue:
        return r.type == VT_I8 || r.type == VT_I4 || r.type == VT_UI1;
    default:
        return false;
    }
}

constexpr bool PutFits(const SPropertyRow& r)
{
    if (!r.hasPut)
        return r.put.rule == EPropRule::None;
    switch (r.put.rule)
    {
    case EPropRule::Field:
        return TypeOfField(r.put.field) == r.type && SizeFits(r.put.field, r.put.size) &&
               r.put.field != EPropField::Date && r.put.field != EPropField::GoText16_5 &&
               r.put.field != EPropField::GoText26_2;
    case EPropRule::NotImpl:
    case EPropRule::Ignored:
        return true;
    default:
        return false;
    }
}

} // namespace prop_detail

// True when every row's rules fit its type and fields, and no two rows share
// a DISPID or a name; checked at compile time for each value object.
template <size_t N>
constexpr bool PropertyRowsValid(const SPropertyRow (&rows)[N])
{
    for (size_t i = 0; i < N; ++i)
    {
        if (!prop_detail::GetFits(rows[i]) || !prop_detail::PutFits(rows[i]))
            return false;
        for (size_t j = 0; j < i; ++j)
        {
            if (rows[j].dispid == rows[i].dispid)
                return false;
            const char* a = rows[i].name;
            const char* b = rows[j].name;
            while (*a && *a == *b)
                ++a, ++b;
            if (*a == *b)
                return false;
        }
    }
    return true;
}

// The accessors: the row's rule applied to the object's data.
HRESULT PropertyGet(const SPropertyRow& row, const void* data, LONGLONG* value);
HRESULT PropertyGet(const SPropertyRow& row, const void* data, LONG* value);
HRESULT PropertyGet(const SPropertyRow& row, const void* data, BYTE* value);
HRESULT PropertyGet(const SPropertyRow& row, const void* data, BSTR* value);
HRESULT PropertyGet(const SPropertyRow& row, const void* data, DATE* value);
HRESULT PropertyPut(const SPropertyRow& row, void* data, LONGLONG value);
HRESULT PropertyPut(const SPropertyRow& row, void* data, LONG value);
HRESULT PropertyPut(const SPropertyRow& row, void* data, BYTE value);
HRESULT PropertyPut(const SPropertyRow& row, void* data, BSTR value);
HRESULT PropertyPut(const SPropertyRow& row, void* data, DATE value);

// The 40 risk values as text, and back: the codec of COleRisk.Risk. The
// text is 40 "%.17g" numbers joined by ';'. Reading sets every value to the
// quiet NaN whose bits are all ones but the sign, then stores item k of the
// text (split at ';', leading blanks skipped, read as a C number, an empty
// item 0.0) into value k for k below 40; a final ';' opens no item.
std::string RiskValuesToText(const double (&values)[40]);
void RiskValuesFromText(const char* text, double (&values)[40]);
