// The message router with the stand-in server behind it, for tests and
// demonstrations: it listens on 127.0.0.1, takes logins of the users of a
// users file, resolves the service "tq4go_srv" and answers the server's
// requests (Q9MQStubServer.h). The same object runs in the go_stub_server
// program and on a background thread of a test.
//
// One thread runs the router: a poll loop over the listening socket, the
// clients and a wake-up pipe. Every other member may be called from any
// thread while it runs; RequestStop also from a signal handler.
//
// The router's view of each client:
// - The first frame must be Hello; the client's address becomes
//   "ROOT.<category>.<n>".
// - Login: the text is parsed strictly (Q9MQUsers.h) and checked against the
//   users (Q9MQ_E_BAD_LOGIN_TEXT with the text "malformed login text",
//   Q9MQ_E_LOGIN_REFUSED with "invalid user name or password" whether the
//   user is unknown or the password wrong; the log says which). A client logged out
//   gets 0 and a new login id, and after confirmDelayMs the confirmation: the
//   system message Q9_Category "Q9_System", Q9_Type 1, Q9_RouterState
//   0x40000, Q9_LoginId. Logged in as that user already:
//   Q9MQ_S_ALREADY_LOGGED_IN; logged in or pending as another login:
//   Q9MQ_E_LOGOUT_FIRST.
// - Logout ends the login (or a pending one) and is confirmed by the system
//   message with Q9_RouterState 0x10000.
// - Resolve: "tq4go_srv" gives serviceAddress, to confirmed logins only.
// - Messages: taken from confirmed logins only (others are dropped). The
//   router stamps "Q9_Sender" with the client's address. A message whose
//   "Q9_To" is serviceAddress or "ROOT.tq4go_srv" goes to the server, whose
//   reply carries Q9_To (the sender), Q9_From (serviceAddress), Q9_Category
//   "tq4go", Q9_Type and Q9_ReplyTo (the request's Q9_MsgId). Anything else
//   is dropped.
// Passwords and login texts are never logged; user names are, cut and with
// control bytes replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/q9mq/router/Q9MQStubServer.h"

namespace q9mq
{

enum class LoginAnswer
{
    Normal,
    LogoutFirst,     // answer Q9MQ_E_LOGOUT_FIRST, state unchanged
    AlreadyLoggedIn, // answer Q9MQ_S_ALREADY_LOGGED_IN and take the login (valid users only), no confirmation
    Refused,         // answer Q9MQ_E_LOGIN_REFUSED
};

enum class BadFrame
{
    None,
    Garbage,   // a frame of an unknown kind instead of the reply
    Oversized, // a length prefix above the frame limit instead of the reply
};

// Switches for tests. Counts of -1 mean "always" (or "never", as said).
// The counters behind the counts are the router's (all clients together) and
// start again at every SetOptions.
struct RouterOptions
{
    uint32_t confirmDelayMs = 0;   // the confirmation comes this late
    bool skipConfirmation = false; // the confirmation never comes (the login stays pending)
    bool foreignLoginId = false;   // a confirmation with another login id comes first
    LoginAnswer loginAnswer = LoginAnswer::Normal;
    int loginAnswerCount = -1;                            // logins that get loginAnswer; -1 every one
    bool unknownService = false;                          // no service resolves
    std::string serviceAddress = "ROOT.GOSRV1.tq4go_srv"; // the resolved address (cut to 4096 bytes)
    uint32_t replyDelayMs = 0;                            // the server's replies come this late
    int wrongReplyTypes = 0; // the next N replies carry the request's own type; -1 every one
    int pingsAnswered = -1;  // only the first N pings are answered; -1 every one
    PackedBody packedBody = PackedBody::Normal;
    BadFrame badFrame = BadFrame::None;
    int badFrameCount = -1;     // requests answered with badFrame; -1 every one
    int dropAfterRequests = -1; // a client's link is closed at its request N+1; -1 never
};

class Router
{
public:
    Router();
    ~Router(); // stops
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    // Data and switches; "" or an error text. Files are read whole at once.
    void SetUsers(std::map<std::string, std::string> users);
    std::string LoadUsersFile(const std::string& path);
    void SetInstruments(std::string xml);
    std::string LoadInstrumentsFile(const std::string& path); // at most 64 MiB, no NUL byte
    void SetChangeDates(std::vector<std::string> dates);      // each ValidChangeDate
    std::string LoadChangeDatesFile(const std::string& path);
    void SetTradeInfo(std::string text);
    std::string LoadTradeInfoFile(const std::string& path);
    void SetOptions(const RouterOptions& options);
    RouterOptions Options() const;
    // Receives the router's log lines (on the router's thread); set before
    // the router runs. None by default.
    void SetLog(std::function<void(const std::string&)> sink);

    // Binds 127.0.0.1:port (0: any free port) and listens. "" or an error.
    std::string Listen(uint16_t port = 0);
    // The port listened on (0 before Listen).
    uint16_t Port() const;
    // Runs the loop on the calling thread until RequestStop; then closes every
    // client and the listening socket. Listen first.
    void Run();
    // Listen (when not done yet) and Run on a background thread.
    std::string Start(uint16_t port = 0);
    // Asks the loop to end; async-signal-safe.
    void RequestStop();
    // RequestStop and wait for the background thread. A stopped router does
    // not start again.
    void Stop();

    // Closes every client's link.
    void DropAllClients();
    // Sends every confirmed login a system message of this Q9_Type with
    // "Q9_Text", after delayMs.
    void Broadcast(uint32_t type, const std::string& text, uint32_t delayMs = 0);
    // Clients connected now.
    size_t ClientCount() const;

    // Fuzzing: handles bytes as if a new client sent them, then forgets the
    // client. Only on a router whose loop is not running.
    void FeedForTest(const uint8_t* data, size_t size);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace q9mq
