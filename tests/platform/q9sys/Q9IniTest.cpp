#include "platform/q9sys/Q9Ini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TempFile.h"
#include "platform/q9sys/Q9Err.h"

namespace
{

std::string Get(void* h, const char* section, const char* key, const char* def = "<def>")
{
    char buf[256];
    Q9IniCustGetStr(h, buf, sizeof buf, section, key, def);
    return buf;
}

class Q9IniTest : public ::testing::Test
{
protected:
    void TearDown() override { Q9IniTestReset(); }
};

} // namespace

TEST_F(Q9IniTest, SyntaxOfSectionsKeysValuesAndComments)
{
    TempFile f("\xEF\xBB\xBF"
               "top = first\r\n"
               "; comment=no\r\n"
               "[DB]\r\n"
               "  Mode = isam \r\n"
               "connstr=\"q9dbsqlite64.dll;;:memory:\"\r\n"
               "mode=second wins not\r\n"
               "noequals line\n"
               "empty=\n"
               "[\xD0\xE0\xE7\xE4\xE5\xEB]\n" // a windows-1251 section name
               "\xCA\xEB\xFE\xF7=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\n"
               "[db]\n"
               "port=7000\n");
    void* h = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&h, f.path().c_str()), 0u);
    struct Case
    {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"", "top", "first"},
        {"", "comment", "<def>"},
        {"db", "MODE", "isam"},
        {"Db", "connstr", "q9dbsqlite64.dll;;:memory:"},
        {"db", "noequals line", "<def>"},
        {"db", "empty", ""},
        {"db", "port", "7000"}, // a repeated section adds its keys
        {"\xF0\xE0\xE7\xE4\xE5\xEB", "\xEA\xEB\xFE\xF7", "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5"},
        {"missing", "top", "<def>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(h, c.section, c.key), c.value) << c.key;
    EXPECT_EQ(Q9IniCustClose(h), 0u);
}

TEST_F(Q9IniTest, GetStrNeverWritesPastTheSizeAndReportsTheSizeNeeded)
{
    std::string v(512, 'v');
    TempFile f("[s]\nk=" + v + "\n");
    void* h = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&h, f.path().c_str()), 0u);
    char buf[600];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(Q9IniCustGetStr(h, buf, 100, "s", "k", ""), 513u);
    EXPECT_EQ(std::strlen(buf), 99u);
    EXPECT_EQ(buf[100], '#');
    EXPECT_EQ(Q9IniCustGetStr(h, buf, 513, "s", "k", ""), 513u);
    EXPECT_EQ(std::string(buf), v);
    EXPECT_EQ(Q9IniCustGetStr(h, nullptr, 0, "s", "k", ""), 513u);
    EXPECT_EQ(Q9IniCustGetStr(h, buf, sizeof buf, "s", "none", "dflt"), 5u);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(Q9IniCustGetStr(h, buf, sizeof buf, "s", "none", nullptr), 1u);
    EXPECT_STREQ(buf, "");
    Q9IniCustClose(h);
}

TEST_F(Q9IniTest, GetInt)
{
    TempFile f("[n]\na=42\nb=-7\nc=12abc\nd=abc\ne=99999999999\nf=-99999999999\ng=\n");
    void* h = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&h, f.path().c_str()), 0u);
    struct Case
    {
        const char* key;
        int32_t value;
    } cases[] = {{"a", 42},        {"b", -7},        {"c", 12}, {"d", 5},
                 {"e", INT32_MAX}, {"f", INT32_MIN}, {"g", 5},  {"missing", 5}};
    for (const Case& c : cases)
        EXPECT_EQ(Q9IniCustGetInt(h, "n", c.key, 5), c.value) << c.key;
    Q9IniCustClose(h);
}

TEST_F(Q9IniTest, MissingFileAndBadArguments)
{
    void* h = reinterpret_cast<void*>(1);
    EXPECT_EQ(Q9IniCustOpen(&h, "/nonexistent/dir/x.ini"), static_cast<uint32_t>(Q9INI_E_OPEN));
    EXPECT_EQ(h, reinterpret_cast<void*>(1));
    EXPECT_EQ(Q9IniCustOpen(nullptr, "x.ini"), static_cast<uint32_t>(Q9INI_E_BAD_ARG));
    EXPECT_EQ(Q9IniCustOpen(&h, nullptr), static_cast<uint32_t>(Q9INI_E_BAD_ARG));
    EXPECT_EQ(Q9IniOpen("/nonexistent/dir/x.ini"), static_cast<uint32_t>(Q9INI_E_OPEN));
    EXPECT_EQ(Q9IniCustClose(nullptr), 0u);
    int notAHandle = 0;
    EXPECT_EQ(Q9IniCustClose(&notAHandle), static_cast<uint32_t>(Q9INI_E_BAD_HANDLE));
    // Reads through a handle that is not open give the default.
    EXPECT_EQ(Get(nullptr, "s", "k"), "<def>");
    EXPECT_EQ(Get(&notAHandle, "s", "k"), "<def>");
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "s", "k"), "<def>");
    EXPECT_FALSE(Q9IniCustIsOpen(Q9INI_DEFAULT_HANDLE));
}

TEST_F(Q9IniTest, DefaultIniIsReachedThroughTheAllBitsHandle)
{
    TempFile a("[log]\nfile=a.log\n");
    TempFile b("[log]\nfile=b.log\n");
    EXPECT_EQ(Q9IniOpen(a.path().c_str()), 0u);
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "log", "file"), "a.log");
    EXPECT_EQ(Q9IniOpen(b.path().c_str()), static_cast<uint32_t>(Q9INI_S_DEFAULT_REPLACED));
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "log", "file"), "b.log");
    // A failed open keeps the default ini.
    EXPECT_EQ(Q9IniOpen("/nonexistent/x.ini"), static_cast<uint32_t>(Q9INI_E_OPEN));
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "log", "file"), "b.log");
    EXPECT_EQ(Q9IniCustClose(Q9INI_DEFAULT_HANDLE), 0u);
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "log", "file"), "<def>");
}
