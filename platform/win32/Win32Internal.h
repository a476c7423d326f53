// Links between the pieces of the Win32 layer; not for callers.
#pragma once

// Wakes every thread that waits in GetMessage or PumpMessages, so that it
// looks at its timers again (the virtual clock moved).
void WakeTimerWaiters();
