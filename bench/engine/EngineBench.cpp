// Speed of the GO engine on in-memory sets, against a reference loop that
// calls the same value kernels (with their timers) over the same scenarios
// without the interfaces and the stage algebra, and, for the futures cases,
// against a bare inlined loop that computes the same scenario values from
// plain numbers (no interfaces, no kernels, no timers); and the option price
// alone. The ratios are printed after the runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/OnlineTimer.h"
#include "bench/support/Median.h"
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
                    o.TPrice[i] = IntrinsicValue(kOptionCall, p, 101) + 0.1 * (k + 1);
                    o.ERisk[i] = 0.05 * (k + 1);
                }
                for (unsigned j = 0; j < m; ++j)
                {
                    double p = instr.GetSubPointPrice(j);
                    o.SubTPrice[j] = IntrinsicValue(kOptionCall, p, 101) + 0.1 * (k + 1);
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

// ---- Option pricing against a textbook Black-76 ------------------------------

// One price to compute: an option of a smile at an underlying price on a
// volatility curve, MinStep 0.01.
struct PriceCase
{
    int type;
    double strike;
    double sqrtT;
    const SSmile* smile;
    double volMult;
    double point;
};

// Set 0, near the money: strike 100, sqrtT 0.3, a smile with every term,
// multiplier 1.1, a call and a put at each underlying price from 90 to 110
// by 0.5. Set 1, the scenarios the pre-calculation prices on the generated
// market of bench_calc: 40 options (calls and puts in turn, strikes 80 to
// 119), sqrtT 0.4, the market's smile, 10 curves with VolatRange 0.5, the
// underlying from 90 to 110 by 0.5.
const SSmile kNearSmile = {0.02, 22, 3, 1.5, 2, 0.7};
const SSmile kMarketSmile = {0, 25, 5, 2, -3, 1};
const double kMinStep = 0.01;

const std::vector<PriceCase>& PriceCases(int set)
{
    static const std::vector<PriceCase> nearTheMoney = [] {
        std::vector<PriceCase> v;
        for (int i = 0; i <= 40; ++i)
            for (int type : {2, 1})
                v.push_back({type, 100, 0.3, &kNearSmile, 1.1, 90 + 0.5 * i});
        return v;
    }();
    static const std::vector<PriceCase> market = [] {
        std::vector<PriceCase> v;
        for (int k = 0; k < 40; ++k)
            for (uint8_t curve = 0; curve < 10; ++curve)
                for (int i = 0; i <= 40; ++i)
                    v.push_back({k % 2 ? 1 : 2, 80.0 + k, 0.4, &kMarketSmile, VolatilityMultiplier(0.5, 10, curve),
                                 90 + 0.5 * i});
        return v;
    }();
    return set == 0 ? nearTheMoney : market;
}

// Black-76 for an option on a futures without discounting as a textbook
// writes it, with the same smile: the log-moneyness taken once, the normal
// distribution from erfc, no floors and no warnings; a put by parity.
double TextbookBlack76(int type, double K, double sqrtT, const SSmile& sm, double volMult, double F)
{
    const double lnKF = std::log(K / F);
    const double x = lnKF / sqrtT - sm.S;
    const double sigma =
        ((1 - std::exp(-sm.C * x * x)) * sm.B + sm.A + std::atan(sm.E * x) * sm.D / sm.E) / 100 * volMult;
    const double s = sigma * sqrtT;
    const double d1 = (0.5 * s * s - lnKF) / s;
    const double d2 = d1 - s;
    const double call = F * 0.5 * std::erfc(-d1 * M_SQRT1_2) - K * 0.5 * std::erfc(-d2 * M_SQRT1_2);
    return type == 2 ? call : call + K - F;
}

double OurPrice(const PriceCase& c)
{
    return TheoreticalPriceEx(OptionTypeOf(c.type), c.strike, c.sqrtT, *c.smile, c.volMult, c.point, kMinStep);
}

double TextbookPrice(const PriceCase& c)
{
    return TextbookBlack76(c.type, c.strike, c.sqrtT, *c.smile, c.volMult, c.point);
}

template <double (*Price)(const PriceCase&)>
void PriceLoop(benchmark::State& state, const char* name)
{
    const std::vector<PriceCase>& cases = PriceCases(int(state.range(0)));
    size_t i = 0;
    Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        double p = Price(cases[i]);
        benchmark::DoNotOptimize(p);
        i = i + 1 == cases.size() ? 0 : i + 1;
    }
    Record(state, name, start);
    state.SetItemsProcessed(state.iterations());
}

// Arg: the set of prices.
void BM_TheoreticalPriceEx(benchmark::State& state)
{
    PriceLoop<OurPrice>(state, "TheoreticalPriceEx");
}

void BM_TextbookBlack76(benchmark::State& state)
{
    PriceLoop<TextbookPrice>(state, "TextbookBlack76");
}

// Both prices side by side under the same load, which on a loaded machine
// changes from one benchmark to the next: each iteration prices a block of
// the set (set 1 a slice of 410 of its prices, the next slice in the next
// iteration) with each formula in turn, the first one alternating, each
// block timed on its own; the ratio is the median of the blocks' ratios.
void BM_PricingAgainstTextbook(benchmark::State& state)
{
    const std::vector<PriceCase>& cases = PriceCases(int(state.range(0)));
    const size_t block = std::min<size_t>(cases.size(), 410);
    size_t from = 0;
    double ours = 0, textbook = 0;
    std::vector<double> ratios;
    bool oursFirst = true;
    auto pass = [&](double (*price)(const PriceCase&)) {
        Clock::time_point t0 = Clock::now();
        for (size_t i = from; i < from + block; ++i)
        {
            double p = price(cases[i]);
            benchmark::DoNotOptimize(p);
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (auto _ : state)
    {
        double o, t;
        if (oursFirst)
        {
            o = pass(OurPrice);
            t = pass(TextbookPrice);
        }
        else
        {
            t = pass(TextbookPrice);
            o = pass(OurPrice);
        }
        ours += o;
        textbook += t;
        ratios.push_back(o / t);
        oursFirst = !oursFirst;
        from = from + 2 * block > cases.size() ? 0 : from + block;
    }
    const double prices = double(state.iterations()) * double(block);
    state.counters["ours_ns"] = ours / prices * 1e9;
    state.counters["textbook_ns"] = textbook / prices * 1e9;
    state.counters["ratio"] = q9bench::Median(ratios);
}

BENCHMARK(BM_CalcGO)->Arg(kFutures)->Arg(kFuturesSub)->Arg(kOption)->ArgName("case");
BENCHMARK(BM_KernelsReference)->Arg(kFutures)->Arg(kFuturesSub)->Arg(kOption)->ArgName("case");
BENCHMARK(BM_BareLoop)->Arg(kFutures)->Arg(kFuturesSub)->ArgName("case");
BENCHMARK(BM_CalcGOWithoutClock)->Arg(kFutures)->Arg(kFuturesSub)->Arg(kOption)->ArgName("case");
BENCHMARK(BM_TheoreticalPriceEx)->Arg(0)->Arg(1)->ArgName("set");
BENCHMARK(BM_TextbookBlack76)->Arg(0)->Arg(1)->ArgName("set");
BENCHMARK(BM_PricingAgainstTextbook)->Arg(0)->Arg(1)->ArgName("set");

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
    for (int set : {0, 1})
        PrintRatio("option pricing against a textbook Black-76", "TheoreticalPriceEx/" + std::to_string(set),
                   "TextbookBlack76/" + std::to_string(set));
    for (int c : {kFutures, kFuturesSub})
    {
        PrintRatio("engine against the bare loop", "CalcGO/" + std::to_string(c), "BareLoop/" + std::to_string(c));
        PrintRatio("engine without its clock reads against the bare loop", "CalcGOWithoutClock/" + std::to_string(c),
                   "BareLoop/" + std::to_string(c));
    }
    return 0;
}
