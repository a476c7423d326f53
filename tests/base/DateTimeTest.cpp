/*
 * Checks CQ9DateTime against fixed expectations. It covers default and zero values, the range
 * checks of Set, the single setters and the checked constructor, and the exceptions they raise. It
 * also covers conversion to and from a day-count double whose day 0 is 30 Dec 1899, Compare at a
 * precision, differences, Add by unit, span arithmetic, and text formatting and parsing. Make
 * builds values through Set and Text prints every raw field, so each expectation is a string
 * comparison that shows the whole value on failure. The tests share no state; Today is the only
 * shared object, and the test reads it only.
 */
#include "base/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "base/Except.h"

namespace
{

// Goes through Set, so out-of-range arguments throw here. Tests that need invalid fields write
// them directly after construction instead.
CQ9DateTime Make(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0, unsigned ms = 0)
{
    CQ9DateTime t;
    t.Set(y, mo, d, h, mi, s, ms);
    return t;
}

// Prints the fields without checking them, so zero-filled or out-of-range values show as they are.
// A year above 9999 takes five digits, as in the 49296 case, which still fits in buf.
std::string Text(const CQ9DateTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.year, t.month, t.day, t.hour, t.min, t.sec,
                  t.csec);
    return buf;
}

} // namespace

// A default value is year 0, 1 January, midnight. A memset-zeroed value has month 0 and day 0, and
// assigning either kind is accepted.
TEST(DateTime, DefaultAndZeroValues)
{
    CQ9DateTime d;
    EXPECT_EQ(Text(d), "0000-01-01 00:00:00.000");
    CQ9DateTime zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    CQ9DateTime a = Make(2024, 3, 15, 10, 30);
    a = zero;
    EXPECT_EQ(Text(a), "0000-00-00 00:00:00.000");
    a = d;
    EXPECT_EQ(Text(a), "0000-01-01 00:00:00.000");
}

// Set stores the fields in order and checks each one. The first bad field throws
// CArgumentException with code 2 and the message "<field> - ".
TEST(DateTime, SetThrowsWithTheFieldNameAfterStoringEarlierFields)
{
    struct Case
    {
        unsigned f[7];
        const char* field;
    } cases[] = {
        {{2024, 13, 1, 0, 0, 0, 0}, "month"}, {{2024, 1, 32, 0, 0, 0, 0}, "day"}, {{2024, 1, 1, 24, 0, 0, 0}, "hour"},
        {{2024, 1, 1, 0, 60, 0, 0}, "min"},   {{2024, 1, 1, 0, 0, 60, 0}, "sec"}, {{2024, 1, 1, 0, 0, 0, 1000}, "csec"},
    };
    for (const Case& c : cases)
    {
        CQ9DateTime t;
        try
        {
            t.Set(c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5], c.f[6]);
            ADD_FAILURE() << c.field << " not rejected";
        }
        catch (const tq4base::CArgumentException& e)
        {
            EXPECT_EQ(e.Message(), std::string(c.field) + " - ");
            EXPECT_EQ(e.code, 2u);
        }
        // Year 2024 was stored before the month, day or later field failed its check, so a
        // throwing Set leaves the value partly changed.
        EXPECT_EQ(t.year, 2024); // stored before the check failed
    }
    CQ9DateTime t;
    // A month of 257 must be rejected as well.
    EXPECT_THROW(t.Set(2024, 256 + 1, 1, 0, 0, 0, 0), tq4base::CArgumentException);
}

// Assignment runs the same checks on the source, so a copied hour of 25 throws, while a valid
// source is copied field by field, milliseconds included.
TEST(DateTime, AssignmentValidatesTheSource)
{
    CQ9DateTime bad;
    bad.hour = 25;
    CQ9DateTime t;
    EXPECT_THROW(t = bad, tq4base::CArgumentException);
    CQ9DateTime good = Make(2001, 2, 3, 4, 5, 6, 7);
    t = good;
    EXPECT_EQ(Text(t), "2001-02-03 04:05:06.007");
}

// Only a sanity bound on the year and a check that the local time converts to a date.
TEST(DateTime, NowIsAValidLocalTime)
{
    CQ9DateTime now = CQ9DateTime::Now();
    EXPECT_GE(now.year, 2020);
    double date = 0;
    EXPECT_TRUE(Q9TimeToDate(now, date));
}

// The whole part counts days from 30 Dec 1899 and the fraction is the time of day. For negative
// dates the fraction extends away from zero: -1.25 is day -1 (29 Dec) plus a quarter day, i.e.
// 06:00. 1900 is not a leap year here, so 28 Feb is 60 and 1 Mar is 61. Milliseconds are dropped:
// 18:00:00.999 gives exactly .75.
TEST(DateTime, ToDate)
{
    struct Case
    {
        CQ9DateTime t;
        double date;
    } cases[] = {
        {Make(1899, 12, 30), 0.0},
        {Make(1899, 12, 29, 6, 0, 0), -1.25},
        {Make(2000, 1, 1, 12, 0, 0), 36526.5},
        {Make(1900, 2, 28), 60.0},
        {Make(1900, 3, 1), 61.0},
        {Make(2024, 2, 29, 18, 0, 0, 999), 45351.75}, // milliseconds ignored
        {Make(9999, 12, 31), 2958465.0},
        {Make(100, 1, 1), -657434.0},
    };
    for (const Case& c : cases)
    {
        // Preset to 123 so that a conversion which forgot to write d would fail the comparison.
        double d = 123.0;
        EXPECT_TRUE(Q9TimeToDate(c.t, d)) << Text(c.t);
        EXPECT_EQ(d, c.date) << Text(c.t);
    }
}

// Each impossible date returns false and leaves d at 7.5. The cases are 29 Feb in a non-leap year
// (1900 included), year 10000, 31 April, month 0 and day 0.
TEST(DateTime, ToDateRejectsImpossibleDates)
{
    CQ9DateTime cases[] = {Make(2023, 2, 29), Make(1900, 2, 29), Make(10000, 1, 1),
                           Make(2024, 4, 31), Make(2024, 0, 1),  Make(2024, 1, 0)};
    for (const CQ9DateTime& t : cases)
    {
        double d = 7.5;
        EXPECT_FALSE(Q9TimeToDate(t, d)) << Text(t);
        EXPECT_EQ(d, 7.5);
    }
    CQ9DateTime t = Make(2024, 1, 1);
    t.hour = 24; // not reachable through Set, but a record may hold it
    double d = 7.5;
    EXPECT_FALSE(Q9TimeToDate(t, d));
}

// The time is rounded to the whole second and the milliseconds come out 0: 1.4 s gives 01, 1.6 s
// gives 02, and 4 ms before midnight becomes the next day. -0.5 is 30 Dec 12:00, because the whole
// part -0 names day 0.
TEST(DateTime, FromDate)
{
    struct Case
    {
        double date;
        const char* text;
    } cases[] = {
        {0.0, "1899-12-30 00:00:00.000"},
        {-1.25, "1899-12-29 06:00:00.000"},
        {2958465.0, "9999-12-31 00:00:00.000"},
        {60.0, "1900-02-28 00:00:00.000"},
        {61.0, "1900-03-01 00:00:00.000"},
        {-657434.0, "0100-01-01 00:00:00.000"},
        {36526.5, "2000-01-01 12:00:00.000"},
        {36585.0, "2000-02-29 00:00:00.000"}, // leap day of a year divisible by 400
        {36586.0, "2000-03-01 00:00:00.000"},
        {45351.75, "2024-02-29 18:00:00.000"},
        {1.0 - 4.0 / 86400000.0, "1899-12-31 00:00:00.000"}, // 4 ms before midnight
        {36526.0 + 1.4 / 86400.0, "2000-01-01 00:00:01.000"},
        {36526.0 + 1.6 / 86400.0, "2000-01-01 00:00:02.000"},
        {-0.5, "1899-12-30 12:00:00.000"},
        // Negative dates keep the day in the whole part and the time of day in
        // the fraction: just before their midnight they round to the next day.
        {-2.0 - (86400.0 - 0.01) / 86400.0, "1899-12-29 00:00:00.000"}, // 28 Dec 23:59:59.99
        {-1.9999999, "1899-12-30 00:00:00.000"},                        // 29 Dec 23:59:59.99
        {-0.9999999, "1899-12-31 00:00:00.000"},                        // 30 Dec 23:59:59.99
        {-1.0 - 1.4 / 86400.0, "1899-12-29 00:00:01.000"},
        {-1.0 - 86398.6 / 86400.0, "1899-12-29 23:59:59.000"},
    };
    for (const Case& c : cases)
    {
        CQ9DateTime t;
        // Presets the milliseconds to 77 to prove that the conversion overwrites them.
        t.csec = 77;
        EXPECT_TRUE(DateToQ9Time(c.date, t)) << c.date;
        EXPECT_EQ(Text(t), c.text) << c.date;
    }
}

// 2958465.5 is rejected although 31 Dec 9999 is accepted, so the upper bound is that day's
// midnight. The target stays unchanged on every rejection.
TEST(DateTime, FromDateRejectsOutOfRangeAndNaN)
{
    const double cases[] = {2958465.5, -657434.1, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double d : cases)
    {
        CQ9DateTime t = Make(2001, 2, 3, 4, 5, 6, 7);
        EXPECT_FALSE(DateToQ9Time(d, t)) << d;
        EXPECT_EQ(Text(t), "2001-02-03 04:05:06.007");
    }
}

TEST(DateTime, RoundTripOverTheWholeRange)
{
    // Every 997th day from 2 January 100 to 31 December 9999, at 13:47:09.
    for (double day = -657433.0; day <= 2958465.0; day += 997.0)
    {
        // The time fraction takes the sign of the day, following the negative-date convention.
        // 13:47:09 is 49629 s, so for day -1000 the date is -1000.5744...
        double date = day + (day >= 0 ? 1 : -1) * (13 * 3600 + 47 * 60 + 9) / 86400.0;
        CQ9DateTime t;
        ASSERT_TRUE(DateToQ9Time(date, t)) << date;
        EXPECT_EQ(t.hour, 13);
        EXPECT_EQ(t.min, 47);
        EXPECT_EQ(t.sec, 9);
        double back = 0;
        ASSERT_TRUE(Q9TimeToDate(t, back)) << Text(t);
        EXPECT_NEAR(back, date, 1e-9) << Text(t);
    }
}

// Each setter must accept its largest value and reject one more. After the rejection the value
// must still equal the one kept before it, so a failed setter changes nothing.
TEST(DateTime, SingleSettersAndTheCheckedConstructor)
{
    struct Setter
    {
        void (CQ9DateTime::*set)(unsigned);
        unsigned last; // the largest value kept
        const char* field;
    } setters[] = {{&CQ9DateTime::SetMonth, 12, "month"}, {&CQ9DateTime::SetDay, 31, "day"},
                   {&CQ9DateTime::SetHour, 23, "hour"},   {&CQ9DateTime::SetMin, 59, "min"},
                   {&CQ9DateTime::SetSec, 59, "sec"},     {&CQ9DateTime::SetCsec, 999, "csec"}};
    for (const Setter& s : setters)
    {
        CQ9DateTime t = Make(2024, 5, 6, 7, 8, 9, 10);
        (t.*s.set)(s.last);
        const std::string kept = Text(t);
        try
        {
            (t.*s.set)(s.last + 1);
            ADD_FAILURE() << s.field;
        }
        catch (const tq4base::CArgumentException& e)
        {
            EXPECT_EQ(e.Message(), std::string(s.field) + " - ");
        }
        EXPECT_EQ(Text(t), kept) << s.field;
    }

    // The checked constructor accepts a leap day at the last millisecond. Its checks run month,
    // day, hour, min, sec, csec, so month 13 is reported even though the day and hour are also
    // bad.
    EXPECT_EQ(Text(CQ9DateTime(2024, 2, 29, 23, 59, 59, 999)), "2024-02-29 23:59:59.999");
    struct Bad
    {
        unsigned f[7];
        const char* field;
    } bad[] = {
        {{2024, 0, 1, 0, 0, 0, 0}, "month"}, {{2024, 13, 0, 99, 0, 0, 0}, "month"}, // the first check first
        {{2024, 1, 0, 0, 0, 0, 0}, "day"},   {{2024, 1, 32, 0, 0, 0, 0}, "day"},
        {{2024, 1, 1, 24, 0, 0, 0}, "hour"}, {{2024, 1, 1, 0, 60, 0, 0}, "min"},
        {{2024, 1, 1, 0, 0, 60, 0}, "sec"},  {{2024, 1, 1, 0, 0, 0, 1000}, "csec"},
    };
    for (const Bad& b : bad)
    {
        try
        {
            CQ9DateTime t(b.f[0], b.f[1], b.f[2], b.f[3], b.f[4], b.f[5], b.f[6]);
            ADD_FAILURE() << b.field << " not rejected: " << Text(t);
        }
        catch (const tq4base::CArgumentException& e)
        {
            EXPECT_EQ(e.Message(), std::string(b.field) + " - ");
        }
    }
}

// Assign accepts the zero value but rejects minute 61 with the same exception that assignment
// throws.
TEST(DateTime, AssignTodayNowAndSystemTime)
{
    CQ9DateTime zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    CQ9DateTime t = Make(2024, 3, 15);
    t.Assign(zero); // Set takes month 0 and day 0 as they are
    EXPECT_EQ(Text(t), "0000-00-00 00:00:00.000");
    CQ9DateTime bad;
    bad.min = 61;
    EXPECT_THROW(t.Assign(bad), tq4base::CArgumentException);

    CQ9DateTime now;
    // SetToday gives a midnight value, and Today() returns the same object on every call with the
    // same text. At precision 0 today equals now's date; at precision 4 it is not after now.
    now.SetNow();
    CQ9DateTime today;
    today.SetToday();
    const CQ9DateTime& shared = CQ9DateTime::Today();
    EXPECT_EQ(&shared, &CQ9DateTime::Today());
    EXPECT_EQ(Text(today), Text(shared));
    EXPECT_EQ(today.hour + today.min + today.sec + today.csec, 0);
    EXPECT_EQ(today.Compare(now, 0), 0); // unless the test ran across midnight
    EXPECT_LE(today.Compare(now, 4), 0);

    // Filled with 0xFF so that every field, wDayOfWeek included, must be written; the day of week
    // comes out 0.
    SYSTEMTIME st;
    std::memset(&st, 0xFF, sizeof st);
    Make(2001, 2, 3, 4, 5, 6, 7).ToSystemTime(st);
    EXPECT_EQ(st.wYear, 2001);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 3);
    EXPECT_EQ(st.wHour, 4);
    EXPECT_EQ(st.wMinute, 5);
    EXPECT_EQ(st.wSecond, 6);
    EXPECT_EQ(st.wMilliseconds, 7);
    EXPECT_EQ(st.wDayOfWeek, 0);
}

// Compare checks fields from the year down to the precision (0 the date, 1 hour, 2 minute, 3
// second, 4 millisecond) and returns this minus other for the first field that differs. For
// example, 2024 against 2020 gives 4, 12 h against 1 h gives 11, and 500 ms against 999 ms gives
// -499.
TEST(DateTime, CompareStopsAtThePrecision)
{
    const CQ9DateTime base = Make(2024, 6, 15, 12, 30, 30, 500);
    struct Case
    {
        CQ9DateTime other;
        int32_t precision;
        int32_t result;
    } cases[] = {
        {Make(2020, 9, 20, 1, 1, 1, 1), 4, 4},
        {Make(2024, 8, 1), 0, -2},
        {Make(2024, 6, 14, 23), 0, 1},
        {Make(2024, 6, 15, 1), 0, 0},
        {Make(2024, 6, 15, 1), 1, 11},
        {Make(2024, 6, 15, 12, 59), 1, 0},
        {Make(2024, 6, 15, 12, 59), 2, -29},
        {Make(2024, 6, 15, 12, 30, 0, 999), 2, 0},
        {Make(2024, 6, 15, 12, 30, 0, 999), 3, 30},
        {Make(2024, 6, 15, 12, 30, 30, 999), 3, 0},
        {Make(2024, 6, 15, 12, 30, 30, 999), 4, -499},
        {Make(2024, 6, 15, 12, 30, 30, 500), 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base.Compare(c.other, c.precision), c.result) << Text(c.other) << " precision " << c.precision;
}

TEST(DateTime, DifferenceAddAndSpans)
{
    EXPECT_TRUE(CQ9DateTime::IsLeapYear(2000));
    EXPECT_FALSE(CQ9DateTime::IsLeapYear(1900));
    EXPECT_TRUE(CQ9DateTime::IsLeapYear(2024));
    EXPECT_FALSE(CQ9DateTime::IsLeapYear(2023));

    // Subtraction yields a span in milliseconds. The 2024 February adds a day (2 days from 28 Feb
    // to 1 Mar), while 2100, divisible by 100 but not by 400, does not.
    struct Diff
    {
        CQ9DateTime a, b;
        int64_t ms;
    } diffs[] = {
        {Make(2024, 3, 1), Make(2024, 2, 28), 2 * 86400000LL},
        {Make(2023, 3, 1), Make(2023, 2, 28), 86400000LL},
        {Make(2001, 1, 1), Make(2000, 1, 1), 366 * 86400000LL},
        {Make(2000, 1, 1, 0, 0, 0, 1), Make(1999, 12, 31, 23, 59, 59, 999), 2},
        {Make(1999, 12, 31, 23), Make(2000, 1, 1, 1), -2 * 3600000LL},
        {Make(2100, 3, 1), Make(2100, 2, 28), 86400000LL},
    };
    for (const Diff& d : diffs)
        EXPECT_EQ((d.a - d.b).milliseconds, d.ms) << Text(d.a) << " - " << Text(d.b);

    // Unit 0 is days, 1 hours, 2 minutes, 3 seconds and 4 milliseconds; any other unit leaves the
    // value unchanged. Steps carry across month and year ends, and 146097 days are exactly 400
    // years, so a leap day lands on a leap day.
    struct Step
    {
        CQ9DateTime from;
        int32_t unit, amount;
        const char* to;
    } steps[] = {
        {Make(2024, 1, 31), 0, 29, "2024-02-29 00:00:00.000"},
        {Make(2023, 1, 31), 0, 29, "2023-03-01 00:00:00.000"},
        {Make(2024, 3, 1), 0, -1, "2024-02-29 00:00:00.000"},
        {Make(2024, 1, 1), 0, -1, "2023-12-31 00:00:00.000"},
        {Make(2024, 12, 31), 0, 1, "2025-01-01 00:00:00.000"},
        {Make(2000, 2, 29), 0, 146097, "2400-02-29 00:00:00.000"},
        {Make(2000, 2, 29), 0, -146097 * 3, "0800-02-29 00:00:00.000"},
        {Make(2024, 5, 5, 23, 59, 59, 999), 4, 1, "2024-05-06 00:00:00.000"},
        {Make(2024, 5, 5, 0, 0, 0, 0), 4, -1, "2024-05-04 23:59:59.999"},
        {Make(2024, 5, 5, 10), 1, 50, "2024-05-07 12:00:00.000"},
        {Make(2024, 5, 5, 10), 1, -35, "2024-05-03 23:00:00.000"},
        {Make(2024, 5, 5, 10, 30), 2, 45, "2024-05-05 11:15:00.000"},
        {Make(2024, 5, 5, 10, 30, 20), 3, -21, "2024-05-05 10:29:59.000"},
        {Make(2024, 5, 5, 10, 30, 20), 7, 5, "2024-05-05 10:30:20.000"}, // unknown unit
    };
    for (const Step& s : steps)
    {
        CQ9DateTime t = s.from;
        t.Add(s.unit, s.amount);
        EXPECT_EQ(Text(t), s.to) << Text(s.from) << " unit " << s.unit << " amount " << s.amount;
    }
    // On the zero value an hour step works, but a day step needs a real date and throws.
    CQ9DateTime zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    zero.Add(1, 3); // no day step: fine
    EXPECT_EQ(Text(zero), "0000-00-00 03:00:00.000");
    EXPECT_THROW(zero.Add(0, 1), tq4base::CArgumentException);

    // The span from 28 Feb 22:00 to 1 Mar 03:04:05.006 moves forward and back exactly. A span of
    // -1 ms works in both directions across the second.
    CQ9DateTime t = Make(2024, 2, 28, 22, 0, 0, 0);
    const tq4base::CQ9TimeSpan span((Make(2024, 3, 1, 3, 4, 5, 6) - t).milliseconds);
    t += span;
    EXPECT_EQ(Text(t), "2024-03-01 03:04:05.006");
    t -= span;
    EXPECT_EQ(Text(t), "2024-02-28 22:00:00.000");
    t += tq4base::CQ9TimeSpan(-1);
    EXPECT_EQ(Text(t), "2024-02-28 21:59:59.999");
    t -= tq4base::CQ9TimeSpan(-1);
    EXPECT_EQ(Text(t), "2024-02-28 22:00:00.000");
}

TEST(DateTime, SpansBeyondTheDaysOfOneAdd)
{
    // 14700 cycles of 400 years are more days than one Add takes: the span
    // still moves by all of them (the year wraps in 16 bits).
    const int64_t days = 146097LL * 14700;
    ASSERT_GT(days, std::numeric_limits<int32_t>::max());
    const tq4base::CQ9TimeSpan span(days * 86400000LL + 3600000);
    CQ9DateTime t = Make(2000, 2, 29, 12);
    t += span;
    // 146097 × 14700 days are 5880000 years, giving year 5882000. Kept in 16 bits that is 5882000
    // − 89 × 65536 = 49296.
    EXPECT_EQ(Text(t), "49296-02-29 13:00:00.000");
    t -= span;
    EXPECT_EQ(Text(t), "2000-02-29 12:00:00.000");

    // The most negative span has no positive counterpart; it moves back by
    // its full size, as the largest span and one millisecond do.
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    const int64_t highest = std::numeric_limits<int64_t>::max();
    CQ9DateTime a = Make(2000, 2, 29, 12);
    CQ9DateTime b = a;
    a += tq4base::CQ9TimeSpan(lowest);
    b -= tq4base::CQ9TimeSpan(highest);
    b -= tq4base::CQ9TimeSpan(1);
    EXPECT_EQ(Text(a), Text(b));
    CQ9DateTime c = Make(2000, 2, 29, 12);
    CQ9DateTime d = c;
    c -= tq4base::CQ9TimeSpan(lowest);
    d += tq4base::CQ9TimeSpan(highest);
    d += tq4base::CQ9TimeSpan(1);
    EXPECT_EQ(Text(c), Text(d));
}

// Short date is dd.mm.yyyy, long date is "d Month yyyy", time is hh:mm:ss, and ToString joins the
// short date and the time. The zero value has no short date and gives "".
TEST(DateTime, TextsFormatAndParse)
{
    const CQ9DateTime t = Make(2024, 3, 5, 7, 8, 9, 10);
    EXPECT_EQ(t.ToShortDateString(), "05.03.2024");
    EXPECT_EQ(t.ToLongDateString(), "5 March 2024");
    EXPECT_EQ(t.ToTimeString(), "07:08:09");
    EXPECT_EQ(t.ToString(), "05.03.2024 07:08:09");
    CQ9DateTime zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    EXPECT_EQ(zero.ToShortDateString(), ""); // no such date

    struct FormatCase
    {
        CQ9DateTime value;
        const char* format;
        const char* text;
    } formats[] = {
        {t, "%Y-%m-%d %H:%M:%S", "2024-03-05 07:08:09"},
        {t, "%#Y-%#m-%#d %#H:%#M:%#S", "2024-3-5 7:8:9"},
        {Make(5, 1, 1), "%Y/%y/%#y", "0005/05/5"},
        {Make(2024, 1, 1, 0), "%I %#I", "12 12"},
        {Make(2024, 1, 1, 12), "%I", "12"},
        {Make(2024, 1, 1, 13), "%I|%#I", "01|1"},
        {t, "100%% %x|%#x|%X", "100% 05.03.2024|5 March 2024|07:08:09"},
        {t, "%c|%#c", "05.03.2024 07:08:09|5 March 2024 07:08:09"},
        {t, "no directive", "no directive"},
    };
    for (const FormatCase& f : formats)
        EXPECT_EQ(f.value.Format(f.format), f.text) << f.format;
    // An unknown directive, or a '%' or "%#" at the end, throws "Unsupported format string.".
    for (const char* bad : {"%q", "%#q", "tail %", "%#"})
    {
        try
        {
            t.Format(bad);
            ADD_FAILURE() << bad;
        }
        catch (const tq4base::CArgumentException& e)
        {
            EXPECT_EQ(e.Message(), "Unsupported format string. - ") << bad;
        }
    }

    // Fields missing from the format reset to year 0, 1 January, midnight rather than keeping the
    // 1999 values. %y maps 70 to 2070 and 71 to 1971. A separator mismatch or too short a text
    // throws the mismatch message. Parsed values pass the setters' checks, so month 13 throws
    // "month - ", while 0000-00-00 is accepted.
    struct ParseCase
    {
        const char* format;
        const char* text;
        const char* value; // or the exception's message
    } parses[] = {
        {"%Y-%m-%d %H:%M:%S", "2024-03-05 07:08:09", "2024-03-05 07:08:09.000"},
        {"%d.%m.%y", "31.12.70", "2070-12-31 00:00:00.000"},
        {"%d.%m.%y", "01.01.71", "1971-01-01 00:00:00.000"},
        {"%Y", "2024", "2024-01-01 00:00:00.000"},
        {"%H:%M", "10:20", "0000-01-01 10:20:00.000"},
        {"%Y%m%d", "20240305", "2024-03-05 00:00:00.000"},
        {"%Y-%m-%d%% ignored %q", "2024-03-05", "2024-03-05 00:00:00.000"},
        {"%Y-%m-%d", "0000-00-00", "0000-00-00 00:00:00.000"},
        {"%Y-%m-%d", "2024/03/05", "Parameter mismatch (wrong format of input string). - "},
        {"%Y-%m-%d", "2024-03", "Parameter mismatch (wrong format of input string). - "},
        {"%Y-%m", "2024-x", "Parameter mismatch (wrong format of input string). - "},
        {"%Y-%q", "2024-1", "Unsupported format string. - "},
        {"%m", "13", "month - "},
    };
    for (const ParseCase& p : parses)
    {
        // Starts from a value with every field set, so any field that Parse leaves alone shows up
        // in the expected text.
        CQ9DateTime v = Make(1999, 9, 9, 9, 9, 9, 9);
        std::string got;
        try
        {
            v.Parse(p.format, p.text);
            got = Text(v);
        }
        catch (const tq4base::CArgumentException& e)
        {
            got = e.Message();
        }
        EXPECT_EQ(got, p.value) << p.format << " / " << p.text;
    }
}
