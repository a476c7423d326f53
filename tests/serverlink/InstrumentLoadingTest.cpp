// The instrument request: the reply's elements in the four instrument tables
// with the conversion rules, plain and packed; the refusals and failed loads
// that must leave the instruments held before.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "LinkFixture.h"
#include "ScriptedPeer.h"
#include "base/BCD.h"
#include "base/Except.h"
#include "base/OnlineTimer.h"
#include "platform/q9sys/Q9Printable.h"

using namespace serverlink_test;
using dispatcher_test::DecText;

// ---- Injected failures of the table platform's commit ------------------------------
// On the test's own thread, the chosen call of Q9TBLCommit (counted from 1)
// fails with the chosen result instead of committing.

namespace
{

// Holds the armed failure: `call` is the commit to fail, counted from 1; `result` is what that
// commit returns; `calls` counts the commits seen since arming. A default-built value disarms it,
// and `calls` starts from zero again.
struct InjectedCommitFailure
{
    // Zero leaves every commit to the platform. With 2, the first commit after arming goes through
    // and the second returns `result` without committing.
    int call = 0; // 0: none
    // Returned in place of the platform's result. The load reports it as its error code, as the
    // 0x8005 and 0x800A cases below check.
    uint32_t result = 0;
    // Raised only while `call` is non-zero, so commits made before arming never count towards the
    // chosen one.
    int calls = 0;
};
// Each test sets this just before `RequestInstruments` and resets it straight after. Commits made
// later in the same test, and in the fixture's teardown, then reach the platform unchanged.
thread_local InjectedCommitFailure t_commitFailure;

} // namespace

extern "C"
{
    // Under the `__wrap_`/`__real_` naming pair, this name resolves to the platform's own commit,
    // so the wrapper can hand a call on untouched.
    uint32_t __real__Z11Q9TBLCommitP15Q9TblConnection(Q9TblConnection* connection);

    // Callers of the table commit reach this function in its place. It either returns the injected
    // result or forwards to the real commit.
    uint32_t __wrap__Z11Q9TBLCommitP15Q9TblConnection(Q9TblConnection* connection)
    {
        // The `&&` stops before the increment while disarmed. For `{2, 0x800A, 0}`, the first
        // commit makes `calls` 1 and passes; the second makes it 2 and returns 0x800A.
        if (t_commitFailure.call != 0 && ++t_commitFailure.calls == t_commitFailure.call)
            return t_commitFailure.result;
        // The commit goes through unchanged when disarmed or when this is not the chosen call.
        return __real__Z11Q9TBLCommitP15Q9TblConnection(connection);
    }
}

namespace
{

// Every conversion rule of a record that loads: letter case of element
// names, codes cut to 25 characters, integers at the limits of their fields
// and with white space before them, default EdgeCoeff and Lot, the zero
// date, elements of other names skipped with their children.
const char kInstruments[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<Instruments>\r\n"
    "  <BaseContract Code=\"BC-A\" CodeMCS=\"MCS-A\" VolatNum=\"3\" PointsNum=\"20\" SubRiskStep=\"0.5\" Is_pct=\"1\""
    " Rate=\"0.05\" CurrVolat=\"0.3\" MSPType=\"1\" CurrencyRateCurvatureRadius=\"2.5\""
    " ShortOptionMinimumCharge=\"7.25\" EdgeCoeff=\"0.4\"/>\r\n"
    "  <basecontract Code=\"BC-B-123456789012345678901234\" VolatNum=\"255\" PointsNum=\"5\" SubRiskStep=\"1\"/>\r\n"
    "  <BASECONTRACT Code=\"BC-C\" VolatNum=\"2\" PointsNum=\"2\" SubRiskStep=\"1\" EdgeCoeff=\"-0\"/>\r\n"
    "  <Futures Code=\"FUT-A\" Isin=\"77\" CodeBC=\"BC-A\" Limit=\"5000\" CalcFutPrice=\"100000.12345\""
    " SpreadAspect=\"1\" MinStepPrice=\"1\" ExpiredDate=\"2024/03/15/18/45/00/000\" Days_to_exp=\"30\""
    " MinStep=\"10\" Spot=\"0\" RealCalcPrice=\"99999.5\" SubRisk=\"1\"/>\r\n"
    "  <Futures Code=\"SPOT-A\" CodeBC=\"BC-A\" Limit=\"50\" CalcFutPrice=\"250\" RealCalcPrice=\"250\""
    " MinStepPrice=\"1\" MinStep=\"1\" Spot=\"1\" Days_to_exp=\"2147483647\" ExpiredDate=\"0\"/>\r\n"
    "  <futures Code=\"FUT-B\" CodeBC=\"BC-B\" Limit=\"1e-3\" CalcFutPrice=\"7\" RealCalcPrice=\"7\""
    " MinStepPrice=\"0.5\" MinStep=\"1\" Lot=\"-2147483648\" Days_to_exp=\"  -12\""
    " ExpiredDate=\"2024/03/15/18/45/00/000\"/>\r\n"
    "  <VirtFutures Code=\"VF-A\" CodeRF=\"FUT-A\" NetPositive=\"1\" VolatRange=\"0.1\" SqrtT=\"0.29\""
    " MaxAddRisk=\"0.01\" A=\"0.3\" B=\"0.1\" C=\"0.2\" D=\"0.3\" E=\"0.4\" S=\"100000\""
    " ExpiredDate=\"2024/03/15/18/45/00/000\" Days_to_exp=\"30\" UseNullVolat=\"1\" FuturesType=\"2\"/>\r\n"
    "  <Option Code=\"OPT-A-C\" Isin=\"2\" CodeVF=\"VF-A\" Strike=\"100000\" OptType=\"2\" "
    "CalcOptPrice=\"1500.5\"/>\r\n"
    "  <Option Code=\"OPT-A-P\" CodeVF=\"VF-A\" Strike=\"95000\" OptType=\"1\" CalcOptPrice=\"1450\"/>\r\n"
    "  <Unknown Code=\"X\"><BaseContract Code=\"NESTED\" VolatNum=\"3\" PointsNum=\"3\" "
    "SubRiskStep=\"1\"/></Unknown>\r\n"
    "  <!-- the end -->\r\n"
    "</Instruments>\r\n";

// Fixture for the instrument request. It opens a client on the fixture's router or on a scripted
// peer, and checks the four instrument tables against what a reply should have produced.
class LoadingTest : public LinkTest
{
protected:
    // Connects to a scripted peer's port with the given timeout in milliseconds and logs in, so
    // the peer's scripted replies answer the client's requests.
    void OpenPeer(ScriptedPeer& peer, uint32_t timeoutMs = 1000)
    {
        CreateFor(peer.Port(), timeoutMs);
        StartAndConnect();
        ASSERT_TRUE(client->Login(kUser, kPassword)) << client->m_lastError;
    }

    // The dispatcher's book (BC1, F1, VF1, O1 and participants) made before
    // the client is opened on the router.
    void OpenOnBook()
    {
        StartRouter();
        CreateFor(router.Port());
        AddBaseContract(dispatcher_test::BaseContractRecord("BC1"));
        AddFutures(dispatcher_test::FuturesRecord("F1", "BC1"));
        AddVirtFutures(dispatcher_test::VirtFuturesRecord("VF1", "F1"));
        AddOption(dispatcher_test::OptionRecord("O1", "VF1"));
        AddPart(dispatcher_test::FirmRecord("F01"));
        AddPart(dispatcher_test::ClientRecord("C01", "F01"));
        AddPart(dispatcher_test::ClientRecord("C02", "F01"));
        StartAndConnect();
        ASSERT_TRUE(client->Login(kUser, kPassword)) << client->m_lastError;
    }
    // The book's instruments are all there, and nothing else.
    void ExpectBookInstruments()
    {
        // The four counts are, in order, base contracts, futures, virtual futures and options, as
        // `InstrumentRows` returns them throughout this file.
        EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{1, 1, 1, 1}));
        BaseContractRow("BC1");
        FuturesRow("F1");
        VirtFuturesRow("VF1");
        OptionRow("O1");
    }

    // The rows kInstruments gives.
    void ExpectLoaded()
    {
        // The 3 base contracts are BC-A, the cut BC-B code, and BC-C. NESTED is not counted
        // because it sits inside `<Unknown>` and is skipped with it. Together with 3 futures, 1
        // virtual futures and 2 options this gives {3, 3, 1, 2}.
        EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{3, 3, 1, 2}));

        const SBaseContractStruct a = BaseContractRow("BC-A");
        EXPECT_EQ(GetTextField(a.CodeMCS), "MCS-A");
        // The unary plus promotes small integer fields to `int`, so a failed check prints a number
        // rather than a character.
        EXPECT_EQ(+a.VolatNum, 3);
        EXPECT_EQ(+a.PointsNum, 20);
        EXPECT_EQ(+a.SubRiskStep, 0.5);
        EXPECT_EQ(+a.Is_pct, 1);
        EXPECT_EQ(DecText(a.Rate), "0.05000");
        EXPECT_EQ(DecText(a.CurrVolat), "0.30000");
        // MSPType="1" in the reply lands in `IsUSDContract`, and CurrencyRateCurvatureRadius in
        // `USDRateCurvatureRadius`. Attribute and field names differ here.
        EXPECT_EQ(+a.IsUSDContract, 1);
        EXPECT_EQ(+a.USDRateCurvatureRadius, 2.5);
        EXPECT_EQ(+a.ShortOptionMinimumCharge, 7.25);
        EXPECT_EQ(+a.EdgeCoeff, 0.4);
        EXPECT_EQ(DecText(a.Fut_nosys_feerate), "0.00000"); // not carried

        // "BC-B-123456789012345678901234" is cut to its first 25 characters: 5 for "BC-B-" and 20
        // digits. Only that cut code finds the row.
        const SBaseContractStruct b = BaseContractRow("BC-B-12345678901234567890");
        EXPECT_EQ(+b.VolatNum, 255);
        // BC-B gives no EdgeCoeff and BC-C gives "-0". Both read as 0.25.
        EXPECT_EQ(+b.EdgeCoeff, 0.25);
        EXPECT_EQ(+BaseContractRow("BC-C").EdgeCoeff, 0.25);

        // Numbered by the dispatcher in the order of insertion.
        const SFuturesStruct f = FuturesRow("FUT-A");
        EXPECT_EQ(+f.Isin, 1);
        EXPECT_EQ(GetTextField(f.CodeBC), "BC-A");
        EXPECT_EQ(+f.Limit, 5000.0);
        EXPECT_EQ(DecText(f.CalcFutPrice), "100000.12345");
        EXPECT_EQ(+f.SpreadAspect, 1);
        EXPECT_EQ(+f.MinStepPrice, 1.0);
        EXPECT_EQ(+f.ExpiredDate.year, 2024);
        EXPECT_EQ(+f.ExpiredDate.month, 3);
        EXPECT_EQ(+f.ExpiredDate.day, 15);
        EXPECT_EQ(+f.ExpiredDate.hour, 18);
        EXPECT_EQ(+f.ExpiredDate.min, 45);
        EXPECT_EQ(+f.Days_to_exp, 30);
        EXPECT_EQ(+f.MinStep, 10.0);
        EXPECT_EQ(+f.Spot, 0);
        EXPECT_EQ(DecText(f.RealCalcPrice), "99999.50000");
        EXPECT_EQ(+f.SubRisk, 1);
        // FUT-A carries no Lot attribute and stores 1.
        EXPECT_EQ(+f.Lot, 1);

        const SFuturesStruct spot = FuturesRow("SPOT-A");
        // Isin follows the order of insertion across futures and options: FUT-A 1, SPOT-A 2, FUT-B
        // 3, then OPT-A-C 4 and OPT-A-P 5. The Isin="77" and Isin="2" in the reply are not used.
        EXPECT_EQ(+spot.Isin, 2);
        EXPECT_EQ(+spot.Limit, 50.0);
        // SPOT-A, with Spot="1" and no Lot, stores a Lot of 0, unlike FUT-A's 1.
        EXPECT_EQ(+spot.Lot, 0);
        // The largest 32-bit signed value is read without loss.
        EXPECT_EQ(+spot.Days_to_exp, 2147483647);
        // ExpiredDate="0" gives the all-zero date and does not refuse the record.
        EXPECT_EQ(+spot.ExpiredDate.year, 0);
        EXPECT_EQ(+spot.ExpiredDate.month, 0);

        const SFuturesStruct fb = FuturesRow("FUT-B");
        EXPECT_EQ(+fb.Isin, 3);
        // "1e-3" shows that the exponent form is read for a real field.
        EXPECT_EQ(+fb.Limit, 1e-3);
        // Written as `-2147483647 - 1` because the literal 2147483648 does not fit an `int`. This
        // is the smallest 32-bit value, read from Lot="-2147483648".
        EXPECT_EQ(+fb.Lot, -2147483647 - 1);
        // Days_to_exp="  -12" checks that white space before the sign is passed over.
        EXPECT_EQ(+fb.Days_to_exp, -12);

        const SVirtFuturesStruct vf = VirtFuturesRow("VF-A");
        EXPECT_EQ(GetTextField(vf.CodeRF), "FUT-A");
        EXPECT_EQ(+vf.NetPositive, 1);
        EXPECT_EQ(+vf.VolatRange, 0.1);
        EXPECT_EQ(+vf.SqrtT, 0.29);
        EXPECT_EQ(+vf.MaxAddRisk, 0.01);
        EXPECT_EQ(+vf.A, 0.3);
        EXPECT_EQ(+vf.B, 0.1);
        EXPECT_EQ(+vf.C, 0.2);
        EXPECT_EQ(+vf.D, 0.3);
        EXPECT_EQ(+vf.E, 0.4);
        EXPECT_EQ(+vf.S, 100000.0);
        EXPECT_EQ(+vf.ExpiredDate.year, 2024);
        EXPECT_EQ(+vf.Days_to_exp, 30);
        EXPECT_EQ(+vf.UseNullVolat, 1);
        EXPECT_EQ(+vf.FuturesType, 2);

        const SOptionStruct call = OptionRow("OPT-A-C");
        EXPECT_EQ(+call.Isin, 4);
        EXPECT_EQ(GetTextField(call.CodeVF), "VF-A");
        EXPECT_EQ(DecText(call.Strike), "100000.00000");
        EXPECT_EQ(+call.OptType, 2);
        EXPECT_EQ(DecText(call.CalcOptPrice), "1500.50000");
        EXPECT_EQ(DecText(call.BaseGOSell), "-1.00"); // the dispatcher's "not computed"
        EXPECT_EQ(+OptionRow("OPT-A-P").Isin, 5);
    }
};

} // namespace

// Through the router the reply arrives packed. The client unpacks it, logs both sizes, commits the
// four tables and sets `m_instrumentsLoaded`.
TEST_F(LoadingTest, PackedReplyFillsTheFourTables)
{
    StartRouter();
    // Sets the XML text the router answers the instrument request with.
    router.SetInstruments(kInstruments);
    CreateFor(router.Port());
    StartAndConnect();
    ASSERT_TRUE(client->Login(kUser, kPassword));

    // `nullptr` for the date sends the request without a datetime, which the log line checked
    // below records.
    ASSERT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
    EXPECT_EQ(client->m_instrumentsLoaded, 1);
    ExpectLoaded();
    EXPECT_TRUE(OwnLogged("RequestInstruments without datetime"));
    // `sizeof` counts the array's terminating zero, so the logged unpacked size is the text's
    // length plus one.
    EXPECT_TRUE(
        OwnLogged("COleKavel::GetInstrumentParameters::decompressedSize - " + std::to_string(sizeof(kInstruments))));
    EXPECT_TRUE(OwnLogged("COleKavel::GetInstrumentParameters::compressedSize - "));
    // Both timers of the request were hit once.
    OnlineTimer::DumpAll();
    // `DumpAll` above writes one line per timer. Both lines of the request must be present and, as
    // the loop checks, each must carry a hit count of 1.
    EXPECT_TRUE(OwnLogged("OnlineTimer COleKavel::GetInstrumentParameters: "));
    EXPECT_TRUE(OwnLogged("OnlineTimer Q9MQSendMsg in COleKavel::GetInstrumentParameters: "));
    // Each line naming GetInstrumentParameters must show exactly one hit, so a repeated send or a
    // repeated parse would show up here.
    for (const std::string& line : OwnLogTexts(0))
    {
        if (line.find("GetInstrumentParameters: ") != std::string::npos)
        {
            EXPECT_NE(line.find("HitCount:1,"), std::string::npos) << line;
        }
    }
    // Committed: a rollback now has nothing to undo.
    EXPECT_FALSE(holder.Rollback());
    // The rows seen after the failed rollback are the same ones, so the load's data was already
    // committed and not merely held in an open transaction.
    ExpectLoaded();
}

TEST_F(LoadingTest, PlainReplyFillsTheFourTablesAndTheRequestCarriesTheTime)
{
    ScriptedPeer peer;
    // The peer answers each request with message 110 carrying the plain XML. The client reads it
    // without unpacking, so no size lines are logged.
    peer.Respond(ReplyWith(110, kInstruments));
    OpenPeer(peer);
    CQ9DateTime at;
    at.Set(2024, 3, 15, 10, 30, 0, 250);
    // Hour 10:30:00 with 250 in the last field. The log shows it as "2024/03/15 10:30:00", and the
    // request body carries it as "2024/03/15/10/30/00/250".
    ASSERT_TRUE(client->RequestInstruments(&at)) << client->m_lastError;
    ExpectLoaded();
    EXPECT_TRUE(OwnLogged("RequestInstruments with datetime: 2024/03/15 10:30:00"));
    EXPECT_FALSE(OwnLogged("decompressedSize"));

    // The last message of type 109 the peer received is the request itself, and its fields are
    // read back from it.
    const Q9MsgImpl request = peer.LastReceived(109);
    uint32_t lzo = 0;
    // The request declares through "lzo_support" that it takes a packed reply, even though this
    // peer answers plain.
    EXPECT_TRUE(request.GetUInt32("lzo_support", lzo));
    EXPECT_EQ(lzo, 1u);
    const std::string body(request.body.View());
    EXPECT_NE(body.find("msg_type=\"103\""), std::string::npos);
    EXPECT_NE(body.find("datetime=\"2024/03/15/10/30/00/250\""), std::string::npos);

    // Once per connection: refused without a message sent.
    EXPECT_FALSE(client->RequestInstruments(nullptr));
    EXPECT_EQ(client->m_lastError, "Instruments have been already loaded");
    EXPECT_EQ(client->m_lastErrorCode, 21u);
    // The count of type-109 messages is still 1, so the refusal happened in the client before
    // anything was sent.
    EXPECT_EQ(+peer.Received(109), 1);
    ExpectLoaded();

    // A new connection may load again.
    client->Disconnect();
    // Reconnecting and logging in again clears the once-per-connection mark. The peer then sees a
    // second request.
    StartAndConnect();
    ASSERT_TRUE(client->Login(kUser, kPassword));
    EXPECT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
    EXPECT_EQ(+peer.Received(109), 2);
}

TEST_F(LoadingTest, ReplacesTheInstrumentsHeldAndGoesOnPastRefusedInserts)
{
    OpenOnBook();
    // The book held BC1, F1, VF1 and O1. The second BC-N repeats a code and is refused, BC-BAD's
    // VolatNum of 1 fails validation, and VF-N loads although no futures F-N exists.
    router.SetInstruments("<root>"
                          "<BaseContract Code=\"BC-N\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/>"
                          "<BaseContract Code=\"BC-N\" VolatNum=\"4\" PointsNum=\"5\" SubRiskStep=\"1\"/>"
                          "<BaseContract Code=\"BC-BAD\" VolatNum=\"1\" PointsNum=\"5\" SubRiskStep=\"1\"/>"
                          "<VirtFutures Code=\"VF-N\" CodeRF=\"F-N\" VolatRange=\"0.2\" SqrtT=\"0.5\" A=\"0\""
                          " ExpiredDate=\"2025/06/19/18/50/00/000\"/>"
                          "</root>");
    ASSERT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
    // The result {1, 0, 1, 0} shows the old book's instruments replaced, not merged. Only the
    // first BC-N and VF-N remain.
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{1, 0, 1, 0}));
    // VolatNum 3 belongs to the first BC-N, so a repeated code keeps the first record and refuses
    // the later one.
    EXPECT_EQ(+BaseContractRow("BC-N").VolatNum, 3);
    EXPECT_EQ(+holder.m_lastErrorCode, 0u); // the commit's
    EXPECT_EQ(Rows(TBL_PART), 3u);          // participants are not instruments
}

TEST_F(LoadingTest, ADocumentElementWithOtherChildrenEmptiesTheTables)
{
    OpenOnBook();
    // The document element's only child is no instrument element. The load still succeeds and
    // empties all four tables.
    router.SetInstruments("<root><Something Code=\"X\"/></root>");
    ASSERT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{0, 0, 0, 0}));
    EXPECT_EQ(client->m_instrumentsLoaded, 1);
}

TEST_F(LoadingTest, AChildOfAnotherKindIsReadThroughNotSearchedForItsEndTag)
{
    OpenOnBook();
    // A tag inside a comment is no tag, nor is one inside an attribute's
    // value: the instruments beside the other children all load.
    router.SetInstruments("<root>"
                          "<Other><!-- <Other> --></Other>"
                          "<BaseContract Code=\"BC-A\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/>"
                          "<Other Note=\"&lt;Other&gt;\">text<Other A=\"1\"/></Other>"
                          "<BaseContract Code=\"BC-B\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/>"
                          "<!-- </Other> --></root>");
    ASSERT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
    // Only the two BaseContract elements count. Comments, an escaped `<Other>` in an attribute
    // value, and nested elements of another name all leave them in place.
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{2, 0, 0, 0}));
    EXPECT_EQ(+BaseContractRow("BC-A").VolatNum, 3);
    EXPECT_EQ(+BaseContractRow("BC-B").VolatNum, 3);
}

TEST_F(LoadingTest, AnEmptyDocumentElementChangesAndCommitsNothing)
{
    OpenOnBook();
    // An empty document element is accepted even while the caller's transaction is open, unlike
    // the full reply refused inside a transaction in the next test.
    router.SetInstruments("<root/>");
    // The transaction opened here, and BC-OPEN added in it, must survive the request untouched.
    ASSERT_TRUE(holder.BeginTrans());
    AddBaseContract(dispatcher_test::BaseContractRecord("BC-OPEN"));
    ASSERT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
    EXPECT_EQ(client->m_instrumentsLoaded, 1);
    // The caller's transaction is still its own to roll back.
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    // The rollback removed BC-OPEN and left the book's own rows, so the request neither committed
    // nor closed the caller's transaction.
    ExpectBookInstruments();
}

TEST_F(LoadingTest, RefusalsLeaveTheTablesAsTheyWere)
{
    OpenOnBook();
    router.SetInstruments(kInstruments);

    // Inside the caller's transaction.
    ASSERT_TRUE(holder.BeginTrans());
    // Sets an earlier error so that each refusal is seen to replace both the text and the code,
    // here with code 21.
    client->SetLastError("earlier", 9);
    EXPECT_FALSE(client->RequestInstruments(nullptr));
    EXPECT_EQ(client->m_lastError, "GetInstrumentParameters could not be call inside transaction");
    EXPECT_EQ(client->m_lastErrorCode, 21u);
    EXPECT_EQ(client->m_instrumentsLoaded, 0);
    ExpectBookInstruments();
    // Commit succeeds, so the refused request left the caller's transaction open and still owned
    // by the caller.
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError; // still the caller's
    ExpectBookInstruments();

    // Already loaded on this connection.
    client->m_instrumentsLoaded = 1;
    // With the load mark set, the request is refused even though this connection never loaded.
    EXPECT_FALSE(client->RequestInstruments(nullptr));
    EXPECT_EQ(client->m_lastError, "Instruments have been already loaded");
    ExpectBookInstruments();

    // Not logged in.
    client->m_instrumentsLoaded = 0;
    // Logged out, with the load mark cleared, the refusal comes from the login check.
    ASSERT_TRUE(client->Logout());
    EXPECT_FALSE(client->RequestInstruments(nullptr));
    EXPECT_EQ(client->m_lastError, "System is not logged");
    ExpectBookInstruments();
}

TEST_F(LoadingTest, AFailedLoadIsRolledBackAndTheOldInstrumentsSurvive)
{
    OpenOnBook();
    // `first` has no closing `</root>`. Some cases append to it, and the last load below closes it
    // to succeed.
    const std::string first = "<root><BaseContract Code=\"BC-NEW\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/>"
                              "<Futures Code=\"F-NEW\" CodeBC=\"BC-NEW\" Limit=\"5\" CalcFutPrice=\"100\""
                              " RealCalcPrice=\"100\" MinStepPrice=\"1\" MinStep=\"1\""
                              " ExpiredDate=\"2025/06/19/18/50/00/000\"/>";
    // Each case names a malformed reply. Every one must fail the whole load, even where valid
    // instruments come before the fault.
    const struct
    {
        const char* name;
        std::string reply;
    } cases[] = {
        {"cut after two elements", first},
        {"cut inside an element", first + "<Option Code=\"O-NEW\""},
        {"a repeated attribute", first + "<Option Code=\"O-NEW\" Code=\"O-NEW\"/></root>"},
        {"crossed nesting", "<root><BaseContract Code=\"BC-A\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/>"
                            "<Other><Futures/></Other></Futures>"
                            "<BaseContract Code=\"BC-B\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/></root>"},
        {"an element after the document element",
         first + "</root><BaseContract Code=\"BC-B\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/>"},
        {"text after the document element", first + "</root>garbage"},
        {"an element after an empty document element",
         "<root/><BaseContract Code=\"BC-B\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/>"},
        {"text after an empty document element", "<root/>garbage"},
        {"an end tag naming another element inside a child of another kind",
         "<root><Other><Inner></Other>"
         "<BaseContract Code=\"BC-B\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/></root>"},
        {"a repeated attribute inside a child of another kind",
         first + "<Other><Inner A=\"1\" A=\"2\"/></Other></root>"},
    };
    // Cases run on one connection. Each failure leaves `m_instrumentsLoaded` at 0, so the next
    // request is not refused as already loaded.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        router.SetInstruments(c.reply);
        EXPECT_FALSE(client->RequestInstruments(nullptr));
        // `rfind` at position 0 checks that the error begins with the parse prefix, whatever
        // parser detail follows.
        EXPECT_EQ(client->m_lastError.rfind("Could not parse message from server. ", 0), 0u) << client->m_lastError;
        EXPECT_EQ(client->m_lastErrorCode, 21u);
        EXPECT_EQ(client->m_instrumentsLoaded, 0);
        ExpectBookInstruments();
        // No transaction is left open.
        ASSERT_TRUE(holder.BeginTrans()) << holder.m_lastError;
        // BeginTrans succeeding just before shows the failed load closed its own transaction; this
        // rollback closes the probe again.
        ASSERT_TRUE(holder.Rollback());
    }
    // The numbers the failed loads took are not given back, but the load
    // that follows works.
    router.SetInstruments(first + "</root>");
    // Now closed by `</root>`, the same start loads BC-NEW and F-NEW and replaces the book, giving
    // {1, 1, 0, 0}.
    ASSERT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{1, 1, 0, 0}));
}

TEST_F(LoadingTest, AFailedCommitFailsTheLoadAndTheOldInstrumentsSurvive)
{
    OpenOnBook();
    router.SetInstruments(kInstruments);
    // The load commits "tq4db_ex1" first, then "tq4db".
    // "tq4db_ex1"'s commit refused: neither scheme committed.
    client->SetLastError("earlier", 9);
    // The first commit of the load fails with 0x8005. Per the note above, that is "tq4db_ex1", so
    // nothing is committed.
    t_commitFailure = InjectedCommitFailure{1, 0x8005, 0};
    const bool loaded = client->RequestInstruments(nullptr);
    // Disarmed right away, so the retry below and the fixture's own commits reach the platform.
    t_commitFailure = InjectedCommitFailure();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(client->m_lastError, "Commit failed");
    // The injected commit result becomes the client's error code, replacing the earlier 9.
    EXPECT_EQ(client->m_lastErrorCode, 0x8005u);
    EXPECT_EQ(client->m_instrumentsLoaded, 0);
    ExpectBookInstruments();
    // No transaction is left open.
    ASSERT_TRUE(holder.BeginTrans()) << holder.m_lastError;
    ASSERT_TRUE(holder.Rollback());

    ASSERT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
    EXPECT_EQ(client->m_instrumentsLoaded, 1);
    // The retry with the same reply loads everything, so the failed attempt left nothing that
    // blocks a second load.
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{3, 3, 1, 2}));
}

// The load commits "tq4db_ex1" first, then "tq4db": when "tq4db" cannot
// commit after "tq4db_ex1" did, the load fails with the holder's error and
// the refusal, and the book refuses every later call (its rollback too)
// until the dispatcher is released.
TEST_F(LoadingTest, ACommitOfTheSecondSchemeThatFailsLeavesABookRefusingEveryCall)
{
    OpenOnBook();
    router.SetInstruments(kInstruments);
    // The second commit fails with 0x800A after the first has gone through, leaving the two
    // schemes apart.
    t_commitFailure = InjectedCommitFailure{2, 0x800A, 0};
    const bool loaded = client->RequestInstruments(nullptr);
    t_commitFailure = InjectedCommitFailure();
    EXPECT_FALSE(loaded);
    const std::string refusal = "The book cannot be trusted: the commit of the scheme tq4db after tq4db_ex1 "
                                "committed failed (Commit failed, error code 0x800A); DeInit, then Init and "
                                "recover from the journal";
    // The client's error joins the holder's "Commit failed" and the refusal text with "; ". The
    // refusal names the scheme order and the code in hex.
    EXPECT_EQ(client->m_lastError, "Commit failed; " + refusal);
    EXPECT_EQ(client->m_lastErrorCode, 0x800Au);
    EXPECT_EQ(client->m_instrumentsLoaded, 0);
    // From here the holder refuses its own calls with the same text, as the BeginTrans and
    // Rollback checks show.
    EXPECT_TRUE(holder.Untrusted());
    EXPECT_FALSE(holder.BeginTrans());
    EXPECT_EQ(holder.m_lastError, refusal);
    EXPECT_FALSE(holder.Rollback());
    EXPECT_EQ(holder.m_lastError, refusal);
}

// ---- Warnings of the load ------------------------------------------------------------
// Every value is converted as ever; what the conversion hides is written to
// the program's own log, one line per value, and counted at the end.

namespace
{

// One of each instrument, every attribute given and valid.
const char kCleanReply[] =
    "<Instruments>"
    "<BaseContract Code=\"BC1\" CodeMCS=\"\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\" Is_pct=\"0\" Rate=\"0\""
    " CurrVolat=\"1\" MSPType=\"0\" CurrencyRateCurvatureRadius=\"0\" ShortOptionMinimumCharge=\"50\""
    " EdgeCoeff=\"0.25\"/>"
    "<Futures Code=\"F1\" Isin=\"101\" CodeBC=\"BC1\" Limit=\"5000\" CalcFutPrice=\"100000\" SpreadAspect=\"0\""
    " MinStepPrice=\"12.5\" ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep=\"10\" Spot=\"0\""
    " RealCalcPrice=\"100000\" SubRisk=\"1\" Lot=\"1\"/>"
    "<VirtFutures Code=\"VF1\" CodeRF=\"F1\" NetPositive=\"0\" VolatRange=\"0.3\" SqrtT=\"0.35\" MaxAddRisk=\"1500\""
    " A=\"24.5\" B=\"4\" C=\"1.2\" D=\"-6\" E=\"1.5\" S=\"0.05\" ExpiredDate=\"2025/06/19/18/50/00/000\""
    " Days_to_exp=\"44\" UseNullVolat=\"0\" FuturesType=\"0\"/>"
    "<Option Code=\"O1\" Isin=\"102\" CodeVF=\"VF1\" Strike=\"105000\" OptType=\"2\" CalcOptPrice=\"7020\"/>"
    "</Instruments>";

// Runs loads on one open client, each replacing the tables, and collects the lines the load writes
// with the "Instrument load: " prefix.
class LoadWarningsTest : public LoadingTest
{
protected:
    // Loads the reply on the open client and returns the load's log lines,
    // of every level.
    std::vector<std::string> Load(const std::string& reply)
    {
        // Sets the reply for the next request.
        router.SetInstruments(reply);
        // Clears the once-per-connection mark, so every call can load again on the same
        // connection.
        client->m_instrumentsLoaded = 0;
        // Empties the captured log, so only this load's lines are returned.
        logged.clear();
        // A load that fails here fails the test, but the lines are still gathered and returned.
        EXPECT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
        std::vector<std::string> lines;
        // Keeps only the lines the load writes with the "Instrument load: " prefix, dropping the
        // request's other log lines.
        for (const std::string& line : OwnLogTexts())
            if (line.rfind("Instrument load: ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // The same lines as "<level> <text>".
    std::vector<std::string> LoadLevels(const std::string& reply)
    {
        // Load fills `logged` again, which this method then reads together with each line's level.
        Load(reply);
        std::vector<std::string> lines;
        // Lines of the default handle are skipped, so only the program's own log is counted. Each
        // kept line is prefixed with its numeric level.
        for (const dispatcher_test::LoggedLine& l : logged)
            if (l.handle != Q9LOG_DEFAULT_HANDLE && l.text.rfind("Instrument load: ", 0) == 0)
                lines.push_back(std::to_string(l.level) + " " + l.text);
        return lines;
    }

    // Connects to a router with empty tables and no participants, unlike `OpenOnBook`.
    void Open()
    {
        StartRouter();
        CreateFor(router.Port());
        StartAndConnect();
        ASSERT_TRUE(client->Login(kUser, kPassword)) << client->m_lastError;
    }
};

// The clean reply with one text replaced.
std::string Spoilt(const std::string& from, const std::string& to)
{
    std::string reply = kCleanReply;
    // Only the first occurrence of `from` is replaced. For example, "CodeVF=\"VF1\"" matches only
    // the option's attribute.
    const size_t at = reply.find(from);
    // A `from` missing from the clean reply fails the test, and the clean reply is returned
    // unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        reply.replace(at, from.size(), to);
    return reply;
}

} // namespace

TEST_F(LoadWarningsTest, ACleanReplyLoadsWithoutAWarning)
{
    Open();
    // The summary line counts records loaded, records refused and warning lines. A clean reply
    // gives 4, 0 and 0.
    EXPECT_EQ(Load(kCleanReply),
              (std::vector<std::string>{"Instrument load: 4 records loaded, 0 refused, 0 warnings"}));
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{1, 1, 1, 1}));
    // Values with their own rule for a missing attribute, and the numbers
    // the dispatcher gives anyway, are not warned about.
    const std::string noDefaults = [&] {
        // Removes EdgeCoeff, Lot and the futures' Isin, and puts a non-number into the option's
        // Isin. None of these may be warned about.
        std::string r = kCleanReply;
        // Each attribute string begins with a space, so removing it leaves the neighbouring
        // attributes separated.
        for (const char* attribute : {" EdgeCoeff=\"0.25\"", " Lot=\"1\"", " Isin=\"101\""})
            r.erase(r.find(attribute), std::strlen(attribute));
        const std::string isin = " Isin=\"102\"";
        r.replace(r.find(isin), isin.size(), " Isin=\"x9\"");
        return r;
    }();
    // Garbage in Isin is not reported because the dispatcher numbers instruments itself and the
    // attribute's value is not used.
    EXPECT_EQ(Load(noDefaults), (std::vector<std::string>{"Instrument load: 4 records loaded, 0 refused, 0 warnings"}));
    EXPECT_EQ(+BaseContractRow("BC1").EdgeCoeff, 0.25);
    EXPECT_EQ(+FuturesRow("F1").Lot, 1);
}

TEST_F(LoadWarningsTest, EachWarningWritesOneLineAndTheValueStaysAsConverted)
{
    Open();
    // Each case gives a reply, its warning lines, the expected table counts and a check of what
    // got stored. A warning never refuses the record.
    const struct
    {
        const char* name;
        std::string reply;
        std::vector<std::string> warnings;
        std::vector<uint64_t> rows;
        std::function<void()> stored; // what the conversion gives, unchanged
    } cases[] = {
        {"an optional value missing",
         Spoilt(" Days_to_exp=\"44\" MinStep", " MinStep"),
         {"Instrument load: Futures [F1] has no Days_to_exp; read as 0"},
         {1, 1, 1, 1},
         [this] { EXPECT_EQ(+FuturesRow("F1").Days_to_exp, 0); }},
        {"a futures of an absent base contract",
         Spoilt("CodeBC=\"BC1\"", "CodeBC=\"BC9\""),
         {"Instrument load: Futures [F1] CodeBC \"BC9\" names no base contract loaded"},
         {1, 1, 1, 1},
         [this] { EXPECT_EQ(GetTextField(FuturesRow("F1").CodeBC), "BC9"); }},
        {"a virtual futures of an absent futures",
         Spoilt("CodeRF=\"F1\"", "CodeRF=\"F9\""),
         {"Instrument load: VirtFutures [VF1] CodeRF \"F9\" names no futures loaded"},
         {1, 1, 1, 1},
         [this] { EXPECT_EQ(GetTextField(VirtFuturesRow("VF1").CodeRF), "F9"); }},
        {"an option of an absent virtual futures",
         Spoilt("CodeVF=\"VF1\"", "CodeVF=\"VF9\""),
         {"Instrument load: Option [O1] CodeVF \"VF9\" names no virtual futures loaded"},
         {1, 1, 1, 1},
         [this] { EXPECT_EQ(GetTextField(OptionRow("O1").CodeVF), "VF9"); }},
        {"a code too long",
         Spoilt("Code=\"O1\"", "Code=\"O1-0123456789-0123456789-XYZ\""),
         {"Instrument load: Option [O1-0123456789-0123456789-] Code \"O1-0123456789-0123456789-XYZ\" is longer "
          "than 25 characters; read as \"O1-0123456789-0123456789-\""},
         {1, 1, 1, 1},
         [this] { OptionRow("O1-0123456789-0123456789-"); }},
        {"a misspelt instrument element",
         Spoilt("<VirtFutures Code", "<VirtFuture Code"),
         {"Instrument load: element VirtFuture [VF1] is no instrument element; skipped",
          "Instrument load: Option [O1] CodeVF \"VF1\" names no virtual futures loaded"},
         {1, 1, 0, 1},
         [] {}},
        {"an element of another name without a code",
         Spoilt("</Instruments>", "<Note>text</Note></Instruments>"),
         {"Instrument load: element Note [] is no instrument element; skipped"},
         {1, 1, 1, 1},
         [] {}},
    };
    // Each case replaces the tables, so what one case stored cannot carry over into the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The summary is built from the case: records is the sum of the four counts. For the
        // misspelt VirtFuture, {1, 1, 0, 1} gives 3 records with 2 warnings.
        std::vector<std::string> expected = c.warnings;
        uint64_t records = 0;
        for (uint64_t n : c.rows)
            records += n;
        // Warnings in the summary are the number of warning lines, and none of these cases refuses
        // a record.
        expected.push_back("Instrument load: " + std::to_string(records) + " records loaded, 0 refused, " +
                           std::to_string(c.warnings.size()) + " warnings");
        EXPECT_EQ(Load(c.reply), expected);
        EXPECT_EQ(InstrumentRows(), c.rows);
        c.stored();
    }
}

// A value not wholly a number or a date, beyond its field, or missing where
// the record's validation or its margin needs it refuses the record whole:
// one line per fault, the record counted as refused and not stored.
TEST_F(LoadWarningsTest, AFaultyValueRefusesItsRecord)
{
    // Each case refuses one record. A refused base contract, futures or virtual futures adds a
    // warning to the instrument below it; a refused option adds none.
    Open();
    // The warning from a VF1 whose futures F1 was refused, shared by the futures cases.
    const std::string noFutures = "Instrument load: VirtFutures [VF1] CodeRF \"F1\" names no futures loaded";
    const std::string noVirtFutures = "Instrument load: Option [O1] CodeVF \"VF1\" names no virtual futures loaded";
    const std::string noBaseContract = "Instrument load: Futures [F1] CodeBC \"BC1\" names no base contract loaded";
    // Row counts with one instrument table left empty: the refused record's table has 0.
    const std::vector<uint64_t> noBC = {0, 1, 1, 1}, noF = {1, 0, 1, 1}, noVF = {1, 1, 0, 1}, noO = {1, 1, 1, 0};
    const struct
    {
        const char* name;
        std::string reply;
        std::vector<std::string> lines; // before the last
        std::vector<uint64_t> rows;
    } cases[] = {
        {"a price with a letter O for a zero",
         Spoilt("CalcFutPrice=\"100000\"", "CalcFutPrice=\"10O000\""),
         {"Instrument load: Futures [F1] CalcFutPrice \"10O000\" is not a number; record refused", noFutures},
         noF},
        {"a misspelt strike",
         Spoilt("Strike=", "Strke="),
         {"Instrument load: Option [O1] has no Strike; record refused"},
         noO},
        {"a limit with letters",
         Spoilt("Limit=\"5000\"", "Limit=\"55x0\""),
         {"Instrument load: Futures [F1] Limit \"55x0\" is not a number; record refused", noFutures},
         noF},
        {"a limit of letters only",
         Spoilt("Limit=\"5000\"", "Limit=\"abc\""),
         {"Instrument load: Futures [F1] Limit \"abc\" is not a number; record refused", noFutures},
         noF},
        {"an empty real price",
         Spoilt("RealCalcPrice=\"100000\"", "RealCalcPrice=\"\""),
         {"Instrument load: Futures [F1] RealCalcPrice \"\" is not a number; record refused", noFutures},
         noF},
        {"control bytes in a value",
         Spoilt("Limit=\"5000\"", "Limit=\"5\tFake\x01line\""),
         {"Instrument load: Futures [F1] Limit \"5\\x09Fake\\x01line\" is not a number; record refused", noFutures},
         noF},
        {"month 13",
         Spoilt("ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep",
                "ExpiredDate=\"2025/13/19/18/50/00/000\" Days_to_exp=\"44\" MinStep"),
         {"Instrument load: Futures [F1] ExpiredDate \"2025/13/19/18/50/00/000\" is no valid date; record refused",
          noFutures},
         noF},
        {"the 30th of February",
         Spoilt("ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" UseNullVolat",
                "ExpiredDate=\"2025/02/30/18/50/00/000\" Days_to_exp=\"44\" UseNullVolat"),
         {"Instrument load: VirtFutures [VF1] ExpiredDate \"2025/02/30/18/50/00/000\" is no valid date; record "
          "refused",
          noVirtFutures},
         noVF},
        {"a futures without its expiry",
         Spoilt(" ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep", " Days_to_exp=\"44\" MinStep"),
         {"Instrument load: Futures [F1] has no ExpiredDate; record refused", noFutures},
         noF},
        {"a strike with a decimal comma",
         Spoilt("Strike=\"105000\"", "Strike=\"1,05e5\""),
         {"Instrument load: Option [O1] Strike \"1,05e5\" is not a number; record refused"},
         noO},
        {"an option without its type",
         Spoilt(" OptType=\"2\"", ""),
         {"Instrument load: Option [O1] has no OptType; record refused"},
         noO},
        {"an option without CodeVF",
         Spoilt(" CodeVF=\"VF1\"", ""),
         {"Instrument load: Option [O1] has no CodeVF; record refused"},
         noO},
        {"an option with an empty CodeVF",
         Spoilt("CodeVF=\"VF1\"", "CodeVF=\"\""),
         {"Instrument load: Option [O1] CodeVF \"\" is empty; record refused"},
         noO},
        {"an option without a code",
         Spoilt(" Code=\"O1\"", ""),
         {"Instrument load: Option [] has no Code; record refused"},
         noO},
        {"VolatNum beyond 8 bits",
         Spoilt("VolatNum=\"3\"", "VolatNum=\"259\""),
         {"Instrument load: BaseContract [BC1] VolatNum \"259\" is out of range; record refused", noBaseContract},
         noBC},
        {"a negative flag of 8 bits",
         Spoilt("SubRisk=\"1\"", "SubRisk=\"-1\""),
         {"Instrument load: Futures [F1] SubRisk \"-1\" is out of range; record refused", noFutures},
         noF},
        {"days beyond 32 bits",
         Spoilt("Days_to_exp=\"44\" MinStep", "Days_to_exp=\"99999999999\" MinStep"),
         {"Instrument load: Futures [F1] Days_to_exp \"99999999999\" is out of range; record refused", noFutures},
         noF},
        {"days with a unit",
         Spoilt("Days_to_exp=\"44\" UseNullVolat", "Days_to_exp=\"44days\" UseNullVolat"),
         {"Instrument load: VirtFutures [VF1] Days_to_exp \"44days\" is not a number; record refused", noVirtFutures},
         noVF},
        {"a real beyond the double",
         Spoilt("MaxAddRisk=\"1500\"", "MaxAddRisk=\"1e999\""),
         {"Instrument load: VirtFutures [VF1] MaxAddRisk \"1e999\" is out of range; record refused", noVirtFutures},
         noVF},
        {"a NaN",
         Spoilt("SqrtT=\"0.35\"", "SqrtT=\"nan\""),
         {"Instrument load: VirtFutures [VF1] SqrtT \"nan\" is out of range; record refused", noVirtFutures},
         noVF},
        {"a virtual futures without A",
         Spoilt(" A=\"24.5\"", ""),
         {"Instrument load: VirtFutures [VF1] has no A; record refused", noVirtFutures},
         noVF},
        {"an edge coefficient of letters",
         Spoilt("EdgeCoeff=\"0.25\"", "EdgeCoeff=\"x\""),
         {"Instrument load: BaseContract [BC1] EdgeCoeff \"x\" is not a number; record refused", noBaseContract},
         noBC},
        {"a lot of letters",
         Spoilt("Lot=\"1\"", "Lot=\"one\""),
         {"Instrument load: Futures [F1] Lot \"one\" is not a number; record refused", noFutures},
         noF},
        {"two faults: a line each, one record refused",
         Spoilt("MinStepPrice=\"12.5\" ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep=\"10\"",
                "MinStepPrice=\"12,5\" ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep=\"\""),
         {"Instrument load: Futures [F1] MinStepPrice \"12,5\" is not a number; record refused",
          "Instrument load: Futures [F1] MinStep \"\" is not a number; record refused", noFutures},
         noF},
        {"a limit of 0, refused by the validation",
         Spoilt("Limit=\"5000\"", "Limit=\"0\""),
         {"Instrument load: Futures [F1] refused: CFutures::Validate - Limit should be positive", noFutures},
         noF},
        // Decimals the 16.5 field cannot hold.
        {"a price too large for its decimal",
         Spoilt("CalcFutPrice=\"100000\"", "CalcFutPrice=\"23689999999999999999.9\""),
         {"Instrument load: Futures [F1] CalcFutPrice \"23689999999999999999.9\" is out of range; record refused",
          noFutures},
         noF},
        {"a strike too large for its decimal",
         Spoilt("Strike=\"105000\"", "Strike=\"1e30\""),
         {"Instrument load: Option [O1] Strike \"1e30\" is out of range; record refused"},
         noO},
        {"a decimal NaN",
         Spoilt("CalcOptPrice=\"7020\"", "CalcOptPrice=\"nan\""),
         {"Instrument load: Option [O1] CalcOptPrice \"nan\" is out of range; record refused"},
         noO},
        {"an optional decimal too large",
         Spoilt("Rate=\"0\"", "Rate=\"-1e16\""),
         {"Instrument load: BaseContract [BC1] Rate \"-1e16\" is out of range; record refused", noBaseContract},
         noBC},
        // Values no calculation of the futures can take, refused by the
        // validation.
        {"a price of 0",
         Spoilt("CalcFutPrice=\"100000\"", "CalcFutPrice=\"0\""),
         {"Instrument load: Futures [F1] refused: CFutures::Validate - CalcFutPrice should be not zero", noFutures},
         noF},
        {"a price that rounds to 0 in its decimal",
         Spoilt("CalcFutPrice=\"100000\"", "CalcFutPrice=\"0.000001\""),
         {"Instrument load: Futures [F1] refused: CFutures::Validate - CalcFutPrice should be not zero", noFutures},
         noF},
        {"edge prices beyond the double",
         Spoilt("Limit=\"5000\"", "Limit=\"1e300\""),
         {"Instrument load: Futures [F1] refused: CFutures::Validate - Limit is too large for CalcFutPrice", noFutures},
         noF},
        {"edge prices that are the price",
         Spoilt("Limit=\"5000\"", "Limit=\"1e-12\""),
         {"Instrument load: Futures [F1] refused: CFutures::Validate - Limit is too small for CalcFutPrice", noFutures},
         noF},
        {"a step's money beyond the double",
         Spoilt("MinStep=\"10\"", "MinStep=\"1e-308\""),
         {"Instrument load: Futures [F1] refused: CFutures::Validate - MinStepPrice is too large for MinStep",
          noFutures},
         noF},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Nothing held before: the refused record is nowhere.
        Load("<Instruments><Nothing/></Instruments>");
        // Loading a document with no instruments first empties the tables. Otherwise a refused
        // record's instrument from the previous case would be kept.
        ASSERT_EQ(InstrumentRows(), (std::vector<uint64_t>{0, 0, 0, 0}));

        std::vector<std::string> expected = c.lines;
        // Only "names no" lines count as warnings. Refusal lines do not, so the example with a
        // letter O counts 1 warning.
        size_t warnings = 0;
        for (const std::string& line : c.lines)
            warnings += line.find("names no") != std::string::npos ? 1 : 0;
        // Exactly one of the four records is refused in each case, so three load.
        expected.push_back("Instrument load: 3 records loaded, 1 refused, " + std::to_string(warnings) + " warnings");
        EXPECT_EQ(Load(c.reply), expected);
        EXPECT_EQ(InstrumentRows(), c.rows);
    }
}

// An expiry date needs its year, month and day, each wholly digits and in
// range; the time parts the server's form carries may be left out. A date
// that lacks a part refuses its record as a garbled number does, not the
// first day it could mean.
TEST_F(LoadWarningsTest, AnExpiryDateNeedsItsYearMonthAndDay)
{
    Open();
    // The part of the clean reply replaced in each case. The following " Days_to_exp=\"44\"
    // MinStep" makes it match the futures' date, not the virtual futures'.
    const std::string clean = "ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep";
    // Each case gives the ExpiredDate text and either the stored date in display form or null when
    // the record must be refused.
    const struct
    {
        const char* text;
        const char* stored; // nullptr: the record is refused
    } cases[] = {
        {"2025/06/19/18/50/00/000", "2025/06/19 18:50:00.000"},
        {"2025/06/19/18/50/00/250", "2025/06/19 18:50:00.250"},
        {"2025/06/19", "2025/06/19 00:00:00.000"},
        {"2025-06-19 18:50:00", "2025/06/19 18:50:00.000"},
        {"2024/02/29/23/59/59/999", "2024/02/29 23:59:59.999"},
        {"2025", nullptr},
        {"2025/06", nullptr},
        {"2025/06/", nullptr},
        {"2025-06", nullptr},
        {"2025/06/19/", nullptr},
        {"2025/06/19/18/50/00/000/", nullptr},
        {"2025//19", nullptr},
        {"2025/6x/19", nullptr},
        {"2025/+6/19", nullptr},
        {"2025/06/31", nullptr},
        {"2025/02/29", nullptr},
        {"2025/00/19", nullptr},
        {"2025/06/19/24/00/00/000", nullptr},
        {"2025/06/19/18/60/00/000", nullptr},
        {"2025/06/19/18/50/60/000", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Nothing held before: a refused record keeps nothing.
        Load("<Instruments><Nothing/></Instruments>");
        // Every refused date fails only F1, so VF1 warns about CodeRF F1 and the other three
        // records load.
        const std::vector<std::string> lines =
            Load(Spoilt(clean, std::string("ExpiredDate=\"") + c.text + "\" Days_to_exp=\"44\" MinStep"));
        if (!c.stored)
        {
            EXPECT_EQ(lines, (std::vector<std::string>{
                                 std::string("Instrument load: Futures [F1] ExpiredDate \"") + c.text +
                                     "\" is no valid date; record refused",
                                 "Instrument load: VirtFutures [VF1] CodeRF \"F1\" names no futures loaded",
                                 "Instrument load: 3 records loaded, 1 refused, 1 warnings"}));
            // With F1 refused, the tables hold {1, 0, 1, 1}.
            EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{1, 0, 1, 1}));
            continue;
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"Instrument load: 4 records loaded, 0 refused, 0 warnings"}));
        // The date is read back from the stored futures, so an accepted text is judged by what was
        // kept, not by the log.
        const CQ9DateTime t = FuturesRow("F1").ExpiredDate;
        // 32 bytes holds the 23 characters of "2025/06/19 18:50:00.000" plus the terminating zero.
        char text[32];
        // The last field prints as three digits, so the 250 from "…/00/250" shows as ".250".
        std::snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u:%02u.%03u", unsigned(t.year), unsigned(t.month),
                      unsigned(t.day), unsigned(t.hour), unsigned(t.min), unsigned(t.sec), unsigned(t.csec));
        EXPECT_STREQ(text, c.stored);
    }
}

// A refused record does not take away the instrument of its code that the
// tables held before the load: it stays with its old values and its number,
// its base GO marked not computed. An instrument loaded again by another
// element of the reply is that element's.
TEST_F(LoadWarningsTest, ARefusedRecordLeavesTheInstrumentHeldBeforeAsItWas)
{
    Open();
    // Establishes F1 and O1 with the clean values. Their Isin numbers are captured next, to be
    // compared after the failed reload.
    Load(kCleanReply);
    const SFuturesStruct f1 = FuturesRow("F1");
    const SOptionStruct o1 = OptionRow("O1");

    // F1's price is spoilt with a letter O and its Limit changed to 6000. The refused record must
    // contribute neither value.
    std::string reply = Spoilt("CalcFutPrice=\"100000\"", "CalcFutPrice=\"11O250\"");
    // 12 is the length of `Limit="5000"`: 5 letters, "=", two quotes and 4 digits.
    reply.replace(reply.find("Limit=\"5000\""), 12, "Limit=\"6000\"");
    // 7 is the length of "Strike=". The misspelling leaves O1 without a strike, which refuses it.
    reply.replace(reply.find("Strike="), 7, "Strke=");
    // After both refusals come lines saying each code keeps its old values. VF1 gives no warning
    // because F1 is still held, and BC1 and VF1 make the 2 loaded.
    EXPECT_EQ(Load(reply), (std::vector<std::string>{
                               "Instrument load: Futures [F1] CalcFutPrice \"11O250\" is not a number; record refused",
                               "Instrument load: Option [O1] has no Strike; record refused",
                               "Instrument load: Futures [F1] keeps the values held before the load",
                               "Instrument load: Option [O1] keeps the values held before the load",
                               "Instrument load: 2 records loaded, 2 refused, 0 warnings",
                           }));
    // Refused F1 and O1 still count in the tables, so the rows stay {1, 1, 1, 1}.
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{1, 1, 1, 1}));
    const SFuturesStruct kept = FuturesRow("F1");
    EXPECT_EQ(DecText(kept.CalcFutPrice), "100000.00000");
    EXPECT_EQ(+kept.Limit, 5000.0);
    // The kept futures keeps the number it had before the load, not a new one.
    EXPECT_EQ(+kept.Isin, f1.Isin);
    // The kept futures' BaseGO is reset to the not-computed value "-1.00", and so is the option's
    // BaseGOSell below.
    EXPECT_EQ(DecText(kept.BaseGO), "-1.00");
    const SOptionStruct keptOption = OptionRow("O1");
    EXPECT_EQ(DecText(keptOption.Strike), "105000.00000");
    EXPECT_EQ(+keptOption.Isin, o1.Isin);
    EXPECT_EQ(DecText(keptOption.BaseGOSell), "-1.00");

    // F1 loaded by one element and refused in another: the loaded one stays.
    std::string twice = kCleanReply;
    // Finds the futures element of the clean reply, to make two copies of it.
    const size_t futures = twice.find("<Futures");
    // The element runs from "<Futures" to its "/>", and the 2 adds the closing characters
    // themselves.
    const std::string element = twice.substr(futures, twice.find("/>", futures) + 2 - futures);
    std::string spoilt = element;
    spoilt.replace(spoilt.find("Limit=\"5000\""), 12, "Limit=\"5x\"");
    std::string loaded = element;
    loaded.replace(loaded.find("Limit=\"5000\""), 12, "Limit=\"7000\"");
    // The valid copy with Limit 7000 comes first and the spoilt copy second, both under code F1.
    twice.replace(futures, element.size(), loaded + spoilt);
    // No "keeps the values" line appears, since F1 was loaded by an element of this same reply.
    EXPECT_EQ(Load(twice), (std::vector<std::string>{
                               "Instrument load: Futures [F1] Limit \"5x\" is not a number; record refused",
                               "Instrument load: 4 records loaded, 1 refused, 0 warnings",
                           }));
    // 7000 is the first element's Limit, so the later refusal did not bring back the 5000 held
    // before.
    EXPECT_EQ(+FuturesRow("F1").Limit, 7000.0);

    // What no element names is gone, as the load replaces the tables.
    EXPECT_EQ(Load("<Instruments><Nothing/></Instruments>"),
              (std::vector<std::string>{"Instrument load: element Nothing [] is no instrument element; skipped",
                                        "Instrument load: 0 records loaded, 0 refused, 1 warnings"}));
    // Nothing named any instrument, so all held instruments are gone and no "keeps" line is
    // written.
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{0, 0, 0, 0}));
}

TEST_F(LoadWarningsTest, TheLastLineCountsRecordsRefusedAndWarnings)
{
    Open();
    // A second BC1 is refused; its futures still names the first. A
    // futures left without its base contract when that one is refused.
    std::string reply = kCleanReply;
    // Inserted after the clean BC1 and before F1: a second BC1 missing its optional values, BAD
    // with VolatNum 1, and F2 naming BAD.
    reply.insert(reply.find("<Futures"), "<BaseContract Code=\"BC1\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/>"
                                         "<BaseContract Code=\"BAD\" VolatNum=\"1\" PointsNum=\"5\" SubRiskStep=\"1\""
                                         " CodeMCS=\"\" Is_pct=\"0\" Rate=\"0\" CurrVolat=\"1\" MSPType=\"0\""
                                         " CurrencyRateCurvatureRadius=\"0\" ShortOptionMinimumCharge=\"0\"/>"
                                         "<Futures Code=\"F2\" CodeBC=\"BAD\" Limit=\"1\" CalcFutPrice=\"1\""
                                         " SpreadAspect=\"0\" MinStepPrice=\"1\""
                                         " ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"1\" MinStep=\"1\""
                                         " Spot=\"0\" RealCalcPrice=\"1\" SubRisk=\"0\"/>");
    // Every value missing from the second BC1 is warned about while it is converted, before the
    // dispatcher refuses the duplicate.
    const std::vector<std::string> lines = Load(reply);
    ASSERT_FALSE(lines.empty());
    // Seven lines for the second BC1's missing optional values. Each names what it was read as.
    const std::vector<std::string> expectedStart = {
        "Instrument load: BaseContract [BC1] has no CodeMCS; read as \"\"",
        "Instrument load: BaseContract [BC1] has no Is_pct; read as 0",
        "Instrument load: BaseContract [BC1] has no Rate; read as 0",
        "Instrument load: BaseContract [BC1] has no CurrVolat; read as 0",
        "Instrument load: BaseContract [BC1] has no MSPType; read as 0",
        "Instrument load: BaseContract [BC1] has no CurrencyRateCurvatureRadius; read as 0",
        "Instrument load: BaseContract [BC1] has no ShortOptionMinimumCharge; read as 0",
    };
    // At least the seven lines, the F2 warning and the summary must be present before the indexing
    // below.
    ASSERT_GE(lines.size(), expectedStart.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expectedStart.size()), expectedStart);
    // F2 loads although BAD was refused. Its warning is the last line before the summary.
    EXPECT_EQ(lines[lines.size() - 2], "Instrument load: Futures [F2] CodeBC \"BAD\" names no base contract loaded");
    // The dispatcher's refusals, each with its error.
    size_t refusals = 0;
    for (const std::string& line : lines)
    {
        if (line.rfind("Instrument load: BaseContract [BC1] refused: ", 0) == 0)
            ++refusals;
        else if (line == "Instrument load: BaseContract [BAD] refused: CBaseContract::Validate - VolatNum should be "
                         "greather then 1")
            ++refusals;
    }
    // Both refusals appear: the duplicate BC1, whose error text is not fixed here, and BAD's
    // validation error.
    EXPECT_EQ(refusals, 2u);
    // Warnings are all lines except the two refusals and the summary, hence `lines.size() - 3`.
    EXPECT_EQ(lines.back(),
              "Instrument load: 5 records loaded, 2 refused, " + std::to_string(lines.size() - 3) + " warnings");
    // Loaded are BC1, F1, F2, VF1 and O1, which is 5. The futures table holds 2.
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{1, 2, 1, 1}));
}

// Every refusal and warning is a warning line (level 1), so that a log kept
// at level 1 has it; so is the last line when it counts a refused record. A
// load that refused nothing ends with a progress line (level 0), warnings
// or not: their own lines stand before it.
TEST_F(LoadWarningsTest, RefusalsAndWarningsAreWarningLinesAndSoIsASummaryCountingARefusal)
{
    // Prefixes each line with its level, as `LoadLevels` writes it.
    Open();
    // The warning from VF1 when F1 is refused, expected at level 1.
    const std::string noFutures = "1 Instrument load: VirtFutures [VF1] CodeRF \"F1\" names no futures loaded";
    const struct
    {
        const char* name;
        std::string reply;
        std::vector<std::string> lines;
    } cases[] = {
        {"clean", kCleanReply, {"0 Instrument load: 4 records loaded, 0 refused, 0 warnings"}},
        {"a warning",
         Spoilt(" Days_to_exp=\"44\" MinStep", " MinStep"),
         {"1 Instrument load: Futures [F1] has no Days_to_exp; read as 0",
          "0 Instrument load: 4 records loaded, 0 refused, 1 warnings"}},
        {"a value refused",
         Spoilt("Limit=\"5000\"", "Limit=\"55x0\""),
         {"1 Instrument load: Futures [F1] Limit \"55x0\" is not a number; record refused", noFutures,
          "1 Instrument load: 3 records loaded, 1 refused, 1 warnings"}},
        {"a value missing",
         Spoilt("Strike=", "Strke="),
         {"1 Instrument load: Option [O1] has no Strike; record refused",
          "1 Instrument load: 3 records loaded, 1 refused, 0 warnings"}},
        {"a record the validation refuses",
         Spoilt("Limit=\"5000\"", "Limit=\"0\""),
         {"1 Instrument load: Futures [F1] refused: CFutures::Validate - Limit should be positive", noFutures,
          "1 Instrument load: 3 records loaded, 1 refused, 1 warnings"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the tables first, so no refused record keeps an instrument held before.
        Load("<Instruments><Nothing/></Instruments>");
        // The level-0 summary appears only when nothing is refused. A warning alone does not raise
        // it to level 1.
        EXPECT_EQ(LoadLevels(c.reply), c.lines);
    }

    // A refused record whose instrument keeps the values held before.
    EXPECT_EQ(LoadLevels(Spoilt("Strike=", "Strke=")),
              (std::vector<std::string>{"1 Instrument load: Option [O1] has no Strike; record refused",
                                        "1 Instrument load: Option [O1] keeps the values held before the load",
                                        "1 Instrument load: 3 records loaded, 1 refused, 0 warnings"}));
}

// A futures no calculation can take, and one whose price its decimal cannot
// hold, are refused alone: the rest of the market loads, and the
// whole-market calculations go on over it.
TEST_F(LoadWarningsTest, AFuturesRefusedAmongGoodInstrumentsLeavesTheMarketCalculable)
{
    Open();
    // A firm and two clients are added for the positions and margin calculation at the end.
    AddPart(dispatcher_test::FirmRecord("F01"));
    AddPart(dispatcher_test::ClientRecord("C01", "F01"));
    AddPart(dispatcher_test::ClientRecord("C02", "F01"));
    // F1 without sub-points: 4 Limits over a SubRiskStep of 1 are more than
    // a futures may have.
    std::string reply = Spoilt("SubRisk=\"1\"", "SubRisk=\"0\"");
    // ZZZ-1 has a price of 0 and fails validation. ZZZ-2's price overflows its decimal field. Both
    // sit among valid records.
    reply.insert(reply.find("<VirtFutures"),
                 "<Futures Code=\"ZZZ-1\" CodeBC=\"BC1\" Limit=\"5000\" CalcFutPrice=\"0\" SpreadAspect=\"0\""
                 " MinStepPrice=\"12.5\" ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep=\"10\""
                 " Spot=\"0\" RealCalcPrice=\"0\" SubRisk=\"1\" Lot=\"1\"/>"
                 "<Futures Code=\"ZZZ-2\" CodeBC=\"BC1\" Limit=\"5000\" CalcFutPrice=\"23689999999999999999.9\""
                 " SpreadAspect=\"0\" MinStepPrice=\"12.5\" ExpiredDate=\"2025/06/19/18/50/00/000\""
                 " Days_to_exp=\"44\" MinStep=\"10\" Spot=\"0\" RealCalcPrice=\"100000\" SubRisk=\"1\" Lot=\"1\"/>");
    // Both ZZZ records are refused with no warning, since nothing else names them. The other four
    // load.
    EXPECT_EQ(Load(reply),
              (std::vector<std::string>{
                  "Instrument load: Futures [ZZZ-1] refused: CFutures::Validate - CalcFutPrice should be not zero",
                  "Instrument load: Futures [ZZZ-2] CalcFutPrice \"23689999999999999999.9\" is out of range; record "
                  "refused",
                  "Instrument load: 4 records loaded, 2 refused, 0 warnings"}));
    // The load counts as done even though two records were refused.
    EXPECT_EQ(client->m_instrumentsLoaded, 1);
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{1, 1, 1, 1}));

    // C01 holds 15 of F1 and C02 holds -2 of O1, so both clients have margin to calculate.
    AddPosition(dispatcher_test::PositionRecord("C01", "F1", 15));
    AddPosition(dispatcher_test::PositionRecord("C02", "O1", -2));
    // `PreCalcBCAll` runs before `FastCalcBCAll` here. Both must succeed over the loaded market.
    ASSERT_TRUE(holder.PreCalcBCAll()) << holder.m_lastError;
    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    // Positive margin sums show that the calculations produced values for both clients.
    EXPECT_GT(BCDToDouble(holder.GetGoSum("C01")), 0.0);
    EXPECT_GT(BCDToDouble(holder.GetGoSum("C02")), 0.0);
}

// ---- A refusal's text shown once ---------------------------------------------------
// The holder's text of a refused insert is the system's own: outside text in
// it was made printable where it went in. The load's line shows it as it
// stands, not made printable again (a "\x01" is not shown as "\x5Cx01") nor
// cut. The validation of a futures is made to fail here with such a text.

namespace
{

// While set, the futures validation throws a `CQ9Error` whose text contains the futures code made
// printable.
thread_local bool t_futuresRefusedWithCode = false;
// The validation of a futures fails for want of memory.
thread_local bool t_futuresOutOfMemory = false;

} // namespace

extern "C"
{
    // The real const `Validate` of `CFutures`, reached when neither flag is set.
    void __real__ZNK8CFutures8ValidateEv(const CFutures* futures);

    // Replaces the futures validation. Each flag makes it throw; otherwise it calls the real
    // validation.
    void __wrap__ZNK8CFutures8ValidateEv(const CFutures* futures)
    {
        // Checked before the other flag, so out-of-memory wins if both are set.
        if (t_futuresOutOfMemory)
            throw std::bad_alloc();
        // The code is passed through `Q9PrintableText` before the text is built. An "F\x01" code
        // therefore reaches the log already escaped once.
        if (t_futuresRefusedWithCode)
            throw tq4base::CQ9Error(0u, "Futures [%s] is refused here, with a text longer than a shown text may be",
                                    Q9PrintableText(GetTextField(futures->GetRecord().Code)).c_str());
        // Neither flag is set, so the real validation decides.
        __real__ZNK8CFutures8ValidateEv(futures);
    }
}

TEST_F(LoadWarningsTest, ARefusalsTextIsShownAsTheHolderGaveIt)
{
    Open();
    // Each flag is set just for the one load and cleared after it, so later validations in the run
    // are real.
    t_futuresRefusedWithCode = true;
    // Only the futures' own Code attribute becomes "F\x01". VF1 still names F1 through CodeRF.
    const std::vector<std::string> lines = Load(Spoilt("Code=\"F1\"", "Code=\"F\x01\""));
    t_futuresRefusedWithCode = false;
    // The escape appears once as "\\x01" in the refusal text and in the bracketed code, and the
    // long text is not cut.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Instrument load: Futures [F\\x01] refused: Futures [F\\x01] is refused here, with a text "
                         "longer than a shown text may be",
                         "Instrument load: VirtFutures [VF1] CodeRF \"F1\" names no futures loaded",
                         "Instrument load: 3 records loaded, 1 refused, 1 warnings"}));
}

// An insert that fails for want of memory refuses no record: the load fails
// whole with the holder's error, rolled back, the instruments held before
// as they were and no transaction left open; the same reply loads once
// memory is there.
TEST_F(LoadingTest, AnInsertFailingForMemoryFailsTheWholeLoad)
{
    // Loads the clean reply over a book of BC1, F1, VF1 and O1 while futures validation throws
    // `std::bad_alloc`.
    OpenOnBook();
    router.SetInstruments(kCleanReply);
    // Sets an earlier error, so the failed load can be seen to replace its text and code.
    client->SetLastError("earlier", 9);
    t_futuresOutOfMemory = true;
    const bool loaded = client->RequestInstruments(nullptr);
    t_futuresOutOfMemory = false;
    EXPECT_FALSE(loaded);
    // The error text is the thrown exception's message.
    EXPECT_EQ(client->m_lastError, "std::bad_alloc");
    // Not a parse or commit code but the holder's default error code.
    EXPECT_EQ(client->m_lastErrorCode, CGoDispHolder::kDefaultErrorCode);
    EXPECT_EQ(client->m_instrumentsLoaded, 0);
    ExpectBookInstruments();
    // BeginTrans succeeds, so the failed load closed its transaction; the rollback ends this
    // probe.
    ASSERT_TRUE(holder.BeginTrans()) << holder.m_lastError;
    ASSERT_TRUE(holder.Rollback());

    // The same reply loads with memory available and replaces the book with the clean instruments.
    ASSERT_TRUE(client->RequestInstruments(nullptr)) << client->m_lastError;
    EXPECT_EQ(client->m_instrumentsLoaded, 1);
    EXPECT_EQ(InstrumentRows(), (std::vector<uint64_t>{1, 1, 1, 1}));
    FuturesRow("F1");
}
