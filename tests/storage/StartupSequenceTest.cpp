// The dispatcher's start-up and shutdown of the storage, twice in one process
// on one database file: storage types configured from an ini file, both
// schemes built, connected, every table dropped and re-created, every table
// opened through the factories, options set; then closed and disconnected.
// The second run starts from empty tables and keeps the first run's
// overrides, although its ini file has none.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "StorageSession.h"
#include "base/Except.h"
#include "base/Ini.h"
#include "storage/TblTable.h"

namespace
{

using storage_test::StorageSession;
using storage_test::StoredRows;
using storage_test::TempDbFile;

void ConfigureTableTypes(tq4base::CQ9Ini& ini)
{
    for (const StorageTypeSetter& s : GetStorageTypeSetters())
        s.set(ini.GetStr("cache_types", s.name, "").c_str(), ini.GetStr("isamsm_types", s.name, "").c_str());
}

// Inserts one default record into the table, through its typed table.
template <class S>
void InsertOne(Q9TblTable* table)
{
    tq4tbl::CQ9TblTable<S> t(table);
    S record;
    t.InsertRecord(&record);
}

typedef void (*InsertFn)(Q9TblTable*);
const InsertFn kInsertMain[] = {
    InsertOne<SGOCalcOrderStruct>,
    InsertOne<SMoneyCalcOrderStruct>,
    InsertOne<SBaseContractStruct>,
    InsertOne<SFuturesStruct>,
    InsertOne<SVirtFuturesStruct>,
    InsertOne<SOptionStruct>,
    InsertOne<SOptionRiskStruct>,
    InsertOne<SPartRiskStruct>,
    InsertOne<SRiskStruct>,
    InsertOne<SPartGOStruct>,
    InsertOne<SPartStruct>,
    InsertOne<SPositionStruct>,
    InsertOne<SRFStruct>,
    InsertOne<SBrokerMoneyParamsStruct>,
    InsertOne<SClientMoneyParamsStruct>,
    InsertOne<SOptFeeStruct>,
    InsertOne<SOptFeeType3ReserveStruct>,
    InsertOne<STodaLaVidaStruct>,
    InsertOne<SSynchroEventStruct>,
};
const InsertFn kInsertEx1[] = {
    InsertOne<SOrderStruct>,     InsertOne<STradeStruct>,         InsertOne<SPosStruct>,
    InsertOne<SOrdersLogStruct>, InsertOne<SREPOOrdersLogStruct>, InsertOne<SRegistryStruct>,
    InsertOne<SHeartBeatStruct>, InsertOne<SREPOTradeStruct>,     InsertOne<SSynchroEventEx1Struct>,
};
static_assert(std::size(kInsertMain) == TBL_MAIN_COUNT && std::size(kInsertEx1) == TBL_EX1_COUNT);

uint64_t Rows(Q9TblTable* table)
{
    uint64_t n = 0;
    EXPECT_EQ(Q9TBLGetRecordCount(table, &n), 0u);
    return n;
}

class StartupSequence : public ::testing::Test
{
protected:
    void SetUp() override { ResetStorageTypes(); }
    void TearDown() override
    {
        ResetStorageTypes();
        std::remove(iniPath.c_str());
    }

    void WriteIni(const std::string& text) { std::ofstream(iniPath) << text; }

    // One initialisation and shutdown; `during` runs while everything is open.
    void Run(const std::function<void(StorageSession&)>& during)
    {
        ASSERT_EQ(Q9TBLStartup(), 0u);
        ASSERT_EQ(Q9DBStartup(), 0u);
        {
            tq4base::CQ9Ini ini;
            ini.Open(iniPath);
            ConfigureTableTypes(ini);
            StorageSession s("q9isamsharedmem64.dll");
            s.Open(file.ConnectionString(), static_cast<uint32_t>(ini.GetInt("db", "conn_options", 0)));
            EXPECT_EQ(s.conn.GetOptions(), static_cast<uint32_t>(ini.GetInt("db", "conn_options", 0)));
            during(s);
            s.Close();
        }
        EXPECT_EQ(Q9DBCleanup(), 0u);
        EXPECT_EQ(Q9TBLCleanup(), 0u);
    }

    TempDbFile file;
    // Beside the test's own database file, so tests run in parallel never
    // share an ini file.
    std::string iniPath = file.Path() + ".ini";
};

TEST_F(StartupSequence, SecondRunStartsEmptyWithTheOverridesInForce)
{
    WriteIni("[cache_types]\nPart=WriteBack\nRisk=NoCache\nUnknownTable=NoCache\n"
             "[isamsm_types]\nOrder=Common\n[db]\nconn_options=5\n");
    Run([](StorageSession& s) {
        for (int id = 0; id < TBL_MAIN_COUNT; ++id)
        {
            Q9TblTable* t = s.factory.GetTable(id);
            EXPECT_EQ(Rows(t), 0u) << "tq4db " << id;
            kInsertMain[id](t);
            EXPECT_EQ(Rows(t), 1u);
        }
        for (int id = 0; id < TBL_EX1_COUNT; ++id)
        {
            Q9TblTable* t = s.factoryEx1.GetTable(id);
            EXPECT_EQ(Rows(t), 0u) << "tq4db_ex1 " << id;
            kInsertEx1[id](t);
        }
    });
    // The first run left rows in the file: Part (WriteBack now) at its
    // disconnect, Risk (NoCache now) at once.
    EXPECT_EQ(StoredRows(file.ConnectionString(), GetMainSchemeDescriptor(), "tq4db", "Part"), 1u);
    EXPECT_EQ(StoredRows(file.ConnectionString(), GetMainSchemeDescriptor(), "tq4db", "Risk"), 1u);

    // The second ini file names no table.
    WriteIni("[db]\nmode=2\n");
    Run([&](StorageSession& s) {
        for (int id = 0; id < TBL_MAIN_COUNT; ++id)
            EXPECT_EQ(Rows(s.factory.GetTable(id)), 0u) << "tq4db " << id;
        for (int id = 0; id < TBL_EX1_COUNT; ++id)
            EXPECT_EQ(Rows(s.factoryEx1.GetTable(id)), 0u) << "tq4db_ex1 " << id;
        EXPECT_EQ(s.conn.GetOptions(), 0u);

        // The overrides of the first run still stand in the schemes.
        tq4db::CQ9Scheme main(s.conn.GetSchemeFromConnection());
        tq4db::CQ9TableScheme part(main.GetTableByIndex(TBL_PART));
        EXPECT_EQ(part.GetCacheType(), "WriteBack");
        EXPECT_EQ(part.GetIsamsmType(), "Common");
        tq4db::CQ9Scheme ex1(s.connEx1.GetSchemeFromConnection());
        tq4db::CQ9TableScheme order(ex1.GetTableByIndex(TBL_EX1_ORDER));
        EXPECT_EQ(order.GetCacheType(), "CacheOnly");
        EXPECT_EQ(order.GetIsamsmType(), "Common");
        // ... and act: a Risk row reaches the file at once.
        kInsertMain[TBL_RISK](s.factory.GetTable(TBL_RISK));
        EXPECT_EQ(StoredRows(file.ConnectionString(), GetMainSchemeDescriptor(), "tq4db", "Risk"), 1u);
    });
}

TEST_F(StartupSequence, ABadStorageTypeInTheIniFileFailsTheConnectWithItsCode)
{
    WriteIni("[cache_types]\nPosition=Writeback\n");
    ASSERT_EQ(Q9TBLStartup(), 0u);
    ASSERT_EQ(Q9DBStartup(), 0u);
    {
        tq4base::CQ9Ini ini;
        ini.Open(iniPath);
        ConfigureTableTypes(ini);
        StorageSession s;
        try
        {
            s.Open(file.ConnectionString());
            ADD_FAILURE() << "connected with an unknown cache type";
        }
        catch (const tq4base::CQ9Error& e)
        {
            EXPECT_EQ(e.code, 0x800Cu);
            EXPECT_STRNE(e.what(), "");
        }
    }
    EXPECT_EQ(Q9DBCleanup(), 0u);
    EXPECT_EQ(Q9TBLCleanup(), 0u);
}

TEST(PlatformStartup, StartupsAreCounted)
{
    ASSERT_EQ(Q9TBLStartup(), 0u);
    ASSERT_EQ(Q9TBLStartup(), 0u);
    ASSERT_EQ(Q9DBStartup(), 0u);
    ASSERT_EQ(Q9DBStartup(), 0u);
    EXPECT_EQ(Q9DBCleanup(), 0u);
    EXPECT_EQ(Q9DBCleanup(), 0u);
    EXPECT_EQ(Q9TBLCleanup(), 0u);
    EXPECT_EQ(Q9TBLCleanup(), 0u);
    EXPECT_NE(Q9TBLCleanup(), 0u);
    EXPECT_NE(Q9DBCleanup(), 0u);
}

} // namespace
