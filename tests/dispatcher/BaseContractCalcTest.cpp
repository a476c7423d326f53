// The base-contract calculations and the GO queries through the holder.
#include "StoredMarket.h"

namespace
{

using dispatcher_test::StoredMarketTest;
using Keys = std::set<std::tuple<int64_t, std::string, int>>;

class BaseContractCalcTest : public StoredMarketTest
{
protected:
    void StorePartGO(int64_t partId, const std::string& code, double go)
    {
        CPartGO row(Factory());
        row.SetPartID(partId);
        row.SetInstr(code);
        row.PutGO(go);
        row.Insert();
    }
};

TEST_F(BaseContractCalcTest, GoSumAddsEveryRowAsTheTotalsKeepIt)
{
    Create();
    StoreParticipants();
    EXPECT_EQ(Text(holder.GetGoSum("CL1")), "0.00");
    EXPECT_EQ(holder.m_lastErrorCode, 0u);

    // Each GO goes through 16.5 into 26.2 before it is added: 0.005 twice
    // gives 0.01 + 0.01, where the sum of the doubles would give 0.01.
    StorePartGO(cl1, "F1", 0.005);
    StorePartGO(cl1, "BC2", 0.005);
    StorePartGO(cl1, "MCS1", 1234.5);
    StorePartGO(cl2, "F1", 99);
    EXPECT_EQ(Text(holder.GetGoSum("CL1")), "1234.52");

    EXPECT_EQ(Text(holder.GetGoSum("CL%s9")), "0.00");
    EXPECT_EQ(holder.m_lastError, "Client [CL%s9] is absent.");
    EXPECT_EQ(holder.m_lastErrorCode, 21u);
}

TEST_F(BaseContractCalcTest, ClientIdAndTheTwoTotals)
{
    Create();
    StoreParticipants();
    EXPECT_EQ(holder.GetClientId("CL2"), cl2);
    EXPECT_EQ(holder.GetClientId("NOBODY"), 0);
    EXPECT_EQ(holder.m_lastErrorCode, 0u);
    EXPECT_EQ(Text(holder.GetClientGO()), "0.00");
    EXPECT_EQ(Text(holder.GetFirmGO()), "0.00");

    // A copy carries the total's bytes, NaN included.
    BCDSetNaN(Access::FirmGO(Disp()));
    EXPECT_EQ(Text(holder.GetFirmGO()), "NaN");
}

TEST_F(BaseContractCalcTest, USDRateRadiusAndEdgeCoeffComeFromTheFirstBaseContract)
{
    Create();
    double radius = -1;
    double edge = -1;
    EXPECT_TRUE(holder.GetUSDRateRadius(&radius));
    EXPECT_TRUE(holder.GetEdgeCoeff(&edge));
    EXPECT_EQ(radius, 0);
    EXPECT_EQ(edge, 0);

    SBaseContractStruct bc = dispatcher_test::BaseContractRecord("BC1");
    bc.USDRateCurvatureRadius = 7.5;
    bc.EdgeCoeff = 1.25;
    StoreBaseContract(bc);
    bc = dispatcher_test::BaseContractRecord("AAA");
    bc.USDRateCurvatureRadius = 9;
    bc.EdgeCoeff = 2;
    StoreBaseContract(bc);
    EXPECT_TRUE(holder.GetUSDRateRadius(&radius));
    EXPECT_TRUE(holder.GetEdgeCoeff(&edge));
    EXPECT_EQ(radius, 7.5);
    EXPECT_EQ(edge, 1.25);
}

TEST_F(BaseContractCalcTest, RisksOfAnOwnerAndOfTheWholeTable)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 2);
    ASSERT_TRUE(holder.CalcGO("CL1", "F1"));
    const int64_t owner = Point(cl1, "F1").GetReplID();

    CListHolder* box = holder.GetRisks(owner, 1);
    ASSERT_NE(box, nullptr);
    const CRiskList* risks = box->GetList<CRiskList>();
    ASSERT_NE(risks, nullptr);
    ASSERT_EQ(risks->Count(), 1u); // 5 values in one row of 40
    EXPECT_EQ(risks->At(0).GetOwnerID(), owner);
    EXPECT_EQ(risks->At(0).GetRisk(0), -20);
    EXPECT_EQ(risks->GetCount(), 0); // the count is not asked for
    CListHolder::Release(box);

    box = holder.GetRisks(owner, 2); // no sub-points
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCount(), 0u);
    CListHolder::Release(box);

    box = holder.GetRisksAll();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCount(), Rows(TBL_RISK));
    EXPECT_EQ(box->GetCount(), 2u); // the client's and the firm's point
    CListHolder::Release(box);
}

TEST_F(BaseContractCalcTest, FastCalcBCAllRecalculatesEveryPositionAndLeavesTheTotals)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 2);
    StorePosition("CL2", cl2, "F1", 1, -3);
    ASSERT_TRUE(holder.CalcGO("CL1", "F1"));
    // A stale row that the recalculation must not keep.
    StorePartGO(cl2, "OLD", 5);

    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_EQ(PointKeys(), (Keys{{cl1, "F1", 0}, {cl2, "F1", 0}, {firmId, "F1", 0}}));
    EXPECT_EQ(StoredGO(cl1, "F1"), 20);
    EXPECT_EQ(StoredGO(cl2, "F1"), 30);
    EXPECT_TRUE(std::isnan(StoredGO(cl2, "OLD")));
    // Firm: [-20, -10, 0, 0, 0] + [0, 0, 0, -15, -30].
    EXPECT_EQ(StoredGO(firmId, "F1"), 30);
    EXPECT_EQ(Text(holder.GetClientGO()), "20.00");
    EXPECT_EQ(Text(holder.GetFirmGO()), "20.00");
}

TEST_F(BaseContractCalcTest, FastCalcBCAllWithoutPositionsKeepsOnlyTheExtraRisks)
{
    Create();
    StoreMarket({0, "", true});
    StorePosition("CL1", cl1, "C1", 2, -1, 4);
    ASSERT_TRUE(holder.CalcGO("CL1", "C1"));
    CPositionList positions;
    positions.LoadAll(Factory());
    for (CPosition& position : positions)
        position.Delete(IDXPosition_ID_U);
    const uint64_t extraRisks = Rows(TBL_OPTIONRISK);
    ASSERT_GT(extraRisks, 0u);

    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_PARTRISK), 0u);
    EXPECT_EQ(Rows(TBL_PARTGO), 0u);
    EXPECT_EQ(Rows(TBL_OPTIONRISK), extraRisks);
    // Only the extra risks' own rows are left in table Risk.
    CListHolder* box = holder.GetRisksAll();
    ASSERT_NE(box, nullptr);
    for (const CRisk& row : box->GetList<CRiskList>()->Items())
        EXPECT_GE(row.GetType(), 3) << row.GetOwnerID();
    CListHolder::Release(box);
}

TEST_F(BaseContractCalcTest, CalcBCRecalculatesABaseContractAndRefusesAnEmptyCode)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 2);
    StorePartGO(cl1, "F1", 77); // a stale GO, replaced by the recalculation
    StorePartGO(cl2, "", 5);    // a GO row under the empty code

    EXPECT_FALSE(holder.CalcBC(""));
    EXPECT_EQ(holder.m_lastError, "CalcBC: the base contract or MCS group code is empty.");
    EXPECT_EQ(holder.m_lastErrorCode, 21u);
    EXPECT_EQ(StoredGO(cl1, "F1"), 77);
    EXPECT_EQ(StoredGO(cl2, ""), 5);
    EXPECT_EQ(Rows(TBL_PARTRISK), 0u);

    ASSERT_TRUE(holder.CalcBC("BC1")) << holder.m_lastError;
    EXPECT_EQ(StoredGO(cl1, "F1"), 20);
    EXPECT_EQ(PointKeys(), (Keys{{cl1, "F1", 0}, {firmId, "F1", 0}}));

    ASSERT_TRUE(holder.ClearPoints("F1")) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_PARTRISK), 0u);
    EXPECT_EQ(Rows(TBL_RISK), 0u);
}

// The rows of one instrument's code go; what the rows of the other
// instruments reflect stays counted, and a calculation of such a pair with
// no change changes nothing.
TEST_F(BaseContractCalcTest, ClearPointsForgetsOnlyThePairsWhoseRowsItClears)
{
    Create();
    StoreMarket({});
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC2"));
    SFuturesStruct f2 = dispatcher_test::FuturesRecord("F2", "BC2");
    f2.Isin = 3;
    StoreFutures(f2);
    StorePosition("CL1", cl1, "F1", 1, 2);
    StorePosition("CL1", cl1, "F2", 3, -1);
    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    ASSERT_TRUE(holder.CalcGO("CL1", "F2")) << holder.m_lastError;
    EXPECT_EQ(StoredGO(cl1, "F1"), 20);
    EXPECT_EQ(StoredGO(cl1, "F2"), 10);

    ASSERT_TRUE(holder.ClearPoints("F2")) << holder.m_lastError;
    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(StoredGO(cl1, "F1"), 20);
    EXPECT_EQ(PointRisks(cl1, "F1"), (std::vector<double>{-20, -10, 0, 10, 20}));
    // F2's rows went: its next calculation counts the position whole.
    ASSERT_TRUE(holder.CalcGO("CL1", "F2")) << holder.m_lastError;
    EXPECT_EQ(StoredGO(cl1, "F2"), 10);
    EXPECT_EQ(PointRisks(cl1, "F2"), (std::vector<double>{10, 5, 0, -5, -10}));

    // By the base contract's code: the same for its futures.
    ASSERT_TRUE(holder.ClearPoints("BC2")) << holder.m_lastError;
    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(StoredGO(cl1, "F1"), 20);
}

} // namespace
