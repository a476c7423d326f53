// Scheme builder: layout by the descriptor's field entries, queries, and
// refusal of malformed descriptors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/q9sys/Q9Scheme.h"

namespace
{

// One scheme "s" with the given tables, each a name and its entries.
class Descriptor
{
public:
    struct Table
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    explicit Descriptor(std::vector<Table> tables, std::string schemeName = "s") : m_tables(std::move(tables))
    {
        for (const Table& t : m_tables)
            m_list.push_back({"table", t.name.c_str()});
        m_list.push_back({nullptr, nullptr});
        m_names.push_back("dbscheme:" + schemeName);
        for (const Table& t : m_tables)
        {
            m_names.push_back("table:" + schemeName + ":" + t.name);
            std::vector<SchemeEntry> e;
            for (const auto& kv : t.entries)
                e.push_back({kv.first.c_str(), kv.second.c_str()});
            e.push_back({nullptr, nullptr});
            m_entries.push_back(std::move(e));
        }
        m_sections.push_back({m_names[0].c_str(), m_list.data()});
        for (size_t i = 0; i < m_tables.size(); ++i)
            m_sections.push_back({m_names[i + 1].c_str(), m_entries[i].data()});
        m_sections.push_back({nullptr, nullptr});
        m_d.sections = m_sections.data();
    }
    const SchemeDescriptor* Get() const { return &m_d; }

private:
    std::vector<Table> m_tables;
    std::vector<SchemeEntry> m_list;
    std::vector<std::string> m_names;
    std::vector<std::vector<SchemeEntry>> m_entries;
    std::vector<SchemeSection> m_sections;
    SchemeDescriptor m_d{};
};

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries Basic(const std::vector<std::string>& extraFields, const std::vector<std::string>& extraIndexes = {},
              const char* cache = "CacheOnly", const char* isamsm = "MemoryOnly")
{
    Entries e{{"field", "replID,i8"}, {"field", "replRev,i8"}, {"field", "replAct,i8"}};
    for (const auto& f : extraFields)
        e.push_back({"field", f});
    e.push_back({"index", "IDX_ID_U,unique,replID"});
    e.push_back({"index", "IDX_REV_U,unique,replRev"});
    for (const auto& i : extraIndexes)
        e.push_back({"index", i});
    e.push_back({"cache_type", cache});
    e.push_back({"isamsm_type", isamsm});
    return e;
}

struct SchemeHolder
{
    Q9DBScheme* s = nullptr;
    ~SchemeHolder() { Q9SchemeFreeScheme(s); }
};

struct TableHolder
{
    Q9DBTableScheme* t = nullptr;
    ~TableHolder() { Q9SchemeFreeTableScheme(t); }
};

std::pair<uint32_t, uint32_t> FieldAt(Q9DBTableScheme* t, const char* name)
{
    Q9SchemeFieldInfo info{};
    EXPECT_EQ(0u, Q9SchemeGetFieldInfoByName(t, name, &info)) << name;
    return {info.offset, info.size};
}

TEST(Q9SchemeBuilder, LaysOutRecordsByTheAlignmentRule)
{
    // The calc-order record: an i4 after a u1 moves up to a multiple of 4,
    // and the record rounds up to 56 bytes.
    Descriptor d({{"GOCalcOrder", Basic({"ClientID,i8", "Direction,u1", "Isin,i4", "Quantity,i4", "Price,d16.5"},
                                        {"IDX_CDIP,unique,ClientID,Direction,Isin,Price,asc", "IDX_CI,ClientID,Isin"})},
                  {"Mixed", Basic({"A,u1", "T,t", "B,i2", "F,f", "C,c7", "D,d26.2", "E,i1", "G,d26.5", "H,u4", "R,b320",
                                   "S,d16.2"})}});
    SchemeHolder s;
    ASSERT_EQ(0u, Q9SchemeCreateSchemeFromStruct(&s.s, d.Get(), "s"));
    uint32_t n = 0;
    ASSERT_EQ(0u, Q9SchemeGetTableCount(s.s, &n));
    EXPECT_EQ(2u, n);

    TableHolder go;
    ASSERT_EQ(0u, Q9SchemeGetTableByIndex(s.s, 0, &go.t));
    uint32_t size = 0;
    ASSERT_EQ(0u, Q9SchemeGetRecordSize(go.t, &size));
    EXPECT_EQ(56u, size);
    EXPECT_EQ(std::make_pair(32u, 1u), FieldAt(go.t, "Direction"));
    EXPECT_EQ(std::make_pair(36u, 4u), FieldAt(go.t, "Isin"));
    EXPECT_EQ(std::make_pair(44u, 11u), FieldAt(go.t, "Price"));

    TableHolder mixed;
    ASSERT_EQ(0u, Q9SchemeGetTableByName(s.s, "Mixed", &mixed.t));
    // A at 24; T (align 2) at 26..36; B at 36; F (align 4) at 40; C at 48 (8
    // bytes); D 15 bytes at 56; E at 71; G 16 bytes at 72; H (align 4) at
    // 88; R at 92 (320 bytes); S 10 bytes at 412; size 424.
    const std::pair<const char*, std::pair<uint32_t, uint32_t>> expected[] = {
        {"A", {24, 1}}, {"T", {26, 10}}, {"B", {36, 2}}, {"F", {40, 8}},   {"C", {48, 8}},  {"D", {56, 15}},
        {"E", {71, 1}}, {"G", {72, 16}}, {"H", {88, 4}}, {"R", {92, 320}}, {"S", {412, 10}}};
    for (const auto& [name, at] : expected)
        EXPECT_EQ(at, FieldAt(mixed.t, name)) << name;
    ASSERT_EQ(0u, Q9SchemeGetRecordSize(mixed.t, &size));
    EXPECT_EQ(424u, size);
    uint32_t id = 9;
    ASSERT_EQ(0u, Q9SchemeGetTableId(mixed.t, &id));
    EXPECT_EQ(1u, id);
}

TEST(Q9SchemeBuilder, KeepsNamesIndexesAndStorageTextsAsGiven)
{
    Descriptor d({{"T", Basic({"Code,c25", "Price,d16.5"}, {"IDX_CodePrice,Code,desc,Price", "IDX_P,unique,Price,asc"},
                              "NotAStorageType", "WriteOnly")}});
    SchemeHolder s;
    ASSERT_EQ(0u, Q9SchemeCreateSchemeFromStruct(&s.s, d.Get(), "s"));
    char buf[64];
    ASSERT_EQ(0u, Q9SchemeGetSchemeName(s.s, buf, sizeof(buf)));
    EXPECT_STREQ("s", buf);
    TableHolder t;
    ASSERT_EQ(0u, Q9SchemeGetTableByIndex(s.s, 0, &t.t));
    // The table scheme outlives the scheme it came from.
    Q9SchemeFreeScheme(s.s);
    s.s = nullptr;
    ASSERT_EQ(0u, Q9SchemeGetTableName(t.t, buf, sizeof(buf)));
    EXPECT_STREQ("T", buf);
    ASSERT_EQ(0u, Q9SchemeGetTableSchemeName(t.t, buf, sizeof(buf)));
    EXPECT_STREQ("s", buf);
    ASSERT_EQ(0u, Q9SchemeGetCacheType(t.t, buf, sizeof(buf)));
    EXPECT_STREQ("NotAStorageType", buf);
    ASSERT_EQ(0u, Q9SchemeGetIsamsmType(t.t, buf, sizeof(buf)));
    EXPECT_STREQ("WriteOnly", buf);
    char tiny[2];
    EXPECT_EQ(Q9SCHEME_E_BUFFER, Q9SchemeGetCacheType(t.t, tiny, sizeof(tiny)));
    EXPECT_STREQ("", tiny);

    uint32_t n = 0;
    ASSERT_EQ(0u, Q9SchemeGetIndexCount(t.t, &n));
    EXPECT_EQ(4u, n);
    ASSERT_EQ(0u, Q9SchemeGetFieldCount(t.t, &n));
    EXPECT_EQ(5u, n);
    Q9SchemeIndexInfo ix{};
    ASSERT_EQ(0u, Q9SchemeGetIndexInfo(t.t, 2, &ix));
    EXPECT_STREQ("IDX_CodePrice", ix.name);
    EXPECT_EQ(0u, ix.unique);
    EXPECT_EQ(2u, ix.columnCount);
    uint32_t field = 0;
    uint32_t desc = 0;
    ASSERT_EQ(0u, Q9SchemeGetIndexColumn(t.t, 2, 0, &field, &desc));
    EXPECT_EQ(3u, field);
    EXPECT_EQ(1u, desc);
    ASSERT_EQ(0u, Q9SchemeGetIndexColumn(t.t, 2, 1, &field, &desc));
    EXPECT_EQ(4u, field);
    EXPECT_EQ(0u, desc);
    ASSERT_EQ(0u, Q9SchemeGetIndexInfo(t.t, 3, &ix));
    EXPECT_EQ(1u, ix.unique);
    Q9SchemeFieldInfo fi{};
    ASSERT_EQ(0u, Q9SchemeGetFieldInfoByIndex(t.t, 4, &fi));
    EXPECT_STREQ("Price", fi.name);
    EXPECT_STREQ("d16.5", fi.type);
    EXPECT_EQ(Q9SCHEME_E_NO_TABLE, Q9SchemeGetFieldInfoByIndex(t.t, 5, &fi));
    EXPECT_EQ(Q9SCHEME_E_NO_TABLE, Q9SchemeGetFieldInfoByName(t.t, "price", &fi));
}

TEST(Q9SchemeBuilder, RefusesMalformedDescriptorsAndLeavesTheHandleNull)
{
    const Entries ok = Basic({"X,i4"});
    auto with = [&](size_t at, std::pair<std::string, std::string> entry) {
        Entries e = ok;
        e.insert(e.begin() + static_cast<std::ptrdiff_t>(at), entry);
        return e;
    };
    auto replaced = [&](size_t at, std::pair<std::string, std::string> entry) {
        Entries e = ok;
        e[at] = entry;
        return e;
    };
    struct Case
    {
        const char* what;
        Entries entries;
    } cases[] = {
        {"unknown type", replaced(3, {"field", "X,q4"})},
        {"i3", replaced(3, {"field", "X,i3"})},
        {"c0", replaced(3, {"field", "X,c0"})},
        {"unsupported decimal", replaced(3, {"field", "X,d3.1"})},
        {"field without type", replaced(3, {"field", "X"})},
        {"duplicate field", with(4, {"field", "X,i4"})},
        {"first field not replID", replaced(0, {"field", "id,i8"})},
        {"replRev not i8", replaced(1, {"field", "replRev,i4"})},
        {"index on an unknown field", with(6, {"index", "IDX_Y,Y"})},
        {"index without columns", with(6, {"index", "IDX_Y,unique"})},
        {"direction before a column", with(6, {"index", "IDX_Y,desc,X"})},
        {"two directions", with(6, {"index", "IDX_Y,X,asc,desc"})},
        {"duplicate index name", with(6, {"index", "IDX_ID_U,X"})},
        {"index 0 not on replID", replaced(4, {"index", "IDX_ID_U,unique,X"})},
        {"index 1 not unique", replaced(5, {"index", "IDX_REV_U,replRev"})},
        {"field after an index", with(5, {"field", "Y,i4"})},
        {"unknown key", with(4, {"colour", "red"})},
        {"storage settings swapped",
         [&] {
             Entries e = ok;
             std::swap(e[6], e[7]);
             return e;
         }()},
        {"isamsm_type missing",
         [&] {
             Entries e = ok;
             e.pop_back();
             return e;
         }()},
        {"cache_type twice", with(7, {"cache_type", "NoCache"})},
        {"name too long", replaced(3, {"field", std::string(64, 'n') + ",i4"})},
    };
    for (const Case& c : cases)
    {
        Descriptor d({{"T", c.entries}});
        Q9DBScheme* s = reinterpret_cast<Q9DBScheme*>(&d); // must be overwritten
        EXPECT_EQ(Q9SCHEME_E_BAD_DESCRIPTOR, Q9SchemeCreateSchemeFromStruct(&s, d.Get(), "s")) << c.what;
        EXPECT_EQ(nullptr, s) << c.what;
    }
    // The good one builds; a name of exactly 63 characters is accepted.
    {
        Descriptor d({{"T", replaced(3, {"field", std::string(63, 'n') + ",i4"})}});
        SchemeHolder s;
        EXPECT_EQ(0u, Q9SchemeCreateSchemeFromStruct(&s.s, d.Get(), "s"));
        EXPECT_NE(nullptr, s.s);
    }
    // A scheme whose name has no section, and a table without its section.
    {
        Descriptor d({{"T", ok}});
        Q9DBScheme* s = nullptr;
        EXPECT_EQ(Q9SCHEME_E_NO_SCHEME, Q9SchemeCreateSchemeFromStruct(&s, d.Get(), "other"));
        EXPECT_EQ(nullptr, s);
        SchemeEntry list[] = {{"table", "T"}, {"table", "Missing"}, {nullptr, nullptr}};
        std::vector<SchemeEntry> entries;
        for (const auto& kv : ok)
            entries.push_back({kv.first.c_str(), kv.second.c_str()});
        entries.push_back({nullptr, nullptr});
        SchemeSection sections[] = {{"dbscheme:s", list}, {"table:s:T", entries.data()}, {nullptr, nullptr}};
        SchemeDescriptor desc{sections};
        EXPECT_EQ(Q9SCHEME_E_BAD_DESCRIPTOR, Q9SchemeCreateSchemeFromStruct(&s, &desc, "s"));
        // A duplicate table name in the list.
        list[1].value = "T";
        EXPECT_EQ(Q9SCHEME_E_BAD_DESCRIPTOR, Q9SchemeCreateSchemeFromStruct(&s, &desc, "s"));
        // Unreferenced sections are ignored.
        list[1] = {nullptr, nullptr};
        SchemeSection more[] = {
            {"dbscheme:s", list}, {"table:x:Loose", entries.data()}, {"table:s:T", entries.data()}, {nullptr, nullptr}};
        desc.sections = more;
        EXPECT_EQ(0u, Q9SchemeCreateSchemeFromStruct(&s, &desc, "s"));
        Q9SchemeFreeScheme(s);
    }
}

TEST(Q9SchemeBuilder, NullAndForeignHandlesGiveStatuses)
{
    Q9DBScheme* s = nullptr;
    EXPECT_EQ(Q9SCHEME_E_BAD_ARG, Q9SchemeCreateSchemeFromStruct(nullptr, nullptr, "s"));
    EXPECT_EQ(Q9SCHEME_E_BAD_ARG, Q9SchemeCreateSchemeFromStruct(&s, nullptr, "s"));
    uint32_t n = 0;
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetTableCount(nullptr, &n));
    int notAHandle[8] = {};
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetTableCount(reinterpret_cast<Q9DBScheme*>(notAHandle), &n));
    Q9DBTableScheme* t = nullptr;
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetTableByIndex(nullptr, 0, &t));
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetRecordSize(nullptr, &n));
    EXPECT_EQ(0u, Q9SchemeFreeScheme(nullptr));
    EXPECT_EQ(0u, Q9SchemeFreeTableScheme(nullptr));
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeFreeScheme(reinterpret_cast<Q9DBScheme*>(notAHandle)));

    Descriptor d({{"T", Basic({})}});
    SchemeHolder h;
    ASSERT_EQ(0u, Q9SchemeCreateSchemeFromStruct(&h.s, d.Get(), "s"));
    EXPECT_EQ(Q9SCHEME_E_NO_TABLE, Q9SchemeGetTableByIndex(h.s, 1, &t));
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ(Q9SCHEME_E_NO_TABLE, Q9SchemeGetTableByName(h.s, "t", &t));
    // A scheme handle passed as a table scheme is refused.
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetRecordSize(reinterpret_cast<Q9DBTableScheme*>(h.s), &n));
    SchemeHolder dup;
    ASSERT_EQ(0u, Q9SchemeDuplicateScheme(h.s, &dup.s));
    ASSERT_EQ(0u, Q9SchemeGetTableCount(dup.s, &n));
    EXPECT_EQ(1u, n);
}

} // namespace
