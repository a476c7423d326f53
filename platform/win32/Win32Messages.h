// Thread timers and the thread's message queue: SetTimer / KillTimer without a
// window, and the pump that delivers them (PeekMessage, GetMessage,
// DispatchMessage, or PumpMessages of our own).
//
// A timer belongs to the thread that set it. Its callback runs only when that
// thread dispatches the WM_TIMER message its pump retrieved, never from
// inside another call of this layer, so a timer cannot interrupt work in
// progress. Like on Windows, a timer that came due several times while the
// thread was busy gives one WM_TIMER, and its next period starts when the
// message is retrieved. Posted messages come before WM_QUIT, and WM_QUIT
// before timers.
//
// The timers read the clock of Win32Time.h, so a test sets the virtual clock
// and advances it to make timers come due without waiting.
#pragma once

#include "platform/win32/WinTypes.h"

#define WM_NULL 0x0000
#define WM_QUIT 0x0012
#define WM_TIMER 0x0113
#define WM_USER 0x0400
#define WM_APP 0x8000

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// The shortest and longest timer periods; others are clamped to them.
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

typedef struct tagPOINT
{
    LONG x;
    LONG y;
} POINT;

typedef struct tagMSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

typedef void (*TIMERPROC)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);

// There are no windows: hwnd must be null (else 0 / FALSE with
// ERROR_INVALID_WINDOW_HANDLE). SetTimer with an id of one of this thread's
// timers resets that timer and returns its id; any other id is ignored and a
// new one (never 0) is returned. 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerFunc);
// Stops one of the calling thread's timers; FALSE for an id it does not own.
// A WM_TIMER of the timer already retrieved is then no longer dispatched.
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);

// hwnd null or (HWND)-1 (thread messages); messageFilterMin/Max 0 and 0 take
// every message. PeekMessage never waits.
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT messageFilterMin, UINT messageFilterMax, UINT removeMsg);
// Waits for a message: TRUE, 0 for WM_QUIT, -1 for bad arguments.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT messageFilterMin, UINT messageFilterMax);
// Runs the callback of a WM_TIMER that is still one of this thread's timers;
// other messages have no window to go to. Returns 0.
LRESULT DispatchMessageA(const MSG* msg);
// Nothing to translate: FALSE.
BOOL TranslateMessage(const MSG* msg);
// Queues a message for a thread whose queue exists (a thread that has called
// one of these functions); FALSE with ERROR_INVALID_THREAD_ID otherwise.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// The next retrieval of this thread gives WM_QUIT once the posted messages
// are taken.
void PostQuitMessage(int exitCode);

// Dispatches every message of the calling thread that is ready; when none
// was, waits up to maxWaitMs (real milliseconds) for one and dispatches what
// came. Returns the number of messages dispatched, or -1 when WM_QUIT was
// retrieved (due timers then wait for the next call).
int PumpMessages(DWORD maxWaitMs);

// Removes the calling thread's timers, posted messages and quit request
// (tests start from an empty queue).
void Q9ResetThreadMessages();
