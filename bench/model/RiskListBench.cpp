// Risk arrays on the GO engine's hot path: reading values and copying whole
// arrays (both carry their profiling timer).
#include <benchmark/benchmark.h>

#include "model/Risk.h"

namespace
{

CRiskList MakeArray(uint8_t n)
{
    CRiskList list;
    list.SetCount(nullptr, 1, RISK_TYPE_RISK, n);
    for (int i = 0; i < n; ++i)
        list.PutRisk(nullptr, static_cast<uint8_t>(i), i * 0.5);
    return list;
}

void BM_RiskListGetRisk(benchmark::State& state)
{
    const CRiskList list = MakeArray(255);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < 255; ++i)
            sum += list.GetRisk(static_cast<uint8_t>(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 255);
}
BENCHMARK(BM_RiskListGetRisk);

void BM_RiskListCopy(benchmark::State& state)
{
    const CRiskList list = MakeArray(static_cast<uint8_t>(state.range(0)));
    CRiskList copy;
    for (auto _ : state)
    {
        copy = list;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_RiskListCopy)->Arg(40)->Arg(255);

} // namespace

BENCHMARK_MAIN();
