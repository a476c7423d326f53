// Platform decimal: cases found by the differential fuzzer (fuzz/decimal),
// each with its expectation worked out by hand.

#include "platform/q9sys/Q9BCDII.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

// The header's precision and scale fields are six bits each, so a corrupt
// header can name up to 63 + 63 digits. Those whose digit count, taken
// modulo 64, lands on a supported count (82 -> 18, 76 -> 12, 84 -> 20,
// 102 -> 38) must still be "not a decimal": no function may take their
// size from the header (42 or more bytes, past any value) or write to them.
TEST(Q9BCDIIRegression, HeaderNamingMoreThan38DigitsIsNotADecimal)
{
    const int kHeaders[][2] = {{40, 42}, {63, 13}, {50, 34}, {63, 39}, {39, 37}};
    for (const auto& h : kHeaders)
    {
        SCOPED_TRACE(testing::Message() << "P " << h[0] << ", S " << h[1]);
        // A buffer far larger than any value, so that a wrong size shows as
        // changed bytes instead of a write past the buffer.
        unsigned char buf[128] = {};
        buf[0] = static_cast<unsigned char>(h[0]);
        buf[1] = static_cast<unsigned char>(0x80 | h[1]);
        unsigned char before[sizeof buf];
        std::memcpy(before, buf, sizeof buf);
        Q9BCDII* v = reinterpret_cast<Q9BCDII*>(buf);

        EXPECT_EQ(0, Q9BCDIIGetFormat(v));
        EXPECT_FALSE(Q9BCDIIIsNAN(v));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIISetZero(v));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIISetMax(v));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIINeg(v));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIGetFromInt64(v, 7, 0));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIGetFromStr(v, "1.5"));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIGetFromDouble(v, 2.5));

        Q9BCDII one;
        ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(&one, Q9BCD_FMT_16_5));
        ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromInt64(&one, 1, 0));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIICopy(v, &one));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIAdd(v, &one, &one));
        EXPECT_EQ(0, std::memcmp(buf, before, sizeof buf)) << "a function wrote to a value that is not a decimal";

        // As an operand it is refused, and compares like NaN.
        Q9BCDII r;
        ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIInit(&r, Q9BCD_FMT_26_5));
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIAdd(&r, v, &one));
        EXPECT_TRUE(Q9BCDIIIsNAN(&r));
        EXPECT_EQ(-1, Q9BCDIICmp(v, &one));
        EXPECT_EQ(1, Q9BCDIICmp(&one, v));
        double d = 0.0;
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDII2Double(&d, v));
        EXPECT_TRUE(std::isnan(d));
        char text[Q9BCD_FORMAT_MAX];
        EXPECT_EQ(Q9BCD_ST_BADVALUE, Q9BCDIIFormat(text, v, -1, 0));
        EXPECT_STREQ("", text);
        EXPECT_EQ(0, std::memcmp(buf, before, sizeof buf));
    }
}

} // namespace
