// Platform decimal: formats, statuses, rounding, text, comparison, doubles
// and the record field template.

#include "platform/q9sys/Q9BCDII.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// The four named formats, looped over by the tests that must hold for every one of them.
const uint16_t kFormats[] = {Q9BCD_FMT_16_5, Q9BCD_FMT_26_2, Q9BCD_FMT_26_5, Q9BCD_FMT_16_2};

// The value is set to zero before the optional parse, so nullptr yields zero. Both steps are
// expected to return OK, so the text must fit the format exactly; tests that expect rounding call
// GetFromStr themselves.
Q9BCDII Make(uint16_t fmt, const char* text)
{
    Q9BCDII v;
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(&v, fmt));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIISetZero(&v));
    if (text != nullptr)
    {
        EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromStr(&v, text)) << text;
    }
    return v;
}

// With -1 every scale digit is written. The status must be OK, so this is only used on values that
// can be formatted.
std::string Text(const Q9BCDII& v, int digits = -1)
{
    char buf[Q9BCD_FORMAT_MAX];
    const int32_t st = Q9BCDIIFormat(buf, &v, digits, 0);
    EXPECT_EQ(Q9BCD_ST_OK, st);
    return buf;
}

// An exactly sized heap block, so that the sanitizer build catches any read
// or write past the bytes of the format.
struct ExactBlock
{
    // size is declared before p, so it is set first and p's malloc sees it. The zero fill leaves a
    // header of format 0, which no function accepts until Init.
    explicit ExactBlock(uint16_t fmt) : size(Q9BCDFormatBytes(fmt)), p(static_cast<unsigned char*>(std::malloc(size)))
    {
        std::memset(p, 0, size);
    }
    ~ExactBlock() { std::free(p); }
    // Copying is disabled so that each block is freed exactly once.
    ExactBlock(const ExactBlock&) = delete;
    ExactBlock& operator=(const ExactBlock&) = delete;
    // The raw bytes can be used as a Q9BCDII because its alignment is 1.
    Q9BCDII* get() { return reinterpret_cast<Q9BCDII*>(p); }
    size_t size;
    unsigned char* p;
};

} // namespace

TEST(Q9BCDII, FormatWordsAndSizes)
{
    // The high byte holds the precision and the low byte the scale: 0x10 is 16, 0x1A is 26.
    EXPECT_EQ(0x1005, Q9BCD_FMT_16_5);
    EXPECT_EQ(0x1A02, Q9BCD_FMT_26_2);
    EXPECT_EQ(0x1A05, Q9BCD_FMT_26_5);
    EXPECT_EQ(0x1002, Q9BCD_FMT_16_2);
    // Bytes are (precision + scale) / 2 + 1: 21 digits give 11, 28 give 15, 31 give 16, 18 give
    // 10.
    EXPECT_EQ(11u, Q9BCDFormatBytes(Q9BCD_FMT_16_5));
    EXPECT_EQ(15u, Q9BCDFormatBytes(Q9BCD_FMT_26_2));
    EXPECT_EQ(16u, Q9BCDFormatBytes(Q9BCD_FMT_26_5));
    EXPECT_EQ(10u, Q9BCDFormatBytes(Q9BCD_FMT_16_2));
    // A stand-alone value must hold the largest named format, 26.5 at 16 bytes; alignment 1 lets
    // fields sit at odd offsets in packed records.
    EXPECT_GE(sizeof(Q9BCDII), 16u);
    EXPECT_EQ(1u, alignof(Q9BCDII));
}

TEST(Q9BCDII, SupportedFormatsAreThoseWhoseLargestMagnitudeFits)
{
    // Independent check: 10^n - 1 must fit in the bytes after the 2-byte
    // header, computed with long division by 256.
    for (int n = 1; n <= 45; ++n)
    {
        std::vector<int> digits(n, 9); // 10^n - 1, decimal digits
        int bytesNeeded = 0;
        while (!digits.empty())
        {
            std::vector<int> q;
            int rem = 0;
            for (int d : digits)
            {
                rem = rem * 10 + d;
                // Leading zero quotient digits are skipped, so the vector empties once the
                // quotient reaches 0 and the loop ends.
                if (!q.empty() || rem / 256 != 0)
                    q.push_back(rem / 256);
                rem %= 256;
            }
            digits = q;
            ++bytesNeeded;
        }
        // n / 2 + 1 total bytes minus the header; for n = 21 that leaves 9 bytes, and 10^21 - 1
        // needs 9, so 16.5 is supported.
        const int avail = n / 2 + 1 - 2;
        const bool expect = n <= Q9BCD_MAX_DIGITS && bytesNeeded <= avail;
        // Precision 1 and scale n - 1, so the format has n digits in all.
        const uint16_t fmt = Q9BCDMakeFormat(1, n - 1);
        EXPECT_EQ(expect, Q9BCDFormatSupported(fmt)) << "n=" << n;
        Q9BCDII v;
        EXPECT_EQ(expect ? Q9BCD_ST_OK : Q9BCD_ST_BADVALUE, Q9BCDIIInit(&v, fmt)) << "n=" << n;
    }
    EXPECT_FALSE(Q9BCDFormatSupported(0));
    EXPECT_FALSE(Q9BCDFormatSupported(Q9BCDMakeFormat(0, 20)));
}

TEST(Q9BCDII, ZeroFilledFieldIsNotAValidZero)
{
    for (uint16_t fmt : kFormats)
    {
        ExactBlock z(fmt);
        Q9BCDII ok = Make(fmt, "1.5");
        Q9BCDII res = Make(fmt, "7");
        EXPECT_EQ(0, Q9BCDIIGetFormat(z.get()));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIISetZero(z.get()));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIISetNAN(z.get()));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIISetMax(z.get()));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIGetFromDouble(z.get(), 1.0));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIGetFromStr(z.get(), "1"));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIGetFromInt64(z.get(), 1, 0));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIINeg(z.get()));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIRound(z.get(), 0, 0));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIICopy(z.get(), &ok));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIAdd(z.get(), &ok, &ok));
        // Every refused call must leave the block untouched, zeros included.
        for (size_t i = 0; i < z.size; ++i)
            EXPECT_EQ(0, z.p[i]) << "a function wrote into a value without format";

        // As an operand it makes the result NaN.
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIMul(&res, &ok, z.get()));
        EXPECT_TRUE(Q9BCDIIIsNAN(&res));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIICopy(&res, z.get()));
        EXPECT_TRUE(Q9BCDIIIsNAN(&res));

        double d = 0;
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDII2Double(&d, z.get()));
        EXPECT_TRUE(std::isnan(d));
        // The buffer starts with text so the check proves Format writes an empty string on
        // failure.
        char buf[Q9BCD_FORMAT_MAX] = "junk";
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIFormat(buf, z.get(), -1, 0));
        EXPECT_STREQ("", buf);
        // Sorts like NaN.
        Q9BCDII nan = Make(fmt, nullptr);
        Q9BCDIISetNAN(&nan);
        // A value without format compares equal to NaN and below any number.
        EXPECT_EQ(0, Q9BCDIICmp(z.get(), &nan));
        EXPECT_EQ(-1, Q9BCDIICmp(z.get(), &ok));
    }
}

TEST(Q9BCDII, CorruptBytesAreRejected)
{
    Q9BCDII v = Make(Q9BCD_FMT_16_5, "1");
    std::memset(v.m_data + 2, 0xFF, 9); // magnitude above 10^21
    // The header is intact yet GetFormat reports 0, so the magnitude is checked as well as the
    // header.
    EXPECT_EQ(0, Q9BCDIIGetFormat(&v));
    char buf[Q9BCD_FORMAT_MAX];
    EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIFormat(buf, &v, -1, 0));
    Q9BCDII w = Make(Q9BCD_FMT_16_5, "1");
    // In the regression tests the scale byte carries 0x80; here that bit is cleared.
    w.m_data[1] = 0x05; // scale byte without its tag
    EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIISetZero(&w));
}

TEST(Q9BCDII, InitSetsZeroAndSettersKeepFormat)
{
    for (uint16_t fmt : kFormats)
    {
        Q9BCDII v;
        ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(&v, fmt));
        EXPECT_EQ(fmt, Q9BCDIIGetFormat(&v));
        const int s = Q9BCDFormatScale(fmt);
        // Zero is written with all s fraction digits, e.g. "0.00000" for 16.5.
        const std::string zero = "0." + std::string(s, '0');
        EXPECT_EQ(zero, Text(v));
        const int p = Q9BCDFormatPrecision(fmt);
        const std::string max = std::string(p, '9') + "." + std::string(s, '9');
        EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIISetMax(&v));
        EXPECT_EQ(max, Text(v));
        EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIISetMin(&v));
        EXPECT_EQ("-" + max, Text(v));
        EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIISetNAN(&v));
        EXPECT_EQ("NaN", Text(v));
        // NaN ignores the digit count, and the format survives NaN and the return to zero.
        EXPECT_EQ("NaN", Text(v, 2));
        EXPECT_EQ(fmt, Q9BCDIIGetFormat(&v));
        EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIISetZero(&v));
        EXPECT_EQ(zero, Text(v));
    }
}

TEST(Q9BCDII, StatusBitsOfRealOperations)
{
    Q9BCDII a = Make(Q9BCD_FMT_16_5, "1.5");
    Q9BCDII zero = Make(Q9BCD_FMT_16_5, "0");
    Q9BCDII r = Make(Q9BCD_FMT_26_5, nullptr);

    // Division by zero: bit 0, NaN.
    EXPECT_EQ(Q9BCD_ST_DIVZERO, Q9BCDIIDiv(&r, &a, &zero));
    EXPECT_TRUE(Q9BCDIIIsNAN(&r));

    // Overflow: negative status with bit 7, NaN.
    Q9BCDII max16 = Make(Q9BCD_FMT_16_5, nullptr);
    Q9BCDIISetMax(&max16);
    Q9BCDII r16 = Make(Q9BCD_FMT_16_5, nullptr);
    // The maximum of 16.5 plus 1.5 needs 17 integer digits.
    int32_t st = Q9BCDIIAdd(&r16, &max16, &a);
    EXPECT_EQ(Q9BCD_ST_OVERFLOW, st);
    EXPECT_LT(st, 0);
    EXPECT_NE(0, st & 0x80);
    EXPECT_EQ(0, st & 0x01);
    EXPECT_EQ(0, st & 0x20);
    EXPECT_TRUE(Q9BCDIIIsNAN(&r16));

    // A copy that does not fit: same status, target NaN.
    Q9BCDII big = Make(Q9BCD_FMT_26_5, "12345678901234567.5");
    Q9BCDII small = Make(Q9BCD_FMT_16_5, "3");
    st = Q9BCDIICopy(&small, &big);
    EXPECT_LT(st, 0);
    EXPECT_NE(0, st & 0x80);
    EXPECT_TRUE(Q9BCDIIIsNAN(&small));

    // A harmless rounding: 16.5 x 16.5 drops digits, bit 1 only.
    Q9BCDII x = Make(Q9BCD_FMT_16_5, "1.23456");
    Q9BCDII y = Make(Q9BCD_FMT_16_5, "2.34567");
    EXPECT_EQ(Q9BCD_ST_ROUNDED, Q9BCDIIMul(&r16, &x, &y));
    EXPECT_EQ("2.89587", Text(r16)); // 2.8958703552
    // ROUNDED lies within the harmless mask, so a caller can test st & ~Q9BCD_ST_HARMLESS.
    EXPECT_EQ(0, Q9BCDIIMul(&r16, &x, &y) & ~Q9BCD_ST_HARMLESS);

    // A non-zero product rounded to zero: bits 1 and 6.
    Q9BCDII tiny = Make(Q9BCD_FMT_16_5, "0.00001");
    // 0.00001 squared is 1e-10, which rounds to zero at 5 places.
    EXPECT_EQ(Q9BCD_ST_ROUNDED | Q9BCD_ST_UNDERFLOW, Q9BCDIIMul(&r16, &tiny, &tiny));
    EXPECT_EQ("0.00000", Text(r16));

    // NaN operand: bit 5, NaN result.
    Q9BCDII nan = Make(Q9BCD_FMT_16_5, "NaN");
    EXPECT_EQ(Q9BCD_ST_INVALID, Q9BCDIISub(&r, &a, &nan));
    EXPECT_TRUE(Q9BCDIIIsNAN(&r));
    // ... but copying a NaN is exact.
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIICopy(&r, &nan));
    EXPECT_TRUE(Q9BCDIIIsNAN(&r));
}

TEST(Q9BCDII, RoundingHalfAwayFromZeroBothSigns)
{
    struct Case
    {
        const char* text;
        uint16_t fmt;
        const char* expect;
        int32_t status;
    };
    // A dropped half rounds away from zero on either sign; a negative value that rounds to zero
    // loses its sign; dropping only zeros is exact and returns OK.
    const Case cases[] = {
        {"0.000005", Q9BCD_FMT_16_5, "0.00001", Q9BCD_ST_ROUNDED},
        {"-0.000005", Q9BCD_FMT_16_5, "-0.00001", Q9BCD_ST_ROUNDED},
        {"0.0000049999", Q9BCD_FMT_16_5, "0.00000", Q9BCD_ST_ROUNDED | Q9BCD_ST_UNDERFLOW},
        {"-0.0000049999", Q9BCD_FMT_16_5, "0.00000", Q9BCD_ST_ROUNDED | Q9BCD_ST_UNDERFLOW},
        {"2.345", Q9BCD_FMT_26_2, "2.35", Q9BCD_ST_ROUNDED},
        {"-2.345", Q9BCD_FMT_26_2, "-2.35", Q9BCD_ST_ROUNDED},
        {"2.3449999", Q9BCD_FMT_26_2, "2.34", Q9BCD_ST_ROUNDED},
        {"-2.34500", Q9BCD_FMT_16_2, "-2.35", Q9BCD_ST_ROUNDED},
        {"2.34000000", Q9BCD_FMT_16_2, "2.34", Q9BCD_ST_OK},
    };
    for (const Case& c : cases)
    {
        Q9BCDII v = Make(c.fmt, nullptr);
        EXPECT_EQ(c.status, Q9BCDIIGetFromStr(&v, c.text)) << c.text;
        EXPECT_EQ(c.expect, Text(v)) << c.text;
    }

    // Arithmetic: 0.00001 / 2 is exactly half a unit of 16.5.
    Q9BCDII unit = Make(Q9BCD_FMT_16_5, "0.00001");
    Q9BCDII two = Make(Q9BCD_FMT_16_5, "2");
    Q9BCDII mtwo = Make(Q9BCD_FMT_16_5, "-2");
    Q9BCDII r = Make(Q9BCD_FMT_16_5, nullptr);
    // 0.00001 / 2 is 0.000005, exactly half a unit, so it rounds to 0.00001, and to -0.00001 for a
    // negative divisor.
    EXPECT_EQ(Q9BCD_ST_ROUNDED, Q9BCDIIDiv(&r, &unit, &two));
    EXPECT_EQ("0.00001", Text(r));
    EXPECT_EQ(Q9BCD_ST_ROUNDED, Q9BCDIIDiv(&r, &unit, &mtwo));
    EXPECT_EQ("-0.00001", Text(r));
    Q9BCDII half = Make(Q9BCD_FMT_16_5, "0.5");
    Q9BCDII mhalf = Make(Q9BCD_FMT_16_5, "-0.5");
    EXPECT_EQ(Q9BCD_ST_ROUNDED, Q9BCDIIMul(&r, &unit, &half));
    EXPECT_EQ("0.00001", Text(r));
    EXPECT_EQ(Q9BCD_ST_ROUNDED, Q9BCDIIMul(&r, &unit, &mhalf));
    EXPECT_EQ("-0.00001", Text(r));

    // Round in place.
    struct RoundCase
    {
        const char* text;
        int digits;
        const char* expect;
        int32_t status;
    };
    // digits is the number of fraction digits kept; negative counts round left of the point (1250
    // at -2 gives 1300), counts past the scale change nothing, and the text stays at scale 5.
    const RoundCase rc[] = {
        {"2.5", 0, "3.00000", Q9BCD_ST_ROUNDED},
        {"-2.5", 0, "-3.00000", Q9BCD_ST_ROUNDED},
        {"2.49999", 0, "2.00000", Q9BCD_ST_ROUNDED},
        {"-0.125", 2, "-0.13000", Q9BCD_ST_ROUNDED},
        {"0.125", 2, "0.13000", Q9BCD_ST_ROUNDED},
        {"0.12", 2, "0.12000", Q9BCD_ST_OK},
        {"1.23456", 7, "1.23456", Q9BCD_ST_OK},
        {"1250", -2, "1300.00000", Q9BCD_ST_ROUNDED},
        {"-1249.99999", -2, "-1200.00000", Q9BCD_ST_ROUNDED},
        {"0.4", 0, "0.00000", Q9BCD_ST_ROUNDED | Q9BCD_ST_UNDERFLOW},
        {"123", -30, "0.00000", Q9BCD_ST_ROUNDED | Q9BCD_ST_UNDERFLOW},
        {"NaN", 2, "NaN", Q9BCD_ST_OK},
    };
    for (const RoundCase& c : rc)
    {
        Q9BCDII v = Make(Q9BCD_FMT_16_5, c.text);
        EXPECT_EQ(c.status, Q9BCDIIRound(&v, c.digits, 0)) << c.text;
        EXPECT_EQ(c.expect, Text(v)) << c.text;
    }
    Q9BCDII v = Make(Q9BCD_FMT_16_5, "9999999999999999.5");
    // Rounding up gives 10^16, 17 integer digits, so the value becomes NaN.
    EXPECT_EQ(Q9BCD_ST_OVERFLOW, Q9BCDIIRound(&v, 0, 0));
    EXPECT_TRUE(Q9BCDIIIsNAN(&v));
    Q9BCDII w = Make(Q9BCD_FMT_16_5, "1.5");
    // A non-zero third argument is refused and the value is left as it was.
    EXPECT_EQ(Q9BCD_ST_INVALID, Q9BCDIIRound(&w, 0, 1));
    EXPECT_EQ("1.50000", Text(w));
}

TEST(Q9BCDII, ArithmeticAcrossFormats)
{
    struct Case
    {
        char op;
        uint16_t fa;
        const char* a;
        uint16_t fb;
        const char* b;
        uint16_t fr;
        const char* expect;
    };
    // The result format decides rounding: 3.50001 into 26.2 becomes 3.50, and 100 / 0.01 fits 16.5
    // as 10000.
    const Case cases[] = {
        {'+', Q9BCD_FMT_16_5, "1.00001", Q9BCD_FMT_26_2, "2.5", Q9BCD_FMT_26_5, "3.50001"},
        {'+', Q9BCD_FMT_16_5, "1.00001", Q9BCD_FMT_26_2, "2.5", Q9BCD_FMT_26_2, "3.50"},
        {'+', Q9BCD_FMT_16_5, "-1.5", Q9BCD_FMT_16_5, "1.5", Q9BCD_FMT_16_5, "0.00000"},
        {'-', Q9BCD_FMT_16_5, "1", Q9BCD_FMT_26_5, "3.25", Q9BCD_FMT_26_5, "-2.25000"},
        {'-', Q9BCD_FMT_26_2, "-1", Q9BCD_FMT_26_2, "-3.25", Q9BCD_FMT_16_2, "2.25"},
        {'*', Q9BCD_FMT_26_2, "-12.5", Q9BCD_FMT_16_5, "0.2", Q9BCD_FMT_26_2, "-2.50"},
        {'*', Q9BCD_FMT_26_5, "-3", Q9BCD_FMT_26_5, "-7", Q9BCD_FMT_26_5, "21.00000"},
        {'/', Q9BCD_FMT_26_5, "1", Q9BCD_FMT_26_5, "3", Q9BCD_FMT_26_5, "0.33333"},
        {'/', Q9BCD_FMT_26_5, "2", Q9BCD_FMT_26_5, "3", Q9BCD_FMT_26_5, "0.66667"},
        {'/', Q9BCD_FMT_26_5, "-2", Q9BCD_FMT_16_2, "3", Q9BCD_FMT_26_2, "-0.67"},
        {'/', Q9BCD_FMT_16_2, "0", Q9BCD_FMT_16_2, "-3", Q9BCD_FMT_16_5, "0.00000"},
        {'/', Q9BCD_FMT_16_5, "100", Q9BCD_FMT_26_2, "0.01", Q9BCD_FMT_16_5, "10000.00000"},
    };
    for (const Case& c : cases)
    {
        Q9BCDII a = Make(c.fa, c.a), b = Make(c.fb, c.b), r = Make(c.fr, nullptr);
        int32_t st = 0;
        switch (c.op)
        {
        case '+':
            st = Q9BCDIIAdd(&r, &a, &b);
            break;
        case '-':
            st = Q9BCDIISub(&r, &a, &b);
            break;
        case '*':
            st = Q9BCDIIMul(&r, &a, &b);
            break;
        default:
            st = Q9BCDIIDiv(&r, &a, &b);
            break;
        }
        // Only harmless bits may be set.
        EXPECT_EQ(0, st & ~Q9BCD_ST_HARMLESS) << c.a << c.op << c.b;
        EXPECT_EQ(c.expect, Text(r)) << c.a << c.op << c.b;
        EXPECT_EQ(c.fr, Q9BCDIIGetFormat(&r));
    }
}

TEST(Q9BCDII, ResultMayBeAnOperand)
{
    Q9BCDII a = Make(Q9BCD_FMT_26_5, "1.5");
    // The result may alias both operands: 1.5 + 1.5, then 3 * 3.
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIAdd(&a, &a, &a));
    EXPECT_EQ("3.00000", Text(a));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIMul(&a, &a, &a));
    EXPECT_EQ("9.00000", Text(a));
}

TEST(Q9BCDII, NegAndCopy)
{
    Q9BCDII v = Make(Q9BCD_FMT_16_5, "1.25");
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIINeg(&v));
    EXPECT_EQ("-1.25000", Text(v));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIINeg(&v));
    EXPECT_EQ("1.25000", Text(v));
    Q9BCDII z = Make(Q9BCD_FMT_16_5, "0");
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIINeg(&z));
    // Negating zero keeps it unsigned.
    EXPECT_EQ("0.00000", Text(z)); // never "-0"
    Q9BCDII c = Make(Q9BCD_FMT_26_2, nullptr);
    Q9BCDII src = Make(Q9BCD_FMT_16_5, "-1.235");
    // Copy rounds into the target's scale: -1.235 at 2 places is -1.24.
    EXPECT_EQ(Q9BCD_ST_ROUNDED, Q9BCDIICopy(&c, &src));
    EXPECT_EQ("-1.24", Text(c));
    EXPECT_EQ(Q9BCD_FMT_26_2, Q9BCDIIGetFormat(&c));
}

TEST(Q9BCDII, GetFromInt64)
{
    Q9BCDII v = Make(Q9BCD_FMT_26_2, nullptr);
    // INT64_MIN has 19 digits and fits 26 integer digits.
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromInt64(&v, INT64_MIN, 0));
    EXPECT_EQ("-9223372036854775808.00", Text(v));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromInt64(&v, -3, 0));
    EXPECT_EQ("-3.00", Text(v));
    // The third argument is the scale of the integer: 12345 at 3 is 12.345, which rounds to 12.35.
    EXPECT_EQ(Q9BCD_ST_ROUNDED, Q9BCDIIGetFromInt64(&v, 12345, 3));
    EXPECT_EQ("12.35", Text(v));
    Q9BCDII s = Make(Q9BCD_FMT_16_5, nullptr);
    // INT64_MAX has 19 digits, more than the 16 of 16.5.
    EXPECT_EQ(Q9BCD_ST_OVERFLOW, Q9BCDIIGetFromInt64(&s, INT64_MAX, 0));
    EXPECT_TRUE(Q9BCDIIIsNAN(&s));
    // A negative scale is refused.
    EXPECT_EQ(Q9BCD_ST_INVALID, Q9BCDIIGetFromInt64(&v, 1, -1));
}

TEST(Q9BCDII, GetFromStrSyntax)
{
    struct Case
    {
        const char* text;
        int32_t status;
        const char* expect; // text of the 16.5 value afterwards
    };
    // Blanks at both ends, leading zeros, a sign and a lone point beside digits are accepted, and
    // "nan" in any case; a refused text leaves the value at 7, while overflow leaves NaN.
    const Case cases[] = {
        {"  -0012.50  ", Q9BCD_ST_OK, "-12.50000"},
        {".5", Q9BCD_ST_OK, "0.50000"},
        {"5.", Q9BCD_ST_OK, "5.00000"},
        {"+3", Q9BCD_ST_OK, "3.00000"},
        {"-0", Q9BCD_ST_OK, "0.00000"},
        {"nan", Q9BCD_ST_OK, "NaN"},
        {" NaN ", Q9BCD_ST_OK, "NaN"},
        {"", Q9BCD_ST_INVALID, "7.00000"},
        {"   ", Q9BCD_ST_INVALID, "7.00000"},
        {"abc", Q9BCD_ST_INVALID, "7.00000"},
        {"1.2.3", Q9BCD_ST_INVALID, "7.00000"},
        {"1e5", Q9BCD_ST_INVALID, "7.00000"},
        {"--1", Q9BCD_ST_INVALID, "7.00000"},
        {"+", Q9BCD_ST_INVALID, "7.00000"},
        {".", Q9BCD_ST_INVALID, "7.00000"},
        {"1,5", Q9BCD_ST_INVALID, "7.00000"},
        {"12 34", Q9BCD_ST_INVALID, "7.00000"},
        {"NaNa", Q9BCD_ST_INVALID, "7.00000"},
        {"00000000000000000000000001.5", Q9BCD_ST_OK, "1.50000"},
        {"9999999999999999.99999", Q9BCD_ST_OK, "9999999999999999.99999"},
        {"9999999999999999.999995", Q9BCD_ST_OVERFLOW, "NaN"},
        {"12345678901234567", Q9BCD_ST_OVERFLOW, "NaN"},
    };
    for (const Case& c : cases)
    {
        Q9BCDII v = Make(Q9BCD_FMT_16_5, "7");
        EXPECT_EQ(c.status, Q9BCDIIGetFromStr(&v, c.text)) << "[" << c.text << "]";
        EXPECT_EQ(c.expect, Text(v)) << "[" << c.text << "]";
    }
    Q9BCDII v = Make(Q9BCD_FMT_16_5, "7");
    EXPECT_EQ(Q9BCD_ST_INVALID, Q9BCDIIGetFromStr(&v, nullptr));
    // A very long text of digits is read in full.
    const std::string longText = "0." + std::string(500, '0') + "1";
    // 501 fraction digits are parsed, and 1e-501 rounds to zero with underflow.
    EXPECT_EQ(Q9BCD_ST_ROUNDED | Q9BCD_ST_UNDERFLOW, Q9BCDIIGetFromStr(&v, longText.c_str()));
}

TEST(Q9BCDII, FormatDigitCounts)
{
    Q9BCDII v = Make(Q9BCD_FMT_16_5, "-1234.56789");
    EXPECT_EQ("-1234.56789", Text(v, -1));
    // 0 digits drops the point; more than the scale pads with zeros.
    EXPECT_EQ("-1235", Text(v, 0));
    EXPECT_EQ("-1234.57", Text(v, 2));
    EXPECT_EQ("-1234.5679", Text(v, 4));
    EXPECT_EQ("-1234.5678900", Text(v, 7));
    Q9BCDII small = Make(Q9BCD_FMT_16_5, "-0.00042");
    EXPECT_EQ("-0.00042", Text(small));
    // -0.00042 at 2 places rounds to zero and is written without a sign.
    EXPECT_EQ("0.00", Text(small, 2)); // never "-0"
    EXPECT_EQ("-0.0004", Text(small, 4));
    Q9BCDII z = Make(Q9BCD_FMT_26_2, "0");
    EXPECT_EQ("0", Text(z, 0));
    EXPECT_EQ("0.00", Text(z, -1));

    char buf[Q9BCD_FORMAT_MAX];
    // Digit counts below -1 and a non-zero last argument are refused.
    EXPECT_EQ(Q9BCD_ST_INVALID, Q9BCDIIFormat(buf, &v, -2, 0));
    EXPECT_EQ(Q9BCD_ST_INVALID, Q9BCDIIFormat(buf, &v, 2, 1));
}

TEST(Q9BCDII, FormatNeverWritesPast64Bytes)
{
    Q9BCDII v = Make(Q9BCD_FMT_26_5, nullptr);
    Q9BCDIISetMin(&v);
    // 16 guard bytes past Q9BCD_FORMAT_MAX are filled with 0x7F and must never change.
    auto buf = std::make_unique<char[]>(Q9BCD_FORMAT_MAX + 16);
    // "-" + 26 digits + "." + d digits + NUL <= 64 for d up to 35.
    for (int d = -1; d <= 100; d += (d < 40 ? 1 : 30))
    {
        std::memset(buf.get(), 0x7F, Q9BCD_FORMAT_MAX + 16);
        const int32_t st = Q9BCDIIFormat(buf.get(), &v, d, 0);
        for (size_t i = Q9BCD_FORMAT_MAX; i < Q9BCD_FORMAT_MAX + 16; ++i)
            ASSERT_EQ(0x7F, buf[i]) << d;
        if (d <= 35)
        {
            EXPECT_EQ(Q9BCD_ST_OK, st) << d;
            EXPECT_LE(std::strlen(buf.get()), Q9BCD_FORMAT_MAX - 1);
        }
        else
        {
            // Text that would not fit is not written at all: TOOLONG and an empty string.
            EXPECT_EQ(Q9BCD_ST_TOOLONG, st) << d;
            EXPECT_STREQ("", buf.get());
        }
    }
}

TEST(Q9BCDII, FormatAndGetFromStrRoundTripInEveryFormatAndDigitCount)
{
    std::mt19937_64 rng(20240601);
    const uint16_t formats[] = {Q9BCD_FMT_16_5, Q9BCD_FMT_26_2,         Q9BCD_FMT_26_5,
                                Q9BCD_FMT_16_2, Q9BCDMakeFormat(12, 0), Q9BCDMakeFormat(30, 8)};
    for (uint16_t fmt : formats)
    {
        const int p = Q9BCDFormatPrecision(fmt), s = Q9BCDFormatScale(fmt);
        for (int iter = 0; iter < 200; ++iter)
        {
            // A random number of integer and fraction digits.
            const int ip = static_cast<int>(rng() % (p + 1));
            std::string t = (rng() & 1) ? "-" : "";
            for (int i = 0; i < ip; ++i)
                t += static_cast<char>('0' + rng() % 10);
            if (ip == 0)
                t += '0';
            if (s > 0)
            {
                t += '.';
                for (int i = 0; i < s; ++i)
                    t += static_cast<char>('0' + rng() % 10);
            }
            Q9BCDII v = Make(fmt, t.c_str());
            for (int d = -1; d <= s + 3; ++d)
            {
                char buf[Q9BCD_FORMAT_MAX];
                ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIFormat(buf, &v, d, 0));
                Q9BCDII back = Make(fmt, nullptr);
                ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromStr(&back, buf)) << buf;
                Q9BCDII expect = v;
                // Format at d digits must equal v rounded to d places; -1 prints all s digits and
                // counts above s round nothing.
                const int32_t rst = Q9BCDIIRound(&expect, d == -1 ? s : d, 0);
                if (rst == Q9BCD_ST_OVERFLOW)
                    continue; // the rounded text has one more digit than the format
                EXPECT_EQ(0, Q9BCDIICmp(&back, &expect)) << t << " digits " << d << " -> " << buf;
            }
        }
    }
}

TEST(Q9BCDII, CmpAcrossFormatsWithNaNLowest)
{
    Q9BCDII nan = Make(Q9BCD_FMT_16_5, "NaN");
    Q9BCDII nan2 = Make(Q9BCD_FMT_26_2, "NaN");
    Q9BCDII min26 = Make(Q9BCD_FMT_26_5, nullptr);
    Q9BCDIISetMin(&min26);
    Q9BCDII max26 = Make(Q9BCD_FMT_26_5, nullptr);
    Q9BCDIISetMax(&max26);
    Q9BCDII min16 = Make(Q9BCD_FMT_16_5, nullptr);
    Q9BCDIISetMin(&min16);
    // Ascending order, values of different formats mixed.
    const Q9BCDII ordered[] = {
        nan,
        min26,
        min16,
        Make(Q9BCD_FMT_26_2, "-1.5"),
        Make(Q9BCD_FMT_16_5, "-1.49999"),
        Make(Q9BCD_FMT_16_2, "0"),
        Make(Q9BCD_FMT_26_5, "0.00001"),
        Make(Q9BCD_FMT_16_2, "0.01"),
        Make(Q9BCD_FMT_16_5, "1.49999"),
        Make(Q9BCD_FMT_26_2, "1.5"),
        Make(Q9BCD_FMT_26_2, "123456789012345678901234.99"),
        max26,
    };
    const size_t n = sizeof ordered / sizeof ordered[0];
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
        {
            // Every ordered pair is checked in both directions, and each element against itself.
            const int expect = i < j ? -1 : (i > j ? 1 : 0);
            // Values of different formats compare by number alone; NaN is below every number and
            // equal to NaN.
            EXPECT_EQ(expect, Q9BCDIICmp(&ordered[i], &ordered[j])) << i << " " << j;
        }
    EXPECT_EQ(0, Q9BCDIICmp(&nan, &nan2));
    Q9BCDII a = Make(Q9BCD_FMT_16_5, "1.5"), b = Make(Q9BCD_FMT_26_2, "1.50");
    EXPECT_EQ(0, Q9BCDIICmp(&a, &b));
}

TEST(Q9BCDII, FromDoubleRoundsTheExactBinaryValue)
{
    // Reference: the exact decimal expansion printed by the C library,
    // rounded half away from zero at S digits by hand.
    auto reference = [](double d, int s) {
        char buf[1200];
        // 1100 fraction digits hold the full exact decimal expansion of any double.
        std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(d));
        std::string t = buf;
        const size_t dot = t.find('.');
        std::string digits = t.substr(0, dot) + t.substr(dot + 1, s);
        // With the exact expansion, a next digit of 5 or more means the dropped part is at least
        // half.
        const bool up = t[dot + 1 + s] >= '5';
        if (up)
        {
            int i = static_cast<int>(digits.size()) - 1;
            // Carries through trailing 9s and adds a leading 1 when every digit was 9.
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i < 0)
                digits = "1" + digits;
            else
                ++digits[i];
        }
        std::string r = digits.substr(0, digits.size() - s);
        // Strips leading zeros but keeps one digit when all are zero.
        r.erase(0, std::min(r.find_first_not_of('0'), r.size() - 1));
        if (r.empty())
            r = "0";
        r += "." + digits.substr(digits.size() - s);
        const bool zero = r.find_first_not_of("0.") == std::string::npos;
        // A result that is all zeros gets no minus sign, as the library writes it.
        return (d < 0 && !zero ? "-" : "") + r;
    };
    std::mt19937_64 rng(7);
    std::vector<double> values = {0.1,        -0.1,          1.000005,          -1.000005, 2.675,  1.005,  0.125,
                                  1e15 + 0.3, 123456.789012, 7.62939453125e-06, 5e-06,     -5e-06, 1e-300, 4.9e-324};
    for (int i = 0; i < 300; ++i)
    {
        // 53 random bits over 2^53 give a mantissa in [0, 1); the exponent runs from -30 to 29.
        const double mant = static_cast<double>(rng() >> 11) / 9007199254740992.0;
        const int ex = static_cast<int>(rng() % 60) - 30;
        values.push_back((rng() & 1 ? -1 : 1) * mant * std::pow(10.0, ex));
    }
    const uint16_t formats[] = {Q9BCD_FMT_16_5, Q9BCD_FMT_26_2, Q9BCD_FMT_26_5, Q9BCDMakeFormat(10, 25)};
    for (uint16_t fmt : formats)
    {
        const int p = Q9BCDFormatPrecision(fmt), s = Q9BCDFormatScale(fmt);
        for (double d : values)
        {
            Q9BCDII v = Make(fmt, nullptr);
            const int32_t st = Q9BCDIIGetFromDouble(&v, d);
            if (std::fabs(d) >= std::pow(10.0, p))
            {
                EXPECT_EQ(Q9BCD_ST_OVERFLOW, st) << d;
                continue;
            }
            const std::string expect = reference(d, s);
            // The position of the point is the number of integer characters, counting a minus
            // sign; more than p means rounding carried up to 10^p.
            if (expect.find('.') > static_cast<size_t>(p + (d < 0)))
            {
                EXPECT_EQ(Q9BCD_ST_OVERFLOW, st) << d; // rounded up to 10^p
                continue;
            }
            EXPECT_EQ(0, st & ~Q9BCD_ST_HARMLESS) << d;
            EXPECT_EQ(expect, Text(v)) << d;
            // Exactness: INEXACT unless the decimal equals the double.
            char buf[1200];
            std::snprintf(buf, sizeof buf, "%.1100f", d);
            // The conversion is exact only when every digit after the s-th fraction digit is zero.
            const bool exact =
                std::string(buf).find_first_not_of('0', std::string(buf).find('.') + 1 + s) == std::string::npos;
            EXPECT_EQ(exact ? 0 : Q9BCD_ST_INEXACT, st & Q9BCD_ST_INEXACT) << d;
        }
    }
    Q9BCDII v = Make(Q9BCD_FMT_16_5, nullptr);
    // Conversions from double report INEXACT rather than ROUNDED, with UNDERFLOW when a non-zero
    // double becomes zero.
    EXPECT_EQ(Q9BCD_ST_INEXACT | Q9BCD_ST_UNDERFLOW, Q9BCDIIGetFromDouble(&v, 1e-6));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromDouble(&v, -0.0));
    EXPECT_EQ("0.00000", Text(v));
    EXPECT_EQ(Q9BCD_ST_INVALID, Q9BCDIIGetFromDouble(&v, NAN));
    EXPECT_TRUE(Q9BCDIIIsNAN(&v));
    EXPECT_EQ(Q9BCD_ST_INVALID, Q9BCDIIGetFromDouble(&v, -INFINITY));
    EXPECT_EQ(Q9BCD_ST_OVERFLOW, Q9BCDIIGetFromDouble(&v, 1e16));
    // Even integers up to 2^54 are exact doubles, so this converts with no status bits.
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromDouble(&v, 9999999999999998.0));
    EXPECT_EQ("9999999999999998.00000", Text(v));
    Q9BCDII w = Make(Q9BCDMakeFormat(12, 0), nullptr);
    // Halves round away from zero at scale 0: 2.5 gives 3, -2.5 gives -3.
    EXPECT_EQ(Q9BCD_ST_INEXACT, Q9BCDIIGetFromDouble(&w, 2.5));
    EXPECT_EQ("3", Text(w));
    EXPECT_EQ(Q9BCD_ST_INEXACT, Q9BCDIIGetFromDouble(&w, -2.5));
    EXPECT_EQ("-3", Text(w));
}

TEST(Q9BCDII, ToDoubleIsCorrectlyRounded)
{
    std::mt19937_64 rng(11);
    const uint16_t formats[] = {Q9BCD_FMT_16_5, Q9BCD_FMT_26_2, Q9BCD_FMT_26_5, Q9BCDMakeFormat(8, 30)};
    for (uint16_t fmt : formats)
    {
        const int p = Q9BCDFormatPrecision(fmt), s = Q9BCDFormatScale(fmt);
        for (int i = 0; i < 300; ++i)
        {
            std::string t = (rng() & 1) ? "-" : "";
            const int ip = 1 + static_cast<int>(rng() % p);
            for (int k = 0; k < ip; ++k)
                t += static_cast<char>('0' + rng() % 10);
            t += '.';
            for (int k = 0; k < s; ++k)
                t += static_cast<char>('0' + rng() % 10);
            Q9BCDII v = Make(fmt, t.c_str());
            double d = 0;
            ASSERT_EQ(Q9BCD_ST_OK, Q9BCDII2Double(&d, &v));
            // The conversion must give the same double as strtod on the same text.
            EXPECT_EQ(std::strtod(t.c_str(), nullptr), d) << t;
        }
    }
    Q9BCDII nan = Make(Q9BCD_FMT_16_5, "NaN");
    double d = 0;
    // NaN converts to a NaN double with status OK.
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDII2Double(&d, &nan));
    EXPECT_TRUE(std::isnan(d));
}

TEST(Q9BCDII, StandAloneCopyAndAssignment)
{
    Q9BCDII a = Make(Q9BCD_FMT_16_5, "1.23456");
    Q9BCDII b(a);
    EXPECT_EQ(Q9BCD_FMT_16_5, Q9BCDIIGetFormat(&b));
    EXPECT_EQ(0, Q9BCDIICmp(&a, &b));
    // Assignment keeps the target's format.
    Q9BCDII c = Make(Q9BCD_FMT_26_2, "0");
    c = a;
    // Assignment keeps the target's 26.2 format and rounds 1.23456 to 1.23.
    EXPECT_EQ(Q9BCD_FMT_26_2, Q9BCDIIGetFormat(&c));
    EXPECT_EQ("1.23", Text(c));
    // A default-made value takes the source's format.
    Q9BCDII d;
    d = a;
    EXPECT_EQ(Q9BCD_FMT_16_5, Q9BCDIIGetFormat(&d));
    EXPECT_EQ("1.23456", Text(d));
}

#pragma pack(push, 4)
// pack(4) with field types of alignment 1 puts the fields back to back: 8 + 1 = 9, + 11 = 20, + 15
// = 35, + 16 = 51, + 10 = 61.
struct TestRecord
{
    int64_t id;
    uint8_t kind;
    Q9BCDIIField16_5 price;
    Q9BCDIIField26_2 money;
    Q9BCDIIField26_5 vm;
    Q9BCDIIField16_2 sum;
    uint8_t guard;
};
#pragma pack(pop)

TEST(Q9BCDII, RecordFieldsHaveExactSizeAndConvert)
{
    static_assert(std::is_trivially_copyable_v<TestRecord>);
    static_assert(offsetof(TestRecord, price) == 9);
    static_assert(offsetof(TestRecord, money) == 20);
    static_assert(offsetof(TestRecord, vm) == 35);
    static_assert(offsetof(TestRecord, sum) == 51);
    static_assert(offsetof(TestRecord, guard) == 61);
    TestRecord rec;
    // The zero fill leaves each field without a format until Init; kind and guard are sentinels
    // that show writes past a field's ends.
    std::memset(&rec, 0, sizeof rec);
    rec.kind = 0xA5;
    rec.guard = 0x5A;
    // Fields go straight to the functions: by conversion and by address.
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(rec.price, Q9BCD_FMT_16_5));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(&rec.money, Q9BCD_FMT_26_2));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(rec.vm, Q9BCD_FMT_26_5));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(rec.sum, Q9BCD_FMT_16_2));
    Q9BCDII max = Make(Q9BCD_FMT_26_5, nullptr);
    Q9BCDIISetMax(&max);
    // Writing the largest values into each field stays inside the field.
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIICopy(rec.vm, &max));
    // The 26.5 maximum does not fit price's 16.5, so the copy fails with a negative status.
    EXPECT_LT(Q9BCDIICopy(rec.price, &max), 0);
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIISetMax(rec.sum));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIISetMin(rec.money));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromStr(&rec.price, "-9999999999999999.99999"));
    EXPECT_EQ(0xA5, rec.kind);
    EXPECT_EQ(0x5A, rec.guard);
    const TestRecord& crec = rec;
    const Q9BCDII& ref = crec.vm;
    EXPECT_EQ(0, Q9BCDIICmp(&ref, &max));
    EXPECT_EQ("-9999999999999999.99999", Text(crec.price));
    EXPECT_EQ("9999999999999999.99", Text(crec.sum));
    // A record copied as bytes keeps values and formats.
    TestRecord copy = rec;
    EXPECT_EQ(Q9BCD_FMT_26_2, Q9BCDIIGetFormat(copy.money));
    EXPECT_EQ(0, Q9BCDIICmp(copy.money, crec.money));
    // Assigning through a Q9BCDII& keeps the field's format and size.
    Q9BCDII& priceRef = rec.price;
    // The field keeps its 16.5 format, so the 26.5 maximum does not fit and price becomes NaN; vm,
    // right after it, still holds the maximum.
    priceRef = max;
    EXPECT_TRUE(Q9BCDIIIsNAN(rec.price));
    EXPECT_EQ(0xA5, rec.kind);
    EXPECT_EQ(0, Q9BCDIICmp(rec.vm, &max));
    // Copy-constructing from a field reads only the field's bytes.
    Q9BCDII fromField(crec.sum);
    EXPECT_EQ("9999999999999999.99", Text(fromField));
}

TEST(Q9BCDII, ExactlySizedValuesAreNeverOverrun)
{
    // Run every function on values living in blocks of exactly their size;
    // the sanitizer build reports any access past them.
    for (uint16_t fmt : kFormats)
    {
        ExactBlock r(fmt), a(fmt), b(fmt);
        ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(a.get(), fmt));
        ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(b.get(), fmt));
        ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(r.get(), fmt));
        Q9BCDIISetMax(a.get());
        Q9BCDIIGetFromStr(b.get(), "-3.7");
        // Statuses are ignored here; only accesses past the blocks matter, reported by the
        // sanitizer build.
        Q9BCDIIAdd(r.get(), a.get(), b.get());
        Q9BCDIISub(r.get(), a.get(), b.get());
        Q9BCDIIMul(r.get(), a.get(), b.get());
        Q9BCDIIDiv(r.get(), a.get(), b.get());
        Q9BCDIICopy(r.get(), a.get());
        Q9BCDIINeg(r.get());
        Q9BCDIIRound(r.get(), 1, 0);
        Q9BCDIIGetFromDouble(r.get(), -123.456);
        Q9BCDIIGetFromInt64(r.get(), -5, 0);
        Q9BCDIISetMin(r.get());
        Q9BCDIISetNAN(r.get());
        double d;
        Q9BCDII2Double(&d, a.get());
        char buf[Q9BCD_FORMAT_MAX];
        EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIFormat(buf, a.get(), -1, 0));
        // The maximum compares above -3.7, so both values are still valid after all the calls.
        EXPECT_EQ(1, Q9BCDIICmp(a.get(), b.get()));
        Q9BCDII copy(*a.get());
        EXPECT_EQ(0, Q9BCDIICmp(&copy, a.get()));
    }
}
