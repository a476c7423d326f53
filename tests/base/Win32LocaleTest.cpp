/*
 * Tests the GetDateFormatA and GetTimeFormatA emulation: locale formats and picture tokens on one
 * fixed time, return values that count the closing null, size queries, too-small buffers, and the
 * refusal of invalid dates, times, locales and flag combinations.
 */
#include "platform/win32/Win32Locale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Fields that are not given stay zero, the day of week included, so the expected "Tue" shows that
// the weekday is worked out from the date.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0)
{
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    return st;
}

} // namespace

TEST(Win32Locale, PicturesAndTheLocaleFormats)
{
    const SYSTEMTIME t = Time(2024, 3, 5, 15, 4, 9); // a Tuesday
    // In pictures, quoted text is copied as it stands, and a doubled quote gives one quote
    // character.
    struct Case
    {
        bool date;
        DWORD flags;
        const char* picture;
        const char* text;
    } cases[] = {
        {true, DATE_SHORTDATE, nullptr, "05.03.2024"},
        {true, 0, nullptr, "05.03.2024"},
        {true, DATE_LONGDATE, nullptr, "5 March 2024"},
        {true, 0, "d dd ddd dddd", "5 05 Tue Tuesday"},
        {true, 0, "M MM MMM MMMM", "3 03 Mar March"},
        {true, 0, "y yy yyyy", "24 24 2024"},
        {true, 0, "'dd' ''y'' 'it''s'", "dd '24' it's"},
        {false, 0, nullptr, "15:04:09"},
        {false, 0, "h hh H HH m mm s ss t tt", "3 03 15 15 4 04 9 09 P PM"},
    };
    for (const Case& c : cases)
    {
        char buf[64];
        int n = c.date ? GetDateFormatA(LOCALE_USER_DEFAULT, c.flags, &t, c.picture, buf, sizeof buf)
                       : GetTimeFormatA(LOCALE_SYSTEM_DEFAULT, c.flags, &t, c.picture, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), c.text) << (c.picture ? c.picture : "locale");
        // The count includes the closing null: "05.03.2024" has 10 characters, so 11.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)) + 1);
    }
    SYSTEMTIME midnight = Time(2023, 1, 1, 0);
    char buf[8];
    // Hour 0 prints as 12 in the 12-hour tokens; "12 AM" is 5 characters plus the null, so 6.
    EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &midnight, "hh tt", buf, sizeof buf), 6);
    EXPECT_STREQ(buf, "12 AM");
}

TEST(Win32Locale, SizesAndFailures)
{
    const SYSTEMTIME t = Time(2024, 3, 5);
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, nullptr, 0), 11);
    char small[5] = "####";
    // The buffer is too small for the 11 bytes needed, so 0 is returned and the buffer is left
    // holding an empty string.
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    char buf[32];
    const SYSTEMTIME feb30 = Time(2024, 2, 30), noMonth = Time(2024, 0, 1), hour24 = Time(2024, 1, 1, 24);
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &feb30, nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &noMonth, nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &hour24, nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(GetDateFormatA(0x0419, 0, &t, nullptr, buf, sizeof buf), 0);                       // unknown locale
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &t, "yy", buf, sizeof buf), 0); // flags and picture
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0x80, &t, nullptr, buf, sizeof buf), 0);
    EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 2, &t, nullptr, buf, sizeof buf), 0);
    // A null time formats the current date.
    EXPECT_GT(GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, "yyyy", buf, sizeof buf), 0); // today
    EXPECT_GE(std::atoi(buf), 2020);
}
