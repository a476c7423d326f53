// Fixed-point decimals of the platform system library.
//
// A decimal has a format P.S: P integer digits and S fraction digits. Its
// format word is P * 256 + S, and a value of that format takes exactly
// (P + S) / 2 + 1 bytes (integer division). Record fields are exactly that
// size and are handed to the functions below by pointer or reference, so
// every function reads the format from the value first and then touches only
// the bytes of that format, never more.
//
// Stored layout (little-endian, alignment 1), for reference only: callers
// never look inside a value.
//   byte 0      bits 0-5: P (1..38); bit 6: negative; bit 7: NaN
//   byte 1      0x80 | S (S is 0..38)
//   bytes 2..   the magnitude, an unsigned binary integer (value * 10^S),
//               always below 10^(P+S); a NaN or a zero has magnitude 0 and
//               a zero is never negative.
// A value whose bytes do not follow this layout is "not a decimal". In
// particular a zero-filled field that was never initialised with
// Q9BCDIIInit is NOT a valid zero: every function reports it with the status
// Q9BCD_ST_BADVALUE and never crashes on it (see each function for what it
// leaves in its outputs).
//
// Supported formats: P >= 1, S >= 0 and P + S of 12, 14, 16 or 18 to 38 (the
// total digit counts whose magnitude fits in the value's bytes). The formats
// in use are 16.5 (11 bytes), 26.2 (15), 26.5 (16) and 16.2 (10).
//
// NaN ("not a number") is a value of its own format. It formats as the text
// "NaN" (Q9BCDIIFormat, any digit count), Q9BCDIIGetFromStr reads "NaN" back
// (case-insensitive), it converts to a quiet NaN double, and Q9BCDIICmp sorts
// it below every number, SetMin included (the storage engine sorts NaN lowest
// in indexes too); two NaNs compare equal.
//
// Statuses: every function but Q9BCDIICmp returns a 32-bit status, 0 on
// success. The bits, and the error code the decimal status rule of base/BCD.h
// (BCDStatusToErrorCode) gives them:
//
//   bit   constant              meaning                                code
//   0x01  Q9BCD_ST_DIVZERO      division by zero (result NaN)            14
//   0x02  Q9BCD_ST_ROUNDED      non-zero digits dropped by rounding       0
//   0x04  Q9BCD_ST_INEXACT      conversion from a double was inexact      0
//   0x08  Q9BCD_ST_BADVALUE     an argument is not a decimal (never       3
//                               initialised, corrupt) or Init was given
//                               an unsupported format
//   0x10  Q9BCD_ST_TOOLONG      Q9BCDIIFormat: text longer than 63         3
//                               characters
//   0x20  Q9BCD_ST_INVALID      invalid input: text that is not a          2
//                               number, a NaN or infinite double, a NaN
//                               operand of arithmetic, a bad digit count,
//                               mode or flags
//   0x40  Q9BCD_ST_UNDERFLOW    a non-zero result became zero by rounding 0
//   sign  Q9BCD_ST_OVERFLOW     the result does not fit its format; the    2
//                               status is bit 7 sign-extended
//                               (0xFFFFFF80), so it is negative and has
//                               bit 7 set; the result is made NaN
//
// Bits 0x02, 0x04 and 0x40 are harmless and may come together (for example
// 0x42: a tiny non-zero product rounded to zero). Q9BCD_ST_OVERFLOW always
// comes alone. A status below zero means overflow, which is what callers of
// Q9BCDIICopy test for before they make the target NaN.
//
// Results are exact, rounded half away from zero into the result's format.
// Arithmetic with a NaN operand gives NaN and Q9BCD_ST_INVALID; copying,
// negating, rounding, formatting and converting a NaN give NaN and status 0.
// When the result argument is not a decimal nothing is written to it.

#pragma once

#include <cstddef>
#include <cstdint>

// Format words of the formats in use.
constexpr uint16_t Q9BCD_FMT_16_5 = 0x1005; // prices, coefficients, most fields
constexpr uint16_t Q9BCD_FMT_26_2 = 0x1A02; // money totals
constexpr uint16_t Q9BCD_FMT_26_5 = 0x1A05; // intermediate results
constexpr uint16_t Q9BCD_FMT_16_2 = 0x1002; // a few stored fields

// Status bits (see the table above).
constexpr int32_t Q9BCD_ST_OK = 0;
constexpr int32_t Q9BCD_ST_DIVZERO = 0x01;
constexpr int32_t Q9BCD_ST_ROUNDED = 0x02;
constexpr int32_t Q9BCD_ST_INEXACT = 0x04;
constexpr int32_t Q9BCD_ST_BADVALUE = 0x08;
constexpr int32_t Q9BCD_ST_TOOLONG = 0x10;
constexpr int32_t Q9BCD_ST_INVALID = 0x20;
constexpr int32_t Q9BCD_ST_UNDERFLOW = 0x40;
constexpr int32_t Q9BCD_ST_OVERFLOW = static_cast<int32_t>(0xFFFFFF80u);
// The bits that never count as errors.
constexpr int32_t Q9BCD_ST_HARMLESS = 0x46;

// Largest digit count P + S and largest stored size of a supported format.
constexpr int Q9BCD_MAX_DIGITS = 38;
constexpr size_t Q9BCD_MAX_BYTES = Q9BCD_MAX_DIGITS / 2 + 1; // 20
// Q9BCDIIFormat never writes more than this many bytes, the NUL included.
constexpr size_t Q9BCD_FORMAT_MAX = 64;

constexpr uint16_t Q9BCDMakeFormat(int p, int s)
{
    return static_cast<uint16_t>(p * 256 + s);
}
constexpr int Q9BCDFormatPrecision(uint16_t format)
{
    return format >> 8;
}
constexpr int Q9BCDFormatScale(uint16_t format)
{
    return format & 0xFF;
}
// Stored size of a format: (P + S) / 2 + 1 bytes.
constexpr size_t Q9BCDFormatBytes(uint16_t format)
{
    return static_cast<size_t>((Q9BCDFormatPrecision(format) + Q9BCDFormatScale(format)) / 2 + 1);
}
// True for the formats a value can hold (see "Supported formats" above).
constexpr bool Q9BCDFormatSupported(uint16_t format)
{
    const int p = Q9BCDFormatPrecision(format);
    const int n = p + Q9BCDFormatScale(format);
    if (p < 1 || n > Q9BCD_MAX_DIGITS)
        return false;
    // Bits needed for 10^n - 1 must fit in the bytes after the 2-byte header.
    const int magnitudeBits = (n / 2 - 1) * 8;
    // ceil(n * log2(10)) computed with integers: log2(10) < 3.32193
    const int neededBits = static_cast<int>((n * 332193LL + 99999) / 100000);
    return magnitudeBits >= neededBits;
}

// A stand-alone decimal (locals, members, results of the helpers): room for
// every supported format. A default-made value is zero-filled, which is "not
// a decimal" until Q9BCDIIInit gives it a format.
//
// Copy construction copies the source's own bytes (format included).
// Assignment keeps the target's format when it has one: the source is
// converted as by Q9BCDIICopy, and a value that does not fit (or a source
// that is not a decimal) leaves the target NaN; a target that is not yet a
// decimal takes the source's format. Assignment therefore never writes past
// a record field reached through a Q9BCDII&; still, prefer BCDAssign
// (base/BCD.h) or Q9BCDIICopy, which report the status.
struct Q9BCDII
{
    unsigned char m_data[Q9BCD_MAX_BYTES] = {};

    Q9BCDII() = default;
    Q9BCDII(const Q9BCDII& other) noexcept;
    Q9BCDII& operator=(const Q9BCDII& other) noexcept;
};
static_assert(alignof(Q9BCDII) == 1);

// A decimal field of a record, of format P.S: exactly (P + S) / 2 + 1 bytes,
// alignment 1, trivially copyable (records are copied as bytes). It converts
// to Q9BCDII* / const Q9BCDII* / Q9BCDII& / const Q9BCDII&, and its address
// (&rec.Price) is a Q9BCDII* too, so a field goes straight to the Q9BCDII...
// functions and to the helpers of base/BCD.h. A field is zero-filled (not a
// decimal) until the record initialises it with Q9BCDIIInit(field, Format)
// and Q9BCDIISetZero(field). Assign to it with BCDAssign or Q9BCDIICopy
// (plain `field = value` does not compile). Because &field is a Q9BCDII*,
// byte-wise work on one field alone (memset, memcpy) should take
// std::addressof(field); whole records are copied as bytes as usual.
template <int P, int S>
struct Q9BCDIIField
{
    static constexpr uint16_t Format = Q9BCDMakeFormat(P, S);
    static constexpr size_t Bytes = Q9BCDFormatBytes(Format);
    static_assert(Q9BCDFormatSupported(Format), "unsupported decimal format");

    unsigned char m_data[Bytes];

    operator Q9BCDII*() noexcept { return reinterpret_cast<Q9BCDII*>(m_data); }
    operator const Q9BCDII*() const noexcept { return reinterpret_cast<const Q9BCDII*>(m_data); }
    operator Q9BCDII&() noexcept { return *reinterpret_cast<Q9BCDII*>(m_data); }
    operator const Q9BCDII&() const noexcept { return *reinterpret_cast<const Q9BCDII*>(m_data); }
    Q9BCDII* operator&() noexcept { return reinterpret_cast<Q9BCDII*>(m_data); }
    const Q9BCDII* operator&() const noexcept { return reinterpret_cast<const Q9BCDII*>(m_data); }
    const Q9BCDII& Get() const noexcept { return *reinterpret_cast<const Q9BCDII*>(m_data); }
    Q9BCDII& Get() noexcept { return *reinterpret_cast<Q9BCDII*>(m_data); }
};
using Q9BCDIIField16_5 = Q9BCDIIField<16, 5>;
using Q9BCDIIField26_2 = Q9BCDIIField<26, 2>;
using Q9BCDIIField26_5 = Q9BCDIIField<26, 5>;
using Q9BCDIIField16_2 = Q9BCDIIField<16, 2>;
static_assert(sizeof(Q9BCDIIField16_5) == 11 && alignof(Q9BCDIIField16_5) == 1);
static_assert(sizeof(Q9BCDIIField26_2) == 15 && alignof(Q9BCDIIField26_2) == 1);
static_assert(sizeof(Q9BCDIIField26_5) == 16 && alignof(Q9BCDIIField26_5) == 1);
static_assert(sizeof(Q9BCDIIField16_2) == 10 && alignof(Q9BCDIIField16_2) == 1);

// --- Setting up a value -----------------------------------------------------

// Writes the format into the value and sets it to zero (all its
// Q9BCDFormatBytes(format) bytes are written). Q9BCD_ST_BADVALUE for an
// unsupported format, and nothing is written.
int32_t Q9BCDIIInit(Q9BCDII* value, uint16_t format);
// Set the value, keeping its format: zero; NaN; the smallest (most negative)
// and the largest value of the format, -(10^(P+S) - 1) / 10^S and
// +(10^(P+S) - 1) / 10^S, used as key-range bounds.
int32_t Q9BCDIISetZero(Q9BCDII* value);
int32_t Q9BCDIISetNAN(Q9BCDII* value);
int32_t Q9BCDIISetMin(Q9BCDII* value);
int32_t Q9BCDIISetMax(Q9BCDII* value);

// --- Arithmetic -------------------------------------------------------------

// result = a op b, exact, then rounded half away from zero into the result's
// format. The operands may have any formats and may be the result itself.
// Division by zero: NaN, Q9BCD_ST_DIVZERO. Overflow: NaN, Q9BCD_ST_OVERFLOW.
// A NaN operand: NaN, Q9BCD_ST_INVALID. An operand that is not a decimal:
// NaN, Q9BCD_ST_BADVALUE.
int32_t Q9BCDIIAdd(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b);
int32_t Q9BCDIISub(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b);
int32_t Q9BCDIIMul(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b);
int32_t Q9BCDIIDiv(Q9BCDII* result, const Q9BCDII* a, const Q9BCDII* b);

// The source converted into the result's format (rounded half away from
// zero). A NaN source gives NaN and status 0. A value that does not fit gives
// NaN and Q9BCD_ST_OVERFLOW (negative, bit 7 set).
int32_t Q9BCDIICopy(Q9BCDII* result, const Q9BCDII* source);
// In place: the value negated (zero and NaN stay as they are).
int32_t Q9BCDIINeg(Q9BCDII* value);
// In place: the value rounded to `digits` fraction digits, half away from
// zero, keeping its format. digits >= S leaves it unchanged; a negative
// count rounds to tens, hundreds, ...; rounding past the value's highest
// digit gives 0. A rounding that carries past P integer digits: NaN and
// Q9BCD_ST_OVERFLOW. `mode` must be 0 (half away from zero), else
// Q9BCD_ST_INVALID and the value is unchanged.
int32_t Q9BCDIIRound(Q9BCDII* value, int32_t digits, int32_t mode);

// --- Conversions ------------------------------------------------------------

// The exact binary value of the double rounded half away from zero into the
// value's format; Q9BCD_ST_INEXACT when the decimal differs from the double,
// with Q9BCD_ST_UNDERFLOW too when a non-zero double became zero. A NaN or
// infinite double: NaN and Q9BCD_ST_INVALID. Too large: NaN and
// Q9BCD_ST_OVERFLOW.
int32_t Q9BCDIIGetFromDouble(Q9BCDII* value, double d);
// n / 10^scale into the value's format (callers pass scale 0 for a plain
// integer); scale must be 0..38, else Q9BCD_ST_INVALID and no change.
int32_t Q9BCDIIGetFromInt64(Q9BCDII* value, int64_t n, int32_t scale);
// Parses text into the value's format: optional blanks, an optional '+' or
// '-', digits with an optional '.' and fraction digits (at least one digit
// in all), optional blanks; or "NaN". Extra fraction digits are rounded
// half away from zero (Q9BCD_ST_ROUNDED). Reads back everything
// Q9BCDIIFormat writes. Anything else (a null text included):
// Q9BCD_ST_INVALID and the value is left unchanged. Too large: NaN and
// Q9BCD_ST_OVERFLOW.
int32_t Q9BCDIIGetFromStr(Q9BCDII* value, const char* text);
// *d = the value as the nearest double (correctly rounded); a NaN gives a
// quiet NaN and status 0. A value that is not a decimal: *d = quiet NaN and
// Q9BCD_ST_BADVALUE.
int32_t Q9BCDII2Double(double* d, const Q9BCDII* value);

// --- Comparison and text ----------------------------------------------------

// -1 when a < b, 0 when equal, 1 when a > b, exactly, across formats.
// NaN sorts below every number and equals NaN; a value that is not a decimal
// compares like NaN.
int32_t Q9BCDIICmp(const Q9BCDII* a, const Q9BCDII* b);
// Writes the value as text into buffer: "-?digits[.digits]", '.' as the
// separator, no grouping, no exponent, never "-0", at least one integer
// digit; `digits` fraction digits (rounded half away from zero, or padded
// with zeros), -1 meaning the value's own scale S, 0 giving no '.'. A NaN
// writes "NaN". Writes at most Q9BCD_FORMAT_MAX (64) bytes, the NUL
// included; a longer text gives Q9BCD_ST_TOOLONG and an empty buffer.
// digits below -1, or flags other than 0: Q9BCD_ST_INVALID, empty buffer.
// A value that is not a decimal: Q9BCD_ST_BADVALUE, empty buffer.
int32_t Q9BCDIIFormat(char* buffer, const Q9BCDII* value, int32_t digits, uint32_t flags);

// --- Inspection (our additions) ---------------------------------------------

// The value's format word, or 0 when it is not a decimal.
uint16_t Q9BCDIIGetFormat(const Q9BCDII* value);
// True when the value is a decimal holding NaN.
bool Q9BCDIIIsNAN(const Q9BCDII* value);
