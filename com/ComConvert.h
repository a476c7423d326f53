// Conversions between the COM types of the interfaces (BSTR, doubles and
// decimals as text) and the 8-bit text, doubles and platform decimals of the
// records.
//
// Text converts with the calling thread's ANSI code page (CP_THREAD_ACP,
// windows-1251 unless the thread chose another). Numbers are read and written
// in the "C" locale whatever the process locale is, so no byte changes with
// the host's settings. A null BSTR is the empty text.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/q9sys/Q9BCDII.h"

// *out = a new BSTR of the 8-bit text (null text: empty). E_POINTER for a
// null out; a string that cannot be allocated leaves a null BSTR and S_OK.
HRESULT CharToBSTR(BSTR* out, const char* text);

// The BSTR into dest, n bytes. A text of n characters or more: E_FAIL, dest
// untouched. Else dest is zero-filled and the text converted into it: S_OK,
// or 1 when the conversion fails (it does not fit, for instance), dest then
// empty. The label is not used.
HRESULT BSTRToChar(const char* label, BSTR text, char* dest, int n);

// As BSTRToChar, for a property put: only dest's first byte is cleared
// before the conversion, and a text of n characters or more gives
// DISP_E_EXCEPTION with the error information "Length of the '<property>'
// property should be less then <n>." (source: COleKavel), dest untouched.
HRESULT BSTRToCharForProperty(const char* property, BSTR text, char* dest, int n);

// The text read as a C floating-point number (strtod: leading blanks
// skipped, reading stops at the first character that does not fit, no
// number gives 0.0). A text of 64 characters or more: E_FAIL, *value
// untouched. E_POINTER for a null value.
HRESULT BSTRToDouble(BSTR text, double* value);
// As BSTRToDouble; a text of 64 characters or more leaves the field as it is.
void BSTRToDoubleForRecord(BSTR text, double* field);

// *out = the value printed with "%.17g" (round-trips every double; 0.0 gives
// "0"). E_POINTER for a null out or value.
HRESULT DoubleToBSTR(BSTR* out, const double* value);

// *out = the decimal formatted with its own scale (Q9BCDIIFormat, digits -1,
// flags 0); E_FAIL when the platform cannot format it (not a decimal).
HRESULT BCDToBSTR(BSTR* out, const Q9BCDII* value);

// The text parsed into the decimal, in its own format: the value is set to
// zero first, then Q9BCDIIGetFromStr. E_FAIL when the status has an error bit
// (any but 0x02, 0x04 and 0x40); the value keeps what the parser stored. A
// text of 64 characters or more: E_FAIL, value untouched.
HRESULT BSTRToBcd(BSTR text, Q9BCDII* value);
// As BSTRToBcd with the status ignored; a text of 64 characters or more
// leaves the field as it is.
void BSTRToBcdForRecord(BSTR text, Q9BCDII* field);
