#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/win32/Win32Messages.h"
#include "platform/win32/Win32Time.h"

namespace
{

std::vector<UINT_PTR> g_fired;

void Record(HWND, UINT message, UINT_PTR id, DWORD)
{
    EXPECT_EQ(message, static_cast<UINT>(WM_TIMER));
    g_fired.push_back(id);
}

class MessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_fired.clear();
        Q9ResetThreadMessages();
        Q9SetVirtualClock(1000000);
    }
    void TearDown() override
    {
        Q9ResetThreadMessages();
        Q9UseRealClock();
    }
};

TEST_F(MessagesTest, KeepAliveTimerFiresOnlyFromThePumpUnderTheVirtualClock)
{
    const UINT_PTR id = SetTimer(nullptr, 105, 20000, Record);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(PumpMessages(0), 0);

    Q9AdvanceVirtualClock(19999);
    EXPECT_EQ(PumpMessages(0), 0);
    EXPECT_TRUE(g_fired.empty());

    Q9AdvanceVirtualClock(1);
    // Due now, but nothing runs until the thread pumps.
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(PumpMessages(0), 1);
    EXPECT_EQ(g_fired, std::vector<UINT_PTR>{id});

    // Three periods missed: one tick, and the next period starts from it.
    Q9AdvanceVirtualClock(60000);
    EXPECT_EQ(PumpMessages(0), 1);
    Q9AdvanceVirtualClock(19999);
    EXPECT_EQ(PumpMessages(0), 0);
    Q9AdvanceVirtualClock(1);
    EXPECT_EQ(PumpMessages(0), 1);
    EXPECT_EQ(g_fired.size(), 3u);

    EXPECT_TRUE(KillTimer(nullptr, id));
    Q9AdvanceVirtualClock(100000);
    EXPECT_EQ(PumpMessages(0), 0);
    EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST_F(MessagesTest, TimerIdsAndResets)
{
    // The id given for a new timer is ignored; an id of a running timer resets it.
    const UINT_PTR a = SetTimer(nullptr, 105, 1000, Record);
    const UINT_PTR b = SetTimer(nullptr, 105, 1000, Record);
    EXPECT_NE(a, b);
    Q9AdvanceVirtualClock(600);
    EXPECT_EQ(SetTimer(nullptr, a, 1000, Record), a);
    Q9AdvanceVirtualClock(400);
    EXPECT_EQ(PumpMessages(0), 1);
    EXPECT_EQ(g_fired, std::vector<UINT_PTR>{b});
    // No windows here.
    EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(1), 1, 1000, Record), 0u);
}

TEST_F(MessagesTest, KilledTimerMessageIsNotDispatched)
{
    const UINT_PTR id = SetTimer(nullptr, 0, 1000, Record);
    Q9AdvanceVirtualClock(1000);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(msg.wParam, id);
    KillTimer(nullptr, id);
    DispatchMessageA(&msg);
    EXPECT_TRUE(g_fired.empty());
}

TEST_F(MessagesTest, TimersBelongToTheirThread)
{
    const UINT_PTR id = SetTimer(nullptr, 0, 1000, Record);
    Q9AdvanceVirtualClock(5000);
    int pumped = -2;
    BOOL killed = TRUE;
    std::thread([&] {
        pumped = PumpMessages(0);
        killed = KillTimer(nullptr, id);
    }).join();
    EXPECT_EQ(pumped, 0);
    EXPECT_FALSE(killed);
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(PumpMessages(0), 1);
}

TEST_F(MessagesTest, PostedMessagesQuitAndWaits)
{
    const DWORD me = GetCurrentThreadId();
    ASSERT_EQ(PumpMessages(0), 0); // the queue exists from now on
    std::thread([&] { EXPECT_TRUE(PostThreadMessageA(me, WM_USER + 1, 7, 8)); }).join();
    MSG msg;
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.lParam, 8);

    // A thread without a queue cannot be posted to.
    EXPECT_FALSE(PostThreadMessageA(0x7FFFFFFF, WM_USER, 0, 0));

    // GetMessage sleeps until another thread moves the virtual clock.
    SetTimer(nullptr, 0, 20000, Record);
    std::thread mover([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Q9AdvanceVirtualClock(20000);
    });
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    mover.join();
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    DispatchMessageA(&msg);
    EXPECT_EQ(g_fired.size(), 1u);

    // WM_QUIT comes after posted messages and stops the pump.
    PostThreadMessageA(me, WM_USER + 2, 0, 0);
    PostQuitMessage(3);
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    // The pump takes the quit request once; due timers wait for the next pump.
    PostQuitMessage(4);
    Q9AdvanceVirtualClock(20000);
    EXPECT_EQ(PumpMessages(0), -1);
    EXPECT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(PumpMessages(0), 1);
    EXPECT_EQ(g_fired.size(), 2u);
}

TEST_F(MessagesTest, PumpWaitsUpToItsLimitInRealTime)
{
    Q9UseRealClock();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PumpMessages(30), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    // A real-time timer wakes the wait before its limit.
    SetTimer(nullptr, 0, 20, Record);
    EXPECT_EQ(PumpMessages(5000), 1);
    EXPECT_EQ(g_fired.size(), 1u);
}

} // namespace
