// The keep-alive under a virtual clock: a tick every 20 seconds while the
// server answers, the wipe of fifteen tables, logout and disconnect when it
// does not (again at every tick while the link stays down), recovery after a
// new login, no tick after Disconnect, and a tick that falls due inside an
// operation of the client put off to the next pump.
#include <string>
#include <vector>

#include "LinkFixture.h"
#include "platform/q9sys/Q9Log.h"
#include "platform/q9tbl/Q9Tbl.h"

using namespace serverlink_test;
using namespace dispatcher_test;

namespace
{

const int kWipedTables[] = {TBL_BASECONTRACT,
                            TBL_FUTURES,
                            TBL_VIRTFUTURES,
                            TBL_OPTION,
                            TBL_GOCALCORDER,
                            TBL_OPTIONRISK,
                            TBL_PARTRISK,
                            TBL_RISK,
                            TBL_PARTGO,
                            TBL_PART,
                            TBL_POSITION,
                            TBL_RF,
                            TBL_BROKERMONEYPARAMS,
                            TBL_CLIENTMONEYPARAMS,
                            TBL_OPTFEE};

class KeepAliveTest : public LinkTest
{
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        // Before any timer is set.
        Q9SetVirtualClock(1000000);
    }

    // Router, dispatcher with a book of every kind of row, client logged in.
    void OpenWithBook(const q9mq::RouterOptions& options = q9mq::RouterOptions(), uint32_t timeoutMs = 300)
    {
        StartRouter(options);
        CreateFor(router.Port(), timeoutMs);
        AddBook();
        StartAndConnect();
        ASSERT_TRUE(client->Login(kUser, kPassword)) << client->m_lastError;
    }

    // A row in each of the fifteen tables, an order and its money calc-order.
    void AddBook()
    {
        AddBaseContract(BaseContractRecord("BC1"));
        AddFutures(FuturesRecord("F1", "BC1"));
        AddVirtFutures(VirtFuturesRecord("VF1", "F1"));
        AddOption(OptionRecord("O1", "VF1"));
        AddPart(FirmRecord("F01"));
        AddPart(ClientRecord("C01", "F01"));
        AddPosition(PositionRecord("C01", "F1", 3));
        Begin();
        PlaceOrder(OrderRecord("C01", "F1", 1, 5, 100));
        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        StoreRow<SGOCalcOrderStruct>(TBL_GOCALCORDER);
        StoreRow<SOptionRiskStruct>(TBL_OPTIONRISK);
        StoreRow<SPartRiskStruct>(TBL_PARTRISK);
        StoreRow<SRiskStruct>(TBL_RISK);
        StoreRow<SPartGOStruct>(TBL_PARTGO);
        StoreRow<SRFStruct>(TBL_RF);
        StoreRow<SBrokerMoneyParamsStruct>(TBL_BROKERMONEYPARAMS);
        StoreRow<SClientMoneyParamsStruct>(TBL_CLIENTMONEYPARAMS);
        StoreRow<SOptFeeStruct>(TBL_OPTFEE);
        for (int table : kWipedTables)
            ASSERT_GT(Rows(table), 0u) << table;
        ASSERT_EQ(RowsEx1(TBL_EX1_ORDER), 1u);
        ASSERT_EQ(Rows(TBL_MONEYCALCORDER), 1u);
    }

    template <class Record>
    void StoreRow(int tableId)
    {
        Record r;
        ASSERT_EQ(Q9TBLInsertRecord(Factory()->GetTable(tableId), &r), 0u) << tableId;
    }

    uint64_t RowsOfWipedTables()
    {
        uint64_t n = 0;
        for (int table : kWipedTables)
            n += Rows(table);
        return n;
    }
};

} // namespace

TEST_F(KeepAliveTest, EveryTwentySecondsAnAnsweredPingOnlySetsTheFlags)
{
    OpenWithBook();
    const uint64_t rows = RowsOfWipedTables();
    client->m_connected = 0;
    client->m_loggedIn = 0;

    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs - 1), 0);
    EXPECT_EQ(client->m_connected, 0u);
    EXPECT_EQ(Tick(1), 1);
    EXPECT_EQ(client->m_connected, 1u);
    EXPECT_EQ(client->m_loggedIn, 1u);
    EXPECT_EQ(RowsOfWipedTables(), rows);

    client->m_connected = 0;
    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs), 1);
    EXPECT_EQ(client->m_connected, 1u);
    EXPECT_EQ(client->GetStatus(), 1);
}

TEST_F(KeepAliveTest, ALostLinkWipesTheBooksAtEveryTickUntilTheServerAnswersAgain)
{
    q9mq::RouterOptions silent;
    silent.pingsAnswered = 0;
    OpenWithBook();
    client->m_instrumentsLoaded = 1;
    SetOptions(silent);
    // A transaction the caller left open is ended by the step's commit.
    ASSERT_TRUE(holder.BeginTrans());

    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs), 1);
    EXPECT_EQ(RowsOfWipedTables(), 0u);
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 1u);
    EXPECT_EQ(Rows(TBL_MONEYCALCORDER), 1u);
    EXPECT_FALSE(holder.Rollback());
    EXPECT_EQ(client->m_connected, 0u);
    EXPECT_EQ(client->m_loggedIn, 0u);
    EXPECT_EQ(client->GetStatus(), 0);
    EXPECT_EQ(client->m_lastError, "Network connection failed");
    EXPECT_EQ(client->m_lastErrorCode, 21u);
    // The handle, the timer and the loaded flag stay.
    EXPECT_NE(client->m_connection, nullptr);
    EXPECT_NE(client->m_timerId, 0u);
    EXPECT_EQ(g_keepAliveClient, client.get());
    EXPECT_EQ(client->m_instrumentsLoaded, 1);
    EXPECT_TRUE(RouterLogged("logged out"));
    EXPECT_TRUE(OwnLogged("MQ: Server does not answer"));

    // Rows written while the link is down go at the next tick.
    AddBaseContract(BaseContractRecord("BC2"));
    AddPart(FirmRecord("F02"));
    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs), 1);
    EXPECT_EQ(RowsOfWipedTables(), 0u);

    // The server answers again after a new connect and login.
    SetOptions(q9mq::RouterOptions());
    ASSERT_TRUE(client->Connect()) << client->m_lastError;
    ASSERT_TRUE(client->Login(nullptr, nullptr)) << client->m_lastError;
    AddBaseContract(BaseContractRecord("BC3"));
    client->m_connected = 0;
    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs), 1);
    EXPECT_EQ(client->m_connected, 1u);
    EXPECT_EQ(client->GetStatus(), 1);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);
}

TEST_F(KeepAliveTest, AnUnansweredPingLogsTheLossOnceWithItsReason)
{
    q9mq::RouterOptions silent;
    silent.pingsAnswered = 0;
    OpenWithBook();
    SetOptions(silent);
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (const LoggedLine& l : logged)
            n += l.text == text;
        return n;
    };
    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs), 1);
    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs), 1);
    EXPECT_EQ(count("MQ: Link to the router lost: the server did not answer the keep-alive ping within 300 ms"), 1u);
    EXPECT_EQ(count("MQ: Server does not answer; tables cleared, logged out"), 2u);
    std::string reason;
    ASSERT_TRUE(client->TakeLossForRefusal(reason));
    EXPECT_EQ(reason, "the server did not answer the keep-alive ping within 300 ms");
}

TEST_F(KeepAliveTest, NoTickAfterDisconnect)
{
    OpenWithBook();
    const uint64_t rows = RowsOfWipedTables();
    client->Disconnect();
    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs), 0);
    EXPECT_EQ(Tick(10 * CGoMQClient::kKeepAlivePeriodMs), 0);
    EXPECT_EQ(RowsOfWipedTables(), rows);

    // A step without a connection only clears the flags.
    client->m_connected = 1;
    EXPECT_FALSE(client->OnKeepAliveTimer());
    EXPECT_EQ(client->m_connected, 0u);
    EXPECT_EQ(RowsOfWipedTables(), rows);
}

TEST_F(KeepAliveTest, ASecondClientTakesTheKeepAliveAndKeepsItWhenTheFirstDisconnects)
{
    OpenWithBook();
    CGoMQClient second;
    ASSERT_TRUE(second.Startup(iniPath.c_str(), &holder));
    ASSERT_TRUE(second.Connect());
    ASSERT_TRUE(second.Login(kUser, kPassword));
    EXPECT_EQ(g_keepAliveClient, &second);

    client->Disconnect();
    EXPECT_EQ(g_keepAliveClient, &second);
    second.m_connected = 0;
    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs), 1);
    EXPECT_EQ(second.m_connected, 1u);

    second.Disconnect();
    EXPECT_EQ(g_keepAliveClient, nullptr);
}

namespace
{

// A log sink that, when the instrument request logs its request line, runs
// the thread's message loop with a keep-alive tick due: a message loop
// entered from inside an operation of the client.
struct PumpInside
{
    std::vector<LoggedLine>* logged;
    int dispatched = -1;
    static void Sink(void* context, Q9LogImpl* handle, uint32_t level, const char* category, const char* text)
    {
        PumpInside* self = static_cast<PumpInside*>(context);
        self->logged->push_back({handle, level, category, text});
        if (std::string(text).find("RequestInstruments without datetime") != std::string::npos)
        {
            Q9AdvanceVirtualClock(CGoMQClient::kKeepAlivePeriodMs);
            self->dispatched = PumpMessages(0);
        }
    }
};

} // namespace

TEST_F(KeepAliveTest, ATickDueInsideAnOperationRunsAtTheNextPump)
{
    q9mq::RouterOptions silent;
    silent.pingsAnswered = 0;
    OpenWithBook();
    SetOptions(silent);
    router.SetInstruments(
        "<root><BaseContract Code=\"BC-NEW\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"1\"/></root>");

    PumpInside pump{&logged};
    Q9LogTestSetSink(&PumpInside::Sink, &pump);
    const bool loaded = client->RequestInstruments(nullptr);
    Q9LogTestSetSink(nullptr, nullptr);

    // The tick was dispatched inside the request but did not run there.
    EXPECT_EQ(pump.dispatched, 1);
    ASSERT_TRUE(loaded) << client->m_lastError;
    EXPECT_EQ(client->GetStatus(), 1);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);
    BaseContractRow("BC-NEW");

    // It runs at the next pump: the ping is not answered.
    EXPECT_EQ(Tick(USER_TIMER_MINIMUM), 1);
    EXPECT_EQ(client->GetStatus(), 0);
    EXPECT_EQ(RowsOfWipedTables(), 0u);

    // Then the period is 20 seconds again.
    EXPECT_EQ(Tick(CGoMQClient::kKeepAlivePeriodMs - 1), 0);
    EXPECT_EQ(Tick(1), 1);
}
