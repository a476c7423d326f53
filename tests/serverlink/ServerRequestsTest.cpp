// Requests to the server: the ping, trade information, the dates of
// instrument changes, and the failures the three XML requests share, against
// the router's stand-in server and, for replies it never sends, a scripted
// router of the test's own.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LinkFixture.h"
#include "ScriptedPeer.h"
#include "platform/q9sys/Q9Time.h"

using namespace serverlink_test;

// ---- Injected failures of the message functions ------------------------------------
// The functions fail only when memory runs out; the test program is linked
// with --wrap so that, on the test's own thread, a chosen call fails with a
// chosen result. The router's thread is never touched.

namespace
{

// One planned failure: the wrapper whose kind equals call, and for "text" and "u32" whose field
// name equals field, returns result instead of calling the real function. A default value matches
// no wrapper, because each wrapper asks with a non-empty kind.
struct InjectedFailure
{
    std::string call;  // "create", "text", "u32", "body", "get body"; empty: none
    std::string field; // the field name of "text" and "u32"
    uint32_t result = 0;
};
// Tests set this just before a request and reset it to a default value right after, so the next
// setup, login or request goes through the real functions.
thread_local InjectedFailure t_failure;

// A null field matches any field name, which is how "create", "body" and "get body" ask. For
// "text" and "u32", both the kind and the name must match.
bool Fails(const char* call, const char* field = nullptr)
{
    return t_failure.call == call && (field == nullptr || t_failure.field == field);
}

} // namespace

// With the linker's --wrap option, each call to one of these symbols reaches its __wrap_ version,
// and __real_ names the original. The symbols are the C++ names of the message functions, so they
// are declared extern "C" to keep them as written.
extern "C"
{
    uint32_t __real__Z18Q9MsgCreateMessagePP9Q9MsgImpl(Q9MsgImpl** msg);
    uint32_t __real__Z16Q9MsgSetFieldStrP9Q9MsgImplPKcS2_(Q9MsgImpl* msg, const char* name, const char* text);
    uint32_t __real__Z19Q9MsgSetFieldUINT32P9Q9MsgImplPKcj(Q9MsgImpl* msg, const char* name, uint32_t value);
    uint32_t __real__Z12Q9MsgSetBodyP9Q9MsgImplPKvm(Q9MsgImpl* msg, const void* data, uint64_t length);
    uint32_t __real__Z12Q9MsgGetBodyP9Q9MsgImplPPKvPm(Q9MsgImpl* msg, const void** body, uint64_t* size);

    // A failed create also nulls the out pointer, so the caller never keeps an unset message.
    uint32_t __wrap__Z18Q9MsgCreateMessagePP9Q9MsgImpl(Q9MsgImpl** msg)
    {
        if (Fails("create"))
        {
            *msg = nullptr;
            return t_failure.result;
        }
        return __real__Z18Q9MsgCreateMessagePP9Q9MsgImpl(msg);
    }
    // Only the chosen field fails. With field "Q9_To", for example, the same message still gets
    // its "Q9_From" and "Q9_Category".
    uint32_t __wrap__Z16Q9MsgSetFieldStrP9Q9MsgImplPKcS2_(Q9MsgImpl* msg, const char* name, const char* text)
    {
        return Fails("text", name) ? t_failure.result : __real__Z16Q9MsgSetFieldStrP9Q9MsgImplPKcS2_(msg, name, text);
    }
    uint32_t __wrap__Z19Q9MsgSetFieldUINT32P9Q9MsgImplPKcj(Q9MsgImpl* msg, const char* name, uint32_t value)
    {
        return Fails("u32", name) ? t_failure.result : __real__Z19Q9MsgSetFieldUINT32P9Q9MsgImplPKcj(msg, name, value);
    }
    uint32_t __wrap__Z12Q9MsgSetBodyP9Q9MsgImplPKvm(Q9MsgImpl* msg, const void* data, uint64_t length)
    {
        return Fails("body") ? t_failure.result : __real__Z12Q9MsgSetBodyP9Q9MsgImplPKvm(msg, data, length);
    }
    uint32_t __wrap__Z12Q9MsgGetBodyP9Q9MsgImplPPKvPm(Q9MsgImpl* msg, const void** body, uint64_t* size)
    {
        return Fails("get body") ? t_failure.result : __real__Z12Q9MsgGetBodyP9Q9MsgImplPPKvPm(msg, body, size);
    }
}

namespace
{

enum class Request
{
    TradeInfo,
    Instruments,
    Changes,
};

// The order matters: MessagesThatCannotBeMadeOrRead matches its trade, instruments and changes
// flags to these entries by index.
const Request kXmlRequests[] = {Request::TradeInfo, Request::Instruments, Request::Changes};

const char* Name(Request r)
{
    switch (r)
    {
    case Request::TradeInfo:
        return "trade information";
    case Request::Instruments:
        return "instrument parameters";
    default:
        return "instrument changes";
    }
}

CQ9DateTime MakeTime(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0)
{
    CQ9DateTime t;
    t.Set(y, mo, d, h, mi, s, 0);
    return t;
}

// Converts the time through the same Q9TimeToDate the client result is compared with. If the
// conversion fails, the expectation records it and 0 is returned.
double DateOf(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0)
{
    double date = 0;
    EXPECT_TRUE(Q9TimeToDate(MakeTime(y, mo, d, h, mi, s), date));
    return date;
}

class RequestsTest : public LinkTest
{
protected:
    // Dispatcher, Startup, Connect and Login against the scripted router.
    void OpenPeer(ScriptedPeer& peer, uint32_t timeoutMs = 1000)
    {
        // The ASSERT below ends only this helper; the calling test goes on after a failed login.
        CreateFor(peer.Port(), timeoutMs);
        StartAndConnect();
        ASSERT_TRUE(client->Login(kUser, kPassword)) << client->m_lastError;
    }

    // Runs one request with throwaway outputs and returns only its success flag. The changes
    // request asks for all of 2024.
    bool Call(Request r)
    {
        switch (r)
        {
        case Request::TradeInfo: {
            std::string text;
            return client->RequestTradeInfo(text);
        }
        case Request::Instruments:
            return client->RequestInstruments(nullptr);
        default: {
            std::vector<double> dates;
            return client->RequestInstrumentChanges(MakeTime(2024, 1, 1), MakeTime(2024, 12, 31), dates);
        }
        }
    }

    // The request fails with that last error; nothing is marked loaded.
    void ExpectFailure(Request r, const std::string& text, uint32_t code)
    {
        SCOPED_TRACE(Name(r));
        // Presetting another text and code proves that the failing request writes both, rather
        // than leaving an earlier error in place.
        client->SetLastError("earlier", 9);
        EXPECT_FALSE(Call(r));
        EXPECT_EQ(client->m_lastError, text);
        EXPECT_EQ(client->m_lastErrorCode, code);
        // A failed request must not count any instruments as loaded.
        EXPECT_EQ(client->m_instrumentsLoaded, 0);
    }
};

} // namespace

// ---- Ping ------------------------------------------------------------------------

TEST_F(RequestsTest, PingIsAnsweredAfterUpToFourRepliesOfAnotherType)
{
    Open();
    EXPECT_TRUE(client->Ping());

    q9mq::RouterOptions o;
    // Four replies of another type still leave room for the right one within the sends Ping makes;
    // with five, every send meets a wrong type.
    o.wrongReplyTypes = 4;
    SetOptions(o);
    EXPECT_TRUE(client->Ping());

    o.wrongReplyTypes = 5;
    SetOptions(o);
    // Preset so the check proves that Ping itself set the error.
    client->SetLastError("earlier", 9);
    EXPECT_FALSE(client->Ping());
    EXPECT_EQ(client->m_lastError, "Network connection failed");
    EXPECT_EQ(client->m_lastErrorCode, 21u);
}

TEST_F(RequestsTest, PingSendsOneMessageAtMostFiveTimes)
{
    // The ping carries the clock value in its tq4go_ping field, so a fixed virtual clock makes the
    // value checkable below.
    Q9SetVirtualClock(123456);
    ScriptedPeer peer;
    int sends = 0;
    // The reply echoes the ping's type 105 for the first four sends and sends 106 on the fifth, so
    // success needs exactly five sends.
    peer.Respond([&sends](const Q9MsgImpl&, Q9MsgImpl& reply) {
        reply.SetUInt32("Q9_Type", ++sends == 5 ? 106 : 105);
        return true;
    });
    OpenPeer(peer);
    EXPECT_TRUE(client->Ping());
    EXPECT_EQ(peer.Received(105), 5);

    // The last ping is checked field by field. Unlike the changes request, it carries no
    // lzo_support.
    Q9MsgImpl ping = peer.LastReceived(105);
    uint32_t tick = 0;
    std::string text;
    EXPECT_TRUE(ping.GetUInt32("tq4go_ping", tick));
    EXPECT_EQ(tick, 123456u);
    EXPECT_TRUE(ping.GetText("Q9_To", text));
    EXPECT_EQ(text, kPeerAddress);
    EXPECT_TRUE(ping.GetText("Q9_From", text));
    EXPECT_EQ(text, "tq4go");
    EXPECT_TRUE(ping.GetText("Q9_Category", text));
    EXPECT_EQ(text, "tq4go");
    EXPECT_EQ(ping.Find("lzo_support"), nullptr);

    // A reply without a readable type counts as one of another type.
    peer.Respond([](const Q9MsgImpl&, Q9MsgImpl& reply) {
        // A two-byte binary field cannot be read as a type. All five sends then fail, adding five
        // more pings to the earlier five, for ten in all.
        reply.Set("Q9_Type", q9mq::FieldType::Binary, "\x6A\x00", 2);
        return true;
    });
    EXPECT_FALSE(client->Ping());
    EXPECT_EQ(peer.Received(105), 10);
    EXPECT_EQ(client->m_lastError, "Network connection failed");
}

TEST_F(RequestsTest, PingWithoutAnAnswerOrLinkFailsAtOnce)
{
    q9mq::RouterOptions o;
    o.pingsAnswered = 0;
    // Pings go unanswered and the reply wait is 300 ms; five waits would take 1500 ms, the bound
    // checked below.
    Open(o, 300);
    Stopwatch watch;
    EXPECT_FALSE(client->Ping());
    EXPECT_LT(watch.Ms(), 1500); // one send, not five
    EXPECT_EQ(client->m_lastError, "Network connection failed");
    EXPECT_EQ(client->m_lastErrorCode, 21u);

    // With answers back, Ping succeeds again. After the router drops its clients, the 50 ms sleep
    // gives the client time to see the closed link before the next Ping.
    SetOptions(q9mq::RouterOptions());
    EXPECT_TRUE(client->Ping());
    router.DropAllClients();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(client->Ping());
    EXPECT_EQ(client->m_lastErrorCode, 21u);
}

// ---- Trade information -----------------------------------------------------------------

TEST_F(RequestsTest, TradeInformationIsTheReplyBodyAsItCame)
{
    // "Сделки" in windows-1251.
    const std::string text = "<root><TradeInfo note=\"\xD1\xE4\xE5\xEB\xEA\xE8\"/></root>\r\n";
    Open();
    router.SetTradeInfo(text);
    // Starting from "old" shows that the reply replaces the string rather than being appended to
    // it.
    std::string got = "old";
    ASSERT_TRUE(client->RequestTradeInfo(got)) << client->m_lastError;
    // The bytes come back unchanged, including those above 127 and the CR LF.
    EXPECT_EQ(got, text);
    EXPECT_EQ(client->m_instrumentsLoaded, 0);
}

TEST_F(RequestsTest, TradeInformationEndsAtTheFirstNulOrTheEndOfTheBody)
{
    ScriptedPeer peer;
    OpenPeer(peer);
    // The embedded NUL cuts the text at "abc". A body with no terminator is taken whole, and an
    // empty body gives an empty string. withNul is passed on to ReplyWith.
    const struct
    {
        std::string body;
        bool withNul;
        std::string expected;
    } cases[] = {
        {std::string("abc\0def", 7), true, "abc"},
        {"no terminator", false, "no terminator"},
        {"", true, ""},
    };
    for (const auto& c : cases)
    {
        peer.Respond(ReplyWith(108, c.body, c.withNul));
        std::string got;
        ASSERT_TRUE(client->RequestTradeInfo(got)) << client->m_lastError;
        EXPECT_EQ(got, c.expected);
    }

    // The trade information request carries no lzo_support. Its XML body names type 107 and is
    // sent with a trailing NUL.
    const Q9MsgImpl request = peer.LastReceived(107);
    EXPECT_EQ(request.Find("lzo_support"), nullptr);
    const std::string body(request.body.View());
    EXPECT_NE(body.find("<root>"), std::string::npos);
    EXPECT_NE(body.find("<RequestTradeInfo msg_type=\"107\"/>"), std::string::npos);
    EXPECT_EQ(body.back(), '\0'); // sent with its NUL
}

// ---- Instrument changes --------------------------------------------------------------

TEST_F(RequestsTest, InstrumentChangesAppendTheDatesBetweenTheBounds)
{
    Open();
    // Of the three dates, only the first two fall inside March 2024. They are appended after the
    // 1.5 already in the vector, in reply order.
    router.SetChangeDates({"2024/03/15/10/30/05/000", "2024/03/16/00/00/00/000", "2024/04/01/12/00/00/000"});
    std::vector<double> dates = {1.5};
    ASSERT_TRUE(client->RequestInstrumentChanges(MakeTime(2024, 3, 1), MakeTime(2024, 3, 31), dates))
        << client->m_lastError;
    EXPECT_EQ(dates, (std::vector<double>{1.5, DateOf(2024, 3, 15, 10, 30, 5), DateOf(2024, 3, 16)}));

    // None between the bounds: the vector stays as it was.
    ASSERT_TRUE(client->RequestInstrumentChanges(MakeTime(2030, 1, 1), MakeTime(2030, 12, 31), dates));
    EXPECT_EQ(dates.size(), 3u);
}

TEST_F(RequestsTest, InstrumentChangesNeitherCommitNorBlockTheInstrumentLoad)
{
    Open();
    // The transaction is opened here so the test can show that the changes request leaves it open.
    ASSERT_TRUE(holder.BeginTrans());
    AddBaseContract(dispatcher_test::BaseContractRecord("BC-OPEN"));
    std::vector<double> dates;
    ASSERT_TRUE(client->RequestInstrumentChanges(MakeTime(2024, 1, 1), MakeTime(2024, 12, 31), dates));
    // Three dates come from the router's default change dates, since this test sets none.
    EXPECT_EQ(dates.size(), 3u);
    EXPECT_EQ(client->m_instrumentsLoaded, 0);

    // The caller's transaction is still open and its work still undoable.
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    // An empty table after the rollback shows that the changes request committed nothing.
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);
    EXPECT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
}

TEST_F(RequestsTest, InstrumentChangesReadOnlyDirectChildrenAndSkipBadDates)
{
    ScriptedPeer peer;
    OpenPeer(peer);
    // The bounds are 2024-01-01 to 2024-02-01 12:30:15. Lower-case "changetimes" is read, so
    // element names are matched without regard to case. Malformed or impossible dates are skipped;
    // some are logged. An element with no date gives nothing. The short "2024/01/03" is read as
    // midnight of that day.
    const std::string reply = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                              "<root>\r\n"
                              "\t<changetimes date=\"2024/01/02/03/04/05/000\"/>\r\n"
                              "\t<Other><ChangeTimes date=\"2020/01/01/00/00/00/000\"/></Other>\r\n"
                              "\t<!-- a comment -->\r\n"
                              "\t<CHANGETIMES date=\"not a date\"/>\r\n"
                              "\t<ChangeTimes date=\"2024/02/30/00/00/00/000\"/>\r\n"
                              "\t<ChangeTimes date=\"0000/00/00/00/00/00/000\"/>\r\n"
                              "\t<ChangeTimes date=\"2024/01\"/>\r\n"
                              "\t<ChangeTimes/>\r\n"
                              "\t<ChangeTimes date=\"2024/01/03\">"
                              "<ChangeTimes date=\"1999/01/01/00/00/00/000\"/></ChangeTimes>\r\n"
                              "</root>\r\n";
    peer.Respond(ReplyWith(114, reply));
    std::vector<double> dates;
    ASSERT_TRUE(client->RequestInstrumentChanges(MakeTime(2024, 1, 1), MakeTime(2024, 2, 1, 12, 30, 15), dates))
        << client->m_lastError;
    EXPECT_EQ(dates, (std::vector<double>{DateOf(2024, 1, 2, 3, 4, 5), DateOf(2024, 1, 3)}));
    EXPECT_TRUE(OwnLogged("Instrument change date 'not a date' skipped"));
    EXPECT_TRUE(OwnLogged("Instrument change date '2024/02/30/00/00/00/000' skipped"));
    EXPECT_TRUE(OwnLogged("Instrument change date '2024/01' skipped"));

    // The changes request asks for packed replies with lzo_support 1. Its bounds are written as
    // year/month/day/hour/minute/second/000.
    const Q9MsgImpl request = peer.LastReceived(113);
    uint32_t lzo = 0;
    EXPECT_TRUE(request.GetUInt32("lzo_support", lzo));
    EXPECT_EQ(lzo, 1u);
    const std::string body(request.body.View());
    EXPECT_NE(body.find("msg_type=\"113\""), std::string::npos);
    EXPECT_NE(body.find("from=\"2024/01/01/00/00/00/000\""), std::string::npos);
    EXPECT_NE(body.find("to=\"2024/02/01/12/30/15/000\""), std::string::npos);
}

TEST_F(RequestsTest, InstrumentChangesPackedPlainAndEmpty)
{
    ScriptedPeer peer;
    OpenPeer(peer);
    const std::string one = "<root><ChangeTimes date=\"2024/05/06/07/08/09/000\"/></root>";
    // A stated unpacked size larger than the real one is accepted here, while an understated one
    // fails in PackedSizesFromThePeerAreCheckedBeforeUse. The document element may have any name.
    const struct
    {
        const char* name;
        ScriptedPeer::Responder reply;
        size_t dates;
    } cases[] = {
        {"plain", ReplyWith(114, one), 1},
        {"plain, lzo_support 0", ReplyWith(114, one, true, [](Q9MsgImpl& m) { m.SetUInt32("lzo_support", 0); }), 1},
        {"plain without its NUL", ReplyWith(114, one, false), 1},
        {"packed", PackedReplyWith(114, one), 1},
        {"packed without its NUL", PackedReplyWith(114, one, false), 1},
        {"packed, unpacked size stated larger", PackedReplyWith(114, one, true, 4096), 1},
        {"empty document element", ReplyWith(114, "<root/>"), 0},
        {"document element of another name", ReplyWith(114, "<Dates><ChangeTimes date=\"2024/01/01\"/></Dates>"), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        peer.Respond(c.reply);
        std::vector<double> dates;
        EXPECT_TRUE(client->RequestInstrumentChanges(MakeTime(2024, 1, 1), MakeTime(2024, 12, 31), dates))
            << client->m_lastError;
        EXPECT_EQ(dates.size(), c.dates);
    }
}

TEST_F(RequestsTest, InstrumentChangesWithMoreAfterTheDocumentElementFail)
{
    ScriptedPeer peer;
    OpenPeer(peer);
    const std::string date = "<ChangeTimes date=\"2024/05/06/07/08/09/000\"/>";
    // Each case puts an element or text after the document element. The request then fails with a
    // parse error and appends no date.
    const struct
    {
        const char* name;
        std::string reply;
    } cases[] = {
        {"an element after the document element", "<root>" + date + "</root>" + date},
        {"an element after an empty document element", "<root/>" + date},
        {"text after an empty document element", "<root/>garbage"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        peer.Respond(ReplyWith(114, c.reply));
        std::vector<double> dates;
        EXPECT_FALSE(client->RequestInstrumentChanges(MakeTime(2024, 1, 1), MakeTime(2024, 12, 31), dates));
        EXPECT_EQ(client->m_lastError.rfind("Could not parse message from server. ", 0), 0u) << client->m_lastError;
        EXPECT_TRUE(dates.empty());
    }
    // Comments, processing instructions and white space may follow.
    peer.Respond(ReplyWith(114, "<root/>\r\n<!-- end -->\n<?done?>\t"));
    std::vector<double> dates;
    EXPECT_TRUE(client->RequestInstrumentChanges(MakeTime(2024, 1, 1), MakeTime(2024, 12, 31), dates))
        << client->m_lastError;
    EXPECT_TRUE(dates.empty());
}

// ---- Failures shared by the three XML requests ----------------------------------------

TEST_F(RequestsTest, NoConnectionAndNotLoggedIn)
{
    // Before the router is started there is no connection, so all three requests fail the same
    // way.
    for (Request r : kXmlRequests)
        ExpectFailure(r, "Connection is not initialized", 21);

    StartRouter();
    CreateFor(router.Port());
    StartAndConnect();
    // Connected but not logged in: the three requests share the text, but the trade information
    // request reports a different code.
    ExpectFailure(Request::TradeInfo, "System is not logged", 16385);
    ExpectFailure(Request::Instruments, "System is not logged", 21);
    ExpectFailure(Request::Changes, "System is not logged", 21);
}

TEST_F(RequestsTest, MessagesThatCannotBeMadeOrRead)
{
    Open();
    const struct
    {
        InjectedFailure failure;
        const char* text;
        // Only instruments and changes set lzo_support, and only Ping sets tq4go_ping. Ping
        // neither sets nor reads a body.
        bool trade, instruments, changes, ping; // which requests meet the failure
    } cases[] = {
        {{"create", "", 1}, "Could not create message for server", true, true, true, true},
        {{"text", "Q9_To", 24588}, "Could not compose message for server", true, true, true, true},
        {{"text", "Q9_Category", 24588}, "Could not compose message for server", true, true, true, true},
        {{"u32", "Q9_Type", 1}, "Could not compose message for server", true, true, true, true},
        {{"u32", "lzo_support", 1}, "Could not compose message for server", false, true, true, false},
        {{"u32", "tq4go_ping", 1}, "Could not compose message for server", false, false, false, true},
        {{"body", "", 24588}, "Could not compose message for server", true, true, true, false},
        {{"get body", "", 2},
         "Could not retrieve message from server: the reply's body cannot be read",
         true,
         true,
         true,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.failure.call + " " + c.failure.field);
        const bool meets[] = {c.trade, c.instruments, c.changes};
        for (int i = 0; i < 3; ++i)
        {
            // The failure is injected for a single request and removed right after, so it never
            // reaches the next case's calls.
            t_failure = c.failure;
            if (meets[i])
            {
                ExpectFailure(kXmlRequests[i], c.text, c.failure.result);
            }
            else
            {
                client->m_instrumentsLoaded = 0;
                EXPECT_TRUE(Call(kXmlRequests[i])) << Name(kXmlRequests[i]) << ": " << client->m_lastError;
            }
            t_failure = InjectedFailure();
        }
        t_failure = c.failure;
        client->SetLastError("earlier", 9);
        // Ping runs under the same failure. It must fail exactly where the case's ping flag says
        // it meets the failure.
        const bool answered = client->Ping();
        t_failure = InjectedFailure();
        EXPECT_EQ(answered, !c.ping);
        if (c.ping)
        {
            EXPECT_EQ(client->m_lastError, c.text);
            EXPECT_EQ(client->m_lastErrorCode, c.failure.result);
        }
    }
}

TEST_F(RequestsTest, SendFailedNoReplyAndWrongReplyType)
{
    // A 300 ms reply wait, so the 1000 ms reply delay below always runs out first.
    Open(q9mq::RouterOptions(), 300);
    q9mq::RouterOptions o;

    // Each failure says why: the wait, the type of the reply, the link.
    o.replyDelayMs = 1000;
    SetOptions(o);
    for (Request r : kXmlRequests)
        ExpectFailure(r, "Could not retrieve message from server: no reply within 300 ms", 0);

    o = q9mq::RouterOptions();
    // The router answers with the request's own type; the message names both types, for example
    // 107 against 108 for trade information. Only the trade information request reports a non-zero
    // code here.
    o.wrongReplyTypes = -1;
    SetOptions(o);
    ExpectFailure(Request::TradeInfo, "Could not retrieve message from server: a reply of type 107, not 108", 21);
    ExpectFailure(Request::Instruments, "Could not retrieve message from server: a reply of type 109, not 110", 0);
    ExpectFailure(Request::Changes, "Could not retrieve message from server: a reply of type 113, not 114", 0);

    for (Request r : kXmlRequests)
    {
        o = q9mq::RouterOptions();
        // The router closes the link on the next request. Each round therefore reconnects and logs
        // in again before making its request.
        o.dropAfterRequests = 0;
        SetOptions(o);
        client->Disconnect();
        StartAndConnect();
        ASSERT_TRUE(client->Login(kUser, kPassword));
        ExpectFailure(r, "Could not send message for server: the router closed the connection", Q9MQ_E_LINK_BROKEN);
    }
}

TEST_F(RequestsTest, ReplyTypeThatCannotBeRead)
{
    ScriptedPeer peer;
    OpenPeer(peer);
    // A reply with no Q9_Type field gives Q9MQ_E_NO_FIELD. The two-byte binary field below gives
    // Q9MQ_E_FIELD_SIZE.
    peer.Respond([](const Q9MsgImpl&, Q9MsgImpl& reply) {
        reply.SetText("Q9_Category", "tq4go");
        return true;
    });
    for (Request r : kXmlRequests)
        ExpectFailure(r, "Could not retrieve message from server: the reply's type cannot be read", Q9MQ_E_NO_FIELD);
    peer.Respond([](const Q9MsgImpl&, Q9MsgImpl& reply) {
        reply.Set("Q9_Type", q9mq::FieldType::Binary, "\x6C\x00", 2);
        return true;
    });
    for (Request r : kXmlRequests)
        ExpectFailure(r, "Could not retrieve message from server: the reply's type cannot be read", Q9MQ_E_FIELD_SIZE);
}

TEST_F(RequestsTest, PackedRepliesThatCannotBeUnpacked)
{
    Open();
    const struct
    {
        q9mq::PackedBody packed;
        uint32_t code;
    } cases[] = {
        {q9mq::PackedBody::MissingSizes, Q9MQ_E_NO_FIELD},
        {q9mq::PackedBody::Corrupt, 3},
        {q9mq::PackedBody::Understated, 3},
        {q9mq::PackedBody::Huge, 3},
    };
    // Both the instruments and the dates exist in the router, so each failure comes from the
    // broken packing alone.
    router.SetInstruments("<root><BaseContract Code=\"BC-PACKED\" VolatNum=\"3\" PointsNum=\"5\"/></root>");
    router.SetChangeDates({"2024/01/15/10/00/00/000"});
    for (const auto& c : cases)
    {
        q9mq::RouterOptions o;
        o.packedBody = c.packed;
        SetOptions(o);
        ExpectFailure(Request::Instruments, "Could not process message from server", c.code);
        ExpectFailure(Request::Changes, "Could not process message from server", c.code);
    }
    // No base contract was stored by any of the failed instrument requests.
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);
}

TEST_F(RequestsTest, PackedSizesFromThePeerAreCheckedBeforeUse)
{
    ScriptedPeer peer;
    OpenPeer(peer);
    const std::string text = "<root><ChangeTimes date=\"2024/05/06/07/08/09/000\"/></root>";
    // packedSize is the real packed length of the text with its NUL. So packedSize + 1 claims one
    // byte more than the body holds, and packedSize / 2 claims half of it.
    const uint32_t packedSize = static_cast<uint32_t>(q9mq::LzoPack(text.c_str(), text.size() + 1).size());
    const struct
    {
        const char* name;
        ScriptedPeer::Responder reply;
        uint32_t code;
    } cases[] = {
        {"compressed size beyond the body", PackedReplyWith(114, text, true, 0, packedSize + 1), 3},
        {"compressed size short", PackedReplyWith(114, text, true, 0, packedSize / 2), 3},
        {"unpacked size understated", PackedReplyWith(114, text, true, static_cast<uint32_t>(text.size() / 2)), 3},
        {"unpacked size above the cap", PackedReplyWith(114, text, true, CGoMQClient::kMaxUnpackedSize + 1), 3},
        {"sizes not u32",
         ReplyWith(114, "x", true,
                   [](Q9MsgImpl& m) {
                       // The unpacked size is sent as text rather than u32, which gives
                       // Q9MQ_E_FIELD_TYPE.
                       m.SetUInt32("lzo_support", 1);
                       m.SetText("lzo_decompressedSize", "100");
                       m.SetUInt32("lzo_compressedSize", 1);
                   }),
         Q9MQ_E_FIELD_TYPE},
        {"garbage body",
         ReplyWith(114, std::string(64, '\xFF'), false,
                   [](Q9MsgImpl& m) {
                       // The sizes are plausible, but the 64 bytes are not valid packed data, so
                       // unpacking fails.
                       m.SetUInt32("lzo_support", 1);
                       m.SetUInt32("lzo_decompressedSize", 1000);
                       m.SetUInt32("lzo_compressedSize", 64);
                   }),
         3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        peer.Respond(c.reply);
        ExpectFailure(Request::Changes, "Could not process message from server", c.code);
    }
}

TEST_F(RequestsTest, XmlErrorsInTheReply)
{
    ScriptedPeer peer;
    OpenPeer(peer);
    const char* const bad[] = {
        "<root><ChangeTimes date=\"2024/01/02/00/00/00/000\"/>", // cut before the end
        "<root><ChangeTimes date=\"2024/01/02/00/00/00/000\"",   // cut inside a tag
        "<root><ChangeTimes></root>",                            // wrong end tag
        "",                                                      // nothing
    };
    for (const char* text : bad)
    {
        SCOPED_TRACE(text);
        peer.Respond(ReplyWith(114, text));
        // The preset 7.0 must survive each failure; a bad reply appends nothing.
        std::vector<double> dates = {7.0};
        client->SetLastError("earlier", 9);
        EXPECT_FALSE(client->RequestInstrumentChanges(MakeTime(2024, 1, 1), MakeTime(2024, 12, 31), dates));
        EXPECT_EQ(client->m_lastError.rfind("Could not parse message from server. ", 0), 0u) << client->m_lastError;
        // Besides the prefix, the message must carry some detail from the parser.
        EXPECT_GT(client->m_lastError.size(), std::strlen("Could not parse message from server. "));
        EXPECT_EQ(client->m_lastErrorCode, 21u);
        EXPECT_EQ(dates, std::vector<double>{7.0});
    }
    EXPECT_TRUE(OwnLogged("XMLReader: Exception: "));
}
