#include "platform/win32/Win32Time.h"

#include <errno.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/win32/Win32Internal.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

// The performance counter is read twice by every OnlineTimerGuard, and such
// guards sit on the hottest paths, so a read must be cheap.
// clock_gettime(CLOCK_MONOTONIC) costs about 30 ns when the kernel's clock
// source is not the TSC (a paravirtual clock under a hypervisor), so on x86-64
// with an invariant TSC the counter reads the TSC itself and maps it linearly
// onto CLOCK_MONOTONIC nanoseconds:
//   ns = ns0 + ((tsc - tsc0) * mult) >> 32
// The map is measured once, at the first read, against CLOCK_MONOTONIC over
// about 2 ms; after that a read is one RDTSC, one multiply and one shift. An
// invariant TSC runs at a constant rate in every power state and is kept in
// step across CPUs, so the readings of a thread never decrease, and the rate
// stays within some tens of parts per million of CLOCK_MONOTONIC's. Without an
// invariant TSC (or on another architecture) the counter is CLOCK_MONOTONIC.
//
// The hot-path RDTSC is not fenced: a fence (LFENCE) would double the cost of
// a read, and the counter is used for intervals measured on one thread, whose
// reads the CPU keeps in program order. A reading may still be taken a few
// dozen instructions early or late relative to surrounding code, so two
// readings from different threads are ordered only to within that slack.

namespace
{

bool MonotonicNs(uint64_t* ns)
{
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return false;
    *ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    return true;
}

#if defined(__x86_64__)

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// How long the first read spends measuring the TSC rate. Each end of the
// window is known to within a few tens of nanoseconds, so 2 ms gives the rate
// to a few tens of parts per million, far finer than any profile needs.
constexpr long kCalibrationNs = 2000000;

struct TscMap
{
    uint64_t tsc0 = 0;
    uint64_t ns0 = 0;
    uint64_t mult = 0; // nanoseconds per tick * 2^32; 0: no usable TSC
};

inline uint64_t ReadTsc()
{
    return __rdtsc();
}

// A read that waits for every earlier instruction; calibration uses it so that
// each TSC reading brackets the clock read it is paired with.
inline uint64_t ReadTscOrdered()
{
    _mm_lfence();
    return __rdtsc();
}

// CPUID leaf 0x80000007, EDX bit 8: the TSC runs at a constant rate in every
// P-, C- and T-state.
bool HasInvariantTsc()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(0x80000007u, &a, &b, &c, &d))
        return false;
    return (d & (1u << 8)) != 0;
}

// One simultaneous TSC and CLOCK_MONOTONIC reading: of a few tries, the one
// whose clock read took fewest ticks, with the TSC taken at its middle.
bool SamplePair(uint64_t* tsc, uint64_t* ns)
{
    uint64_t best = UINT64_MAX;
    for (int i = 0; i < 8; ++i)
    {
        uint64_t t1 = ReadTscOrdered();
        uint64_t n;
        if (!MonotonicNs(&n))
            return false;
        uint64_t t2 = ReadTscOrdered();
        if (t2 < t1)
            return false; // a TSC that steps back is not used
        if (t2 - t1 < best)
        {
            best = t2 - t1;
            *tsc = t1 + (t2 - t1) / 2;
            *ns = n;
        }
    }
    return true;
}

TscMap Calibrate()
{
    TscMap m;
    if (!HasInvariantTsc())
        return m;
    uint64_t tscA, nsA, tscB, nsB;
    if (!SamplePair(&tscA, &nsA))
        return m;
    struct timespec rest = {0, kCalibrationNs};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR)
    {
    }
    if (!SamplePair(&tscB, &nsB))
        return m;
    if (tscB <= tscA || nsB <= nsA || nsB - nsA < static_cast<uint64_t>(kCalibrationNs) / 2)
        return m;
    UInt128 mult = (static_cast<UInt128>(nsB - nsA) << 32) / (tscB - tscA);
    if (mult == 0 || mult > UINT64_MAX)
        return m;
    m.tsc0 = tscB;
    m.ns0 = nsB;
    m.mult = static_cast<uint64_t>(mult);
    return m;
}

// Measured once per process; the initialisation of a function-local static
// is thread-safe, and later reads only test its guard.
const TscMap& Map()
{
    static const TscMap m = Calibrate();
    return m;
}

#endif

} // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter)
{
    if (!counter)
        return FALSE;
#if defined(__x86_64__)
    const TscMap& m = Map();
    if (m.mult != 0)
    {
        // Signed ticks: a first read on another thread that lands a few ticks
        // before the calibration's last one gives a reading a few nanoseconds
        // early, not one centuries ahead.
        int64_t ticks = static_cast<int64_t>(ReadTsc() - m.tsc0);
        int64_t ns = static_cast<int64_t>((static_cast<Int128>(ticks) * m.mult) >> 32);
        counter->QuadPart = static_cast<LONGLONG>(m.ns0 + static_cast<uint64_t>(ns));
        return TRUE;
    }
#endif
    uint64_t ns;
    if (!MonotonicNs(&ns))
        return FALSE;
    counter->QuadPart = static_cast<LONGLONG>(ns);
    return TRUE;
}
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

BOOL QueryRawCounterFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
#if defined(__x86_64__)
    const TscMap& m = Map();
    if (m.mult != 0)
    {
        // mult is nanoseconds per tick * 2^32.
        frequency->QuadPart = static_cast<LONGLONG>((static_cast<UInt128>(1000000000u) << 32) / m.mult);
        return TRUE;
    }
#endif
    return FALSE;
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    time->wYear = static_cast<WORD>(tm.tm_year + 1900);
    time->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    time->wDay = static_cast<WORD>(tm.tm_mday);
    time->wHour = static_cast<WORD>(tm.tm_hour);
    time->wMinute = static_cast<WORD>(tm.tm_min);
    // a leap second (60) is kept within the Windows range
    time->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    time->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

namespace
{
// The virtual clock's time in milliseconds, or -1 when the monotonic clock is used.
std::atomic<int64_t> g_virtualMs{-1};

uint64_t MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
} // namespace

ULONGLONG GetTickCount64()
{
    const int64_t v = g_virtualMs.load(std::memory_order_acquire);
    return v >= 0 ? static_cast<ULONGLONG>(v) : MonotonicMs();
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}

void Q9SetVirtualClock(ULONGLONG ms)
{
    g_virtualMs.store(static_cast<int64_t>(ms & 0x7FFFFFFFFFFFFFFFull), std::memory_order_release);
    WakeTimerWaiters();
}

void Q9AdvanceVirtualClock(ULONGLONG ms)
{
    int64_t v = g_virtualMs.load(std::memory_order_acquire);
    int64_t next;
    do
    {
        const int64_t base = v >= 0 ? v : static_cast<int64_t>(MonotonicMs());
        next = base + static_cast<int64_t>(ms & 0x3FFFFFFFFFFFFFFFull);
    } while (!g_virtualMs.compare_exchange_weak(v, next, std::memory_order_acq_rel));
    WakeTimerWaiters();
}

void Q9UseRealClock()
{
    g_virtualMs.store(-1, std::memory_order_release);
    WakeTimerWaiters();
}

bool Q9IsVirtualClock()
{
    return g_virtualMs.load(std::memory_order_acquire) >= 0;
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}
