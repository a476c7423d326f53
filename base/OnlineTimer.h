// OnlineTimer: a named profiling counter of hits, total time, maximum time
// and the hit at which the maximum occurred, read from the performance
// counter. Timers are function-static objects that register themselves in
// one process-wide registry:
//   static OnlineTimer t("CCalcGO::CalcGO::calcgojob");
//   OnlineTimerGuard g(t);
// OnlineTimer::DumpAll writes every registered timer to the program's own
// log as "OnlineTimer %s: TotalTime:%f, MeanTime:%f, HitCount:%d,
// MaxTime:%f, MaxTimeHitCount:%d" (seconds) and starts a new period.
//
// Where the TSC backs the performance counter, the timers read it raw (one
// RDTSC, no scaling) and count in its ticks, the frequency being the TSC's
// rate; the ticks become seconds only in the dump. Guards sit on the
// hottest paths of the calculation, where the scaling of every reading was
// a measurable part of the cost.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/Win32Time.h"
#include "platform/win32/WinTypes.h"

class OnlineTimer
{
public:
    typedef BOOL (*CounterFn)(LARGE_INTEGER*);

    explicit OnlineTimer(const std::string& name);
    // Leaves the registry, so a timer that is not function-static (a test's)
    // never leaves a dangling entry.
    ~OnlineTimer();
    OnlineTimer(const OnlineTimer&) = delete;
    OnlineTimer& operator=(const OnlineTimer&) = delete;

    // One measurement: Start counts a hit and takes the start reading, Stop
    // adds the elapsed ticks and keeps a new maximum with its hit number.
    void Start()
    {
        ++hits;
        start = ReadTicks();
    }
    void Stop()
    {
        uint64_t elapsed = ReadTicks() - start;
        total += elapsed;
        if (elapsed > max)
        {
            max = elapsed;
            hitOfMax = hits;
        }
    }

    // Writes every registered timer (in order of construction) to the own
    // log and resets its total, maximum and hit count. With a frequency of 0
    // the times are reported as 0.
    static void DumpAll();
    // The same report, with the same format, to the platform's default log,
    // and the same reset. The report is one statement that, while it holds
    // no enable cell, asks for one and writes nothing (so the first timer of
    // the first dump is not written, nor any while the default log is
    // closed); once it holds a cell, lines are written while the cell is not
    // 0.
    static void DumpAllDefaultLog();

    // The counter reading (the performance counter, or a test's source); 1
    // when the counter cannot be read.
    static uint64_t ReadCounter()
    {
        LARGE_INTEGER v;
        return s_counter(&v) ? static_cast<uint64_t>(v.QuadPart) : 1u;
    }
    // The counter's frequency, read at the first construction.
    static uint64_t Frequency() { return s_frequency; }

    // What the timers measure in: the raw counter's ticks when it is in use
    // (the performance counter's own source), else the counter's readings.
    static uint64_t ReadTicks() { return s_raw ? ReadRawCounter() : ReadCounter(); }
    // Ticks per second of ReadTicks: the unit of Total and Max.
    static uint64_t TickFrequency() { return s_raw ? s_rawFrequency : s_frequency; }
    // True when the timers count raw counter ticks.
    static bool IsRaw() { return s_raw; }

    const std::string& Name() const { return name; }
    uint64_t Total() const { return total; }
    uint64_t Max() const { return max; }
    uint32_t Hits() const { return hits; }
    uint32_t HitOfMax() const { return hitOfMax; }

    // ---- Test support ----
    // Replaces the counter and the frequency source (null: the performance
    // counter); the frequency is read again at the next construction, and a
    // test's source is always read through its function.
    static void SetCounterSourceForTest(CounterFn counter, CounterFn frequency);
    // Zeroes every registered timer, forgets the frequency, restores the
    // performance counter, and lets the dump statement ask the log again.
    static void ResetAllForTest();

private:
    // Total, mean and maximum in seconds (0 with a frequency of 0).
    void Report(double& totalSec, double& mean, double& maxSec) const;
    // A new measuring period: total, maximum and hits 0.
    void ResetPeriod();

    std::string name;
    uint64_t start = 0;
    uint64_t total = 0;
    uint64_t max = 0;
    uint32_t hits = 0;
    uint32_t hitOfMax = 0;

    static CounterFn s_counter;
    static uint64_t s_frequency;
    static bool s_raw;
    static uint64_t s_rawFrequency;
};

class OnlineTimerGuard
{
public:
    explicit OnlineTimerGuard(OnlineTimer& timer) : m_timer(&timer) { m_timer->Start(); }
    ~OnlineTimerGuard() { m_timer->Stop(); }
    OnlineTimerGuard(const OnlineTimerGuard&) = delete;
    OnlineTimerGuard& operator=(const OnlineTimerGuard&) = delete;

private:
    OnlineTimer* m_timer;
};
