// OnlineTimer: a named profiling counter of hits, total time, maximum time
// and the hit at which the maximum occurred, read from the performance
// counter. Timers are function-static objects that register themselves in
// one process-wide registry:
//   static OnlineTimer t("CCalcGO::CalcGO::calcgojob");
//   OnlineTimerGuard g(t);
// (calls made back to back in a loop are measured through an OnlineTimerRun,
// below, which shares one reading between one call's stop and the next
// call's start).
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
    void Stop() { Add(ReadTicks() - start); }

    // The two halves of a measurement for a caller that takes the readings
    // itself (OnlineTimerRun): CountHit counts the hit, Add adds one
    // measurement's elapsed ticks and keeps a new maximum with the hit
    // number of the measurement.
    void CountHit() { ++hits; }
    void Add(uint64_t elapsed)
    {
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

// OnlineTimerRun: the measurements of calls made back to back in a loop,
// each call measured on its own, with one counter reading serving as the
// stop of one call and the start of the next:
//   OnlineTimerRun run(timer);
//   for (...) { run.Start(); Kernel(); run.Stop(); values[i] += ...; }
// Start counts the call's hit and takes a reading only when the run holds
// none (its first call, or the first after Break); Stop takes one reading,
// adds the elapsed ticks to the total, keeps a new maximum with the call's
// hit number, and keeps the reading as the next call's start. Every call is
// thus counted in the hits, the total and the maximum exactly as a guard
// counts it, and N calls take N + 1 readings instead of 2N (on the hottest
// loops of the calculation, with kernels of a few nanoseconds, the second
// reading of every call was most of the cost).
//
// What the measurement covers: from one Stop to the next, so the loop's own
// instructions between one call's Stop and the next call's Start (storing
// the result, the loop step, the next arguments) are counted in the next
// call's time, where a guard leaves them out; the run is meant for loops
// where that is a few instructions. Where anything more runs between two
// calls (a read or write through an interface), call Break after it: the
// next Start then takes its own reading, and that work is not counted. A
// call left open by an exception is stopped when the run is destroyed, as
// a guard would stop it.
//
// Why the figures keep their meaning: the hits are the calls, one each. The
// total is the time from the run's first reading to its last (less what
// lies across breaks): the calls' time plus the loop's few instructions,
// where a guard's total is the calls' time alone. Each call's time carries
// about one reading's cost, as it does with a guard (the time from the
// moment one reading samples the counter to the moment the next does). A
// call that takes long (a miss, a page fault, the thread preempted) still
// shows as that call's time, so the maximum and its hit still name the
// slow call; only a stall in the loop's own instructions is charged to the
// call after it.
class OnlineTimerRun
{
public:
    explicit OnlineTimerRun(OnlineTimer& timer) : m_timer(&timer) {}
    ~OnlineTimerRun()
    {
        if (m_inCall)
            Stop();
    }
    OnlineTimerRun(const OnlineTimerRun&) = delete;
    OnlineTimerRun& operator=(const OnlineTimerRun&) = delete;

    void Start()
    {
        m_timer->CountHit();
        if (!m_held)
        {
            m_last = OnlineTimer::ReadTicks();
            m_held = true;
        }
        m_inCall = true;
    }
    void Stop()
    {
        const uint64_t now = OnlineTimer::ReadTicks();
        m_timer->Add(now - m_last);
        m_last = now;
        m_held = true;
        m_inCall = false;
    }
    // The next Start takes a reading of its own.
    void Break() { m_held = false; }

private:
    OnlineTimer* m_timer;
    uint64_t m_last = 0;
    bool m_held = false;
    bool m_inCall = false;
};
