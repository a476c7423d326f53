// Multiplication and division of wide decimals (26.5 x 26.5 and the like,
// whose intermediate values need more than 128 bits) checked against a
// schoolbook computation on decimal digit strings written here.

#include "platform/q9sys/Q9BCDII.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace
{

// Non-negative integers as decimal strings without leading zeros ("0" for 0).
std::string Trim(std::string s)
{
    // Empty or all-'0' input gives "0", so CmpBig and the == "0" checks below see a single form
    // for zero.
    const size_t i = s.find_first_not_of('0');
    return i == std::string::npos ? "0" : s.substr(i);
}

// Valid only for trimmed strings: a longer string is the larger number, and at equal length the
// character order of '0'..'9' is the numeric order.
int CmpBig(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::string AddBig(const std::string& a, const std::string& b)
{
    std::string r;
    int carry = 0;
    // Runs from the last digit and keeps going while a carry remains, e.g. "95" + "7": 5+7=12
    // writes 2 carry 1, 9+1=10 writes 0 carry 1, the carry writes 1, reversed to "102".
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i)
    {
        int d = carry;
        if (i < a.size())
            d += a[a.size() - 1 - i] - '0';
        if (i < b.size())
            d += b[b.size() - 1 - i] - '0';
        r.push_back(static_cast<char>('0' + d % 10));
        carry = d / 10;
    }
    std::reverse(r.begin(), r.end());
    return Trim(r);
}

std::string SubBig(const std::string& a, const std::string& b) // a >= b
{
    std::string r;
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = d < 0;
        if (d < 0)
            d += 10;
        r.push_back(static_cast<char>('0' + d));
    }
    std::reverse(r.begin(), r.end());
    return Trim(r);
}

std::string MulBig(const std::string& a, const std::string& b)
{
    // Each digit product goes one place right of i+j so that index 0 is free for the final carry;
    // "12" * "34" gives columns 0,3,10,8, carried to 0,4,0,8 and trimmed to "408".
    std::vector<int> acc(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    for (size_t k = acc.size() - 1; k > 0; --k)
    {
        acc[k - 1] += acc[k] / 10;
        acc[k] %= 10;
    }
    std::string r;
    for (int d : acc)
        r.push_back(static_cast<char>('0' + d));
    return Trim(r);
}

// Quotient rounded half away from zero; *inexact when a remainder was left.
std::string DivRoundBig(const std::string& a, const std::string& b, bool* inexact)
{
    // Schoolbook long division: each digit of a is appended to the remainder, and the quotient
    // digit is how many times b can be subtracted, at most 9. Every caller here passes a non-zero
    // divisor.
    std::string q, rem = "0";
    for (char c : a)
    {
        rem = Trim(rem + c);
        int d = 0;
        while (CmpBig(rem, b) >= 0)
        {
            rem = SubBig(rem, b);
            ++d;
        }
        q.push_back(static_cast<char>('0' + d));
    }
    q = Trim(q);
    *inexact = rem != "0";
    // Rounds up when twice the remainder reaches b, i.e. the dropped part is at least half; 7 / 2
    // gives q 3, rem 1, 2 >= 2, so 4 and inexact. Signs are applied by the caller, which makes
    // this half away from zero.
    if (CmpBig(AddBig(rem, rem), b) >= 0)
        q = AddBig(q, "1");
    return q;
}

std::string Pow10Big(int k)
{
    return "1" + std::string(k, '0');
}

// A random magnitude of up to `digits` digits, as a string.
std::string RandomDigits(std::mt19937_64& rng, int digits)
{
    // The length is 1..digits, so digits must be at least 1; leading zeros drawn at random shorten
    // the value and can make it "0".
    const int n = 1 + static_cast<int>(rng() % digits);
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>('0' + rng() % 10));
    return Trim(s);
}

// "magnitude" at scale s -> text as written by Q9BCDIIFormat with -1.
std::string ToText(const std::string& mag, int s, bool neg)
{
    std::string m = mag;
    // Pads so that one integer digit remains: "5" at scale 3 becomes "0005", written "0.005".
    if (static_cast<int>(m.size()) <= s)
        m = std::string(s + 1 - m.size(), '0') + m;
    std::string t = m.substr(0, m.size() - s);
    if (s > 0)
        t += "." + m.substr(m.size() - s);
    return (neg && mag != "0" ? "-" : "") + t;
}

// The value is mag / 10^s with the sign from neg; v holds the same number in the library type.
struct Operand
{
    std::string mag;
    bool neg;
    int s;
    Q9BCDII v;
};

Operand MakeOperand(std::mt19937_64& rng, uint16_t fmt, int maxDigits)
{
    Operand o;
    o.s = Q9BCDFormatScale(fmt);
    // At most precision + scale digits, so the text fits exactly and parsing must report OK.
    o.mag = RandomDigits(rng, maxDigits);
    o.neg = (rng() & 1) != 0;
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(&o.v, fmt));
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromStr(&o.v, ToText(o.mag, o.s, o.neg).c_str()));
    return o;
}

std::string Text(const Q9BCDII& v)
{
    char buf[Q9BCD_FORMAT_MAX];
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIFormat(buf, &v, -1, 0));
    return buf;
}

struct Expect
{
    bool overflow;
    std::string text;
    int32_t status;
};

// Rounds num / den (already scaled to the result) into n digits.
Expect Reference(const std::string& num, const std::string& den, bool neg, int n, int s)
{
    bool inexact = false;
    const std::string q = DivRoundBig(num, den, &inexact);
    // A rounded magnitude of 10^n or more needs more than the n = precision + scale digits of the
    // result, so overflow and NaN are expected.
    if (CmpBig(q, Pow10Big(n)) >= 0)
        return {true, "NaN", Q9BCD_ST_OVERFLOW};
    int32_t st = Q9BCD_ST_OK;
    // A non-zero exact result that rounds to zero is the underflow case.
    if (inexact)
        st = q == "0" ? (Q9BCD_ST_ROUNDED | Q9BCD_ST_UNDERFLOW) : Q9BCD_ST_ROUNDED;
    return {false, ToText(q, s, neg), st};
}

void CheckMulDiv(uint16_t fa, uint16_t fb, uint16_t fr, int iterations, unsigned seed)
{
    std::mt19937_64 rng(seed);
    const int na = Q9BCDFormatPrecision(fa) + Q9BCDFormatScale(fa);
    const int nb = Q9BCDFormatPrecision(fb) + Q9BCDFormatScale(fb);
    const int sr = Q9BCDFormatScale(fr), nr = Q9BCDFormatPrecision(fr) + sr;
    int wide = 0, overflows = 0, fits = 0;
    for (int i = 0; i < iterations; ++i)
    {
        Operand a = MakeOperand(rng, fa, na), b = MakeOperand(rng, fb, nb);
        const bool neg = a.neg != b.neg;
        Q9BCDII r;
        Q9BCDIIInit(&r, fr);

        // a * b: magnitude A*B at scale sa+sb, brought to sr.
        const std::string prod = MulBig(a.mag, b.mag);
        // Counts products longer than 38 digits; the closing check needs more than a tenth of the
        // iterations to reach them.
        if (prod.size() > 38)
            ++wide;
        // The product lies at scale a.s + b.s; k > 0 divides by 10^k with rounding, k < 0
        // multiplies exactly and divides by "1". For 26.5 x 26.5 into 26.5, k = 5 + 5 - 5 = 5.
        const int k = a.s + b.s - sr;
        const Expect em = k >= 0 ? Reference(prod, Pow10Big(k), neg, nr, sr)
                                 : Reference(MulBig(prod, Pow10Big(-k)), "1", neg, nr, sr);
        const int32_t stm = Q9BCDIIMul(&r, &a.v, &b.v);
        EXPECT_EQ(em.status, stm) << a.mag << " * " << b.mag;
        EXPECT_EQ(em.text, Text(r)) << a.mag << " * " << b.mag;
        (em.overflow ? overflows : fits) += 1;

        // a / b: magnitude A * 10^(sr + sb - sa) / B.
        if (b.mag == "0")
        {
            // Only the status is checked here, since the reference division needs a non-zero
            // divisor.
            EXPECT_EQ(Q9BCD_ST_DIVZERO, Q9BCDIIDiv(&r, &a.v, &b.v));
            continue;
        }
        // In value terms A / B is A * 10^(b.s - a.s) / B, and moving to scale sr adds sr; for 8.30
        // / 30.8 into 8.30, e = 30 + 8 - 30 = 8.
        const int e = sr + b.s - a.s;
        const Expect ed = e >= 0 ? Reference(MulBig(a.mag, Pow10Big(e)), b.mag, neg, nr, sr)
                                 : Reference(a.mag, MulBig(b.mag, Pow10Big(-e)), neg, nr, sr);
        const int32_t std_ = Q9BCDIIDiv(&r, &a.v, &b.v);
        EXPECT_EQ(ed.status, std_) << a.mag << " / " << b.mag;
        EXPECT_EQ(ed.text, Text(r)) << a.mag << " / " << b.mag;
        (ed.overflow ? overflows : fits) += 1;
    }
    // The random operands must reach past 128 bits and both outcomes.
    EXPECT_GT(wide, iterations / 10);
    EXPECT_GT(overflows, 0);
    EXPECT_GT(fits, iterations / 4);
}

} // namespace

TEST(Q9BCDIIExact, MulDiv26_5)
{
    CheckMulDiv(Q9BCD_FMT_26_5, Q9BCD_FMT_26_5, Q9BCD_FMT_26_5, 1500, 1);
}

TEST(Q9BCDIIExact, MulDivMixedFormats)
{
    CheckMulDiv(Q9BCD_FMT_26_5, Q9BCD_FMT_16_5, Q9BCD_FMT_26_2, 600, 2);
    CheckMulDiv(Q9BCD_FMT_26_2, Q9BCD_FMT_26_5, Q9BCD_FMT_16_5, 600, 3);
    CheckMulDiv(Q9BCDMakeFormat(8, 30), Q9BCDMakeFormat(30, 8), Q9BCDMakeFormat(8, 30), 600, 4);
    CheckMulDiv(Q9BCDMakeFormat(30, 8), Q9BCDMakeFormat(8, 30), Q9BCDMakeFormat(38, 0), 600, 5);
}

TEST(Q9BCDIIExact, AddSubAndCmpOfWideScales)
{
    // 8.30 and 30.8 aligned to 30 fraction digits need more than 128 bits.
    std::mt19937_64 rng(6);
    const uint16_t fa = Q9BCDMakeFormat(8, 30), fb = Q9BCDMakeFormat(30, 8), fr = Q9BCDMakeFormat(30, 8);
    for (int i = 0; i < 500; ++i)
    {
        Operand a = MakeOperand(rng, fa, 38), b = MakeOperand(rng, fb, 38);
        // Exact sum at scale 30.
        const std::string am = a.mag, bm = MulBig(b.mag, Pow10Big(22));
        std::string mag;
        bool neg;
        if (a.neg == b.neg)
        {
            mag = AddBig(am, bm);
            neg = a.neg;
        }
        else if (CmpBig(am, bm) >= 0)
        {
            // The larger magnitude keeps its sign; equal magnitudes give "0", which ToText writes
            // without a sign.
            mag = SubBig(am, bm);
            neg = a.neg;
        }
        else
        {
            mag = SubBig(bm, am);
            neg = b.neg;
        }
        const Expect e = Reference(mag, Pow10Big(22), neg, 38, 8);
        Q9BCDII r;
        Q9BCDIIInit(&r, fr);
        EXPECT_EQ(e.status, Q9BCDIIAdd(&r, &a.v, &b.v));
        EXPECT_EQ(e.text, Text(r));
        // Comparison: signs first, then the aligned magnitudes.
        const bool an = a.neg && am != "0", bn = b.neg && bm != "0";
        int cmp = CmpBig(am, bm);
        if (an != bn)
            cmp = an ? -1 : 1;
        else if (an)
            cmp = -cmp;
        EXPECT_EQ(cmp, Q9BCDIICmp(&a.v, &b.v)) << ToText(a.mag, 30, a.neg) << " vs " << ToText(b.mag, 8, b.neg);
    }
}
