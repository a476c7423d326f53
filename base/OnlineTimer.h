// OnlineTimer: a named profiling counter of hits, total time, maximum time
// and the hit at which the maximum occurred, read from the performance
// counter. Timers are function-static objects that register themselves in
// one process-wide registry:
//   static OnlineTimer t("CCalcGO::CalcGO::calcgojob");
//   OnlineTimerGuard g(t);
// OnlineTimer::DumpAll writes every registered timer to the program's own
// log as "OnlineTimer %s: TotalTime:%f, MeanTime:%f, HitCount:%d,
// MaxTime:%f, MaxTimeHitCount:%d" (seconds) and starts a new period.
#pragma once

#include <cstdint>
#include <string>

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
        start = ReadCounter();
    }
    void Stop()
    {
        uint64_t elapsed = ReadCounter() - start;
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

    // The counter reading; 1 when the counter cannot be read.
    static uint64_t ReadCounter()
    {
        LARGE_INTEGER v;
        return s_counter(&v) ? static_cast<uint64_t>(v.QuadPart) : 1u;
    }
    static uint64_t Frequency() { return s_frequency; }

    const std::string& Name() const { return name; }
    uint64_t Total() const { return total; }
    uint64_t Max() const { return max; }
    uint32_t Hits() const { return hits; }
    uint32_t HitOfMax() const { return hitOfMax; }

    // ---- Test support ----
    // Replaces the counter and the frequency source (null: the performance
    // counter); the frequency is read again at the next construction.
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
