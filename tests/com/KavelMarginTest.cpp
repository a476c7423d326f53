// The margin a host reads through the main object, whatever the order of its
// calls: a client's GO after its own calculation is the GO the whole book
// recalculated gives.
#include <map>

#include "KavelFixture.h"

namespace
{

using namespace kavel_test;
using dispatcher_test::ClientRecord;
using dispatcher_test::FirmRecord;

class KavelMarginTest : public KavelTest
{
protected:
    // Init and the instrument load alone, with the firm FIRM (a participant
    // whose code is its firm) and its clients.
    void OpenFirm(const std::vector<std::string>& clients)
    {
        ASSERT_EQ(InitKavel(), S_OK) << comtest::TakeErrorDescription();
        ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK) << comtest::TakeErrorDescription();
        ASSERT_EQ(AddPart(FirmRecord("FIRM")), S_OK) << kavel->m_holder.m_lastError;
        for (const std::string& client : clients)
            ASSERT_EQ(AddPart(ClientRecord(client, "FIRM")), S_OK) << kavel->m_holder.m_lastError;
    }

    void Calc(const char* client, const char* instr)
    {
        ASSERT_EQ(kavel->CalcGO(Bstr(client), Bstr(instr)), S_OK) << kavel->m_holder.m_lastError;
    }

    std::string GoSum(const std::string& client)
    {
        BSTR text = nullptr;
        EXPECT_EQ(kavel->GetClientGoSum(Bstr(client.c_str()), &text), S_OK) << kavel->m_holder.m_lastError;
        return Take(text);
    }
};

TEST_F(KavelMarginTest, APositionInsertedAndCalculatedGivesTheGOOfTheWholeBook)
{
    // F1: CalcFutPrice 100, points 90 to 110: a position of 7 at 100, long
    // or short, loses 70 at the worst point.
    struct Case
    {
        const char* client;
        bool inTransaction;
        LONG quantity;
    };
    const Case cases[] = {
        {"CL1", false, 7},
        {"CL2", false, -7},
        {"CL3", true, 7},
        {"CL4", true, -7},
    };
    OpenFirm({"CL1", "CL2", "CL3", "CL4"});
    std::map<std::string, std::string> running;
    for (const Case& c : cases)
    {
        if (c.inTransaction)
        {
            ASSERT_EQ(kavel->BeginTrans(), S_OK);
        }
        ASSERT_EQ(AddPosition(c.client, "F1", c.quantity, "100"), S_OK) << kavel->m_holder.m_lastError;
        Calc(c.client, "F1");
        if (c.inTransaction)
        {
            ASSERT_EQ(kavel->Commit(), S_OK);
        }
        EXPECT_EQ(ClientGO(), "70.00") << c.client;
        running[c.client] = GoSum(c.client);
        EXPECT_EQ(running[c.client], "70.00") << c.client;
    }

    ASSERT_EQ(kavel->FastCalcBCAll(), S_OK) << kavel->m_holder.m_lastError;
    for (const Case& c : cases)
        EXPECT_EQ(GoSum(c.client), running[c.client]) << c.client;
    // A calculation after the recalculation counts nothing more.
    for (const Case& c : cases)
    {
        Calc(c.client, "F1");
        EXPECT_EQ(ClientGO(), "70.00") << c.client;
    }
}

TEST_F(KavelMarginTest, OrdersCommittedWithoutACalculationAreCountedByALaterOne)
{
    // CL1 sells 2 at 102 in F1 (a loss of 8 a lot at the highest point, 110)
    // and the transaction is committed with no CalcGO; a later one counts it.
    OpenFirm({"CL1"});
    ASSERT_EQ(kavel->BeginTrans(), S_OK);
    LONGLONG ordNum = 0;
    ASSERT_EQ(AddOrder("FIRM", "CL1", "F1", 2, 2, "102", &ordNum), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->Commit(), S_OK);
    Calc("CL1", "F1");
    EXPECT_EQ(ClientGO(), "16.00");
    const std::string running = GoSum("CL1");
    ASSERT_EQ(kavel->FastCalcBCAll(), S_OK) << kavel->m_holder.m_lastError;
    EXPECT_EQ(GoSum("CL1"), running);
    EXPECT_EQ(running, "16.00");
}

} // namespace
