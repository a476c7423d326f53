// Cost of the measurements that sit on hot paths: one OnlineTimerGuard (two
// counter readings), the performance counter itself (through the timer and
// directly, next to the CLOCK_MONOTONIC read it replaces) and a log statement
// after its first execution.
#include <benchmark/benchmark.h>
#include <time.h>

#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "platform/q9sys/Q9Log.h"
#include "platform/win32/Win32Time.h"

static void BM_OnlineTimerGuard(benchmark::State& state)
{
    static OnlineTimer t("bench::guard");
    for (auto _ : state)
    {
        OnlineTimerGuard g(t);
        benchmark::DoNotOptimize(&t);
    }
}
BENCHMARK(BM_OnlineTimerGuard);

static void BM_CounterRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OnlineTimer::ReadCounter());
}
BENCHMARK(BM_CounterRead);

static void BM_QueryPerformanceCounter(benchmark::State& state)
{
    LARGE_INTEGER v;
    for (auto _ : state)
    {
        QueryPerformanceCounter(&v);
        benchmark::DoNotOptimize(v.QuadPart);
    }
}
BENCHMARK(BM_QueryPerformanceCounter);

static void BM_ClockGettimeMonotonic(benchmark::State& state)
{
    struct timespec ts;
    for (auto _ : state)
    {
        clock_gettime(CLOCK_MONOTONIC, &ts);
        benchmark::DoNotOptimize(ts);
    }
}
BENCHMARK(BM_ClockGettimeMonotonic);

static void BM_DisabledLogStatement(benchmark::State& state)
{
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ZERO);
    int i = 0;
    for (auto _ : state)
    {
        TQ4_LOG_INFO("row %d", ++i);
        benchmark::ClobberMemory();
    }
    Q9LogTestReset();
}
BENCHMARK(BM_DisabledLogStatement);

BENCHMARK_MAIN();
