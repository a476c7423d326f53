#include "base/Ini.h"

#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "base/Except.h"
#include "platform/q9sys/Q9Err.h"

using tq4base::CQ9DefaultIni;
using tq4base::CQ9Error;
using tq4base::CQ9Ini;

namespace
{

// Exposes the long-value buffer of CQ9Ini.
class InspectIni : public CQ9Ini
{
public:
    const std::string& LongValue() const { return value; }
};

} // namespace

TEST(Ini, ValuesUpTo511CharactersComeFromTheFirstRead)
{
    std::string v511(511, 'a'), v512(512, 'b');
    TempFile f("[s]\nk511=" + v511 + "\nk512=" + v512 + "\n");
    InspectIni ini;
    ini.Open(f.path());
    EXPECT_EQ(ini.GetStr("s", "k511", ""), v511); // needs exactly 512 bytes
    EXPECT_TRUE(ini.LongValue().empty());
    EXPECT_EQ(ini.GetStr("s", "k512", ""), v512); // needs 513: read twice
    EXPECT_EQ(ini.LongValue(), v512);
    EXPECT_EQ(ini.GetStr("s", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.GetStr("s", "missing", std::string(2000, 'd')), std::string(2000, 'd'));
}

TEST(Ini, GetIntAndFileName)
{
    TempFile f("[mq]\nport=7001\n");
    CQ9Ini ini;
    ini.Open(f.path());
    EXPECT_EQ(ini.GetFileName(), f.path());
    EXPECT_EQ(ini.GetInt("mq", "port", 0), 7001);
    EXPECT_EQ(ini.GetInt("mq", "timeout", -3), -3);
    ini.Close();
    EXPECT_EQ(ini.Get(), nullptr);
    EXPECT_EQ(ini.GetInt("mq", "port", 0), 0); // closed: the default
}

TEST(Ini, SecondOpenClosesTheFirstOnlyWhenItSucceeds)
{
    TempFile a("[s]\nk=a\n");
    TempFile b("[s]\nk=b\n");
    CQ9Ini ini;
    ini.Open(a.path());
    void* first = ini.Get();
    try
    {
        ini.Open("/nonexistent/dir/c.ini");
        FAIL() << "no exception";
    }
    catch (const CQ9Error& e)
    {
        EXPECT_EQ(e.code, static_cast<uint32_t>(Q9INI_E_OPEN));
        EXPECT_EQ(e.Message(), "Open ini file '/nonexistent/dir/c.ini' failed");
    }
    EXPECT_EQ(ini.Get(), first);
    EXPECT_EQ(ini.GetFileName(), "/nonexistent/dir/c.ini");
    EXPECT_EQ(ini.GetStr("s", "k", ""), "a");
    ini.Open(b.path());
    EXPECT_EQ(ini.GetStr("s", "k", ""), "b");
    EXPECT_TRUE(Q9IniCustIsOpen(ini.Get()));
    EXPECT_FALSE(Q9IniCustIsOpen(first)); // closed by the successful open
}

TEST(Ini, DefaultIni)
{
    TempFile a("[db]\nmode=isam\n");
    TempFile b("[db]\nmode=cache\n");
    {
        CQ9DefaultIni ini;
        ini.Open(a.path());
        EXPECT_EQ(ini.Get(), Q9INI_DEFAULT_HANDLE);
        EXPECT_EQ(ini.GetFileName(), "");
        EXPECT_EQ(ini.GetStr("db", "mode", ""), "isam");
        ini.Open(b.path()); // status 0x4000: success, the new file is in force
        EXPECT_EQ(ini.GetStr("db", "mode", ""), "cache");
        try
        {
            ini.Open("/nonexistent/x.ini");
            FAIL() << "no exception";
        }
        catch (const CQ9Error& e)
        {
            EXPECT_EQ(e.Message(), "Open default ini file '/nonexistent/x.ini' failed");
        }
        EXPECT_EQ(ini.GetStr("db", "mode", ""), "cache");
    }
    // Destroying the holder closes the default ini.
    EXPECT_FALSE(Q9IniCustIsOpen(Q9INI_DEFAULT_HANDLE));
}
