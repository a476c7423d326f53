#include "platform/win32/Win32Messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win32/Win32Error.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/Win32Time.h"

// Each thread that uses these functions gets a queue, registered by thread id
// so that other threads can post to it. Posted messages and the quit request
// are shared with posting threads and guarded by one mutex; the timers are
// touched by their own thread only. Waiting threads sleep on one condition
// variable, woken by posts and by moves of the virtual clock.

namespace
{

struct Timer
{
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    uint64_t due; // tick count (GetTickCount64) at which it is due
};

struct ThreadQueue
{
    DWORD threadId = 0;
    std::deque<MSG> posted; // g_mutex
    bool quit = false;      // g_mutex
    int quitCode = 0;       // g_mutex
    std::vector<Timer> timers;
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::unordered_map<DWORD, ThreadQueue*>* g_queues = new std::unordered_map<DWORD, ThreadQueue*>(); // g_mutex
std::atomic<UINT_PTR> g_nextTimerId{1};

// Owns the thread's queue and unregisters it when the thread ends.
struct QueueOwner
{
    std::unique_ptr<ThreadQueue> queue;
    ~QueueOwner()
    {
        if (queue)
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_queues->erase(queue->threadId);
        }
    }
};
thread_local QueueOwner t_owner;

ThreadQueue& Queue()
{
    if (!t_owner.queue)
    {
        auto q = std::make_unique<ThreadQueue>();
        q->threadId = GetCurrentThreadId();
        std::lock_guard<std::mutex> lock(g_mutex);
        (*g_queues)[q->threadId] = q.get();
        t_owner.queue = std::move(q);
    }
    return *t_owner.queue;
}

bool ValidQueueWindow(HWND hwnd)
{
    return hwnd == nullptr || hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
}

bool Matches(UINT message, UINT min, UINT max)
{
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

// The index of the timer due first, if one is due at `now`; -1 otherwise.
int DueTimer(const ThreadQueue& q, uint64_t now)
{
    int best = -1;
    for (size_t i = 0; i < q.timers.size(); ++i)
        if (q.timers[i].due <= now && (best < 0 || q.timers[i].due < q.timers[static_cast<size_t>(best)].due))
            best = static_cast<int>(i);
    return best;
}

uint64_t NextDue(const ThreadQueue& q)
{
    uint64_t next = UINT64_MAX;
    for (const Timer& t : q.timers)
        next = std::min(next, t.due);
    return next;
}

bool PostedReady(const ThreadQueue& q, UINT min, UINT max)
{
    if (q.quit)
        return true;
    for (const MSG& m : q.posted)
        if (Matches(m.message, min, max))
            return true;
    return false;
}

// Takes (or, without PM_REMOVE, looks at) the next message: posted messages
// first, then WM_QUIT, then a due timer.
bool Retrieve(ThreadQueue& q, MSG* msg, UINT min, UINT max, bool remove)
{
    const uint64_t now = GetTickCount64();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it)
        {
            if (Matches(it->message, min, max))
            {
                *msg = *it;
                if (remove)
                    q.posted.erase(it);
                return true;
            }
        }
        if (q.quit)
        {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(q.quitCode);
            msg->time = static_cast<DWORD>(now);
            if (remove)
                q.quit = false;
            return true;
        }
    }
    if (!Matches(WM_TIMER, min, max))
        return false;
    const int i = DueTimer(q, now);
    if (i < 0)
        return false;
    Timer& t = q.timers[static_cast<size_t>(i)];
    *msg = MSG{};
    msg->message = WM_TIMER;
    msg->wParam = t.id;
    msg->lParam = static_cast<LPARAM>(reinterpret_cast<intptr_t>(t.proc));
    msg->time = static_cast<DWORD>(now);
    if (remove)
        t.due = now + t.elapse;
    return true;
}

// Sleeps until a matching message may be ready: a post, a quit request, a
// timer come due, or the real-time deadline (when given) passed.
void Wait(ThreadQueue& q, UINT min, UINT max, const std::chrono::steady_clock::time_point* deadline)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    for (;;)
    {
        if (PostedReady(q, min, max))
            return;
        const bool timers = Matches(WM_TIMER, min, max);
        const uint64_t due = timers ? NextDue(q) : UINT64_MAX;
        const uint64_t now = GetTickCount64();
        if (due <= now)
            return;
        const auto realNow = std::chrono::steady_clock::now();
        if (deadline && realNow >= *deadline)
            return;
        // With the monotonic clock the next timer has a real time; the virtual
        // clock only moves when a test moves it, which wakes the wait.
        std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
        if (due != UINT64_MAX && !Q9IsVirtualClock())
            until = realNow + std::chrono::milliseconds(due - now);
        if (deadline)
            until = std::min(until, *deadline);
        if (until == std::chrono::steady_clock::time_point::max())
            g_cv.wait(lock);
        else
            g_cv.wait_until(lock, until);
    }
}

} // namespace

void WakeTimerWaiters()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
    }
    g_cv.notify_all();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerFunc)
{
    if (hwnd != nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    ThreadQueue& q = Queue();
    const uint64_t due = GetTickCount64() + elapse;
    for (Timer& t : q.timers)
    {
        if (idEvent != 0 && t.id == idEvent)
        {
            t.elapse = elapse;
            t.proc = timerFunc;
            t.due = due;
            return t.id;
        }
    }
    UINT_PTR id = g_nextTimerId.fetch_add(1);
    if (id == 0)
        id = g_nextTimerId.fetch_add(1);
    q.timers.push_back(Timer{id, elapse, timerFunc, due});
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR idEvent)
{
    if (hwnd != nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    ThreadQueue& q = Queue();
    for (auto it = q.timers.begin(); it != q.timers.end(); ++it)
    {
        if (it->id == idEvent)
        {
            q.timers.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT messageFilterMin, UINT messageFilterMax, UINT removeMsg)
{
    if (!msg || !ValidQueueWindow(hwnd))
    {
        SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Retrieve(Queue(), msg, messageFilterMin, messageFilterMax, (removeMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT messageFilterMin, UINT messageFilterMax)
{
    if (!msg || !ValidQueueWindow(hwnd))
    {
        SetLastError(msg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return -1;
    }
    ThreadQueue& q = Queue();
    while (!Retrieve(q, msg, messageFilterMin, messageFilterMax, true))
        Wait(q, messageFilterMin, messageFilterMax, nullptr);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || msg->message != WM_TIMER || msg->lParam == 0)
        return 0;
    ThreadQueue& q = Queue();
    const auto proc = reinterpret_cast<TIMERPROC>(static_cast<intptr_t>(msg->lParam));
    // Only a timer that still exists, with the callback it had, is called:
    // a message kept after KillTimer, or a forged one, does nothing.
    for (const Timer& t : q.timers)
    {
        if (t.id == msg->wParam && t.proc == proc)
        {
            proc(nullptr, WM_TIMER, t.id, GetTickCount());
            break;
        }
    }
    return 0;
}

BOOL TranslateMessage(const MSG*)
{
    return FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_queues->find(threadId);
        if (it == g_queues->end())
        {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        MSG m{};
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        m.time = GetTickCount();
        it->second->posted.push_back(m);
    }
    g_cv.notify_all();
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    ThreadQueue& q = Queue();
    std::lock_guard<std::mutex> lock(g_mutex);
    q.quit = true;
    q.quitCode = exitCode;
}

int PumpMessages(DWORD maxWaitMs)
{
    ThreadQueue& q = Queue();
    // Each timer is dispatched at most once per pass, so a callback slower
    // than its period cannot keep the pump from returning.
    auto drain = [&q]() -> int {
        std::vector<UINT_PTR> fired;
        int n = 0;
        MSG m;
        while (Retrieve(q, &m, 0, 0, false))
        {
            if (m.message == WM_TIMER && std::find(fired.begin(), fired.end(), m.wParam) != fired.end())
                break;
            if (!Retrieve(q, &m, 0, 0, true))
                break;
            if (m.message == WM_QUIT)
                return -1;
            if (m.message == WM_TIMER)
                fired.push_back(m.wParam);
            DispatchMessageA(&m);
            ++n;
        }
        return n;
    };
    int n = drain();
    if (n != 0 || maxWaitMs == 0)
        return n;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxWaitMs);
    Wait(q, 0, 0, &deadline);
    return drain();
}

void Q9ResetThreadMessages()
{
    ThreadQueue& q = Queue();
    q.timers.clear();
    std::lock_guard<std::mutex> lock(g_mutex);
    q.posted.clear();
    q.quit = false;
    q.quitCode = 0;
}
