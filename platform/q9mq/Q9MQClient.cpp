// The connection calls of the message-queue library (see Q9MQ.h): a
// non-blocking TCP socket driven by poll() inside each call.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/q9mq/Q9MQ.h"
#include "platform/q9mq/Q9MQTest.h"
#include "platform/q9mq/Q9MQWire.h"
#include "platform/q9sys/Q9Err.h"

struct Q9MQConnImpl
{
    ~Q9MQConnImpl()
    {
        if (fd >= 0)
            ::close(fd);
    }

    int fd = -1;
    bool connected = false; // the link is up
    bool broken = false;    // the link failed; set until the next connect or disconnect
    uint32_t routerState = 0;
    uint32_t loginId = 0;
    uint32_t timeoutMs = 0;
    uint32_t nextSeq = 1;
    uint32_t nextMsgId = 1;
    q9mq::FrameReader reader;
    std::deque<std::unique_ptr<Q9MsgImpl>> queue;
    uint64_t queuedBytes = 0;                         // encoded sizes of the queued messages
    std::string loginAnswerText;                      // the router's text with its answer to the last login
    std::string failure;                              // why the link broke; empty while it has not
    std::chrono::steady_clock::time_point statusRead; // last refresh of the status from the socket
    uint64_t statusRefreshes = 0;                     // refreshes made, for tests
};

namespace
{

constexpr size_t kMaxQueued = 4096;
constexpr uint64_t kMaxQueuedBytes = 256u << 20;
constexpr uint32_t kMinLinkWaitMs = 1000;
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kReadPerRound = 4u << 20;

std::atomic<int> g_starts{0};

using Clock = std::chrono::steady_clock;

class Deadline
{
public:
    static Deadline In(uint32_t ms)
    {
        Deadline d;
        d.m_infinite = ms == Q9MQ_INFINITE;
        d.m_at = Clock::now() + std::chrono::milliseconds(ms);
        return d;
    }
    // For link work: never shorter than kMinLinkWaitMs.
    static Deadline Link(uint32_t ms) { return In(ms == Q9MQ_INFINITE || ms >= kMinLinkWaitMs ? ms : kMinLinkWaitMs); }
    // Milliseconds for poll(): -1 without limit, 0 once passed.
    int PollMs() const
    {
        if (m_infinite)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_at - Clock::now()).count();
        return left <= 0 ? 0 : static_cast<int>(left > 0x7FFFFFFF ? 0x7FFFFFFF : left);
    }
    bool Passed() const { return !m_infinite && Clock::now() >= m_at; }

private:
    bool m_infinite = false;
    Clock::time_point m_at;
};

// What a call waits for while the link is read.
struct Wait
{
    Wait(q9mq::FrameKind k, uint32_t i) : kind(k), id(i) {}
    q9mq::FrameKind kind; // LoginAnswer, ResolveAnswer or Message (a reply)
    uint32_t id;          // seq of the control request, or Q9_MsgId of the message
    bool done = false;
    q9mq::ControlFrame answer;
    std::unique_ptr<Q9MsgImpl> reply;
};

template <typename F>
uint32_t Guarded(F f) noexcept
{
    try
    {
        return f();
    }
    catch (const std::bad_alloc&)
    {
        return Q9ERR_NO_MEMORY;
    }
    catch (...)
    {
        return Q9ERR_INTERNAL;
    }
}

void CloseLink(Q9MQConnImpl& c)
{
    if (c.fd >= 0)
        ::close(c.fd);
    c.fd = -1;
    c.connected = false;
    c.routerState = 0;
    c.reader.Reset();
}

// Drops the link and keeps why: the first reason of a break stands.
void Break(Q9MQConnImpl& c, std::string reason)
{
    CloseLink(c);
    if (!c.broken)
        c.failure = std::move(reason);
    c.broken = true;
}

// A system error in words: its English description, the same whatever the
// process's locale, and the errno value.
std::string ErrorText(int error)
{
    const char* description = strerrordesc_np(error);
    return std::string(description ? description : "unknown error") + " (errno " + std::to_string(error) + ")";
}

// The reason of a failed system call.
std::string SystemFailure(const char* what, int error)
{
    return std::string(what) + ": " + ErrorText(error);
}

// Takes the oldest queued message off the queue.
std::unique_ptr<Q9MsgImpl> PopQueued(Q9MQConnImpl& c)
{
    std::unique_ptr<Q9MsgImpl> m = std::move(c.queue.front());
    c.queue.pop_front();
    c.queuedBytes -= q9mq::MessageFrameSize(*m);
    return m;
}

void ClearQueue(Q9MQConnImpl& c)
{
    c.queue.clear();
    c.queuedBytes = 0;
}

// A system message about this connection's login moves the router state. A
// confirmation counts only while that login is pending: one that comes after
// the login was withdrawn, or for a login confirmed already, must not make
// the connection logged in.
void ApplyRouterState(Q9MQConnImpl& c, const Q9MsgImpl& m)
{
    std::string category;
    uint32_t type = 0, state = 0, loginId = 0;
    if (!m.GetText(Q9MQ_FIELD_CATEGORY, category) || category != Q9MQ_SYSTEM_CATEGORY ||
        !m.GetUInt32(Q9MQ_FIELD_TYPE, type) || type != Q9MQ_SYSTEM_TYPE_ROUTER_STATE ||
        !m.GetUInt32(Q9MQ_FIELD_ROUTER_STATE, state) || !m.GetUInt32(Q9MQ_FIELD_LOGIN_ID, loginId) || loginId == 0 ||
        loginId != c.loginId)
        return;
    state &= Q9MQ_STATUS_ROUTER_MASK;
    if (state == Q9MQ_STATUS_LOGGED_IN && c.routerState != Q9MQ_STATUS_LOGIN_PENDING)
        return;
    if (state != 0)
        c.routerState = state;
}

// One frame from the router; false when it breaks the protocol.
bool HandleFrame(Q9MQConnImpl& c, const uint8_t* payload, uint32_t size, Wait* w)
{
    if (payload[0] == static_cast<uint8_t>(q9mq::FrameKind::Message))
    {
        auto m = std::make_unique<Q9MsgImpl>();
        if (!q9mq::DecodeMessage(payload, size, *m))
            return false;
        ApplyRouterState(c, *m);
        uint32_t replyTo = 0;
        if (m->GetUInt32(Q9MQ_FIELD_REPLY_TO, replyTo))
        {
            if (w != nullptr && !w->done && w->kind == q9mq::FrameKind::Message && w->id == replyTo)
            {
                w->reply = std::move(m);
                w->done = true;
            }
            return true; // a reply nobody waits for any more is dropped
        }
        c.queuedBytes += q9mq::MessageFrameSize(*m);
        c.queue.push_back(std::move(m));
        while (c.queue.size() > kMaxQueued || (c.queuedBytes > kMaxQueuedBytes && c.queue.size() > 1))
            PopQueued(c);
        return true;
    }
    q9mq::ControlFrame f;
    if (!q9mq::DecodeControl(payload, size, f))
        return false;
    if (f.kind != q9mq::FrameKind::LoginAnswer && f.kind != q9mq::FrameKind::ResolveAnswer)
        return false;
    if (w == nullptr || w->done || w->kind != f.kind || w->id != f.seq)
        return true; // an answer that came too late
    if (f.kind == q9mq::FrameKind::LoginAnswer)
    {
        c.loginAnswerText = f.text;
        if (f.result == 0 || f.result == Q9MQ_S_ALREADY_LOGGED_IN)
            c.loginId = f.loginId;
        if ((f.state & Q9MQ_STATUS_ROUTER_MASK) != 0)
            c.routerState = f.state & Q9MQ_STATUS_ROUTER_MASK;
    }
    w->answer = std::move(f);
    w->done = true;
    return true;
}

// Handles every complete frame held; a malformed one breaks the link.
void ProcessBuffered(Q9MQConnImpl& c, Wait* w)
{
    for (;;)
    {
        const uint8_t* payload = nullptr;
        uint32_t size = 0;
        const auto r = c.reader.Next(payload, size);
        if (r == q9mq::FrameReader::Result::NeedMore)
            return;
        if (r == q9mq::FrameReader::Result::Malformed || !HandleFrame(c, payload, size, w))
        {
            Break(c, "the router sent a malformed frame");
            return;
        }
    }
}

// Reads what the socket holds; false when the router closed the link or it
// failed, with the reason in *failure.
bool ReadAvailable(Q9MQConnImpl& c, std::string* failure)
{
    size_t total = 0;
    while (total < kReadPerRound)
    {
        uint8_t* space = c.reader.Space(kReadChunk);
        const ssize_t n = ::recv(c.fd, space, kReadChunk, MSG_DONTWAIT);
        if (n > 0)
        {
            c.reader.Commit(static_cast<size_t>(n));
            total += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        *failure = n == 0 ? std::string("the router closed the connection")
                          : SystemFailure("reading from the router failed", errno);
        return false;
    }
    return true;
}

// Reads and handles frames until the wait is done (w), a message is queued
// (wantQueued), or the deadline passes: 0, Q9MQ_E_TIMEOUT or a link error.
uint32_t Pump(Q9MQConnImpl& c, const Deadline& dl, Wait* w, bool wantQueued)
{
    for (;;)
    {
        ProcessBuffered(c, w);
        if ((w != nullptr && w->done) || (wantQueued && !c.queue.empty()))
            return 0;
        if (c.fd < 0)
            return c.broken ? Q9MQ_E_LINK_BROKEN : Q9MQ_E_NOT_CONNECTED;
        pollfd p{c.fd, POLLIN, 0};
        const int r = ::poll(&p, 1, dl.PollMs());
        if (r < 0)
        {
            if (errno == EINTR)
                continue;
            Break(c, SystemFailure("waiting for the router failed", errno));
            continue;
        }
        if (r == 0)
        {
            if (dl.Passed())
                return Q9MQ_E_TIMEOUT;
            continue;
        }
        std::string failure;
        if (!ReadAvailable(c, &failure))
        {
            // What arrived before the close still counts.
            ProcessBuffered(c, w);
            if (c.fd >= 0)
                Break(c, std::move(failure));
        }
    }
}

// Writes a whole frame; a failure or time-out part-way breaks the link.
uint32_t WriteAll(Q9MQConnImpl& c, const std::vector<uint8_t>& bytes, const Deadline& dl)
{
    size_t off = 0;
    while (off < bytes.size())
    {
        const ssize_t n = ::send(c.fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            off += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        std::string failure;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            pollfd p{c.fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, dl.PollMs());
            if (r > 0 || (r < 0 && errno == EINTR) || (r == 0 && !dl.Passed()))
                continue;
            failure = r == 0 ? std::string("sending to the router timed out")
                             : SystemFailure("sending to the router failed", errno);
        }
        else
        {
            failure = SystemFailure("sending to the router failed", n < 0 ? errno : EIO);
        }
        Break(c, std::move(failure));
        return Q9MQ_E_LINK_BROKEN;
    }
    return 0;
}

uint32_t LinkError(const Q9MQConnImpl& c)
{
    return c.broken ? Q9MQ_E_LINK_BROKEN : Q9MQ_E_NOT_CONNECTED;
}

uint32_t NextSeq(Q9MQConnImpl& c)
{
    if (c.nextSeq == 0)
        c.nextSeq = 1;
    return c.nextSeq++;
}

// Sends a control request and waits for its answer.
uint32_t Exchange(Q9MQConnImpl& c, std::vector<uint8_t>& frame, Wait& w)
{
    uint32_t r = WriteAll(c, frame, Deadline::Link(c.timeoutMs));
    explicit_bzero(frame.data(), frame.size()); // a login frame holds the password
    if (r != 0)
        return r;
    r = Pump(c, Deadline::Link(c.timeoutMs), &w, false);
    return w.done ? 0 : r;
}

bool ValidCategory(const char* category)
{
    const std::string_view s(category);
    if (s.empty() || s.size() > 64)
        return false;
    for (unsigned char ch : s)
    {
        const bool ok =
            (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

uint32_t Q9MQStartup()
{
    return g_starts.fetch_add(1) == 0 ? 0 : Q9MQ_S_ALREADY_STARTED;
}

uint32_t Q9MQCleanup()
{
    int n = g_starts.load();
    while (n > 0)
    {
        if (g_starts.compare_exchange_weak(n, n - 1))
            return 0;
    }
    return Q9MQ_E_NOT_STARTED;
}

uint32_t Q9MQCreateConnection(Q9MQConnImpl** conn)
{
    if (conn == nullptr)
        return Q9ERR_INVALID_ARG;
    *conn = nullptr;
    if (g_starts.load() <= 0)
        return Q9MQ_E_NOT_STARTED;
    *conn = new (std::nothrow) Q9MQConnImpl();
    return *conn != nullptr ? 0u : uint32_t{Q9ERR_NO_MEMORY};
}

uint32_t Q9MQFreeConnection(Q9MQConnImpl* conn)
{
    if (conn == nullptr)
        return Q9ERR_INVALID_ARG;
    delete conn;
    return 0;
}

uint32_t Q9MQConnect(Q9MQConnImpl* conn, const char* category, uint16_t port, uint32_t timeoutMs, uint32_t reserved1,
                     uint32_t reserved2, uint32_t reserved3)
{
    if (conn == nullptr || category == nullptr || !ValidCategory(category) || reserved1 != 0 || reserved2 != 0 ||
        reserved3 != 0)
        return Q9ERR_INVALID_ARG;
    if (g_starts.load() <= 0)
        return Q9MQ_E_NOT_STARTED;
    Q9MQConnImpl& c = *conn;
    if (c.connected)
        return Q9MQ_E_ALREADY_CONNECTED;
    return Guarded([&]() -> uint32_t {
        CloseLink(c);
        c.broken = false;
        c.failure.clear();
        c.loginId = 0;
        ClearQueue(c);
        // Each failure keeps why in the connection's failure text.
        const auto failed = [&c](std::string why) {
            CloseLink(c);
            c.broken = false;
            c.failure = std::move(why);
            return Q9MQ_E_CONNECT;
        };
        if (port == 0)
            return failed("no port to connect to");
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c.fd < 0)
            return failed(ErrorText(errno));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const Deadline dl = Deadline::Link(timeoutMs);
        int r = ::connect(c.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        int err = r < 0 ? errno : 0;
        if (r < 0 && err == EINPROGRESS)
        {
            pollfd p{c.fd, POLLOUT, 0};
            do
                r = ::poll(&p, 1, dl.PollMs());
            while (r < 0 && errno == EINTR);
            if (r == 0)
                return failed("no answer within " + std::to_string(timeoutMs) + " ms");
            socklen_t len = sizeof err;
            if (r < 0)
                err = errno;
            else if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
            r = err == 0 ? 0 : -1;
        }
        if (r != 0)
            return failed(ErrorText(err));
        const int one = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<uint8_t> hello;
        q9mq::EncodeHello(hello, category);
        if (WriteAll(c, hello, dl) != 0)
            return failed(c.failure);
        c.connected = true;
        c.routerState = Q9MQ_STATUS_LOGGED_OUT;
        c.timeoutMs = timeoutMs;
        return 0;
    });
}

uint32_t Q9MQDisconnect(Q9MQConnImpl* conn)
{
    if (conn == nullptr)
        return Q9ERR_INVALID_ARG;
    const bool had = conn->connected || conn->broken;
    CloseLink(*conn);
    conn->broken = false;
    conn->failure.clear();
    conn->loginId = 0;
    ClearQueue(*conn);
    return had ? 0 : Q9MQ_E_NOT_CONNECTED;
}

uint32_t Q9MQGetStatus(Q9MQConnImpl* conn, uint32_t* status)
{
    if (conn == nullptr || status == nullptr)
        return Q9ERR_INVALID_ARG;
    Q9MQConnImpl& c = *conn;
    // Within the refresh interval the status kept from the connection's own
    // I/O stands: the socket is read (a system call) at most once per
    // interval, however often the status is asked.
    if (c.connected)
    {
        const Clock::time_point now = Clock::now();
        if (now - c.statusRead >= std::chrono::milliseconds(Q9MQ_STATUS_REFRESH_MS))
        {
            c.statusRead = now;
            ++c.statusRefreshes;
            Guarded([&] { return Pump(c, Deadline::In(0), nullptr, false); });
        }
    }
    *status = c.connected ? (Q9MQ_STATUS_CONNECTED | c.routerState) : (c.broken ? Q9MQ_STATUS_BROKEN : 0u);
    return 0;
}

uint32_t Q9MQLogin(Q9MQConnImpl* conn, const char* loginText, uint32_t* loginId)
{
    if (conn == nullptr || loginText == nullptr || loginId == nullptr)
        return Q9ERR_INVALID_ARG;
    *loginId = 0;
    Q9MQConnImpl& c = *conn;
    c.loginAnswerText.clear();
    if (!c.connected)
        return LinkError(c);
    return Guarded([&]() -> uint32_t {
        Wait w{q9mq::FrameKind::LoginAnswer, NextSeq(c)};
        std::vector<uint8_t> frame;
        if (!q9mq::EncodeLogin(frame, w.id, loginText))
            return Q9MQ_E_BAD_LOGIN_TEXT;
        const uint32_t r = Exchange(c, frame, w);
        if (r != 0)
            return r;
        if (w.answer.result == 0 || w.answer.result == Q9MQ_S_ALREADY_LOGGED_IN)
            *loginId = w.answer.loginId;
        return w.answer.result;
    });
}

uint32_t Q9MQLogout(Q9MQConnImpl* conn)
{
    if (conn == nullptr)
        return Q9ERR_INVALID_ARG;
    Q9MQConnImpl& c = *conn;
    if (!c.connected)
        return LinkError(c);
    return Guarded([&]() -> uint32_t {
        std::vector<uint8_t> frame;
        q9mq::EncodeLogout(frame, NextSeq(c));
        const uint32_t r = WriteAll(c, frame, Deadline::Link(c.timeoutMs));
        if (r == 0 && (c.routerState & Q9MQ_STATUS_LOGGED_IN) != 0)
            c.routerState |= Q9MQ_STATUS_LOGOUT_PENDING;
        else if (r == 0 && c.routerState == Q9MQ_STATUS_LOGIN_PENDING)
        {
            // The pending login is withdrawn: its confirmation, should the
            // router have sent it already, no longer belongs to any login.
            c.loginId = 0;
            c.routerState = Q9MQ_STATUS_LOGGED_OUT;
        }
        return r;
    });
}

namespace
{
// One of a connection's texts into the caller's buffer with its zero; a
// buffer too small is told the size it needs.
uint32_t CopyConnText(Q9MQConnImpl* conn, std::string Q9MQConnImpl::*member, char* buffer, uint64_t* size)
{
    if (conn == nullptr || size == nullptr || (buffer == nullptr && *size != 0))
        return Q9ERR_INVALID_ARG;
    const std::string& text = conn->*member;
    const uint64_t need = text.size() + 1;
    if (*size < need)
    {
        *size = need;
        return Q9MQ_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, text.c_str(), need);
    *size = need;
    return 0;
}
} // namespace

uint32_t Q9MQGetLoginAnswerText(Q9MQConnImpl* conn, char* buffer, uint64_t* size)
{
    return CopyConnText(conn, &Q9MQConnImpl::loginAnswerText, buffer, size);
}

uint32_t Q9MQGetLinkFailureText(Q9MQConnImpl* conn, char* buffer, uint64_t* size)
{
    return CopyConnText(conn, &Q9MQConnImpl::failure, buffer, size);
}

uint32_t Q9MQSetTimeout(Q9MQConnImpl* conn, uint32_t timeoutMs)
{
    if (conn == nullptr)
        return Q9ERR_INVALID_ARG;
    if (!conn->connected)
        return LinkError(*conn);
    conn->timeoutMs = timeoutMs;
    return 0;
}

uint32_t Q9MQServiceResolve(Q9MQConnImpl* conn, const char* service, char* buffer, uint64_t* size, uint64_t reserved1,
                            uint32_t reserved2)
{
    if (conn == nullptr || service == nullptr || size == nullptr || (buffer == nullptr && *size != 0) ||
        reserved1 != 0 || reserved2 != 0)
        return Q9ERR_INVALID_ARG;
    Q9MQConnImpl& c = *conn;
    if (!c.connected)
        return LinkError(c);
    return Guarded([&]() -> uint32_t {
        Wait w{q9mq::FrameKind::ResolveAnswer, NextSeq(c)};
        std::vector<uint8_t> frame;
        if (!q9mq::EncodeResolve(frame, w.id, service))
            return Q9MQ_E_UNKNOWN_SERVICE;
        const uint32_t r = Exchange(c, frame, w);
        if (r != 0)
            return r;
        if (w.answer.result != 0)
            return w.answer.result;
        const uint64_t need = w.answer.text.size() + 1;
        if (*size < need)
        {
            *size = need;
            return Q9MQ_E_BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, w.answer.text.c_str(), need);
        *size = need;
        return 0;
    });
}

uint32_t Q9MQSendMsg(Q9MQConnImpl* conn, Q9MsgImpl* msg, Q9MsgImpl** reply, uint32_t timeoutMs)
{
    if (conn == nullptr || msg == nullptr)
        return Q9ERR_INVALID_ARG;
    if (reply != nullptr)
        *reply = nullptr;
    Q9MQConnImpl& c = *conn;
    if (!c.connected)
        return LinkError(c);
    return Guarded([&]() -> uint32_t {
        if (c.nextMsgId == 0)
            c.nextMsgId = 1;
        Wait w{q9mq::FrameKind::Message, c.nextMsgId++};
        uint32_t r = msg->SetUInt32(Q9MQ_FIELD_MSG_ID, w.id);
        if (r != 0)
            return r;
        std::vector<uint8_t> frame;
        if (!q9mq::EncodeMessage(frame, *msg))
            return Q9MQ_E_TOO_LARGE;
        r = WriteAll(c, frame, Deadline::Link(timeoutMs));
        if (r != 0 || reply == nullptr)
            return r;
        r = Pump(c, Deadline::In(timeoutMs), &w, false);
        if (w.done)
        {
            *reply = w.reply.release();
            return 0;
        }
        return r == Q9MQ_E_TIMEOUT ? 0 : r;
    });
}

uint32_t Q9MQGetMsg(Q9MQConnImpl* conn, Q9MsgImpl** msg, uint32_t waitMs)
{
    if (conn == nullptr || msg == nullptr)
        return Q9ERR_INVALID_ARG;
    *msg = nullptr;
    Q9MQConnImpl& c = *conn;
    return Guarded([&]() -> uint32_t {
        uint32_t r = 0;
        if (c.queue.empty())
        {
            if (!c.connected)
                return LinkError(c);
            r = Pump(c, Deadline::In(waitMs), nullptr, true);
        }
        if (!c.queue.empty())
        {
            *msg = PopQueued(c).release();
            return 0;
        }
        return r == Q9MQ_E_TIMEOUT ? Q9MQ_E_NO_MESSAGE : r;
    });
}

uint32_t Q9MQTestFeed(Q9MQConnImpl* conn, const void* data, size_t size)
{
    if (conn == nullptr || (data == nullptr && size != 0))
        return Q9ERR_INVALID_ARG;
    return Guarded([&]() -> uint32_t {
        conn->reader.Feed(static_cast<const uint8_t*>(data), size);
        ProcessBuffered(*conn, nullptr);
        return conn->broken ? Q9MQ_E_LINK_BROKEN : 0;
    });
}

uint64_t Q9MQTestStatusRefreshes(const Q9MQConnImpl* conn)
{
    return conn != nullptr ? conn->statusRefreshes : 0;
}
