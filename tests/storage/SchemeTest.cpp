// Scheme holders: schemes from ini sections, ini files and blocks, the scheme
// of stored schemes, generation numbers, record-set schemes and index
// schemes, with the texts of their failures.
#include "storage/Scheme.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "StorageSession.h"
#include "base/Except.h"
#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Ini.h"
#include "storage/TblConnection.h"
#include "storage/TblTable.h"

namespace
{

using storage_test::kMemoryDb;
using storage_test::PlatformTest;
using tq4db::CQ9IndexScheme;
using tq4db::CQ9Scheme;
using tq4db::CQ9TableScheme;

// Runs f and returns the message and code of a thrown CQ9Error, or an empty text and code 0 when
// nothing is thrown; exceptions of other types pass through.
std::pair<std::string, uint32_t> ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const tq4base::CQ9Error& e)
    {
        return {e.what(), e.code};
    }
    return {"", 0};
}

// Every table of a scheme with its size, fields and indexes, as one text.
std::string Layout(CQ9Scheme& s)
{
    // The scheme name and life number come first, then one line per table with its record size,
    // cache/isamsm types, fields as name:type, and indexes whose columns are marked + ascending or
    // - descending; equal texts mean the schemes agree on all of these.
    std::string out = s.GetName() + " " + std::to_string(s.GetLifeNum());
    CQ9TableScheme t;
    for (uint32_t i = 0; i < s.GetTableCount(); ++i)
    {
        t.Attach(s.GetTableByIndex(i));
        out += "\n" + t.GetName() + " " + std::to_string(t.GetRecordSize()) + " " + t.GetCacheType() + "/" +
               t.GetIsamsmType();
        for (uint32_t f = 0; f < t.GetFieldCount(); ++f)
            out += std::string(" ") + t.GetFieldInfoByIndex(f).name + ":" + t.GetFieldInfoByIndex(f).type;
        CQ9IndexScheme ix;
        for (uint32_t k = 0; k < t.GetIndexCount(); ++k)
        {
            ix.Attach(t.GetIndexByIndex(k));
            out += " " + ix.GetName() + "(";
            for (uint32_t c = 0; c < ix.GetFieldCount(); ++c)
                out += std::string(ix.GetFieldInfo(c).name) + (ix.GetFieldInfo(c).descending ? "-" : "+");
            out += ")";
        }
    }
    return out;
}

// Writes the content to a new uniquely named file in the test temp directory and deletes that file
// when destroyed.
class TempIni
{
public:
    explicit TempIni(const std::string& content) : path(::testing::TempDir() + "scheme_XXXXXX.ini")
    {
        // mkstemps fills in the six X characters in place and keeps the 4-character ".ini" suffix,
        // so path holds the real file name afterwards.
        int fd = mkstemps(path.data(), 4);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
    }
    ~TempIni() { std::remove(path.c_str()); }
    std::string path;
};

using Schemes = PlatformTest;

} // namespace

TEST_F(Schemes, BothSchemesSurviveABlockAndAnIniFile)
{
    for (auto create : {&CreateMainScheme, &CreateEx1Scheme})
    {
        Q9DBScheme* raw = nullptr;
        ASSERT_EQ(create(&raw), 0u);
        CQ9Scheme built(raw);
        // The life number is part of Layout, so it must survive the block round trip as well.
        built.SetLifeNum(3);
        void* block = nullptr;
        uint32_t size = 0;
        built.SaveToBlock(&block, &size);
        ASSERT_NE(block, nullptr);
        CQ9Scheme back;
        back.CreateFromBlock(block, size);
        EXPECT_EQ(Layout(back), Layout(built));

        // The block is an ini text: written to a file it reads back too.
        TempIni file(std::string(static_cast<const char*>(block), size));
        std::free(block);
        CQ9Scheme fromFile;
        fromFile.CreateFromIni2(file.path, "dbscheme:" + built.GetName());
        EXPECT_EQ(Layout(fromFile), Layout(built));
        // Setting the life number through the file path writes it into the file: fromDefault, read
        // through the ini opened below, sees 11 as well.
        fromFile.SetLifeNum(file.path, 11);
        EXPECT_EQ(fromFile.GetLifeNum(), 11u);
        ASSERT_EQ(Q9IniOpen(file.path.c_str()), 0u);
        CQ9Scheme fromDefault;
        fromDefault.CreateFromIni("dbscheme:" + built.GetName());
        EXPECT_EQ(fromDefault.GetLifeNum(), 11u);
        // Paired with the Q9IniOpen above, before the next loop iteration opens its own file.
        Q9IniTestReset();
    }
}

TEST_F(Schemes, FailuresCarryTheirTextsAndKeepTheSchemeHeldBefore)
{
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    CQ9Scheme s(raw);
    const std::string longName(300, 'x');
    struct Case
    {
        std::function<void()> call;
        std::string text;
        uint32_t code;
    } cases[] = {
        {[&] { s.CreateFromIni("dbscheme:tq4db"); }, "Error creating scheme (section 'dbscheme:tq4db')",
         Q9INI_E_BAD_HANDLE},
        {[&] { s.CreateFromIni(longName); }, "Error creating scheme (section '" + longName.substr(0, 255) + "')",
         Q9SCHEME_E_NO_SCHEME},
        {[&] { s.CreateFromIni2("/nonexistent/x.ini", "dbscheme:tq4db"); },
         "Error creating scheme (ini file '/nonexistent/x.ini', section 'dbscheme:tq4db')", Q9INI_E_OPEN},
        {[&] { s.CreateFromBlock("nothing", 7); }, Q9ErrGetDescrStr(Q9SCHEME_E_BAD_DESCRIPTOR),
         Q9SCHEME_E_BAD_DESCRIPTOR},
        {[&] { s.GetSchemeScheme("store", "a:b"); }, "Get scheme failed (table name 'a:b')", Q9SCHEME_E_BAD_DESCRIPTOR},
    };
    for (const Case& c : cases)
    {
        const auto e = ErrorOf(c.call);
        EXPECT_EQ(e.first, c.text);
        EXPECT_EQ(e.second, c.code) << c.text;
        // After every failure the holder still has the scheme it held before.
        EXPECT_EQ(s.Get(), raw);
    }
    void* block = nullptr;
    uint32_t size = 0;
    try
    {
        // A null out-parameter throws CArgumentNullException naming that parameter, and the block
        // pointer is left null.
        s.SaveToBlock(nullptr, &size);
        FAIL() << "no exception";
    }
    catch (const tq4base::CArgumentNullException& e)
    {
        EXPECT_EQ(e.parameter, "block");
    }
    try
    {
        s.SaveToBlock(&block, nullptr);
        FAIL() << "no exception";
    }
    catch (const tq4base::CArgumentNullException& e)
    {
        EXPECT_EQ(e.parameter, "size");
    }
    EXPECT_EQ(block, nullptr);
}

TEST_F(Schemes, TheSchemeOfStoredSchemesMakesAUsableTable)
{
    CQ9Scheme s;
    s.GetSchemeScheme("store", "Schemes");
    EXPECT_EQ(s.GetName(), "store");
    CQ9TableScheme t;
    t.Attach(s.GetTableByName("Schemes"));
    CQ9IndexScheme pk(t.GetPrimaryKey());
    EXPECT_EQ(pk.GetName(), "IDXSchemes_ID_U");
    EXPECT_EQ(pk.GetTableName(), "Schemes");

    // A connection takes it like any scheme: the table is created and a row
    // holding a piece of a block goes in and comes back by (Name, Part).
    tq4tbl::CQ9TblConnection conn("q9isam64.dll");
    conn.Connect(s, kMemoryDb);
    {
        tq4db::CQ9SQLiteConnection db(conn.GetDBConnection());
        db.CreateTable(t);
    }
    Q9TblTable* table = conn.OpenTableByIndex(0);
    ASSERT_EQ(Q9TBLLoadTable(table), 0u);
#pragma pack(push, 4)
    struct Row
    {
        int64_t replID, replRev, replAct;
        char Name[64];
        uint32_t LifeNum;
        int32_t Part;
        uint32_t Size;
        unsigned char Data[320];
    } row{};
#pragma pack(pop)
    static_assert(sizeof(Row) == 420, "the layout of the scheme's table");
    std::snprintf(row.Name, sizeof row.Name, "%s", "tq4db");
    row.Part = 1;
    row.Size = 3;
    row.Data[0] = 0xFF;
    ASSERT_EQ(Q9TBLInsertRecord(table, &row), 0u);
    Row key{};
    std::snprintf(key.Name, sizeof key.Name, "%s", "tq4db");
    key.Part = 1;
    // Index 2 is the first index after the standard ID and REV indexes; the key is filled with
    // only Name and Part, and the lookup fills in the rest of the row.
    ASSERT_EQ(Q9TBLGetRec(table, 2, &key), 0u);
    EXPECT_EQ(key.Size, 3u);
    EXPECT_EQ(key.Data[0], 0xFF);
    Q9TBLCloseTable(table);
    conn.Disconnect();
}

TEST_F(Schemes, RecordsetAndIndexSchemes)
{
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    CQ9Scheme s(raw);
    CQ9TableScheme rs(s.CreateRecordsetSchemeFromIni("[recordset:ClientGO]\nfield=Code,c7\nfield=GO,d26.2\n"));
    EXPECT_EQ(rs.GetName(), "ClientGO");
    EXPECT_EQ(rs.GetFieldCount(), 2u);
    EXPECT_EQ(rs.GetRecordSize(), 24u);
    // A recordset section with no fields is rejected with the bad-descriptor code.
    const auto e = ErrorOf([&] { s.CreateRecordsetSchemeFromIni("[recordset:R]\n"); });
    EXPECT_EQ(e.second, static_cast<uint32_t>(Q9SCHEME_E_BAD_DESCRIPTOR));

    CQ9TableScheme part;
    part.Attach(s.GetTableByName("Part"));
    CQ9IndexScheme ix;
    ix.Attach(part.GetIndexByIndex(1));
    EXPECT_EQ(ix.GetName(), "IDXPart_REV_U");
    ix.Attach(part.GetIndexByIndex(0)); // the cached names go with the old index
    EXPECT_EQ(ix.GetName(), "IDXPart_ID_U");
    EXPECT_EQ(ix.GetFieldCount(), 1u);
    EXPECT_STREQ(ix.GetFieldInfo(0).name, "replID");
    // Out-of-range field and index positions both fail with Q9SCHEME_E_NO_TABLE.
    EXPECT_EQ(ErrorOf([&] { ix.GetFieldInfo(1); }).second, static_cast<uint32_t>(Q9SCHEME_E_NO_TABLE));
    EXPECT_EQ(ErrorOf([&] { part.GetIndexByIndex(99); }).second, static_cast<uint32_t>(Q9SCHEME_E_NO_TABLE));
}
