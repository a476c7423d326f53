// The message-queue client end to end against the router on a background
// thread: start-up, connecting, login and its answers, status bits,
// resolution, request and reply, time-outs and broken links.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "MQFixture.h"
#include "platform/q9mq/Q9MQTest.h"
#include "platform/q9mq/Q9MQWire.h"

namespace
{

// A socket bound to a loopback port that nobody listens on, or listening.
struct LoopbackSocket
{
    // The socket is bound to loopback port 0, so the kernel picks a free port. Kept bound but not
    // listening, the port refuses connects, and it stays reserved for the socket's lifetime. When
    // listening, connects complete in the kernel's backlog whether or not anyone calls accept.
    explicit LoopbackSocket(bool listening)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // Reads back the port the kernel chose, since the port passed to bind was 0.
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        port = ntohs(addr.sin_port);
        if (listening)
        {
            // A backlog of 4 lets the library's connect complete before the test accepts, or
            // without any accept at all, as the silent peer needs.
            EXPECT_EQ(::listen(fd, 4), 0);
        }
    }
    // Only the bound or listening socket is closed here; a test that accepts a connection closes
    // that descriptor itself.
    ~LoopbackSocket() { ::close(fd); }
    int fd = -1;
    uint16_t port = 0;
};

} // namespace

// Start-up is counted: two starts need two cleanups, and a third cleanup reports NOT_STARTED. A
// connection created while started outlives the cleanup and can still be freed afterwards.
TEST(Q9MQStartup, CountsStartsAndRefusesWorkWhenStopped)
{
    EXPECT_EQ(Q9MQStartup(), 0u);
    EXPECT_EQ(Q9MQStartup(), Q9MQ_S_ALREADY_STARTED);
    Q9MQConnImpl* conn = nullptr;
    ASSERT_EQ(Q9MQCreateConnection(&conn), 0u);
    EXPECT_EQ(Q9MQCleanup(), 0u);
    EXPECT_EQ(Q9MQCleanup(), 0u);
    EXPECT_EQ(Q9MQCleanup(), Q9MQ_E_NOT_STARTED);

    // The output starts as a non-null marker that is never dereferenced, so the check below proves
    // a failed create writes null.
    Q9MQConnImpl* other = reinterpret_cast<Q9MQConnImpl*>(1);
    EXPECT_EQ(Q9MQCreateConnection(&other), Q9MQ_E_NOT_STARTED);
    EXPECT_EQ(other, nullptr);
    // A connection made before the cleanup refuses work once the library is stopped.
    EXPECT_EQ(Q9MQConnect(conn, "tq4go", 1, 100, 0, 0, 0), Q9MQ_E_NOT_STARTED);
    EXPECT_EQ(Q9MQFreeConnection(conn), 0u);
    // After a full stop the count is back at zero, so a new start succeeds as a first start.
    EXPECT_EQ(Q9MQStartup(), 0u);
    EXPECT_EQ(Q9MQCleanup(), 0u);
}

// An unconnected connection is used for every call here; none of the failures below leave it
// connected or broken.
TEST_F(MQTest, ConnectRefusedAndBadArguments)
{
    LoopbackSocket idle(false);
    EXPECT_EQ(Q9MQConnect(conn, "tq4go", idle.port, 500, 0, 0, 0), Q9MQ_E_CONNECT);
    // Port 0 fails as a connect error, not as a bad argument.
    EXPECT_EQ(Q9MQConnect(conn, "tq4go", 0, 500, 0, 0, 0), Q9MQ_E_CONNECT);
    // A failed connect leaves the status at 0, without the broken bit.
    EXPECT_EQ(Status(), 0u);

    const uint16_t port = router.Port();
    // Each rejected argument in this block returns 2: an empty name, a name with a dot, a name of
    // 65 characters, a nonzero fifth argument and a null connection.
    EXPECT_EQ(Q9MQConnect(conn, "", port, 500, 0, 0, 0), 2u);
    EXPECT_EQ(Q9MQConnect(conn, "a.b", port, 500, 0, 0, 0), 2u);
    EXPECT_EQ(Q9MQConnect(conn, std::string(65, 'c').c_str(), port, 500, 0, 0, 0), 2u);
    EXPECT_EQ(Q9MQConnect(conn, "tq4go", port, 500, 1, 0, 0), 2u);
    EXPECT_EQ(Q9MQConnect(nullptr, "tq4go", port, 500, 0, 0, 0), 2u);

    // The rejected calls left the connection usable, and a second connect on a live link reports
    // ALREADY_CONNECTED.
    EXPECT_EQ(Connect(), 0u);
    EXPECT_EQ(Connect(), Q9MQ_E_ALREADY_CONNECTED);
}

// The outputs are preset to nonzero values so the checks show that each failing call clears them.
TEST_F(MQTest, CallsBeforeConnectingSayNotConnected)
{
    uint32_t id = 7;
    // The marker value 1 is never dereferenced; it only has to change to null.
    Q9MsgImpl* reply = reinterpret_cast<Q9MsgImpl*>(1);
    Msg m = Request(105);
    uint64_t size = 16;
    char buf[16];
    EXPECT_EQ(Q9MQLogin(conn, kLoginText, &id), Q9MQ_E_NOT_CONNECTED);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(Q9MQLogout(conn), Q9MQ_E_NOT_CONNECTED);
    EXPECT_EQ(Q9MQSendMsg(conn, m.get(), &reply, 100), Q9MQ_E_NOT_CONNECTED);
    EXPECT_EQ(reply, nullptr);
    // Resolution fails before buf or size are used.
    EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", buf, &size, 0, 0), Q9MQ_E_NOT_CONNECTED);
    uint32_t r = 0;
    // A zero wait still reports NOT_CONNECTED rather than NO_MESSAGE.
    EXPECT_EQ(Next(0, &r), nullptr);
    EXPECT_EQ(r, Q9MQ_E_NOT_CONNECTED);
    EXPECT_EQ(Q9MQDisconnect(conn), Q9MQ_E_NOT_CONNECTED);
}

TEST_F(MQTest, LoginIsConfirmedByASystemMessage)
{
    // The login id is returned at once, and the confirmation is the first queued message.
    ASSERT_EQ(Connect(), 0u);
    uint32_t id = 0;
    ASSERT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
    EXPECT_NE(id, 0u);
    Msg m = Next(2000);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(IsConfirmation(m.get(), id));
    EXPECT_EQ(Text(m.get(), "Q9_Category"), "Q9_System");
    // The status is taken after the confirmation was read from the queue.
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_IN);
    // Logging in again as the same user: already logged in, same id, nothing follows.
    uint32_t again = 0;
    // The same user again yields a success code, not an error, and returns the id of the current
    // login.
    EXPECT_EQ(Q9MQLogin(conn, kLoginText, &again), Q9MQ_S_ALREADY_LOGGED_IN);
    EXPECT_EQ(again, id);
    uint32_t r = 0;
    // No second confirmation is queued, so the 100 ms wait ends with NO_MESSAGE.
    EXPECT_EQ(Next(100, &r), nullptr);
    EXPECT_EQ(r, Q9MQ_E_NO_MESSAGE);
    // As another user: log out first.
    EXPECT_EQ(Q9MQLogin(conn, "USERNAME=other;PASSWORD=pw-of-other", &again), Q9MQ_E_LOGOUT_FIRST);
    // The refused login clears the id even though the first login is still active.
    EXPECT_EQ(again, 0u);
}

TEST_F(MQTest, StatusBitsThroughTheLifeOfAConnection)
{
    EXPECT_EQ(Status(), 0u);
    ASSERT_EQ(Connect(), 0u);
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT);

    q9mq::RouterOptions o;
    // Holding the router's confirmation for 300 ms keeps the pending state visible to the next
    // status read.
    o.confirmDelayMs = 300;
    router.SetOptions(o);
    uint32_t id = 0;
    ASSERT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
    // Login returns before the confirmation arrives, so the status shows the login as pending.
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGIN_PENDING);
    // The status reaches logged in without the test reading the confirmation through Next.
    ASSERT_TRUE(WaitForStatus(Q9MQ_STATUS_LOGGED_IN));
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_IN);

    ASSERT_EQ(Q9MQLogout(conn), 0u);
    // Until the router's answer is read: logged in with the logout pending.
    const uint32_t during = Status();
    // The router thread may already have answered, so either state is accepted; the hex value is
    // printed on failure.
    EXPECT_TRUE(during == (Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_IN | Q9MQ_STATUS_LOGOUT_PENDING) ||
                during == (Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT))
        << std::hex << during;
    ASSERT_TRUE(WaitForStatus(Q9MQ_STATUS_LOGGED_OUT));
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT);

    // Stopping the router closes its end of the socket.
    router.Stop();
    // The status is read from the socket again once the refresh interval
    // has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(Q9MQ_STATUS_REFRESH_MS + 1));
    // Once broken, the connected bit is dropped as well.
    EXPECT_EQ(Status(), Q9MQ_STATUS_BROKEN);
    uint32_t again = 0;
    EXPECT_EQ(Q9MQLogin(conn, kLoginText, &again), Q9MQ_E_LINK_BROKEN);
    EXPECT_EQ(Q9MQLogout(conn), Q9MQ_E_LINK_BROKEN);
    // Disconnecting a broken link succeeds and resets the status to 0; a second disconnect reports
    // NOT_CONNECTED.
    EXPECT_EQ(Q9MQDisconnect(conn), 0u);
    EXPECT_EQ(Status(), 0u);
    EXPECT_EQ(Q9MQDisconnect(conn), Q9MQ_E_NOT_CONNECTED);
}

TEST_F(MQTest, LogoutIsConfirmedBySystemMessageOfTheLogin)
{
    // LogIn has already consumed the login confirmation, so the next message is the logout's
    // answer.
    const uint32_t id = LogIn();
    ASSERT_EQ(Q9MQLogout(conn), 0u);
    Msg m = Next(2000);
    ASSERT_NE(m, nullptr);
    // U32 adds 2^32 to a failed read's result, so a missing field can never equal a 32-bit state
    // or id.
    EXPECT_EQ(U32(m.get(), "Q9_RouterState"), Q9MQ_STATUS_LOGGED_OUT);
    EXPECT_EQ(U32(m.get(), "Q9_LoginId"), id);
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT);
    // A new login gets a new id.
    uint32_t next = 0;
    ASSERT_EQ(Q9MQLogin(conn, kLoginText, &next), 0u);
    // Each login gets a fresh id, even for the same user on the same link.
    EXPECT_NE(next, id);
}

TEST_F(MQTest, ForcedLoginAnswers)
{
    // Each case says how the router answers, what Login returns, which router state follows, and
    // whether an id comes back.
    struct Case
    {
        q9mq::LoginAnswer answer;
        uint32_t result;
        uint32_t status; // router state after the login
        bool withId;
    };
    const Case cases[] = {
        {q9mq::LoginAnswer::LogoutFirst, Q9MQ_E_LOGOUT_FIRST, Q9MQ_STATUS_LOGGED_OUT, false},
        {q9mq::LoginAnswer::AlreadyLoggedIn, Q9MQ_S_ALREADY_LOGGED_IN, Q9MQ_STATUS_LOGGED_IN, true},
        {q9mq::LoginAnswer::Refused, Q9MQ_E_LOGIN_REFUSED, Q9MQ_STATUS_LOGGED_OUT, false},
    };
    // Each case connects and disconnects on its own, so no login state carries over between cases.
    for (const Case& c : cases)
    {
        // The enum is traced as an int so a failure names the case.
        SCOPED_TRACE(static_cast<int>(c.answer));
        q9mq::RouterOptions o;
        o.loginAnswer = c.answer;
        // The options are set before connecting, so the answer applies to this case's login.
        router.SetOptions(o);
        ASSERT_EQ(Connect(), 0u);
        uint32_t id = 0;
        EXPECT_EQ(Q9MQLogin(conn, kLoginText, &id), c.result);
        // Only the AlreadyLoggedIn answer returns an id.
        EXPECT_EQ(id != 0, c.withId);
        EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | c.status);
        // No confirmation follows a forced answer.
        uint32_t r = 0;
        EXPECT_EQ(Next(100, &r), nullptr);
        EXPECT_EQ(r, Q9MQ_E_NO_MESSAGE);
        EXPECT_EQ(Q9MQDisconnect(conn), 0u);
    }
}

TEST_F(MQTest, LogoutFirstAnsweredAsOftenAsAsked)
{
    q9mq::RouterOptions o;
    o.loginAnswer = q9mq::LoginAnswer::LogoutFirst;
    // With a count of 2, the first two logins get LogoutFirst and the third gets the normal
    // answer.
    o.loginAnswerCount = 2;
    router.SetOptions(o);
    ASSERT_EQ(Connect(), 0u);
    uint32_t id = 0;
    EXPECT_EQ(Q9MQLogin(conn, kLoginText, &id), Q9MQ_E_LOGOUT_FIRST);
    EXPECT_EQ(Q9MQLogin(conn, kLoginText, &id), Q9MQ_E_LOGOUT_FIRST);
    EXPECT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
    Msg m = Next(2000);
    // The confirmation carries the id of the third, successful login.
    EXPECT_TRUE(m && IsConfirmation(m.get(), id));
}

TEST_F(MQTest, LoginRefusedForBadCredentialsOrText)
{
    ASSERT_EQ(Connect(), 0u);
    // A wrong password and an unknown user both return LOGIN_REFUSED. A missing password, an extra
    // key, a repeated key or an empty text return BAD_LOGIN_TEXT.
    const struct
    {
        const char* text;
        uint32_t result;
    } cases[] = {
        {"USERNAME=trader;PASSWORD=wrong", Q9MQ_E_LOGIN_REFUSED},
        {"USERNAME=nobody;PASSWORD=s3cret-pw", Q9MQ_E_LOGIN_REFUSED},
        {"USERNAME=trader", Q9MQ_E_BAD_LOGIN_TEXT},
        {"USERNAME=trader;PASSWORD=s3cret-pw;ROLE=admin", Q9MQ_E_BAD_LOGIN_TEXT},
        {"USERNAME=trader;USERNAME=trader;PASSWORD=s3cret-pw", Q9MQ_E_BAD_LOGIN_TEXT},
        {"", Q9MQ_E_BAD_LOGIN_TEXT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Presetting the id to 5 shows that every refusal clears it.
        uint32_t id = 5;
        EXPECT_EQ(Q9MQLogin(conn, c.text, &id), c.result);
        EXPECT_EQ(id, 0u);
        // Each refusal leaves the link connected and logged out, so the next case starts from the
        // same state.
        EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT);
    }
    // A text too long for the wire is refused locally.
    uint32_t id = 0;
    EXPECT_EQ(Q9MQLogin(conn, std::string(5000, 'x').c_str(), &id), Q9MQ_E_BAD_LOGIN_TEXT);
    // After all the refusals, a valid login still succeeds on the same link.
    EXPECT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
}

TEST_F(MQTest, ConfirmationOfAForeignLoginIdIsNotTaken)
{
    q9mq::RouterOptions o;
    // The router sends a logged-in system message with another login id ahead of the real
    // confirmation.
    o.foreignLoginId = true;
    router.SetOptions(o);
    ASSERT_EQ(Connect(), 0u);
    uint32_t id = 0;
    ASSERT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
    Msg foreign = Next(2000);
    ASSERT_NE(foreign, nullptr);
    EXPECT_FALSE(IsConfirmation(foreign.get(), id));
    // The foreign message does report logged in, yet the client does not take it as its own
    // confirmation.
    EXPECT_EQ(U32(foreign.get(), "Q9_RouterState"), Q9MQ_STATUS_LOGGED_IN);
    EXPECT_NE(U32(foreign.get(), "Q9_LoginId"), id);
    Msg real = Next(2000);
    ASSERT_NE(real, nullptr);
    EXPECT_TRUE(IsConfirmation(real.get(), id));
    // The logged-in state follows only the real confirmation.
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_IN);
}

TEST_F(MQTest, ForeignOnlyOrSkippedConfirmationLeavesTheLoginPending)
{
    // Without foreign, no confirmation comes at all; with foreign, only the message with another
    // id comes.
    for (bool foreign : {false, true})
    {
        SCOPED_TRACE(foreign);
        q9mq::RouterOptions o;
        o.skipConfirmation = true;
        o.foreignLoginId = foreign;
        router.SetOptions(o);
        ASSERT_EQ(Connect(), 0u);
        uint32_t id = 0;
        ASSERT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
        if (foreign)
        {
            Msg m = Next(2000);
            ASSERT_NE(m, nullptr);
            EXPECT_FALSE(IsConfirmation(m.get(), id));
        }
        uint32_t r = 0;
        // No message of this login follows within 300 ms, so the login stays pending.
        EXPECT_EQ(Next(300, &r), nullptr);
        EXPECT_EQ(r, Q9MQ_E_NO_MESSAGE);
        EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGIN_PENDING);
        // Pending: a second login must log out first; messages are not taken.
        uint32_t again = 0;
        EXPECT_EQ(Q9MQLogin(conn, kLoginText, &again), Q9MQ_E_LOGOUT_FIRST);
        Msg ping = Request(105);
        // The send itself returns 0, since Send expects 0 by default, but no reply comes within
        // 200 ms.
        EXPECT_EQ(Send(ping.get(), 200), nullptr);
        // Logout ends the pending login.
        ASSERT_EQ(Q9MQLogout(conn), 0u);
        // Disconnecting after the logout lets the next iteration connect again.
        ASSERT_TRUE(WaitForStatus(Q9MQ_STATUS_LOGGED_OUT));
        EXPECT_EQ(Q9MQDisconnect(conn), 0u);
    }
}

// The router's system message about a login's state.
std::vector<uint8_t> RouterStateFrame(uint32_t state, uint32_t loginId)
{
    // Builds the same fields, in the same order, as the router's login-state message.
    Q9MsgImpl m;
    m.SetText("Q9_To", "ROOT.tq4go.1");
    m.SetText("Q9_From", "ROOT");
    m.SetText("Q9_Category", "Q9_System");
    m.SetUInt32("Q9_Type", 1);
    m.SetUInt32("Q9_RouterState", state);
    m.SetUInt32("Q9_LoginId", loginId);
    std::vector<uint8_t> bytes;
    // EncodeMessage appends a whole frame to bytes; the queue test relies on this to build many
    // frames in one buffer.
    EXPECT_TRUE(q9mq::EncodeMessage(bytes, m));
    return bytes;
}

TEST_F(MQTest, AConfirmationCountsOnlyWhileItsLoginIsPending)
{
    // A login left pending, then withdrawn: logged out at once, and its
    // confirmation, should it still come, is ignored.
    q9mq::RouterOptions o;
    // Skipping the confirmation keeps the login pending for as long as the test needs.
    o.skipConfirmation = true;
    router.SetOptions(o);
    ASSERT_EQ(Connect(), 0u);
    uint32_t id = 0;
    ASSERT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGIN_PENDING);
    ASSERT_EQ(Q9MQLogout(conn), 0u);
    // Logging out of a pending login takes effect at once, without waiting for the router.
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT);
    const std::vector<uint8_t> late = RouterStateFrame(Q9MQ_STATUS_LOGGED_IN, id);
    // Q9MQTestFeed hands the bytes to the connection as if they had been read from the socket.
    ASSERT_EQ(Q9MQTestFeed(conn, late.data(), late.size()), 0u);
    // The late confirmation names the withdrawn login's id and still changes nothing.
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT);
    // The router ended the login: a message from this connection is dropped.
    EXPECT_TRUE(WaitForStatus(Q9MQ_STATUS_LOGGED_OUT));

    // A login confirmed and logged out: a second confirmation of it changes
    // nothing either.
    router.SetOptions(q9mq::RouterOptions());
    // With default options again, this login is confirmed normally.
    uint32_t next = 0;
    ASSERT_EQ(Q9MQLogin(conn, kLoginText, &next), 0u);
    ASSERT_TRUE(WaitForStatus(Q9MQ_STATUS_LOGGED_IN));
    ASSERT_EQ(Q9MQLogout(conn), 0u);
    ASSERT_TRUE(WaitForStatus(Q9MQ_STATUS_LOGGED_OUT));
    const std::vector<uint8_t> again = RouterStateFrame(Q9MQ_STATUS_LOGGED_IN, next);
    ASSERT_EQ(Q9MQTestFeed(conn, again.data(), again.size()), 0u);
    // A confirmation for a login that was confirmed and then logged out changes nothing.
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT);
    // Nor does one for no login at all.
    const std::vector<uint8_t> none = RouterStateFrame(Q9MQ_STATUS_LOGGED_IN, 0);
    // Login id 0 matches no login, so this frame changes nothing either.
    ASSERT_EQ(Q9MQTestFeed(conn, none.data(), none.size()), 0u);
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT);
}

TEST_F(MQTest, ARefusalCarriesTheRoutersReason)
{
    ASSERT_EQ(Connect(), 0u);
    // Reads the answer text in two calls. A null buffer with size 0 returns BUFFER_TOO_SMALL and
    // the needed size, NUL included. The buffer is filled with 'x', so the string ends only if the
    // library writes the NUL.
    auto answerText = [this] {
        uint64_t size = 0;
        EXPECT_EQ(Q9MQGetLoginAnswerText(conn, nullptr, &size), Q9MQ_E_BUFFER_TOO_SMALL);
        std::vector<char> buffer(size, 'x');
        EXPECT_EQ(Q9MQGetLoginAnswerText(conn, buffer.data(), &size), 0u);
        EXPECT_EQ(size, buffer.size());
        return std::string(buffer.data());
    };
    // With no answer yet, the text is empty and the size is 1.
    EXPECT_EQ(answerText(), ""); // no login yet
    const struct
    {
        const char* text;
        uint32_t result;
        const char* reason;
    } cases[] = {
        {"USERNAME=trader;PASSWORD=wrong", Q9MQ_E_LOGIN_REFUSED, "invalid user name or password"},
        {"USERNAME=nobody;PASSWORD=s3cret-pw", Q9MQ_E_LOGIN_REFUSED, "invalid user name or password"},
        {"USERNAME=trader", Q9MQ_E_BAD_LOGIN_TEXT, "malformed login text"},
        {kLoginText, 0, ""},
    };
    // Each login replaces the previous reason, and a successful login clears it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        uint32_t id = 0;
        EXPECT_EQ(Q9MQLogin(conn, c.text, &id), c.result);
        EXPECT_EQ(answerText(), c.reason);
    }
    uint64_t size = 4;
    // A null buffer with a nonzero size is a bad argument, unlike the size-0 query.
    EXPECT_EQ(Q9MQGetLoginAnswerText(conn, nullptr, &size), 2u);
    EXPECT_EQ(Q9MQGetLoginAnswerText(nullptr, nullptr, &size), 2u);
    // The router's log says which cause it was; the client is not told.
    bool unknown = false, wrong = false;
    // The client gets the same reason for both refusals; only the router's log lines tell them
    // apart.
    for (const std::string& line : Log())
    {
        unknown = unknown || line.find("'nobody' refused: unknown user") != std::string::npos;
        wrong = wrong || line.find("'trader' refused: wrong password") != std::string::npos;
    }
    EXPECT_TRUE(unknown);
    EXPECT_TRUE(wrong);
}

TEST_F(MQTest, AStatusBurstReadsTheSocketAtMostOncePerInterval)
{
    LogIn();
    // Q9MQTestStatusRefreshes counts how often a status query read the socket.
    const uint64_t before = Q9MQTestStatusRefreshes(conn);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kCalls = 20000;
    for (int i = 0; i < kCalls; ++i)
    {
        uint32_t s = 0;
        Q9MQGetStatus(conn, &s);
        ASSERT_EQ(s, Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_IN);
    }
    // Elapsed whole intervals. For example, a burst of 250 ms with a 100 ms interval gives 2, so
    // at most 3 reads are allowed, the extra one for a read at the very start.
    const auto intervals =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
        Q9MQ_STATUS_REFRESH_MS;
    const uint64_t refreshes = Q9MQTestStatusRefreshes(conn) - before;
    EXPECT_GE(refreshes, 1u);
    EXPECT_LE(refreshes, static_cast<uint64_t>(intervals) + 1) << "in " << intervals << " intervals";
    // Fewer reads than calls shows that the status is cached between refreshes.
    EXPECT_LT(refreshes, static_cast<uint64_t>(kCalls));
}

TEST_F(MQTest, APeerThatClosedIsSeenAfterTheRefreshInterval)
{
    // A plain listening socket in place of the router: connect succeeds without a login.
    LoopbackSocket peer(true);
    ASSERT_EQ(Q9MQConnect(conn, "tq4go", peer.port, 1000, 0, 0, 0), 0u);
    // Accepting gives the test the peer's end, so it can close it.
    const int fd = ::accept(peer.fd, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Status(), Q9MQ_STATUS_CONNECTED | Q9MQ_STATUS_LOGGED_OUT);
    const uint64_t before = Q9MQTestStatusRefreshes(conn);
    ::close(fd);
    // Each query after the interval reads the socket again: the close shows
    // at the first one that finds it there.
    uint32_t status = 0;
    // The close may not show on the first read, so the loop sleeps past the interval before each
    // query. It stops at broken or after 500 rounds.
    for (int k = 0; k < 500 && status != Q9MQ_STATUS_BROKEN; ++k)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(Q9MQ_STATUS_REFRESH_MS + 1));
        const uint64_t refreshed = Q9MQTestStatusRefreshes(conn);
        status = Status();
        // A query made after the interval reads the socket exactly once.
        EXPECT_EQ(Q9MQTestStatusRefreshes(conn), refreshed + 1);
    }
    EXPECT_EQ(status, Q9MQ_STATUS_BROKEN);
    EXPECT_GT(Q9MQTestStatusRefreshes(conn), before);
    // Broken, the status needs the socket no more.
    const uint64_t after = Q9MQTestStatusRefreshes(conn);
    std::this_thread::sleep_for(std::chrono::milliseconds(Q9MQ_STATUS_REFRESH_MS + 1));
    EXPECT_EQ(Status(), Q9MQ_STATUS_BROKEN);
    EXPECT_EQ(Q9MQTestStatusRefreshes(conn), after);
}

namespace
{

// Why the connection's link broke, as the library tells it.
std::string FailureText(Q9MQConnImpl* conn)
{
    // A zeroed buffer; size goes in as its capacity and comes back as the length including the
    // NUL, so an empty reason returns 1.
    char buffer[256] = {};
    uint64_t size = sizeof buffer;
    EXPECT_EQ(Q9MQGetLinkFailureText(conn, buffer, &size), 0u);
    EXPECT_EQ(size, std::strlen(buffer) + 1);
    return buffer;
}

int64_t MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST_F(MQTest, ABrokenLinkSaysWhyUntilItConnectsAgain)
{
    // No failure reason exists before any link, nor after a working login.
    EXPECT_EQ(FailureText(conn), "");
    LogIn();
    EXPECT_EQ(FailureText(conn), "");

    // The router goes away.
    router.Stop();
    EXPECT_EQ(Status(), Q9MQ_STATUS_BROKEN);
    EXPECT_EQ(FailureText(conn), "the router closed the connection");
    // "the router closed the connection" has 32 characters, so need is 33.
    const uint64_t need = std::strlen("the router closed the connection") + 1;
    // The 'x' shows that a too-small buffer is left untouched.
    char small[4] = {'x', 0, 0, 0};
    uint64_t size = sizeof small;
    EXPECT_EQ(Q9MQGetLinkFailureText(conn, small, &size), Q9MQ_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, need);
    EXPECT_EQ(small[0], 'x');
    size = 0;
    EXPECT_EQ(Q9MQGetLinkFailureText(conn, nullptr, &size), Q9MQ_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, need);
    // A null connection, or a null buffer with size 33, is a bad argument.
    EXPECT_EQ(Q9MQGetLinkFailureText(nullptr, small, &size), 2u);
    EXPECT_EQ(Q9MQGetLinkFailureText(conn, nullptr, &size), 2u);
    // A second failure does not replace the first reason.
    Msg ping = Request(105);
    Q9MsgImpl* reply = nullptr;
    // Sending on the broken link fails without replacing the reason already stored.
    EXPECT_EQ(Q9MQSendMsg(conn, ping.get(), &reply, 100), Q9MQ_E_LINK_BROKEN);
    EXPECT_EQ(FailureText(conn), "the router closed the connection");
    // Disconnecting clears the reason.
    EXPECT_EQ(Q9MQDisconnect(conn), 0u);
    EXPECT_EQ(FailureText(conn), "");

    // A peer that sends a frame no router sends.
    LoopbackSocket peer(true);
    ASSERT_EQ(Q9MQConnect(conn, "tq4go", peer.port, 1000, 0, 0, 0), 0u);
    const uint8_t bad[] = {0, 0, 0, 0};
    // The fed bytes break the link at once, and Feed reports it.
    EXPECT_EQ(Q9MQTestFeed(conn, bad, sizeof bad), Q9MQ_E_LINK_BROKEN);
    EXPECT_EQ(FailureText(conn), "the router sent a malformed frame");
    // Connecting again starts without a reason.
    ASSERT_EQ(Q9MQConnect(conn, "tq4go", peer.port, 1000, 0, 0, 0), 0u);
    EXPECT_EQ(FailureText(conn), "");
}

TEST_F(MQTest, AFailedConnectSaysWhy)
{
    LoopbackSocket idle(false);
    EXPECT_EQ(Q9MQConnect(conn, "tq4go", idle.port, 500, 0, 0, 0), Q9MQ_E_CONNECT);
    // A refused connect reports strerrordesc_np's text for the errno, followed by the number;
    // strerrordesc_np is a glibc function.
    EXPECT_EQ(FailureText(conn),
              std::string(strerrordesc_np(ECONNREFUSED)) + " (errno " + std::to_string(ECONNREFUSED) + ")");
    EXPECT_EQ(Q9MQConnect(conn, "tq4go", 0, 500, 0, 0, 0), Q9MQ_E_CONNECT);
    // Port 0 has its own reason, without an errno.
    EXPECT_EQ(FailureText(conn), "no port to connect to");
    // The status shows no broken link, and a connect that works forgets why.
    EXPECT_EQ(Status(), 0u);
    // A connect that works clears the reason left by the failed one.
    EXPECT_EQ(Connect(), 0u);
    EXPECT_EQ(FailureText(conn), "");
}

TEST_F(MQTest, SetTimeoutBoundsTheNextWaitsForTheRouter)
{
    // Setting the time-out needs a connection; a null connection is a bad argument.
    EXPECT_EQ(Q9MQSetTimeout(conn, 500), Q9MQ_E_NOT_CONNECTED);
    EXPECT_EQ(Q9MQSetTimeout(nullptr, 500), 2u);

    // A peer that takes the connection and never answers: connected with a
    // long wait, then given a shorter one.
    LoopbackSocket silent(true);
    // The peer is accepted by the backlog and never answers, so every wait runs to its time-out.
    // The 10000 ms connect time-out is replaced by each SetTimeout below.
    ASSERT_EQ(Q9MQConnect(conn, "tq4go", silent.port, 10000, 0, 0, 0), 0u);
    const struct
    {
        uint32_t timeoutMs;
        int64_t atLeastMs; // the library's shortest wait is 1000 ms
    } cases[] = {{1300, 1300}, {200, 1000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.timeoutMs);
        // The new time-out applies to the next waits for the router.
        ASSERT_EQ(Q9MQSetTimeout(conn, c.timeoutMs), 0u);
        auto start = std::chrono::steady_clock::now();
        uint32_t id = 7;
        EXPECT_EQ(Q9MQLogin(conn, kLoginText, &id), Q9MQ_E_TIMEOUT);
        // 20 ms of slack for timer granularity below the bound, and 1500 ms above it.
        EXPECT_GE(MsSince(start), c.atLeastMs - 20);
        EXPECT_LT(MsSince(start), c.atLeastMs + 1500);
        start = std::chrono::steady_clock::now();
        char buffer[64];
        uint64_t size = sizeof buffer;
        // Resolution is bounded by the same time-out as login.
        EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", buffer, &size, 0, 0), Q9MQ_E_TIMEOUT);
        EXPECT_GE(MsSince(start), c.atLeastMs - 20);
        EXPECT_LT(MsSince(start), c.atLeastMs + 1500);
    }
}

TEST_F(MQTest, ServiceResolution)
{
    ASSERT_EQ(Connect(), 0u);
    char buf[64];
    uint64_t size = sizeof buf;
    uint32_t id = 0;
    ASSERT_EQ(Q9MQLogin(conn, kLoginText, &id), 0u);
    // Before the confirmation is read the router may still hold the login pending.
    ASSERT_TRUE(WaitForStatus(Q9MQ_STATUS_LOGGED_IN));

    const std::string address = "ROOT.GOSRV1.tq4go_srv";
    // The buffer is filled with 'z' so the check below shows that a too-small call writes nothing
    // into it.
    std::memset(buf, 'z', sizeof buf);
    size = 7;
    EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", buf, &size, 0, 0), Q9MQ_E_BUFFER_TOO_SMALL);
    // "ROOT.GOSRV1.tq4go_srv" has 21 characters, so the needed size is 22.
    EXPECT_EQ(size, address.size() + 1);
    EXPECT_EQ(buf[0], 'z');
    size = 0;
    EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", nullptr, &size, 0, 0), Q9MQ_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, address.size() + 1);
    // size is still 22 from the query, which fits exactly.
    EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", buf, &size, 0, 0), 0u);
    EXPECT_EQ(std::string(buf), address);
    EXPECT_EQ(size, address.size() + 1);

    EXPECT_EQ(Q9MQServiceResolve(conn, "no_such_srv", buf, &size, 0, 0), Q9MQ_E_UNKNOWN_SERVICE);
    // A nonzero fifth argument is a bad argument.
    EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", buf, &size, 1, 0), 2u);

    // An address longer than the server link's first buffer of 1024 bytes.
    q9mq::RouterOptions o;
    // 5 + 2000 + 10 characters, so the needed size is 2016.
    o.serviceAddress = "ROOT." + std::string(2000, 'S') + ".tq4go_srv";
    router.SetOptions(o);
    std::vector<char> first(1024);
    size = first.size();
    EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", first.data(), &size, 0, 0), Q9MQ_E_BUFFER_TOO_SMALL);
    ASSERT_EQ(size, o.serviceAddress.size() + 1);
    // The second buffer is sized from the returned need, so this call fits exactly.
    std::vector<char> second(size);
    EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", second.data(), &size, 0, 0), 0u);
    EXPECT_EQ(std::string(second.data()), o.serviceAddress);
    // Requests to the resolved address reach the server.
    Msg ping = Request(105, o.serviceAddress.c_str());
    Msg reply = Send(ping.get());
    ASSERT_NE(reply, nullptr);
    // The router answers a type 105 request with type 106.
    EXPECT_EQ(U32(reply.get(), "Q9_Type"), 106u);

    // The long address stays set; only the answer changes to unknown.
    o.unknownService = true;
    router.SetOptions(o);
    size = sizeof buf;
    EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", buf, &size, 0, 0), Q9MQ_E_UNKNOWN_SERVICE);
}

TEST_F(MQTest, ResolutionNeedsAConfirmedLogin)
{
    ASSERT_EQ(Connect(), 0u);
    char buf[64];
    uint64_t size = sizeof buf;
    // Connected but not logged in, resolution is refused before anything reaches the router.
    EXPECT_EQ(Q9MQServiceResolve(conn, "tq4go_srv", buf, &size, 0, 0), Q9MQ_E_NOT_LOGGED_IN);
}

TEST_F(MQTest, ReplyIsMatchedToItsRequestAndLateRepliesAreDropped)
{
    LogIn();
    q9mq::RouterOptions o;
    // Every reply is held for 300 ms, longer than the first send's 50 ms wait.
    o.replyDelayMs = 300;
    router.SetOptions(o);
    Msg first = Request(105);
    ASSERT_EQ(Q9MsgSetFieldUINT32(first.get(), "tq4go_ping", 1), 0u);
    // A time-out: sent, no reply.
    EXPECT_EQ(Send(first.get(), 50), nullptr);
    // Sending writes the message id into the caller's message, so it can be read back.
    const uint64_t firstId = U32(first.get(), "Q9_MsgId");

    router.SetOptions(q9mq::RouterOptions());
    // After 400 ms the held reply to the first request has arrived or is about to.
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the late reply is on its way
    Msg second = Request(105);
    ASSERT_EQ(Q9MsgSetFieldUINT32(second.get(), "tq4go_ping", 2), 0u);
    Msg reply = Send(second.get());
    ASSERT_NE(reply, nullptr);
    // The reply names the second request's id, and the echoed ping value of 2 confirms it is that
    // request's reply.
    EXPECT_EQ(U32(reply.get(), "Q9_ReplyTo"), U32(second.get(), "Q9_MsgId"));
    EXPECT_NE(U32(second.get(), "Q9_MsgId"), firstId);
    EXPECT_EQ(U32(reply.get(), "tq4go_ping"), 2u);
    EXPECT_EQ(U32(reply.get(), "Q9_Type"), 106u);
    EXPECT_EQ(Text(reply.get(), "Q9_From"), "ROOT.GOSRV1.tq4go_srv");
    EXPECT_EQ(Text(reply.get(), "Q9_Category"), "tq4go");
    // The late reply to the first request was not queued.
    uint32_t r = 0;
    // The late reply matched no waiting request and was dropped, not queued.
    EXPECT_EQ(Next(100, &r), nullptr);
    EXPECT_EQ(r, Q9MQ_E_NO_MESSAGE);

    // The same message sent again gets a new id and its own reply.
    Msg again = Send(second.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(U32(again.get(), "Q9_ReplyTo"), U32(second.get(), "Q9_MsgId"));
}

TEST_F(MQTest, RouterMessagesMetWhileWaitingAreQueued)
{
    LogIn();
    q9mq::RouterOptions o;
    o.replyDelayMs = 300;
    router.SetOptions(o);
    // The notice reaches the client while it is waiting for the held reply.
    router.Broadcast(2, "notice", 50);
    Msg ping = Request(105);
    Msg reply = Send(ping.get());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(U32(reply.get(), "Q9_Type"), 106u);
    // The notice was queued during the wait, so a zero wait finds it.
    Msg notice = Next(0);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(U32(notice.get(), "Q9_Type"), 2u);
    EXPECT_EQ(Text(notice.get(), "Q9_Text"), "notice");
}

TEST_F(MQTest, WaitForAReplyWithoutSwitchOrLimit)
{
    LogIn();
    Msg ping = Request(105);
    // Q9MQ_INFINITE waits without a limit until the reply comes.
    Msg reply = Send(ping.get(), Q9MQ_INFINITE);
    ASSERT_NE(reply, nullptr);
    // A zero time-out waits for nothing (unless the reply is already there).
    q9mq::RouterOptions o;
    o.replyDelayMs = 200;
    router.SetOptions(o);
    // The reply is held for 200 ms, so a zero wait returns null with result 0.
    EXPECT_EQ(Send(ping.get(), 0), nullptr);
    // Sending without asking for a reply.
    EXPECT_EQ(Q9MQSendMsg(conn, ping.get(), nullptr, 100), 0u);
}

TEST_F(MQTest, RouterDyingBreaksTheLink)
{
    LogIn();
    router.Stop();
    // Here the broken status is checked at once, without sleeping past the refresh interval.
    EXPECT_EQ(Status(), Q9MQ_STATUS_BROKEN);
    Msg ping = Request(105);
    Q9MsgImpl* reply = reinterpret_cast<Q9MsgImpl*>(1);
    // The reply output, preset to a marker, is cleared on failure.
    EXPECT_EQ(Q9MQSendMsg(conn, ping.get(), &reply, 200), Q9MQ_E_LINK_BROKEN);
    EXPECT_EQ(reply, nullptr);
    uint32_t r = 0;
    EXPECT_EQ(Next(0, &r), nullptr);
    EXPECT_EQ(r, Q9MQ_E_LINK_BROKEN);
    // Connecting again on the broken connection tries the gone router and fails, and that failed
    // connect returns the status to 0.
    EXPECT_EQ(Connect(), Q9MQ_E_CONNECT);
    EXPECT_EQ(Status(), 0u);
}

TEST_F(MQTest, LinkDroppedByTheRouterBreaksTheWaitingRequest)
{
    LogIn();
    q9mq::RouterOptions o;
    // The router answers one request and then drops the link.
    o.dropAfterRequests = 1;
    router.SetOptions(o);
    Msg ping = Request(105);
    EXPECT_NE(Send(ping.get()), nullptr);
    // The second send's wait ends with LINK_BROKEN rather than running to the 2000 ms time-out.
    EXPECT_EQ(Send(ping.get(), 2000, Q9MQ_E_LINK_BROKEN), nullptr);
    EXPECT_EQ(Status(), Q9MQ_STATUS_BROKEN);

    // A broken connection connects again.
    router.SetOptions(q9mq::RouterOptions());
    // LogIn connects the broken connection again without a disconnect.
    LogIn();
    EXPECT_NE(Send(ping.get()), nullptr);
    router.DropAllClients();
    // WaitForStatus polls, so the drop is seen once a later refresh reads the socket.
    EXPECT_TRUE(WaitForStatus(Q9MQ_STATUS_BROKEN));
}

TEST_F(MQTest, MalformedReplyFromTheRouterDropsTheLink)
{
    for (q9mq::BadFrame bad : {q9mq::BadFrame::Garbage, q9mq::BadFrame::Oversized})
    {
        SCOPED_TRACE(static_cast<int>(bad));
        // The options are reset before LogIn, so the login itself gets normal answers.
        router.SetOptions(q9mq::RouterOptions());
        LogIn();
        q9mq::RouterOptions o;
        o.badFrame = bad;
        // Only one frame is replaced, the reply to the request below.
        o.badFrameCount = 1;
        router.SetOptions(o);
        Msg ping = Request(105);
        EXPECT_EQ(Send(ping.get(), 2000, Q9MQ_E_LINK_BROKEN), nullptr);
        EXPECT_EQ(Status(), Q9MQ_STATUS_BROKEN);
        // Disconnecting lets the next iteration's LogIn connect.
        EXPECT_EQ(Q9MQDisconnect(conn), 0u);
    }
}

TEST_F(MQTest, MalformedFramesFromAPeerDropTheLink)
{
    // Frames as a peer that is no router could send them, after a valid one.
    const std::vector<std::vector<uint8_t>> cases = {
        {0, 0, 0, 0},                                              // length 0
        {1, 0, 0, 4},                                              // length above 64 MiB
        {0xFF, 0xFF, 0xFF, 0xFF},                                  // length 4 GiB - 1
        {1, 0, 0, 0, 0x7F},                                        // unknown kind
        {1, 0, 0, 0, 1},                                           // a kind the client never takes (hello), cut
        {9, 0, 0, 0, 7, 1, 0, 0, 0, 9, 1, 'A', 0},                 // message cut in a field
        {14, 0, 0, 0, 7, 1, 0, 0, 0, 2, 1, 'A', 3, 0, 0, 0, 1, 2}, // u32 field of 3 bytes, cut
        {18, 0, 0, 0, 7, 1, 0, 0, 0, 1, 1, 'A', 2, 0, 0, 0, 'x', 'y', 0, 0, 0, 0}, // text without NUL
        {10, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE},                            // a byte after the body
    };
    // Each case gets its own listening peer and a fresh connection.
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        LoopbackSocket peer(true);
        ASSERT_EQ(Q9MQConnect(conn, "tq4go", peer.port, 1000, 0, 0, 0), 0u);
        const int fd = ::accept(peer.fd, nullptr, nullptr);
        ASSERT_GE(fd, 0);
        // A valid notice first: it stays deliverable after the link broke.
        Q9MsgImpl notice;
        notice.SetText("Q9_Text", "first");
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(q9mq::EncodeMessage(bytes, notice));
        // The valid frame and the case's bytes go out in a single write, valid frame first.
        bytes.insert(bytes.end(), cases[i].begin(), cases[i].end());
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Wait until the bytes have been read.
        for (int k = 0; k < 200 && Status() != Q9MQ_STATUS_BROKEN; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The loop above waits for the bytes to be read, at most 200 times 5 ms.
        EXPECT_EQ(Status(), Q9MQ_STATUS_BROKEN);
        // The valid message queued before the bad frame can still be read.
        Msg m = Next(0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Text(m.get(), "Q9_Text"), "first");
        uint32_t r = 0;
        // Once the queue is empty, the next read reports the broken link.
        EXPECT_EQ(Next(0, &r), nullptr);
        EXPECT_EQ(r, Q9MQ_E_LINK_BROKEN);
        ::close(fd);
        // Each case ends with a disconnect, so the next case can connect.
        EXPECT_EQ(Q9MQDisconnect(conn), 0u);
    }
}

TEST_F(MQTest, MessageAboveTheFrameLimitIsNotSent)
{
    LogIn();
    Msg big = Request(105);
    // A body of the whole frame limit leaves no room for the fields.
    const std::vector<char> body(64u << 20, 'x');
    ASSERT_EQ(Q9MsgSetBody(big.get(), body.data(), body.size()), 0u);
    // The send is refused before anything is written, which is why the link still works after it.
    EXPECT_EQ(Send(big.get(), 1000, Q9MQ_E_TOO_LARGE), nullptr);
    // The link is still fine.
    Msg ping = Request(105);
    EXPECT_NE(Send(ping.get()), nullptr);
}

TEST(Q9MQQueue, OldestMessagesGiveWayBeyondTheLimit)
{
    // No connection to a router is made: the fed frames alone fill the queue.
    ASSERT_EQ(Q9MQStartup(), 0u);
    Q9MQConnImpl* conn = nullptr;
    ASSERT_EQ(Q9MQCreateConnection(&conn), 0u);
    std::vector<uint8_t> bytes;
    // 4100 messages, each carrying its index in "n", go into one buffer.
    for (uint32_t i = 0; i < 4100; ++i)
    {
        Q9MsgImpl m;
        m.SetUInt32("n", i);
        ASSERT_TRUE(q9mq::EncodeMessage(bytes, m));
    }
    // Replies nobody waits for are not queued at all.
    Q9MsgImpl late;
    // Id 77 belongs to no request this connection sent.
    late.SetUInt32("Q9_ReplyTo", 77);
    ASSERT_TRUE(q9mq::EncodeMessage(bytes, late));
    ASSERT_EQ(Q9MQTestFeed(conn, bytes.data(), bytes.size()), 0u);
    Q9MsgImpl* m = nullptr;
    uint32_t count = 0, first = 0;
    // The queue is drained with zero waits, stopping at the first nonzero result.
    while (Q9MQGetMsg(conn, &m, 0) == 0)
    {
        uint32_t n = 0;
        EXPECT_EQ(Q9MsgCopyFieldUINT32(m, "n", &n), 0u);
        if (count++ == 0)
            first = n;
        Q9MsgFreeMessage(m);
    }
    // The queue holds 4096 messages; the unmatched reply was not queued.
    EXPECT_EQ(count, 4096u);
    // 4100 - 4096 = 4 oldest messages were dropped, so the first one left has n = 4.
    EXPECT_EQ(first, 4u);
    Q9MQFreeConnection(conn);
    Q9MQCleanup();
}
