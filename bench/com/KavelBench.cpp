// Speed of the main interface as a caller drives it: the trading cycle of
// bench_dispatcher (BeginTrans, InsertOrder, CalcGO of that client and
// instrument, Commit) through IOleKavel, early-bound (vtable calls) and
// late-bound (IDispatch::Invoke by DISPID, as a script host calls), with the
// journal on, beside the same cycle through the dispatcher holder in the same
// run and on the same market.
//
// The main object is Init'ed against the stand-in router and server, which
// run on a background thread of this process (a user generated for the run).
// The market is bench_dispatcher's: 10 base contracts, each with 3 futures
// and 40 options on one virtual futures (10 volatility curves, 41 price
// points, 40 sub-points), 10^4 clients in 100 firms, each with a futures and
// an option position, pre-calculated with PreCalcBCAll. It is written
// through the main object's holder.
//
// Arg 0 of each cycle: a futures; 1: an option. The value object and the
// texts of a cycle are made before its timing starts, as a caller holds
// them. BM_CyclesInTurn runs the three roads in turn, one cycle each, so that
// they meet the same load of the machine: its ratios are the fair ones. The
// ratios to the holder's cycle are printed after the runs.
//
// --market=small builds 2 base contracts with 8 options each and 100
// clients in 10 firms, for the smoke run of the test suite.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/BCD.h"
#include "bench/support/HolderMarket.h"
#include "bench/support/Median.h"
#include "bench/support/TempFolder.h"
#include "com/Journal.h"
#include "com/OleKavel.h"
#include "platform/com/Bstr.h"
#include "platform/q9mq/router/Q9MQRouter.h"

namespace
{

q9bench::MarketSize g_size = q9bench::kFullMarket;

using q9bench::Fail;

// A BSTR of ASCII text.
BSTR Wide(const std::string& text)
{
    std::u16string wide(text.begin(), text.end());
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

struct Client
{
    std::string code;
    std::string futures;
    std::string option;
    BSTR codeText;
    BSTR futuresText;
    BSTR optionText;
};

// The router on a background thread, a main object Init'ed against it with
// a journal, and the market in its tables.
class Session
{
public:
    // noCache: the book's tables Part, Order and Position in a database
    // file, each change written to it at once (NoCache), on the small market.
    explicit Session(bool noCache = false)
    {
        std::string templ = q9bench::TempFolder() + "/q9kavelbench_XXXXXX";
        m_dir = mkdtemp(templ.data());
        setenv("Q9_REGISTRY", (m_dir + "/registry").c_str(), 1);

        // A login made for this run only.
        std::random_device random;
        const std::string password = "bench-" + std::to_string(random()) + std::to_string(random());
        router.SetUsers({{"bench", password}});
        const std::string started = router.Start();
        if (!started.empty())
            Fail("Router", started);

        std::ofstream(m_dir + "/log.ini") << "level=2\n";
        std::ofstream iniFile(m_dir + "/kavel.ini");
        iniFile << "[log]\nmainlog=" << m_dir << "/log.ini\nxplog=" << m_dir
                << "/journal.xplog\n[mq]\nport=" << router.Port() << "\ntimeout=5000\n";
        if (noCache)
            iniFile << "[db]\nconnstr=q9dbsqlite64.dll;;" << m_dir
                    << "/book.db\n[cache_types]\nPart=NoCache\nOrder=NoCache\nPosition=NoCache\n";
        iniFile.close();
        kavel = COleKavel::New();
        BSTR ini = Wide(m_dir + "/kavel.ini");
        BSTR user = Wide("bench");
        BSTR pw = Wide(password);
        const HRESULT hr = kavel->Init(ini, user, pw);
        SysFreeString(ini);
        SysFreeString(user);
        SysFreeString(pw);
        if (hr != S_OK)
            Fail("Init", kavel->m_client.m_lastError + kavel->m_holder.m_lastError);
        Build(noCache ? q9bench::kSmallMarket : g_size);
    }

    ~Session()
    {
        for (Client& c : clients)
        {
            SysFreeString(c.codeText);
            SysFreeString(c.futuresText);
            SysFreeString(c.optionText);
        }
        kavel->DeInit();
        kavel->Release();
        router.Stop();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        unsetenv("Q9_REGISTRY");
    }

    // A path in the session's folder.
    std::string File(const std::string& name) const { return m_dir + "/" + name; }

    q9mq::Router router;
    COleKavel* kavel = nullptr;
    std::vector<Client> clients;

private:
    // The market through the main object's holder, and the texts of each
    // client as a caller holds them.
    void Build(const q9bench::MarketSize& size)
    {
        for (const q9bench::MarketClient& m : q9bench::HolderMarketBuilder(kavel->m_holder, size).Build())
            clients.push_back({m.code, m.futures, m.option, Wide(m.code), Wide(m.futures), Wide(m.option)});
    }

    std::string m_dir;
};

std::unique_ptr<Session> g_session;
// BM_InsertNoCache's session, made at its first run.
std::unique_ptr<Session> g_noCacheSession;

Session& GetSession()
{
    if (!g_session)
        g_session = std::make_unique<Session>();
    return *g_session;
}

// Per-iteration times of the runs, for the ratios printed at the end.
std::map<std::string, double> g_perUnit;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The order of cycle i, as bench_dispatcher makes it.
SOrderStruct CycleOrder(const Client& c, bool option, size_t i)
{
    SOrderStruct order;
    SetTextField(order.Client, c.code);
    SetTextField(order.Instr, option ? c.option : c.futures);
    order.Direction = uint8_t(1 + i % 2);
    order.Quantity = 1 + int32_t(i % 3);
    const double price = option ? 1.0 + double(i % 8) * 0.25 : 95.0 + double(i % 10);
    BCDAssign(order.Price, BCDFromDouble16_5(price));
    return order;
}

enum class Road
{
    Holder,
    EarlyBound,
    LateBound,
};

// The DISPIDs of the cycle's methods, asked once as a script host does.
struct CycleIds
{
    DISPID beginTrans, insertOrder, calcGO, commit;
};

DISPID IdOf(IDispatch* object, const char16_t* name)
{
    std::u16string text(name);
    LPOLESTR names[] = {text.data()};
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

HRESULT Call(IDispatch* object, DISPID id, VARIANT* args, UINT count, VARIANT* result)
{
    DISPPARAMS params{args, nullptr, count, 0};
    EXCEPINFO info{};
    UINT argErr = 0;
    const HRESULT hr =
        object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &info, &argErr);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

bool LateBoundCycle(COleKavel* kavel, const CycleIds& ids, COleOrder* order, BSTR code, BSTR instr)
{
    VARIANT result;
    VariantInit(&result);
    if (Call(kavel, ids.beginTrans, nullptr, 0, nullptr) != S_OK)
        return false;
    VARIANT orderArg;
    VariantInit(&orderArg);
    orderArg.vt = VT_DISPATCH;
    orderArg.pdispVal = static_cast<IOleOrder*>(order);
    if (Call(kavel, ids.insertOrder, &orderArg, 1, &result) != S_OK)
        return false;
    VariantClear(&result);
    VARIANT calcArgs[2]; // last argument first
    VariantInit(&calcArgs[0]);
    VariantInit(&calcArgs[1]);
    calcArgs[0].vt = VT_BSTR;
    calcArgs[0].bstrVal = instr;
    calcArgs[1].vt = VT_BSTR;
    calcArgs[1].bstrVal = code;
    if (Call(kavel, ids.calcGO, calcArgs, 2, nullptr) != S_OK)
        return false;
    return Call(kavel, ids.commit, nullptr, 0, nullptr) == S_OK;
}

// One cycle on the road; false when a call failed.
bool Cycle(Session& s, Road road, bool option, size_t i, double& seconds)
{
    COleKavel* kavel = s.kavel;
    CGoDispHolder& h = kavel->m_holder;
    static const CycleIds ids{IdOf(kavel, u"BeginTrans"), IdOf(kavel, u"InsertOrder"), IdOf(kavel, u"CalcGO"),
                              IdOf(kavel, u"Commit")};
    const Client& c = s.clients[i % s.clients.size()];
    const std::string& instr = option ? c.option : c.futures;
    BSTR instrText = option ? c.optionText : c.futuresText;
    SOrderStruct order = CycleOrder(c, option, i);
    COleOrder* orderObject = road == Road::Holder ? nullptr : COleOrder::NewWith(order);

    bool ok = false;
    const Clock::time_point start = Clock::now();
    switch (road)
    {
    case Road::Holder:
        ok = h.BeginTrans() && h.InsertOrder(&order) && h.CalcGO(c.code.c_str(), instr.c_str()) && h.Commit();
        break;
    case Road::EarlyBound: {
        LONGLONG ordNum = 0;
        ok = kavel->BeginTrans() == S_OK && kavel->InsertOrder(orderObject, &ordNum) == S_OK &&
             kavel->CalcGO(c.codeText, instrText) == S_OK && kavel->Commit() == S_OK;
        break;
    }
    case Road::LateBound:
        ok = LateBoundCycle(kavel, ids, orderObject, c.codeText, instrText);
        break;
    }
    seconds += Seconds(start);
    if (orderObject)
        orderObject->Release();
    return ok;
}

// The next client of the cycles: every cycle of the run takes the next one,
// so each road meets clients with as many orders as the others do.
size_t g_nextClient = 0;

void RunCycles(benchmark::State& state, Road road, const char* name)
{
    const bool option = state.range(0) != 0;
    Session& s = GetSession();
    double seconds = 0;
    for (auto _ : state)
    {
        if (!Cycle(s, road, option, g_nextClient++, seconds))
        {
            state.SkipWithError(s.kavel->m_holder.m_lastError.c_str());
            break;
        }
    }
    if (state.iterations() > 0)
        g_perUnit[std::string(name) + (option ? "/option" : "/futures")] = seconds / double(state.iterations());
}

void BM_CycleHolder(benchmark::State& state)
{
    RunCycles(state, Road::Holder, "Holder");
}
void BM_CycleEarlyBound(benchmark::State& state)
{
    RunCycles(state, Road::EarlyBound, "EarlyBound");
}
void BM_CycleLateBound(benchmark::State& state)
{
    RunCycles(state, Road::LateBound, "LateBound");
}
BENCHMARK(BM_CycleHolder)->ArgName("option")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CycleEarlyBound)->ArgName("option")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CycleLateBound)->ArgName("option")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The three roads in turn, one cycle each per iteration, so that they share
// the machine's load and the market's state: the fair comparison. The mean
// time of each road per cycle is reported as a counter (us) and kept for the
// ratios.
//
// Arg journal 0 runs the cycles with the journal closed for their time (the
// main object writes no line then): what the frame costs besides its
// journal line, made and copied into the journal's mapping.
void BM_CyclesInTurn(benchmark::State& state)
{
    const bool option = state.range(0) != 0;
    const bool journal = state.range(1) != 0;
    Session& s = GetSession();
    // The journal stays open; the main object only does not see it.
    FILE* const journalStream = s.kavel->m_journal;
    if (!journal)
        s.kavel->m_journal = nullptr;
    double seconds[3] = {0, 0, 0};
    std::vector<double> cycles[3];
    for (auto _ : state)
    {
        for (Road road : {Road::Holder, Road::EarlyBound, Road::LateBound})
        {
            const int r = static_cast<int>(road);
            const double before = seconds[r];
            if (!Cycle(s, road, option, g_nextClient++, seconds[r]))
            {
                s.kavel->m_journal = journalStream;
                state.SkipWithError(s.kavel->m_holder.m_lastError.c_str());
                return;
            }
            cycles[r].push_back(seconds[r] - before);
        }
    }
    s.kavel->m_journal = journalStream;
    const double n = double(state.iterations());
    if (n <= 0)
        return;
    const char* names[] = {"InTurn/Holder", "InTurn/EarlyBound", "InTurn/LateBound"};
    const char* noJournal[] = {"NoJournal/Holder", "NoJournal/EarlyBound", "NoJournal/LateBound"};
    const char* counters[] = {"holder_us", "early_us", "late_us"};
    const char* medians[] = {"holder_med_us", "early_med_us", "late_med_us"};
    for (int r = 0; r < 3; ++r)
    {
        g_perUnit[std::string(journal ? names[r] : noJournal[r]) + (option ? "/option" : "/futures")] = seconds[r] / n;
        state.counters[counters[r]] = seconds[r] / n * 1e6;
        // The median cycle: a cycle that the machine's load stretched weighs
        // on the mean, not here.
        state.counters[medians[r]] = q9bench::Median(cycles[r]) * 1e6;
    }
    state.counters["early_ratio_med"] = state.counters["early_med_us"] / state.counters["holder_med_us"];
}
BENCHMARK(BM_CyclesInTurn)
    ->ArgNames({"option", "journal"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The frame's own cost: BeginTrans and Rollback, the cheapest journaled
// calls, through the holder (arg 0) and through the main interface (arg 1:
// two timers, four log statements, two connection checks, two journal lines
// written and flushed).
void BM_BeginRollback(benchmark::State& state)
{
    const bool facade = state.range(0) != 0;
    Session& s = GetSession();
    COleKavel* kavel = s.kavel;
    CGoDispHolder& h = kavel->m_holder;
    for (auto _ : state)
    {
        const bool ok =
            facade ? kavel->BeginTrans() == S_OK && kavel->Rollback() == S_OK : h.BeginTrans() && h.Rollback();
        if (!ok)
        {
            state.SkipWithError(h.m_lastError.c_str());
            break;
        }
    }
}
BENCHMARK(BM_BeginRollback)->ArgName("facade")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two steps of the frame that reach the system: arg 0 the connection
// check (the link's status, which polls the router's socket), arg 1 one
// journal line written and flushed into the journal's mapping.
void BM_FrameStep(benchmark::State& state)
{
    const bool journal = state.range(0) != 0;
    COleKavel* kavel = GetSession().kavel;
    for (auto _ : state)
    {
        if (journal)
            WriteJournalMethod(kavel->m_journal, "Commit");
        else
            benchmark::DoNotOptimize(kavel->m_client.GetStatus());
    }
}
BENCHMARK(BM_FrameStep)->ArgName("journal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The process's resident memory (field "VmRSS:") or its peak since the last
// ResetPeakMemory ("VmHWM:"), in bytes, from /proc/self/status; 0 when the
// field cannot be read.
double StatusBytes(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0)
            return double(std::strtoull(line.c_str() + length, nullptr, 10)) * 1024;
    return 0;
}

// Starts a new peak of the resident memory (the kernel's high-water mark) at
// the present size; false when the kernel does not allow it.
bool ResetPeakMemory()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

// Writes a journal of cycles' lines (InsertOrder and CalcGO, as the main
// object journals them, on the clients in turn) for a replay. inTurn 0: one
// BeginTrans line first, and no Commit: the replay rolls its transaction
// back at the end of the file. inTurn n: each run of n cycles between a
// BeginTrans line and a Rollback line, so that no transaction grows with
// the file. The number of lines written.
size_t WriteReplayFile(Session& s, const std::string& path, size_t cycles, size_t inTurn)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        Fail("Replay", "the file cannot be written");
    size_t lines = 0;
    const auto put = [&lines](EJournalLine line) {
        if (line != EJournalLine::whole)
            Fail("Replay", "the file cannot be written");
        ++lines;
    };
    for (size_t i = 0; i < cycles; ++i)
    {
        if (i == 0 || (inTurn && i % inTurn == 0))
        {
            if (i > 0)
                put(WriteJournalMethod(f, "Rollback"));
            put(WriteJournalMethod(f, "BeginTrans"));
        }
        const Client& c = s.clients[i % s.clients.size()];
        put(WriteJournalRecord(f, "InsertOrder", CycleOrder(c, false, i)));
        put(WriteJournalCalcGO(f, c.code.c_str(), c.futures.c_str()));
    }
    if (inTurn)
        put(WriteJournalMethod(f, "Rollback"));
    if (std::fclose(f) != 0)
        Fail("Replay", "the file cannot be written");
    return lines;
}

// Serialize of the file in each iteration, into the same book. The time is
// the whole Serialize: the file read, each line parsed and its call made
// through the interface with its own journal line, the rollbacks; line_us is
// its time per line. peak_MB: the most resident memory a Serialize took above
// what the process held before it (the kernel's high-water mark, reset before
// each Serialize), the highest of the iterations; file_MB the file's size.
void RunReplay(benchmark::State& state, const std::string& path, size_t lines)
{
    Session& s = GetSession();
    BSTR file = Wide(path);
    double seconds = 0;
    double peak = 0;
    bool peaked = true;
    for (auto _ : state)
    {
        peaked = ResetPeakMemory() && peaked;
        const double before = StatusBytes("VmRSS:");
        const Clock::time_point start = Clock::now();
        const HRESULT hr = s.kavel->Serialize(file);
        seconds += Seconds(start);
        peak = std::max(peak, StatusBytes("VmHWM:") - before);
        if (hr != S_OK)
        {
            state.SkipWithError("Serialize failed");
            break;
        }
    }
    SysFreeString(file);
    if (state.iterations() > 0)
    {
        state.counters["line_us"] = seconds / double(state.iterations()) / double(lines) * 1e6;
        if (peaked)
            state.counters["peak_MB"] = peak / double(1 << 20);
        state.counters["file_MB"] = double(std::filesystem::file_size(path)) / double(1 << 20);
    }
}

// Serialize of a journal of n cycles' lines after one BeginTrans line: the
// file holds no Commit, so the replay rolls its transaction back at the end
// of the file, and each iteration replays into the same book.
void BM_Replay(benchmark::State& state)
{
    const size_t cycles = static_cast<size_t>(state.range(0));
    Session& s = GetSession();
    const std::string path = s.File("replayed" + std::to_string(cycles) + ".xplog");
    const size_t lines = WriteReplayFile(s, path, cycles, 0);
    RunReplay(state, path, lines);
    std::remove(path.c_str());
}
BENCHMARK(BM_Replay)->ArgName("cycles")->Arg(30)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A client and its order through the main interface, early-bound, into a
// book whose Part, Order and Position tables write each change to their
// database file at once (NoCache): per iteration an InsertPart of a new
// client of one of the market's firms, then an InsertOrder of that client on
// a futures, each journaled and committed by itself. part_us and order_us:
// the mean time of each call.
void BM_InsertNoCache(benchmark::State& state)
{
    if (!g_noCacheSession)
        g_noCacheSession = std::make_unique<Session>(true);
    COleKavel* kavel = g_noCacheSession->kavel;
    const std::string& futures = g_noCacheSession->clients.front().futures;
    const std::string firm = "FM00";
    static size_t next = 0;
    double partSeconds = 0;
    double orderSeconds = 0;
    for (auto _ : state)
    {
        // A code of six characters, the most a participant's code holds.
        char code[7] = "N";
        for (size_t k = 5, n = next++; k >= 1; --k, n /= 36)
            code[k] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[n % 36];
        SPartStruct part;
        SetTextField(part.Firm, firm);
        SetTextField(part.Code, code);
        COlePart* partObject = COlePart::NewWith(part);
        SOrderStruct order;
        SetTextField(order.Client, code);
        SetTextField(order.Instr, futures);
        order.Direction = uint8_t(1 + next % 2);
        order.Quantity = 1;
        BCDAssign(order.Price, BCDFromDouble16_5(95.0 + double(next % 10)));
        COleOrder* orderObject = COleOrder::NewWith(order);
        LONGLONG ordNum = 0;
        Clock::time_point start = Clock::now();
        const bool partOk = kavel->InsertPart(partObject) == S_OK;
        partSeconds += Seconds(start);
        start = Clock::now();
        const bool orderOk = partOk && kavel->InsertOrder(orderObject, &ordNum) == S_OK;
        orderSeconds += Seconds(start);
        partObject->Release();
        orderObject->Release();
        if (!orderOk)
        {
            const std::string error =
                std::string(partOk ? "InsertOrder " : "InsertPart ") + code + ": " + kavel->m_holder.m_lastError;
            state.SkipWithError(error.c_str());
            break;
        }
    }
    if (state.iterations() > 0)
    {
        state.counters["part_us"] = partSeconds / double(state.iterations()) * 1e6;
        state.counters["order_us"] = orderSeconds / double(state.iterations()) * 1e6;
    }
}
BENCHMARK(BM_InsertNoCache)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The lines of BM_ReplayLines' file (--replay-lines=N).
size_t g_replayLines = 1000000;
// The cycles between a BeginTrans and a Rollback line in that file: 10
// lines each.
constexpr size_t kReplayInTurn = 4;

// Serialize of a journal of about g_replayLines lines, made once in the
// session's folder and removed after: transactions of 4 cycles, each rolled
// back by its own Rollback line, so that the book stays as it was and what
// the replay's memory can grow with is the file alone. One iteration.
void BM_ReplayLines(benchmark::State& state)
{
    Session& s = GetSession();
    const std::string path = s.File("replayed-lines.xplog");
    const size_t cycles = std::max<size_t>(1, g_replayLines / (2 * kReplayInTurn + 2) * kReplayInTurn);
    const size_t lines = WriteReplayFile(s, path, cycles, kReplayInTurn);
    RunReplay(state, path, lines);
    state.counters["lines"] = double(lines);
    std::remove(path.c_str());
}

void PrintRatio(const std::string& a, const std::string& b)
{
    auto ia = g_perUnit.find(a);
    auto ib = g_perUnit.find(b);
    if (ia == g_perUnit.end() || ib == g_perUnit.end() || ib->second <= 0)
        return;
    std::printf("%-28s %8.1f us   %-22s %8.1f us   ratio %.3f\n", a.c_str(), ia->second * 1e6, b.c_str(),
                ib->second * 1e6, ia->second / ib->second);
}

} // namespace

int main(int argc, char** argv)
{
    // Our own flag goes before Google Benchmark sees the arguments.
    g_size = q9bench::TakeMarketSize(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--replay-lines=", 15) == 0)
        {
            g_replayLines = std::strtoull(argv[i] + 15, nullptr, 10);
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    benchmark::RegisterBenchmark(("BM_ReplayLines/lines:" + std::to_string(g_replayLines)).c_str(), BM_ReplayLines)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("Trading cycle through the main interface against the holder's own cycle:\n");
    for (const char* kind : {"/futures", "/option"})
    {
        PrintRatio(std::string("EarlyBound") + kind, std::string("Holder") + kind);
        PrintRatio(std::string("LateBound") + kind, std::string("Holder") + kind);
    }
    std::printf("The same, the roads in turn:\n");
    for (const char* kind : {"/futures", "/option"})
    {
        PrintRatio(std::string("InTurn/EarlyBound") + kind, std::string("InTurn/Holder") + kind);
        PrintRatio(std::string("InTurn/LateBound") + kind, std::string("InTurn/Holder") + kind);
    }
    std::printf("The roads in turn without the journal:\n");
    for (const char* kind : {"/futures", "/option"})
        PrintRatio(std::string("NoJournal/EarlyBound") + kind, std::string("NoJournal/Holder") + kind);
    g_noCacheSession.reset();
    g_session.reset();
    return 0;
}
