// Decimal helpers: create, convert, combine and print platform decimals
// (Q9BCDII, platform/q9sys/Q9BCDII.h) and throw tq4base::CQ9Error on a bad
// status instead of returning it.
//
// Formats: 16.5 prices and coefficients, 26.2 money totals, 26.5
// intermediate results, 16.2 a few stored fields. Every value is initialised
// with its format and set to zero before use.
//
// The decimal status rule (BCDStatusToErrorCode), applied by every helper
// that gets a status:
//   1. clear bits 1, 2 and 6 (0x46): rounding, an inexact conversion from a
//      double and a result rounded to zero never count as errors;
//   2. nothing left: 0, success;
//   3. bit 0 (division by zero): 14;
//   4. bit 7 (overflow; the status is then negative): 2;
//   5. bit 5 (invalid input, NaN operand): 2;
//   6. any other bit (a value that is not a decimal, ...): 3.
// A non-zero code is thrown as CQ9Error(code), whose message is the
// platform's description of the code.
//
// Arguments may be stand-alone Q9BCDII values or record fields
// (Q9BCDIIField<P, S>), which convert to Q9BCDII&. No helper reads or writes
// past the bytes of the format it finds in a value.
//
// The helpers live in tq4base and are visible unqualified as well.

#pragma once

#include <cstdint>
#include <string>

#include "platform/q9sys/Q9BCDII.h"

namespace tq4base
{

// The status rule above: 0, 14, 2 or 3.
int32_t BCDStatusToErrorCode(int32_t status);
// Throws CQ9Error(BCDStatusToErrorCode(status)) when that code is not 0.
void BCDCheckStatus(int32_t status);

// --- Creation and copying ---------------------------------------------------

// Initialise the given value as a zero of 16.5 / 26.2 (BCDInit26_2Ret and
// BCDZero16_5 return it). A value that already is a decimal of a smaller
// stored size (a 16.2 field given to BCDZero16_5) is refused with
// CQ9Error(3) instead of being overrun.
Q9BCDII& BCDZero16_5(Q9BCDII& value);
void BCDInit26_2(Q9BCDII& value);
Q9BCDII& BCDInit26_2Ret(Q9BCDII& value);
// A 16.5 (26.2) copy of the source: its bytes when the source has that
// format, else the source converted into it (a source that does not fit or
// is not a decimal throws by the status rule).
Q9BCDII BCDCopy16_5(const Q9BCDII& source);
Q9BCDII BCDCopy26_2(const Q9BCDII& source);
// Set the value to zero / NaN in its own format.
void BCDSetZero(Q9BCDII& value);
void BCDSetNaN(Q9BCDII& value);
// Copies the source into the target, converted into the target's format.
// Assigning a value to itself does nothing. A copy that overflows (bit 7)
// leaves the target NaN and throws nothing; other failures throw by the
// status rule.
Q9BCDII& BCDAssign(Q9BCDII& target, const Q9BCDII& source);
// The source converted into a new 26.2 / 26.5 value. An overflow makes the
// result NaN and then throws, like every failure, by the status rule
// (code 2, or 14 when bit 0 is set too).
Q9BCDII BCDCopyTo26_2(const Q9BCDII& source);
Q9BCDII BCDConvert26_5(const Q9BCDII& source);

// --- Conversions ------------------------------------------------------------

Q9BCDII BCDFromDouble16_5(double d); // 16.5
Q9BCDII BCDFromDouble(double d);     // 26.5
Q9BCDII BCDFromInt(int32_t n);       // 26.2
// The nearest double; a NaN decimal gives a quiet NaN.
double BCDToDouble(const Q9BCDII& value);
// The value as text with `digits` fraction digits (-1: the value's own
// scale); "NaN" for NaN. A non-zero status of the formatting is thrown as
// CQ9Error(status) with the raw status as the code (no status rule).
std::string BCDToString(const Q9BCDII& value, int32_t digits);

// --- Arithmetic and comparison ----------------------------------------------

// a op b as a new 26.5 value (a and b of any formats).
Q9BCDII BCDAdd(const Q9BCDII& a, const Q9BCDII& b);
Q9BCDII BCDSub(const Q9BCDII& a, const Q9BCDII& b);
Q9BCDII BCDMul(const Q9BCDII& a, const Q9BCDII& b);
Q9BCDII BCDDiv(const Q9BCDII& a, const Q9BCDII& b);
// a * n as a new 26.5 value (n widened with its sign).
Q9BCDII BCDMulInt(const Q9BCDII& a, int32_t n);
// a + b as a new 26.2 value.
Q9BCDII BCDAdd26_2(const Q9BCDII& a, const Q9BCDII& b);
// a + b as a new 16.5 value; callers pass a 16.5 zero as b to convert a.
Q9BCDII BCDConvertTo16_5(const Q9BCDII& a, const Q9BCDII& b);
// Rounds the given value itself, in place, to `digits` fraction digits
// (half away from zero), applies the status rule (so a failure leaves the
// value already rounded), and returns the rounded value as 26.5 (its bytes
// when it is 26.5, else converted).
Q9BCDII BCDRound(Q9BCDII& value, int32_t digits);
// True when a < b (Q9BCDIICmp gives -1; NaN sorts lowest).
bool BCDLess(const Q9BCDII& a, const Q9BCDII& b);

// n as text with "%d".
std::string IntToString(int32_t n);

} // namespace tq4base

using tq4base::BCDAdd;
using tq4base::BCDAdd26_2;
using tq4base::BCDAssign;
using tq4base::BCDCheckStatus;
using tq4base::BCDConvert26_5;
using tq4base::BCDConvertTo16_5;
using tq4base::BCDCopy16_5;
using tq4base::BCDCopy26_2;
using tq4base::BCDCopyTo26_2;
using tq4base::BCDDiv;
using tq4base::BCDFromDouble;
using tq4base::BCDFromDouble16_5;
using tq4base::BCDFromInt;
using tq4base::BCDInit26_2;
using tq4base::BCDInit26_2Ret;
using tq4base::BCDLess;
using tq4base::BCDMul;
using tq4base::BCDMulInt;
using tq4base::BCDRound;
using tq4base::BCDSetNaN;
using tq4base::BCDSetZero;
using tq4base::BCDStatusToErrorCode;
using tq4base::BCDSub;
using tq4base::BCDToDouble;
using tq4base::BCDToString;
using tq4base::BCDZero16_5;
using tq4base::IntToString;
