// Attribute texts of the server's replies read as numbers, names compared
// without regard to case, and the walk over a reply's children.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "serverlink/ReplyValues.h"
#include "tests/support/CommaLocale.h"
#include "xml_dom/xml_dom.h"

// Each case pairs a text with the value AttributeToLong must give. Leading whitespace and one sign
// are skipped, and digits are read up to the first non-digit. Values past the 32-bit range clamp,
// so "2147483648" gives INT32_MAX and "-2147483649" gives INT32_MIN. Null, empty, sign-only and
// "0x" texts give 0, and a long run of leading zeros does not count as overflow.
TEST(AttributeToLong, ReadsLikeAtolOnA32BitLong)
{
    const struct
    {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12", 12},
        {"  \t\r\n+7", 7},
        {"-12", -12},
        {"12 days", 12},
        {"12.9", 12},
        {"abc", 0},
        {"", 0},
        {nullptr, 0},
        {"-", 0},
        {"+-3", 0},
        {"0x1F", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"-99999999999999999999999999", -2147483647 - 1},
        {"000000000000000000000042", 42},
    };
    // A null text is streamed as "(null)", since streaming a null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(AttributeToLong(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST(AttributeToReal, ReadsLikeAtofWithADecimalPointInAnyLocale)
{
    CommaLocale comma;
    // Without the comma locale the cases could not show that the reading ignores the locale, so
    // the test is skipped instead.
    if (!comma.Active())
        GTEST_SKIP() << comma.Why();
    // "1,5" stops at the comma and gives 1.0, so '.' stays the only decimal point even under a
    // comma locale.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"0.25", 0.25}, {" -1.5e3x", -1500.0}, {"1,5", 1.0}, {"abc", 0.0}, {"", 0.0}, {nullptr, 0.0}, {"-0", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttributeToReal(c.text), c.value) << (c.text ? c.text : "(null)");
    // EXPECT_EQ holds -0.0 equal to 0.0, so the sign of "-0" is checked on its own.
    EXPECT_TRUE(std::signbit(AttributeToReal("-0")));
}

// IsWholeInteger accepts only an optionally signed decimal integer, with surrounding whitespace
// allowed. IsWholeReal also takes the forms strtod reads, such as "0x1F", "inf", "nan", ".5" and
// "5.". Both reject trailing text, blank text and null.
TEST(AttributeChecks, TellWhatTheConversionsHide)
{
    const struct
    {
        const char* text;
        bool wholeInteger;
        bool wholeReal;
    } cases[] = {
        {"12", true, true},     {" -12 ", true, true}, {"+7", true, true},         {"12 days", false, false},
        {"12.5", false, true},  {"1e3", false, true},  {" 1.5e-3\t", false, true}, {"1,05e5", false, false},
        {"55x0", false, false}, {"", false, false},    {"  ", false, false},       {"-", false, false},
        {"+-3", false, false},  {"0x1F", false, true}, {"inf", false, true},       {"nan", false, true},
        {".5", false, true},    {"5.", false, true},   {nullptr, false, false},
    };
    for (const auto& c : cases)
    {
        // Labels both expectations of the case with its text.
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(IsWholeInteger(c.text), c.wholeInteger);
        EXPECT_EQ(IsWholeReal(c.text), c.wholeReal);
    }
}

// Bounds are inclusive. "300x" fails because its leading number 300 exceeds 255. "12 days" and ""
// pass because only the leading number, or 0, is compared.
TEST(AttributeChecks, IntegersAgainstTheirFieldsRange)
{
    const struct
    {
        const char* text;
        int64_t min, max;
        bool inRange;
    } cases[] = {
        {"255", 0, 255, true},
        {"256", 0, 255, false},
        {"-1", 0, 255, false},
        {"-128", -128, 127, true},
        {"-129", -128, 127, false},
        {"2147483647", INT32_MIN, INT32_MAX, true},
        {"2147483648", INT32_MIN, INT32_MAX, false},
        {"-2147483648", INT32_MIN, INT32_MAX, true},
        {"-99999999999999999999999", INT32_MIN, INT32_MAX, false},
        {"300x", 0, 255, false},
        {"12 days", 0, 255, true},
        {"", 0, 255, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntegerInRange(c.text, c.min, c.max), c.inRange) << c.text;
}

TEST(EqualsNoCase, OnlyAsciiLettersFoldTheirCase)
{
    EXPECT_TRUE(EqualsNoCase("ChangeTimes", "changetimes"));
    EXPECT_TRUE(EqualsNoCase("OPTION", "Option"));
    EXPECT_FALSE(EqualsNoCase("Option", "Options"));
    EXPECT_FALSE(EqualsNoCase("Option", "Optio"));
    EXPECT_TRUE(EqualsNoCase("", ""));
    // Cyrillic "А" and "а" in windows-1251 are different bytes here.
    EXPECT_FALSE(EqualsNoCase("\xC0", "\xE0"));
    // '@' and '`' differ by the same 0x20 as letter pairs but are not letters, so they stay
    // unequal.
    EXPECT_FALSE(EqualsNoCase("@", "`"));
}

namespace
{

// Names of the nodes ForEachChild visits under the document element.
std::vector<std::string> Children(const char* text)
{
    // Names are gathered until the walk ends or throws, and a DOMException adds "error <code>" as
    // the last name.
    std::vector<std::string> names;
    xml_dom::XmlReader* reader = CreateXmlReader(text);
    try
    {
        reader->MoveToContent();
        // A self-closing document element yields no names without entering the walk.
        if (!reader->IsEmptyElement())
            ForEachChild(*reader, [&names](xml_dom::XmlReader& r) { names.push_back(r.GetName()); });
    }
    catch (const xml_dom::DOMException& e)
    {
        names.push_back("error " + std::to_string(e.GetCode()));
    }
    // The reader is released on both paths, since the catch does not rethrow.
    reader->Release();
    return names;
}

} // namespace

TEST(ForEachChild, VisitsDirectChildrenAndStopsAtTheEndOfTheText)
{
    // Only direct children are listed: c and d, nested in b, are not.
    EXPECT_EQ(Children("<r><a/><b><c/><d>text</d></b><e/></r>"), (std::vector<std::string>{"a", "b", "e"}));
    EXPECT_EQ(Children("<r/>"), std::vector<std::string>{});
    EXPECT_EQ(Children("<r></r>"), std::vector<std::string>{});
    // Text and comment nodes are visited too, under the names "#text" and "#comment".
    EXPECT_EQ(Children("<r>x<!--c--><a/></r>"), (std::vector<std::string>{"#text", "#comment", "a"}));
    // A cut document ends the walk with an error instead of going on.
    EXPECT_EQ(Children("<r><a/><b/>"), (std::vector<std::string>{"a", "b", "error 602"}));
    EXPECT_EQ(Children("<r>"), (std::vector<std::string>{"error 602"}));
    EXPECT_EQ(Children("<r><a><b/></a>"), (std::vector<std::string>{"a", "error 602"}));
}
