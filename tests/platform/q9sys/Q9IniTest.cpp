/*
 * Tests the ini service on files written to temporary paths: how sections, keys, values and
 * comments are parsed, bounded string reads and integer reads, the default ini reached through
 * Q9INI_DEFAULT_HANDLE, writes that rewrite one line and keep the rest, options, enumeration, and
 * inis held in memory. Each test opens its own handles with Q9IniCustOpen or
 * Q9IniCustOpenFromMemory and closes them. The fixture calls Q9IniTestReset after every test, so
 * an option one test changes, such as Q9INI_OPT_SYNC, is back at its starting value in the next.
 */
#include "platform/q9sys/Q9Ini.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/q9sys/Q9Err.h"
#include "tests/support/TempFile.h"

namespace
{

// The default "<def>" lets a missing key be told apart from a key whose value is empty; values
// longer than 255 bytes would be cut by the buffer.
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
    // The text starts with a UTF-8 byte order mark that must not become part of the first key, and
    // it mixes CR LF and LF line ends.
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
    // Names match without regard to ASCII case (db, Db, DB and MODE, Mode); the first mode line
    // wins over the later one; blanks around a value and the quotes of a quoted value are dropped;
    // a ; line and a line with no equals sign add no key; the windows-1251 row asks with bytes
    // other than the file's and is still found; an unknown section gives the default even though
    // its key exists elsewhere.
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
    // The value is 512 bytes, so the size needed, with its terminator, is 513; a buffer of 100
    // gets 99 characters and the terminator, and buf[100] stays untouched.
    EXPECT_EQ(Q9IniCustGetStr(h, buf, 100, "s", "k", ""), 513u);
    EXPECT_EQ(std::strlen(buf), 99u);
    EXPECT_EQ(buf[100], '#');
    // A size of exactly 513 is enough for the whole value.
    EXPECT_EQ(Q9IniCustGetStr(h, buf, 513, "s", "k", ""), 513u);
    EXPECT_EQ(std::string(buf), v);
    // A null buffer of size 0 only asks for the size needed.
    EXPECT_EQ(Q9IniCustGetStr(h, nullptr, 0, "s", "k", ""), 513u);
    EXPECT_EQ(Q9IniCustGetStr(h, buf, sizeof buf, "s", "none", "dflt"), 5u);
    EXPECT_STREQ(buf, "dflt");
    // A null default reads as empty, so only the terminator is counted.
    EXPECT_EQ(Q9IniCustGetStr(h, buf, sizeof buf, "s", "none", nullptr), 1u);
    EXPECT_STREQ(buf, "");
    Q9IniCustClose(h);
}

TEST_F(Q9IniTest, GetInt)
{
    // 12abc reads its leading digits as 12; abc and an empty value have no digits and give the
    // default 5; values beyond the 32-bit range are clamped to INT32_MAX or INT32_MIN.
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
    // A failed open leaves the caller's handle as it was.
    EXPECT_EQ(h, reinterpret_cast<void*>(1));
    EXPECT_EQ(Q9IniCustOpen(nullptr, "x.ini"), static_cast<uint32_t>(Q9INI_E_BAD_ARG));
    EXPECT_EQ(Q9IniCustOpen(&h, nullptr), static_cast<uint32_t>(Q9INI_E_BAD_ARG));
    EXPECT_EQ(Q9IniOpen("/nonexistent/dir/x.ini"), static_cast<uint32_t>(Q9INI_E_OPEN));
    // Closing null is accepted, but an address that no open returned is refused.
    EXPECT_EQ(Q9IniCustClose(nullptr), 0u);
    int notAHandle = 0;
    EXPECT_EQ(Q9IniCustClose(&notAHandle), static_cast<uint32_t>(Q9INI_E_BAD_HANDLE));
    // Reads through a handle that is not open give the default.
    EXPECT_EQ(Get(nullptr, "s", "k"), "<def>");
    EXPECT_EQ(Get(&notAHandle, "s", "k"), "<def>");
    // With no default ini open, the all-bits handle reads only defaults and is reported as not
    // open.
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "s", "k"), "<def>");
    EXPECT_FALSE(Q9IniCustIsOpen(Q9INI_DEFAULT_HANDLE));
}

TEST_F(Q9IniTest, DefaultIniIsReachedThroughTheAllBitsHandle)
{
    TempFile a("[log]\nfile=a.log\n");
    TempFile b("[log]\nfile=b.log\n");
    EXPECT_EQ(Q9IniOpen(a.path().c_str()), 0u);
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "log", "file"), "a.log");
    // A second default open replaces the first and reports that with Q9INI_S_DEFAULT_REPLACED
    // instead of 0.
    EXPECT_EQ(Q9IniOpen(b.path().c_str()), static_cast<uint32_t>(Q9INI_S_DEFAULT_REPLACED));
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "log", "file"), "b.log");
    // A failed open keeps the default ini.
    EXPECT_EQ(Q9IniOpen("/nonexistent/x.ini"), static_cast<uint32_t>(Q9INI_E_OPEN));
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "log", "file"), "b.log");
    // Closing through the all-bits handle closes the default ini, so later reads fall back to the
    // default.
    EXPECT_EQ(Q9IniCustClose(Q9INI_DEFAULT_HANDLE), 0u);
    EXPECT_EQ(Get(Q9INI_DEFAULT_HANDLE, "log", "file"), "<def>");
}

namespace
{

// Reads in binary mode so that CR LF and non-ASCII bytes compare exactly; a file that cannot be
// opened reads as <missing>.
std::string ReadBytes(const std::string& path)
{
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    return text;
}

// Opens a file, writes one value and returns the file's bytes afterwards.
std::string AfterWrite(const std::string& content, const char* section, const char* key, const char* value)
{
    TempFile f(content);
    void* h = nullptr;
    EXPECT_EQ(Q9IniCustOpen(&h, f.path().c_str()), 0u);
    EXPECT_EQ(Q9IniCustWriteStr(h, section, key, value), 0u);
    EXPECT_EQ(Get(h, section, key), value); // the open ini sees its own write
    Q9IniCustClose(h);
    return ReadBytes(f.path());
}

// Enumeration callbacks append to the vector passed as context; returning 0 lets the enumeration
// go on.
uint32_t CollectSection(const char* name, void* ctx)
{
    static_cast<std::vector<std::string>*>(ctx)->push_back(name);
    return 0;
}

uint32_t CollectEntry(const char* key, const char* value, void* ctx)
{
    static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(key) + "=" + value);
    return 0;
}

} // namespace

TEST_F(Q9IniTest, WriteChangesOneLineAndKeepsEveryOtherByte)
{
    // A value with blanks at either end, or with quotes around it, is written inside an extra pair
    // of quotes so that reading it back gives it unchanged; a quote inside a value is written as
    // it is.
    struct Case
    {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"replace, key spelled as in the file", "; c\r\n[DB]\r\n  Mode = isam \r\nport=1\r\n", "db", "MODE", "cache",
         "; c\r\n[DB]\r\nMode=cache\r\nport=1\r\n"},
        {"the first of two equal keys", "[s]\nk=1\n[x]\n[S]\nk=2\n", "s", "k", "9", "[s]\nk=9\n[x]\n[S]\nk=2\n"},
        {"a key found in a later block", "[s]\na=1\n[x]\n[s]\nk=2\n", "s", "k", "9", "[s]\na=1\n[x]\n[s]\nk=9\n"},
        {"a new key after the first block", "[s]\na=1\n\n[t]\nb=2\n[s]\nc=3\n", "s", "k", "v",
         "[s]\na=1\nk=v\n\n[t]\nb=2\n[s]\nc=3\n"},
        {"a new section, CR LF kept", "[a]\r\nx=1\r\n", "b", "k", "v", "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
        {"no line end at the end", "[a]\nx=1", "a", "x", "2", "[a]\nx=2"},
        {"new key after a last line without line end", "[a]\nx=1", "a", "y", "2", "[a]\nx=1\ny=2\n"},
        {"the section before the first header", "\xEF\xBB\xBF[a]\nx=1\n", "", "top", "t",
         "\xEF\xBB\xBFtop=t\n[a]\nx=1\n"},
        {"an empty file", "", "s", "k", "v", "[s]\nk=v\n"},
        {"windows-1251 bytes", "[\xD0\xE0\xE7\xE4\xE5\xEB]\n\xCA\xEB\xFE\xF7=\xE0\n; \xFF\n",
         "\xF0\xE0\xE7\xE4\xE5\xEB", "\xEA\xEB\xFE\xF7", "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5",
         "[\xD0\xE0\xE7\xE4\xE5\xEB]\n\xCA\xEB\xFE\xF7=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\n; \xFF\n"},
        {"surrounding blanks are quoted", "[s]\n", "s", "k", " a ", "[s]\nk=\" a \"\n"},
        {"surrounding quotes are quoted", "[s]\n", "s", "k", "\"q\"", "[s]\nk=\"\"q\"\"\n"},
        {"an inner quote is not", "[s]\n", "s", "k", "a\"b", "[s]\nk=a\"b\n"},
        {"an empty value", "[s]\nk=1\n", "s", "k", "", "[s]\nk=\n"},
    };
    // Only the target line is rewritten, as key=value with the key spelled as in the file and the
    // blanks dropped. A new key goes after the last key of the first block of its section, before
    // any blank line. A new section is added after a blank line with the file's own line end. A
    // missing final line end stays missing on replace but is added before a new key. The byte
    // order mark stays first when the unnamed section gains a key.
    for (const Case& c : cases)
        EXPECT_EQ(AfterWrite(c.before, c.section, c.key, c.value), c.after) << c.name;
}

TEST_F(Q9IniTest, WrittenValuesReadBackFromANewOpen)
{
    TempFile f("[db]\nmode=isam\n");
    void* h = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&h, f.path().c_str()), 0u);
    EXPECT_EQ(Q9IniCustWriteInt(h, "db", "port", -7001), 0u);
    EXPECT_EQ(Q9IniCustWriteStr(h, "log", "file", "  spaced  "), 0u);
    EXPECT_EQ(Q9IniCustGetInt(h, "db", "port", 0), -7001);
    Q9IniCustClose(h);
    // The reopen shows that both writes reached the file: the negative number reads back, and the
    // quoting kept the blanks of "  spaced  ".
    ASSERT_EQ(Q9IniCustOpen(&h, f.path().c_str()), 0u);
    EXPECT_EQ(Q9IniCustGetInt(h, "db", "port", 0), -7001);
    EXPECT_EQ(Get(h, "log", "file"), "  spaced  ");
    EXPECT_EQ(Get(h, "db", "mode"), "isam");
    Q9IniCustClose(h);
}

TEST_F(Q9IniTest, WriteRefusesWhatCannotBeReadBackAndKeepsTheFileOnFailure)
{
    const std::string content = "[s]\nk=1\n";
    TempFile f(content);
    void* h = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&h, f.path().c_str()), 0u);
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
    } bad[] = {{nullptr, "k", "v"}, {"s", nullptr, "v"}, {"s", "k", nullptr}, {"s", "", "v"},
               {"s", "a=b", "v"},   {"s", ";k", "v"},    {"s", "[k", "v"},    {"s", " k", "v"},
               {"s", "k\n", "v"},   {"a]b", "k", "v"},   {" s", "k", "v"},    {"s", "k", "line\nbreak"},
               {"s", "k", "cr\r"}};
    // Each refused case writes nothing: null arguments, an empty key, a key containing = or
    // starting with ; or [ or a blank, a key or value with a line break, and a section containing
    // ] or starting with a blank, none of which would read back as written.
    for (const Case& c : bad)
        EXPECT_EQ(Q9IniCustWriteStr(h, c.section, c.key, c.value), static_cast<uint32_t>(Q9INI_E_BAD_ARG))
            << (c.key ? c.key : "null");
    int notAHandle = 0;
    EXPECT_EQ(Q9IniCustWriteStr(&notAHandle, "s", "k", "v"), static_cast<uint32_t>(Q9INI_E_BAD_HANDLE));
    EXPECT_EQ(Q9IniCustWriteStr(nullptr, "s", "k", "v"), static_cast<uint32_t>(Q9INI_E_BAD_HANDLE));
    // The file's directory is gone: the replace fails, the ini stays as read.
    std::string dir = ::testing::TempDir() + "q9ini_gone_XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/x.ini";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(content.c_str(), out);
    std::fclose(out);
    void* g = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&g, path.c_str()), 0u);
    // With the file and its directory removed after the open, the write cannot replace the file
    // and fails with Q9INI_E_WRITE, and the handle still reads the old value 1.
    std::remove(path.c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(Q9IniCustWriteStr(g, "s", "k", "2"), static_cast<uint32_t>(Q9INI_E_WRITE));
    EXPECT_EQ(Get(g, "s", "k"), "1");
    Q9IniCustClose(g);
    // The file behind h was not changed by the refused writes.
    EXPECT_EQ(ReadBytes(f.path()), content);
    Q9IniCustClose(h);
}

TEST_F(Q9IniTest, WriteKeepsModeFollowsLinksAndLeavesNoTemporaryFile)
{
    std::string dir = ::testing::TempDir() + "q9ini_dir_XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string target = dir + "/real.ini", link = dir + "/link.ini";
    FILE* out = std::fopen(target.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("[s]\nk=1\n", out);
    std::fclose(out);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
    // The write below is made with the sync option at 0; the reset in TearDown sets it back to 1.
    ASSERT_EQ(Q9IniSetOpt(Q9INI_OPT_SYNC, 0), 0u);
    EXPECT_EQ(Q9IniGetOpt(Q9INI_OPT_SYNC), 0u);
    void* h = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&h, link.c_str()), 0u);
    EXPECT_EQ(Q9IniCustWriteStr(h, "s", "k", "2"), 0u);
    Q9IniCustClose(h);
    struct stat st;
    // Writing through the link changed the target and not the link: the link is still a symbolic
    // link, and the target keeps its 0640 mode and holds the new value.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(target), "[s]\nk=2\n");
    // Counting only names that do not start with a dot finds just the two files, so the write left
    // no temporary file in the directory.
    int files = 0;
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
            files += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(files, 2);
    std::remove(link.c_str());
    std::remove(target.c_str());
    rmdir(dir.c_str());
}

TEST_F(Q9IniTest, Options)
{
    // The sync option starts at 1; an unknown option number is refused on set and reads as 0, and
    // Q9IniTestReset brings the sync option back to 1.
    EXPECT_EQ(Q9IniGetOpt(Q9INI_OPT_SYNC), 1u);
    EXPECT_EQ(Q9IniSetOpt(Q9INI_OPT_SYNC, 0), 0u);
    EXPECT_EQ(Q9IniGetOpt(Q9INI_OPT_SYNC), 0u);
    EXPECT_EQ(Q9IniSetOpt(99, 1), static_cast<uint32_t>(Q9INI_E_BAD_ARG));
    EXPECT_EQ(Q9IniGetOpt(99), 0u);
    Q9IniTestReset();
    EXPECT_EQ(Q9IniGetOpt(Q9INI_OPT_SYNC), 1u);
}

TEST_F(Q9IniTest, EnumeratesSectionsAndEntriesInFileOrder)
{
    // Table:a and TABLE:A name one section, [b] holds no entries, and [] returns to the unnamed
    // section, so late=2 joins top=1.
    TempFile f("top=1\n[Table:a]\nfield=x\nfield=y\n[b]\n[TABLE:A]\nindex=i\n[]\nlate=2\n");
    void* h = nullptr;
    ASSERT_EQ(Q9IniCustOpen(&h, f.path().c_str()), 0u);
    std::vector<std::string> got;
    EXPECT_EQ(Q9IniCustEnumSections(h, CollectSection, &got), 0u);
    // Each section is reported once, in the order first seen and with the spelling of its first
    // header; the unnamed section, which holds top=1, comes first.
    EXPECT_EQ(got, (std::vector<std::string>{"", "Table:a", "b"}));
    got.clear();
    EXPECT_EQ(Q9IniCustEnumEntries(h, "table:A", CollectEntry, &got), 0u);
    // Entries from every block of a section come in file order, and a repeated key such as field
    // is reported each time it appears.
    EXPECT_EQ(got, (std::vector<std::string>{"field=x", "field=y", "index=i"}));
    got.clear();
    EXPECT_EQ(Q9IniCustEnumEntries(h, "", CollectEntry, &got), 0u);
    EXPECT_EQ(got, (std::vector<std::string>{"top=1", "late=2"}));
    got.clear();
    EXPECT_EQ(Q9IniCustEnumEntries(h, "missing", CollectEntry, &got), 0u);
    EXPECT_TRUE(got.empty());
    // The callback's nonzero return stops enumeration at the second section and becomes the result
    // of the call.
    auto stop = [](const char*, void* ctx) -> uint32_t { return ++*static_cast<int*>(ctx) == 2 ? 77u : 0u; };
    int calls = 0;
    EXPECT_EQ(Q9IniCustEnumSections(h, stop, &calls), 77u);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Q9IniCustEnumSections(h, nullptr, nullptr), static_cast<uint32_t>(Q9INI_E_BAD_ARG));
    int notAHandle = 0;
    EXPECT_EQ(Q9IniCustEnumSections(&notAHandle, CollectSection, &got), static_cast<uint32_t>(Q9INI_E_BAD_HANDLE));
    Q9IniCustClose(h);
}

TEST_F(Q9IniTest, IniFromMemoryIsReadAndWrittenInMemoryOnly)
{
    const char text[] = "[s]\nk=1\n";
    void* h = nullptr;
    // The length leaves out the terminator.
    ASSERT_EQ(Q9IniCustOpenFromMemory(&h, text, sizeof text - 1), 0u);
    EXPECT_EQ(Get(h, "s", "k"), "1");
    // The write changes what this handle reads; the ini was opened from memory and has no file
    // behind it.
    EXPECT_EQ(Q9IniCustWriteStr(h, "s", "k", "2"), 0u);
    EXPECT_EQ(Get(h, "s", "k"), "2");
    Q9IniCustClose(h);
    // A null text of length 0 opens an empty ini, but a null text with a nonzero length, or a null
    // handle pointer, is refused.
    ASSERT_EQ(Q9IniCustOpenFromMemory(&h, nullptr, 0), 0u);
    EXPECT_EQ(Get(h, "s", "k"), "<def>");
    Q9IniCustClose(h);
    EXPECT_EQ(Q9IniCustOpenFromMemory(&h, nullptr, 3), static_cast<uint32_t>(Q9INI_E_BAD_ARG));
    EXPECT_EQ(Q9IniCustOpenFromMemory(nullptr, text, 3), static_cast<uint32_t>(Q9INI_E_BAD_ARG));
}
