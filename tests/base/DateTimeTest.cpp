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

CQ9DateTime Make(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0, unsigned ms = 0)
{
    CQ9DateTime t;
    t.Set(y, mo, d, h, mi, s, ms);
    return t;
}

std::string Text(const CQ9DateTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.year, t.month, t.day, t.hour, t.min, t.sec,
                  t.csec);
    return buf;
}

} // namespace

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
        EXPECT_EQ(t.year, 2024); // stored before the check failed
    }
    CQ9DateTime t;
    EXPECT_THROW(t.Set(2024, 256 + 1, 1, 0, 0, 0, 0), tq4base::CArgumentException);
}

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

TEST(DateTime, NowIsAValidLocalTime)
{
    CQ9DateTime now = CQ9DateTime::Now();
    EXPECT_GE(now.year, 2020);
    double date = 0;
    EXPECT_TRUE(Q9TimeToDate(now, date));
}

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
        double d = 123.0;
        EXPECT_TRUE(Q9TimeToDate(c.t, d)) << Text(c.t);
        EXPECT_EQ(d, c.date) << Text(c.t);
    }
}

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
        t.csec = 77;
        EXPECT_TRUE(DateToQ9Time(c.date, t)) << c.date;
        EXPECT_EQ(Text(t), c.text) << c.date;
    }
}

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
