/*
 * Checks CQ9Ini and CQ9DefaultIni against temporary ini files: string and integer reads with
 * defaults, the two-step read of long values, and what a second or failed Open keeps in force. It
 * also covers writes that persist, bad section or key names, option setting, and section
 * enumeration through its callback. Failures arrive as a CQ9Error carrying the platform status and
 * a message naming the file.
 */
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
    // A value too long for the first read goes into this member, so its contents show whether a
    // second read was made.
    const std::string& LongValue() const { return value; }
};

} // namespace

TEST(Ini, ValuesUpTo511CharactersComeFromTheFirstRead)
{
    // 511 characters plus the terminator fill a 512-byte first read exactly; 512 characters need
    // 513 bytes.
    std::string v511(511, 'a'), v512(512, 'b');
    TempFile f("[s]\nk511=" + v511 + "\nk512=" + v512 + "\n");
    InspectIni ini;
    ini.Open(f.path());
    EXPECT_EQ(ini.GetStr("s", "k511", ""), v511); // needs exactly 512 bytes
    EXPECT_TRUE(ini.LongValue().empty());
    EXPECT_EQ(ini.GetStr("s", "k512", ""), v512); // needs 513: read twice
    EXPECT_EQ(ini.LongValue(), v512);
    EXPECT_EQ(ini.GetStr("s", "missing", "dflt"), "dflt");
    // A default longer than any read buffer must come back whole.
    EXPECT_EQ(ini.GetStr("s", "missing", std::string(2000, 'd')), std::string(2000, 'd'));
}

TEST(Ini, GetIntAndFileName)
{
    TempFile f("[mq]\nport=7001\n");
    CQ9Ini ini;
    ini.Open(f.path());
    EXPECT_EQ(ini.GetFileName(), f.path());
    EXPECT_EQ(ini.GetInt("mq", "port", 0), 7001);
    // A missing key returns the default as given, here -3.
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
    // The failed open leaves the first handle in force and readable, while GetFileName reports the
    // path that was tried.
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
        // The default ini is addressed by a fixed handle and keeps no file name.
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
        // A failed reopen leaves the file already in force readable.
        EXPECT_EQ(ini.GetStr("db", "mode", ""), "cache");
    }
    // Destroying the holder closes the default ini.
    EXPECT_FALSE(Q9IniCustIsOpen(Q9INI_DEFAULT_HANDLE));
}

TEST(Ini, WritesReachTheFileAndBadWritesThrowTheStatus)
{
    TempFile f("; settings\n[db]\nmode=isam\n");
    {
        CQ9Ini ini;
        ini.Open(f.path());
        ini.WriteStr("db", "mode", "cache");
        ini.WriteInt("mq", "port", 7001);
        EXPECT_EQ(ini.GetStr("db", "mode", ""), "cache");
        EXPECT_EQ(ini.GetInt("mq", "port", 0), 7001);
        struct Case
        {
            const char* section;
            const char* key;
            uint32_t code;
        } bad[] = {{"db", "", Q9INI_E_BAD_ARG}, {"db", "a=b", Q9INI_E_BAD_ARG}, {"d]b", "k", Q9INI_E_BAD_ARG}};
        for (const Case& c : bad)
        {
            try
            {
                ini.WriteStr(c.section, c.key, "v");
                ADD_FAILURE() << "no exception for " << c.key;
            }
            catch (const CQ9Error& e)
            {
                EXPECT_EQ(e.code, c.code);
                EXPECT_EQ(e.Message(), Q9ErrGetDescrStr(c.code));
            }
        }
        ini.Close();
        EXPECT_THROW(ini.WriteInt("db", "k", 1), CQ9Error); // closed
    }
    // A fresh open of the same file shows that the writes reached the file itself.
    CQ9Ini again;
    again.Open(f.path());
    EXPECT_EQ(again.GetStr("db", "mode", ""), "cache");
    EXPECT_EQ(again.GetInt("mq", "port", 0), 7001);
}

TEST(Ini, SetOptionsHandsItsArgumentsOn)
{
    // SetOptions passes option and value on, so Q9IniGetOpt reads back each value just set.
    CQ9Ini::SetOptions(Q9INI_OPT_SYNC, 0);
    EXPECT_EQ(Q9IniGetOpt(Q9INI_OPT_SYNC), 0u);
    CQ9Ini::SetOptions(Q9INI_OPT_SYNC, 1);
    EXPECT_EQ(Q9IniGetOpt(Q9INI_OPT_SYNC), 1u);
    try
    {
        // An unknown option fails with Q9INI_E_BAD_ARG and a fixed message rather than the status
        // description.
        CQ9Ini::SetOptions(12345, 1);
        FAIL() << "no exception";
    }
    catch (const CQ9Error& e)
    {
        EXPECT_EQ(e.code, static_cast<uint32_t>(Q9INI_E_BAD_ARG));
        EXPECT_EQ(e.Message(), "SetOptions failed");
    }
}

TEST(Ini, EnumSectionsAndItsCallback)
{
    // Keys before the first section appear as an empty section name. [DB] is not listed again
    // after [db].
    TempFile f("top=1\n[db]\n[Log]\nfile=x\n[DB]\nk=v\n");
    CQ9Ini ini;
    ini.Open(f.path());
    // EnumSections appends to the vector and keeps what it already held.
    std::vector<std::string> names{"kept"};
    EXPECT_TRUE(ini.EnumSections(names));
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "", "db", "Log"}));
    CQ9Ini closed;
    EXPECT_FALSE(closed.EnumSections(names));

    // A failure inside the callback is logged and returned as a code.
    LogCapture log;
    std::vector<std::string> sink;
    // The callback takes a section name and the vector as context, appends the name and returns 0.
    EXPECT_EQ(tq4base::enum_sections_cb("s", &sink), 0u);
    EXPECT_EQ(sink, std::vector<std::string>{"s"});
    // A null name makes it return Q9ERR_INTERNAL and log one level-2 line, leaving the vector
    // unchanged.
    EXPECT_EQ(tq4base::enum_sections_cb(nullptr, &sink), static_cast<uint32_t>(Q9ERR_INTERNAL)); // no name
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, 2u);
    EXPECT_EQ(sink.size(), 1u);
}
