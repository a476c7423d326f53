// Speed of the storage layer on tables of 10^5 rows: get by unique key, key
// range enumeration, insert and update, on Risk (4 indexes) and Position (13
// indexes), with a std::map keyed the same way in the same run for context.
// The cost of WriteBack and NoCache on a database file is reported apart.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>

#include "bench/support/TempFolder.h"
#include "storage/DbConnection.h"
#include "storage/Scheme.h"
#include "storage/SchemeDescriptors.h"
#include "storage/TblFactory.h"
#include "storage/TblTable.h"

namespace
{

// Lookups step through the rows as (i * 7919) % kRows; 7919 is odd and not a multiple of 5, so it
// shares no factor with 100000 and the walk visits every row once before repeating.
constexpr int kRows = 100000;
// RiskRow gives row i the owner i / 10 and RowNum i % 10, so owners 0 to 9999 each hold ten rows
// with distinct RowNum; row 37 is owner 3, Type 2, RowNum 7.
constexpr int kRiskRowsPerOwner = 10;

// Scheme "tq4db" opened on one database, every table dropped and re-created.
class Storage
{
public:
    // The table and database layers are started before the scheme is created. Each table is
    // dropped and re-created, so the tables start empty whatever the database held. The factory is
    // given the connection only after it has connected.
    explicit Storage(const std::string& connectionString) : m_conn("q9isam64.dll")
    {
        Q9TBLStartup();
        Q9DBStartup();
        Q9DBScheme* raw = nullptr;
        CreateMainScheme(&raw);
        tq4db::CQ9Scheme scheme(raw);
        m_conn.Connect(scheme, connectionString);
        tq4db::CQ9SQLiteConnection db(m_conn.GetDBConnection());
        tq4db::CQ9TableScheme table;
        for (uint32_t i = 0; i < scheme.GetTableCount(); ++i)
        {
            table.Attach(scheme.GetTableByIndex(i));
            db.DeleteTable(table);
            db.CreateTable(table);
        }
        m_factory.Init(&m_conn);
    }
    // Teardown runs in reverse order: tables are closed before the disconnect, and the two layers
    // are cleaned up in the reverse of their startup order.
    ~Storage()
    {
        m_factory.CloseAll();
        m_conn.Disconnect();
        Q9DBCleanup();
        Q9TBLCleanup();
    }
    Q9TblTable* Table(int id) { return m_factory.GetTable(id); }
    tq4tbl::CQ9TblConnection& Connection() { return m_conn; }

private:
    tq4tbl::CQ9TblConnection m_conn;
    CTblFactory m_factory;
};

// replID is not set here. RiskData keys byId by the replID the row holds after InsertRecord.
// BM_MapRiskInsert stamps the IDs itself.
SRiskStruct RiskRow(int i)
{
    SRiskStruct r;
    r.OwnerID = i / kRiskRowsPerOwner;
    r.Type = static_cast<uint8_t>(1 + i % 2);
    r.RowNum = static_cast<uint8_t>(i % kRiskRowsPerOwner);
    SetRiskValue(r, 0, i * 0.5);
    return r;
}

// Twenty rows per client, 2000 per firm and 500 instruments. Row 2047 gives ClientID 102, FirmID
// 1, FID 47, Code "C00102" and Instr "FUT47-3.27".
SPositionStruct PositionRow(int i)
{
    SPositionStruct p;
    p.ClientID = i / 20;
    p.FirmID = i / 2000;
    p.FID = i % 500;
    p.BCID = i % 50;
    p.Isin = i % 500;
    std::snprintf(p.Code, sizeof(p.Code), "C%05d", (i / 20) % 100000);
    std::snprintf(p.Instr, sizeof(p.Instr), "FUT%d-3.27", i % 500);
    p.LastDealID = i;
    p.Quantity = i;
    return p;
}

// The key of the OwnerID, Type, RowNum index, used to key a std::map the same way.
typedef std::tuple<int64_t, uint8_t, uint8_t> RiskKey;

// The Risk table filled with kRows rows, and the same rows in std::maps.
struct RiskData
{
    // The database lives in memory. Each of the kRows rows goes into the table and then into the
    // three maps.
    RiskData() : storage("q9dbsqlite64.dll;;:memory:"), table(storage.Table(TBL_RISK))
    {
        for (int i = 0; i < kRows; ++i)
        {
            SRiskStruct r = RiskRow(i);
            table.InsertRecord(&r);
            byId.emplace(+r.replID, r);
            byKey.emplace(RiskKey(+r.OwnerID, r.Type, r.RowNum), r);
            byOwner.emplace(+r.OwnerID, r);
        }
    }
    Storage storage;
    tq4tbl::CQ9TblTable<SRiskStruct> table;
    std::map<int64_t, SRiskStruct> byId;
    std::map<RiskKey, SRiskStruct> byKey;
    std::multimap<int64_t, SRiskStruct> byOwner;
};

// Built on the first call and shared by every Risk read benchmark, so filling 10^5 rows stays
// outside all timings.
RiskData& Risk()
{
    static std::unique_ptr<RiskData> data(new RiskData);
    return *data;
}

uint32_t g_sink;
// Counts each record in the int behind context. It adds byte 24 of the record to g_sink so that
// the read is kept.
uint32_t Touch(void*, const void* record, void* context)
{
    ++*static_cast<int*>(context);
    g_sink += static_cast<const unsigned char*>(record)[24];
    return 0;
}

void BM_RiskGetByReplId(benchmark::State& state)
{
    RiskData& d = Risk();
    SRiskStruct key;
    int64_t i = 0;
    for (auto _ : state)
    {
        // IDs run from 1 to kRows. For example, i = 13 gives 102947 % 100000 + 1 = 2948.
        key.replID = 1 + (i++ * 7919) % kRows;
        benchmark::DoNotOptimize(d.table.GetRec(IDXRisk_ID_U, &key));
    }
}
BENCHMARK(BM_RiskGetByReplId);

void BM_MapRiskGetByReplId(benchmark::State& state)
{
    RiskData& d = Risk();
    SRiskStruct out;
    int64_t i = 0;
    for (auto _ : state)
    {
        // The same sequence of IDs as BM_RiskGetByReplId, so both sides look up the same rows in
        // the same order.
        auto it = d.byId.find(1 + (i++ * 7919) % kRows);
        out = it->second;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MapRiskGetByReplId);

void BM_RiskGetByOwnerTypeRow(benchmark::State& state)
{
    RiskData& d = Risk();
    int i = 0;
    for (auto _ : state)
    {
        SRiskStruct key;
        // The key fields are rebuilt from RiskRow in every iteration, so this cost is the same for
        // the table and the map variant.
        const SRiskStruct row = RiskRow((i++ * 7919) % kRows);
        key.OwnerID = row.OwnerID;
        key.Type = row.Type;
        key.RowNum = row.RowNum;
        benchmark::DoNotOptimize(d.table.GetRec(IDXRisk_OwnerIDTypeRowNum, &key));
    }
}
BENCHMARK(BM_RiskGetByOwnerTypeRow);

void BM_MapRiskGetByOwnerTypeRow(benchmark::State& state)
{
    RiskData& d = Risk();
    int i = 0;
    for (auto _ : state)
    {
        SRiskStruct out;
        const SRiskStruct row = RiskRow((i++ * 7919) % kRows);
        auto it = d.byKey.find(RiskKey(+row.OwnerID, row.Type, row.RowNum));
        out = it->second;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MapRiskGetByOwnerTypeRow);

// The rows of one owner (10 rows), as the risk lists load them.
void BM_RiskRangeOfOwner(benchmark::State& state)
{
    RiskData& d = Risk();
    int64_t owner = 0;
    for (auto _ : state)
    {
        SRiskStruct low, high;
        // low and high have the same owner, so the range is that owner's ten rows. The owner
        // cycles from 0 to 9999.
        low.OwnerID = high.OwnerID = owner++ % (kRows / kRiskRowsPerOwner);
        int n = 0;
        d.table.EnumRecsInRange(IDXRisk_OwnerID, &low, &high, Touch, &n);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRiskRowsPerOwner);
}
BENCHMARK(BM_RiskRangeOfOwner);

void BM_MapRiskRangeOfOwner(benchmark::State& state)
{
    RiskData& d = Risk();
    int64_t owner = 0;
    for (auto _ : state)
    {
        const int64_t o = owner++ % (kRows / kRiskRowsPerOwner);
        int n = 0;
        SRiskStruct copy;
        // equal_range gives the owner's ten rows as an iterator pair.
        for (auto [it, end] = d.byOwner.equal_range(o); it != end; ++it)
        {
            // Each row is copied and passed to Touch, so that the per-row work matches the table's
            // callback.
            copy = it->second;
            Touch(nullptr, &copy, &n);
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kRiskRowsPerOwner);
}
BENCHMARK(BM_MapRiskRangeOfOwner);

// Inserts into a table of kRows rows: the table is truncated and refilled
// outside the timing every kRows inserts.
template <class S, S (*Make)(int)>
void InsertInto(benchmark::State& state, int tableId)
{
    Storage storage("q9dbsqlite64.dll;;:memory:");
    tq4tbl::CQ9TblTable<S> table(storage.Table(tableId));
    int i = 0;
    for (auto _ : state)
    {
        // After kRows inserts the table is emptied with the timer paused, so every timed insert
        // goes into a table of 0 to 99999 rows.
        if (i == kRows)
        {
            state.PauseTiming();
            Q9TBLTruncateTable(table.Get());
            i = 0;
            state.ResumeTiming();
        }
        // Rows repeat only after a truncation, so within one fill no key is inserted twice.
        S r = Make(i++);
        table.InsertRecord(&r);
    }
}

void BM_RiskInsert(benchmark::State& state)
{
    InsertInto<SRiskStruct, RiskRow>(state, TBL_RISK);
    state.counters["indexes"] = 4;
}
BENCHMARK(BM_RiskInsert);

void BM_PositionInsert(benchmark::State& state)
{
    InsertInto<SPositionStruct, PositionRow>(state, TBL_POSITION);
    state.counters["indexes"] = 13;
}
BENCHMARK(BM_PositionInsert);

void BM_MapRiskInsert(benchmark::State& state)
{
    std::map<int64_t, SRiskStruct> byId;
    std::map<RiskKey, SRiskStruct> byKey;
    int i = 0;
    for (auto _ : state)
    {
        if (i == kRows)
        {
            state.PauseTiming();
            byId.clear();
            byKey.clear();
            i = 0;
            state.ResumeTiming();
        }
        SRiskStruct r = RiskRow(i);
        // With no table to stamp it, replID is set here to 1 through kRows, in insert order.
        r.replID = ++i;
        byId.emplace(+r.replID, r);
        byKey.emplace(RiskKey(+r.OwnerID, r.Type, r.RowNum), r);
    }
}
BENCHMARK(BM_MapRiskInsert);

// Updates by replID in a table of kRows rows; every update moves one key
// column of a non-unique index and restamps the revision.
template <class S, S (*Make)(int)>
void UpdateIn(benchmark::State& state, int tableId, void (*change)(S&, int))
{
    Storage storage("q9dbsqlite64.dll;;:memory:");
    tq4tbl::CQ9TblTable<S> table(storage.Table(tableId));
    for (int i = 0; i < kRows; ++i)
    {
        S r = Make(i);
        table.InsertRecord(&r);
    }
    int i = 0;
    for (auto _ : state)
    {
        // The stride spreads the updates over the whole table. replID n + 1 is taken as the ID of
        // the row built from Make(n), the n-th insert counting from 0.
        const int n = (i * 7919) % kRows;
        S r = Make(n);
        r.replID = n + 1;
        change(r, i++);
        // The row is found through IDX_ID_U and rewritten with the changed columns.
        table.UpdateRecord(IDX_ID_U, &r);
    }
}

void BM_RiskUpdate(benchmark::State& state)
{
    UpdateIn<SRiskStruct, RiskRow>(state, TBL_RISK, [](SRiskStruct& r, int i) { SetRiskValue(r, 1, i); });
    state.counters["indexes"] = 4;
}
BENCHMARK(BM_RiskUpdate);

void BM_PositionUpdate(benchmark::State& state)
{
    UpdateIn<SPositionStruct, PositionRow>(state, TBL_POSITION, [](SPositionStruct& p, int i) {
        p.Quantity = i;
        // PositionRow gives LastDealID values up to kRows - 1, so kRows + i is new for every
        // update.
        p.LastDealID = kRows + i;
    });
    state.counters["indexes"] = 13;
}
BENCHMARK(BM_PositionUpdate);

// Position rows on a database file, in transactions of 1000 inserts (the
// commit included), or one by one outside a transaction.
void FileInserts(benchmark::State& state, const char* cacheType, bool inTransaction)
{
    // mkstemp creates a unique empty file. The descriptor is closed at once, and only the path is
    // used.
    std::string path = q9bench::TempFolder() + "/q9bench_storage_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0)
        close(fd);
    // The Position table gets the given cache type for this run only. The reset after the block
    // undoes it for the benchmarks that follow.
    ResetStorageTypes();
    SetPositionStorageTypes(cacheType, "");
    {
        // The inner scope closes the database before its files are removed.
        Storage storage(std::string("q9dbsqlite64.dll;;") + path);
        tq4tbl::CQ9TblTable<SPositionStruct> table(storage.Table(TBL_POSITION));
        const int batch = inTransaction ? 1000 : 1;
        int i = 0;
        for (auto _ : state)
        {
            if (inTransaction)
                storage.Connection().BeginTransaction();
            for (int k = 0; k < batch; ++k)
            {
                // After kRows inserts the rows repeat, but LastDealID takes the running count, so
                // repeated rows still differ in that field.
                SPositionStruct p = PositionRow(i++ % kRows);
                p.LastDealID = i;
                table.InsertRecord(&p);
            }
            if (inTransaction)
                storage.Connection().Commit();
        }
        // Items count rows, so the single-insert and the batch variants report comparable per-row
        // rates.
        state.SetItemsProcessed(state.iterations() * batch);
    }
    ResetStorageTypes();
    std::remove(path.c_str());
    // SQLite's rollback journal sits beside the database under this name. It is removed too, in
    // case it remains.
    std::remove((path + "-journal").c_str());
}

void BM_FilePositionWriteBackBatch1000(benchmark::State& state)
{
    FileInserts(state, "WriteBack", true);
}
BENCHMARK(BM_FilePositionWriteBackBatch1000)->Unit(benchmark::kMillisecond);

void BM_FilePositionNoCacheBatch1000(benchmark::State& state)
{
    FileInserts(state, "NoCache", true);
}
BENCHMARK(BM_FilePositionNoCacheBatch1000)->Unit(benchmark::kMillisecond);

void BM_FilePositionNoCacheSingle(benchmark::State& state)
{
    FileInserts(state, "NoCache", false);
}
BENCHMARK(BM_FilePositionNoCacheSingle)->Unit(benchmark::kMicrosecond);

void BM_FilePositionCacheOnlyBatch1000(benchmark::State& state)
{
    FileInserts(state, "CacheOnly", true);
}
BENCHMARK(BM_FilePositionCacheOnlyBatch1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
