/*
 * Wraps the platform decimal calls so that each helper returns its result as a value and turns a
 * bad status into a thrown CQ9Error. Each new result is made by MakeZero in the format the helper
 * chooses and then filled by one platform call, so the operands' formats never decide the output
 * format. Most statuses go through BCDCheckStatus and its mapping. BCDToString instead throws the
 * raw status, and BCDAssign turns an overflow into NaN without throwing. Conversions between
 * formats all go through CopyAs, which copies bytes directly when the formats already match.
 */
#include "base/BCD.h"

#include <cstdio>
#include <cstring>

#include "base/Except.h"

namespace tq4base
{

namespace
{

constexpr uint32_t kHarmlessBits = 0x46;
constexpr int32_t kBit7 = 0x80;

// A zero of the format, made in a fresh value.
Q9BCDII MakeZero(uint16_t format)
{
    Q9BCDII v;
    BCDCheckStatus(Q9BCDIIInit(&v, format));
    return v;
}

// Initialises a caller's value in a format. A value that already is a
// decimal of a smaller stored size (a record field of another format) would
// be overrun, so it is refused.
void InitAs(Q9BCDII& value, uint16_t format)
{
    // A format of 0 means the value has not been set up as a decimal yet, so any format may be
    // written into it; the size check only guards a value that already has a format.
    const uint16_t current = Q9BCDIIGetFormat(&value);
    if (current != 0 && Q9BCDFormatBytes(current) < Q9BCDFormatBytes(format))
        throw CQ9Error(static_cast<unsigned>(BCDStatusToErrorCode(Q9BCD_ST_BADVALUE)));
    BCDCheckStatus(Q9BCDIIInit(&value, format));
    BCDCheckStatus(Q9BCDIISetZero(&value));
}

// The source in the given format: its bytes when it already has that
// format, else converted (an overflow makes the result NaN, then the status
// rule applies).
Q9BCDII CopyAs(const Q9BCDII& source, uint16_t format)
{
    Q9BCDII r = MakeZero(format);
    if (Q9BCDIIGetFormat(&source) == format)
    {
        // Equal formats need no conversion, so exactly that format's stored bytes are copied and
        // no status can arise.
        std::memcpy(r.m_data, source.m_data, Q9BCDFormatBytes(format));
        return r;
    }
    const int32_t status = Q9BCDIICopy(&r, &source);
    // Bit 7 is the int32 sign bit, so an overflow status is negative; the NaN is set before the
    // throw.
    if (status & kBit7)
        Q9BCDIISetNAN(&r);
    BCDCheckStatus(status);
    return r;
}

using BinaryOp = int32_t (*)(Q9BCDII*, const Q9BCDII*, const Q9BCDII*);

Q9BCDII Binary(BinaryOp op, const Q9BCDII& a, const Q9BCDII& b, uint16_t format)
{
    Q9BCDII r = MakeZero(format);
    BCDCheckStatus(op(&r, &a, &b));
    return r;
}

} // namespace

int32_t BCDStatusToErrorCode(int32_t status)
{
    // Example: 0x47 masks to 0x01 and gives 14; 0x06 masks to 0 and counts as success.
    const uint32_t s = static_cast<uint32_t>(status) & ~kHarmlessBits;
    if (s == 0)
        return 0;
    // Order decides a mixed status: 0x81 is division by zero (14) rather than overflow (2).
    if (s & 0x01)
        return 14;
    if (s & 0x80)
        return 2;
    if (s & 0x20)
        return 2;
    return 3;
}

void BCDCheckStatus(int32_t status)
{
    const int32_t code = BCDStatusToErrorCode(status);
    if (code != 0)
        throw CQ9Error(static_cast<unsigned>(code));
}

Q9BCDII& BCDZero16_5(Q9BCDII& value)
{
    InitAs(value, Q9BCD_FMT_16_5);
    return value;
}

void BCDInit26_2(Q9BCDII& value)
{
    InitAs(value, Q9BCD_FMT_26_2);
}

Q9BCDII& BCDInit26_2Ret(Q9BCDII& value)
{
    InitAs(value, Q9BCD_FMT_26_2);
    return value;
}

Q9BCDII BCDCopy16_5(const Q9BCDII& source)
{
    return CopyAs(source, Q9BCD_FMT_16_5);
}

Q9BCDII BCDCopy26_2(const Q9BCDII& source)
{
    return CopyAs(source, Q9BCD_FMT_26_2);
}

void BCDSetZero(Q9BCDII& value)
{
    BCDCheckStatus(Q9BCDIISetZero(&value));
}

void BCDSetNaN(Q9BCDII& value)
{
    BCDCheckStatus(Q9BCDIISetNAN(&value));
}

Q9BCDII& BCDAssign(Q9BCDII& target, const Q9BCDII& source)
{
    // Copying a value onto itself is skipped before the platform call can see overlapping source
    // and target.
    if (&target == &source)
        return target;
    const int32_t status = Q9BCDIICopy(&target, &source);
    // Unlike CopyAs, an overflow here ends as a NaN target and no exception.
    if (status & kBit7)
    {
        Q9BCDIISetNAN(&target);
        return target;
    }
    BCDCheckStatus(status);
    return target;
}

Q9BCDII BCDCopyTo26_2(const Q9BCDII& source)
{
    return CopyAs(source, Q9BCD_FMT_26_2);
}

Q9BCDII BCDConvert26_5(const Q9BCDII& source)
{
    return CopyAs(source, Q9BCD_FMT_26_5);
}

Q9BCDII BCDFromDouble16_5(double d)
{
    Q9BCDII r = MakeZero(Q9BCD_FMT_16_5);
    BCDCheckStatus(Q9BCDIIGetFromDouble(&r, d));
    return r;
}

Q9BCDII BCDFromDouble(double d)
{
    Q9BCDII r = MakeZero(Q9BCD_FMT_26_5);
    BCDCheckStatus(Q9BCDIIGetFromDouble(&r, d));
    return r;
}

Q9BCDII BCDFromInt(int32_t n)
{
    Q9BCDII r = MakeZero(Q9BCD_FMT_26_2);
    BCDCheckStatus(Q9BCDIIGetFromInt64(&r, static_cast<int64_t>(n), 0));
    return r;
}

double BCDToDouble(const Q9BCDII& value)
{
    double d = 0.0;
    BCDCheckStatus(Q9BCDII2Double(&d, &value));
    return d;
}

std::string BCDToString(const Q9BCDII& value, int32_t digits)
{
    // The buffer is zero-filled before formatting.
    char buffer[Q9BCD_FORMAT_MAX] = {};
    const int32_t status = Q9BCDIIFormat(buffer, &value, digits, 0);
    if (status != 0)
        throw CQ9Error(static_cast<unsigned>(status));
    return buffer;
}

Q9BCDII BCDAdd(const Q9BCDII& a, const Q9BCDII& b)
{
    return Binary(Q9BCDIIAdd, a, b, Q9BCD_FMT_26_5);
}

Q9BCDII BCDSub(const Q9BCDII& a, const Q9BCDII& b)
{
    return Binary(Q9BCDIISub, a, b, Q9BCD_FMT_26_5);
}

Q9BCDII BCDMul(const Q9BCDII& a, const Q9BCDII& b)
{
    return Binary(Q9BCDIIMul, a, b, Q9BCD_FMT_26_5);
}

Q9BCDII BCDDiv(const Q9BCDII& a, const Q9BCDII& b)
{
    return Binary(Q9BCDIIDiv, a, b, Q9BCD_FMT_26_5);
}

Q9BCDII BCDMulInt(const Q9BCDII& a, int32_t n)
{
    // n is first made a 26.5 decimal, so the product comes from the same two-decimal multiply that
    // BCDMul uses.
    Q9BCDII factor = MakeZero(Q9BCD_FMT_26_5);
    BCDCheckStatus(Q9BCDIIGetFromInt64(&factor, static_cast<int64_t>(n), 0));
    return BCDMul(a, factor);
}

Q9BCDII BCDAdd26_2(const Q9BCDII& a, const Q9BCDII& b)
{
    return Binary(Q9BCDIIAdd, a, b, Q9BCD_FMT_26_2);
}

Q9BCDII BCDConvertTo16_5(const Q9BCDII& a, const Q9BCDII& b)
{
    return Binary(Q9BCDIIAdd, a, b, Q9BCD_FMT_16_5);
}

Q9BCDII BCDRound(Q9BCDII& value, int32_t digits)
{
    // The caller's value is rounded before the copy, so it stays rounded even when the copy
    // throws.
    BCDCheckStatus(Q9BCDIIRound(&value, digits, 0));
    return CopyAs(value, Q9BCD_FMT_26_5);
}

bool BCDLess(const Q9BCDII& a, const Q9BCDII& b)
{
    // Only an exact -1 from the compare counts as less.
    return Q9BCDIICmp(&a, &b) == -1;
}

std::string IntToString(int32_t n)
{
    char buffer[16];
    // snprintf is bounded by the 16-byte buffer, which is wide enough for any int32 in "%d".
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(n));
    return buffer;
}

} // namespace tq4base
