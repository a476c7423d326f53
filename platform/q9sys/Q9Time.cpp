/*
 * Parses a date-time text into the 10-byte Q9TIME. Leading blanks are skipped, up to seven digit
 * runs are gathered into f, and only trailing blanks may follow them. Then either every field is 0
 * and the zero value is written, or the fields are range-checked and stored. Each failure goes
 * through fail, which writes the zero value before returning Q9TIME_E_FORMAT.
 */
#include "platform/q9sys/Q9Time.h"

#include "platform/q9sys/Q9Err.h"

namespace
{

bool IsLeap(unsigned y)
{
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(unsigned y, unsigned m)
{
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12. The caller checks f[1] first in the same || chain, so kDays is never
    // indexed out of range.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool IsSeparator(char c)
{
    return c == '/' || c == '-' || c == '.' || c == ':' || c == ' ' || c == 'T';
}

} // namespace

uint32_t Q9TimeGetFromStr(void* dateTime, const char* text)
{
    Q9TIME* out = static_cast<Q9TIME*>(dateTime);
    // With no output there is nothing to zero, so only the status is returned.
    if (!out)
        return Q9TIME_E_FORMAT;
    auto setZero = [out]() {
        out->year = 0;
        out->month = out->day = out->hour = out->min = out->sec = 0;
        out->msec = 0;
    };
    auto fail = [&]() {
        setZero();
        return Q9TIME_E_FORMAT;
    };
    if (!text)
        return fail();

    // Digit caps per field: a fifth year digit or a fourth millisecond digit fails the text. The
    // caps also keep v far from overflowing.
    static const unsigned kMaxDigits[7] = {4, 2, 2, 2, 2, 2, 3};
    unsigned f[7] = {0, 0, 0, 0, 0, 0, 0};
    int count = 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    while (count < 7)
    {
        unsigned digits = 0, v = 0;
        while (*p >= '0' && *p <= '9')
        {
            if (++digits > kMaxDigits[count])
                return fail();
            v = v * 10 + static_cast<unsigned>(*p++ - '0');
        }
        if (digits == 0)
            return fail();
        f[count++] = v;
        // A separator is taken only when a digit follows it. In "2024/03/" the scan stops at the
        // last '/', and the trailing check below then refuses the text.
        if (count < 7 && IsSeparator(*p) && p[1] >= '0' && p[1] <= '9')
        {
            ++p;
            continue;
        }
        break;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (*p)
        return fail();

    // This check runs before the count check, so "0" alone (one field) still gives the zero value
    // rather than a failure.
    bool allZero = true;
    for (unsigned v : f)
        allZero = allZero && v == 0;
    if (allZero)
    {
        setZero();
        return 0;
    }
    // A date needs its year, month and day: one without its month or day
    // ("2025", "2025/06") is no date, not the first day it could mean.
    if (count < 3)
        return fail();
    // For "2023/02/29", DaysInMonth(2023, 2) is 28, so the day check fails. Missing time fields
    // stay 0 and pass.
    if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > DaysInMonth(f[0], f[1]) || f[3] > 23 || f[4] > 59 || f[5] > 59 ||
        f[6] > 999)
        return fail();
    out->year = static_cast<uint16_t>(f[0]);
    out->month = static_cast<uint8_t>(f[1]);
    out->day = static_cast<uint8_t>(f[2]);
    out->hour = static_cast<uint8_t>(f[3]);
    out->min = static_cast<uint8_t>(f[4]);
    out->sec = static_cast<uint8_t>(f[5]);
    out->msec = static_cast<uint16_t>(f[6]);
    return 0;
}
