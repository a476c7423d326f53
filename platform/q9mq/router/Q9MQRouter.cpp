// The router's poll loop, its handling of clients and the hand-over to the
// stand-in server (see Q9MQRouter.h).
#include "platform/q9mq/router/Q9MQRouter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/q9mq/Q9MQ.h"
#include "platform/q9mq/Q9MQWire.h"
#include "platform/q9mq/router/Q9MQUsers.h"
#include "platform/q9sys/Q9Printable.h"

namespace q9mq
{

namespace
{

using Clock = std::chrono::steady_clock;

// Send closes a link once its unsent bytes (out.size() - outPos) go above this, so a client that
// never reads cannot make the router's memory grow without bound.
constexpr size_t kMaxOutput = 256u << 20; // bytes waiting for a client that does not read
constexpr size_t kMaxClients = 256;
constexpr size_t kReadChunk = 64 * 1024;
// Read stops after this many bytes in one poll round even if more are waiting, so one busy client
// cannot starve the others. Since poll keeps reporting POLLIN, the rest is read in the next round.
constexpr size_t kReadPerRound = 4u << 20;
// Added to the real login id in the extra confirmation that Confirm sends when foreignLoginId is
// set; e.g. login id 1000 goes out as 66536.
constexpr uint32_t kForeignLoginIdOffset = 0x10000;
// HandleResolve answers only for exactly this name, and only while unknownService is off.
const char kServiceName[] = "tq4go_srv";
// HandleMessage serves a message whose To field is this route or the configured service address;
// any other target is dropped.
const char kServiceRoute[] = "ROOT.tq4go_srv";
const char kServerCategory[] = "tq4go";
// What a refused login is told: the same for an unknown user and a wrong
// password.
const char kRefusedText[] = "invalid user name or password";
// Sent with Q9MQ_E_BAD_LOGIN_TEXT when ParseCredentials reports an error; the parser's own error
// text goes only to the log.
const char kMalformedLoginText[] = "malformed login text";

// LoggedOut becomes Pending on an accepted login, and Confirm turns Pending into LoggedIn. The
// AlreadyLoggedIn switch sets LoggedIn directly, and Logout returns any state to LoggedOut.
enum class LoginState
{
    LoggedOut,
    Pending,
    LoggedIn,
};

// The status value carried in a LoginAnswer; LoggedOut and any other value fall to the default.
uint32_t StateBit(LoginState s)
{
    switch (s)
    {
    case LoginState::Pending:
        return Q9MQ_STATUS_LOGIN_PENDING;
    case LoginState::LoggedIn:
        return Q9MQ_STATUS_LOGGED_IN;
    default:
        return Q9MQ_STATUS_LOGGED_OUT;
    }
}

// Checks the Hello category: 1 to 64 letters, digits, '_' or '-'. Since a dot is not allowed, the
// address "ROOT.<category>.<id>" built from it has its three parts clearly split.
bool ValidCategory(std::string_view s)
{
    if (s.empty() || s.size() > 64)
        return false;
    for (unsigned char ch : s)
    {
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
              ch == '-'))
            return false;
    }
    return true;
}

// Per-client state, touched only by the loop thread, or by FeedForTest on the caller's thread.
struct Conn
{
    uint32_t id = 0;
    int fd = -1; // -1 for a client fed by FeedForTest
    // Cleared by Close; the Conn stays in conns until the next Sweep, so references held during a
    // round stay valid.
    bool open = true;
    FrameReader reader;
    // Bytes queued for the client; outPos counts those already sent, and Flush empties both once
    // all are out.
    std::vector<uint8_t> out;
    size_t outPos = 0;
    // Set by a valid Hello. Until then any other frame makes HandleFrame return false and the link
    // is dropped.
    bool hello = false;
    // "ROOT.<category>.<connection id>", e.g. category "abc" on connection 7 gives "ROOT.abc.7".
    // Used as To on messages sent to this client and stamped as Sender on its own messages.
    std::string address;
    LoginState state = LoginState::LoggedOut;
    // Kept after logout, so the logged-out state message carries the last id (0 if none was
    // given).
    uint32_t loginId = 0;
    std::string user;
    // Counted by ServeRequest for the dropAfterRequests switch.
    uint32_t requests = 0;
};

} // namespace

// Fields above the loop's own are read and written by API calls on any thread under mu. The rest
// belong to the loop thread, which other threads reach only through Post and Wake.
struct Router::Impl
{
    // Shared with other threads, under mu.
    mutable std::mutex mu;
    // User name to password, compared with SecretEquals in CheckUser.
    std::map<std::string, std::string> users;
    ServerData data = DefaultServerData();
    RouterOptions options;
    // Counts of forced answers, unanswered pings, bad frames and wrong replies so far; SetOptions
    // resets them so each options set starts its counts at zero.
    int loginsForced = 0, wrongReplies = 0, pingsSeen = 0, badFrames = 0;
    // Closures posted by other threads; the loop runs them at the start of each round.
    std::vector<std::function<void()>> commands;

    std::function<void(const std::string&)> log;
    int listenFd = -1;
    // Self-pipe: Wake writes to [1] and poll watches [0]. Both ends are non-blocking, so Wake
    // never blocks and the drain loop in Run stops once the pipe is empty.
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
    // Atomic so Port can be read from any thread while the loop runs.
    std::atomic<uint16_t> port{0};
    // Raised at accept and in FeedForTest, lowered in Close. Close returns early on a closed Conn,
    // so each Conn lowers it once.
    std::atomic<size_t> clients{0};
    std::thread thread;

    // The loop's own.
    std::map<uint32_t, std::unique_ptr<Conn>> conns;
    uint32_t nextConnId = 1;
    // Login ids are shared by all connections and grow by one per new id, starting at 1000.
    uint32_t nextLoginId = 1000;
    // Keyed by due time, so begin() is always the earliest; timers with the same time run in the
    // order they were added.
    std::multimap<Clock::time_point, std::function<void()>> timers;

    Impl()
    {
        // On failure both ends become -1, and Listen then refuses to start.
        if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
            wake[0] = wake[1] = -1;
    }

    ~Impl()
    {
        for (int fd : {listenFd, wake[0], wake[1]})
        {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // Argument 2 is the format because argument 1 is the implicit this. Lines longer than 1023
    // bytes are cut by vsnprintf.
    __attribute__((format(printf, 2, 3))) void Log(const char* format, ...)
    {
        if (!log)
            return;
        char line[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        log(line);
    }

    // Copies the options under the lock, so the caller works with one consistent set without
    // holding mu.
    RouterOptions Snapshot() const
    {
        std::lock_guard<std::mutex> lock(mu);
        return options;
    }

    void Wake()
    {
        if (wake[1] >= 0)
        {
            const char ch = 1;
            // The result is ignored: if the pipe is full, poll is already woken.
            [[maybe_unused]] ssize_t n = ::write(wake[1], &ch, 1);
        }
    }

    void Post(std::function<void()> fn)
    {
        {
            std::lock_guard<std::mutex> lock(mu);
            commands.push_back(std::move(fn));
        }
        Wake();
    }

    // The queue is swapped out under the lock and run without it, so a command may call Post again
    // without deadlocking; such a command runs in the next round.
    void RunCommands()
    {
        std::vector<std::function<void()>> todo;
        {
            std::lock_guard<std::mutex> lock(mu);
            todo.swap(commands);
        }
        for (auto& fn : todo)
            fn();
    }

    // Each closure is removed before it runs, so it may call After. The time is read again on
    // every pass, so a timer it adds that is already due runs in the same call.
    void RunTimers()
    {
        while (!timers.empty() && timers.begin()->first <= Clock::now())
        {
            auto fn = std::move(timers.begin()->second);
            timers.erase(timers.begin());
            fn();
        }
    }

    // Runs fn after ms milliseconds; at once for 0.
    void After(uint32_t ms, std::function<void()> fn)
    {
        // With 0 the closure runs inside the caller. For example, a confirmDelayMs of 0 makes
        // Confirm run within HandleLogin, right after the accept answer is queued.
        if (ms == 0)
            fn();
        else
            timers.emplace(Clock::now() + std::chrono::milliseconds(ms), std::move(fn));
    }

    // Returns null for unknown and for closed connections, so delayed replies and confirmations
    // for a link that has gone do nothing.
    Conn* Find(uint32_t id)
    {
        auto it = conns.find(id);
        return it != conns.end() && it->second->open ? it->second.get() : nullptr;
    }

    // Does not erase the Conn, which Sweep does next round. Unsent output is discarded, and the
    // reader is reset so buffered input is gone too.
    void Close(Conn& c, const char* reason)
    {
        if (!c.open)
            return;
        Log("connection %u: %s", c.id, reason);
        if (c.fd >= 0)
            ::close(c.fd);
        c.fd = -1;
        c.open = false;
        c.out.clear();
        c.reader.Reset();
        clients.fetch_sub(1);
    }

    // Removes the Conns closed since the last round; it runs only at the top of a round, when no
    // references to them are held.
    void Sweep()
    {
        for (auto it = conns.begin(); it != conns.end();)
            it = it->second->open ? std::next(it) : conns.erase(it);
    }

    // A Conn without a socket (FeedForTest) has its output thrown away. Otherwise it sends until
    // drained. EAGAIN leaves the rest for POLLOUT; a send of 0 bytes or any other error closes the
    // link.
    void Flush(Conn& c)
    {
        if (c.fd < 0)
        {
            c.out.clear();
            c.outPos = 0;
            return;
        }
        while (c.outPos < c.out.size())
        {
            const ssize_t n =
                ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
            {
                c.outPos += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            Close(c, "write failed, link closed");
            return;
        }
        c.out.clear();
        c.outPos = 0;
    }

    // Queues the bytes and tries to send at once; the limit counts only bytes not yet sent.
    void Send(Conn& c, const std::vector<uint8_t>& bytes)
    {
        if (!c.open)
            return;
        c.out.insert(c.out.end(), bytes.begin(), bytes.end());
        if (c.out.size() - c.outPos > kMaxOutput)
        {
            Close(c, "client does not read its replies, link closed");
            return;
        }
        Flush(c);
    }

    // A message too big for one frame is logged and left out, and the link stays open.
    void SendMessage(Conn& c, const Q9MsgImpl& msg)
    {
        std::vector<uint8_t> frame;
        if (!EncodeMessage(frame, msg))
        {
            Log("connection %u: message above the frame limit not sent", c.id);
            return;
        }
        Send(c, frame);
    }

    // A system message about the login: its router state and login id.
    void SendState(Conn& c, uint32_t state, uint32_t loginId)
    {
        Q9MsgImpl m;
        m.SetText(Q9MQ_FIELD_TO, c.address);
        m.SetText(Q9MQ_FIELD_FROM, "ROOT");
        m.SetText(Q9MQ_FIELD_CATEGORY, Q9MQ_SYSTEM_CATEGORY);
        m.SetUInt32(Q9MQ_FIELD_TYPE, Q9MQ_SYSTEM_TYPE_ROUTER_STATE);
        m.SetUInt32(Q9MQ_FIELD_ROUTER_STATE, state);
        m.SetUInt32(Q9MQ_FIELD_LOGIN_ID, loginId);
        SendMessage(c, m);
    }

    // text: why the login is refused, for the client to show.
    void AnswerLogin(Conn& c, uint32_t seq, uint32_t result, std::string_view text = "")
    {
        std::vector<uint8_t> frame;
        // Only a success or an "already logged in" answer carries the login id; others carry 0.
        // The state is the Conn's state at the moment of answering, e.g. Pending right after an
        // accepted login.
        const bool withId = result == 0 || result == Q9MQ_S_ALREADY_LOGGED_IN;
        EncodeLoginAnswer(frame, seq, result, withId ? c.loginId : 0, StateBit(c.state), text);
        Send(c, frame);
    }

    // A negative count forces every login; otherwise only the first count logins after SetOptions
    // are forced. With a count of 2, the third login is answered normally.
    LoginAnswer TakeForcedAnswer()
    {
        std::lock_guard<std::mutex> lock(mu);
        if (options.loginAnswer == LoginAnswer::Normal)
            return LoginAnswer::Normal;
        if (options.loginAnswerCount >= 0 && loginsForced >= options.loginAnswerCount)
            return LoginAnswer::Normal;
        ++loginsForced;
        return options.loginAnswer;
    }

    enum class UserCheck
    {
        Valid,
        UnknownUser,
        WrongPassword,
    };

    UserCheck CheckUser(const std::string& user, const std::string& password)
    {
        std::lock_guard<std::mutex> lock(mu);
        auto it = users.find(user);
        if (it == users.end())
        {
            SecretEquals(password, password); // about the same time as a known user
            return UserCheck::UnknownUser;
        }
        return SecretEquals(password, it->second) ? UserCheck::Valid : UserCheck::WrongPassword;
    }

    // Does nothing if the link is gone, no longer Pending, or holds a newer login id. The foreign
    // switch first sends an extra state with the shifted id. Skip leaves the Conn Pending, so its
    // messages stay dropped and Resolve fails.
    void Confirm(uint32_t connId, uint32_t loginId, bool skip, bool foreign)
    {
        Conn* c = Find(connId);
        if (c == nullptr || c->state != LoginState::Pending || c->loginId != loginId)
            return;
        if (foreign)
        {
            SendState(*c, Q9MQ_STATUS_LOGGED_IN, loginId + kForeignLoginIdOffset);
            Log("connection %u: confirmation with a foreign login id sent (switch)", c->id);
        }
        if (skip)
        {
            Log("connection %u: confirmation of login id %u left out (switch)", c->id, loginId);
            return;
        }
        c->state = LoginState::LoggedIn;
        SendState(*c, Q9MQ_STATUS_LOGGED_IN, loginId);
        Log("connection %u: login id %u confirmed", c->id, loginId);
    }

    void HandleLogin(Conn& c, uint32_t seq, const std::string& text)
    {
        std::string user, password;
        // An empty string means the text was parsed.
        const std::string error = ParseCredentials(text, user, password);
        if (!error.empty())
        {
            Log("connection %u: login text refused: %s", c.id, error.c_str());
            AnswerLogin(c, seq, Q9MQ_E_BAD_LOGIN_TEXT, kMalformedLoginText);
            return;
        }
        const UserCheck check = CheckUser(user, password);
        const bool valid = check == UserCheck::Valid;
        // The password is wiped as soon as it has been checked; only the user name is kept, for
        // the log.
        explicit_bzero(password.data(), password.size());
        const std::string who = Q9PrintableText(user);
        // A forced answer is used up by every login that parses, valid or not. AlreadyLoggedIn
        // with bad credentials falls through to the normal refusal below.
        switch (TakeForcedAnswer())
        {
        case LoginAnswer::LogoutFirst:
            Log("connection %u: login of user '%s' answered 'log out first' (switch)", c.id, who.c_str());
            AnswerLogin(c, seq, Q9MQ_E_LOGOUT_FIRST);
            return;
        case LoginAnswer::Refused:
            Log("connection %u: login of user '%s' refused (switch)", c.id, who.c_str());
            AnswerLogin(c, seq, Q9MQ_E_LOGIN_REFUSED, kRefusedText);
            return;
        case LoginAnswer::AlreadyLoggedIn:
            if (!valid)
                break;
            // A new id is given unless this same user is already logged in on this link.
            if (c.state != LoginState::LoggedIn || c.user != user)
                c.loginId = nextLoginId++;
            c.state = LoginState::LoggedIn;
            c.user = user;
            Log("connection %u: login of user '%s' answered 'already logged in' (switch), login id %u", c.id,
                who.c_str(), c.loginId);
            AnswerLogin(c, seq, Q9MQ_S_ALREADY_LOGGED_IN);
            return;
        case LoginAnswer::Normal:
            break;
        }
        if (!valid)
        {
            // The client is not told which of the two it was: that would
            // tell a guesser which user names exist.
            Log("connection %u: login of user '%s' refused: %s", c.id, who.c_str(),
                check == UserCheck::UnknownUser ? "unknown user" : "wrong password");
            AnswerLogin(c, seq, Q9MQ_E_LOGIN_REFUSED, kRefusedText);
            return;
        }
        // The same user logging in again keeps the current id. A different user, or a login still
        // Pending, gets "log out first".
        if (c.state == LoginState::LoggedIn && c.user == user)
        {
            AnswerLogin(c, seq, Q9MQ_S_ALREADY_LOGGED_IN);
            return;
        }
        if (c.state != LoginState::LoggedOut)
        {
            AnswerLogin(c, seq, Q9MQ_E_LOGOUT_FIRST);
            return;
        }
        c.state = LoginState::Pending;
        c.user = user;
        c.loginId = nextLoginId++;
        Log("connection %u: login of user '%s' accepted, login id %u", c.id, who.c_str(), c.loginId);
        AnswerLogin(c, seq, 0);
        // The timer captures this copy of the options, so a later SetOptions does not change this
        // pending confirmation.
        const RouterOptions o = Snapshot();
        const uint32_t id = c.id, loginId = c.loginId;
        After(o.confirmDelayMs, [this, id, loginId, o] { Confirm(id, loginId, o.skipConfirmation, o.foreignLoginId); });
    }

    // Always sends a logged-out state, even when already logged out.
    void HandleLogout(Conn& c)
    {
        if (c.state != LoginState::LoggedOut)
            Log("connection %u: login id %u logged out", c.id, c.loginId);
        c.state = LoginState::LoggedOut;
        c.user.clear();
        SendState(c, Q9MQ_STATUS_LOGGED_OUT, c.loginId);
    }

    // Needs a confirmed login; Pending is not enough. The address is sent only on success, and is
    // empty otherwise.
    void HandleResolve(Conn& c, uint32_t seq, const std::string& name)
    {
        const RouterOptions o = Snapshot();
        uint32_t result = 0;
        if (c.state != LoginState::LoggedIn)
            result = Q9MQ_E_NOT_LOGGED_IN;
        else if (o.unknownService || name != kServiceName)
            result = Q9MQ_E_UNKNOWN_SERVICE;
        if (result != 0)
            Log("connection %u: service '%s' not resolved (%u)", c.id, Q9PrintableText(name).c_str(), result);
        std::vector<uint8_t> frame;
        EncodeResolveAnswer(frame, seq, result, result == 0 ? std::string_view(o.serviceAddress) : "");
        Send(c, frame);
    }

    // Oversized puts kMaxFrame + 1 into the length prefix, little-endian, which FrameReader
    // reports as Malformed; four zero bytes follow. Any other kind gives one fixed short frame.
    static std::vector<uint8_t> BadFrameBytes(BadFrame kind)
    {
        if (kind == BadFrame::Oversized)
        {
            const uint32_t n = kMaxFrame + 1;
            return {static_cast<uint8_t>(n),
                    static_cast<uint8_t>(n >> 8),
                    static_cast<uint8_t>(n >> 16),
                    static_cast<uint8_t>(n >> 24),
                    0,
                    0,
                    0,
                    0};
        }
        return {5, 0, 0, 0, 0x7F, 'b', 'a', 'd', '!'};
    }

    void ServeRequest(Conn& c, const Q9MsgImpl& request, const RouterOptions& o)
    {
        ++c.requests;
        // With dropAfterRequests 2, the third request closes the link; a negative value never
        // drops.
        if (o.dropAfterRequests >= 0 && c.requests > static_cast<uint32_t>(o.dropAfterRequests))
        {
            Close(c, "link dropped at a request (switch)");
            return;
        }
        uint32_t type = 0;
        // ReplyTypeOf returning 0 marks a type this server does not answer.
        if (!request.GetUInt32(Q9MQ_FIELD_TYPE, type) || ReplyTypeOf(type) == 0)
        {
            Log("connection %u: request of unknown type dropped", c.id);
            return;
        }
        bool answer = true, bad = false, wrong = false;
        ServerData data;
        {
            std::lock_guard<std::mutex> lock(mu);
            if (type == kTypePing)
            {
                ++pingsSeen;
                // A negative pingsAnswered answers every ping. With 3, pings 1 to 3 are answered
                // and the fourth on are not. pingsSeen counts the unanswered pings as well.
                answer = options.pingsAnswered < 0 || pingsSeen <= options.pingsAnswered;
            }
            // A bad frame takes precedence over a wrong reply type, so at most one of the two
            // counters moves per request.
            if (answer && options.badFrame != BadFrame::None &&
                (options.badFrameCount < 0 || badFrames < options.badFrameCount))
            {
                ++badFrames;
                bad = true;
            }
            else if (answer && options.wrongReplyTypes != 0 &&
                     (options.wrongReplyTypes < 0 || wrongReplies < options.wrongReplyTypes))
            {
                ++wrongReplies;
                wrong = true;
            }
            // The Set... functions replace the pointers held in data rather than the content they
            // point to, so this copy can be read outside the lock.
            data = this->data;
        }
        if (!answer)
        {
            Log("connection %u: ping left unanswered (switch)", c.id);
            return;
        }
        // Held by shared_ptr so the delayed closure stays copyable for std::function without
        // copying the frame.
        auto frame = std::make_shared<std::vector<uint8_t>>();
        if (bad)
        {
            *frame = BadFrameBytes(o.badFrame);
            Log("connection %u: request %u answered with a malformed frame (switch)", c.id, type);
        }
        else
        {
            Q9MsgImpl reply;
            reply.SetText(Q9MQ_FIELD_TO, c.address);
            reply.SetText(Q9MQ_FIELD_FROM, o.serviceAddress);
            reply.SetText(Q9MQ_FIELD_CATEGORY, kServerCategory);
            // With the wrong switch, the reply carries the request's own type instead of its reply
            // type.
            reply.SetUInt32(Q9MQ_FIELD_TYPE, wrong ? type : ReplyTypeOf(type));
            uint32_t msgId = 0;
            // The request's message id, if any, is returned as the reply's reply-to field.
            if (request.GetUInt32(Q9MQ_FIELD_MSG_ID, msgId))
                reply.SetUInt32(Q9MQ_FIELD_REPLY_TO, msgId);
            std::string reason;
            if (!FillReply(request, type, data, o.packedBody, reply, reason))
            {
                Log("connection %u: request %u not answered: %s", c.id, type, reason.c_str());
                return;
            }
            if (!EncodeMessage(*frame, reply))
            {
                Log("connection %u: reply to request %u above the frame limit", c.id, type);
                return;
            }
            if (wrong)
                Log("connection %u: request %u answered with a wrong type (switch)", c.id, type);
        }
        // The delayed send looks the link up again by id, so a reply for a link closed in the
        // meantime is dropped.
        const uint32_t id = c.id;
        After(o.replyDelayMs, [this, id, frame] {
            if (Conn* x = Find(id))
                Send(*x, *frame);
        });
    }

    // A frame that fails to decode returns false, and the link is dropped. A message before
    // confirmation is dropped while the link stays. Sender is overwritten with the router's
    // address for this client, so a client cannot send under another name.
    bool HandleMessage(Conn& c, const uint8_t* payload, uint32_t size)
    {
        auto m = std::make_unique<Q9MsgImpl>();
        if (!DecodeMessage(payload, size, *m))
            return false;
        if (c.state != LoginState::LoggedIn)
        {
            Log("connection %u: message before a confirmed login dropped", c.id);
            return true;
        }
        m->SetText(Q9MQ_FIELD_SENDER, c.address);
        std::string to;
        m->GetText(Q9MQ_FIELD_TO, to);
        const RouterOptions o = Snapshot();
        if (to == o.serviceAddress || to == kServiceRoute)
            ServeRequest(c, *m, o);
        else
            Log("connection %u: no route to '%s', message dropped", c.id, Q9PrintableText(to).c_str());
        return true;
    }

    // One frame of a client; false when it breaks the protocol.
    bool HandleFrame(Conn& c, const uint8_t* payload, uint32_t size)
    {
        // FrameReader rejects a length of 0, so payload[0] always exists. A message before Hello
        // counts as malformed.
        if (payload[0] == static_cast<uint8_t>(FrameKind::Message))
            return c.hello && HandleMessage(c, payload, size);
        ControlFrame f;
        if (!DecodeControl(payload, size, f))
            return false;
        if (!c.hello)
        {
            // The first frame must be a Hello of version 1 with a valid category. A later Hello
            // reaches the default case and drops the link.
            if (f.kind != FrameKind::Hello || f.version != kProtocolVersion || !ValidCategory(f.text))
                return false;
            c.hello = true;
            c.address = "ROOT." + f.text + "." + std::to_string(c.id);
            Log("connection %u: client %s", c.id, c.address.c_str());
            return true;
        }
        switch (f.kind)
        {
        case FrameKind::Login:
            HandleLogin(c, f.seq, f.text);
            // Wipes the login text, which holds the password.
            explicit_bzero(f.text.data(), f.text.size());
            return true;
        case FrameKind::Logout:
            HandleLogout(c);
            return true;
        case FrameKind::Resolve:
            HandleResolve(c, f.seq, f.text);
            return true;
        default:
            return false;
        }
    }

    // Handles frames until more bytes are needed. Handling can close the link (an output overflow,
    // dropAfterRequests), which ends the loop.
    void Process(Conn& c)
    {
        while (c.open)
        {
            const uint8_t* payload = nullptr;
            uint32_t size = 0;
            const auto r = c.reader.Next(payload, size);
            if (r == FrameReader::Result::NeedMore)
                return;
            if (r == FrameReader::Result::Malformed || !HandleFrame(c, payload, size))
            {
                Close(c, "malformed frame, link dropped");
                return;
            }
        }
    }

    // Reads straight into the reader's buffer. On EOF or a hard error, the frames already received
    // are still processed before Close, so e.g. a Logout sent just before the client hangs up is
    // handled.
    void Read(Conn& c)
    {
        size_t total = 0;
        bool closed = false;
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
            closed = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
        Process(c);
        if (closed)
            Close(c, "link closed by the client");
    }

    // Accepts until the non-blocking listen socket has no more pending connections. The count
    // includes closed Conns not yet swept, and an accepted socket over the limit is closed at
    // once.
    void Accept()
    {
        for (;;)
        {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (conns.size() >= kMaxClients)
            {
                Log("connection refused: %zu clients already", conns.size());
                ::close(fd);
                continue;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Conn>();
            c->id = nextConnId++;
            c->fd = fd;
            clients.fetch_add(1);
            conns.emplace(c->id, std::move(c));
        }
    }

    // -1 waits with no limit when no timer is set. Rounding up keeps poll from returning just
    // before the first timer is due, and the wait is capped at 60 s.
    int PollTimeout() const
    {
        if (timers.empty())
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timers.begin()->first - Clock::now()).count();
        return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
    }

    // Each round runs posted commands, then due timers, then Sweep, then polls. fds[0] is the wake
    // pipe, fds[1] the listen socket, and fds[i + 2] belongs to ids[i]. Links accepted in a round
    // are polled from the next one.
    void Run()
    {
        std::vector<pollfd> fds;
        std::vector<uint32_t> ids;
        while (!stop.load())
        {
            RunCommands();
            RunTimers();
            Sweep();
            fds.assign({pollfd{wake[0], POLLIN, 0}, pollfd{listenFd, POLLIN, 0}});
            ids.clear();
            for (auto& [id, c] : conns)
            {
                const short events = static_cast<short>(POLLIN | (c->outPos < c->out.size() ? POLLOUT : 0));
                fds.push_back(pollfd{c->fd, events, 0});
                ids.push_back(id);
            }
            const int r = ::poll(fds.data(), fds.size(), PollTimeout());
            if (r < 0 && errno != EINTR)
            {
                Log("poll failed: %s; router stopped", std::strerror(errno));
                break;
            }
            if (r <= 0)
                continue;
            // Drains the pipe completely so the next poll does not return at once.
            if (fds[0].revents != 0)
            {
                char buf[64];
                while (::read(wake[0], buf, sizeof buf) > 0)
                {
                }
            }
            if (fds[1].revents != 0)
                Accept();
            for (size_t i = 0; i < ids.size(); ++i)
            {
                // Looked up again because Flush or Read of this entry may have closed it.
                Conn* c = Find(ids[i]);
                const short ev = fds[i + 2].revents;
                if (c == nullptr || ev == 0)
                    continue;
                if (ev & POLLOUT)
                    Flush(*c);
                // Also reads on POLLHUP and POLLERR, so that recv reports the end of the link and
                // Read closes it.
                if (c->open && (ev & (POLLIN | POLLHUP | POLLERR)))
                    Read(*c);
            }
        }
        // On stop every link is closed, timers are dropped and the listen socket is closed. The
        // wake pipe stays open until the Impl is destroyed.
        for (auto& [id, c] : conns)
            Close(*c, "router stopped");
        conns.clear();
        timers.clear();
        if (listenFd >= 0)
            ::close(listenFd);
        listenFd = -1;
    }
};

Router::Router() : m(std::make_unique<Impl>()) {}

Router::~Router()
{
    Stop();
}

// Swapped under the lock; the old map leaves with the parameter.
void Router::SetUsers(std::map<std::string, std::string> users)
{
    std::lock_guard<std::mutex> lock(m->mu);
    m->users.swap(users);
}

// The users are replaced only when the whole file was read without error.
std::string Router::LoadUsersFile(const std::string& path)
{
    std::map<std::string, std::string> users;
    std::string error = q9mq::LoadUsersFile(path, users);
    if (error.empty())
        SetUsers(std::move(users));
    return error;
}

void Router::SetInstruments(std::string xml)
{
    auto p = std::make_shared<const std::string>(std::move(xml));
    std::lock_guard<std::mutex> lock(m->mu);
    m->data.instruments = std::move(p);
}

std::string Router::LoadInstrumentsFile(const std::string& path)
{
    std::string text;
    // The text must be at least 1024 bytes below the frame limit. An inner NUL is refused because
    // a text value on the wire may hold only its final NUL.
    std::string error = ReadWholeFile(path, kMaxFrame - 1024, text);
    if (error.empty() && text.find('\0') != std::string::npos)
        error = path + " holds a NUL byte";
    if (error.empty())
        SetInstruments(std::move(text));
    return error;
}

void Router::SetChangeDates(std::vector<std::string> dates)
{
    // Sorted here, so the stored list is always in ascending string order.
    std::sort(dates.begin(), dates.end());
    auto p = std::make_shared<const std::vector<std::string>>(std::move(dates));
    std::lock_guard<std::mutex> lock(m->mu);
    m->data.changeDates = std::move(p);
}

std::string Router::LoadChangeDatesFile(const std::string& path)
{
    std::string text;
    std::string error = ReadWholeFile(path, 16u << 20, text);
    std::vector<std::string> dates;
    if (error.empty())
    {
        error = ParseChangeDates(text, dates);
        if (!error.empty())
            error = path + ": " + error;
    }
    if (error.empty())
        SetChangeDates(std::move(dates));
    return error;
}

void Router::SetTradeInfo(std::string text)
{
    auto p = std::make_shared<const std::string>(std::move(text));
    std::lock_guard<std::mutex> lock(m->mu);
    m->data.tradeInfo = std::move(p);
}

std::string Router::LoadTradeInfoFile(const std::string& path)
{
    std::string text;
    std::string error = ReadWholeFile(path, kMaxFrame - 1024, text);
    if (error.empty() && text.find('\0') != std::string::npos)
        error = path + " holds a NUL byte";
    if (error.empty())
        SetTradeInfo(std::move(text));
    return error;
}

// serviceAddress is cut to kMaxControlText, the limit for the address in a ResolveAnswer, and all
// switch counters start again from zero.
void Router::SetOptions(const RouterOptions& options)
{
    std::lock_guard<std::mutex> lock(m->mu);
    m->options = options;
    if (m->options.serviceAddress.size() > kMaxControlText)
        m->options.serviceAddress.resize(kMaxControlText);
    m->loginsForced = m->wrongReplies = m->pingsSeen = m->badFrames = 0;
}

RouterOptions Router::Options() const
{
    return m->Snapshot();
}

void Router::SetLog(std::function<void(const std::string&)> sink)
{
    m->log = std::move(sink);
}

// Binds to loopback only. Port 0 lets the system choose a port; getsockname reads the port
// actually bound, which is kept for Port.
std::string Router::Listen(uint16_t port)
{
    if (m->listenFd >= 0)
        return "already listening";
    if (m->wake[0] < 0)
        return "no wake-up pipe";
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("socket: ") + std::strerror(errno);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    {
        const std::string error =
            std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return error;
    }
    m->listenFd = fd;
    m->port.store(ntohs(addr.sin_port));
    return "";
}

uint16_t Router::Port() const
{
    return m->port.load();
}

// Runs the loop on the calling thread, and only if Listen succeeded.
void Router::Run()
{
    if (m->listenFd >= 0)
        m->Run();
}

// Listens first if needed, then runs the loop on its own thread.
std::string Router::Start(uint16_t port)
{
    if (m->thread.joinable())
        return "already running";
    if (m->listenFd < 0)
    {
        std::string error = Listen(port);
        if (!error.empty())
            return error;
    }
    m->thread = std::thread([this] { m->Run(); });
    return "";
}

// Sets the flag, then wakes poll; the loop checks the flag at the top of each round.
void Router::RequestStop()
{
    m->stop.store(true);
    m->Wake();
}

// Also called by the destructor, so the thread is joined before the Impl goes away.
void Router::Stop()
{
    RequestStop();
    if (m->thread.joinable())
        m->thread.join();
}

// Posted because conns belongs to the loop thread. Links are only marked closed here, and Sweep
// removes them next round.
void Router::DropAllClients()
{
    m->Post([this] {
        for (auto& [id, c] : m->conns)
            m->Close(*c, "link dropped (switch)");
    });
}

// Posted first because timers belong to the loop thread; After then schedules the delay. Only
// links logged in when the timer fires get the message.
void Router::Broadcast(uint32_t type, const std::string& text, uint32_t delayMs)
{
    m->Post([this, type, text, delayMs] {
        m->After(delayMs, [this, type, text] {
            for (auto& [id, c] : m->conns)
            {
                if (!c->open || c->state != LoginState::LoggedIn)
                    continue;
                Q9MsgImpl msg;
                msg.SetText(Q9MQ_FIELD_TO, c->address);
                msg.SetText(Q9MQ_FIELD_FROM, "ROOT");
                msg.SetText(Q9MQ_FIELD_CATEGORY, Q9MQ_SYSTEM_CATEGORY);
                msg.SetUInt32(Q9MQ_FIELD_TYPE, type);
                msg.SetText(Q9MQ_FIELD_TEXT, text);
                m->SendMessage(*c, msg);
            }
        });
    });
}

size_t Router::ClientCount() const
{
    return m->clients.load();
}

// Runs on the caller's thread with a socketless Conn whose output is discarded. Timers already due
// run once; the Conn is then closed and swept, and every timer still waiting is discarded.
void Router::FeedForTest(const uint8_t* data, size_t size)
{
    auto c = std::make_unique<Conn>();
    c->id = m->nextConnId++;
    Conn& conn = *c;
    m->clients.fetch_add(1);
    m->conns.emplace(c->id, std::move(c));
    conn.reader.Feed(data, size);
    m->Process(conn);
    m->RunTimers();
    m->Close(conn, "fed bytes handled");
    m->Sweep();
    m->timers.clear();
}

} // namespace q9mq
