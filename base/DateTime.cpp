/*
 * Implements CQ9DateTime: checked setters, reads of the local clock, field comparison, and
 * millisecond differences built from day numbers and time-of-day counts. Calendar arithmetic runs
 * through Add, which carries milliseconds up to days and then walks the Gregorian months;
 * operator+= and operator-= split a span and feed it to Add through Move. Locale texts convert the
 * fields with ToSystemTime and call GetDateFormatA or GetTimeFormatA, while Format and Parse
 * handle a small set of percent directives. Now and Today hand out function-static values that
 * each call overwrites. Free functions convert between the fields and an OLE DATE double.
 */
#include "base/DateTime.h"

#include <cmath>
#include <limits>
#include <string>

#include "base/Except.h"
#include "platform/win32/Win32Locale.h"
#include "platform/win32/Win32Time.h"

namespace
{

// Days before month m + 1 in a common year.
const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Days of each month in a common year; February's extra leap day is added where it is used.
const int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool CQ9DateTime::IsLeapYear(int32_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

void CQ9DateTime::Set(unsigned year_, unsigned month_, unsigned day_, unsigned hour_, unsigned min_, unsigned sec_,
                      unsigned csec_)
{
    using tq4base::CArgumentException;
    // Year has no range check, and the cast keeps only its low 16 bits.
    year = static_cast<uint16_t>(year_);
    // Month 0 and day 0 pass, which lets Set store the zero value.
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
    // Neither branch copies spare.
    Set(o.year, o.month, o.day, o.hour, o.min, o.sec, o.csec);
    return *this;
}

const CQ9DateTime& CQ9DateTime::Now()
{
    static CQ9DateTime now;
    SYSTEMTIME st;
    GetLocalTime(&st);
    // wMilliseconds goes into csec, which counts milliseconds.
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

    // Counts days from year 0, with the year's own leap day already included. Example: 30 December
    // 1899 gives 334 + 474 + 4 + 693135 - 18 + 30 = 693959.
    int64_t n = kDaysBefore[t.month - 1] + year / 4 + year / 400 + 365LL * year - year / 100 + t.day;
    // In January and February of a leap year, that leap day has not been reached yet.
    if (t.month <= 2 && leap)
        n -= 1;
    // Subtracting 30 December 1899's day number makes that date DATE 0.
    const int64_t d = n - 693959;
    // Example: 06:00:00 gives 21600 / 86400 = 0.25.
    const double f = ((t.hour * 60 + t.min) * 60 + t.sec) / 86400.0;
    // A negative date subtracts its fraction, so 29 December 1899 06:00 becomes -1.25.
    date = d >= 0 ? static_cast<double>(d) + f : static_cast<double>(d) - f;
    return true;
}

bool DateToQ9Time(double date, CQ9DateTime& t)
{
    // Written so that NaN fails too: it compares false with everything.
    if (!(date <= 2958465.0 && date >= -657434.0))
        return false;
    // 0.5 / 86400, half a second as a fraction of a day. It is added away from zero so that
    // truncation rounds to the nearest second.
    const double halfSecond = 5.787037037037037e-6;
    const double given = date;
    date = date > 0 ? date + halfSecond : date - halfSecond;

    int64_t whole = static_cast<int64_t>(date); // toward zero
    const double absDate = std::fabs(date);
    // The time of day comes from the absolute value's fraction, matching how Q9TimeToDate stores
    // negative dates.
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

    // Splits n into 400-year cycles of 146097 days. Example: DATE 0 gives n 693959, so 4 cycles
    // and r 109571; then c 2, q4 24, y 3 and day 363, which is 30 December 1899.
    const int64_t q400 = n / 146097;
    int64_t r = n % 146097;
    // The first century of a cycle has one extra day, its leap year divisible by 400, hence the r
    // - 1.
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
    // In a leap 4-year group the first year has 366 days, so the later years are counted from day
    // 1.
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
    // Day index 59 of a leap year (31 + 28 days before it) is 29 February.
    if (leapCycle && y == 0 && day == 59)
    {
        month = 2;
        dayOfMonth = 29;
    }
    else
    {
        // Later days of a leap year shift back one so the common-year table applies.
        if (leapCycle && y == 0 && day >= 60)
            --day;
        // Example: day 59 of a common year starts at m 2, the loop moves on to m 3 because 59 >=
        // 59, and the result is 1 March.
        int m = static_cast<int>(day / 32) + 1; // 1-based; the month is m or later
        while (m < 12 && day >= kDaysBefore[m])
            ++m;
        month = m;
        dayOfMonth = static_cast<int>(day - kDaysBefore[m - 1]) + 1;
    }

    // The accepted range keeps the year between 100 and 9999, so it fits 16 bits.
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint8_t>(month);
    t.day = static_cast<uint8_t>(dayOfMonth);
    t.hour = static_cast<uint8_t>(secs / 3600);
    t.min = static_cast<uint8_t>((secs / 60) % 60);
    t.sec = static_cast<uint8_t>(secs % 60);
    t.csec = 0;
    return true;
}

// ---------------------------------------------------------------------------
// Setters, calendar arithmetic and texts

namespace
{

const int64_t kMsPerDay = 86400000;

// Month must be 1 to 12 because it indexes kDaysIn directly.
int DaysInMonth(int year, int month)
{
    return kDaysIn[month - 1] + (month == 2 && CQ9DateTime::IsLeapYear(year) ? 1 : 0);
}

// Days from 1 January of year 0 (day 1) to the value's date. Month 0 and
// day 0 (the zero value) count as no month and no day.
int64_t DayNumber(const CQ9DateTime& t)
{
    const int64_t y = t.year;
    // The rounded-up quotients count the leap years before year y. Example: y 1 gives 365 + 1 - 1
    // + 1 = 366, since year 0 is a leap year.
    int64_t n = 365 * y + (y + 3) / 4 - (y + 99) / 100 + (y + 399) / 400; // days of the years before
    const int m = t.month >= 1 && t.month <= 12 ? t.month : 0;
    if (m > 0)
        n += kDaysBefore[m - 1] + (m > 2 && CQ9DateTime::IsLeapYear(t.year) ? 1 : 0);
    return n + t.day;
}

int64_t MsOfDay(const CQ9DateTime& t)
{
    // csec holds milliseconds, hence the factor 1000 without scaling.
    return ((static_cast<int64_t>(t.hour) * 60 + t.min) * 60 + t.sec) * 1000 + t.csec;
}

SYSTEMTIME SystemTimeOf(const CQ9DateTime& t)
{
    SYSTEMTIME st;
    t.ToSystemTime(st);
    return st;
}

std::string DateText(const CQ9DateTime& t, DWORD flags)
{
    char buf[128];
    SYSTEMTIME st = SystemTimeOf(t);
    // GetDateFormatA returns 0 on failure, which gives the empty string.
    return GetDateFormatA(LOCALE_USER_DEFAULT, flags, &st, nullptr, buf, sizeof buf) ? std::string(buf) : std::string();
}

void Append(std::string& out, unsigned v, int width, bool pad)
{
    // Padding only widens the text and never cuts it: year 12345 with width 4 stays five digits.
    std::string s = std::to_string(v);
    if (pad && static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    out += s;
}

} // namespace

CQ9DateTime::CQ9DateTime(unsigned year_, unsigned month_, unsigned day_, unsigned hour_, unsigned min_, unsigned sec_,
                         unsigned csec_)
    : CQ9DateTime()
{
    using tq4base::CArgumentException;
    // These checks are stricter than the setters (month and day start at 1), and all of them run
    // before any field is stored.
    if (month_ < 1 || month_ > 12)
        throw CArgumentException("month");
    if (day_ < 1 || day_ > 31)
        throw CArgumentException("day");
    if (hour_ > 23)
        throw CArgumentException("hour");
    if (min_ > 59)
        throw CArgumentException("min");
    if (sec_ > 59)
        throw CArgumentException("sec");
    if (csec_ > 999)
        throw CArgumentException("csec");
    year = static_cast<uint16_t>(year_);
    SetMonth(month_);
    SetDay(day_);
    SetHour(hour_);
    SetMin(min_);
    SetSec(sec_);
    SetCsec(csec_);
}

void CQ9DateTime::SetMonth(unsigned value)
{
    if (value > 12)
        throw tq4base::CArgumentException("month");
    // Month 0 is accepted here, as in Set.
    month = static_cast<uint8_t>(value);
}

void CQ9DateTime::SetDay(unsigned value)
{
    if (value > 31)
        throw tq4base::CArgumentException("day");
    day = static_cast<uint8_t>(value);
}

void CQ9DateTime::SetHour(unsigned value)
{
    if (value >= 24)
        throw tq4base::CArgumentException("hour");
    hour = static_cast<uint8_t>(value);
}

void CQ9DateTime::SetMin(unsigned value)
{
    if (value >= 60)
        throw tq4base::CArgumentException("min");
    min = static_cast<uint8_t>(value);
}

void CQ9DateTime::SetSec(unsigned value)
{
    if (value >= 60)
        throw tq4base::CArgumentException("sec");
    sec = static_cast<uint8_t>(value);
}

void CQ9DateTime::SetCsec(unsigned value)
{
    if (value >= 1000)
        throw tq4base::CArgumentException("csec");
    csec = static_cast<uint16_t>(value);
}

void CQ9DateTime::Assign(const CQ9DateTime& o)
{
    Set(o.year, o.month, o.day, o.hour, o.min, o.sec, o.csec);
}

void CQ9DateTime::SetToday()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    // The time fields are zeroed, giving midnight.
    Set(st.wYear, st.wMonth, st.wDay, 0, 0, 0, 0);
}

void CQ9DateTime::SetNow()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    Set(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

const CQ9DateTime& CQ9DateTime::Today()
{
    static CQ9DateTime today;
    today.SetToday();
    return today;
}

int32_t CQ9DateTime::Compare(const CQ9DateTime& o, int32_t precision) const
{
    // Widening to int32 keeps each difference from overflowing the narrow fields.
    const int32_t fields[][2] = {{year, o.year}, {month, o.month}, {day, o.day},  {hour, o.hour},
                                 {min, o.min},   {sec, o.sec},     {csec, o.csec}};
    for (int i = 0; i < 7; ++i)
    {
        // Example: precision 1 compares year to hour, so 10:30 and 10:45 on the same day give 0. A
        // precision outside 0 to 3 compares all seven fields.
        if (i >= 3 && precision == i - 3)
            break; // precision 0 stops before the hour, 1 before the minute...
        if (fields[i][0] != fields[i][1])
            return fields[i][0] - fields[i][1];
    }
    return 0;
}

tq4base::CQ9TimeSpan CQ9DateTime::operator-(const CQ9DateTime& o) const
{
    // Example: the same time one day apart gives 86400000.
    return tq4base::CQ9TimeSpan((DayNumber(*this) - DayNumber(o)) * kMsPerDay + MsOfDay(*this) - MsOfDay(o));
}

void CQ9DateTime::Add(int32_t unit, int32_t amount)
{
    if (unit < 0 || unit > 4)
        return;
    // Milliseconds, seconds, minutes and hours carry into the next larger
    // unit; the carry is the floor of the sum over the unit's base.
    int64_t carry = amount;
    struct Unit
    {
        int32_t unit;
        int64_t base;
    } const units[] = {{4, 1000}, {3, 60}, {2, 60}, {1, 24}};
    for (const Unit& u : units)
    {
        // Units finer than the requested one are skipped: unit 2 starts at min, and unit 0 skips
        // the whole loop, so carry stays amount in days.
        if (u.unit > unit)
            continue;
        int64_t value = u.unit == 4 ? csec : u.unit == 3 ? sec : u.unit == 2 ? min : hour;
        int64_t sum = value + carry;
        // Floor division keeps kept in range. Example: sec 10 plus -75 gives sum -65, next -2 and
        // kept 55.
        int64_t next = sum >= 0 ? sum / u.base : -((-sum + u.base - 1) / u.base);
        int64_t kept = sum - next * u.base;
        if (u.unit == 4)
            csec = static_cast<uint16_t>(kept);
        else if (u.unit == 3)
            sec = static_cast<uint8_t>(kept);
        else if (u.unit == 2)
            min = static_cast<uint8_t>(kept);
        else
            hour = static_cast<uint8_t>(kept);
        carry = next;
        // Without a carry the larger units and the date stay unchanged.
        if (carry == 0)
            return;
    }
    if (carry == 0)
        return;
    // Checked before DaysInMonth indexes the table with the month.
    if (month < 1 || month > 12)
        throw tq4base::CArgumentException("month");
    int64_t d = day + carry;
    int y = year;
    int m = month;
    // Whole 400-year cycles first (each exactly 146097 days), so that a large
    // amount costs a few steps.
    const int64_t kCycle = 146097;
    // Whole 400-year cycles are removed in one step; the masks wrap the year into 16 bits.
    if (d > kCycle || d < -kCycle)
    {
        int64_t cycles = d / kCycle;
        d -= cycles * kCycle;
        y = static_cast<int>((y + cycles * 400) & 0xFFFF);
    }
    // Borrows whole previous months until d is a valid day.
    while (d < 1)
    {
        if (--m == 0)
        {
            m = 12;
            y = (y - 1) & 0xFFFF;
        }
        d += DaysInMonth(y, m);
    }
    // Example: 31 January plus one day gives d 32, which becomes 1 February.
    while (d > DaysInMonth(y, m))
    {
        d -= DaysInMonth(y, m);
        if (++m == 13)
        {
            m = 1;
            y = (y + 1) & 0xFFFF;
        }
    }
    year = static_cast<uint16_t>(y);
    month = static_cast<uint8_t>(m);
    day = static_cast<uint8_t>(d);
}

// Moves the value by a span's size in milliseconds, forward (sign 1) or back
// (sign -1): whole days first, in steps that one Add takes, then hours,
// minutes, seconds and milliseconds.
void CQ9DateTime::Move(uint64_t ms, int32_t sign)
{
    const uint64_t kDay = static_cast<uint64_t>(kMsPerDay);
    uint64_t days = ms / kDay;
    ms %= kDay;
    // Steps are capped at INT32_MAX so the cast to int32_t keeps the value.
    const uint64_t kStep = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    do
    {
        const uint64_t step = days < kStep ? days : kStep;
        Add(0, sign * static_cast<int32_t>(step));
        days -= step;
    } while (days != 0);
    // ms is below one day here, so each part fits int32.
    Add(1, sign * static_cast<int32_t>(ms / 3600000));
    Add(2, sign * static_cast<int32_t>(ms / 60000 % 60));
    Add(3, sign * static_cast<int32_t>(ms / 1000 % 60));
    Add(4, sign * static_cast<int32_t>(ms % 1000));
}

// The size of a span; the most negative one has no positive counterpart in
// 64 bits, so the size is taken unsigned.
static uint64_t SizeOf(int64_t ms)
{
    // Unsigned negation gives the size modulo 2^64, so INT64_MIN becomes 2^63.
    return ms < 0 ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
}

CQ9DateTime& CQ9DateTime::operator+=(const tq4base::CQ9TimeSpan& span)
{
    // A negative span reverses the direction, so Move always gets a size and a sign.
    Move(SizeOf(span.milliseconds), span.milliseconds < 0 ? -1 : 1);
    return *this;
}

CQ9DateTime& CQ9DateTime::operator-=(const tq4base::CQ9TimeSpan& span)
{
    Move(SizeOf(span.milliseconds), span.milliseconds < 0 ? 1 : -1);
    return *this;
}

void CQ9DateTime::ToSystemTime(SYSTEMTIME& st) const
{
    st.wYear = year;
    st.wMonth = month;
    st.wDayOfWeek = 0;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = min;
    st.wSecond = sec;
    st.wMilliseconds = csec;
}

std::string CQ9DateTime::ToLongDateString() const
{
    return DateText(*this, DATE_LONGDATE);
}

std::string CQ9DateTime::ToShortDateString() const
{
    return DateText(*this, DATE_SHORTDATE);
}

std::string CQ9DateTime::ToTimeString() const
{
    char buf[128];
    SYSTEMTIME st = SystemTimeOf(*this);
    // Flags 0 take the locale's default time format.
    return GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string CQ9DateTime::ToString() const
{
    return ToShortDateString() + " " + ToTimeString();
}

std::string CQ9DateTime::Format(const std::string& format) const
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
        {
            out += format[i];
            continue;
        }
        bool alt = i + 1 < format.size() && format[i + 1] == '#';
        size_t at = i + (alt ? 2 : 1);
        // A trailing "%" or "%#" has no directive letter to read.
        if (at >= format.size())
            throw tq4base::CArgumentException("Unsupported format string.");
        const bool pad = !alt;
        switch (format[at])
        {
        case '%':
            out += '%';
            break;
        case 'H':
            Append(out, hour, 2, pad);
            break;
        case 'I':
            // Example: hour 0 gives 12 and hour 13 gives 1.
            Append(out, hour % 12 == 0 ? 12 : hour % 12, 2, pad);
            break;
        case 'M':
            Append(out, min, 2, pad);
            break;
        case 'S':
            Append(out, sec, 2, pad);
            break;
        case 'Y':
            Append(out, year, 4, pad);
            break;
        case 'y':
            Append(out, year % 100, 2, pad);
            break;
        case 'm':
            Append(out, month, 2, pad);
            break;
        case 'd':
            Append(out, day, 2, pad);
            break;
        case 'X':
            out += ToTimeString();
            break;
        case 'x':
            out += alt ? ToLongDateString() : ToShortDateString();
            break;
        case 'c':
            out += alt ? ToLongDateString() + " " + ToTimeString() : ToString();
            break;
        default:
            throw tq4base::CArgumentException("Unsupported format string.");
        }
        // Points at the directive letter, so the loop's ++i moves past it.
        i = at;
    }
    return out;
}

void CQ9DateTime::Parse(const std::string& format, const std::string& text)
{
    using tq4base::CArgumentException;
    const char* const kMismatch = "Parameter mismatch (wrong format of input string).";
    // Month and day default to 1. They do not count toward anyNonZero, because only fields
    // actually read set it.
    unsigned f[6] = {0, 1, 1, 0, 0, 0}; // year, month, day, hour, min, sec of the default value
    bool anyNonZero = false;
    size_t t = 0;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
        {
            if (t >= text.size() || text[t] != format[i])
                throw CArgumentException(kMismatch);
            ++t;
            continue;
        }
        if (++i >= format.size())
            throw CArgumentException("Unsupported format string.");
        const char c = format[i];
        // "%%" stops parsing, and the rest of format and text are ignored.
        if (c == '%')
            break;
        int field;
        switch (c)
        {
        case 'Y':
        case 'y':
            field = 0;
            break;
        case 'm':
            field = 1;
            break;
        case 'd':
            field = 2;
            break;
        case 'H':
            field = 3;
            break;
        case 'M':
            field = 4;
            break;
        case 'S':
            field = 5;
            break;
        default:
            throw CArgumentException("Unsupported format string.");
        }
        const size_t width = c == 'Y' ? 4 : 2;
        unsigned v = 0;
        size_t n = 0;
        // Digits are read up to the width or the first non-digit. Example: "%d" on "7/" reads 7
        // and leaves "/" for the format.
        while (n < width && t < text.size() && text[t] >= '0' && text[t] <= '9')
        {
            v = v * 10 + static_cast<unsigned>(text[t] - '0');
            ++t;
            ++n;
        }
        if (n == 0)
            throw CArgumentException(kMismatch);
        if (c == 'y')
            v += v < 71 ? 2000 : 1900;
        f[field] = v;
        anyNonZero = anyNonZero || v != 0;
    }
    // Example: "%H:%M" on "00:00" gives the zero value, not the default one.
    if (!anyNonZero)
    {
        year = 0;
        month = day = hour = min = sec = 0;
        csec = 0;
        return;
    }
    // Set's checks still apply, so a read month of 13 throws "month".
    Set(f[0], f[1], f[2], f[3], f[4], f[5], 0);
}
