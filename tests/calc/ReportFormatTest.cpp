/*
 * Checks the text helpers that reports use for numbers and dates: doubles with five or twelve
 * decimals, the low 32 bits of an unsigned value read as a signed number, day-month-year dates,
 * and BCD decimals with five places. Each test feeds fixed values and compares exact strings, so
 * any change in rounding, sign handling or padding shows up here. The last test composes a report
 * in the default locale, switches to a comma-decimal locale and requires the same bytes, so the
 * helpers must not follow the process locale.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/Except.h"
#include "calc/ReportFormat.h"
#include "calc/ReportOptionsXML.h"
#include "platform/q9sys/Q9BCDII.h"
#include "tests/support/CommaLocale.h"

namespace
{

// One input and the exact text DoubleToString5 must give for it.
struct DoubleCase
{
    double value;
    const char* text;
};

TEST(ReportFormat, DoubleToString5)
{
    // The last case shows that large values keep every integer digit and round the sixth decimal
    // up: 123456789.123456 becomes 123456789.12346.
    const DoubleCase cases[] = {
        {2.5, "2.50000"},    {-0.000001, "0.00000"}, // rounds to a negative zero text
        {-0.0, "0.00000"},                           // negative zero
        {0.0, "0.00000"},    {-0.00001, "-0.00001"}, // a non-zero text keeps its sign
        {-1.25, "-1.25000"}, {123456789.123456, "123456789.12346"},
    };
    for (const DoubleCase& c : cases)
        EXPECT_EQ(DoubleToString5(c.value), c.text) << c.value;
}

TEST(ReportFormat, DoubleToString12KeepsNegativeZero)
{
    // Unlike DoubleToString5, the twelve-place form keeps the minus sign of negative zero and of a
    // value that rounds to zero, so -1e-13 gives -0.000000000000.
    EXPECT_EQ(DoubleToString12(-0.0), "-0.000000000000");
    EXPECT_EQ(DoubleToString12(-0.0000000000001), "-0.000000000000");
    EXPECT_EQ(DoubleToString12(1.0 / 3.0), "0.333333333333");
    EXPECT_EQ(DoubleToString12(2.5), "2.500000000000");
}

// A value whose text does not fit the 112-byte buffer is printed whole, not
// cut into a different number.
TEST(ReportFormat, DoubleTooLongForTheBufferIsPrintedWhole)
{
    // -1e150 needs a sign, 151 integer digits and the decimals, more than 111 characters, so the
    // test checks the length, the sign and that strtod reads back the same value.
    const double huge = -1e150;
    for (const std::string& text : {DoubleToString5(huge), DoubleToString12(huge)})
    {
        EXPECT_GT(text.size(), 111u);
        EXPECT_EQ(text[0], '-');
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), huge) << text;
    }
    EXPECT_EQ(DoubleToString5(huge).substr(DoubleToString5(huge).size() - 6), ".00000");
    // 1e300 prints as 301 integer digits, a point and 12 decimals, which is 301 + 13 characters.
    EXPECT_EQ(DoubleToString12(1e300).size(), 301u + 13u);
}

TEST(ReportFormat, UIntToStringPrintsLow32BitsSigned)
{
    // The value is cut to its low 32 bits and read as signed: 2^31 prints as -2147483648, 2^32 + 7
    // as 7, and UINT64_MAX as -1.
    const struct
    {
        uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {42, "42"},
        {2147483647u, "2147483647"},
        {2147483648u, "-2147483648"},
        {4294967295u, "-1"},
        {uint64_t(1) << 32, "0"},
        {(uint64_t(1) << 32) + 7, "7"},
        {UINT64_MAX, "-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UIntToString(c.value), c.text) << c.value;
}

TEST(ReportFormat, DateToStringWritesDayMonthYear)
{
    CQ9DateTime date;
    date.Set(2024, 3, 5, 13, 45, 10, 500);
    // The time of day is ignored. Day and month are padded to two digits and the year to four, so
    // year 7 becomes 0007.
    EXPECT_EQ(DateToString(date), "05-03-2024");
    date.Set(7, 12, 31, 0, 0, 0, 0);
    EXPECT_EQ(DateToString(date), "31-12-0007");
    EXPECT_EQ(DateToString(CQ9DateTime()), "01-01-0000");
}

// Builds a BCD value in the given format from text. A parse failure is recorded as a test failure,
// but the value is still returned.
Q9BCDII Decimal(uint16_t format, const char* text)
{
    Q9BCDII value;
    Q9BCDIIInit(&value, format);
    Q9BCDIISetZero(&value);
    EXPECT_EQ(Q9BCDIIGetFromStr(&value, text), 0) << text;
    return value;
}

TEST(ReportFormat, BCDToString5)
{
    EXPECT_EQ(BCDToString5(Decimal(Q9BCD_FMT_16_5, "12.345")), "12.34500");
    EXPECT_EQ(BCDToString5(Decimal(Q9BCD_FMT_16_5, "-0.00001")), "-0.00001");
    // A Q9BCD_FMT_26_2 value also comes out with five decimals, padded with zeros.
    EXPECT_EQ(BCDToString5(Decimal(Q9BCD_FMT_26_2, "1000000.5")), "1000000.50000");
    EXPECT_EQ(BCDToString5(Decimal(Q9BCD_FMT_16_5, "0")), "0.00000");
}

TEST(ReportFormat, BCDToString5OfAValueThatIsNoDecimalThrows)
{
    const Q9BCDII never; // zero-filled, never initialised
    // A value whose format was never set is rejected with CQ9Error instead of being printed.
    EXPECT_THROW(BCDToString5(never), tq4base::CQ9Error);
}

// A host in a comma-decimal locale gets the same report bytes as one in "C".
TEST(ReportFormat, NumbersKeepTheDecimalPointInACommaLocale)
{
    // The report is composed before the locale changes, so its text serves as the reference for
    // the comma-locale run.
    CReportOptionsXML report;
    CReportOptionsXML::SVolatility& vol = report.GetVolatility(report.GetOption("SI"), 0);
    vol.Value = 1.25;
    report.AddOptPricePoint(vol, {1, 100.5, -0.75});
    const std::string inC = report.Compose();
    ASSERT_NE(inC.find("Value=\"1.25000\""), std::string::npos) << inC;

    CommaLocale comma;
    // Hosts that have no comma-decimal locale skip the rest of the test.
    if (!comma.Active())
        GTEST_SKIP() << comma.Why();
    // Guards that plain formatting now really uses a comma, so the checks below mean something.
    ASSERT_EQ(CommaLocale::PlainHalf(), "0,5");
    EXPECT_EQ(DoubleToString5(1234.5), "1234.50000");
    EXPECT_EQ(DoubleToString5(-0.000001), "0.00000");
    EXPECT_EQ(DoubleToString12(-2.5), "-2.500000000000");
    EXPECT_EQ(DoubleToString5(-1e150).substr(DoubleToString5(-1e150).size() - 6), ".00000");
    EXPECT_EQ(BCDToString5(Decimal(Q9BCD_FMT_16_5, "12.345")), "12.34500");
    EXPECT_EQ(report.Compose(), inC);
}

} // namespace
