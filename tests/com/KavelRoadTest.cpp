// The whole road through the main interface against the stand-in server:
// Init, the market from the server, its pre-calculation, a transaction of
// participants, positions and orders, CalcGO, and the figures and
// collections read back, with the journal those calls leave.
#include "KavelFixture.h"

namespace
{

using namespace kavel_test;
using comtest::Val;
using dispatcher_test::ClientRecord;
using dispatcher_test::Dec;
using dispatcher_test::FirmRecord;

using KavelRoadTest = KavelTest;

TEST_F(KavelRoadTest, TradingDayThroughTheMainInterface)
{
    OpenMarket();

    // The market came from the server and was pre-calculated.
    IOleFuturesCol* futures = nullptr;
    ASSERT_EQ(kavel->GetFutures(&futures), S_OK);
    LONG count = 0;
    EXPECT_EQ(futures->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    futures->Release();
    IOleExtraRiskCol* extraRisks = nullptr;
    ASSERT_EQ(kavel->GetExtraRisksAll(&extraRisks), S_OK);
    EXPECT_EQ(extraRisks->get_Count(&count), S_OK);
    EXPECT_GT(count, 0) << "option risks of the pre-calculation";
    extraRisks->Release();

    // A transaction: the firm, two clients, a position and an order.
    ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
    ASSERT_EQ(AddPart(FirmRecord("FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPart(ClientRecord("CL1", "FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPart(ClientRecord("CL2", "FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPosition("CL1", "F1", 10, "100"), S_OK) << kavel->m_holder.m_lastError;
    LONGLONG ordNum = -1;
    ASSERT_EQ(AddOrder("FIRM", "CL1", "F1", 1, 5, "99", &ordNum), S_OK) << kavel->m_holder.m_lastError;
    EXPECT_GT(ordNum, 0);
    ASSERT_EQ(kavel->CalcGO(Bstr("CL1"), Bstr("F1")), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->Commit(), S_OK);

    // The figures of the calculation: a long futures position of 10 and a
    // buy order of 5 ask for GO, for the client and its firm alike.
    const std::string clientGO = ClientGO();
    EXPECT_NE(clientGO, "0.00");
    EXPECT_EQ(FirmGO(), clientGO);
    BSTR sum = nullptr;
    ASSERT_EQ(kavel->GetClientGoSum(Bstr("CL1"), &sum), S_OK);
    EXPECT_EQ(Take(sum), clientGO);
    ASSERT_EQ(kavel->GetGroupGoSum(Bstr("CL1"), &sum), S_OK);
    EXPECT_EQ(Take(sum), clientGO);

    // The client's GO rows, as client GOs and as group GOs.
    IOleClientGOCol* clientGOs = nullptr;
    ASSERT_EQ(kavel->GetClientGOs(Bstr("FIRM"), Bstr("CL1"), &clientGOs), S_OK);
    ASSERT_EQ(clientGOs->get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    IOleClientGO* row = nullptr;
    ASSERT_EQ(clientGOs->get_Item(0, &row), S_OK);
    BSTR instr = nullptr;
    ASSERT_EQ(row->get_Instr(&instr), S_OK);
    EXPECT_EQ(Take(instr), "F1");
    LONGLONG clientId = 0;
    ASSERT_EQ(row->get_ClientID(&clientId), S_OK);
    row->Release();
    clientGOs->Release();
    LONGLONG id = 0;
    ASSERT_EQ(kavel->GetClientId(Bstr("CL1"), &id), S_OK);
    EXPECT_EQ(id, clientId);

    IOleGroupGOCol* groupGOs = nullptr;
    ASSERT_EQ(kavel->GetGroupGOs(Bstr("FIRM"), Bstr("CL1"), &groupGOs), S_OK);
    ASSERT_EQ(groupGOs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    groupGOs->Release();

    // The point risks of the client, with its owner type and the futures'
    // spread aspect.
    IOlePointCol* points = nullptr;
    ASSERT_EQ(kavel->GetPoints(Bstr("FIRM"), Bstr("CL1"), Bstr("F1"), &points), S_OK);
    ASSERT_EQ(points->get_Count(&count), S_OK);
    EXPECT_GT(count, 0);
    IOlePoint* point = nullptr;
    ASSERT_EQ(points->get_Item(0, &point), S_OK);
    BYTE ownerType = 0;
    ASSERT_EQ(point->get_OwnerType(&ownerType), S_OK);
    EXPECT_EQ(ownerType, 1);
    point->Release();
    points->Release();

    // The order as stored, and the position the order did not change.
    IOleOrderCol* orders = nullptr;
    ASSERT_EQ(kavel->GetOrders(Bstr("F1"), Bstr("FIRM"), Bstr("CL1"), 1, &orders), S_OK);
    ASSERT_EQ(orders->get_Count(&count), S_OK);
    ASSERT_EQ(count, 1);
    IOleOrder* order = nullptr;
    ASSERT_EQ(orders->get_Item(0, &order), S_OK);
    LONGLONG storedNum = 0;
    ASSERT_EQ(order->get_OrdNum(&storedNum), S_OK);
    EXPECT_EQ(storedNum, ordNum);
    order->Release();
    orders->Release();

    // The journal: one line per state-changing call, in call order.
    const std::vector<std::string> lines = JournalLines();
    ASSERT_EQ(lines.size(), 10u) << JournalText();
    EXPECT_EQ(lines[0], "[GetInstrumentParameters]");
    EXPECT_EQ(lines[1], "[PreCalcBCAll]");
    EXPECT_EQ(lines[2], "[BeginTrans]");
    EXPECT_EQ(lines[3].rfind("[InsertPart]=replID:0;replRev:0;replAct:0;Firm:FIRM;Code:FIRM;", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("[InsertPart]=replID:0;replRev:0;replAct:0;Firm:FIRM;Code:CL1;", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("[InsertPart]=replID:0;replRev:0;replAct:0;Firm:FIRM;Code:CL2;", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6].rfind("[InsertPosition]=replID:0;replRev:0;replAct:0;Code:CL1;ClientID:0;FirmID:0;Instr:F1;", 0),
              0u)
        << lines[6];
    EXPECT_NE(lines[6].find(";Quantity:10;"), std::string::npos) << lines[6];
    EXPECT_NE(lines[6].find(";WAPrice:100.00000;"), std::string::npos) << lines[6];
    EXPECT_EQ(lines[7].rfind("[InsertOrder]=replID:0;replRev:0;replAct:0;OrdNum:0;Firm:FIRM;", 0), 0u) << lines[7];
    EXPECT_NE(lines[7].find(";Client:CL1;"), std::string::npos) << lines[7];
    EXPECT_NE(lines[7].find(";Direction:1;Instr:F1;"), std::string::npos) << lines[7];
    EXPECT_NE(lines[7].find(";Price:99.00000;"), std::string::npos) << lines[7];
    EXPECT_EQ(lines[8], "[CalcGO]=code:CL1;instr:F1;");
    EXPECT_EQ(lines[9], "[Commit]");
    // Every line ends with the journal's line end.
    EXPECT_EQ(JournalText().substr(JournalText().size() - 3), "\r\r\n");

    EXPECT_EQ(kavel->DeInit(), S_OK);
    EXPECT_EQ(kavel->m_journal, nullptr);
}

} // namespace
