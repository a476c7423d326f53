// Scheme builder: layout by the descriptor's field entries, queries, and
// refusal of malformed descriptors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Ini.h"
#include "platform/q9sys/Q9Scheme.h"

namespace
{

// One scheme "s" with the given tables, each a name and its entries.
class Descriptor
{
public:
    // One table of the descriptor: its name, which becomes the section "table:<scheme>:<name>",
    // and its key/value entries in the order the builder reads them.
    struct Table
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    // Builds a descriptor with one "dbscheme:" section listing every table, then one "table:"
    // section per table. Every pointer in it refers to this object's own members, so the object
    // must stay alive and in place while the descriptor from Get() is in use; a copy would still
    // point into the source.
    explicit Descriptor(std::vector<Table> tables, std::string schemeName = "s") : m_tables(std::move(tables))
    {
        // The list entries point at names in m_tables, which is filled once above and never grown
        // afterwards, so these pointers stay valid.
        for (const Table& t : m_tables)
            m_list.push_back({"table", t.name.c_str()});
        // Each entry list ends with a pair of null pointers, which marks where the list ends.
        m_list.push_back({nullptr, nullptr});
        // m_names[0] is the scheme section; m_names[i + 1] belongs to table i. Section pointers
        // are taken only after all names are pushed, because growing the vector can move the
        // strings and change their c_str().
        m_names.push_back("dbscheme:" + schemeName);
        for (const Table& t : m_tables)
        {
            m_names.push_back("table:" + schemeName + ":" + t.name);
            std::vector<SchemeEntry> e;
            for (const auto& kv : t.entries)
                e.push_back({kv.first.c_str(), kv.second.c_str()});
            // Ends this table's entry list, as the table list above is ended.
            e.push_back({nullptr, nullptr});
            m_entries.push_back(std::move(e));
        }
        // Sections are added only now, after every push to m_names and m_entries, so the c_str()
        // and data() pointers taken here no longer move.
        m_sections.push_back({m_names[0].c_str(), m_list.data()});
        for (size_t i = 0; i < m_tables.size(); ++i)
            m_sections.push_back({m_names[i + 1].c_str(), m_entries[i].data()});
        // The section list also ends with a null pair.
        m_sections.push_back({nullptr, nullptr});
        m_d.sections = m_sections.data();
    }
    // The pointer is valid only as long as this Descriptor lives.
    const SchemeDescriptor* Get() const { return &m_d; }

private:
    std::vector<Table> m_tables;
    std::vector<SchemeEntry> m_list;
    std::vector<std::string> m_names;
    std::vector<std::vector<SchemeEntry>> m_entries;
    std::vector<SchemeSection> m_sections;
    // Value-initialised so any member not set below stays zero; only sections is filled in.
    SchemeDescriptor m_d{};
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// Builds a table's entries in the order the builder requires: replID, replRev and replAct as i8
// first, then the extra fields, the unique indexes on replID and replRev, the extra indexes, and
// last cache_type followed by isamsm_type. With one extra field and no extra index, the positions
// are 0–2 for the repl fields, 3 for the extra field, 4 and 5 for the two indexes, 6 for
// cache_type and 7 for isamsm_type; the refusal cases below depend on these positions.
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

// Frees the scheme when the test scope ends; Q9SchemeFreeScheme(nullptr) returns 0, so a holder
// left null, or nulled after a manual free, is harmless.
struct SchemeHolder
{
    Q9DBScheme* s = nullptr;
    ~SchemeHolder() { Q9SchemeFreeScheme(s); }
};

// Owns a table scheme handle, which is freed on its own and can outlive the scheme it came from.
struct TableHolder
{
    Q9DBTableScheme* t = nullptr;
    ~TableHolder() { Q9SchemeFreeTableScheme(t); }
};

// Returns a field's offset and size in the record. If the lookup fails, the test fails and the
// zeroed info gives {0, 0}.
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
    // Builds from the "dbscheme:s" section; 0 is success.
    ASSERT_EQ(0u, Q9SchemeCreateSchemeFromStruct(&s.s, d.Get(), "s"));
    uint32_t n = 0;
    ASSERT_EQ(0u, Q9SchemeGetTableCount(s.s, &n));
    EXPECT_EQ(2u, n);

    TableHolder go;
    // Tables keep their list order: GOCalcOrder is index 0 and Mixed is index 1.
    ASSERT_EQ(0u, Q9SchemeGetTableByIndex(s.s, 0, &go.t));
    uint32_t size = 0;
    ASSERT_EQ(0u, Q9SchemeGetRecordSize(go.t, &size));
    EXPECT_EQ(56u, size);
    // replID, replRev, replAct and ClientID fill bytes 0–31, so Direction lands at 32. Isin is
    // then padded from 33 up to 36.
    EXPECT_EQ(std::make_pair(32u, 1u), FieldAt(go.t, "Direction"));
    EXPECT_EQ(std::make_pair(36u, 4u), FieldAt(go.t, "Isin"));
    // Quantity ends at 44, and the 11-byte d16.5 needs no alignment, so it ends at 55; the record
    // size then rounds 55 up to 56.
    EXPECT_EQ(std::make_pair(44u, 11u), FieldAt(go.t, "Price"));

    TableHolder mixed;
    ASSERT_EQ(0u, Q9SchemeGetTableByName(s.s, "Mixed", &mixed.t));
    // A at 24; T (align 2) at 26..36; B at 36; F (align 4) at 40; C at 48 (8
    // bytes); D 15 bytes at 56; E at 71; G 16 bytes at 72; H (align 4) at
    // 88; R at 92 (320 bytes); S 10 bytes at 412; size 424.
    const std::pair<const char*, std::pair<uint32_t, uint32_t>> expected[] = {
        {"A", {24, 1}}, {"T", {26, 10}}, {"B", {36, 2}}, {"F", {40, 8}},   {"C", {48, 8}},  {"D", {56, 15}},
        {"E", {71, 1}}, {"G", {72, 16}}, {"H", {88, 4}}, {"R", {92, 320}}, {"S", {412, 10}}};
    // The decimal sizes depend on both numbers: d16.5 takes 11 bytes but d16.2 takes 10, and d26.2
    // takes 15 but d26.5 takes 16.
    for (const auto& [name, at] : expected)
        EXPECT_EQ(at, FieldAt(mixed.t, name)) << name;
    // S ends at 422, and the record rounds up to 424.
    ASSERT_EQ(0u, Q9SchemeGetRecordSize(mixed.t, &size));
    EXPECT_EQ(424u, size);
    // Set to a value no call would give, so a call that left it unchanged would fail the check.
    uint32_t id = 9;
    // The table id is the table's position in the scheme's list, so Mixed, the second table, has
    // id 1.
    ASSERT_EQ(0u, Q9SchemeGetTableId(mixed.t, &id));
    EXPECT_EQ(1u, id);
}

TEST(Q9SchemeBuilder, KeepsNamesIndexesAndStorageTextsAsGiven)
{
    // The storage texts are not checked against known names; "NotAStorageType" builds and comes
    // back word for word.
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
    // Nulled so the holder does not free the scheme a second time.
    s.s = nullptr;
    ASSERT_EQ(0u, Q9SchemeGetTableName(t.t, buf, sizeof(buf)));
    EXPECT_STREQ("T", buf);
    ASSERT_EQ(0u, Q9SchemeGetTableSchemeName(t.t, buf, sizeof(buf)));
    EXPECT_STREQ("s", buf);
    ASSERT_EQ(0u, Q9SchemeGetCacheType(t.t, buf, sizeof(buf)));
    EXPECT_STREQ("NotAStorageType", buf);
    ASSERT_EQ(0u, Q9SchemeGetIsamsmType(t.t, buf, sizeof(buf)));
    EXPECT_STREQ("WriteOnly", buf);
    // Too small for "NotAStorageType": the call returns Q9SCHEME_E_BUFFER and leaves an empty
    // string instead of a cut one.
    char tiny[2];
    EXPECT_EQ(Q9SCHEME_E_BUFFER, Q9SchemeGetCacheType(t.t, tiny, sizeof(tiny)));
    EXPECT_STREQ("", tiny);

    uint32_t n = 0;
    ASSERT_EQ(0u, Q9SchemeGetIndexCount(t.t, &n));
    // Four indexes: the two that Basic adds, then IDX_CodePrice at 2 and IDX_P at 3.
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
    // A direction word applies to the column before it: "Code,desc,Price" makes Code (field 3)
    // descending and leaves Price (field 4) ascending by default.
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
    // Past the last field, and for a name that differs only in case, the status is
    // Q9SCHEME_E_NO_TABLE, so field names are matched with case.
    EXPECT_EQ(Q9SCHEME_E_NO_TABLE, Q9SchemeGetFieldInfoByIndex(t.t, 5, &fi));
    EXPECT_EQ(Q9SCHEME_E_NO_TABLE, Q9SchemeGetFieldInfoByName(t.t, "price", &fi));
}

TEST(Q9SchemeBuilder, RefusesMalformedDescriptorsAndLeavesTheHandleNull)
{
    const Entries ok = Basic({"X,i4"});
    // Inserts an entry before position at of the good entries, shifting the rest down.
    auto with = [&](size_t at, std::pair<std::string, std::string> entry) {
        Entries e = ok;
        e.insert(e.begin() + static_cast<std::ptrdiff_t>(at), entry);
        return e;
    };
    // Overwrites the entry at position at of the good entries.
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
             // Swaps cache_type (6) with isamsm_type (7); the builder refuses them in that order.
             Entries e = ok;
             std::swap(e[6], e[7]);
             return e;
         }()},
        {"isamsm_type missing",
         [&] {
             Entries e = ok;
             // Drops isamsm_type, which is the last entry.
             e.pop_back();
             return e;
         }()},
        {"cache_type twice", with(7, {"cache_type", "NoCache"})},
        {"name too long", replaced(3, {"field", std::string(64, 'n') + ",i4"})},
    };
    for (const Case& c : cases)
    {
        Descriptor d({{"T", c.entries}});
        // Starts non-null so the check below proves that a failed build writes nullptr rather than
        // leaving the old value.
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
        // No section "dbscheme:other" exists, which gives NO_SCHEME rather than BAD_DESCRIPTOR.
        EXPECT_EQ(Q9SCHEME_E_NO_SCHEME, Q9SchemeCreateSchemeFromStruct(&s, d.Get(), "other"));
        EXPECT_EQ(nullptr, s);
        // The list names a second table, "Missing", which has no "table:s:Missing" section, so the
        // whole build is refused.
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
        // Freed by hand because s is a bare pointer here, not a holder.
        Q9SchemeFreeScheme(s);
    }
}

TEST(Q9SchemeBuilder, NullAndForeignHandlesGiveStatuses)
{
    Q9DBScheme* s = nullptr;
    // A null output pointer or a null descriptor is refused as a bad argument before anything is
    // built.
    EXPECT_EQ(Q9SCHEME_E_BAD_ARG, Q9SchemeCreateSchemeFromStruct(nullptr, nullptr, "s"));
    EXPECT_EQ(Q9SCHEME_E_BAD_ARG, Q9SchemeCreateSchemeFromStruct(&s, nullptr, "s"));
    uint32_t n = 0;
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetTableCount(nullptr, &n));
    int notAHandle[8] = {};
    // A block of zeroed memory passed as a handle is refused, as null is.
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetTableCount(reinterpret_cast<Q9DBScheme*>(notAHandle), &n));
    Q9DBTableScheme* t = nullptr;
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetTableByIndex(nullptr, 0, &t));
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetRecordSize(nullptr, &n));
    // Freeing null succeeds, which is what lets the holders free handles that may be null.
    EXPECT_EQ(0u, Q9SchemeFreeScheme(nullptr));
    EXPECT_EQ(0u, Q9SchemeFreeTableScheme(nullptr));
    // Freeing memory that is not a handle is refused, not done.
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeFreeScheme(reinterpret_cast<Q9DBScheme*>(notAHandle)));

    Descriptor d({{"T", Basic({})}});
    SchemeHolder h;
    ASSERT_EQ(0u, Q9SchemeCreateSchemeFromStruct(&h.s, d.Get(), "s"));
    // A one-table scheme has only index 0; out of range gives NO_TABLE and sets the output to
    // nullptr.
    EXPECT_EQ(Q9SCHEME_E_NO_TABLE, Q9SchemeGetTableByIndex(h.s, 1, &t));
    EXPECT_EQ(nullptr, t);
    // "t" does not match "T": table names are looked up with case.
    EXPECT_EQ(Q9SCHEME_E_NO_TABLE, Q9SchemeGetTableByName(h.s, "t", &t));
    // A scheme handle passed as a table scheme is refused.
    EXPECT_EQ(Q9SCHEME_E_BAD_HANDLE, Q9SchemeGetRecordSize(reinterpret_cast<Q9DBTableScheme*>(h.s), &n));
    SchemeHolder dup;
    // The duplicate is a separate handle with its own tables and must be freed on its own.
    ASSERT_EQ(0u, Q9SchemeDuplicateScheme(h.s, &dup.s));
    ASSERT_EQ(0u, Q9SchemeGetTableCount(dup.s, &n));
    EXPECT_EQ(1u, n);
}

} // namespace

namespace
{

// Writes content to a new file in the test temp directory and returns its path; the caller removes
// it.
std::string TempIni(const std::string& content)
{
    std::string path = ::testing::TempDir() + "q9scheme_XXXXXX.ini";
    // The final 4 tells mkstemps to keep ".ini" and replace only the six X characters before it
    // with a unique name.
    int fd = mkstemps(path.data(), 4);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    return path;
}

// Returns the whole file as bytes, or an empty string if it cannot be opened.
std::string ReadFileText(const std::string& path)
{
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    char buf[256];
    size_t n;
    // Reads in 256-byte chunks until fread returns 0.
    while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    if (f)
        std::fclose(f);
    return text;
}

// Everything a table scheme tells, as one text to compare.
std::string Describe(Q9DBTableScheme* t)
{
    // Zeroed first, so a getter that fails leaves an empty name instead of garbage.
    char name[64] = {}, scheme[64] = {}, cache[64] = {}, isamsm[64] = {};
    uint32_t id = 0, size = 0, fields = 0, indexes = 0;
    Q9SchemeGetTableName(t, name, sizeof name);
    Q9SchemeGetTableSchemeName(t, scheme, sizeof scheme);
    Q9SchemeGetCacheType(t, cache, sizeof cache);
    Q9SchemeGetIsamsmType(t, isamsm, sizeof isamsm);
    Q9SchemeGetTableId(t, &id);
    Q9SchemeGetRecordSize(t, &size);
    Q9SchemeGetFieldCount(t, &fields);
    Q9SchemeGetIndexCount(t, &indexes);
    // Builds text such as "s:Totals id 4294967295 size 28 [|] Code:c7@0 …": scheme:table, id, size
    // and the two storage texts, then name:type@offset for each field.
    std::string d = std::string(scheme) + ":" + name + " id " + std::to_string(id) + " size " + std::to_string(size) +
                    " [" + cache + "|" + isamsm + "]";
    for (uint32_t i = 0; i < fields; ++i)
    {
        Q9SchemeFieldInfo f{};
        Q9SchemeGetFieldInfoByIndex(t, i, &f);
        d += " " + std::string(f.name) + ":" + f.type + "@" + std::to_string(f.offset);
    }
    for (uint32_t i = 0; i < indexes; ++i)
    {
        Q9SchemeIndexInfo ix{};
        Q9SchemeGetIndexInfo(t, i, &ix);
        // A "!" marks a unique index; inside the parentheses, each column is its field number
        // followed by "+" for ascending or "-" for descending.
        d += std::string(" ") + ix.name + (ix.unique ? "!" : "") + "(";
        for (uint32_t c = 0; c < ix.columnCount; ++c)
        {
            uint32_t field = 0, desc = 0;
            Q9SchemeGetIndexColumn(t, i, c, &field, &desc);
            d += std::to_string(field) + (desc ? "-" : "+");
        }
        d += ")";
    }
    return d;
}

// Joins the scheme's name and life number with one Describe line per table, so two schemes compare
// equal exactly when these texts match.
std::string DescribeScheme(Q9DBScheme* s)
{
    char name[64] = {};
    uint32_t n = 0, life = 0;
    Q9SchemeGetSchemeName(s, name, sizeof name);
    Q9SchemeGetTableCount(s, &n);
    Q9SchemeGetLifeNum(s, &life);
    std::string d = std::string(name) + " life " + std::to_string(life);
    for (uint32_t i = 0; i < n; ++i)
    {
        // A table handle from GetTableByIndex is owned by the caller, so each one is freed at the
        // end of its loop step.
        TableHolder t;
        Q9SchemeGetTableByIndex(s, i, &t.t);
        d += "\n" + Describe(t.t);
    }
    return d;
}

// The ini form of the same two tables, written to test looser input. The first line is a comment.
// "Table=B" and "Field=" use other letter cases for keys, and "[TABLE:S:b]" matches table B even
// though its section name differs in case. The quotes around " Common " keep its spaces.
const char kTwoTables[] = "; a scheme in ini form\n"
                          "[dbscheme:s]\n"
                          "table=A\n"
                          "Table=B\n"
                          "[table:s:A]\n"
                          "field=replID,i8\nfield=replRev,i8\nfield=replAct,i8\nfield=Code,c25\nfield=Price,d16.5\n"
                          "index=IDX_ID_U,unique,replID\nindex=IDX_REV_U,unique,replRev\n"
                          "index=IDXA_Code,Code,desc,Price\n"
                          "cache_type=WriteBack\nisamsm_type=\" Common \"\n"
                          "[TABLE:S:b]\n"
                          "Field=replID,i8\nfield=replRev,i8\nfield=replAct,i8\nfield=When,t\n"
                          "index=IDX_ID_U,unique,replID\nindex=IDX_REV_U,unique,replRev\n"
                          "cache_type=NoCache\nisamsm_type=MemoryOnly\n";

} // namespace

// The file form must give the same Describe text as the descriptor form, including names, offsets,
// indexes and storage texts.
TEST(Q9SchemeIni, TheIniFormBuildsTheSameSchemeAsTheDescriptor)
{
    Descriptor d({{"A", Basic({"Code,c25", "Price,d16.5"}, {"IDXA_Code,Code,desc,Price"}, "WriteBack", " Common ")},
                  {"B", Basic({"When,t"}, {}, "NoCache", "MemoryOnly")}});
    SchemeHolder fromStruct;
    ASSERT_EQ(Q9SchemeCreateSchemeFromStruct(&fromStruct.s, d.Get(), "s"), 0u);
    const std::string path = TempIni(kTwoTables);
    SchemeHolder fromFile;
    // The last argument names the scheme section to start from.
    ASSERT_EQ(Q9SchemeCreateSchemeFromIni2(&fromFile.s, path.c_str(), "dbscheme:s"), 0u);
    EXPECT_EQ(DescribeScheme(fromFile.s), DescribeScheme(fromStruct.s));

    SchemeHolder fromDefault;
    // With no ini file opened yet, the variant that reads the default ini returns the ini layer's
    // Q9INI_E_BAD_HANDLE.
    EXPECT_EQ(Q9SchemeCreateSchemeFromIni(&fromDefault.s, "dbscheme:s"), static_cast<uint32_t>(Q9INI_E_BAD_HANDLE));
    ASSERT_EQ(Q9IniOpen(path.c_str()), 0u);
    ASSERT_EQ(Q9SchemeCreateSchemeFromIni(&fromDefault.s, "dbscheme:s"), 0u);
    EXPECT_EQ(DescribeScheme(fromDefault.s), DescribeScheme(fromStruct.s));
    // Clears the default ini opened above, so other tests start without one.
    Q9IniTestReset();
    std::remove(path.c_str());
}

TEST(Q9SchemeIni, FaultsOfTheIniForm)
{
    // The smallest table that builds: the three repl fields, the two required indexes, and both
    // storage keys.
    const std::string table = "[table:s:A]\nfield=replID,i8\nfield=replRev,i8\nfield=replAct,i8\n"
                              "index=I0,unique,replID\nindex=I1,unique,replRev\ncache_type=c\nisamsm_type=i\n";
    struct Case
    {
        std::string ini;
        const char* section;
        uint32_t status;
    } cases[] = {
        {"[dbscheme:s]\ntable=A\n" + table, "dbscheme:s", 0},
        {"[dbscheme:s]\ntable=A\nlifenum=4294967295\n" + table, "dbscheme:s", 0},
        {"[dbscheme:s]\ntable=A\n" + table, "table:s:A", Q9SCHEME_E_NO_SCHEME},
        {"[dbscheme:s]\ntable=A\n" + table, "dbscheme:t", Q9SCHEME_E_NO_SCHEME},
        {"[dbscheme:s]\n" + table, "dbscheme:s", Q9SCHEME_E_NO_SCHEME},
        {"[dbscheme:s]\ntable=A\ntable=B\n" + table, "dbscheme:s", Q9SCHEME_E_BAD_DESCRIPTOR},
        {"[dbscheme:s]\ntable=A\nview=V\n" + table, "dbscheme:s", Q9SCHEME_E_BAD_DESCRIPTOR},
        {"[dbscheme:s]\ntable=A\nlifenum=-1\n" + table, "dbscheme:s", Q9SCHEME_E_BAD_DESCRIPTOR},
        {"[dbscheme:s]\ntable=A\nlifenum=4294967296\n" + table, "dbscheme:s", Q9SCHEME_E_BAD_DESCRIPTOR},
        {"[dbscheme:s]\ntable=A\nlifenum=1\nlifenum=2\n" + table, "dbscheme:s", Q9SCHEME_E_BAD_DESCRIPTOR},
        {"[dbscheme:s]\ntable=A\n[table:s:A]\nfield=replID,i8\n", "dbscheme:s", Q9SCHEME_E_BAD_DESCRIPTOR},
    };
    for (const Case& c : cases)
    {
        const std::string path = TempIni(c.ini);
        SchemeHolder s;
        EXPECT_EQ(Q9SchemeCreateSchemeFromIni2(&s.s, path.c_str(), c.section), c.status) << c.ini;
        // The handle is set exactly when the status is 0.
        EXPECT_EQ(s.s == nullptr, c.status != 0);
        std::remove(path.c_str());
    }
    SchemeHolder s;
    // A file that cannot be opened passes the ini layer's status through.
    EXPECT_EQ(Q9SchemeCreateSchemeFromIni2(&s.s, "/nonexistent/x.ini", "dbscheme:s"),
              static_cast<uint32_t>(Q9INI_E_OPEN));
    EXPECT_EQ(Q9SchemeCreateSchemeFromIni2(&s.s, nullptr, "dbscheme:s"), static_cast<uint32_t>(Q9SCHEME_E_BAD_ARG));
    EXPECT_EQ(Q9SchemeCreateSchemeFromIni2(nullptr, "x", "dbscheme:s"), static_cast<uint32_t>(Q9SCHEME_E_BAD_ARG));
}

TEST(Q9SchemeIni, BlocksRoundTripAndLifeNumbers)
{
    // The storage texts include a quoted value and an empty one, so the block form has to carry
    // both unchanged.
    Descriptor d({{"A", Basic({"Code,c25", "Price,d16.5"}, {"IDXA_Code,Code,desc,Price"}, "\"q\"", " Common ")},
                  {"B", Basic({"Raw,b320"}, {}, "", "MemoryOnly")}});
    SchemeHolder s;
    ASSERT_EQ(Q9SchemeCreateSchemeFromStruct(&s.s, d.Get(), "s"), 0u);
    ASSERT_EQ(Q9SchemeSetLifeNum(s.s, 42), 0u);
    uint32_t size = 0;
    // A null buffer asks only for the size needed.
    ASSERT_EQ(Q9SchemeSaveSchemeToBlock(s.s, nullptr, &size), 0u);
    std::vector<char> block(size + 1, '#');
    // One byte short: the call fails with Q9SCHEME_E_BUFFER and writes the needed size back into
    // small.
    uint32_t small = size - 1;
    EXPECT_EQ(Q9SchemeSaveSchemeToBlock(s.s, block.data(), &small), static_cast<uint32_t>(Q9SCHEME_E_BUFFER));
    EXPECT_EQ(small, size);
    // On success, room is set to the bytes written. The extra '#' after them stays untouched, so
    // no terminator is added past size.
    uint32_t room = size + 1;
    ASSERT_EQ(Q9SchemeSaveSchemeToBlock(s.s, block.data(), &room), 0u);
    EXPECT_EQ(room, size);
    EXPECT_EQ(block[size], '#');
    SchemeHolder back;
    // The block is read using its length, with no terminator needed; the life number 42 comes back
    // with it.
    ASSERT_EQ(Q9SchemeCreateSchemeFromBlock(&back.s, block.data(), size), 0u);
    EXPECT_EQ(DescribeScheme(back.s), DescribeScheme(s.s));
    EXPECT_NE(DescribeScheme(back.s).find("life 42"), std::string::npos);

    // The number belongs to the handle that set it.
    SchemeHolder dup;
    ASSERT_EQ(Q9SchemeDuplicateScheme(s.s, &dup.s), 0u);
    // Setting the life number on the duplicate leaves the original's 42 unchanged.
    ASSERT_EQ(Q9SchemeSetLifeNum(dup.s, 7), 0u);
    uint32_t life = 0;
    Q9SchemeGetLifeNum(s.s, &life);
    EXPECT_EQ(life, 42u);
    Q9SchemeGetLifeNum(dup.s, &life);
    EXPECT_EQ(life, 7u);

    // Written into an ini file, it is read back with the scheme.
    const std::string path = TempIni(std::string(kTwoTables));
    SchemeHolder fromFile;
    ASSERT_EQ(Q9SchemeCreateSchemeFromIni2(&fromFile.s, path.c_str(), "dbscheme:s"), 0u);
    // Writes lifenum=9 into the file's scheme section, right after the table list, as the search
    // below expects.
    EXPECT_EQ(Q9SchemeSetLifeNumToIni2(fromFile.s, path.c_str(), 9), 0u);
    EXPECT_NE(ReadFileText(path).find("[dbscheme:s]\ntable=A\nTable=B\nlifenum=9\n"), std::string::npos);
    SchemeHolder again;
    ASSERT_EQ(Q9SchemeCreateSchemeFromIni2(&again.s, path.c_str(), "dbscheme:s"), 0u);
    Q9SchemeGetLifeNum(again.s, &life);
    EXPECT_EQ(life, 9u);
    // The file is only opened at write time, so a path that cannot be opened gives Q9INI_E_OPEN
    // even with a good handle.
    EXPECT_EQ(Q9SchemeSetLifeNumToIni2(fromFile.s, "/nonexistent/x.ini", 1), static_cast<uint32_t>(Q9INI_E_OPEN));
    std::remove(path.c_str());

    struct Bad
    {
        std::string block;
        uint32_t status;
    } bad[] = {{"[dbscheme:s]\n", Q9SCHEME_E_BAD_DESCRIPTOR},
               {"; q9scheme block\n[other]\n", Q9SCHEME_E_BAD_DESCRIPTOR},
               {"; q9scheme block\n[dbscheme:s]\ntable=A\n", Q9SCHEME_E_BAD_DESCRIPTOR},
               {"; q9scheme", Q9SCHEME_E_BAD_DESCRIPTOR}};
    for (const Bad& b : bad)
    {
        SchemeHolder x;
        EXPECT_EQ(Q9SchemeCreateSchemeFromBlock(&x.s, b.block.data(), static_cast<uint32_t>(b.block.size())), b.status)
            << b.block;
        EXPECT_EQ(x.s, nullptr);
    }
    // A table name that the ini form cannot hold.
    Descriptor odd({{"A]", Basic({})}});
    SchemeHolder o;
    ASSERT_EQ(Q9SchemeCreateSchemeFromStruct(&o.s, odd.Get(), "s"), 0u);
    EXPECT_EQ(Q9SchemeSaveSchemeToBlock(o.s, nullptr, &size), static_cast<uint32_t>(Q9SCHEME_E_BAD_DESCRIPTOR));
    EXPECT_EQ(Q9SchemeSaveSchemeToBlock(nullptr, nullptr, &size), static_cast<uint32_t>(Q9SCHEME_E_BAD_HANDLE));
    EXPECT_EQ(Q9SchemeSetLifeNum(nullptr, 1), static_cast<uint32_t>(Q9SCHEME_E_BAD_HANDLE));
}

TEST(Q9SchemeIni, TheSchemeOfStoredSchemes)
{
    SchemeHolder s;
    // Builds the fixed table that holds stored schemes, using the given scheme and table names;
    // its index names are formed as "IDX" + table name + a suffix.
    ASSERT_EQ(Q9SchemeGetSchemeScheme(&s.s, "store", "Schemes"), 0u);
    EXPECT_EQ(DescribeScheme(s.s),
              "store life 0\nstore:Schemes id 0 size 420 [NoCache|Common] replID:i8@0 replRev:i8@8 replAct:i8@16 "
              "Name:c63@24 LifeNum:u4@88 Part:i4@92 Size:u4@96 Data:b320@100 IDXSchemes_ID_U!(0+) "
              "IDXSchemes_REV_U!(1+) IDXSchemes_NamePart!(3+5+)");
    struct Case
    {
        const char* name;
        std::string table;
        uint32_t status;
    } cases[] = {{"", "T", Q9SCHEME_E_NO_SCHEME},
                 {"s", "", Q9SCHEME_E_BAD_DESCRIPTOR},
                 {"s", "a:b", Q9SCHEME_E_BAD_DESCRIPTOR},
                 {"s", std::string(52, 'T'), Q9SCHEME_E_BAD_DESCRIPTOR},
                 {"s", std::string(51, 'T'), 0}};
    for (const Case& c : cases)
    {
        SchemeHolder x;
        EXPECT_EQ(Q9SchemeGetSchemeScheme(&x.s, c.name, c.table.c_str()), c.status) << c.table;
    }
}

TEST(Q9SchemeIni, RecordsetSchemesAndIndexHandles)
{
    Descriptor d({{"A", Basic({"Code,c25", "Price,d16.5"}, {"IDXA_CodePrice,Code,Price,desc"})}});
    SchemeHolder s;
    ASSERT_EQ(Q9SchemeCreateSchemeFromStruct(&s.s, d.Get(), "s"), 0u);
    TableHolder rs;
    ASSERT_EQ(
        Q9SchemeCreateRecordsetSchemeFromIni(
            s.s, "[recordset:Totals]\nfield=Code,c7\nfield=Sum,d26.2\nfield=N,i4\nindex=ByCode,unique,Code\n", &rs.t),
        0u);
    // The recordset has id 4294967295 and empty storage texts, and its fields start at offset 0:
    // Code 8 bytes at 0, Sum 15 bytes at 8, and N aligned to 24, which gives a size of 28.
    EXPECT_EQ(Describe(rs.t), "s:Totals id 4294967295 size 28 [|] Code:c7@0 Sum:d26.2@8 N:i4@24 ByCode!(0+)");
    struct Bad
    {
        const char* text;
        uint32_t status;
    } bad[] = {{"[other]\nfield=A,i4\n", Q9SCHEME_E_BAD_DESCRIPTOR},
               {"[recordset:R]\n", Q9SCHEME_E_BAD_DESCRIPTOR},
               {"[recordset:R]\nfield=A,q\n", Q9SCHEME_E_BAD_DESCRIPTOR},
               {"[recordset:R]\nfield=A,i4\ncache_type=x\n", Q9SCHEME_E_BAD_DESCRIPTOR},
               {"[recordset:R]\nindex=I,A\n", Q9SCHEME_E_BAD_DESCRIPTOR}};
    for (const Bad& b : bad)
    {
        TableHolder t;
        EXPECT_EQ(Q9SchemeCreateRecordsetSchemeFromIni(s.s, b.text, &t.t), b.status) << b.text;
        EXPECT_EQ(t.t, nullptr);
    }
    TableHolder none;
    EXPECT_EQ(Q9SchemeCreateRecordsetSchemeFromIni(nullptr, "[recordset:R]\nfield=A,i4\n", &none.t),
              static_cast<uint32_t>(Q9SCHEME_E_BAD_HANDLE));

    TableHolder a;
    ASSERT_EQ(Q9SchemeGetTableByName(s.s, "A", &a.t), 0u);
    struct Index
    {
        uint32_t i;
        const char* name;
        std::vector<std::pair<std::string, uint32_t>> columns;
    } indexes[] = {{0, "IDX_ID_U", {{"replID", 0}}},
                   {1, "IDX_REV_U", {{"replRev", 0}}},
                   {2, "IDXA_CodePrice", {{"Code", 0}, {"Price", 1}}}};
    for (const Index& ix : indexes)
    {
        Q9DBIndexScheme* h = nullptr;
        // Each index handle is the caller's to release with Q9SchemeFreeIndex.
        ASSERT_EQ(Q9SchemeGetIndexByIndex(a.t, ix.i, &h), 0u);
        char name[64], table[64];
        ASSERT_EQ(Q9SchemeGetIndexName(h, name, sizeof name), 0u);
        ASSERT_EQ(Q9SchemeGetIndexTableName(h, table, sizeof table), 0u);
        EXPECT_STREQ(name, ix.name);
        EXPECT_STREQ(table, "A");
        uint32_t n = 0;
        ASSERT_EQ(Q9SchemeGetIndexFieldCount(h, &n), 0u);
        ASSERT_EQ(n, ix.columns.size());
        for (uint32_t c = 0; c < n; ++c)
        {
            Q9SchemeIndexFieldInfo info;
            // Filled with 0x55 first, so the checks below show that the call writes the name and
            // zero-fills the 64-byte name buffer through its last byte.
            std::memset(&info, 0x55, sizeof info);
            ASSERT_EQ(Q9SchemeGetIndexFieldInfo(h, c, &info), 0u);
            EXPECT_EQ(info.name, ix.columns[c].first);
            EXPECT_EQ(info.descending, ix.columns[c].second);
            EXPECT_EQ(info.name[63], 0);
        }
        Q9SchemeIndexFieldInfo info;
        // A column number equal to the count is out of range.
        EXPECT_EQ(Q9SchemeGetIndexFieldInfo(h, n, &info), static_cast<uint32_t>(Q9SCHEME_E_NO_TABLE));
        EXPECT_EQ(Q9SchemeFreeIndex(h), 0u);
    }
    // The column block is 68 bytes: the 64-byte name plus the direction flag.
    static_assert(sizeof(Q9SchemeIndexFieldInfo) == 68, "68-byte column block");
    Q9DBIndexScheme* pk = nullptr;
    // The primary key is index 0, the unique index on replID.
    ASSERT_EQ(Q9SchemeGetPrimaryKey(a.t, &pk), 0u);
    char name[64];
    Q9SchemeGetIndexName(pk, name, sizeof name);
    EXPECT_STREQ(name, "IDX_ID_U");
    EXPECT_EQ(Q9SchemeFreeIndex(pk), 0u);
    // The table has three indexes, 0 to 2; index 3 fails and sets the output to nullptr.
    EXPECT_EQ(Q9SchemeGetIndexByIndex(a.t, 3, &pk), static_cast<uint32_t>(Q9SCHEME_E_NO_TABLE));
    EXPECT_EQ(pk, nullptr);
    EXPECT_EQ(Q9SchemeFreeIndex(nullptr), 0u);
    int foreign = 0;
    EXPECT_EQ(Q9SchemeFreeIndex(reinterpret_cast<Q9DBIndexScheme*>(&foreign)),
              static_cast<uint32_t>(Q9SCHEME_E_BAD_HANDLE));
    // A table handle passed as an index handle is refused by the handle check.
    EXPECT_EQ(Q9SchemeGetIndexName(reinterpret_cast<Q9DBIndexScheme*>(a.t), name, sizeof name),
              static_cast<uint32_t>(Q9SCHEME_E_BAD_HANDLE));
}
