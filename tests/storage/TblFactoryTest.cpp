// Table factories: ids by name, opening and loading once, failures, closing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "StorageSession.h"
#include "base/Except.h"
#include "storage/TblTable.h"

namespace
{

using storage_test::kMemoryDb;
using storage_test::PlatformTest;
using storage_test::StorageSession;
using storage_test::StoredRows;
using storage_test::TempDbFile;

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

// Drops table `id` of scheme "tq4db" from the database behind the connection.
void DropMainTable(tq4tbl::CQ9TblConnection& conn, int id)
{
    // An ASSERT in this void helper only leaves the helper; the calling test carries on.
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    tq4db::CQ9Scheme scheme(raw);
    tq4db::CQ9TableScheme table(scheme.GetTableByIndex(static_cast<uint32_t>(id)));
    tq4db::CQ9SQLiteConnection db(conn.GetDBConnection());
    ASSERT_TRUE(db.DeleteTable(table));
}

TEST(TblFactoryIds, IdFromName)
{
    // The main ids run 0 to 18 and Ex1 ids 0 to 8. An unknown name gives the count, 19 or 9.
    // Matching is exact and case-sensitive, so "part", "Parts" and "Registry " are unknown. For
    // example, "Part" gives 10 in main and 9 in Ex1.
    struct Case
    {
        const char* name;
        int main;
        int ex1;
    } cases[] = {
        {"GOCalcOrder", 0, 9},   {"Part", 10, 9},
        {"SynchroEvent", 18, 9}, {"part", 19, 9},
        {"Parts", 19, 9},        {"", 19, 9},
        {"Order", 19, 0},        {"Pos", 19, 2},
        {"Position", 11, 9},     {"SynchroEventEx1", 19, 8},
        {"REPOOrder", 19, 9},    {"Registry ", 19, 9},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CTblFactory::IdFromName(c.name), c.main) << c.name;
        EXPECT_EQ(CTblFactoryEx1::IdFromName(c.name), c.ex1) << c.name;
    }
    // A null name gives the unknown id, just as an unmatched name does.
    EXPECT_EQ(CTblFactory::IdFromName(nullptr), 19);
    EXPECT_EQ(CTblFactoryEx1::IdFromName(nullptr), 9);
    // Every name of the descriptors maps to its position.
    for (const auto& [d, idFromName] : {std::pair{GetMainSchemeDescriptor(), &CTblFactory::IdFromName},
                                        std::pair{GetEx1SchemeDescriptor(), &CTblFactoryEx1::IdFromName}})
    {
        int id = 0;
        // The first section lists the tables in order, so each name's id must equal its position
        // in that list.
        for (const SchemeEntry* e = d->sections[0].entries; e->key != nullptr; ++e, ++id)
            EXPECT_EQ(idFromName(e->value), id) << e->value;
    }
}

TEST(TblFactoryUnbound, GetTableThrowsObjectIsNotInitialized)
{
    CTblFactory f;
    EXPECT_EQ(f.GetConnection(), nullptr);
    // An unbound factory throws "Object is not initialized" with code 3, also when called through
    // the ITblFactory interface.
    EXPECT_EQ(ErrorOf([&] { f.GetTable(TBL_GOCALCORDER); }),
              std::make_pair(std::string("Object is not initialized"), 3u));
    CTblFactoryEx1 g;
    EXPECT_EQ(ErrorOf([&] { g.GetTable(TBL_EX1_SYNCHROEVENTEX1); }).second, 3u);
    ITblFactory& i = g;
    EXPECT_EQ(ErrorOf([&] { i.GetTable(TBL_EX1_ORDER); }).second, 3u);
    // CloseAll on an unbound factory does nothing and leaves it unbound.
    f.CloseAll(); // nothing to close
    EXPECT_EQ(f.GetConnection(), nullptr);
}

using TblFactories = PlatformTest;

TEST_F(TblFactories, GetTableReturnsTheCachedTableWithoutLoadingAgain)
{
    TempDbFile file;
    StorageSession s;
    s.Open(file.ConnectionString());
    EXPECT_EQ(s.factory.GetConnection(), &s.conn);
    EXPECT_EQ(s.factoryEx1.GetConnection(), &s.connEx1);
    Q9TblTable* first = s.factory.GetTable(TBL_OPTION);
    ASSERT_NE(first, nullptr);
    // A second load would fail now that the database lacks the table.
    DropMainTable(s.conn, TBL_OPTION);
    // The same handle comes back and no load takes place, so the dropped table goes unnoticed.
    EXPECT_EQ(s.factory.GetTable(TBL_OPTION), first);
    // Every table of both schemes is open.
    for (int id = 0; id < TBL_MAIN_COUNT; ++id)
        EXPECT_NE(s.factory.GetTable(id), nullptr);
    for (int id = 0; id < TBL_EX1_COUNT; ++id)
        EXPECT_NE(s.factoryEx1.GetTable(id), nullptr);
}

TEST_F(TblFactories, IdsOutsideTheSchemeFailInTheConnection)
{
    StorageSession s;
    s.Open(kMemoryDb);
    // The factory hands ids it does not know to the connection, which throws 0x8008. The id equal
    // to the count, 19 or 9, is the first one past the end.
    for (int id : {-1, 19, 1000})
        EXPECT_EQ(ErrorOf([&] { s.factory.GetTable(id); }).second, 0x8008u) << id;
    for (int id : {-1, 9})
        EXPECT_EQ(ErrorOf([&] { s.factoryEx1.GetTable(id); }).second, 0x8008u) << id;
}

TEST_F(TblFactories, ALoadFailureEndsInitAndKeepsTheTablesBeforeIt)
{
    TempDbFile file;
    // Tables 0 and 1 read the database when loaded.
    SetGOCalcOrderStorageTypes("NoCache", "");
    SetMoneyCalcOrderStorageTypes("WriteBack", "");
    StorageSession s;
    s.Open(file.ConnectionString());
    // CloseAll also unbinds the factory, so its connection reads null.
    s.factory.CloseAll();
    EXPECT_EQ(s.factory.GetConnection(), nullptr);

    DropMainTable(s.conn, TBL_BASECONTRACT);
    // Init stops at table 2 with 0x8003, yet the factory stays bound with tables 0 and 1 cached.
    EXPECT_EQ(ErrorOf([&] { s.factory.Init(&s.conn); }).second, 0x8003u);
    EXPECT_EQ(s.factory.GetConnection(), &s.conn);
    // Tables 0 and 1 stay cached: no load now, though the database lacks them.
    DropMainTable(s.conn, TBL_GOCALCORDER);
    DropMainTable(s.conn, TBL_MONEYCALCORDER);
    EXPECT_NO_THROW(s.factory.GetTable(TBL_GOCALCORDER));
    EXPECT_NO_THROW(s.factory.GetTable(TBL_MONEYCALCORDER));
    // Table 2 was not cached: it loads once the database has it again.
    EXPECT_EQ(ErrorOf([&] { s.factory.GetTable(TBL_BASECONTRACT); }).second, 0x8003u);
    Q9DBScheme* raw = nullptr;
    ASSERT_EQ(CreateMainScheme(&raw), 0u);
    tq4db::CQ9Scheme scheme(raw);
    // CreateTables drops and re-creates every table, which brings back the three dropped ones too.
    storage_test::CreateTables(scheme, s.conn);
    EXPECT_NE(s.factory.GetTable(TBL_BASECONTRACT), nullptr);
}

TEST_F(TblFactories, CloseAllOnAnEmptyCacheOnlyUnbinds)
{
    TempDbFile file;
    SetGOCalcOrderStorageTypes("NoCache", "");
    StorageSession s;
    s.Open(file.ConnectionString());
    s.factory.CloseAll();
    DropMainTable(s.conn, TBL_GOCALCORDER);
    EXPECT_THROW(s.factory.Init(&s.conn), tq4base::CQ9Error); // fails at TBL_GOCALCORDER: nothing cached
    // A failed Init still leaves the factory bound; only the following CloseAll unbinds it.
    EXPECT_EQ(s.factory.GetConnection(), &s.conn);
    s.factory.CloseAll();
    EXPECT_EQ(s.factory.GetConnection(), nullptr);
    // After unbinding, GetTable reports code 3 again rather than a connection error.
    EXPECT_EQ(ErrorOf([&] { s.factory.GetTable(TBL_PART); }).second, 3u);
}

TEST_F(TblFactories, ClosingTheTablesFlushesThemAndInitBindsAnew)
{
    TempDbFile file;
    auto s = std::make_unique<StorageSession>();
    s->Open(file.ConnectionString());
    tq4tbl::CQ9TblTable<SPositionStruct> pos(s->factory.GetTable(TBL_POSITION));
    SPositionStruct p;
    pos.InsertRecord(&p);
    auto stored = [&] { return StoredRows(file.ConnectionString(), GetMainSchemeDescriptor(), "tq4db", "Position"); };
    EXPECT_EQ(stored(), 0u);
    s->factory.CloseAll();
    // Closing flushed the WriteBack Position row into the file.
    EXPECT_EQ(stored(), 1u);
    // The closed tables are no longer handed out.
    EXPECT_EQ(ErrorOf([&] { s->factory.GetTable(TBL_POSITION); }).second, 3u);

    // Bound again: the stored row is loaded.
    s->factory.Init(&s->conn);
    tq4tbl::CQ9TblTable<SPositionStruct> again(s->factory.GetTable(TBL_POSITION));
    // The reloaded table holds the stored row, so its highest replID is 1.
    EXPECT_EQ(again.GetMaxReplID(), 1);
    s->factory.CloseAll();

    // Destroying a bound factory closes its tables too.
    auto f = std::make_unique<CTblFactory>();
    f->Init(&s->conn);
    tq4tbl::CQ9TblTable<SPositionStruct> third(f->GetTable(TBL_POSITION));
    SPositionStruct q;
    third.InsertRecord(&q);
    // The new row waits in the cache until the factory itself is destroyed.
    EXPECT_EQ(stored(), 1u);
    f.reset();
    EXPECT_EQ(stored(), 2u);
}

} // namespace
