/*
 * Checks OnlineTimer's per-timer accounting of hits, total ticks, the maximum and the hit that set
 * it. The counts are filled by OnlineTimerGuard, by Start/Stop and by OnlineTimerRun, and the
 * dumps print every registered timer in seconds and then start a new period. The fixture calls
 * ResetAllForTest and then installs a fake counter at 1000 ticks a second, so N measured ticks
 * print as N/1000 seconds. The OnlineTimerClock tests skip the fixture and reset on their own to
 * read the real counter.
 */
#include "base/OnlineTimer.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "platform/q9sys/Q9Err.h"

namespace
{

// A counter the test moves by hand; a reading can be made to fail.
uint64_t g_now = 0;
bool g_fail = false;
// Returns FALSE without writing v while g_fail is set, which is how the failed-start test makes
// the timer's first reading fail.
BOOL FakeCounter(LARGE_INTEGER* v)
{
    if (g_fail)
        return FALSE;
    v->QuadPart = static_cast<LONGLONG>(g_now);
    return TRUE;
}
BOOL FakeFrequency(LARGE_INTEGER* v)
{
    // 1000 ticks a second: 1500 ticks dump as 1.500000 seconds.
    v->QuadPart = 1000;
    return TRUE;
}
BOOL ZeroFrequency(LARGE_INTEGER* v)
{
    v->QuadPart = 0;
    return TRUE;
}

class OnlineTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first because it drops any test source (the clock tests read the real
        // 10^9 frequency right after one); in the other order the fake would be lost.
        OnlineTimer::ResetAllForTest();
        OnlineTimer::SetCounterSourceForTest(&FakeCounter, &FakeFrequency);
        g_now = 0;
        g_fail = false;
    }
    void TearDown() override { OnlineTimer::ResetAllForTest(); }

    // The guard reads the counter when built and again when destroyed, so moving g_now in between
    // makes exactly `ticks` elapse for one hit.
    static void Measure(OnlineTimer& t, uint64_t ticks)
    {
        OnlineTimerGuard g(t);
        g_now += ticks;
    }

    // Returns the first captured line that starts with the timer's prefix, or an empty string,
    // which callers use to check that no line was written.
    static std::string LineOf(const LogCapture& log, const std::string& name)
    {
        for (const auto& l : log.lines)
            if (l.text.find("OnlineTimer " + name + ":") == 0)
                return l.text;
        return "";
    }
};

} // namespace

TEST_F(OnlineTimerTest, GuardCountsHitsTotalAndMaximum)
{
    OnlineTimer t("T::guard");
    Measure(t, 5);
    Measure(t, 9);
    Measure(t, 9); // equal to the maximum: the first one stays
    Measure(t, 2);
    EXPECT_EQ(t.Hits(), 4u);
    EXPECT_EQ(t.Total(), 25u);
    EXPECT_EQ(t.Max(), 9u);
    // Hits are numbered from 1: the 9 came at hit 2, and the equal 9 at hit 3 does not replace it.
    EXPECT_EQ(t.HitOfMax(), 2u);
}

TEST_F(OnlineTimerTest, DumpWritesTheLineAndStartsANewPeriod)
{
    LogCapture log;
    OnlineTimer t("T::dump");
    Measure(t, 500);
    Measure(t, 1500);
    OnlineTimer::DumpAll();
    // 500 + 1500 = 2000 ticks at 1000 a second gives a total of 2.0 and a mean of 2.0 / 2 hits =
    // 1.0; the maximum of 1500 ticks is 1.5, at hit 2.
    EXPECT_EQ(LineOf(log, "T::dump"), "OnlineTimer T::dump: TotalTime:2.000000, MeanTime:1.000000, HitCount:2, "
                                      "MaxTime:1.500000, MaxTimeHitCount:2");
    EXPECT_EQ(t.Hits(), 0u);
    EXPECT_EQ(t.Total(), 0u);
    EXPECT_EQ(t.Max(), 0u);
    EXPECT_EQ(t.HitOfMax(), 2u); // kept

    // The next period reports only what was measured in between.
    log.lines.clear();
    // One hit of 250 ticks gives 0.25 seconds everywhere, and MaxTimeHitCount is 1 because hit
    // numbering restarts with the period.
    Measure(t, 250);
    OnlineTimer::DumpAll();
    EXPECT_EQ(LineOf(log, "T::dump"), "OnlineTimer T::dump: TotalTime:0.250000, MeanTime:0.250000, HitCount:1, "
                                      "MaxTime:0.250000, MaxTimeHitCount:1");
}

TEST_F(OnlineTimerTest, TimerNeverHitIsDumpedWithZeros)
{
    LogCapture log;
    OnlineTimer t("T::idle");
    OnlineTimer::DumpAll();
    EXPECT_EQ(LineOf(log, "T::idle"), "OnlineTimer T::idle: TotalTime:0.000000, MeanTime:0.000000, HitCount:0, "
                                      "MaxTime:0.000000, MaxTimeHitCount:0");
}

TEST_F(OnlineTimerTest, DumpStatementIsDecidedOnceForAllTimers)
{
    LogCapture log;
    OnlineTimer a("T::a");
    OnlineTimer b("T::b");
    // The answer from the first DumpAll is kept: the zero answer suppresses both dumps, although
    // the second would have been answered with one.
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ZERO);
    OnlineTimer::DumpAll();
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ONE);
    OnlineTimer::DumpAll();
    EXPECT_TRUE(log.lines.empty());
    // The reset path lets the statement ask again.
    OnlineTimer::ResetAllForTest();
    OnlineTimer::DumpAll();
    EXPECT_FALSE(LineOf(log, "T::a").empty());
    EXPECT_FALSE(LineOf(log, "T::b").empty());
}

TEST_F(OnlineTimerTest, FailedStartReadsOneSoTheWholeCounterIsMeasured)
{
    OnlineTimer t("T::fail");
    // The start reading fails and the stop reading gives 1000; the timer takes 1 as its start, so
    // 1000 - 1 = 999 ticks are recorded.
    g_now = 1000;
    g_fail = true;
    {
        OnlineTimerGuard g(t);
        g_fail = false;
    }
    EXPECT_EQ(t.Total(), 999u);
}

TEST_F(OnlineTimerTest, ZeroFrequencyReportsZeroTimes)
{
    OnlineTimer::SetCounterSourceForTest(&FakeCounter, &ZeroFrequency);
    OnlineTimer t("T::nofreq");
    EXPECT_EQ(OnlineTimer::Frequency(), 0u);
    Measure(t, 10);
    LogCapture log;
    OnlineTimer::DumpAll();
    // Only the times are zero: the hit and the hit of the maximum are still counted.
    EXPECT_EQ(LineOf(log, "T::nofreq"), "OnlineTimer T::nofreq: TotalTime:0.000000, MeanTime:0.000000, HitCount:1, "
                                        "MaxTime:0.000000, MaxTimeHitCount:1");
}

TEST_F(OnlineTimerTest, DestroyedTimerLeavesTheRegistry)
{
    LogCapture log;
    {
        // Destroying the timer removes it from the registry, so the later DumpAll writes no line
        // for it.
        OnlineTimer gone("T::gone");
    }
    OnlineTimer::DumpAll();
    EXPECT_TRUE(LineOf(log, "T::gone").empty());
}

TEST(OnlineTimerClock, PerformanceCounterIsMonotonicAtOneGigahertz)
{
    OnlineTimer::ResetAllForTest();
    OnlineTimer t("T::real");
    EXPECT_EQ(OnlineTimer::Frequency(), 1000000000u);
    uint64_t a = OnlineTimer::ReadCounter();
    uint64_t b = OnlineTimer::ReadCounter();
    EXPECT_GE(b, a);
    EXPECT_GT(a, 1u);
}

TEST(OnlineTimerClock, TimersCountTicksThatTheDumpTurnsIntoSeconds)
{
    OnlineTimer::ResetAllForTest();
    OnlineTimer t("T::ticks");
    LARGE_INTEGER raw;
    // IsRaw is true exactly when the raw counter reports a frequency; TickFrequency is that
    // frequency then, and the performance counter's otherwise.
    EXPECT_EQ(OnlineTimer::IsRaw(), QueryRawCounterFrequency(&raw) != 0);
    EXPECT_EQ(OnlineTimer::TickFrequency(), OnlineTimer::IsRaw() ? uint64_t(raw.QuadPart) : OnlineTimer::Frequency());
    {
        OnlineTimerGuard g(t);
        // A 20 ms sleep; the bounds of 0.016 and 2.0 seconds leave room for a sleep that runs long
        // and for a tick rate that is somewhat off.
        struct timespec pause = {0, 20000000};
        nanosleep(&pause, nullptr);
    }
    const double seconds = double(t.Total()) / double(OnlineTimer::TickFrequency());
    EXPECT_GE(seconds, 0.016);
    EXPECT_LT(seconds, 2.0);

    LogCapture log;
    OnlineTimer::DumpAll();
    std::string line;
    for (const auto& l : log.lines)
        if (l.text.find("OnlineTimer T::ticks:") == 0)
            line = l.text;
    const size_t at = line.find("TotalTime:");
    ASSERT_NE(at, std::string::npos) << line;
    // Skips the 10 characters of "TotalTime:". The printed total must equal ticks divided by
    // TickFrequency, so the dump converts with the tick rate and not with Frequency.
    const double dumped = std::strtod(line.c_str() + at + 10, nullptr);
    EXPECT_NEAR(dumped, seconds, 1e-6) << line;
    OnlineTimer::ResetAllForTest();
}

TEST(OnlineTimerClock, ATestSourceIsReadThroughItsFunction)
{
    OnlineTimer::ResetAllForTest();
    OnlineTimer::SetCounterSourceForTest(&FakeCounter, &FakeFrequency);
    OnlineTimer t("T::fake");
    // A test source never counts as raw: TickFrequency is the fake's 1000, and ReadTicks returns
    // FakeCounter's value.
    EXPECT_FALSE(OnlineTimer::IsRaw());
    EXPECT_EQ(OnlineTimer::TickFrequency(), 1000u);
    g_now = 40;
    EXPECT_EQ(OnlineTimer::ReadTicks(), 40u);
    OnlineTimer::ResetAllForTest();
}

TEST_F(OnlineTimerTest, DefaultLogDumpAsksForItsCellFirstThenWrites)
{
    // Log level 0 in the ini; the sink keeps only level-0 texts sent to the default handle.
    TempFile iniFile("[log]\nlevel=0\n");
    tq4base::CQ9Ini ini;
    ini.Open(iniFile.path());
    Q9LogTestReset();
    std::vector<std::string> got;
    Q9LogTestSetSink(
        [](void* ctx, Q9LogImpl* h, uint32_t level, const char*, const char* text) {
            if (h == Q9LOG_DEFAULT_HANDLE && level == 0)
                static_cast<std::vector<std::string>*>(ctx)->push_back(text);
        },
        &got);
    auto lineOf = [&](const std::string& name) {
        for (const auto& l : got)
            if (l.find("OnlineTimer " + name + ":") == 0)
                return l;
        return std::string();
    };

    OnlineTimer a("T::default_a");
    OnlineTimer b("T::default_b");
    // The default log is closed: no cell, nothing written, every timer reset.
    Measure(a, 100);
    // While the default log is closed nothing is written, yet every timer is still reset, so a's
    // 100 ticks are gone.
    OnlineTimer::DumpAllDefaultLog();
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(a.Hits(), 0u);

    ASSERT_EQ(Q9LogOpenEx("log", ini.Get()), static_cast<uint32_t>(Q9LOG_S_NOTE));
    Measure(a, 500);
    Measure(b, 1500);
    Measure(b, 500);
    OnlineTimer::DumpAllDefaultLog(); // the first timer only fetches the cell
    // b measured 1500 and 500 ticks: 2.0 total, 1.0 mean, and a maximum of 1.5 at its first hit;
    // a's line is not checked, but a was reset as well.
    EXPECT_EQ(lineOf("T::default_b"), "OnlineTimer T::default_b: TotalTime:2.000000, MeanTime:1.000000, HitCount:2, "
                                      "MaxTime:1.500000, MaxTimeHitCount:1");
    EXPECT_EQ(b.Hits(), 0u);
    EXPECT_EQ(b.HitOfMax(), 1u);
    EXPECT_EQ(a.Hits(), 0u);

    got.clear();
    Measure(a, 250);
    OnlineTimer::DumpAllDefaultLog();
    // a shows only the 250 ticks of this period; b, not hit since the last dump, prints zeros but
    // keeps MaxTimeHitCount 1 from the previous period.
    EXPECT_EQ(lineOf("T::default_a"), "OnlineTimer T::default_a: TotalTime:0.250000, MeanTime:0.250000, HitCount:1, "
                                      "MaxTime:0.250000, MaxTimeHitCount:1");
    EXPECT_EQ(lineOf("T::default_b"), "OnlineTimer T::default_b: TotalTime:0.000000, MeanTime:0.000000, HitCount:0, "
                                      "MaxTime:0.000000, MaxTimeHitCount:1");
    Q9LogTestReset();
}

TEST_F(OnlineTimerTest, StartAndStopMeasureLikeTheGuard)
{
    OnlineTimer t("T::members");
    t.Start();
    g_now += 7;
    t.Stop();
    t.Start();
    g_now += 3;
    t.Stop();
    EXPECT_EQ(t.Hits(), 2u);
    EXPECT_EQ(t.Total(), 10u);
    EXPECT_EQ(t.Max(), 7u);
    EXPECT_EQ(t.HitOfMax(), 1u);
}

namespace
{
// A counter that moves by a given step at every reading and counts them.
std::vector<uint64_t> g_steps;
size_t g_reads = 0;
// Reading k (counting from 0) returns the sum of the first k steps, so the first reading is 0 and
// consecutive readings differ by the listed steps; readings past the list repeat the full sum.
BOOL SteppingCounter(LARGE_INTEGER* v)
{
    uint64_t at = 0;
    for (size_t i = 0; i < g_reads && i < g_steps.size(); ++i)
        at += g_steps[i];
    ++g_reads;
    v->QuadPart = static_cast<LONGLONG>(at);
    return TRUE;
}
} // namespace

// A run's calls share readings (one per call and one at the start of the run
// and after each break), and every call is still counted: its hit, its
// elapsed ticks in the total, the maximum with the hit it came at.
TEST_F(OnlineTimerTest, RunCountsEveryCallWithOneReadingPerCall)
{
    struct Case
    {
        std::vector<uint64_t> steps; // ticks between consecutive readings
        std::vector<int> breaks;     // Break after these calls
        size_t calls;
        uint64_t total;
        uint64_t max;
        uint32_t hitOfMax;
        size_t reads;
    };
    // Case two traced: readings 0, 4 and 6 give calls of 4 and 2, the break reads 106, and call 3
    // ends at 113 and measures 7. That gives a total of 13 and a maximum of 7 at hit 3, from five
    // readings. The empty case shows that a run which makes no call never reads the counter.
    const Case cases[] = {
        // calls measure 4, 9, 9, 1: the first maximum stays.
        {{4, 9, 9, 1}, {}, 4, 23, 9, 2, 5},
        // A break after call 2: the 100 ticks after it are not counted.
        {{4, 2, 100, 7, 3}, {2}, 3, 13, 7, 3, 5},
        // Breaks after every call: two readings a call, as with a guard.
        {{5, 50, 6, 50, 2}, {1, 2}, 3, 13, 6, 2, 6},
        {{}, {}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        OnlineTimer::ResetAllForTest();
        OnlineTimer::SetCounterSourceForTest(&SteppingCounter, &FakeFrequency);
        OnlineTimer t("T::run");
        g_steps = c.steps;
        g_reads = 0;
        {
            OnlineTimerRun run(t);
            for (size_t i = 1; i <= c.calls; ++i)
            {
                run.Start();
                run.Stop();
                // The break comes after call i has stopped, so the gap up to the next reading is
                // left out of every call.
                for (int b : c.breaks)
                    if (size_t(b) == i)
                        run.Break();
            }
        }
        SCOPED_TRACE(testing::Message() << "calls " << c.calls << ", breaks " << c.breaks.size());
        EXPECT_EQ(t.Hits(), c.calls);
        EXPECT_EQ(t.Total(), c.total);
        EXPECT_EQ(t.Max(), c.max);
        EXPECT_EQ(t.HitOfMax(), c.hitOfMax);
        EXPECT_EQ(g_reads, c.reads);
    }
}

// A call left open (its kernel threw) is stopped by the run's end, and the
// hits of a run follow those of guards on the same timer.
TEST_F(OnlineTimerTest, RunStopsACallLeftOpenAndSharesTheTimerWithGuards)
{
    OnlineTimer t("T::run_open");
    Measure(t, 3);
    try
    {
        OnlineTimerRun run(t);
        run.Start();
        g_now += 5;
        run.Stop();
        run.Start();
        g_now += 8;
        throw 1;
    }
    catch (int)
    {
    }
    Measure(t, 2);
    // Guard 3 ticks (hit 1), run call 5 (hit 2), the call left open measures 8 up to the throw
    // (hit 3), guard 2 (hit 4): total 18, maximum 8 at hit 3.
    EXPECT_EQ(t.Hits(), 4u);
    EXPECT_EQ(t.Total(), 18u);
    EXPECT_EQ(t.Max(), 8u);
    EXPECT_EQ(t.HitOfMax(), 3u);
}
