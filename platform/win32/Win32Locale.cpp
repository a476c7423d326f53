/*
 * Formats dates and times into caller buffers for the single supported locale. GetDateFormatA and
 * GetTimeFormatA validate the locale, flags and fields, pick a default picture when none is given,
 * and run it through Expand with only their own letters active. Deliver then applies the size
 * protocol: query with 0, or fail and leave an empty string when the buffer is too small.
 */
#include "platform/win32/Win32Locale.h"

#include <cstring>
#include <string>

#include "platform/win32/Win32Time.h"

namespace
{

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool Leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1 to 12; ValidDate guarantees this before any caller uses it.
    return days[m - 1] + (m == 2 && Leap(y) ? 1 : 0);
}

bool ValidDate(const SYSTEMTIME& t)
{
    // Years run from 1 to 30827 under Gregorian leap rules.
    return t.wYear >= 1 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysIn(t.wYear, t.wMonth);
}

bool ValidTime(const SYSTEMTIME& t)
{
    return t.wHour <= 23 && t.wMinute <= 59 && t.wSecond <= 59 && t.wMilliseconds <= 999;
}

// 0 = Sunday (Sakamoto's method).
int DayOfWeek(int y, int m, int d)
{
    static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // Treating January and February as months of the previous year puts the leap day at the end of
    // the counted year.
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

std::string Number(int v, bool pad)
{
    std::string s = std::to_string(v);
    // Pads only to two digits: 5 becomes "05", while 123 stays "123".
    return pad && s.size() < 2 ? "0" + s : s;
}

// Expands a picture; the letters it knows are those of `letters`.
std::string Expand(const char* picture, const SYSTEMTIME& t, const char* letters)
{
    std::string out;
    for (const char* p = picture; *p;)
    {
        const char c = *p;
        // Two quotes outside a quoted text yield one quote; they don't open and close an empty
        // text.
        if (c == '\'' && p[1] == '\'')
        {
            out += '\'';
            p += 2;
            continue;
        }
        if (c == '\'')
        {
            ++p;
            // An unclosed quoted text runs to the end of the picture.
            while (*p)
            {
                if (*p == '\'' && p[1] == '\'')
                {
                    out += '\'';
                    p += 2;
                }
                else if (*p == '\'')
                {
                    ++p;
                    break;
                }
                else
                {
                    out += *p++;
                }
            }
            continue;
        }
        // A letter not in `letters` is copied, so in a date picture "HH" stays as literal text.
        if (!std::strchr(letters, c))
        {
            out += c;
            ++p;
            continue;
        }
        int n = 0;
        // The whole run of a letter counts: "ddddd" has n = 5 and still gives the full day name.
        while (p[n] == c)
            ++n;
        p += n;
        switch (c)
        {
        case 'd':
            if (n <= 2)
                out += Number(t.wDay, n == 2);
            else
            {
                const char* name = kDays[DayOfWeek(t.wYear, t.wMonth, t.wDay)];
                out += n == 3 ? std::string(name, 3) : std::string(name);
            }
            break;
        case 'M':
            if (n <= 2)
                out += Number(t.wMonth, n == 2);
            else
            {
                const char* name = kMonths[t.wMonth - 1];
                out += n == 3 ? std::string(name, 3) : std::string(name);
            }
            break;
        case 'y':
            if (n <= 2)
                out += Number(t.wYear % 100, n == 2);
            else
            {
                std::string y = std::to_string(t.wYear);
                // Three or more y's give the full year, zero-padded to at least four digits: year
                // 5 becomes "0005".
                out += std::string(y.size() < 4 ? 4 - y.size() : 0, '0') + y;
            }
            break;
        case 'h':
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            out += Number(t.wHour % 12 == 0 ? 12 : t.wHour % 12, n >= 2);
            break;
        case 'H':
            out += Number(t.wHour, n >= 2);
            break;
        case 'm':
            out += Number(t.wMinute, n >= 2);
            break;
        case 's':
            out += Number(t.wSecond, n >= 2);
            break;
        case 't':
            out += n == 1 ? std::string(t.wHour < 12 ? "A" : "P") : std::string(t.wHour < 12 ? "AM" : "PM");
            break;
        }
    }
    return out;
}

int Deliver(const std::string& text, LPSTR buffer, int size)
{
    // needed counts the terminating zero: "12:30:05" needs 9.
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0)
        return needed;
    if (!buffer || size < 0)
        return 0;
    if (size < needed)
    {
        // With a buffer too small, only an empty string is left and 0 returned, so the caller
        // never sees a truncated text.
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return needed;
}

bool KnownLocale(LCID locale)
{
    return locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT;
}

} // namespace

int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buffer, int size)
{
    // A picture may not come with flags, only the two DATE_ bits are allowed, and asking for both
    // at once fails.
    if (!KnownLocale(locale) || (format && flags != 0) || (flags & ~DWORD(DATE_SHORTDATE | DATE_LONGDATE)) ||
        flags == (DATE_SHORTDATE | DATE_LONGDATE))
        return 0;
    SYSTEMTIME now;
    if (!date)
    {
        GetLocalTime(&now);
        date = &now;
    }
    if (!ValidDate(*date))
        return 0;
    // Without a picture, DATE_LONGDATE picks the long form; flags of 0 or DATE_SHORTDATE pick the
    // short one.
    const char* picture = format ? format : (flags & DATE_LONGDATE) ? "d MMMM yyyy" : "dd.MM.yyyy";
    return Deliver(Expand(picture, *date, "dMy"), buffer, size);
}

int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer, int size)
{
    // No time flags are supported, so any nonzero flags value fails.
    if (!KnownLocale(locale) || flags != 0)
        return 0;
    SYSTEMTIME now;
    if (!time)
    {
        GetLocalTime(&now);
        time = &now;
    }
    if (!ValidTime(*time))
        return 0;
    return Deliver(Expand(format ? format : "HH:mm:ss", *time, "hHmst"), buffer, size);
}
