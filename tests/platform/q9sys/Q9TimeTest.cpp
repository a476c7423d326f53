/*
 * Tests Q9TimeGetFromStr, which parses date and time text into a Q9TIME. Each accepted form is
 * checked through one normalized string, and each rejected text is expected to return
 * Q9TIME_E_FORMAT and leave every field zero.
 */
#include "platform/q9sys/Q9Time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/q9sys/Q9Err.h"

namespace
{
// Formats the seven fields in the slash-separated form the expected strings use, so a whole parsed
// value compares as one string.
std::string Text(const Q9TIME& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u/%02u/%02u/%02u/%02u/%02u/%03u", t.year, t.month, t.day, t.hour, t.min, t.sec,
                  t.msec);
    return buf;
}
} // namespace

TEST(Q9Time, AcceptedForms)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"2024/03/15/10/30/05/250", "2024/03/15/10/30/05/250"},
        {"2024-03-15 10:30:05.250", "2024/03/15/10/30/05/250"},
        {"2024-03-15T10:30:05", "2024/03/15/10/30/05/000"},
        {" 2024/3/5 ", "2024/03/05/00/00/00/000"},
        {"2024-03-15", "2024/03/15/00/00/00/000"},
        {"2000/02/29/23/59/59/999", "2000/02/29/23/59/59/999"},
        {"0000/00/00/00/00/00/000", "0000/00/00/00/00/00/000"},
    };
    for (const Case& c : cases)
    {
        Q9TIME t;
        // A marker in spare shows that parsing writes the date fields but leaves spare alone.
        t.spare = 0xAB;
        EXPECT_EQ(Q9TimeGetFromStr(&t, c.in), 0u) << c.in;
        EXPECT_EQ(Text(t), c.out) << c.in;
        EXPECT_EQ(t.spare, 0xAB);
    }
}

TEST(Q9Time, UnreadableTextGivesTheZeroValueAndAStatus)
{
    // Day 29 of February 2023 fails while the same day in 2000 parses, so the check follows leap
    // years.
    const char* cases[] = {nullptr,
                           "",
                           "abc",
                           "2023/02/29",
                           "2024/13/01",
                           "2024/01/01/24",
                           "2024/01/01/00/60",
                           "2024/01/01/00/00/00/1000",
                           "2024/01/01x",
                           "20245/01/01",
                           "2024//01",
                           "2024/01/01/00/00/00/000/1",
                           "2024/00/10",
                           "2024",
                           "2024/03",
                           "2024-03",
                           "2024/03/"};
    for (const char* in : cases)
    {
        // Nonzero fields let the test see that a failed parse clears them.
        Q9TIME t{2001, 2, 3, 4, 5, 6, 0, 7};
        EXPECT_EQ(Q9TimeGetFromStr(&t, in), static_cast<uint32_t>(Q9TIME_E_FORMAT)) << (in ? in : "(null)");
        EXPECT_EQ(Text(t), "0000/00/00/00/00/00/000") << (in ? in : "(null)");
    }
    // A null destination gives the same format status.
    EXPECT_EQ(Q9TimeGetFromStr(nullptr, "2024"), static_cast<uint32_t>(Q9TIME_E_FORMAT));
}
