// Numbers written and read by the platform do not change with the process
// locale: a host in a comma-decimal locale gets the bytes of the "C" locale.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/q9sys/Q9BCDII.h"
#include "platform/q9sys/Q9Format.h"
#include "platform/q9sys/Q9Ini.h"
#include "platform/q9sys/Q9Log.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TempFile.h"

namespace
{

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

uint32_t Write(Q9LogImpl* h, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    uint32_t st = Q9LogCustExv(h, 0, "", fmt, ap);
    va_end(ap);
    return st;
}

std::string BCDText(const char* text, uint16_t format)
{
    Q9BCDII v;
    Q9BCDIIInit(&v, format);
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromStr(&v, text)) << text;
    char buf[Q9BCD_FORMAT_MAX];
    EXPECT_EQ(Q9BCD_ST_OK, Q9BCDIIFormat(buf, &v, -1, 0)) << text;
    return buf;
}

class NumberLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_comma.Active())
            GTEST_SKIP() << m_comma.Why();
        // The locale really writes and reads a decimal comma.
        ASSERT_EQ(CommaLocale::PlainHalf(), "0,5");
        ASSERT_EQ(std::strtod("1,5", nullptr), 1.5);
    }
    void TearDown() override
    {
        Q9LogTestReset();
        Q9IniTestReset();
    }

    CommaLocale m_comma;
};

} // namespace

TEST_F(NumberLocale, FormattingWrapperWritesADecimalPoint)
{
    EXPECT_EQ(Q9FormatStr("%.5f|%g|%e|%.12f", 1234.5, 0.25, -1.5e-7, 1.0 / 3.0),
              "1234.50000|0.25|-1.500000e-07|0.333333333333");
    EXPECT_EQ(Q9FormatStr("%I64d %.2f", int64_t(-9000000000LL), 3.25), "-9000000000 3.25");
    char buf[16];
    EXPECT_EQ(Q9Format(buf, sizeof buf, "%.3f", 2.5), 5);
    EXPECT_STREQ(buf, "2.500");
    // The thread's own locale is back after the call.
    EXPECT_EQ(CommaLocale::PlainHalf(), "0,5");
}

TEST_F(NumberLocale, LogLinesWriteADecimalPoint)
{
    TempFile out("", ".log");
    TempFile ini("file=" + out.path() + "\nappend=0\n");
    void* iniHandle = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&iniHandle, ini.path().c_str()), 0u);
    Q9LogImpl* h = nullptr;
    ASSERT_EQ(Q9LogCustOpenEx(&h, "", iniHandle), 0u);
    EXPECT_EQ(Write(h, "GO %.2f of %d", 1234.5, 7), 0u);
    EXPECT_EQ(Q9LogCustClose(h), 0u);
    Q9IniCustClose(iniHandle);
    const std::string text = ReadAll(out.path());
    EXPECT_NE(text.find(" 0 [] GO 1234.50 of 7\n"), std::string::npos) << text;
}

TEST_F(NumberLocale, NumbersAreReadWithADecimalPoint)
{
    char* end = nullptr;
    const char* text = "1234.5;";
    EXPECT_EQ(Q9StrToD(text, &end), 1234.5);
    EXPECT_EQ(end, text + 6);
    const char* comma = "1,5";
    EXPECT_EQ(Q9StrToD(comma, &end), 1.0); // a comma ends the number
    EXPECT_EQ(end, comma + 1);

    // Decimals: text both ways, and to a double on the path that reads digits
    // through the C library (more than 53 bits of magnitude).
    EXPECT_EQ(BCDText("-1234.56789", Q9BCD_FMT_16_5), "-1234.56789");
    EXPECT_EQ(BCDText("12345678901234567890.12345", Q9BCD_FMT_26_5), "12345678901234567890.12345");
    Q9BCDII v;
    Q9BCDIIInit(&v, Q9BCD_FMT_26_5);
    ASSERT_EQ(Q9BCD_ST_OK, Q9BCDIIGetFromStr(&v, "12345678901234567890.12345"));
    double d = 0;
    ASSERT_EQ(Q9BCD_ST_OK, Q9BCDII2Double(&d, &v));
    EXPECT_EQ(d, 12345678901234567890.12345);

    // Integers of an ini file.
    TempFile ini("[n]\nneg= -17\nbig=99999999999\n");
    void* h = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&h, ini.path().c_str()), 0u);
    EXPECT_EQ(Q9IniCustGetInt(h, "n", "neg", 0), -17);
    EXPECT_EQ(Q9IniCustGetInt(h, "n", "big", 0), INT32_MAX);
    Q9IniCustClose(h);
}
