// Speed of the calculation on stored data, on a generated market of 10 base
// contracts, each with 3 futures and 40 options on one virtual futures, 10
// volatility curves, 41 price points and 40 sub-points:
//  - PreCalcBCAll per option and curve, beside the bare pricing of the same
//    scenarios (CalcExtraRisk into an in-memory set) in the same run; every
//    timed run of every repetition (each on a market built anew) is kept,
//    and the spread of their ratios is printed; and that pricing beside a
//    textbook Black-76 (the same smile, erfc) computing the same values, in
//    turn in one loop;
//  - FastCalcBCAll over 10^3, 10^4 and 10^5 client positions spread over the
//    instruments, per position, with the growth of the peak resident memory
//    during the call per position (the peak is reset before the call); and
//    the three sizes in turn, each iteration giving its own ratios of
//    10^4 and 10^5 against 10^3;
//  - one client calculation on stored rows (view load, targets, engine,
//    saves) beside the same job on the in-memory engine, for a futures and
//    for an option position.
// The ratios are printed after the runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/BCD.h"
#include "bench/support/GeneratedMarket.h"
#include "bench/support/Median.h"
#include "bench/support/MemInstrumentView.h"
#include "calc/CalcGO.h"
#include "calc/ExtraRisk.h"
#include "calc/Instrument.h"
#include "calc/OptionPricing.h"
#include "calc/PreCalc.h"
#include "model/Model.h"
#include "storage/DbConnection.h"
#include "storage/Scheme.h"
#include "storage/SchemeDescriptors.h"
#include "storage/TblFactory.h"
#include "tests/calc/InMemoryCalc.h"

namespace
{

using q9bench::Code;
using q9bench::kCurves;
using q9bench::kFuturesPerBC;

constexpr int kBaseContracts = 10;
constexpr int kOptionsPerVF = 40;
constexpr int kOptionCurves = kBaseContracts * kOptionsPerVF * kCurves;

// Scheme "tq4db" on an in-memory database, every table re-created, opened
// through its factory the way the dispatcher opens it.
class Storage
{
public:
    Storage() : m_conn("q9isam64.dll")
    {
        Q9TBLStartup();
        Q9DBStartup();
        Q9DBScheme* raw = nullptr;
        CreateMainScheme(&raw);
        tq4db::CQ9Scheme scheme(raw);
        m_conn.Connect(scheme, "q9dbsqlite64.dll;;:memory:");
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
    ~Storage()
    {
        m_factory.CloseAll();
        m_conn.Disconnect();
        Q9DBCleanup();
        Q9TBLCleanup();
    }
    ITblFactory* Factory() { return &m_factory; }

private:
    tq4tbl::CQ9TblConnection m_conn;
    CTblFactory m_factory;
};

// The generated market; returns the instrument codes (futures, then options).
std::vector<std::string> BuildMarket(ITblFactory* f)
{
    std::vector<std::string> instruments;
    int32_t isin = 0;
    for (int b = 0; b < kBaseContracts; ++b)
    {
        CBaseContract bc(f);
        SBaseContractStruct& r = bc.GetRecord();
        q9bench::FillBaseContract(r, b);
        r.HasOptions = 1;
        bc.Insert();

        for (int k = 0; k < kFuturesPerBC; ++k)
        {
            CFutures fut(f);
            SFuturesStruct& fr = fut.GetRecord();
            q9bench::FillFutures(fr, b, k);
            fr.Isin = ++isin;
            fut.Insert();
            instruments.push_back(fut.GetCodeString());
        }

        CVirtFutures vf(f);
        q9bench::FillVirtFutures(vf.GetRecord(), b);
        vf.Insert();

        for (int k = 0; k < kOptionsPerVF; ++k)
        {
            COption opt(f);
            SOptionStruct& orr = opt.GetRecord();
            q9bench::FillOption(orr, b, k, kOptionsPerVF);
            orr.Isin = ++isin;
            opt.Insert();
            instruments.push_back(opt.GetCodeString());
        }
    }
    return instruments;
}

// Positions spread evenly over the instruments: position k in instrument
// k mod n of client k / n; clients belong to ten firms.
void AddPositions(ITblFactory* f, const std::vector<std::string>& instruments, int count)
{
    const int n = int(instruments.size());
    const int clients = (count + n - 1) / n;
    std::vector<int64_t> firms;
    for (int i = 0; i < 10; ++i)
    {
        CPart firm(f);
        firm.SetCode(Code("FM%02d", i));
        firm.SetFirm(Code("FM%02d", i));
        firm.Insert();
        firm.SetFirmID(firm.GetReplID());
        firm.Update(IDXPart_ID_U);
        firms.push_back(firm.GetReplID());
    }
    std::vector<int64_t> ids;
    for (int c = 0; c < clients; ++c)
    {
        CPart client(f);
        client.SetCode(Code("C%05d", c));
        client.SetFirm(Code("FM%02d", c % 10));
        client.SetFirmID(firms[c % 10]);
        client.SetNoFutDiscount(uint8_t(c % 2));
        client.Insert();
        ids.push_back(client.GetReplID());
    }
    for (int k = 0; k < count; ++k)
    {
        const int c = k / n;
        CPosition pos(f);
        pos.SetCode(Code("C%05d", c));
        pos.SetClientID(ids[c]);
        pos.SetFirmID(firms[c % 10]);
        pos.SetInstr(instruments[k % n]);
        pos.SetQuantity(int32_t((k % 7) - 3 == 0 ? 1 : (k % 7) - 3));
        BCDAssign(pos.GetWAPriceDecimal(), BCDFromDouble16_5(instruments[k % n][0] == 'F' ? 100 : 3));
        pos.Insert();
    }
}

// Per-unit times of the runs, for the ratios printed at the end.
std::map<std::string, double> g_perUnit;
// Per-unit times of every timed run of a benchmark that keeps them all.
std::map<std::string, std::vector<double>> g_everyRun;

// A "Vm...:" line of /proc/self/status in kB (0 when it cannot be read).
uint64_t StatusKB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t len = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, len, field) == 0)
            return std::strtoull(line.c_str() + len, nullptr, 10);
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

void Record(benchmark::State& state, const std::string& name, double seconds, double units)
{
    const double per = seconds / units;
    g_perUnit[name] = per;
    state.counters["us_per_unit"] = per * 1e6;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// PreCalcBCAll on the stored market, per option and curve. The first run
// stores the extra risks (the option-set check computes each curve, the
// pre-calculation again); the timed runs find them stored and recompute and
// rewrite every curve once.
void BM_PreCalcBCAll(benchmark::State& state)
{
    CPreCalc::ResetBaseGOCalculator();
    Storage storage;
    ITblFactory* f = storage.Factory();
    BuildMarket(f);
    CPreCalc::PreCalcBCAll(f);
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        CPreCalc::PreCalcBCAll(f);
        const double run = Seconds(start);
        g_everyRun["PreCalcBCAll"].push_back(run / kOptionCurves);
        seconds += run;
        ++runs;
    }
    Record(state, "PreCalcBCAll", seconds, double(runs) * kOptionCurves);
}
BENCHMARK(BM_PreCalcBCAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The bare pricing of the same scenarios: CalcExtraRisk of every option and
// curve into an in-memory set, the views loaded beforehand, each option's
// curves sharing the parts of their prices that do not depend on the curve
// as the pre-calculation's do.
void BM_CalcExtraRisk(benchmark::State& state)
{
    Storage storage;
    ITblFactory* f = storage.Factory();
    std::vector<std::string> instruments = BuildMarket(f);
    std::vector<std::unique_ptr<CInstrument>> views;
    for (const std::string& code : instruments)
    {
        if (code[0] != 'O')
            continue;
        views.push_back(std::make_unique<CInstrument>(f));
        views.back()->Load(code);
    }
    CMemOptionRisk risk;
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        for (auto& view : views)
        {
            CExtraRiskCurves curves;
            for (int k = 0; k < kCurves; ++k)
                CalcExtraRisk(view.get(), &risk, uint8_t(k), &curves);
        }
        seconds += Seconds(start);
        ++runs;
        benchmark::DoNotOptimize(risk.TPrice.data());
    }
    Record(state, "CalcExtraRisk", seconds, double(runs) * kOptionCurves);
}
BENCHMARK(BM_CalcExtraRisk)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The values CalcExtraRisk computes for one option and curve, as a textbook
// program would: the option read once, at every price the theoretical price
// (the intrinsic value on the null curve) and half the change of the price
// one sub-risk step away from the money, capped and floored at 0, into
// plain arrays; the price on the option's own strike computed once.
struct TextbookExtraRisk
{
    std::vector<double> tPrice, eRisk;

    void Calc(IInstrument* o, uint8_t curve)
    {
        const SSmile sm = ReadSmile(o);
        const int type = o->GetOptType();
        const double strike = o->GetStrike(), sqrtT = o->GetSqrtT();
        const double shifted = type == 2 ? strike + o->GetSubRiskStep() : strike - o->GetSubRiskStep();
        const double cap = o->GetMaxAddRisk() / o->GetStepPrice();
        const double volMult = VolatilityMultiplier(o->GetVolatRange(), o->GetVolatNum(), curve);
        const bool intrinsic = curve == 0 && o->GetUseNullVolat();
        tPrice.clear();
        eRisk.clear();
        auto at = [&](double p) {
            const double price = TextbookBlack76(type, strike, sqrtT, sm, volMult, p);
            tPrice.push_back(intrinsic ? IntrinsicValue(OptionTypeOf(type), p, strike) : price);
            const double r = std::min((price - TextbookBlack76(type, shifted, sqrtT, sm, volMult, p)) * 0.5, cap);
            eRisk.push_back(r < 0 ? 0.0 : r);
        };
        const unsigned n = o->GetPointsNum();
        for (unsigned i = 0; i < n; ++i)
            at(o->GetPointPrice(i));
        if (o->GetSubRisk())
        {
            const unsigned m = o->GetSubPointsCount();
            for (unsigned j = 0; j < m; ++j)
                at(o->GetSubPointPrice(j));
        }
        if (o->GetHasOptions())
        {
            at(o->GetLowerEdgePrice());
            at(o->GetUpperEdgePrice());
            at(o->GetMinStep());
        }
    }
};

// CalcExtraRisk beside the textbook computation of the same values, in turn
// within each iteration (the first one alternating) under the same load,
// each timed on its own: one option's ten curves an iteration, the next
// option in the next. The ratio is the median of the iterations' ratios.
// With shared, the option's curves share the parts of their prices that do
// not depend on the curve (one CExtraRiskCurves for the ten, as the
// pre-calculation and the instrument view compute them); the textbook
// computes every curve in full either way.
void ExtraRiskAgainstTextbook(benchmark::State& state, bool shared)
{
    Storage storage;
    ITblFactory* f = storage.Factory();
    std::vector<std::unique_ptr<CInstrument>> views;
    for (const std::string& code : BuildMarket(f))
    {
        if (code[0] != 'O')
            continue;
        views.push_back(std::make_unique<CInstrument>(f));
        views.back()->Load(code);
    }
    CMemOptionRisk risk;
    TextbookExtraRisk textbook;
    double ours = 0, theirs = 0;
    std::vector<double> ratios;
    size_t next = 0;
    bool oursFirst = true;
    for (auto _ : state)
    {
        CInstrument* view = views[next].get();
        next = (next + 1) % views.size();
        auto runOurs = [&] {
            Clock::time_point t0 = Clock::now();
            CExtraRiskCurves curves;
            for (int k = 0; k < kCurves; ++k)
                CalcExtraRisk(view, &risk, uint8_t(k), shared ? &curves : nullptr);
            benchmark::DoNotOptimize(risk.TPrice.data());
            return Seconds(t0);
        };
        auto runTextbook = [&] {
            Clock::time_point t0 = Clock::now();
            for (int k = 0; k < kCurves; ++k)
                textbook.Calc(view, uint8_t(k));
            benchmark::DoNotOptimize(textbook.eRisk.data());
            return Seconds(t0);
        };
        double o, t;
        if (oursFirst)
        {
            o = runOurs();
            t = runTextbook();
        }
        else
        {
            t = runTextbook();
            o = runOurs();
        }
        oursFirst = !oursFirst;
        ours += o;
        theirs += t;
        ratios.push_back(o / t);
    }
    const double curves = double(state.iterations()) * kCurves;
    state.counters["ours_us"] = ours / curves * 1e6;
    state.counters["textbook_us"] = theirs / curves * 1e6;
    state.counters["ratio"] = q9bench::Median(ratios);
}
void BM_ExtraRiskAgainstTextbook(benchmark::State& state)
{
    ExtraRiskAgainstTextbook(state, false);
}
BENCHMARK(BM_ExtraRiskAgainstTextbook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtraRiskCurvesAgainstTextbook(benchmark::State& state)
{
    ExtraRiskAgainstTextbook(state, true);
}
BENCHMARK(BM_ExtraRiskCurvesAgainstTextbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// FastCalcBCAll over the stored positions after the dispatcher's clearing
// of the points and GO rows, per position.
void BM_FastCalcBCAll(benchmark::State& state)
{
    const int count = int(state.range(0));
    CPreCalc::ResetBaseGOCalculator();
    Storage storage;
    ITblFactory* f = storage.Factory();
    std::vector<std::string> instruments = BuildMarket(f);
    CPreCalc::PreCalcBCAll(f);
    AddPositions(f, instruments, count);
    double seconds = 0;
    int64_t runs = 0;
    double peakKB = 0;
    for (auto _ : state)
    {
        CPreCalc::ClearAllPoints(f);
        CPreCalc::ClearAllClientGOs(f);
        CPositionList positions;
        positions.LoadAll(f);
        const bool peakReset = ResetPeakMemory();
        const uint64_t before = StatusKB("VmRSS:");
        Clock::time_point start = Clock::now();
        CPreCalc::FastCalcBCAll(f, positions);
        seconds += Seconds(start);
        const uint64_t peak = StatusKB("VmHWM:");
        if (peakReset && peak > before)
            peakKB = std::max(peakKB, double(peak - before));
        ++runs;
    }
    Record(state, "FastCalcBCAll/" + std::to_string(count), seconds, double(runs) * count);
    state.counters["peak_kb_per_position"] = peakKB / count;
}
BENCHMARK(BM_FastCalcBCAll)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The medians of BM_FastCalcBCAllInTurn's ratios, printed at the end.
std::map<std::string, double> g_inTurnRatio;

// FastCalcBCAll at the three sizes in turn, on three markets built side by
// side: each iteration runs 10^3 positions ten times, 10^4 and 10^5 once
// each (about 0.2, 0.2 and 2 s of calculation), the size that goes first
// changing from iteration to iteration, and takes the per-position ratios of
// 10^4 and 10^5 against 10^3 within the iteration. The medians of those
// ratios are the flatness to read where a CPU changes its speed from one
// minute to the next: such a change shifts one ratio of many here, where in
// BM_FastCalcBCAll it shifts one size against the others.
void BM_FastCalcBCAllInTurn(benchmark::State& state)
{
    struct Market
    {
        int count;
        int runs;
        std::unique_ptr<Storage> storage;
        std::vector<double> perPosition;
    };
    std::vector<Market> markets;
    for (const auto& [count, runs] : {std::pair{1000, 10}, std::pair{10000, 1}, std::pair{100000, 1}})
    {
        CPreCalc::ResetBaseGOCalculator();
        auto storage = std::make_unique<Storage>();
        ITblFactory* f = storage->Factory();
        std::vector<std::string> instruments = BuildMarket(f);
        CPreCalc::PreCalcBCAll(f);
        AddPositions(f, instruments, count);
        markets.push_back({count, runs, std::move(storage), {}});
    }
    // One size's runs, per position; the clearing and the load of the
    // positions before each run are not timed, as in BM_FastCalcBCAll.
    const auto perPosition = [](Market& m) {
        ITblFactory* f = m.storage->Factory();
        double seconds = 0;
        for (int r = 0; r < m.runs; ++r)
        {
            CPreCalc::ClearAllPoints(f);
            CPreCalc::ClearAllClientGOs(f);
            CPositionList positions;
            positions.LoadAll(f);
            Clock::time_point start = Clock::now();
            CPreCalc::FastCalcBCAll(f, positions);
            seconds += Seconds(start);
        }
        return seconds / (double(m.runs) * m.count);
    };
    std::vector<double> ratio4, ratio5;
    size_t first = 0;
    for (auto _ : state)
    {
        double per[3];
        for (size_t i = 0; i < markets.size(); ++i)
        {
            const size_t k = (first + i) % markets.size();
            per[k] = perPosition(markets[k]);
            markets[k].perPosition.push_back(per[k]);
        }
        first = (first + 1) % markets.size();
        ratio4.push_back(per[1] / per[0]);
        ratio5.push_back(per[2] / per[0]);
    }
    for (const Market& m : markets)
        state.counters["us_" + std::to_string(m.count)] = q9bench::Median(m.perPosition) * 1e6;
    state.counters["ratio_10000"] = g_inTurnRatio["10^4 against 10^3"] = q9bench::Median(ratio4);
    state.counters["ratio_100000"] = g_inTurnRatio["10^5 against 10^3"] = q9bench::Median(ratio5);
}
BENCHMARK(BM_FastCalcBCAllInTurn)->Iterations(7)->Unit(benchmark::kSecond)->UseRealTime();

// The two client positions of the client calculations: position 1, two
// futures F00_1 sold at 100, and position 35, three calls O00_32 sold at 3
// (AddPositions: instrument k mod n of BuildMarket's list, which gives each
// base contract's three futures and then its 40 options; quantity
// (k mod 7) - 3, 1 for 0).
enum ClientCase
{
    kClientFutures,
    kClientOption,
};
int PositionOf(int clientCase)
{
    return clientCase == kClientFutures ? 1 : 35;
}
std::string ClientCaseName(int clientCase)
{
    return clientCase == kClientFutures ? "futures" : "option";
}

// One position of one client, recalculated on the stored rows: the
// participant, the view, the target rows, the calc-orders, the engine and
// the saves.
void BM_ClientCalcStored(benchmark::State& state)
{
    const int clientCase = int(state.range(0));
    CPreCalc::ResetBaseGOCalculator();
    Storage storage;
    ITblFactory* f = storage.Factory();
    std::vector<std::string> instruments = BuildMarket(f);
    CPreCalc::PreCalcBCAll(f);
    AddPositions(f, instruments, int(instruments.size()));
    CPositionList all;
    all.LoadAll(f);
    CPositionList one;
    one.Add(all.At(PositionOf(clientCase)));
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        CPreCalc::FastCalcBCAll(f, one);
        seconds += Seconds(start);
        ++runs;
    }
    Record(state, "ClientCalcStored/" + ClientCaseName(clientCase), seconds, double(runs));
}
BENCHMARK(BM_ClientCalcStored)
    ->Arg(kClientFutures)
    ->Arg(kClientOption)
    ->ArgName("case")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The same job on the in-memory engine: the instrument's values copied into
// in-memory stand-ins, in-memory risk sets and results.
void BM_ClientCalcInMemory(benchmark::State& state)
{
    const int clientCase = int(state.range(0));
    CPreCalc::ResetBaseGOCalculator();
    CMemInstrument mem;
    {
        Storage storage;
        ITblFactory* f = storage.Factory();
        std::vector<std::string> instruments = BuildMarket(f);
        CInstrument view(f);
        view.Load(instruments[PositionOf(clientCase) % instruments.size()]);
        q9bench::CopyViewValues(view, mem);
        mem.VolatNum = view.GetVolatNum();
        mem.Strike = view.GetStrike();
        if (!mem.Futures)
        {
            mem.OptionRisks.resize(mem.VolatNum);
            for (uint8_t k = 0; k < mem.VolatNum; ++k)
                CalcExtraRisk(&view, &mem.OptionRisks[k], k);
        }
    }
    CMemPosition oldPos;
    CMemPosition newPos = clientCase == kClientFutures ? CMemPosition(-2, 100) : CMemPosition(-3, 3);
    CMemOrderList sells, buys;
    CIntermediateRisks instrRisks, spread, mcs, total;
    std::vector<CIntermediateRisks> curves(mem.VolatNum);
    std::vector<IRisks*> curvePtrs;
    for (auto& c : curves)
        curvePtrs.push_back(&c);
    CMemGO interGO, totalGO;
    SCalcGOJob job = MakeCalcGOJob(0, &mem, &interGO, &totalGO, &oldPos, &newPos, &sells, &buys, &curvePtrs,
                                   &instrRisks, &spread, &mcs, &total);
    double seconds = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        CCalcGO engine;
        engine.CalcGO(&job);
        seconds += Seconds(start);
        ++runs;
        interGO.Calls.clear();
        totalGO.Calls.clear();
    }
    Record(state, "ClientCalcInMemory/" + ClientCaseName(clientCase), seconds, double(runs));
}
BENCHMARK(BM_ClientCalcInMemory)
    ->Arg(kClientFutures)
    ->Arg(kClientOption)
    ->ArgName("case")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void PrintRatio(const char* what, const std::string& a, const std::string& b)
{
    auto ia = g_perUnit.find(a);
    auto ib = g_perUnit.find(b);
    if (ia == g_perUnit.end() || ib == g_perUnit.end() || ib->second <= 0)
        return;
    std::printf("%s: %s / %s = %.2f\n", what, a.c_str(), b.c_str(), ia->second / ib->second);
}

// The lowest and highest ratio of every kept run of a against b.
void PrintSpread(const char* what, const std::string& a, const std::string& b)
{
    auto ia = g_everyRun.find(a);
    auto ib = g_perUnit.find(b);
    if (ia == g_everyRun.end() || ia->second.empty() || ib == g_perUnit.end() || ib->second <= 0)
        return;
    auto [lo, hi] = std::minmax_element(ia->second.begin(), ia->second.end());
    std::printf("%s: %s / %s over %zu runs = %.2f .. %.2f\n", what, a.c_str(), b.c_str(), ia->second.size(),
                *lo / ib->second, *hi / ib->second);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PrintSpread("pre-calculation per option and curve against bare pricing", "PreCalcBCAll", "CalcExtraRisk");
    PrintRatio("FastCalcBCAll per position, 10^4 against 10^3", "FastCalcBCAll/10000", "FastCalcBCAll/1000");
    PrintRatio("FastCalcBCAll per position, 10^5 against 10^3", "FastCalcBCAll/100000", "FastCalcBCAll/1000");
    for (const auto& [what, ratio] : g_inTurnRatio)
        std::printf("FastCalcBCAll per position in turn, %s: median of the iterations' ratios = %.2f\n", what.c_str(),
                    ratio);
    PrintRatio("client calculation, stored rows against in memory", "ClientCalcStored/futures",
               "ClientCalcInMemory/futures");
    PrintRatio("client calculation, stored rows against in memory", "ClientCalcStored/option",
               "ClientCalcInMemory/option");
    return 0;
}
