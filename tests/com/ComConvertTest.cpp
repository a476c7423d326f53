#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "com/ClassIds.h"
#include "com/ComConvert.h"
#include "platform/com/Bstr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Guid.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Registry.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/FailingAllocator.h"

namespace
{

// A BSTR for the test's scope.
class Bstr
{
public:
    explicit Bstr(const std::u16string& s) : m_b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(m_b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return m_b; }

private:
    BSTR m_b;
};

std::u16string Chars(size_t n, char16_t c = u'x')
{
    return std::u16string(n, c);
}

std::u16string Take(BSTR b)
{
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"<null>";
    SysFreeString(b);
    return s;
}

std::string ErrorDescription()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK)
        return "<none>";
    // The description, and the source in brackets when there is one.
    BSTR d = nullptr;
    BSTR source = nullptr;
    info->GetDescription(&d);
    info->GetSource(&source);
    info->Release();
    std::string s;
    for (UINT i = 0; i < SysStringLen(d); ++i)
        s += static_cast<char>(d[i]);
    if (source)
    {
        s += " [";
        for (UINT i = 0; i < SysStringLen(source); ++i)
            s += static_cast<char>(source[i]);
        s += "]";
    }
    SysFreeString(d);
    SysFreeString(source);
    return s;
}

// A text whose string cannot be allocated is E_OUTOFMEMORY with no string,
// never S_OK with a null one (which reads as the empty text): a short text,
// one of 256 bytes or more (converted in two passes), a double and a
// decimal.
TEST(ComConvertTest, AStringThatCannotBeAllocatedIsOutOfMemory)
{
    const std::string longText(300, 'L');
    const double number = 2345.5;
    Q9BCDII decimal;
    Q9BCDIIInit(&decimal, Q9BCD_FMT_16_5);
    Q9BCDIIGetFromStr(&decimal, "2345.5");
    const struct
    {
        const char* name;
        std::function<HRESULT(BSTR*)> make;
        std::u16string whole;
    } cases[] = {
        {"short", [](BSTR* out) { return CharToBSTR(out, "\xD4\xE8\xF0\xEC\xE0"); }, u"\u0424\u0438\u0440\u043C\u0430"},
        {"long", [&](BSTR* out) { return CharToBSTR(out, longText.c_str()); }, std::u16string(300, u'L')},
        {"double", [&](BSTR* out) { return DoubleToBSTR(out, &number); }, u"2345.5"},
        {"decimal", [&](BSTR* out) { return BCDToBSTR(out, &decimal); }, u"2345.50000"},
    };
    for (const auto& c : cases)
    {
        BSTR b = reinterpret_cast<BSTR>(&b); // not null: the call must set it
        HRESULT hr = E_UNEXPECTED;
        {
            q9test::FailingAllocation failing(1);
            hr = c.make(&b);
            EXPECT_TRUE(failing.Reached()) << c.name;
        }
        EXPECT_EQ(hr, E_OUTOFMEMORY) << c.name;
        EXPECT_EQ(b, nullptr) << c.name;
        ASSERT_EQ(c.make(&b), S_OK) << c.name;
        EXPECT_EQ(Take(b), c.whole) << c.name;
    }
}

TEST(ComConvertTest, TextBothWaysThroughTheThreadCodePage)
{
    BSTR b = nullptr;
    ASSERT_EQ(CharToBSTR(&b, "\xD4\xE8\xF0\xEC\xE0"), S_OK); // "Фирма" in 1251
    EXPECT_EQ(Take(b), u"\u0424\u0438\u0440\u043C\u0430");
    ASSERT_EQ(CharToBSTR(&b, ""), S_OK);
    EXPECT_EQ(Take(b), u"");
    EXPECT_EQ(CharToBSTR(nullptr, "x"), E_POINTER);

    char dest[26];
    Bstr firm(u"\u0424\u0438\u0440\u043C\u0430");
    EXPECT_EQ(BSTRToChar("Code", firm, dest, sizeof dest), S_OK);
    EXPECT_STREQ(dest, "\xD4\xE8\xF0\xEC\xE0");

    // Under UTF-8 the same text takes ten bytes: too many for 8.
    ASSERT_TRUE(SetThreadAnsiCodePage(CP_UTF8));
    char small[8];
    std::memset(small, 'z', sizeof small);
    EXPECT_EQ(BSTRToChar("Code", firm, small, sizeof small), 1);
    EXPECT_EQ(std::string(small, sizeof small), std::string(8, '\0'));
    std::memset(small, 'z', sizeof small);
    EXPECT_EQ(BSTRToCharForProperty("Firm", firm, small, sizeof small), 1);
    EXPECT_EQ(small[0], '\0');
    ASSERT_TRUE(SetThreadAnsiCodePage(CP_ACP));
}

// Texts short and long (around the length converted in one pass), ASCII
// and Cyrillic, under 1251 and UTF-8: every character arrives, nothing more.
TEST(ComConvertTest, TextsOfEveryLengthConvertWhole)
{
    for (UINT codePage : {UINT(CP_ACP), UINT(CP_UTF8)})
    {
        ASSERT_TRUE(SetThreadAnsiCodePage(codePage));
        for (size_t length : {1u, 127u, 254u, 255u, 256u, 257u, 1000u})
        {
            for (bool cyrillic : {false, true})
            {
                SCOPED_TRACE(std::to_string(codePage) + " " + std::to_string(length) + (cyrillic ? " cyrillic" : ""));
                std::string text;
                std::u16string expected;
                for (size_t i = 0; text.size() < length; ++i)
                {
                    if (cyrillic && i % 2 == 1)
                    {
                        // "Ф": one byte in 1251, two in UTF-8 (a text of
                        // length + 1 bytes when the last one does not fit).
                        text += codePage == CP_UTF8 ? "\xD0\xA4" : "\xD4";
                        expected += u'\u0424';
                    }
                    else
                    {
                        text += static_cast<char>('a' + i % 26);
                        expected += static_cast<char16_t>(u'a' + i % 26);
                    }
                }
                BSTR b = nullptr;
                ASSERT_EQ(CharToBSTR(&b, text.c_str()), S_OK);
                EXPECT_EQ(Take(b), expected);
            }
        }
    }
    ASSERT_TRUE(SetThreadAnsiCodePage(CP_ACP));
}

TEST(ComConvertTest, BSTRToCharLengthLimits)
{
    char dest[26];
    Bstr ok(Chars(25));
    std::memset(dest, 'z', sizeof dest);
    EXPECT_EQ(BSTRToChar(nullptr, ok, dest, 26), S_OK);
    EXPECT_EQ(std::string(dest), std::string(25, 'x'));

    Bstr tooLong(Chars(26));
    std::memset(dest, 'z', sizeof dest);
    EXPECT_EQ(BSTRToChar(nullptr, tooLong, dest, 26), E_FAIL);
    EXPECT_EQ(std::string(dest, sizeof dest), std::string(26, 'z')); // untouched

    // An absent text is the empty text; the buffer is zero-filled.
    std::memset(dest, 'z', sizeof dest);
    EXPECT_EQ(BSTRToChar(nullptr, nullptr, dest, 26), S_OK);
    EXPECT_EQ(std::string(dest, sizeof dest), std::string(26, '\0'));

    // A text with a NUL inside counts all its characters, converts up to the NUL.
    Bstr inner(std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(BSTRToChar(nullptr, inner, dest, 6), S_OK);
    EXPECT_STREQ(dest, "ab");
    EXPECT_EQ(BSTRToChar(nullptr, inner, dest, 5), E_FAIL);
}

TEST(ComConvertTest, PropertyLengthErrorIsReported)
{
    // A registry of the test's own, where COleKavel has its ProgID.
    std::string dir = ::testing::TempDir() + "q9convert_XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    setenv("Q9_REGISTRY", (dir + "/registry").c_str(), 1);
    char clsid[39];
    Q9GuidToText(CLSID_COleKavel, clsid);
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + clsid + "\\ProgID").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("tq4ls_dll.COleKavel.3"), 22);
    RegCloseKey(h);

    char dest[8];
    std::memset(dest, 'z', sizeof dest);
    Bstr firm8(Chars(8, u'F'));
    EXPECT_EQ(BSTRToCharForProperty("Firm", firm8, dest, 8), DISP_E_EXCEPTION);
    EXPECT_EQ(ErrorDescription(), "Length of the 'Firm' property should be less then 8. [tq4ls_dll.COleKavel.3]");
    EXPECT_EQ(std::string(dest, sizeof dest), std::string(8, 'z'));

    Bstr firm7(Chars(7, u'F'));
    EXPECT_EQ(BSTRToCharForProperty("Firm", firm7, dest, 8), S_OK);
    EXPECT_STREQ(dest, "FFFFFFF");
    EXPECT_EQ(ErrorDescription(), "<none>");
    unsetenv("Q9_REGISTRY");
    std::filesystem::remove_all(dir);
}

TEST(ComConvertTest, DoublesFromText)
{
    struct Case
    {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"", 0.0},    {u"   ", 0.0},  {u"  -2.25", -2.25}, {u"1e3", 1000.0},  {u"0x10", 16.0},
        {u"0.1", 0.1}, {u" 7\t", 7.0}, {u"-0", -0.0},       {u"1e308", 1e308}, {u"+.5", 0.5},
    };
    for (const Case& c : cases)
    {
        Bstr b(c.text);
        double d = 99.0;
        EXPECT_EQ(BSTRToDouble(b, &d), S_OK);
        EXPECT_EQ(d, c.value) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    // A text that is not wholly one finite number is refused, the value kept.
    const char16_t* refused[] = {
        u"1.5abc", u"abc",    u"1,5", u"1.5 2", u"-",        u".",     u"nan",    u"NaN",
        u"-nan",   u"nan(1)", u"inf", u"-inf",  u"infinity", u"1e999", u"-1e999", u"1e3x",
    };
    for (const char16_t* text : refused)
    {
        Bstr b(text);
        double d = 99.0;
        EXPECT_EQ(BSTRToDouble(b, &d), E_FAIL) << std::string(text, text + std::char_traits<char16_t>::length(text));
        EXPECT_EQ(d, 99.0);
    }
    double d = 99.0;
    EXPECT_EQ(BSTRToDouble(nullptr, &d), S_OK);
    EXPECT_EQ(d, 0.0);

    // 63 characters are read, 64 are refused and leave the value.
    Bstr len63(u"1" + Chars(62, u'0'));
    EXPECT_EQ(BSTRToDouble(len63, &d), S_OK);
    EXPECT_EQ(d, 1e62);
    Bstr len64(u"2" + Chars(63, u'0'));
    d = 7.0;
    EXPECT_EQ(BSTRToDouble(len64, &d), E_FAIL);
    EXPECT_EQ(d, 7.0);
    BSTRToDoubleForRecord(len64, &d);
    EXPECT_EQ(d, 7.0);
    BSTRToDoubleForRecord(len63, &d);
    EXPECT_EQ(d, 1e62);
    EXPECT_EQ(BSTRToDouble(len63, nullptr), E_POINTER);
}

TEST(ComConvertTest, DoublesToText)
{
    struct Case
    {
        double value;
        const char16_t* text;
    } cases[] = {
        {0.0, u"0"},
        {0.1, u"0.10000000000000001"},
        {-1.5, u"-1.5"},
        {1e300, u"1.0000000000000001e+300"},
        {123456789012345678.0, u"1.2345678901234568e+17"},
    };
    for (const Case& c : cases)
    {
        BSTR b = nullptr;
        ASSERT_EQ(DoubleToBSTR(&b, &c.value), S_OK);
        EXPECT_EQ(Take(b), c.text);
    }
    // Every double survives the round trip through its text.
    const double values[] = {0.1, 1.0 / 3.0, 2.5e-308, -123.456, 9007199254740993.0};
    for (double v : values)
    {
        BSTR b = nullptr;
        ASSERT_EQ(DoubleToBSTR(&b, &v), S_OK);
        double back = 0;
        EXPECT_EQ(BSTRToDouble(b, &back), S_OK);
        EXPECT_EQ(back, v);
        SysFreeString(b);
    }
    const double one = 1.0;
    EXPECT_EQ(DoubleToBSTR(nullptr, &one), E_POINTER);
}

TEST(ComConvertTest, DecimalsBothWays)
{
    Q9BCDII value;
    ASSERT_EQ(Q9BCDIIInit(&value, Q9BCD_FMT_16_5), 0);
    Bstr price(u" 123.456789 ");
    EXPECT_EQ(BSTRToBcd(price, &value), S_OK); // rounded: a harmless status
    BSTR b = nullptr;
    ASSERT_EQ(BCDToBSTR(&b, &value), S_OK);
    EXPECT_EQ(Take(b), u"123.45679");

    // Not a number: E_FAIL, and the value was set to zero before the parse.
    Bstr junk(u"12abc");
    EXPECT_EQ(BSTRToBcd(junk, &value), E_FAIL);
    ASSERT_EQ(BCDToBSTR(&b, &value), S_OK);
    EXPECT_EQ(Take(b), u"0.00000");
    // A text that parses to NaN (too large for 16.5, or NaN itself) is
    // refused and the value keeps what it held.
    EXPECT_EQ(BSTRToBcd(Bstr(u"5"), &value), S_OK);
    for (const char16_t* text : {u"12345678901234567", u"NaN", u" nan ", u"-12345678901234567"})
    {
        EXPECT_EQ(BSTRToBcd(Bstr(text), &value), E_FAIL);
        ASSERT_EQ(BCDToBSTR(&b, &value), S_OK);
        EXPECT_EQ(Take(b), u"5.00000");
    }

    // The record form ignores the status; 64 characters leave the field.
    Bstr small(u"-0.5");
    BSTRToBcdForRecord(small, &value);
    ASSERT_EQ(BCDToBSTR(&b, &value), S_OK);
    EXPECT_EQ(Take(b), u"-0.50000");
    Bstr len64(u"1" + Chars(63, u'0'));
    EXPECT_EQ(BSTRToBcd(len64, &value), E_FAIL);
    BSTRToBcdForRecord(len64, &value);
    ASSERT_EQ(BCDToBSTR(&b, &value), S_OK);
    EXPECT_EQ(Take(b), u"-0.50000");

    // A value that is not a decimal cannot be formatted.
    Q9BCDII none;
    EXPECT_EQ(BCDToBSTR(&b, &none), E_FAIL);
    EXPECT_EQ(BCDToBSTR(nullptr, &value), E_POINTER);
}

TEST(ComConvertTest, CommaLocaleChangesNoByte)
{
    CommaLocale comma;
    if (!comma.Active())
        GTEST_SKIP() << comma.Why();
    const double v = 0.1;
    BSTR b = nullptr;
    ASSERT_EQ(DoubleToBSTR(&b, &v), S_OK);
    EXPECT_EQ(Take(b), u"0.10000000000000001");
    Bstr text(u"2.75");
    double d = 0;
    EXPECT_EQ(BSTRToDouble(text, &d), S_OK);
    EXPECT_EQ(d, 2.75);
    Bstr comma15(u"1,5");
    EXPECT_EQ(BSTRToDouble(comma15, &d), E_FAIL);
    EXPECT_EQ(d, 2.75);
    Q9BCDII value;
    Q9BCDIIInit(&value, Q9BCD_FMT_26_2);
    Bstr money(u"1234.5");
    EXPECT_EQ(BSTRToBcd(money, &value), S_OK);
    ASSERT_EQ(BCDToBSTR(&b, &value), S_OK);
    EXPECT_EQ(Take(b), u"1234.50");
}

} // namespace
