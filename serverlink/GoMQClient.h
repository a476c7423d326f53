// CGoMQClient: the link to the server application behind the message router.
//
// One client lives in the main object. It starts the message-queue platform,
// owns one connection, connects to the router under the category "tq4go",
// logs in, waits for the router's confirmation, resolves the address of the
// service "tq4go_srv" and keeps the link alive with a 20-second ping timer.
// Over the same connection it asks the server for instrument parameters
// (loaded into the four instrument tables through the dispatcher holder),
// the dates of instrument changes and trade information.
//
// The client throws nothing: each operation returns false (0 for GetStatus)
// and leaves a text and a code in m_lastError / m_lastErrorCode, which the
// facade puts behind its own prefix. The user name and the password never
// reach a log line or an error text.
//
// All operations run on the thread that calls the facade. The keep-alive
// timer belongs to the thread that logged in and ticks only when that thread
// dispatches its messages; a tick that comes while an operation of the
// client runs is put off to the next pump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "platform/win32/WinTypes.h"

struct Q9MQConnImpl;
struct Q9MsgImpl;
class CGoDispHolder;
class OnlineTimer;

namespace xml_dom
{
class XmlReader;
}

class CGoMQClient
{
public:
    // Router and platform results the client tests.
    static constexpr uint32_t kStartupAlready = 24576;
    static constexpr uint32_t kNoMessage = 24580;
    static constexpr uint32_t kLoginLogoutFirst = 28676;
    static constexpr uint32_t kLoginNotConfirmed = 28677;
    static constexpr uint32_t kLoginAlreadyLoggedIn = 28684;
    static constexpr uint32_t kLoginRefused = 24585;
    static constexpr uint32_t kLoginTextRefused = 24591;
    static constexpr uint32_t kLinkBroken = 24586;
    static constexpr uint32_t kBufferTooSmall = 7;

    // Status bits of the connection.
    static constexpr uint32_t kStatusConnected = 0x2;
    static constexpr uint32_t kStatusBroken = 0x4;
    static constexpr uint32_t kStatusLoggedOut = 0x10000;
    static constexpr uint32_t kStatusLoggedIn = 0x40000;
    static constexpr uint32_t kStatusLogoutPending = 0x80000;

    // The client's own codes.
    static constexpr uint32_t kCodeGeneral = 21;
    static constexpr uint32_t kCodeUnpack = 3;
    static constexpr uint32_t kCodeNotLoggedTradeInfo = 16385;
    static constexpr uint32_t kCodeArgument = 2;
    // The message queue's and the system's code of no memory.
    static constexpr uint32_t kCodeNoMemory = 1;

    // Message types of the requests and their replies.
    static constexpr uint32_t kTypePing = 105;
    static constexpr uint32_t kTypePingReply = 106;
    static constexpr uint32_t kTypeTradeInfo = 107;
    static constexpr uint32_t kTypeTradeInfoReply = 108;
    static constexpr uint32_t kTypeInstruments = 109;
    static constexpr uint32_t kTypeInstrumentsReply = 110;
    static constexpr uint32_t kTypeInstrumentChanges = 113;
    static constexpr uint32_t kTypeInstrumentChangesReply = 114;

    // Keep-alive timer: period, and the event id handed to SetTimer.
    static constexpr UINT kKeepAlivePeriodMs = 20000;
    static constexpr UINT_PTR kKeepAliveEventId = 105;
    // Sends of one ping before the link counts as lost.
    static constexpr int kPingSends = 5;
    // Wait for one message while waiting for the login confirmation or the
    // logout.
    static constexpr uint32_t kMessageWaitMs = 500;
    // Logout and the "log out and in again" loop give up after the
    // connection's time-out, and never sooner than this.
    static constexpr uint32_t kMinLoopBoundMs = 3000;
    // Two logins of the "log out and in again" loop are at least this far
    // apart.
    static constexpr uint32_t kLoginRetryMs = 100;
    // The time-out when [mq] timeout is missing or 0.
    static constexpr uint32_t kDefaultTimeoutMs = 10000;
    // A packed reply unpacks to at most this many bytes.
    static constexpr uint32_t kMaxUnpackedSize = 256u * 1024u * 1024u;

    CGoMQClient();
    // Disconnects (stopping the keep-alive timer and freeing the
    // connection), stops the platform when Startup started it, and wipes the
    // login text.
    ~CGoMQClient();
    CGoMQClient(const CGoMQClient&) = delete;
    CGoMQClient& operator=(const CGoMQClient&) = delete;

    // ---- Connection life --------------------------------------------------

    // Keeps the holder, takes the ini file (null: the one of the previous
    // Startup, or the default when none; empty: "kavel.ini" in the working
    // directory),
    // reads [mq] port and timeout (a missing or empty key keeps the value
    // held; a value that is not wholly a number, an optional sign and
    // digits, fails with "[mq] <key> '<value>' is not a number"; a port
    // outside 0..65535 fails; a time-out of 0 or below becomes
    // kDefaultTimeoutMs), logs the time-out in use, initialises LZO, starts
    // the platform and creates the connection.
    bool Startup(const char* iniFile, CGoDispHolder* holder);
    // Connects to the router on the port read by Startup. The failure's text
    // names the host and the port, then why it failed. The time-out bounds the connecting and
    // the Login that follows it together: both share one deadline.
    bool Connect();
    // Logs in (null texts: those of the previous login), waits for the
    // router's confirmation, resolves the server's address and starts the
    // keep-alive timer. Every failure leaves a text in the last error; a
    // refusal the router's reason, or "refused by the server"; a login the
    // router did not answer in time "no answer from the router within N
    // ms", one it answered but did not confirm in time "the router did not
    // confirm the login within N ms" (N: the time-out); a link that failed
    // meanwhile, why it failed. A login whose confirmation did not
    // come in time is withdrawn. The router's answer,
    // the confirmation and the resolution wait until one deadline: the one
    // Connect set, or the time-out from now for a login on its own (the
    // "log out first" loop keeps its own bound).
    bool Login(const char* userName, const char* password);
    // 1 when the connection is up and the router reports this client logged
    // in, else 0; updates m_connected and m_loggedIn. Cheap enough for every
    // call of the facade: the connection keeps its status from its own I/O
    // and reads the socket at most once per millisecond. The first time it
    // finds a link that was logged in lost, it logs why (see NoteLinkLost).
    int GetStatus();
    // Once per loss of the link: true with the reason, for the caller that
    // logs the first call it refuses for it; false while the link is up, was
    // never up, or after the first time.
    bool TakeLossForRefusal(std::string& reason);
    // Why the link was lost, while it stays down after a loss (until the
    // next login or Disconnect); empty while it is up, was never up, or was
    // logged out on purpose.
    std::string LossReason() const;
    // Logs out and waits for the router's logged-out state, at most the
    // time-out (never less than kMinLoopBoundMs); true without a connection.
    bool Logout();
    // Stops the keep-alive timer, logs out, disconnects and frees the
    // connection, clears the flags. Harmless when nothing is open.
    void Disconnect();
    void SetLastError(const char* text, uint32_t code);

    // ---- Requests to the server ---------------------------------------------

    // True when a reply of type 106 came within five sends.
    bool Ping();
    // The reply body, up to its first NUL.
    bool RequestTradeInfo(std::string& text);
    // Replaces the four instrument tables by the server's instruments in one
    // transaction; `at` (null for none) is the time the request asks about.
    bool RequestInstruments(const CQ9DateTime* at);
    // Appends the dates on which instruments changed between from and to.
    bool RequestInstrumentChanges(const CQ9DateTime& from, const CQ9DateTime& to, std::vector<double>& dates);

    // ---- Keep-alive -----------------------------------------------------------

    void StartKeepAliveTimer();
    // The timer callback: one tick of the process's keep-alive client.
    static void KeepAliveTimerProc(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);
    // One keep-alive step; true when the ping was answered. After an
    // unanswered ping it empties fifteen tables, logs out and disconnects.
    bool OnKeepAliveTimer();

    // ---- Members, in this order ------------------------------------------------

    uint8_t m_started;          // Startup started the platform
    char m_iniFile[260];        // at most 259 characters
    uint16_t m_port;            // [mq] port
    uint32_t m_timeout;         // [mq] timeout, milliseconds
    UINT_PTR m_timerId;         // keep-alive timer; 0 when none runs
    char m_serverAddress[260];  // "Q9_To" of the requests; at most 259 characters
    char m_userName[512];       // user of the last login
    char m_loginText[512];      // "USERNAME=...;PASSWORD=...", wiped at destruction
    char m_version[24];         // this library's file version, "a.b.c.d"
    Q9MQConnImpl* m_connection; // null when none
    CGoDispHolder* m_holder;    // not owned
    uint8_t m_instrumentsLoaded;
    std::string m_lastError;
    uint32_t m_lastErrorCode;
    // Whether the last instrument request failed for a cause of the machine
    // (no memory, or the holder's failure of the machine while it stored
    // the instruments) rather than for the server's reply: a replay of the
    // request need not meet it. Reset by each request and by the facade.
    bool m_lastFailureTransient = false;
    uint32_t m_loggedIn;
    uint32_t m_connected;

    // Operations of the client now running (a tick due meanwhile waits), and
    // whether a tick is waiting for the next pump.
    uint32_t m_busy;
    bool m_tickDeferred;

    // The deadline (steady milliseconds) that Connect set for itself and the
    // Login after it; 0 when none is pending.
    int64_t m_linkDeadlineMs;
    // A login succeeded and neither a loss nor a logout was seen since.
    bool m_linkUp;
    // Why the link was last lost, while it stays down; and whether a call
    // refused for it was logged.
    std::string m_linkLostReason;
    bool m_lossRefusalLogged;

private:
    // Fills m_version from the registered file of the main object's class.
    void GetModuleVersion();
    // The confirmation wait of Login: true once the router confirmed loginId
    // before the deadline. answered: the router answered the login itself
    // (the last error of a wait that runs out tells the two apart).
    bool WaitForConfirmation(uint32_t loginId, int64_t deadlineMs, bool answered);
    // The last error of a login the router still asked to log out first
    // when the loop's bound (boundMs) had passed.
    void SetLogoutFirstFailure(int64_t boundMs);
    // The last error of a login the router refused (result).
    void SetRefusal(uint32_t result);
    // Resolves the service address (waiting until the deadline, and at least
    // the platform's shortest wait) and starts the keep-alive timer.
    void ResolveService(int64_t deadlineMs);
    // Gives the connection's next waits for the router the time left until
    // the deadline.
    void LimitLinkWait(int64_t deadlineMs);
    // Logs the loss of a link that was up, once: "MQ: Link to the router
    // lost: <reason>"; nothing when it was not up.
    void NoteLinkLost(const std::string& reason);
    // Why the platform dropped the link, or what the status shows.
    std::string LinkFailure();
    // The common exchange of the three XML requests (see the .cpp file).
    struct Exchange;
    bool SendRequest(Exchange& ex);
    bool UnpackReply(Exchange& ex);
    // The reply document of the instrument request read into the tables.
    bool LoadInstruments(Exchange& ex);
    void OnTimerTick();
};

// The client whose keep-alive runs in this process; null when none.
extern CGoMQClient* g_keepAliveClient;

// The class id of the main object, whose registered in-process server is
// this library's file; its version becomes the client's m_version.
extern const char* const kMainObjectClsidText;
