// VARIANT: the self-describing value of late binding, and its functions.
//
// Types handled: VT_EMPTY, VT_NULL, the integers (VT_I1, VT_I2, VT_I4, VT_I8,
// VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_INT, VT_UINT), VT_R4, VT_R8, VT_DATE,
// VT_BSTR, VT_BOOL, VT_ERROR, VT_UNKNOWN, VT_DISPATCH, and each of them with
// VT_BYREF (VT_VARIANT only with VT_BYREF). Arrays, VT_CY, VT_DECIMAL and
// records are not supported (DISP_E_BADVARTYPE).
//
// VariantChangeType converts between them as late binding needs, with
// numbers read and written in the "C" locale whatever the process locale
// (LCIDs are accepted and ignored):
//   - a real to an integer rounds half to even; a value outside the target's
//     range gives DISP_E_OVERFLOW;
//   - text to a number: blanks around an optional sign, digits, an optional
//     '.' with digits and an optional exponent; anything else gives
//     DISP_E_TYPEMISMATCH;
//   - reals to text with 15 significant digits (R4: 7), "1E+20" style
//     exponents; integers in decimal;
//   - BOOL is VARIANT_TRUE (-1) or VARIANT_FALSE (0); from text "True" or
//     "False" (any case) or a number; to text "-1" / "0", or "True" / "False"
//     with VARIANT_ALPHABOOL;
//   - DATE to text "YYYY-MM-DD HH:MM:SS" (the time left out at midnight, the
//     date left out on day 0); from text that form, or "DD.MM.YYYY" with an
//     optional time, or a time alone; dates from 1 January 100 to
//     31 December 9999 (DISP_E_OVERFLOW outside);
//   - VT_EMPTY is 0, "" or FALSE; VT_NULL converts to nothing else
//     (DISP_E_TYPEMISMATCH);
//   - an object (VT_DISPATCH) gives its value property (DISPID_VALUE) unless
//     VARIANT_NOVALUEPROP; objects convert to VT_UNKNOWN / VT_DISPATCH by
//     QueryInterface.
#pragma once

#include "platform/com/ComTypes.h"

struct IUnknown;
struct IDispatch;

enum VARENUM
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,         // type information only
    VT_USERDEFINED = 29, // type information only
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_TYPEMASK = 0x0FFF
};

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

typedef struct tagVARIANT VARIANT;
typedef VARIANT VARIANTARG;

// The record member of a VARIANT (brecVal). Declared here rather than inside
// VARIANT's union: a type declared in an anonymous union is an extension
// that Clang's -Wpedantic warns about in every file that includes this
// header. The layout and the names (v.brecVal.pvRecord) are the same.
struct tagBRECORD
{
    void* pvRecord;
    void* pRecInfo;
};

// The members of the anonymous union are reached as members of the variant
// itself (v.vt, v.lVal, v.bstrVal, ...), as every caller of late binding
// writes them; an anonymous union is standard C++.
struct tagVARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        tagBRECORD brecVal;
    };
};
static_assert(sizeof(VARIANT) == 24, "VARIANT keeps its 64-bit Windows size");

// vt = VT_EMPTY; the rest is left as it is.
void VariantInit(VARIANTARG* v);
// Frees what the variant owns (a BSTR, a reference to an object) and makes
// it VT_EMPTY; a BYREF variant owns nothing.
HRESULT VariantClear(VARIANTARG* v);
// dest = a copy of source (a new BSTR, one more reference to an object);
// dest is cleared first. A BYREF source is copied as the reference.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source);
// As VariantCopy, with a BYREF source copied as the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* source);
// dest = source converted to vt (dest may be source); dest is unchanged on
// failure.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* source, LCID lcid, USHORT flags, VARTYPE vt);
