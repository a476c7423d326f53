// CQ9DateTime: the system's 10-byte date-time value (type 't' of the table
// schemes and of every date field of the records), and its conversions to
// and from the OLE DATE (days since 30 December 1899; the fraction is the
// time of day, counted away from day 0 for negative dates).
#pragma once

#include <cstdint>

#include "platform/win32/WinTypes.h"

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
