// Decimal helpers: the status rule fed by real operations, creation, copies,
// conversions, 26.5 arithmetic, rounding, comparison and text.

#include "base/BCD.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "base/Except.h"

namespace
{

using tq4base::CQ9Error;

// The code of the CQ9Error thrown by f, or -1 when nothing is thrown.
long long ThrownCode(const std::function<void()>& f, std::string* message = nullptr)
{
    try
    {
        f();
    }
    catch (const CQ9Error& e)
    {
        if (message != nullptr)
            *message = e.what();
        return e.code;
    }
    return -1;
}

Q9BCDII Make(uint16_t fmt, const char* text)
{
    Q9BCDII v;
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(&v, fmt));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromStr(&v, text)) << text;
    return v;
}

Q9BCDII Max(uint16_t fmt)
{
    Q9BCDII v;
    Q9BCDIIInit(&v, fmt);
    Q9BCDIISetMax(&v);
    return v;
}

std::string Text(const Q9BCDII& v)
{
    return BCDToString(v, -1);
}

uint16_t FormatOf(const Q9BCDII& v)
{
    return Q9BCDIIGetFormat(&v);
}

} // namespace

TEST(BCDHelpers, StatusRuleTable)
{
    const struct
    {
        int32_t status;
        int32_t code;
    } cases[] = {
        {0x00, 0},
        {0x46, 0},
        {0x02, 0},
        {0x04, 0},
        {0x40, 0},
        {0x01, 14},
        {0x81, 14},
        {0x80, 2},
        {0xA0, 2},
        {0x20, 2},
        {0x08, 3},
        {0x10, 3},
        {0x100, 3},
        {0x47, 14},
        {Q9BCD_ST_OVERFLOW, 2},
        {Q9BCD_ST_BADVALUE | 0x02, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, BCDStatusToErrorCode(c.status)) << std::hex << c.status;
}

TEST(BCDHelpers, StatusRuleFedByRealOperations)
{
    const Q9BCDII one = Make(Q9BCD_FMT_16_5, "1");
    const Q9BCDII zero = Make(Q9BCD_FMT_16_5, "0");
    std::string message;

    // Division by zero: code 14 with its text.
    EXPECT_EQ(14, ThrownCode([&] { BCDDiv(one, zero); }, &message));
    EXPECT_EQ("Decimal division by zero", message);

    // Overflow of the 26.5 result: code 2.
    const Q9BCDII max26_5 = Max(Q9BCD_FMT_26_5);
    EXPECT_EQ(2, ThrownCode([&] { BCDAdd(max26_5, max26_5); }));
    EXPECT_EQ(2, ThrownCode([&] { BCDMul(max26_5, Make(Q9BCD_FMT_16_5, "10")); }));
    EXPECT_EQ(2, ThrownCode([&] { BCDAdd26_2(max26_5, zero); })); // 0.99999 rounds up past 26.2

    // A harmless rounding: no error, value rounded.
    Q9BCDII r;
    EXPECT_EQ(-1, ThrownCode([&] { r = BCDMul(Make(Q9BCD_FMT_16_5, "0.00001"), Make(Q9BCD_FMT_16_5, "0.5")); }));
    EXPECT_EQ("0.00001", Text(r));
    EXPECT_EQ(-1, ThrownCode([&] { r = BCDFromDouble16_5(0.1); })); // inexact conversion
    EXPECT_EQ("0.10000", Text(r));
    EXPECT_EQ(-1, ThrownCode([&] { r = BCDFromDouble16_5(1e-9); })); // rounded to zero
    EXPECT_EQ("0.00000", Text(r));

    // NaN operand and invalid double: code 2.
    const Q9BCDII nan = Make(Q9BCD_FMT_16_5, "NaN");
    EXPECT_EQ(2, ThrownCode([&] { BCDSub(one, nan); }));
    EXPECT_EQ(2, ThrownCode([&] { BCDFromDouble(NAN); }));
    EXPECT_EQ(2, ThrownCode([&] { BCDFromDouble16_5(1e20); })); // overflow of 16.5

    // A value that is not a decimal (a zero-filled field): code 3.
    Q9BCDIIField16_5 field{}; // zero-filled, never initialised
    EXPECT_EQ(3, ThrownCode([&] { BCDAdd(field, one); }));
    EXPECT_EQ(3, ThrownCode([&] { BCDToDouble(field); }));
    EXPECT_EQ(3, ThrownCode([&] { BCDSetZero(field); }));
    EXPECT_EQ(3, ThrownCode([&] { BCDSetNaN(field); }));
}

TEST(BCDHelpers, AssignMakesNaNWhereConvertThrows)
{
    // 38 integer digits do not fit 26.2 or 26.5: the copy reports bit 7.
    const Q9BCDII huge = Max(Q9BCDMakeFormat(38, 0));
    Q9BCDII target = Make(Q9BCD_FMT_26_5, "5");
    EXPECT_EQ(-1, ThrownCode([&] { BCDAssign(target, huge); }));
    EXPECT_TRUE(Q9BCDIIIsNAN(&target));
    EXPECT_EQ(Q9BCD_FMT_26_5, Q9BCDIIGetFormat(&target));
    EXPECT_EQ(2, ThrownCode([&] { BCDConvert26_5(huge); }));
    EXPECT_EQ(2, ThrownCode([&] { BCDCopyTo26_2(huge); }));

    // A successful assignment converts into the target's format.
    Q9BCDII money = Make(Q9BCD_FMT_26_2, "0");
    BCDAssign(money, Make(Q9BCD_FMT_16_5, "-12.345"));
    EXPECT_EQ("-12.35", Text(money));
    EXPECT_EQ(Q9BCD_FMT_26_2, Q9BCDIIGetFormat(&money));

    // Assigning into a field that is not a decimal fails (code 3).
    Q9BCDIIField26_2 raw{}; // zero-filled, never initialised
    EXPECT_EQ(3, ThrownCode([&] { BCDAssign(raw, money); }));
}

TEST(BCDHelpers, AssignToItselfDoesNotCallThePlatform)
{
    // The platform would refuse this zero-filled value with code 3.
    Q9BCDIIField16_5 raw{}; // zero-filled, never initialised
    Q9BCDII& ref = raw;
    EXPECT_EQ(-1, ThrownCode([&] { BCDAssign(ref, raw); }));
    const Q9BCDIIField16_5 zeroes{};
    EXPECT_EQ(0, std::memcmp(&zeroes, &raw, sizeof raw));
}

TEST(BCDHelpers, CreationAndCopies)
{
    Q9BCDII v;
    EXPECT_EQ(Q9BCD_FMT_16_5, FormatOf(BCDZero16_5(v)));
    EXPECT_EQ("0.00000", Text(v));
    Q9BCDII w;
    BCDInit26_2(w);
    EXPECT_EQ("0.00", Text(w));
    Q9BCDII x = Make(Q9BCD_FMT_26_5, "3");
    EXPECT_EQ("0.00", Text(BCDInit26_2Ret(x))); // a larger value may take a smaller format
    EXPECT_EQ(Q9BCD_FMT_26_2, FormatOf(x));

    // Copies keep the value and give the stated format, from any source.
    const Q9BCDII price = Make(Q9BCD_FMT_16_5, "-123.45678");
    EXPECT_EQ("-123.45678", Text(BCDCopy16_5(price)));
    EXPECT_EQ("-123.46", Text(BCDCopy26_2(price)));
    EXPECT_EQ(Q9BCD_FMT_26_2, FormatOf(BCDCopy26_2(price)));
    const Q9BCDII money = Make(Q9BCD_FMT_26_2, "1234567.89");
    EXPECT_EQ("1234567.89", Text(BCDCopy26_2(money)));
    EXPECT_EQ("1234567.89000", Text(BCDCopy16_5(money)));
    EXPECT_EQ(Q9BCD_FMT_16_5, FormatOf(BCDCopy16_5(money)));
    EXPECT_EQ(2, ThrownCode([&] { BCDCopy16_5(Max(Q9BCD_FMT_26_2)); }));

    BCDSetNaN(v);
    EXPECT_EQ("NaN", Text(v));
    BCDSetZero(v);
    EXPECT_EQ("0.00000", Text(v));
}

TEST(BCDHelpers, HelpersNeverOverrunARecordField)
{
    // A 16.2 field of exactly 10 bytes on the heap: the sanitizer build
    // reports any access past it.
    const size_t size = Q9BCDFormatBytes(Q9BCD_FMT_16_2);
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    auto* field = reinterpret_cast<Q9BCDIIField16_2*>(block);
    ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(*field, Q9BCD_FMT_16_2));
    ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromStr(*field, "-42.5"));
    EXPECT_EQ("-42.50000", Text(BCDCopy16_5(*field)));
    EXPECT_EQ("-42.50", Text(BCDCopy26_2(*field)));
    EXPECT_EQ("-42.50000", Text(BCDConvert26_5(*field)));
    EXPECT_EQ("-42.50000", Text(BCDRound(*field, 1)));
    // Initialising the 10-byte field as 16.5 (11 bytes) is refused.
    EXPECT_EQ(3, ThrownCode([&] { BCDZero16_5(*field); }));
    EXPECT_EQ(3, ThrownCode([&] { BCDInit26_2(*field); }));
    EXPECT_EQ("-42.50", Text(*field));
    BCDAssign(*field, Max(Q9BCD_FMT_26_5)); // does not fit: NaN, in place
    EXPECT_TRUE(Q9BCDIIIsNAN(*field));
    std::free(block);
}

TEST(BCDHelpers, Conversions)
{
    EXPECT_EQ("-2147483648.00", Text(BCDFromInt(INT_MIN)));
    EXPECT_EQ(Q9BCD_FMT_26_2, FormatOf(BCDFromInt(7)));
    EXPECT_EQ("2.67500", Text(BCDFromDouble16_5(2.675))); // 2.67499999999999982236431605997495353221893310546875
    EXPECT_EQ(Q9BCD_FMT_26_5, FormatOf(BCDFromDouble(1.5)));
    EXPECT_EQ("-1234567890123.45679", Text(BCDFromDouble(-1234567890123.456789)));
    EXPECT_EQ(0.1, BCDToDouble(Make(Q9BCD_FMT_16_5, "0.1")));
    EXPECT_EQ(-1234567.89, BCDToDouble(Make(Q9BCD_FMT_26_2, "-1234567.89")));
    EXPECT_TRUE(std::isnan(BCDToDouble(Make(Q9BCD_FMT_16_5, "NaN"))));
}

TEST(BCDHelpers, ToStringPassesTheRawStatus)
{
    const Q9BCDII v = Make(Q9BCD_FMT_26_5, "-1.5");
    EXPECT_EQ("-1.50", BCDToString(v, 2));
    EXPECT_EQ("-2", BCDToString(v, 0));
    EXPECT_EQ("-1.50000", BCDToString(v, 5));
    EXPECT_EQ("NaN", BCDToString(Make(Q9BCD_FMT_16_5, "NaN"), 5));
    // The raw status is the code, where the status rule would have said 3 or 2.
    Q9BCDIIField16_5 raw{}; // zero-filled, never initialised
    std::string message;
    EXPECT_EQ(Q9BCD_ST_BADVALUE, ThrownCode([&] { BCDToString(raw, 5); }, &message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(Q9BCD_ST_TOOLONG, ThrownCode([&] { BCDToString(v, 62); }, &message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(Q9BCD_ST_INVALID, ThrownCode([&] { BCDToString(v, -2); }, &message));
    EXPECT_FALSE(message.empty());
}

TEST(BCDHelpers, Arithmetic26_5)
{
    const Q9BCDII a = Make(Q9BCD_FMT_16_5, "10.5"), b = Make(Q9BCD_FMT_26_2, "4.25");
    const struct
    {
        Q9BCDII r;
        const char* expect;
    } cases[] = {
        {BCDAdd(a, b), "14.75000"}, {BCDSub(a, b), "6.25000"},       {BCDMul(a, b), "44.62500"},
        {BCDDiv(a, b), "2.47059"},  {BCDMulInt(a, -3), "-31.50000"}, {BCDMulInt(a, INT_MIN), "-22548578304.00000"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Q9BCD_FMT_26_5, Q9BCDIIGetFormat(&c.r));
        EXPECT_EQ(c.expect, Text(c.r));
    }
    const Q9BCDII s = BCDAdd26_2(a, Make(Q9BCD_FMT_16_5, "0.005"));
    EXPECT_EQ(Q9BCD_FMT_26_2, Q9BCDIIGetFormat(&s));
    EXPECT_EQ("10.51", Text(s));

    // Conversion to 16.5 by adding a 16.5 zero.
    Q9BCDII zero;
    const Q9BCDII c = BCDConvertTo16_5(BCDDiv(a, b), BCDZero16_5(zero));
    EXPECT_EQ(Q9BCD_FMT_16_5, Q9BCDIIGetFormat(&c));
    EXPECT_EQ("2.47059", Text(c));
    EXPECT_EQ(2, ThrownCode([&] { BCDConvertTo16_5(Max(Q9BCD_FMT_26_5), zero); }));
}

TEST(BCDHelpers, RoundChangesTheGivenValueToo)
{
    Q9BCDII v = Make(Q9BCD_FMT_26_5, "-2.345");
    const Q9BCDII r = BCDRound(v, 2);
    EXPECT_EQ("-2.35000", Text(v));
    EXPECT_EQ("-2.35000", Text(r));
    EXPECT_EQ(Q9BCD_FMT_26_5, Q9BCDIIGetFormat(&r));

    // A 16.5 value is rounded in place and returned converted to 26.5.
    Q9BCDII p = Make(Q9BCD_FMT_16_5, "2.5");
    const Q9BCDII rp = BCDRound(p, 0);
    EXPECT_EQ("3.00000", Text(p));
    EXPECT_EQ(Q9BCD_FMT_16_5, Q9BCDIIGetFormat(&p));
    EXPECT_EQ(Q9BCD_FMT_26_5, Q9BCDIIGetFormat(&rp));
    EXPECT_EQ("3.00000", Text(rp));

    // A failing round has already changed the value (overflow: NaN).
    Q9BCDII m = Max(Q9BCD_FMT_26_5);
    EXPECT_EQ(2, ThrownCode([&] { BCDRound(m, 0); }));
    EXPECT_TRUE(Q9BCDIIIsNAN(&m));
}

TEST(BCDHelpers, Less)
{
    const Q9BCDII a = Make(Q9BCD_FMT_16_5, "1.5"), b = Make(Q9BCD_FMT_26_2, "1.50");
    const Q9BCDII c = Make(Q9BCD_FMT_26_5, "1.50001"), nan = Make(Q9BCD_FMT_16_5, "NaN");
    EXPECT_FALSE(BCDLess(a, b)); // equal
    EXPECT_TRUE(BCDLess(a, c));
    EXPECT_FALSE(BCDLess(c, a)); // greater
    EXPECT_TRUE(BCDLess(nan, a));
    EXPECT_FALSE(BCDLess(a, nan));
    EXPECT_FALSE(BCDLess(nan, nan));
}

TEST(BCDHelpers, IntToString)
{
    EXPECT_EQ("0", IntToString(0));
    EXPECT_EQ("-2147483648", IntToString(INT_MIN));
    EXPECT_EQ("2147483647", IntToString(INT_MAX));
    EXPECT_EQ("-42", tq4base::IntToString(-42));
}
