/*
 * Tests Q9FormatToLibc, which turns Windows length prefixes in a format string into libc ones, and
 * the calls built on it: Q9FormatStr returns a std::string, and Q9Format fills a bounded buffer.
 */
#include "platform/q9sys/Q9Format.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <string>

TEST(Q9Format, WindowsLengthFormsReachLibcAsLongLong)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"%I64d", "%lld"},        {"%I64u", "%llu"},
        {"%I64X", "%llX"},        {"%016I64x", "%016llx"},
        {"%-5I64i", "%-5lli"},    {"%I32d", "%d"},
        {"%Iu", "%zu"},           {"100%% %I64d", "100%% %lld"},
        {"%s In %d", "%s In %d"}, {"%.*s|%I64d", "%.*s|%lld"},
        {"%lf %hd", "%lf %hd"},   {"I64d", "I64d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Q9FormatToLibc(c.in), c.out) << c.in;
}

TEST(Q9Format, FormatsSixtyFourBitValues)
{
    EXPECT_EQ(Q9FormatStr("id=%I64d rev=%I64u hex=%I64X", int64_t(-9000000000LL), uint64_t(18446744073709551615ULL),
                          uint64_t(0xABCDEF0123ULL)),
              "id=-9000000000 rev=18446744073709551615 hex=ABCDEF0123");
    EXPECT_EQ(Q9FormatStr("%s=%d", "a", 5), "a=5");
}

TEST(Q9Format, BoundedBufferIsCutAndTerminated)
{
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    int n = Q9Format(buf, sizeof buf, "%I64d-%s", int64_t(1234567), "tail");
    EXPECT_EQ(n, 12); // the length the whole text needs
    // Eight bytes hold seven characters and the terminator.
    EXPECT_STREQ(buf, "1234567");
}

TEST(Q9Format, LongTextGrowsTheString)
{
    std::string big(3000, 'z');
    std::string s = Q9FormatStr("<%s>%I64d", big.c_str(), int64_t(7));
    EXPECT_EQ(s, "<" + big + ">7");
}

TEST(Q9Format, NullFormatGivesEmptyText)
{
    char buf[4] = "abc";
    // A null format gives a negative result and leaves an empty buffer.
    EXPECT_LT(Q9Format(buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "");
}
