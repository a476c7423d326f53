// The keep-alive: a thread timer without a window pings the server every 20
// seconds. While the ping is answered the client counts as connected and
// logged in; when it is not, the instrument and participant tables are
// emptied in one transaction (the books must not be used without the
// server), the client logs out and disconnects. The timer keeps running, so
// the step repeats at every tick while the link is down, until Disconnect.
//
// The timer ticks only when the thread that logged in dispatches its
// messages. A tick dispatched while an operation of the client runs (a
// message loop entered from inside it) is not run there: the timer is set to
// come due again at once and the step runs at the next pump.
#include <cstdio>

#include "base/Log.h"
#include "dispatcher/GoDispHolder.h"
#include "platform/q9mq/Q9MQ.h"
#include "platform/win32/Win32Messages.h"
#include "serverlink/ServerRequests.h"

CGoMQClient* g_keepAliveClient = nullptr;

namespace
{

// Emptied, in this order, after an unanswered ping.
const char* const kTablesWipedOnLostLink[] = {
    "BaseContract", "Futures", "VirtFutures", "Option", "GOCalcOrder",       "OptionRisk",        "PartRisk", "Risk",
    "PartGO",       "Part",    "Position",    "RF",     "BrokerMoneyParams", "ClientMoneyParams", "OptFee"};

} // namespace

void CGoMQClient::StartKeepAliveTimer()
{
    // A login again without Disconnect replaces the running timer.
    if (m_timerId != 0)
        KillTimer(nullptr, m_timerId);
    m_tickDeferred = false;
    g_keepAliveClient = this;
    m_timerId = SetTimer(nullptr, kKeepAliveEventId, kKeepAlivePeriodMs, &CGoMQClient::KeepAliveTimerProc);
}

void CGoMQClient::KeepAliveTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_keepAliveClient)
        g_keepAliveClient->OnTimerTick();
}

void CGoMQClient::OnTimerTick()
{
    if (m_busy != 0)
    {
        if (!m_tickDeferred && m_timerId != 0)
        {
            m_tickDeferred = true;
            SetTimer(nullptr, m_timerId, USER_TIMER_MINIMUM, &CGoMQClient::KeepAliveTimerProc);
        }
        return;
    }
    if (m_tickDeferred)
    {
        m_tickDeferred = false;
        if (m_timerId != 0)
            SetTimer(nullptr, m_timerId, kKeepAlivePeriodMs, &CGoMQClient::KeepAliveTimerProc);
    }
    OnKeepAliveTimer();
}

bool CGoMQClient::OnKeepAliveTimer()
{
    CClientBusyScope busy(*this);
    if (!m_connection)
    {
        m_connected = 0;
        m_loggedIn = 0;
        return false;
    }
    if (Ping())
    {
        m_connected = 1;
        m_loggedIn = 1;
        return true;
    }

    // The loss is logged once, with its reason: the link the platform
    // dropped, or a ping the server left unanswered on a live link.
    uint32_t status = 0;
    if (Q9MQGetStatus(m_connection, &status) == 0 && (status & kStatusConnected) && !(status & kStatusBroken))
    {
        char reason[96];
        std::snprintf(reason, sizeof reason, "the server did not answer the keep-alive ping within %u ms", m_timeout);
        NoteLinkLost(reason);
    }
    else
    {
        NoteLinkLost(LinkFailure());
    }
    TQ4_LOG_INFO("MQ: Server does not answer; tables cleared, logged out");
    if (m_holder)
    {
        m_holder->BeginTrans();
        for (const char* table : kTablesWipedOnLostLink)
            m_holder->Clear(table, 0, 0);
        m_holder->Commit();
    }
    Logout();
    if (m_connection)
        Q9MQDisconnect(m_connection);
    m_connected = 0;
    m_loggedIn = 0;
    return false;
}
