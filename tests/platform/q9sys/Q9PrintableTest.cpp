#include "platform/q9sys/Q9Printable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace std::string_literals;

TEST(Q9Printable, EscapesWhatIsNotPrintableAndKeepsTheRest)
{
    const struct
    {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"SiZ5 client-1 [a]:'b'\"c\";d", "SiZ5 client-1 [a]:'b'\"c\";d"},
        // Control bytes, 0x7F and the byte windows-1251 leaves undefined.
        {"a\0b"s, "a\\x00b"},
        {"line\r\nfake line\t\x1F", "line\\x0D\\x0Afake line\\x09\\x1F"},
        {"del\x7F", "del\\x7F"},
        {"\x98", "\\x98"},
        // windows-1251 letters and signs stay as they are: "Фьючерс",
        // "№ ё «»" with a no-break space and the euro sign.
        {"\xD4\xFC\xFE\xF7\xE5\xF0\xF1", "\xD4\xFC\xFE\xF7\xE5\xF0\xF1"},
        {"\xB9\xA0\xB8 \xAB\xBB\x80\x97\x99\xFF", "\xB9\xA0\xB8 \xAB\xBB\x80\x97\x99\xFF"},
        // A backslash is escaped where an 'x' follows it, so that the text
        // "\x01" is told from the byte 0x01; elsewhere it stays.
        {"C:\\dir\\file", "C:\\dir\\file"},
        {"\\x01", "\\x5Cx01"},
        {"\\\x01", "\\\\x01"},
        {"end\\", "end\\"},
        {"\\X41", "\\X41"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Q9PrintableText(c.text), c.shown) << c.text;

    // Every byte but the ones escaped is shown as itself.
    for (int b = 0; b < 256; ++b)
    {
        const std::string text(1, static_cast<char>(b));
        const bool escaped = b < 0x20 || b == 0x7F || b == 0x98;
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        EXPECT_EQ(Q9PrintableText(text), escaped ? std::string(hex) : text) << b;
    }
}

TEST(Q9Printable, CutsTheShownFormAtItsLengthWithAMark)
{
    ASSERT_EQ(Q9PRINTABLE_MAX_SHOWN, 64u);
    ASSERT_STREQ(Q9PRINTABLE_CUT_MARK, "...");
    const std::string sixtyFour(64, 'a');
    std::string sixteenZeros;
    for (int i = 0; i < 16; ++i)
        sixteenZeros += "\\x00";
    const struct
    {
        std::string text;
        std::string shown;
    } cases[] = {
        {sixtyFour, sixtyFour},
        {sixtyFour + "b", sixtyFour + "..."},
        {std::string(1000, 'a'), sixtyFour + "..."},
        // An escape counts at its width, and is never split.
        {std::string(60, 'a') + "\x01", std::string(60, 'a') + "\\x01"},
        {std::string(61, 'a') + "\x01", std::string(61, 'a') + "..."},
        {std::string(80, '\0'), sixteenZeros + "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Q9PrintableText(c.text), c.shown) << c.text.size();

    // Another limit cuts at its own length; Q9PRINTABLE_WHOLE never cuts,
    // and escapes as the bounded form does.
    EXPECT_EQ(Q9PrintableText("abcdef", 4), "abcd...");
    EXPECT_EQ(Q9PrintableText(std::string(3000, 'a'), Q9PRINTABLE_WHOLE), std::string(3000, 'a'));
    std::string zeros;
    for (int i = 0; i < 1000; ++i)
        zeros += "\\x00";
    EXPECT_EQ(Q9PrintableText(std::string(1000, '\0'), Q9PRINTABLE_WHOLE), zeros);
    const std::string path = "/var/lib/" + std::string(100, 'd') + "/\\x01\x0A.xplog";
    EXPECT_EQ(Q9PrintableText(path, Q9PRINTABLE_WHOLE), "/var/lib/" + std::string(100, 'd') + "/\\x5Cx01\\x0A.xplog");
}

TEST(Q9Printable, AWholeTextIsEscapedTheSameAndNeverCut)
{
    const std::string path = "/var/lib/" + std::string(300, 'd') + "/a\nb\\xc.xplog";
    const std::string shown = "/var/lib/" + std::string(300, 'd') + "/a\\x0Ab\\x5Cxc.xplog";
    EXPECT_EQ(Q9PrintableText(path, Q9PRINTABLE_WHOLE), shown);
    EXPECT_EQ(Q9PrintableText("/r/day.xplog", Q9PRINTABLE_WHOLE), "/r/day.xplog");
    EXPECT_EQ(Q9PrintableText(path), shown.substr(0, 64) + "...");
}
