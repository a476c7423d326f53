#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/win32/Profile.h"

namespace
{

class ProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "q9profile_XXXXXX";
        const int fd = mkstemp(templ.data());
        ASSERT_GE(fd, 0);
        close(fd);
        m_path = templ;
    }
    void TearDown() override { std::remove(m_path.c_str()); }
    void Write(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }

    std::string m_path;
};

TEST_F(ProfileTest, ValuesReadLikeWindows)
{
    Write("; a comment\r\n"
          "[other]\n"
          "port=1\n"
          "[ MQ ]\r\n"
          "  Port = 5555  \r\n"
          "timeout=12abc\n"
          "word=abc\n"
          "neg=-7\n"
          "plus=+9\n"
          "empty=\n"
          "quoted=\"42\"\n"
          "big=99999999999\n"
          "small=-99999999999\n"
          "port=6666\n"
          "noequals\n"
          "[mq]\n"
          "late=1\n");
    const char* f = m_path.c_str();
    struct Case
    {
        const char* section;
        const char* key;
        INT def;
        UINT expected;
    } cases[] = {
        {"mq", "port", 0, 5555},                 // case and blanks ignored, first key wins
        {"mq", "timeout", 0, 12},                // digits up to the first other character
        {"mq", "word", 77, 0},                   // no digits: 0, not the default
        {"mq", "neg", 0, static_cast<UINT>(-7)}, // negative: its 32-bit pattern
        {"mq", "plus", 0, 9},
        {"mq", "empty", 31, 31}, // empty value: the default
        {"mq", "quoted", 0, 42}, // quotes around the value dropped
        {"mq", "big", 0, static_cast<UINT>(INT_MAX)},
        {"mq", "small", 0, static_cast<UINT>(INT_MIN)},
        {"mq", "missing", 25, 25},   // missing key
        {"mq", "late", 8, 8},        // only the first section of a name counts
        {"nosection", "port", 3, 3}, // missing section
        {"other", "port", 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntA(c.section, c.key, c.def, f), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, TextsReadLikeWindows)
{
    Write("[ MQ ]\r\n"
          "  Port = 44x77  \r\n"
          "timeout=ten\n"
          "empty=\n"
          "quoted=\" 42 \"\n"
          "long=0123456789\n"
          "port=6666\n");
    const char* f = m_path.c_str();
    struct Case
    {
        const char* key;
        const char* def;
        DWORD size;
        const char* expected;
    } cases[] = {
        {"port", "", 64, "44x77"},        // case and blanks ignored, first key wins
        {"timeout", "", 64, "ten"},       // the text as it stands
        {"empty", "dflt", 64, ""},        // an empty value is a value
        {"quoted", "", 64, " 42 "},       // quotes dropped, blanks inside kept
        {"missing", "dflt", 64, "dflt"},  // missing key: the default
        {"missing", nullptr, 64, ""},     // a null default is ""
        {"long", "", 5, "0123"},          // cut to the buffer, zero-terminated
        {"missing", "default", 4, "def"}, // the default cut too
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        const DWORD n = GetPrivateProfileStringA("mq", c.key, c.def, buffer, c.size, f);
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(n, std::strlen(c.expected));
    }
    char buffer[8] = "keep";
    EXPECT_EQ(GetPrivateProfileStringA("mq", "port", "", buffer, 0, f), 0u);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(GetPrivateProfileStringA("mq", "port", "d", nullptr, 8, f), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("mq", "port", "d", buffer, sizeof buffer, (m_path + ".none").c_str()), 1u);
    EXPECT_STREQ(buffer, "d");
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, "port", "d", buffer, sizeof buffer, f), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(ProfileTest, MissingFileAndArgumentsGiveTheDefault)
{
    EXPECT_EQ(GetPrivateProfileIntA("mq", "port", 11, (m_path + ".none").c_str()), 11u);
    EXPECT_EQ(GetPrivateProfileIntA(nullptr, "port", 12, m_path.c_str()), 12u);
    EXPECT_EQ(GetPrivateProfileIntA("mq", "port", 13, nullptr), 13u);
}

TEST_F(ProfileTest, FileIsReadOnEveryCall)
{
    Write("[mq]\nport=1\n");
    EXPECT_EQ(GetPrivateProfileIntA("mq", "port", 0, m_path.c_str()), 1u);
    Write("[mq]\nport=2\n");
    EXPECT_EQ(GetPrivateProfileIntA("mq", "port", 0, m_path.c_str()), 2u);
}

} // namespace
