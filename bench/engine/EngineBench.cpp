// Speed of the GO engine on in-memory sets, against a reference loop that
// calls the same value kernels (with their timers) over the same scenarios
// without the interfaces and the stage algebra, and, for the futures cases,
// against a bare inlined loop that computes the same scenario values from
// plain numbers (no interfaces, no kernels, no timers); and the option price
// alone. The ratios are printed after the runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/OnlineTimer.h"
#include "calc/CalcGO.h"
#include "calc/OptionPricing.h"
#include "tests/calc/InMemoryCalc.h"

namespace
{
enum Case
{
    kFutures,    // (a) futures, 41 points, no sub-points
    kFuturesSub, // (b) the same with 40 sub-points
    kOption,     // (c) option, 10 curves, 41 points, 40 sub-points, 5 levels a side
};

// One client calculation ready to run again and again. The engine adds the
// same change on every run; the values grow, the work stays the same.
struct Setup
{
    CMemInstrument instr;
    CMemPosition oldPos, newPos;
    CMemOrderList sells, buys;
    CIntermediateRisks instrRisks, spread, mcs, total;
    std::vector<CIntermediateRisks> curves;
    std::vector<IRisks*> curvePtrs;
    CMemGO interGO, totalGO;
    SCalcGOJob job{};

    explicit Setup(Case c)
    {
        // A futures at 100 with Limit 5 on a base contract with options,
        // in a spread group and an MCS group.
        instr.CalcFutPrice = 100;
        instr.RealCalcPrice = 100.5;
        instr.Limit = 5;
        instr.PointsNum = 41;
        instr.StepPrice = 10;
        instr.MinStep = 0.01;
        instr.HasOptions = true;
        instr.LowerEdgePrice = 80;
        instr.UpperEdgePrice = 120;
        instr.LoEdgeCoeff = 0.9;
        instr.HiEdgeCoeff = 0.8;
        instr.ShortOptionMinimumCharge = 1.5;
        instr.Lot = 1;
        instr.SpreadAspect = 2;
        instr.CodeMCS = "MCS";
        if (c != kFutures)
        {
            instr.SubRiskOn = true;
            instr.SubRiskStep = 0.5; // 40 sub-points from 90.5 to 110
        }
        if (c == kOption)
        {
            instr.Futures = false;
            instr.OptType = 2;
            instr.Strike = 101;
            instr.VolatNum = 10;
            instr.UseNullVolat = true;
            instr.OptionRisks.resize(10);
            unsigned m = instr.GetSubPointsCount();
            for (unsigned k = 0; k < 10; ++k)
            {
                CMemOptionRisk& o = instr.OptionRisks[k];
                o.SetCount(41);
                o.SetSubPointsCount(m);
                for (unsigned i = 0; i < 41; ++i)
                {
                    double p = instr.GetPointPrice(i);
                    o.TPrice[i] = IntrinsicValue(2, p, 101) + 0.1 * (k + 1);
                    o.ERisk[i] = 0.05 * (k + 1);
                }
                for (unsigned j = 0; j < m; ++j)
                {
                    double p = instr.GetSubPointPrice(j);
                    o.SubTPrice[j] = IntrinsicValue(2, p, 101) + 0.1 * (k + 1);
                    o.ESubRisk[j] = 0.05 * (k + 1);
                }
                o.NULLTPrice = 0.01, o.LoOverTPrice = 0.02, o.HiOverTPrice = 19.5;
            }
            newPos = CMemPosition(-10, 2.5);
            for (int i = 0; i < 5; ++i)
            {
                sells.Orders.push_back({3 + i, uint32_t(i), 2.0 + 0.25 * i});
                buys.Orders.push_back({2 + i, uint32_t(i + 1), 1.0 + 0.25 * i});
            }
        }
        else
            newPos = CMemPosition(3, 100.25);

        curves.resize(instr.GetVolatNum());
        for (CIntermediateRisks& r : curves)
            curvePtrs.push_back(&r);
        job = MakeCalcGOJob(1, &instr, &interGO, &totalGO, &oldPos, &newPos, &sells, &buys, &curvePtrs, &instrRisks,
                            &spread, &mcs, &total);
    }
};

// Per-run times of the benchmarks, for the ratios printed at the end.
std::map<std::string, double> g_perRun;

using Clock = std::chrono::steady_clock;

void Record(benchmark::State& state, const char* name, Clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_perRun[std::string(name) + "/" + std::to_string(state.range(0))] = seconds / double(state.iterations());
}

void BM_CalcGO(benchmark::State& state)
{
    Setup s(Case(state.range(0)));
    CCalcGO engine;
    Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        engine.CalcGO(&s.job);
        benchmark::DoNotOptimize(s.interGO.GO);
        s.interGO.Calls.clear();
        s.totalGO.Calls.clear();
    }
    Record(state, "CalcGO", start);
}

// The reference: the same kernels over the same scenarios, prices and
// option values taken from plain arrays, results added into a plain array.
void BM_KernelsReference(benchmark::State& state)
{
    Setup s(Case(state.range(0)));
    CCalcGO engine;
    engine.SetJob(&s.job);
    s.instrRisks.SetCount(41);

    unsigned n = s.instr.GetPointsNum();
    unsigned m = s.instr.GetSubPointsCount();
    std::vector<double> prices;
    for (unsigned i = 0; i < n; ++i)
        prices.push_back(s.instr.GetPointPrice(i));
    for (unsigned j = 0; j < m; ++j)
        prices.push_back(s.instr.GetSubPointPrice(j));
    double edges[3] = {s.instr.MinStep, s.instr.LowerEdgePrice, s.instr.UpperEdgePrice};
    std::vector<double> out(prices.size() + 3, 0.0);

    struct Values
    {
        std::vector<double> t, e;
    };
    std::vector<Values> curves;
    for (CMemOptionRisk& o : s.instr.OptionRisks)
    {
        Values v;
        v.t = o.TPrice;
        v.t.insert(v.t.end(), o.SubTPrice.begin(), o.SubTPrice.end());
        v.t.insert(v.t.end(), {o.NULLTPrice, o.LoOverTPrice, o.HiOverTPrice});
        v.e = o.ERisk;
        v.e.insert(v.e.end(), o.ESubRisk.begin(), o.ESubRisk.end());
        v.e.insert(v.e.end(), {o.NULLRisk, o.LoOverRisk, o.HiOverRisk});
        curves.push_back(v);
    }

    bool futures = s.instr.Futures;
    Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        engine.BuildOrderLevels();
        if (futures)
        {
            for (size_t i = 0; i < prices.size(); ++i)
                out[i] += engine.CalculateFutRiskDelta(&prices[i], true);
            for (int k = 0; k < 3; ++k)
                out[prices.size() + k] += engine.CalculateFutRiskDelta(&edges[k], false);
        }
        else
        {
            for (Values& v : curves)
                for (size_t i = 0; i < v.t.size(); ++i)
                    out[i] += engine.CalculateOptRiskDelta(&v.t[i], &v.e[i], true);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Record(state, "KernelsReference", start);
}

// The engine with the timers' clock reads replaced by a constant (the
// timers still count every call): what the engine costs beside its clock
// reads, which are two RDTSC per timed call.
BOOL ConstantCounter(LARGE_INTEGER* v)
{
    v->QuadPart = 1;
    return TRUE;
}

void BM_CalcGOWithoutClock(benchmark::State& state)
{
    Setup s(Case(state.range(0)));
    CCalcGO engine;
    OnlineTimer::SetCounterSourceForTest(&ConstantCounter, nullptr);
    {
        OnlineTimer read("bench::constant clock"); // reads the frequency of the source set
    }
    Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        engine.CalcGO(&s.job);
        benchmark::DoNotOptimize(s.interGO.GO);
        s.interGO.Calls.clear();
        s.totalGO.Calls.clear();
    }
    Record(state, "CalcGOWithoutClock", start);
    OnlineTimer::SetCounterSourceForTest(nullptr, nullptr);
    OnlineTimer read("bench::performance counter"); // back to the raw counter
}

// The futures cases as a bare inlined loop: the change of value of the
// job's position at every point and sub-point (bounded) and at the three
// scenarios of a base contract with options (MinStep, the lower and the
// upper edge price, unbounded), added into a plain array, from numbers taken
// out of the job beforehand. The job has no orders and no old position, so
// this is every value the engine's futures pass computes.
void BM_BareLoop(benchmark::State& state)
{
    Setup s(Case(state.range(0)));
    unsigned n = s.instr.GetPointsNum();
    unsigned m = s.instr.GetSubPointsCount();
    std::vector<double> prices;
    for (unsigned i = 0; i < n; ++i)
        prices.push_back(s.instr.GetPointPrice(i));
    for (unsigned j = 0; j < m; ++j)
        prices.push_back(s.instr.GetSubPointPrice(j));
    const double edges[3] = {s.instr.MinStep, s.instr.LowerEdgePrice, s.instr.UpperEdgePrice};
    std::vector<double> out(prices.size() + 3, 0.0);

    // A long position valued from the less favourable of its price and
    // RealCalcPrice (the job's NoFutDiscount is set).
    const double q = s.newPos.Quantity;
    const double basis = std::max(s.newPos.WAPrice, s.instr.RealCalcPrice);
    const double sp = s.instr.StepPrice;
    const double floor = -2.0 * s.instr.Limit;
    Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        for (size_t i = 0; i < prices.size(); ++i)
        {
            double v = prices[i] - basis;
            out[i] += (v > floor ? v : floor) * sp * q;
        }
        for (int k = 0; k < 3; ++k)
            out[prices.size() + k] += (edges[k] - basis) * sp * q;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Record(state, "BareLoop", start);
}

void BM_TheoreticalPriceEx(benchmark::State& state)
{
    double point = 90;
    for (auto _ : state)
    {
        double p = TheoreticalPriceEx(2, 100, 0.3, 0.02, 22, 3, 1.5, 2, 0.7, 1.1, point, 0.01);
        benchmark::DoNotOptimize(p);
        point = point < 110 ? point + 0.5 : 90;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CalcGO)->Arg(kFutures)->Arg(kFuturesSub)->Arg(kOption)->ArgName("case");
BENCHMARK(BM_KernelsReference)->Arg(kFutures)->Arg(kFuturesSub)->Arg(kOption)->ArgName("case");
BENCHMARK(BM_BareLoop)->Arg(kFutures)->Arg(kFuturesSub)->ArgName("case");
BENCHMARK(BM_CalcGOWithoutClock)->Arg(kFutures)->Arg(kFuturesSub)->Arg(kOption)->ArgName("case");
BENCHMARK(BM_TheoreticalPriceEx);

void PrintRatio(const char* what, const std::string& a, const std::string& b)
{
    auto ia = g_perRun.find(a);
    auto ib = g_perRun.find(b);
    if (ia == g_perRun.end() || ib == g_perRun.end() || ib->second <= 0)
        return;
    std::printf("%s: %s / %s = %.2f\n", what, a.c_str(), b.c_str(), ia->second / ib->second);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (int c : {kFutures, kFuturesSub, kOption})
        PrintRatio("engine against the reference loop", "CalcGO/" + std::to_string(c),
                   "KernelsReference/" + std::to_string(c));
    for (int c : {kFutures, kFuturesSub})
    {
        PrintRatio("engine against the bare loop", "CalcGO/" + std::to_string(c), "BareLoop/" + std::to_string(c));
        PrintRatio("engine without its clock reads against the bare loop", "CalcGOWithoutClock/" + std::to_string(c),
                   "BareLoop/" + std::to_string(c));
    }
    return 0;
}
