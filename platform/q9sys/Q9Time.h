// Time parsing of the system library.
#pragma once

#include <cstdint>

// The 10-byte date-time layout the platform writes (the same as the
// system's CQ9DateTime and the type 't' of the table schemes).
struct Q9TIME
{
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t min;
    uint8_t sec;
    uint8_t spare;
    uint16_t msec;
};
static_assert(sizeof(Q9TIME) == 10, "Q9TIME is 10 bytes");

// Parses a date-time text into the 10-byte value at dateTime (spare byte not
// written). Accepted: 3 to 7 decimal fields, year/month/day/hour/min/sec/msec,
// separated by one of '/', '-', '.', ':', ' ' or 'T', for example
// "2024/03/15/10/30/00/250" (the server's form), "2024-03-15 10:30:00.250",
// "2024/03/15"; missing time fields are 0; blanks around the text are
// ignored. A date without its month or day ("2024", "2024/03") is refused.
// The date must exist (Gregorian calendar), time fields in range (hour
// 0-23, min and sec 0-59, msec 0-999). A text whose fields are all 0, however
// many ("0" among them), gives the zero value (month and day 0).
// Returns 0 on success. On a text it cannot read (null included) it writes
// the zero value and returns Q9TIME_E_FORMAT.
uint32_t Q9TimeGetFromStr(void* dateTime, const char* text);
