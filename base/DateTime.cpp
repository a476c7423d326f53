#include "base/DateTime.h"

#include <cmath>

#include "base/Except.h"
#include "platform/win32/Win32Time.h"

namespace
{

// Days before month m + 1 in a common year.
const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

bool CQ9DateTime::IsLeapYear(int32_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

void CQ9DateTime::Set(unsigned year_, unsigned month_, unsigned day_, unsigned hour_, unsigned min_, unsigned sec_,
                      unsigned csec_)
{
    using tq4base::CArgumentException;
    year = static_cast<uint16_t>(year_);
    if (month_ > 12)
        throw CArgumentException("month");
    month = static_cast<uint8_t>(month_);
    if (day_ > 31)
        throw CArgumentException("day");
    day = static_cast<uint8_t>(day_);
    if (hour_ >= 24)
        throw CArgumentException("hour");
    hour = static_cast<uint8_t>(hour_);
    if (min_ >= 60)
        throw CArgumentException("min");
    min = static_cast<uint8_t>(min_);
    if (sec_ >= 60)
        throw CArgumentException("sec");
    sec = static_cast<uint8_t>(sec_);
    if (csec_ >= 1000)
        throw CArgumentException("csec");
    csec = static_cast<uint16_t>(csec_);
}

CQ9DateTime& CQ9DateTime::operator=(const CQ9DateTime& o)
{
    if (o.year == 0 && o.month == 0 && o.day == 0 && o.hour == 0 && o.min == 0 && o.sec == 0 && o.csec == 0)
    {
        year = 0;
        month = day = hour = min = sec = 0;
        csec = 0;
        return *this;
    }
    Set(o.year, o.month, o.day, o.hour, o.min, o.sec, o.csec);
    return *this;
}

const CQ9DateTime& CQ9DateTime::Now()
{
    static CQ9DateTime now;
    SYSTEMTIME st;
    GetLocalTime(&st);
    now.Set(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return now;
}

bool Q9TimeToDate(const CQ9DateTime& t, double& date)
{
    const int year = t.year;
    if (year > 9999 || t.month == 0 || t.month > 12 || t.day == 0)
        return false;
    const bool leap = CQ9DateTime::IsLeapYear(year);
    const int monthDays = kDaysIn[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    if (t.day > monthDays || t.hour > 23 || t.min > 59 || t.sec > 59)
        return false;

    int64_t n = kDaysBefore[t.month - 1] + year / 4 + year / 400 + 365LL * year - year / 100 + t.day;
    if (t.month <= 2 && leap)
        n -= 1;
    const int64_t d = n - 693959;
    const double f = ((t.hour * 60 + t.min) * 60 + t.sec) / 86400.0;
    date = d >= 0 ? static_cast<double>(d) + f : static_cast<double>(d) - f;
    return true;
}

bool DateToQ9Time(double date, CQ9DateTime& t)
{
    // Written so that NaN fails too: it compares false with everything.
    if (!(date <= 2958465.0 && date >= -657434.0))
        return false;
    const double halfSecond = 5.787037037037037e-6;
    const double given = date;
    date = date > 0 ? date + halfSecond : date - halfSecond;

    int64_t whole = static_cast<int64_t>(date); // toward zero
    const double absDate = std::fabs(date);
    int64_t secs = static_cast<int64_t>((absDate - std::floor(absDate)) * 86400.0);
    // A negative date keeps its day in the whole part and its time of day,
    // counted forward, in the fraction. Less than half a second before its
    // midnight, the subtracted half second would cross into the day before
    // the date's own; the nearest second is the midnight that starts the
    // following day.
    if (given < 0 && whole != static_cast<int64_t>(given))
    {
        whole = static_cast<int64_t>(given) + 1;
        secs = 0;
    }
    int64_t n = whole + 693959; // days from the start of year 0

    const int64_t q400 = n / 146097;
    int64_t r = n % 146097;
    const int64_t c = (r - 1) / 36524;
    int64_t q4, dayOfCycle;
    bool leapCycle = true;
    if (c != 0)
    {
        r = (r - 1) % 36524;
        q4 = (r + 1) / 1461;
        if (q4 == 0)
        {
            leapCycle = false; // the first 4 years of a century not divisible by 400
            dayOfCycle = r;
        }
        else
        {
            dayOfCycle = (r + 1) % 1461;
        }
    }
    else
    {
        q4 = r / 1461;
        dayOfCycle = r % 1461;
    }
    int64_t y, day = dayOfCycle;
    if (leapCycle)
    {
        y = (day - 1) / 365;
        if (y != 0)
            day = (day - 1) % 365;
    }
    else
    {
        y = day / 365;
        day = day % 365;
    }
    const int64_t year = 400 * q400 + 100 * c + 4 * q4 + y;

    int month, dayOfMonth;
    if (leapCycle && y == 0 && day == 59)
    {
        month = 2;
        dayOfMonth = 29;
    }
    else
    {
        if (leapCycle && y == 0 && day >= 60)
            --day;
        int m = static_cast<int>(day / 32) + 1; // 1-based; the month is m or later
        while (m < 12 && day >= kDaysBefore[m])
            ++m;
        month = m;
        dayOfMonth = static_cast<int>(day - kDaysBefore[m - 1]) + 1;
    }

    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint8_t>(month);
    t.day = static_cast<uint8_t>(dayOfMonth);
    t.hour = static_cast<uint8_t>(secs / 3600);
    t.min = static_cast<uint8_t>((secs / 60) % 60);
    t.sec = static_cast<uint8_t>(secs % 60);
    t.csec = 0;
    return true;
}
