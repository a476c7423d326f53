// Win32 clocks and local time.
#pragma once

#include <cstdint>

#include "platform/win32/WinTypes.h"

// A monotonic counter in nanoseconds (frequency 10^9): the TSC scaled to
// CLOCK_MONOTONIC's rate where the CPU has an invariant TSC, CLOCK_MONOTONIC
// itself elsewhere. A thread's readings never decrease. The first call in a
// process measures the TSC rate (about 2 ms). TRUE unless the argument is null
// or the clock cannot be read.
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
// Always 10^9 (TRUE), FALSE for a null argument.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// The performance counter unscaled: where the TSC backs it (x86-64 with an
// invariant TSC), ReadRawCounter is one RDTSC and QueryRawCounterFrequency
// gives the TSC's ticks per second, measured against CLOCK_MONOTONIC as the
// performance counter's map is (TRUE). Elsewhere there is no raw counter:
// QueryRawCounterFrequency gives FALSE and ReadRawCounter must not be used.
// For measurements that are summed in ticks and turned into seconds only
// when reported (the profiler's timers).
BOOL QueryRawCounterFrequency(LARGE_INTEGER* frequency);
inline uint64_t ReadRawCounter()
{
#if defined(__x86_64__)
    return __builtin_ia32_rdtsc();
#else
    return 0;
#endif
}
// The local time, to the millisecond, with the day of the week (0 = Sunday).
void GetLocalTime(SYSTEMTIME* time);
// Milliseconds of the monotonic clock, wrapping at 2^32 like the Windows tick
// count; the virtual clock's time while one is set (below).
DWORD GetTickCount();
// The same clock without the wrap.
ULONGLONG GetTickCount64();
// The calling thread's id.
DWORD GetCurrentThreadId();

// A virtual clock for tests: while it is set, GetTickCount, GetTickCount64 and
// the thread timers (Win32Messages.h) read its time instead of the monotonic
// clock, and it moves only when told to, so a test steps 20 seconds ahead
// without waiting. Setting or advancing it wakes threads waiting for a timer.
void Q9SetVirtualClock(ULONGLONG ms);
// Moves the virtual clock forward; without a virtual clock, one is set at the
// monotonic clock's current time first.
void Q9AdvanceVirtualClock(ULONGLONG ms);
// Back to the monotonic clock.
void Q9UseRealClock();
bool Q9IsVirtualClock();
