// Date and time texts of a locale (GetDateFormatA, GetTimeFormatA).
//
// This platform has one locale, which LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT both name: short date "dd.MM.yyyy", long date
// "d MMMM yyyy", time "HH:mm:ss", English month and day names. It does not
// follow the process's C locale, so the texts never change with the host's
// settings.
//
// Pictures (a non-null format):
//   date: d dd (day), ddd dddd (abbreviated and full day name), M MM (month),
//         MMM MMMM (abbreviated and full month name), y yy (year mod 100),
//         yyyy (year, at least 4 digits; three or five y's count as yyyy)
//   time: h hh (12-hour clock), H HH (24-hour clock), m mm, s ss, t (A or P),
//         tt (AM or PM)
//   'text' is copied as it stands ('' gives one quote, inside or outside
//   such a text); any other character
//   is copied.
// A doubled letter pads with a zero to two digits.
//
// Both return the number of characters written with the terminating zero; 0
// on failure: an unknown locale or flag, flags given with a picture, a date
// or time that does not exist, or a buffer too small (nothing is written then
// but a terminating zero when size > 0). A size of 0 asks for the size needed
// (buffer not touched). A null date or time stands for the current local
// time.
#pragma once

#include "platform/win32/WinTypes.h"

typedef DWORD LCID;

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002

int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buffer, int size);
int GetTimeFormatA(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer, int size);
