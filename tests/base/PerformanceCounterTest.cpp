// The performance counter behind OnlineTimer: nanoseconds at 10^9 ticks a
// second, never decreasing, running at CLOCK_MONOTONIC's rate.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/win32/Win32Time.h"

namespace
{

uint64_t Counter()
{
    LARGE_INTEGER v;
    v.QuadPart = -1;
    EXPECT_TRUE(QueryPerformanceCounter(&v));
    return static_cast<uint64_t>(v.QuadPart);
}

uint64_t MonotonicNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Counts the readings of `reads` successive reads that are below the one
// before; returns the first and last reading.
int CountBackwardSteps(int reads, uint64_t* first, uint64_t* last)
{
    int back = 0;
    uint64_t prev = Counter();
    *first = prev;
    for (int i = 0; i < reads; ++i)
    {
        uint64_t now = Counter();
        if (now < prev)
            ++back;
        prev = now;
    }
    *last = prev;
    return back;
}

} // namespace

TEST(PerformanceCounter, FrequencyIsOneGigahertz)
{
    LARGE_INTEGER f;
    f.QuadPart = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1000000000);
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

TEST(PerformanceCounter, NullArgumentIsRefused)
{
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(PerformanceCounter, ReadingsNeverDecreaseAndAdvance)
{
    uint64_t first = 0, last = 0;
    EXPECT_EQ(CountBackwardSteps(1000000, &first, &last), 0);
    EXPECT_GT(first, 0u);
    // A million reads take well over a microsecond.
    EXPECT_GT(last, first);
}

TEST(PerformanceCounter, EachThreadsReadingsNeverDecrease)
{
    const int kThreads = 4;
    std::vector<int> back(kThreads, -1);
    std::vector<uint64_t> first(kThreads), last(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { back[t] = CountBackwardSteps(200000, &first[t], &last[t]); });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(back[t], 0) << "thread " << t;
        EXPECT_GT(last[t], first[t]) << "thread " << t;
    }
}

// Over a 50 ms sleep the counter advances as much as CLOCK_MONOTONIC does.
// Each counter reading sits between two clock readings, so the counter's
// interval lies between the inner and the outer clock intervals whatever the
// scheduler does; only the 20% tolerance is left for a wrong rate.
TEST(PerformanceCounter, RunsAtTheMonotonicClockRate)
{
    uint64_t a = MonotonicNs();
    uint64_t qa = Counter();
    uint64_t b = MonotonicNs();
    struct timespec pause = {0, 50000000};
    nanosleep(&pause, nullptr);
    uint64_t c = MonotonicNs();
    uint64_t qb = Counter();
    uint64_t d = MonotonicNs();
    ASSERT_GE(qb, qa);
    uint64_t counted = qb - qa;
    uint64_t inner = c - b;
    uint64_t outer = d - a;
    ASSERT_GE(inner, 50000000u);
    EXPECT_GE(counted, inner - inner / 5) << "inner " << inner << " outer " << outer;
    EXPECT_LE(counted, outer + outer / 5) << "inner " << inner << " outer " << outer;
}

TEST(PerformanceCounter, RawCounterRunsAtItsStatedRate)
{
    EXPECT_FALSE(QueryRawCounterFrequency(nullptr));
    LARGE_INTEGER f;
    f.QuadPart = 0;
    if (!QueryRawCounterFrequency(&f))
        GTEST_SKIP() << "no raw counter on this machine";
    ASSERT_GT(f.QuadPart, 0);
    // As for the performance counter: the raw interval, in seconds at the
    // stated rate, lies between the inner and the outer clock intervals (20%
    // tolerance for a wrong rate).
    uint64_t a = MonotonicNs();
    uint64_t ra = ReadRawCounter();
    uint64_t b = MonotonicNs();
    struct timespec pause = {0, 50000000};
    nanosleep(&pause, nullptr);
    uint64_t c = MonotonicNs();
    uint64_t rb = ReadRawCounter();
    uint64_t d = MonotonicNs();
    ASSERT_GT(rb, ra);
    const double counted = double(rb - ra) / double(f.QuadPart) * 1e9;
    const double inner = double(c - b);
    const double outer = double(d - a);
    EXPECT_GE(counted, inner * 0.8) << "inner " << inner << " outer " << outer;
    EXPECT_LE(counted, outer * 1.2) << "inner " << inner << " outer " << outer;
}
