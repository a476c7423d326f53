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
// null out; E_OUTOFMEMORY, *out null, when the string cannot be allocated
// (a null BSTR would read as the empty text).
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

// The rules every stored number obeys, shared by the puts and the journal
// replay: a double must be finite; a parsed decimal must have no error bit
// in its status (any but 0x02, 0x04 and 0x40) and must not be NaN.
bool IsDoubleToStore(double value);
bool IsDecimalToStore(int32_t status, const Q9BCDII* value);

// The text read as a C floating-point number in the "C" locale: blanks
// around it allowed, an empty or absent text gives 0.0. A text that is not
// wholly one number ("1.5abc", "abc", "1,5") or whose value is NaN or
// infinite ("nan", "inf", "1e999") gives E_FAIL, *value untouched, so a
// put never stores a number the caller did not write. A text of 64
// characters or more: E_FAIL, *value untouched. E_POINTER for a null value.
HRESULT BSTRToDouble(BSTR text, double* value);
// The text read as strtod reads it (reading stops at the first character
// that does not fit, no number gives 0.0); a text of 64 characters or more
// leaves the field as it is. Its texts come from value objects' getters.
void BSTRToDoubleForRecord(BSTR text, double* field);

// *out = the value printed with "%.17g" (round-trips every double; 0.0 gives
// "0"). E_POINTER for a null out or value; E_OUTOFMEMORY as CharToBSTR.
HRESULT DoubleToBSTR(BSTR* out, const double* value);

// *out = the decimal formatted with its own scale (Q9BCDIIFormat, digits -1,
// flags 0); E_FAIL when the platform cannot format it (not a decimal);
// E_OUTOFMEMORY as CharToBSTR.
HRESULT BCDToBSTR(BSTR* out, const Q9BCDII* value);

// The text parsed into the decimal, in its own format: the value is set to
// zero first, then Q9BCDIIGetFromStr. E_FAIL when the status has an error bit
// (any but 0x02, 0x04 and 0x40); the value keeps what the parser stored,
// unless that is NaN. A text that gives NaN ("NaN", a number beyond the
// format's range) is refused with E_FAIL and the value keeps what it held,
// so no price or amount becomes NaN through a put. A text of 64 characters
// or more: E_FAIL, value untouched.
HRESULT BSTRToBcd(BSTR text, Q9BCDII* value);
// As BSTRToBcd with the status ignored; a text of 64 characters or more
// leaves the field as it is.
void BSTRToBcdForRecord(BSTR text, Q9BCDII* field);
