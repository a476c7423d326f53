/*
 * Exercises the Win32 code-page conversions, MultiByteToWideChar and WideCharToMultiByte, for
 * 1251, UTF-8, CP_ACP and CP_THREAD_ACP, checking each result against iconv and against the
 * Windows size and error rules. Failures return 0 and set the last error, too-small buffers still
 * receive the leading part of the text, and unmappable characters become a default character. The
 * ToWide and ToBytes helpers use the two-call pattern: ask for the size with no output buffer,
 * then convert into a buffer of exactly that size. The tests take the process ANSI code page to be
 * 1251. The thread code page test puts its thread back on CP_ACP before it ends.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/CodePage.h"
#include "platform/win32/Win32Error.h"

namespace
{

// "Фирма" in windows-1251 and in UTF-16.
const char kFirm1251[] = "\xD4\xE8\xF0\xEC\xE0";
// Each of the five letters is one byte in 1251 and one UTF-16 unit, so both arrays hold five
// characters plus a NUL, and the -1 length calls below count 6.
const char16_t kFirm16[] = u"\u0424\u0438\u0440\u043C\u0430";

// The length is passed explicitly, so no NUL is converted or counted. When the size query returns
// 0, whether from empty input or an error, the second call is skipped and an empty string comes
// back.
std::u16string ToWide(UINT cp, const std::string& s, DWORD flags = 0)
{
    const int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n > 0)
    {
        // EXPECT rather than ASSERT, so a failed conversion is recorded and the caller still
        // compares the returned text.
        EXPECT_EQ(MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), out.data(), n), n);
    }
    return out;
}

// A null default character means the code page's own default, which is '?' for 1251 as the tests
// below show. usedDefault is written by both calls, so the caller sees the second call's value.
std::string ToBytes(UINT cp, const std::u16string& s, BOOL* usedDefault = nullptr)
{
    const int n = WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, usedDefault);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0)
    {
        EXPECT_EQ(WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, usedDefault),
                  n);
    }
    return out;
}

TEST(CodePageTest, CyrillicRoundTripThrough1251)
{
    EXPECT_EQ(ToWide(1251, kFirm1251), std::u16string(kFirm16));
    EXPECT_EQ(ToBytes(1251, kFirm16), std::string(kFirm1251));
    // CP_ACP and the thread's default code page are 1251 too.
    EXPECT_EQ(ToWide(CP_ACP, kFirm1251), std::u16string(kFirm16));
    EXPECT_EQ(ToBytes(CP_THREAD_ACP, kFirm16), std::string(kFirm1251));
}

// Checks every nonzero byte against iconv. Byte 0 is left out of the loop.
TEST(CodePageTest, EveryByteOf1251AgreesWithIconvAndRoundTrips)
{
    iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 1; b < 256; ++b)
    {
        const std::string byte(1, static_cast<char>(b));
        const std::u16string wide = ToWide(1251, byte);
        // Each byte must give exactly one UTF-16 unit. ASSERT stops the loop at the first byte
        // that does not.
        ASSERT_EQ(wide.size(), 1u) << b;
        EXPECT_EQ(ToBytes(1251, wide), byte) << b;
        // 0x98 is unassigned in 1251; iconv refuses it, we keep it as U+0098.
        if (b == 0x98)
        {
            EXPECT_EQ(wide[0], u'\u0098');
            continue;
        }
        // iconv takes non-const pointers and advances pin and pout while it decrements inLeft and
        // outLeft. A single-byte source keeps no shift state, so cd is reused across iterations
        // without a reset.
        char in[1] = {static_cast<char>(b)};
        char16_t out[2] = {};
        char* pin = in;
        char* pout = reinterpret_cast<char*>(out);
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &pin, &inLeft, &pout, &outLeft), static_cast<size_t>(-1)) << b;
        // out[0] is read as a native char16_t, which matches the UTF-16LE bytes from iconv on a
        // little-endian host.
        EXPECT_EQ(wide[0], out[0]) << b;
    }
    iconv_close(cd);
}

TEST(CodePageTest, UnmappableCharactersBecomeTheDefaultCharacter)
{
    BOOL used = FALSE;
    // A Latin e with acute, a CJK character and a surrogate pair (two units).
    EXPECT_EQ(ToBytes(1251, u"a\u00E9\u4E2D\U0001F600b", &used), "a????b");
    EXPECT_TRUE(used);
    // used arrives TRUE from the call above, so the FALSE here shows the function clears the flag
    // when every character maps.
    EXPECT_EQ(ToBytes(1251, u"abc", &used), "abc");
    EXPECT_FALSE(used);

    char out[8] = {};
    const char16_t text[] = u"\u4E2Dx";
    // An explicit default "#" replaces '?'. The length of 2 excludes a NUL, so the output is
    // compared by length rather than as a C string.
    EXPECT_EQ(WideCharToMultiByte(1251, 0, text, 2, out, sizeof out, "#", nullptr), 2);
    EXPECT_EQ(std::string(out, 2), "#x");
}

TEST(CodePageTest, SizeArgumentsFollowWindows)
{
    // -1: NUL-terminated input, the NUL converted and counted.
    EXPECT_EQ(MultiByteToWideChar(1251, 0, kFirm1251, -1, nullptr, 0), 6);
    char16_t wide[6];
    EXPECT_EQ(MultiByteToWideChar(1251, 0, kFirm1251, -1, wide, 6), 6);
    EXPECT_EQ(wide[5], u'\0');
    EXPECT_EQ(WideCharToMultiByte(1251, 0, kFirm16, -1, nullptr, 0, nullptr, nullptr), 6);

    // Too small: 0 and ERROR_INSUFFICIENT_BUFFER.
    SetLastError(0);
    // Five units hold the letters but not the NUL. The call returns 0 rather than a partial count.
    EXPECT_EQ(MultiByteToWideChar(1251, 0, kFirm1251, -1, wide, 5), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    char bytes[5];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(1251, 0, kFirm16, -1, bytes, 5, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Bad arguments: 0 and ERROR_INVALID_PARAMETER.
    struct Case
    {
        UINT cp;
        const char* in;
        int inLen;
        int outLen;
    } cases[] = {
        {1251, nullptr, 3, 0}, // no input
        {1251, "abc", 0, 0},   // empty input
        {1251, "abc", -2, 0},  // negative length other than -1
        {1251, "abc", 3, -1},  // negative output size
        {866, "abc", 3, 0},    // unsupported code page
    };
    // With outLen 0 each call is a size query, so the error must come from the argument checks,
    // before any conversion.
    for (const Case& c : cases)
    {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.cp, 0, c.in, c.inLen, wide, c.outLen), 0) << c.cp << " " << c.inLen;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    SetLastError(0);
    // An unsupported flag gets its own error, ERROR_INVALID_FLAGS, not ERROR_INVALID_PARAMETER.
    EXPECT_EQ(MultiByteToWideChar(1251, MB_USEGLYPHCHARS, "a", 1, wide, 6), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    // UTF-8 has no default character.
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, bytes, 5, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Texts of ASCII and Cyrillic in every order, into buffers of every size:
// what fits is the text's start, the count is the whole text's, a buffer too
// small gives 0 and ERROR_INSUFFICIENT_BUFFER; unmappable characters after
// ASCII still report the default character.
TEST(CodePageTest, MixedTextsIntoBuffersOfEverySize)
{
    struct Case
    {
        const char* narrow;
        const char16_t* wide;
    } cases[] = {
        {"abc", u"abc"},
        {"\xD4\xE8\xF0\xEC\xE0", u"\u0424\u0438\u0440\u043C\u0430"},
        {"ab\xD4x", u"ab\u0424x"},
        {"\xD4"
         "ab",
         u"\u0424ab"},
        {"a\xB8\x7F\x80z", u"a\u0451\u007F\u0402z"},
        {"\x7F\x80"
         "a",
         u"\u007F\u0402a"},
    };
    for (const Case& c : cases)
    {
        // For example, "abc" gives n = 4, and sizes 1 to 5 are tried: 1 to 3 fail, 4 fits exactly,
        // and 5 leaves one slot spare.
        const size_t n = std::strlen(c.narrow) + 1; // with the NUL
        for (size_t size = 1; size <= n + 1; ++size)
        {
            SCOPED_TRACE(std::string(c.narrow) + " into " + std::to_string(size));
            // The buffers are prefilled with '#' so that any write past the converted text shows
            // up.
            std::vector<char16_t> wide(size, u'#');
            SetLastError(0);
            const int w = MultiByteToWideChar(1251, 0, c.narrow, -1, wide.data(), static_cast<int>(size));
            std::vector<char> bytes(size, '#');
            // used starts TRUE so that a successful call must actively clear it.
            BOOL used = TRUE;
            const int b =
                WideCharToMultiByte(1251, 0, c.wide, -1, bytes.data(), static_cast<int>(size), nullptr, &used);
            if (size < n)
            {
                EXPECT_EQ(w, 0);
                EXPECT_EQ(b, 0);
                // The last error is read once, after both calls.
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            }
            else
            {
                EXPECT_EQ(w, static_cast<int>(n));
                EXPECT_EQ(b, static_cast<int>(n));
                EXPECT_EQ(std::u16string(wide.data(), n - 1), c.wide);
                EXPECT_EQ(std::string(bytes.data(), n - 1), c.narrow);
                EXPECT_FALSE(used);
            }
            // What fits is the text's start; nothing past the buffer.
            const size_t fits = std::min(size, n);
            const std::u16string wholeWide = std::u16string(c.wide) + u'\0';
            // Taking n bytes includes the text's terminating NUL in the expected prefix.
            const std::string wholeBytes(c.narrow, n);
            EXPECT_EQ(std::u16string(wide.data(), fits), wholeWide.substr(0, fits));
            EXPECT_EQ(std::string(bytes.data(), fits), wholeBytes.substr(0, fits));
            // With a spare slot, the slot just past the NUL must still hold '#'.
            if (size > n)
            {
                EXPECT_EQ(wide[n], u'#');
                EXPECT_EQ(bytes[n], '#');
            }
        }
    }

    // ASCII before a character 1251 does not hold.
    char bytes[8];
    BOOL used = FALSE;
    // Returns 4, for "ab?" plus the NUL. Leading ASCII does not stop the default character from
    // being reported.
    EXPECT_EQ(WideCharToMultiByte(1251, 0, u"ab\u4E2D", -1, bytes, sizeof bytes, nullptr, &used), 4);
    EXPECT_STREQ(bytes, "ab?");
    EXPECT_TRUE(used);
}

TEST(CodePageTest, Utf8BothWaysWithInvalidInput)
{
    const std::u16string mixed = u"A\u0424\u4E2D\U0001F600";
    // One, two, three and four bytes for the four characters, 10 bytes in all. The last character
    // is a surrogate pair in UTF-16.
    const std::string utf8 = "A\xD0\xA4\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(ToBytes(CP_UTF8, mixed), utf8);
    EXPECT_EQ(ToWide(CP_UTF8, utf8), mixed);

    // Invalid sequences become U+FFFD, or fail when asked to.
    struct Case
    {
        const char* in;
        std::u16string out;
    } cases[] = {
        {"a\xFF"
         "b",
         u"a\uFFFDb"},                           // a byte that starts nothing
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // an overlong form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate
        {"\xE4\xB8", u"\uFFFD"},                 // a sequence cut short
    };
    for (const Case& c : cases)
    {
        // c.in becomes a std::string through strlen, so the NUL is not converted.
        EXPECT_EQ(ToWide(CP_UTF8, c.in), c.out) << c.in;
        SetLastError(0);
        // With MB_ERR_INVALID_CHARS, even the size query with -1 length returns 0.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.in, -1, nullptr, 0), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // An unpaired surrogate.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    // Without a flag, the lone surrogate becomes U+FFFD, three bytes in UTF-8, between the two
    // letters.
    EXPECT_EQ(ToBytes(CP_UTF8, std::u16string(lone, 3)), "a\xEF\xBF\xBD"
                                                         "b");
    // Only the return value is checked here; the last error is not.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, nullptr, 0, nullptr, nullptr), 0);
}

TEST(CodePageTest, ThreadCodePageIsPerThread)
{
    ASSERT_EQ(GetThreadAnsiCodePage(), 1251u);
    ASSERT_TRUE(SetThreadAnsiCodePage(CP_UTF8));
    // With the thread on UTF-8, each Cyrillic letter encodes as two bytes, 10 in all.
    EXPECT_EQ(ToBytes(CP_THREAD_ACP, kFirm16), "\xD0\xA4\xD0\xB8\xD1\x80\xD0\xBC\xD0\xB0");
    // CP_ACP stays 1251, and so does another thread's code page.
    EXPECT_EQ(ToBytes(CP_ACP, kFirm16), std::string(kFirm1251));
    UINT other = 0;
    std::string otherBytes;
    // A new thread starts on the 1251 default, whatever its creator has set.
    std::thread([&] {
        other = GetThreadAnsiCodePage();
        otherBytes = ToBytes(CP_THREAD_ACP, kFirm16);
    }).join();
    EXPECT_EQ(other, 1251u);
    EXPECT_EQ(otherBytes, std::string(kFirm1251));

    // 866 is refused, and the thread keeps its current code page.
    EXPECT_FALSE(SetThreadAnsiCodePage(866));
    EXPECT_EQ(GetThreadAnsiCodePage(), static_cast<UINT>(CP_UTF8));
    // CP_ACP puts the thread back on the process code page, 1251, so later tests see the usual
    // setting.
    EXPECT_TRUE(SetThreadAnsiCodePage(CP_ACP));
    EXPECT_EQ(GetThreadAnsiCodePage(), 1251u);
}

TEST(CodePageTest, LastErrorIsPerThread)
{
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    DWORD seen = 1;
    // A new thread starts with last error 0, and its read leaves the creating thread's value
    // unchanged.
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

} // namespace
