// Speed of the dispatcher as a caller drives it, through the holder, on a
// generated market built through the holder: 10 base contracts, each with 3
// futures and 40 options on one virtual futures (10 volatility curves, 41
// price points, 40 sub-points), 10^4 clients in 100 firms, each client with
// one futures and one option position, pre-calculated with PreCalcBCAll.
//
//  - BM_TradingCycle: what a caller runs per order, BeginTrans, InsertOrder,
//    CalcGO of that client and instrument, Commit; for a futures and for an
//    option, the client changing from cycle to cycle (orders pile up).
//  - BM_ClientCalc: one client's calculation through the holder (view load,
//    target rows, calc-orders, engine, saves) beside BM_ClientCalcInMemory,
//    the same job on the in-memory engine, in the same run.
//  - BM_Guarded: an empty guarded call, with and without the floating-point
//    guard.
// The ratios are printed after the runs.
//
// --market=small builds 2 base contracts with 8 options each and 100
// clients in 10 firms, for the smoke run of the test suite.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/BCD.h"
#include "calc/CalcGO.h"
#include "calc/ExtraRisk.h"
#include "calc/Instrument.h"
#include "dispatcher/GoDispHolder.h"
#include "model/Model.h"
#include "tests/calc/InMemoryCalc.h"

namespace
{

struct MarketSize
{
    int baseContracts;
    int optionsPerVF;
    int firms;
    int clients;
};

constexpr int kFuturesPerBC = 3;
constexpr int kCurves = 10;
constexpr int kPoints = 41;

MarketSize g_size = {10, 40, 100, 10000};

std::string Code(const char* format, int a, int b = 0)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

[[noreturn]] void Fail(const char* what, const CGoDispHolder& holder)
{
    std::fprintf(stderr, "%s failed: %s\n", what, holder.m_lastError.c_str());
    std::exit(1);
}

struct Client
{
    std::string code;
    std::string futures;
    std::string option;
    uint8_t noFutDiscount;
};

// The dispatcher on an in-memory database, created from an ini file of its
// own folder, and the market written into it through the holder.
class Market
{
public:
    Market()
    {
        char templ[] = "/tmp/q9dispbench_XXXXXX";
        m_dir = mkdtemp(templ);
        std::ofstream(m_dir + "/log.ini") << "level=2\n";
        std::ofstream(m_dir + "/go.ini") << "[log]\nmainlog=" << m_dir << "/log.ini\n";
        if (!holder.CreateDispatcher((m_dir + "/go.ini").c_str()))
            Fail("CreateDispatcher", holder);
        Build();
    }
    ~Market()
    {
        holder.ReleaseDispatcher();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    CGoDispHolder holder;
    std::vector<std::string> futures;
    std::vector<std::string> options;
    std::vector<Client> clients;

private:
    void Build()
    {
        Check(holder.BeginTrans(), "BeginTrans");
        for (int b = 0; b < g_size.baseContracts; ++b)
            AddBaseContract(b);
        for (int i = 0; i < g_size.firms; ++i)
        {
            SPartStruct firm;
            SetTextField(firm.Firm, Code("FM%02d", i));
            SetTextField(firm.Code, Code("FM%02d", i));
            Check(holder.InsertPart(&firm), "InsertPart");
        }
        for (int c = 0; c < g_size.clients; ++c)
        {
            Client client{Code("C%05d", c), futures[size_t(c) % futures.size()], options[size_t(c) % options.size()],
                          uint8_t(c % 2)};
            SPartStruct part;
            SetTextField(part.Firm, Code("FM%02d", c % g_size.firms));
            SetTextField(part.Code, client.code);
            part.No_FutDiscount = client.noFutDiscount;
            Check(holder.InsertPart(&part), "InsertPart");
            AddPosition(client.code, client.futures, 1 + c % 3, 100);
            AddPosition(client.code, client.option, (c % 5) - 2 == 0 ? 1 : (c % 5) - 2, 3);
            clients.push_back(client);
        }
        Check(holder.Commit(), "Commit");
        Check(holder.PreCalcBCAll(), "PreCalcBCAll");
        // The pending entries of the inserts are not a change to calculate:
        // the next unit of work, as a caller's would, starts without them.
        Check(holder.BeginTrans(), "BeginTrans");
        Check(holder.Commit(), "Commit");
    }

    void AddBaseContract(int b)
    {
        SBaseContractStruct bc;
        SetTextField(bc.Code, Code("BC%02d", b));
        bc.VolatNum = kCurves;
        bc.PointsNum = kPoints;
        bc.SubRiskStep = 0.5; // 40 sub-points over 90 .. 110
        bc.EdgeCoeff = 0.9;
        bc.ShortOptionMinimumCharge = 0.5;
        Check(holder.InsertBaseContract(&bc), "InsertBaseContract");

        for (int k = 0; k < kFuturesPerBC; ++k)
        {
            SFuturesStruct f;
            SetTextField(f.Code, Code("F%02d_%d", b, k));
            SetTextField(f.CodeBC, Code("BC%02d", b));
            BCDAssign(f.CalcFutPrice, BCDFromDouble16_5(100));
            BCDAssign(f.RealCalcPrice, BCDFromDouble16_5(100.5));
            f.Limit = 5;
            f.SubRisk = 1;
            f.MinStep = 0.01;
            f.MinStepPrice = 0.1;
            f.Lot = 1;
            Check(holder.InsertFutures(&f), "InsertFutures");
            futures.push_back(Code("F%02d_%d", b, k));
        }

        SVirtFuturesStruct vf;
        SetTextField(vf.Code, Code("VF%02d", b));
        SetTextField(vf.CodeRF, Code("F%02d_%d", b, 0));
        vf.VolatRange = 0.5;
        vf.SqrtT = 0.4;
        vf.A = 25;
        vf.B = 5;
        vf.C = 2;
        vf.D = -3;
        vf.E = 1;
        vf.MaxAddRisk = 50;
        Check(holder.InsertVirtFutures(&vf), "InsertVirtFutures");

        for (int k = 0; k < g_size.optionsPerVF; ++k)
        {
            SOptionStruct o;
            SetTextField(o.Code, Code("O%02d_%02d", b, k));
            SetTextField(o.CodeVF, Code("VF%02d", b));
            BCDAssign(o.Strike, BCDFromDouble16_5(80.0 + k * 40.0 / g_size.optionsPerVF));
            o.OptType = uint8_t(k % 2 ? 1 : 2);
            BCDAssign(o.CalcOptPrice, BCDFromDouble16_5(3));
            Check(holder.InsertOption(&o), "InsertOption");
            options.push_back(Code("O%02d_%02d", b, k));
        }
    }

    void AddPosition(const std::string& client, const std::string& instr, int32_t quantity, double price)
    {
        SPositionStruct p;
        SetTextField(p.Code, client);
        SetTextField(p.Instr, instr);
        p.Quantity = quantity;
        BCDAssign(p.WAPrice, BCDFromDouble16_5(price));
        Check(holder.InsertPosition(&p), "InsertPosition");
    }

    void Check(bool ok, const char* what)
    {
        if (!ok)
            Fail(what, holder);
    }

    std::string m_dir;
};

std::unique_ptr<Market> g_market;

Market& GetMarket()
{
    if (!g_market)
        g_market = std::make_unique<Market>();
    return *g_market;
}

// Per-iteration times of the runs, for the ratios printed at the end.
std::map<std::string, double> g_perUnit;

void Record(const std::string& name, benchmark::State& state, double seconds)
{
    if (state.iterations() > 0)
        g_perUnit[name] = seconds / double(state.iterations());
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The client of the calculation benchmarks, which run before the trading
// cycles: its positions and no orders, through the holder and in memory
// alike.
const Client& CalcClient(bool option)
{
    Market& m = GetMarket();
    return m.clients[option ? 1 : 0];
}

// Arg 0: futures, 1: option. The same calculation again and again: no
// pending change, so the old position is empty and the whole position is
// counted each time (the stored points keep growing, as the in-memory sets
// below do).
void BM_ClientCalc(benchmark::State& state)
{
    const bool option = state.range(0) != 0;
    CGoDispHolder& h = GetMarket().holder;
    const Client& c = CalcClient(option);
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
// in-memory instrument, the stored position as the new one, in-memory risk
// sets and results.
void BM_ClientCalcInMemory(benchmark::State& state)
{
    const bool option = state.range(0) != 0;
    Market& m = GetMarket();
    const Client& c = CalcClient(option);
    const std::string& instr = option ? c.option : c.futures;
    ITblFactory* f = &m.holder.m_disp->m_factory;

    CMemInstrument mem;
    CMemPosition oldPos;
    CMemPosition newPos;
    {
        FloatExceptionGuard guard;
        CInstrument view(f);
        view.Load(instr);
        mem.Futures = view.IsFutures();
        mem.CalcFutPrice = view.GetCalcFutPrice();
        mem.RealCalcPrice = view.GetRealCalcPrice();
        mem.Limit = view.GetLimit();
        mem.MinStep = view.GetMinStep();
        mem.StepPrice = view.GetStepPrice();
        mem.Lot = view.GetLot();
        mem.PointsNum = view.GetPointsNum();
        mem.SubRiskOn = view.GetSubRisk();
        mem.SubRiskStep = view.GetSubRiskStep();
        mem.HasOptions = view.GetHasOptions();
        mem.LowerEdgePrice = view.GetLowerEdgePrice();
        mem.UpperEdgePrice = view.GetUpperEdgePrice();
        mem.LoEdgeCoeff = view.GetLoEdgeCoeff();
        mem.HiEdgeCoeff = view.GetHiEdgeCoeff();
        mem.ShortOptionMinimumCharge = view.GetShortOptionMinimumCharge();
        mem.VolatNum = option ? view.GetVolatNum() : 0;
        mem.OptType = view.GetOptType();
        mem.Strike = option ? view.GetStrike() : 0;
        mem.SqrtT = view.GetSqrtT();
        mem.OptionRisks.resize(mem.VolatNum);
        for (uint8_t k = 0; k < mem.VolatNum; ++k)
            CalcExtraRisk(&view, &mem.OptionRisks[k], k);

        CPosition stored(f);
        stored.SetCode(c.code);
        stored.SetInstr(instr);
        stored.Get(IDXPosition_Code_Instr);
        newPos = CMemPosition(stored.GetQuantity(), stored.GetWAPrice());
    }
    CMemOrderList sells, buys;
    CIntermediateRisks instrRisks, spread, mcs, total;
    std::vector<CIntermediateRisks> curves(mem.VolatNum);
    std::vector<IRisks*> curvePtrs;
    for (auto& curve : curves)
        curvePtrs.push_back(&curve);
    CMemGO interGO, totalGO;
    SCalcGOJob job{c.noFutDiscount, 1,     0,          &mem,        &interGO, &totalGO, &oldPos, &newPos,
                   &sells,          &buys, &curvePtrs, &instrRisks, &spread,  &mcs,     &total};
    double seconds = 0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        CCalcGO engine;
        engine.CalcGO(&job);
        seconds += Seconds(start);
        interGO.Calls.clear();
        totalGO.Calls.clear();
    }
    Record(option ? "ClientCalcInMemory/option" : "ClientCalcInMemory/futures", state, seconds);
}
BENCHMARK(BM_ClientCalcInMemory)->ArgName("option")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
        const Client& c = m.clients[i % m.clients.size()];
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

void PrintRatio(const char* what, const std::string& a, const std::string& b)
{
    auto ia = g_perUnit.find(a);
    auto ib = g_perUnit.find(b);
    if (ia == g_perUnit.end() || ib == g_perUnit.end() || ib->second <= 0)
        return;
    std::printf("%s: %s / %s = %.2f\n", what, a.c_str(), b.c_str(), ia->second / ib->second);
}

} // namespace

int main(int argc, char** argv)
{
    // Our own flag goes before Google Benchmark sees the arguments.
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--market=small") == 0)
            g_size = {2, 8, 10, 100};
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PrintRatio("client calculation of a futures, through the holder against in memory", "ClientCalc/futures",
               "ClientCalcInMemory/futures");
    PrintRatio("client calculation of an option, through the holder against in memory", "ClientCalc/option",
               "ClientCalcInMemory/option");
    g_market.reset();
    return 0;
}
