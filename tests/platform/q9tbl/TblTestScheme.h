// A small scheme for the table library tests: table "Item" with a column of
// every type and indexes over them, and table "Other" with one unique key.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/q9sys/Q9BCDII.h"
#include "platform/q9sys/Q9Scheme.h"
#include "platform/q9tbl/Q9Tbl.h"

#pragma pack(push, 4)
// Packed date-time matching the t column. The spare byte sits between second and the 16-bit ms,
// and the order tests show it takes no part in keys.
struct TestDateTime
{
    uint16_t year;
    uint8_t month, day, hour, minute, second, spare;
    uint16_t ms;
};

// Follows the field entries of "Item" by the layout rule.
struct ItemRec
{
    // The three i8 columns come first, as the first three field entries of both tables in
    // TestDescriptor.
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    // Every member must follow the field order given in TestDescriptor, because the library reads
    // records by the scheme's layout and not by this struct. Text buffers hold the column length
    // plus a NUL.
    char Code[8];             // c7
    char Name[26];            // c25
    int32_t Qty;              // i4
    unsigned char Price[11];  // d16.5
    uint8_t Flag;             // u1
    double Val;               // f
    TestDateTime When;        // t
    int16_t Small;            // i2
    uint32_t Big;             // u4
    unsigned char Raw[4];     // b4
    unsigned char Amount[15]; // d26.2
};

// Mirrors the four "Other" field entries: the three i8 columns, then Key as i4.
struct OtherRec
{
    int64_t replID;
    int64_t replRev;
    int64_t replAct;
    int32_t Key;
};
#pragma pack(pop)

// Index numbers of "Item".
enum ItemIndex : uint32_t
{
    // Each value is the position of its entry in the Item index list in TestDescriptor. Reordering
    // those strings shifts every number after the change.
    IX_ID = 0,
    IX_REV = 1,
    IX_CODE = 2,       // unique, Code
    IX_QTY = 3,        // Qty
    IX_QTY_PRICE = 4,  // Qty, Price desc
    IX_NAME = 5,       // Name
    IX_PRICE = 6,      // Price (16.5) -- ordered against Amount values elsewhere
    IX_VAL = 7,        // Val
    IX_WHEN = 8,       // When
    IX_SMALL = 9,      // Small
    IX_BIG = 10,       // Big
    IX_RAW = 11,       // Raw
    IX_FLAG_DESC = 12, // Flag desc, Code
    IX_AMOUNT = 13,    // Amount (26.2)
};

// Owns the texts of a descriptor built at run time.
class TestDescriptor
{
public:
    // cacheItem / cacheOther: the cache types of the two tables.
    explicit TestDescriptor(const std::string& cacheItem = "CacheOnly", const std::string& cacheOther = "CacheOnly",
                            const std::string& itemName = "Item")
    {
        // Keep hands out c_str pointers into m_texts. Reserving ahead stops push_back from
        // reallocating and moving strings under those pointers. The scheme stores 41 texts: 29 for
        // Item, 8 for Other and 4 from Finish.
        m_texts.reserve(128);
        AddTable(itemName,
                 {"replID,i8", "replRev,i8", "replAct,i8", "Code,c7", "Name,c25", "Qty,i4", "Price,d16.5", "Flag,u1",
                  "Val,f", "When,t", "Small,i2", "Big,u4", "Raw,b4", "Amount,d26.2"},
                 {"IDXItem_ID_U,unique,replID", "IDXItem_REV_U,unique,replRev", "IDXItem_Code,unique,Code",
                  "IDXItem_Qty,Qty", "IDXItem_QtyPrice,Qty,Price,desc", "IDXItem_Name,Name", "IDXItem_Price,Price",
                  "IDXItem_Val,Val", "IDXItem_When,When", "IDXItem_Small,Small", "IDXItem_Big,Big", "IDXItem_Raw,Raw",
                  "IDXItem_FlagDesc,Flag,desc,Code", "IDXItem_Amount,Amount"},
                 cacheItem);
        AddTable("Other", {"replID,i8", "replRev,i8", "replAct,i8", "Key,i4"},
                 {"IDXOther_ID_U,unique,replID", "IDXOther_REV_U,unique,replRev", "IDXOther_Key,unique,Key"},
                 cacheOther);
        Finish();
    }

    // The descriptor points into this object's vectors, so it is valid only while the
    // TestDescriptor lives. Open uses it only inside the scope of d.
    const SchemeDescriptor* Get() const { return &m_descriptor; }

private:
    const char* Keep(const std::string& s)
    {
        m_texts.push_back(s);
        return m_texts.back().c_str();
    }

    // Builds one table section. The field, index and cache entries follow, then a fixed
    // isamsm_type, then a {nullptr, nullptr} end marker. The string literal needs no Keep, since
    // it has static storage.
    void AddTable(const std::string& name, const std::vector<std::string>& fields,
                  const std::vector<std::string>& indexes, const std::string& cache)
    {
        m_tableNames.push_back(name);
        std::vector<SchemeEntry> entries;
        for (const auto& f : fields)
            entries.push_back({"field", Keep(f)});
        for (const auto& i : indexes)
            entries.push_back({"index", Keep(i)});
        entries.push_back({"cache_type", Keep(cache)});
        entries.push_back({"isamsm_type", "Common"});
        entries.push_back({nullptr, nullptr});
        // Moving the inner vector keeps its buffer, so the data() pointer Finish takes later stays
        // valid.
        m_entries.push_back(std::move(entries));
    }

    // Must run after every AddTable, since it takes data() of the finished vectors. Further pushes
    // could reallocate them. Section names carry the scheme name "t" that Open passes to
    // Q9SchemeCreateSchemeFromStruct.
    void Finish()
    {
        for (const auto& n : m_tableNames)
            m_list.push_back({"table", Keep(n)});
        m_list.push_back({nullptr, nullptr});
        // The table list section comes first, then one "table:t:<name>" section per table in
        // AddTable order, then an end marker.
        m_sections.push_back({"dbscheme:t", m_list.data()});
        for (size_t i = 0; i < m_tableNames.size(); ++i)
            m_sections.push_back({Keep("table:t:" + m_tableNames[i]), m_entries[i].data()});
        m_sections.push_back({nullptr, nullptr});
        m_descriptor.sections = m_sections.data();
    }

    std::vector<std::string> m_texts;
    std::vector<std::string> m_tableNames;
    std::vector<std::vector<SchemeEntry>> m_entries;
    std::vector<SchemeEntry> m_list;
    std::vector<SchemeSection> m_sections;
    SchemeDescriptor m_descriptor{};
};

// A connected connection over the test scheme with both tables open and loaded.
class TblFixture : public ::testing::Test
{
protected:
    // Builds the scheme and then connects to the given SQLite database, ":memory:" by default. It
    // optionally recreates both tables, then opens and loads Item and Other. Any failed ASSERT
    // returns from Open only, leaving later handles null.
    void Open(const std::string& cacheItem = "CacheOnly", const std::string& cacheOther = "CacheOnly",
              const std::string& database = ":memory:", bool createTables = true)
    {
        TestDescriptor d(cacheItem, cacheOther);
        Q9DBScheme* scheme = nullptr;
        ASSERT_EQ(0u, Q9SchemeCreateSchemeFromStruct(&scheme, d.Get(), "t"));
        ASSERT_EQ(0u, Q9TBLCreateConnection("q9isam64.dll", &conn));
        ASSERT_EQ(0u, Q9TBLConnect(conn, scheme, ("q9dbsqlite64.dll;;" + database).c_str()));
        // Deleting first gives every run empty tables. Q9DB_E_NO_TABLE is accepted so a fresh
        // database also works. Table 0 is Item and 1 is Other, as added in TestDescriptor.
        if (createTables)
        {
            Q9DBConnection* db = nullptr;
            ASSERT_EQ(0u, Q9TBLGetDBConnection(conn, &db));
            for (uint32_t i = 0; i < 2; ++i)
            {
                Q9DBTableScheme* ts = nullptr;
                ASSERT_EQ(0u, Q9SchemeGetTableByIndex(scheme, i, &ts));
                const uint32_t del = Q9DBDeleteTable(db, ts);
                ASSERT_TRUE(del == 0 || del == Q9DB_E_NO_TABLE) << del;
                ASSERT_EQ(0u, Q9DBCreateTable(db, ts));
                Q9SchemeFreeTableScheme(ts);
            }
            Q9DBFreeConnection(db);
        }
        // The scheme is freed once connecting and table creation are done, before the tables are
        // opened.
        Q9SchemeFreeScheme(scheme);
        ASSERT_EQ(0u, Q9TBLOpenTableByIndex(conn, 0, &item));
        ASSERT_EQ(0u, Q9TBLOpenTableByIndex(conn, 1, &other));
        // Both tables are loaded here, so tests can read and write them straight away.
        ASSERT_EQ(0u, Q9TBLLoadTable(item));
        ASSERT_EQ(0u, Q9TBLLoadTable(other));
    }

    void SetUp() override { Open(); }

    // Closes tables before disconnecting the connection they belong to. Clearing the pointers lets
    // a test Close and then Open again.
    void Close()
    {
        Q9TBLCloseTable(item);
        Q9TBLCloseTable(other);
        item = other = nullptr;
        if (conn != nullptr)
        {
            Q9TBLDisconnect(conn);
            Q9TBLFreeConnection(conn);
        }
        conn = nullptr;
    }

    void TearDown() override { Close(); }

    // Zeroing the whole record clears padding, text tails and replID, so row bytes outside set
    // fields are the same for every row. Code is cut to seven characters by %.7s. Price and Amount
    // get a decimal zero in their own formats.
    static ItemRec NewItem(const char* code, int32_t qty = 0)
    {
        ItemRec r;
        std::memset(&r, 0, sizeof(r));
        std::snprintf(r.Code, sizeof(r.Code), "%.7s", code);
        r.Qty = qty;
        SetDecimal(r.Price, Q9BCD_FMT_16_5, "0");
        SetDecimal(r.Amount, Q9BCD_FMT_26_2, "0");
        return r;
    }

    static void SetDecimal(unsigned char* field, uint16_t format, const char* text)
    {
        // The byte field is used in place as the BCD value, so its size must suit the format.
        auto* d = reinterpret_cast<Q9BCDII*>(field);
        ASSERT_EQ(0, Q9BCDIIInit(d, format));
        // Status bits inside Q9BCD_ST_HARMLESS are masked off, so only other bits fail the parse.
        ASSERT_EQ(0, Q9BCDIIGetFromStr(d, text) & ~Q9BCD_ST_HARMLESS) << text;
    }

    // Inserts and returns the record as stored (replID and replRev filled in).
    ItemRec Insert(ItemRec r)
    {
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value.
        EXPECT_EQ(0u, Q9TBLInsertRecord(item, &r));
        return r;
    }

    // The Code values of the rows an enumeration delivers.
    std::vector<std::string> Codes(uint32_t index, uint32_t flag = Q9TBL_ENUM_ASC, const ItemRec* low = nullptr,
                                   const ItemRec* high = nullptr, uint32_t* result = nullptr)
    {
        // The non-capturing lambda converts to the callback pointer. ctx carries &codes, and each
        // delivered record's Code is appended in delivery order.
        std::vector<std::string> codes;
        const uint32_t st = Q9TBLEnumRecs(
            item, index, flag, low, high,
            [](void*, const void* rec, void* ctx) -> uint32_t {
                static_cast<std::vector<std::string>*>(ctx)->push_back(static_cast<const ItemRec*>(rec)->Code);
                return 0;
            },
            &codes);
        // Passing result lets a test check a nonzero status itself; otherwise any nonzero status
        // fails the test.
        if (result != nullptr)
            *result = st;
        else
            EXPECT_EQ(0u, st);
        return codes;
    }

    uint64_t Count(Q9TblTable* t)
    {
        uint64_t n = 0;
        EXPECT_EQ(0u, Q9TBLGetRecordCount(t, &n));
        return n;
    }

    // All three are set by Open and cleared by Close.
    Q9TblConnection* conn = nullptr;
    Q9TblTable* item = nullptr;
    Q9TblTable* other = nullptr;
};
