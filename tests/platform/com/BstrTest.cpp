#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/com/Bstr.h"

namespace
{

TEST(BstrTest, LengthsWithEmbeddedNulsAndEmptyVersusNull)
{
    const OLECHAR text[] = {u'a', 0, u'b', 0};
    BSTR b = SysAllocStringLen(text, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], u'b');
    EXPECT_EQ(b[3], 0); // terminated after its length
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<const char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 6u); // the byte length right before the characters
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    SysFreeString(b);

    // SysAllocString stops at the first NUL.
    b = SysAllocString(text);
    EXPECT_EQ(SysStringLen(b), 1u);
    SysFreeString(b);

    // Empty is a string; null is none, and reads as empty.
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    SysFreeString(empty);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    // No source: zeroed characters of the length asked for.
    b = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 4u);
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(b[i], 0);
    SysFreeString(b);

    // An odd byte length.
    b = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(b), 3u);
    EXPECT_EQ(SysStringLen(b), 1u);
    EXPECT_EQ(std::memcmp(b, "abc\0", 5), 0);
    SysFreeString(b);

    // Too long to hold its byte length in 31 bits.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);
}

TEST(BstrTest, ReallocationMayReadTheOldString)
{
    BSTR b = SysAllocString(u"hello world");
    ASSERT_TRUE(SysReAllocStringLen(&b, b + 6, 5));
    EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"world");
    ASSERT_TRUE(SysReAllocString(&b, u"x"));
    EXPECT_EQ(SysStringLen(b), 1u);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
    SysFreeString(b);
}

// A string whose room was taken first is filled, then shortened in place to
// what it holds: its length, its terminator, and nothing longer.
TEST(BstrTest, ShortenedInPlaceToWhatItHolds)
{
    BSTR b = SysAllocStringLen(nullptr, 20);
    ASSERT_NE(b, nullptr);
    const std::u16string digits = u"-42";
    std::memcpy(b, digits.data(), digits.size() * sizeof(OLECHAR));
    ASSERT_TRUE(SysShortenString(b, 3));
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    EXPECT_EQ(std::u16string(b, SysStringLen(b)), digits);
    EXPECT_EQ(b[3], 0);
    // Its own length, or shorter: never longer than it was made.
    EXPECT_TRUE(SysShortenString(b, 3));
    EXPECT_FALSE(SysShortenString(b, 4));
    EXPECT_EQ(SysStringLen(b), 3u);
    ASSERT_TRUE(SysShortenString(b, 0));
    EXPECT_EQ(SysStringLen(b), 0u);
    EXPECT_EQ(b[0], 0);
    EXPECT_FALSE(SysShortenString(nullptr, 0));
    SysFreeString(b);
}

// The test hook is asked before each allocation: true fails it as when the
// memory cannot be had (a reallocation keeps the old string); without a
// hook every allocation is made.
int g_asked = 0;
bool FailEverySecond()
{
    return ++g_asked % 2 == 0;
}

TEST(BstrTest, TheTestHookFailsTheAllocationsItIsAskedAbout)
{
    g_asked = 0;
    Q9BstrFaultForTest(&FailEverySecond);
    BSTR made = SysAllocString(u"abc");
    BSTR refused = SysAllocStringLen(u"abc", 3);
    BSTR bytes = SysAllocStringByteLen("ab", 2);
    BSTR kept = bytes;
    const INT reallocated = SysReAllocString(&kept, u"longer");
    // A null text and a length too large are no allocation.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFF0u), nullptr);
    Q9BstrFaultForTest(nullptr);
    EXPECT_EQ(g_asked, 4);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(SysStringLen(made), 3u);
    EXPECT_EQ(refused, nullptr);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(reallocated, FALSE);
    EXPECT_EQ(kept, bytes);
    EXPECT_EQ(SysStringByteLen(kept), 2u);
    SysFreeString(made);
    SysFreeString(kept);

    BSTR again = SysAllocStringLen(u"abc", 3);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(g_asked, 4);
    SysFreeString(again);
}

} // namespace
