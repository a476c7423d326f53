// CQ9DateTime: the system's 10-byte date-time value (type 't' of the table
// schemes and of every date field of the records), and its conversions to
// and from the OLE DATE (days since 30 December 1899; the fraction is the
// time of day, counted away from day 0 for negative dates).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/WinTypes.h"

namespace tq4base
{

// A span of time in milliseconds.
class CQ9TimeSpan
{
public:
    CQ9TimeSpan() = default;
    explicit CQ9TimeSpan(int64_t ms) : milliseconds(ms) {}
    CQ9TimeSpan(const CQ9TimeSpan&) = default;
    CQ9TimeSpan& operator=(const CQ9TimeSpan&) = default;
    virtual ~CQ9TimeSpan() = default;

    int64_t milliseconds = 0;
};

} // namespace tq4base

class CQ9DateTime
{
public:
    // The default value: year 0, 1 January, 00:00:00.000. (The zero value,
    // every field 0, is what a zeroed record holds.)
    CQ9DateTime() : year(0), month(1), day(1), hour(0), min(0), sec(0), spare(0), csec(0) {}
    CQ9DateTime(const CQ9DateTime&) = default;

    // Copy with validation: a zero value (every field but spare 0) is copied
    // as the zero value; otherwise the fields go through Set, so an
    // out-of-range field of other throws CArgumentException.
    CQ9DateTime& operator=(const CQ9DateTime& other);

    // Stores year, then checks and stores each field in turn: month above 12,
    // day above 31, hour from 24, min from 60, sec from 60 and csec from 1000
    // throw CArgumentException with the field's name ("month", "day", "hour",
    // "min", "sec", "csec"); fields stored before the failing one keep their
    // new values.
    void Set(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned min, unsigned sec, unsigned csec);

    // The local time, in a function-static value that every call overwrites;
    // callers copy it at once.
    static const CQ9DateTime& Now();

    static bool IsLeapYear(int32_t year);

    // A checked value: month 1 to 12, day 1 to 31, hour to 23, min and sec
    // to 59, csec to 999 are checked in that order (CArgumentException with
    // the field's name), then year and the fields are stored.
    CQ9DateTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned min, unsigned sec, unsigned csec);

    // The single checks of Set, with its limits and texts.
    void SetMonth(unsigned value);
    void SetDay(unsigned value);
    void SetHour(unsigned value);
    void SetMin(unsigned value);
    void SetSec(unsigned value);
    void SetCsec(unsigned value);

    // Set with the other value's fields (unlike operator=, without its rule
    // for the zero value, which Set takes as it is).
    void Assign(const CQ9DateTime& other);
    // Today's local date at 00:00:00.000.
    void SetToday();
    // The local time.
    void SetNow();
    // Today's local date at midnight, in a second function-static value that
    // every call overwrites.
    static const CQ9DateTime& Today();

    // The difference (this minus other) of the first differing field among
    // year, month, day, then, unless precision is 0, hour; unless 1, min;
    // unless 2, sec; unless 3, csec. 0 when every compared field is equal.
    int32_t Compare(const CQ9DateTime& other, int32_t precision) const;

    // This minus other in milliseconds: the whole days between the two
    // dates times a day's milliseconds plus the difference of the times of
    // day.
    tq4base::CQ9TimeSpan operator-(const CQ9DateTime& other) const;

    // Adds amount units (0 day, 1 hour, 2 minute, 3 second, 4 millisecond)
    // with the carries into the larger units and the Gregorian calendar for
    // days; another unit changes nothing. A day step needs a month from 1
    // to 12 (CArgumentException "month" otherwise); years wrap in 16 bits.
    void Add(int32_t unit, int32_t amount);
    // Adds or subtracts a span, split into days, hours, minutes, seconds and
    // milliseconds, days first. A negative span moves the other way.
    CQ9DateTime& operator+=(const tq4base::CQ9TimeSpan& span);
    CQ9DateTime& operator-=(const tq4base::CQ9TimeSpan& span);

    // The fields into a SYSTEMTIME, day of week 0.
    void ToSystemTime(SYSTEMTIME& st) const;
    // Texts of the user's locale (platform/win32/Win32Locale.h); empty when
    // the value is no valid date or time.
    std::string ToLongDateString() const;
    std::string ToShortDateString() const;
    std::string ToTimeString() const;
    // The short date, " ", the time.
    std::string ToString() const;

    // The format with its directives replaced: %% "%"; %H hour; %I hour on
    // the 12-hour clock (12 for 0 and 12); %M min; %S sec; %Y year (4
    // digits); %y year mod 100; %m month; %d day (numbers 2 digits wide); %X
    // the time string; %x the short date; %c ToString. "#" between "%" and
    // the letter drops the zero padding, and makes %x the long date and %c
    // the long date, " ", the time. Any other directive throws
    // CArgumentException "Unsupported format string.".
    std::string Format(const std::string& format) const;
    // Reads text by format: characters other than directives must match
    // ("Parameter mismatch (wrong format of input string)." otherwise); %%
    // ends the reading; %Y reads up to 4 digits, %y %m %d %H %M %S up to 2
    // (%y below 71 is 2000 plus it, else 1900 plus it); a directive needs at
    // least one digit. Other directives throw "Unsupported format string.".
    // Fields not read keep the default value's. When every field read is 0
    // the value becomes the zero value; otherwise Set with the fields and
    // csec 0.
    void Parse(const std::string& format, const std::string& text);

private:
    void Move(uint64_t ms, int32_t sign);

public:
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t min;
    uint8_t sec;
    uint8_t spare; // never written by the class
    uint16_t csec; // milliseconds
};
static_assert(sizeof(CQ9DateTime) == 10, "CQ9DateTime keeps its 10-byte record layout");

// The DATE of t; false (date untouched) when year is above 9999, the month
// or day does not exist, hour is above 23 or min or sec above 59. The
// milliseconds are ignored.
bool Q9TimeToDate(const CQ9DateTime& t, double& date);

// The date-time of a DATE from -657434.0 (1 January 100) to 2958465.0
// (31 December 9999), rounded to the nearest second (csec 0); false (t
// untouched) outside that range and for NaN.
bool DateToQ9Time(double date, CQ9DateTime& t);
