#include "base/OnlineTimer.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/Log.h"
#include "platform/q9sys/Q9Log.h"
#include "platform/win32/Win32Time.h"

OnlineTimer::CounterFn OnlineTimer::s_counter = &QueryPerformanceCounter;
uint64_t OnlineTimer::s_frequency = 0;
bool OnlineTimer::s_raw = false;
uint64_t OnlineTimer::s_rawFrequency = 0;

namespace
{

// Never destroyed, so timers destroyed at exit can still leave it.
std::vector<OnlineTimer*>& Registry()
{
    static auto* r = new std::vector<OnlineTimer*>;
    return *r;
}

bool g_frequencyRead = false;
OnlineTimer::CounterFn g_frequencySource = &QueryPerformanceFrequency;

// The enable word of the dump's log statement (one statement for all
// timers and all dumps); kept here so tests can reset it.
std::atomic<uint32_t> g_dumpWord{0xFFFFFFFFu};
// The statement written when the frequency cannot be read: the second
// statement form, which keeps a pointer to the platform's cell and writes
// nothing at its first execution. The frequency is read once per process, so
// the line never appears; the statement is kept for a build whose counter
// may fail.
std::atomic<uint32_t*> g_frequencyFailCell{nullptr};

void FrequencyFailLine()
{
    uint32_t* p = g_frequencyFailCell.load(std::memory_order_relaxed);
    // A cell that could not be looked up for want of memory is asked again.
    if (!p || Q9LogCellUnavailable(p))
        g_frequencyFailCell.exchange(trcheckEx_Q9LogError_("TIMER", "QueryPerformanceFrequency returns FALSE"));
    else if (*p)
        Q9LogError("TIMER", "QueryPerformanceFrequency returns FALSE");
}

} // namespace

OnlineTimer::OnlineTimer(const std::string& name_) : name(name_)
{
    Registry().push_back(this);
    if (!g_frequencyRead)
    {
        LARGE_INTEGER f;
        if (g_frequencySource(&f))
        {
            s_frequency = static_cast<uint64_t>(f.QuadPart);
        }
        else
        {
            s_frequency = 0;
            FrequencyFailLine();
        }
        g_frequencyRead = true;
        // With the performance counter itself as the source, the timers read
        // its raw source where there is one.
        s_raw = false;
        LARGE_INTEGER raw;
        if (s_counter == &QueryPerformanceCounter && g_frequencySource == &QueryPerformanceFrequency &&
            QueryRawCounterFrequency(&raw) && raw.QuadPart > 0)
        {
            s_rawFrequency = static_cast<uint64_t>(raw.QuadPart);
            s_raw = true;
        }
    }
}

OnlineTimer::~OnlineTimer()
{
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

namespace
{

const char kDumpFormat[] = "OnlineTimer %s: TotalTime:%f, MeanTime:%f, HitCount:%d, MaxTime:%f, MaxTimeHitCount:%d";

// The enable cell of the default-log dump (the second statement form: while
// no cell is held, an execution only asks for it and writes nothing).
std::atomic<uint32_t*> g_defaultDumpCell{nullptr};

} // namespace

void OnlineTimer::Report(double& totalSec, double& mean, double& maxSec) const
{
    totalSec = maxSec = mean = 0.0;
    const uint64_t ticks = TickFrequency();
    if (ticks != 0)
    {
        const double f = static_cast<double>(ticks);
        totalSec = static_cast<double>(total) / f;
        maxSec = static_cast<double>(max) / f;
        mean = hits != 0 ? totalSec / hits : 0.0;
    }
}

void OnlineTimer::ResetPeriod()
{
    total = 0;
    max = 0;
    hits = 0;
}

void OnlineTimer::DumpAll()
{
    auto& r = Registry();
    for (size_t i = 0; i < r.size(); ++i)
    {
        OnlineTimer* t = r[i];
        double totalSec, mean, maxSec;
        t->Report(totalSec, mean, maxSec);
        uint32_t w = g_dumpWord.load(std::memory_order_relaxed);
        if (w == 0xFFFFFFFFu)
        {
            g_dumpWord.exchange(tq4base::GetLog()->CheckInfo(kDumpFormat, t->name.c_str(), totalSec, mean, t->hits,
                                                             maxSec, t->hitOfMax));
        }
        else if (w != 0)
        {
            tq4base::GetLog()->Info(kDumpFormat, t->name.c_str(), totalSec, mean, t->hits, maxSec, t->hitOfMax);
        }
        t->ResetPeriod();
    }
}

void OnlineTimer::DumpAllDefaultLog()
{
    auto& r = Registry();
    for (size_t i = 0; i < r.size(); ++i)
    {
        OnlineTimer* t = r[i];
        double totalSec, mean, maxSec;
        t->Report(totalSec, mean, maxSec);
        uint32_t* cell = g_defaultDumpCell.load(std::memory_order_relaxed);
        if (!cell || Q9LogCellUnavailable(cell))
        {
            g_defaultDumpCell.exchange(trcheckEx_Q9Log_(0, "", kDumpFormat));
        }
        else if (*cell)
        {
            Q9Log(0, "", kDumpFormat, t->name.c_str(), totalSec, mean, t->hits, maxSec, t->hitOfMax);
        }
        t->ResetPeriod();
    }
}

void OnlineTimer::SetCounterSourceForTest(CounterFn counter, CounterFn frequency)
{
    s_counter = counter ? counter : &QueryPerformanceCounter;
    g_frequencySource = frequency ? frequency : &QueryPerformanceFrequency;
    g_frequencyRead = false;
    s_raw = false;
}

void OnlineTimer::ResetAllForTest()
{
    for (OnlineTimer* t : Registry())
    {
        t->start = 0;
        t->total = 0;
        t->max = 0;
        t->hits = 0;
        t->hitOfMax = 0;
    }
    s_counter = &QueryPerformanceCounter;
    g_frequencySource = &QueryPerformanceFrequency;
    g_frequencyRead = false;
    s_frequency = 0;
    s_raw = false;
    g_dumpWord.store(0xFFFFFFFFu);
    g_defaultDumpCell.store(nullptr);
}
