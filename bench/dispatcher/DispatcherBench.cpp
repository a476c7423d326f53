// Speed of the dispatcher as a caller drives it, through the holder, on a
// generated market built through the holder: 10 base contracts, each with 3
// futures and 40 options on one virtual futures (10 volatility curves, 41
// price points, 40 sub-points), 10^4 clients in 100 firms, each client with
// one futures and one option position, pre-calculated with PreCalcBCAll.
//
//  - BM_TradingCycle: what a caller runs per order, BeginTrans, InsertOrder,
//    CalcGO of that client and instrument, Commit; for a futures and for an
//    option, the client changing from cycle to cycle (orders pile up).
//  - BM_FastCalcBCAllHolder: the whole book recalculated through the holder.
//  - BM_ClientCalc: one client's calculation through the holder (view load,
//    target rows, calc-orders, engine, saves) beside BM_ClientCalcInMemory,
//    the same job on the in-memory engine, in the same run; and
//    BM_ClientCalcInTurn, the two in turn in blocks, with the median of the
//    blocks' ratios.
//  - BM_Guarded: an empty guarded call, with and without the floating-point
//    guard; BM_GuardCost the same side by side in one loop, with the trap
//    mask switch alone that any arming per call costs.
// The ratios are printed after the runs.
//
// --market=small builds 2 base contracts with 8 options each and 100
// clients in 10 firms, for the smoke run of the test suite.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/BCD.h"
#include "bench/support/HolderMarket.h"
#include "bench/support/Median.h"
#include "bench/support/MemInstrumentView.h"
#include "bench/support/TempFolder.h"
#include "calc/CalcGO.h"
#include "calc/ExtraRisk.h"
#include "calc/Instrument.h"
#include "dispatcher/GoDispHolder.h"
#include "model/Model.h"
#include "tests/calc/InMemoryCalc.h"

namespace
{

using q9bench::MarketClient;

q9bench::MarketSize g_size = q9bench::kFullMarket;

// The dispatcher on an in-memory database, created from an ini file of its
// own folder, and the market written into it through the holder.
class Market
{
public:
    Market()
    {
        std::string templ = q9bench::TempFolder() + "/q9dispbench_XXXXXX";
        m_dir = mkdtemp(templ.data());
        std::ofstream(m_dir + "/log.ini") << "level=2\n";
        std::ofstream(m_dir + "/go.ini") << "[log]\nmainlog=" << m_dir << "/log.ini\n";
        if (!holder.CreateDispatcher((m_dir + "/go.ini").c_str()))
            q9bench::Fail("CreateDispatcher", holder.m_lastError);
        clients = q9bench::HolderMarketBuilder(holder, g_size).Build();
    }
    ~Market()
    {
        holder.ReleaseDispatcher();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    CGoDispHolder holder;
    std::vector<MarketClient> clients;

private:
    std::string m_dir;
};

std::unique_ptr<Market> g_market;

Market& GetMarket()
{
    if (!g_market)
        g_market = std::make_unique<Market>();
    return *g_market;
}

// Per-iteration times of the runs, for the ratios printed at the end: the
// median over the repetitions (--benchmark_repetitions), which run as many
// iterations as the last run; the shorter runs that choose that number are
// left out.
std::map<std::string, std::vector<std::pair<int64_t, double>>> g_perUnit;

void Record(const std::string& name, benchmark::State& state, double seconds)
{
    if (state.iterations() > 0)
        g_perUnit[name].emplace_back(int64_t(state.iterations()), seconds / double(state.iterations()));
}

// The median of the runs of the last run's length, and how many there were.
std::pair<double, size_t> MedianOfRepetitions(const std::vector<std::pair<int64_t, double>>& runs)
{
    std::vector<double> v;
    for (const auto& [iterations, perUnit] : runs)
        if (iterations == runs.back().first)
            v.push_back(perUnit);
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, n};
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The client of the calculation benchmarks, which run before the trading
// cycles: its positions and no orders, through the holder and in memory
// alike.
const MarketClient& CalcClient(bool option)
{
    Market& m = GetMarket();
    return m.clients[option ? 1 : 0];
}

// Arg 0: futures, 1: option. The same calculation again and again: no
// change in between, so the old position is the one the dispatcher counted
// last, the same as the new one, and the change counted is zero (the
// in-memory job below values the same zero change).
void BM_ClientCalc(benchmark::State& state)
{
    const bool option = state.range(0) != 0;
    CGoDispHolder& h = GetMarket().holder;
    const MarketClient& c = CalcClient(option);
    const std::string& instr = option ? c.option : c.futures;
    double seconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        const bool ok = h.CalcGO(c.code.c_str(), instr.c_str());
        seconds += Seconds(start);
        if (!ok)
        {
            state.SkipWithError(h.m_lastError.c_str());
            break;
        }
    }
    Record(option ? "ClientCalc/option" : "ClientCalc/futures", state, seconds);
}
BENCHMARK(BM_ClientCalc)->ArgName("option")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same job on the in-memory engine: the view's values copied into an
// in-memory instrument, the stored position as the new one and as the old
// one (as the dispatcher takes it on a repeated calculation), in-memory risk
// sets and results.
class CInMemoryJob
{
public:
    explicit CInMemoryJob(bool option)
    {
        Market& m = GetMarket();
        const MarketClient& c = CalcClient(option);
        const std::string& instr = option ? c.option : c.futures;
        ITblFactory* f = m.holder.m_disp->GetFactory();
        {
            FloatExceptionGuard guard;
            CInstrument view(f);
            view.Load(instr);
            q9bench::CopyViewValues(view, m_mem);
            m_mem.VolatNum = option ? view.GetVolatNum() : 0;
            m_mem.Strike = option ? view.GetStrike() : 0;
            m_mem.OptionRisks.resize(m_mem.VolatNum);
            for (uint8_t k = 0; k < m_mem.VolatNum; ++k)
                CalcExtraRisk(&view, &m_mem.OptionRisks[k], k);

            CPosition stored(f);
            stored.SetCode(c.code);
            stored.SetInstr(instr);
            stored.Get(IDXPosition_Code_Instr);
            m_newPos = CMemPosition(stored.GetQuantity(), stored.GetWAPrice());
            m_oldPos = m_newPos;
        }
        m_curves.resize(m_mem.VolatNum);
        for (auto& curve : m_curves)
            m_curvePtrs.push_back(&curve);
        m_job = MakeCalcGOJob(c.noFutDiscount, &m_mem, &m_interGO, &m_totalGO, &m_oldPos, &m_newPos, &m_sells, &m_buys,
                              &m_curvePtrs, &m_instrRisks, &m_spread, &m_mcs, &m_total);
    }
    CInMemoryJob(const CInMemoryJob&) = delete;
    CInMemoryJob& operator=(const CInMemoryJob&) = delete;

    // One calculation as the benchmark times it: the engine built and run.
    void Run()
    {
        CCalcGO engine;
        engine.CalcGO(&m_job);
    }
    // What a run leaves that the next must not find.
    void Tidy()
    {
        m_interGO.Calls.clear();
        m_totalGO.Calls.clear();
    }

private:
    CMemInstrument m_mem;
    CMemPosition m_oldPos;
    CMemPosition m_newPos;
    CMemOrderList m_sells, m_buys;
    CIntermediateRisks m_instrRisks, m_spread, m_mcs, m_total;
    std::vector<CIntermediateRisks> m_curves;
    std::vector<IRisks*> m_curvePtrs;
    CMemGO m_interGO, m_totalGO;
    SCalcGOJob m_job{};
};

void BM_ClientCalcInMemory(benchmark::State& state)
{
    const bool option = state.range(0) != 0;
    CInMemoryJob job(option);
    double seconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        job.Run();
        seconds += Seconds(start);
        job.Tidy();
    }
    Record(option ? "ClientCalcInMemory/option" : "ClientCalcInMemory/futures", state, seconds);
}
BENCHMARK(BM_ClientCalcInMemory)->ArgName("option")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The medians of BM_ClientCalcInTurn's per-block ratios, by its argument, for
// the lines printed at the end.
std::map<bool, double> g_inTurnRatio;

// BM_ClientCalc and BM_ClientCalcInMemory in turn, under the same load: in
// every iteration a block of calculations through the holder and a block of
// the same job in memory, each calculation timed on its own as those two
// benchmarks time it, the block that goes first changing from iteration to
// iteration. The counters are the times per calculation over the whole run
// and the median of the blocks' ratios (a block the machine's load
// stretched is an outlier there, where it would weigh on a sum).
void BM_ClientCalcInTurn(benchmark::State& state)
{
    const bool option = state.range(0) != 0;
    CGoDispHolder& h = GetMarket().holder;
    const MarketClient& c = CalcClient(option);
    const std::string& instr = option ? c.option : c.futures;
    CInMemoryJob job(option);
    const int block = option ? 10 : 50;
    double stored = 0, memory = 0;
    std::vector<double> ratios;
    bool storedFirst = true;
    auto storedBlock = [&]() {
        double seconds = 0;
        for (int i = 0; i < block; ++i)
        {
            const Clock::time_point start = Clock::now();
            const bool ok = h.CalcGO(c.code.c_str(), instr.c_str());
            seconds += Seconds(start);
            if (!ok)
                return -1.0;
        }
        return seconds;
    };
    auto memoryBlock = [&]() {
        double seconds = 0;
        for (int i = 0; i < block; ++i)
        {
            const Clock::time_point start = Clock::now();
            job.Run();
            seconds += Seconds(start);
            job.Tidy();
        }
        return seconds;
    };
    for (auto _ : state)
    {
        double s, m;
        if (storedFirst)
        {
            s = storedBlock();
            m = memoryBlock();
        }
        else
        {
            m = memoryBlock();
            s = storedBlock();
        }
        if (s < 0)
        {
            state.SkipWithError(h.m_lastError.c_str());
            break;
        }
        stored += s;
        memory += m;
        ratios.push_back(s / m);
        storedFirst = !storedFirst;
    }
    const double calls = double(state.iterations()) * block;
    const double ratio = q9bench::Median(ratios);
    state.counters["stored_us"] = calls > 0 ? stored / calls * 1e6 : 0;
    state.counters["memory_us"] = calls > 0 ? memory / calls * 1e6 : 0;
    state.counters["ratio"] = ratio;
    g_inTurnRatio[option] = ratio;
}
BENCHMARK(BM_ClientCalcInTurn)->ArgName("option")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg 0: futures, 1: option.
void BM_TradingCycle(benchmark::State& state)
{
    const bool option = state.range(0) != 0;
    Market& m = GetMarket();
    CGoDispHolder& h = m.holder;
    size_t i = 0;
    double seconds = 0;
    for (auto _ : state)
    {
        const MarketClient& c = m.clients[i % m.clients.size()];
        const std::string& instr = option ? c.option : c.futures;
        SOrderStruct order;
        SetTextField(order.Client, c.code);
        SetTextField(order.Instr, instr);
        order.Direction = uint8_t(1 + i % 2);
        order.Quantity = 1 + int32_t(i % 3);
        const double price = option ? 1.0 + double(i % 8) * 0.25 : 95.0 + double(i % 10);
        BCDAssign(order.Price, BCDFromDouble16_5(price));
        ++i;

        const Clock::time_point start = Clock::now();
        const bool ok =
            h.BeginTrans() && h.InsertOrder(&order) && h.CalcGO(c.code.c_str(), instr.c_str()) && h.Commit();
        seconds += Seconds(start);
        if (!ok)
        {
            state.SkipWithError(h.m_lastError.c_str());
            break;
        }
    }
    Record(option ? "TradingCycle/option" : "TradingCycle/futures", state, seconds);
}
BENCHMARK(BM_TradingCycle)->ArgName("option")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole book recalculated through the holder, as a caller asks for it:
// one call that wipes every point and GO row and recalculates every stored
// position (with no transaction open, the call keeps what it wiped until it
// ends, so that a failure could give it back).
void BM_FastCalcBCAllHolder(benchmark::State& state)
{
    CGoDispHolder& h = GetMarket().holder;
    for (auto _ : state)
        if (!h.FastCalcBCAll())
        {
            state.SkipWithError(h.m_lastError.c_str());
            break;
        }
}
BENCHMARK(BM_FastCalcBCAllHolder)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 1: an empty call under the floating-point guard; 0: without it.
void BM_Guarded(benchmark::State& state)
{
    const bool guard = state.range(0) != 0;
    CGoDispHolder& h = GetMarket().holder;
    for (auto _ : state)
    {
        bool ok = guard ? h.GuardedFloat(false, [](COleGoDisp&) { return true; })
                        : h.Guarded(false, [](COleGoDisp&) { return true; });
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_Guarded)->ArgName("guard")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

#if defined(__x86_64__)
// What arming the unit costs by itself on this machine: the SSE unit's
// control word read, division by zero and overflow unmasked, the word put
// back, as a guarded call must.
inline void TrapMaskSwitch()
{
    uint32_t mx;
    __asm__ __volatile__("stmxcsr %0" : "=m"(mx));
    uint32_t armed = mx & ~(uint32_t(FloatExceptionGuard::kTraps) << 7);
    __asm__ __volatile__("ldmxcsr %0" : : "m"(armed));
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mx));
}
#else
inline void TrapMaskSwitch()
{
    const int saved = fegetexcept();
    feenableexcept(FloatExceptionGuard::kTraps);
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(saved);
}
#endif

// The guard's cost side by side under the same load: in every iteration a
// block of empty calls without the guard, one with it, and one of the trap
// mask switch alone, each timed on its own; the counters are the medians
// over the iterations, per call (a block the machine's load stretched is an
// outlier there, where it would weigh on a sum).
void BM_GuardCost(benchmark::State& state)
{
    constexpr int kBlock = 1000;
    CGoDispHolder& h = GetMarket().holder;
    std::vector<double> plain, guarded, extra, maskSwitch;
    auto perCall = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::nano>(to - from).count() / kBlock;
    };
    for (auto _ : state)
    {
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i)
        {
            bool ok = h.Guarded(false, [](COleGoDisp&) { return true; });
            benchmark::DoNotOptimize(ok);
        }
        Clock::time_point t1 = Clock::now();
        for (int i = 0; i < kBlock; ++i)
        {
            bool ok = h.GuardedFloat(false, [](COleGoDisp&) { return true; });
            benchmark::DoNotOptimize(ok);
        }
        Clock::time_point t2 = Clock::now();
        for (int i = 0; i < kBlock; ++i)
            TrapMaskSwitch();
        Clock::time_point t3 = Clock::now();
        plain.push_back(perCall(t0, t1));
        guarded.push_back(perCall(t1, t2));
        extra.push_back(guarded.back() - plain.back());
        maskSwitch.push_back(perCall(t2, t3));
    }
    state.counters["unguarded_ns"] = q9bench::Median(plain);
    state.counters["guarded_ns"] = q9bench::Median(guarded);
    state.counters["extra_ns"] = q9bench::Median(extra);
    state.counters["mask_switch_ns"] = q9bench::Median(maskSwitch);
}
BENCHMARK(BM_GuardCost)->Unit(benchmark::kMicrosecond);

void PrintRatio(const char* what, const std::string& a, const std::string& b)
{
    auto ia = g_perUnit.find(a);
    auto ib = g_perUnit.find(b);
    if (ia == g_perUnit.end() || ib == g_perUnit.end() || ia->second.empty() || ib->second.empty())
        return;
    const auto [ma, na] = MedianOfRepetitions(ia->second);
    const auto [mb, nb] = MedianOfRepetitions(ib->second);
    if (mb <= 0)
        return;
    std::printf("%s: %s / %s = %.2f (medians of %zu and %zu runs)\n", what, a.c_str(), b.c_str(), ma / mb, na, nb);
}

} // namespace

int main(int argc, char** argv)
{
    // Our own flag goes before Google Benchmark sees the arguments.
    g_size = q9bench::TakeMarketSize(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PrintRatio("client calculation of a futures, through the holder against in memory", "ClientCalc/futures",
               "ClientCalcInMemory/futures");
    PrintRatio("client calculation of an option, through the holder against in memory", "ClientCalc/option",
               "ClientCalcInMemory/option");
    for (const auto& [option, ratio] : g_inTurnRatio)
        std::printf("client calculation of %s, through the holder against in memory, in turn: median of the blocks' "
                    "ratios = %.2f\n",
                    option ? "an option" : "a futures", ratio);
    g_market.reset();
    return 0;
}
