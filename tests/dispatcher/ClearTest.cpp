// Clearing tables through the holder: every mode, the public names, the
// cascade from Part to RF and the refusal of unknown names.
#include <limits>

#include "BookFixture.h"

namespace
{

using namespace dispatcher_test;

// Adds writers of points, PartGO rows and RF rows that go straight to the tables, not through the
// holder.
class ClearTest : public BookTest
{
protected:
    // A point of the owner with three point risks (rows in table Risk).
    void StorePoint(int64_t owner, const std::string& instr)
    {
        // Three risk values are put under one point, so each stored point adds rows to table Risk
        // as well as to PartRisk.
        CPartRisk point(Factory());
        point.SetOwnerID(owner);
        point.SetInstr(instr);
        for (uint64_t i = 0; i < 3; ++i)
            point.PutRisk(i, double(i) + 1);
        point.Insert();
    }
    // Rows that stamp revisions 1 to n of table PartGO.
    void StorePartGOs(int n)
    {
        for (int i = 1; i <= n; ++i)
        {
            SPartGOStruct r;
            r.PartID = i;
            SetTextField(r.Instr, "F1");
            Store<CPartGO>(r);
        }
    }
    // The codes R1 to Rn are distinct, so n rows are inserted.
    void StoreRF(int n)
    {
        for (int i = 1; i <= n; ++i)
        {
            SRFStruct r;
            SetTextField(r.RF_code, "R" + std::to_string(i));
            Store<CRF>(r);
        }
    }
};

// "Point" empties PartRisk, "ExtraRisk" empties OptionRisk and "GroupGO" empties PartGO, across
// modes 0 and 1.
TEST_F(ClearTest, PublicNamesStandForTheResultTables)
{
    Create();
    StorePoint(1, "F1");
    StorePoint(2, "F1");
    StorePartGOs(2);
    Store<COptionRisk>(SOptionRiskStruct());

    ASSERT_TRUE(holder.Clear("Point", 0, 0)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_PARTRISK), 0u);
    ASSERT_TRUE(holder.Clear("ExtraRisk", 1, 0)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_OPTIONRISK), 0u);
    ASSERT_TRUE(holder.Clear("GroupGO", 1, 0)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_PARTGO), 0u);
}

TEST_F(ClearTest, UnknownNamesAreRefusedWhateverTheMode)
{
    CreateBook();
    StorePoint(1, "F1");
    // The names must match exactly, case and spaces included. Every refusal gives code 2 and the
    // same text whatever the mode, and nothing is deleted.
    for (const char* name : {"point", "Point ", "Futures ", "futures", "", "Nope"})
        for (const uint32_t mode : {0u, 1u, 5u})
        {
            EXPECT_FALSE(holder.Clear(name, mode, 0)) << name;
            EXPECT_EQ(holder.m_lastError, "Unknown table name. - ") << name;
            EXPECT_EQ(holder.m_lastErrorCode, 2u);
        }
    EXPECT_EQ(Rows(TBL_PARTRISK), 1u);
    EXPECT_EQ(Rows(TBL_FUTURES), 1u);
}

TEST_F(ClearTest, ModesZeroAndOneEmptyPartAndThenRF)
{
    // Each pass builds the book anew, so mode 1 starts from three RF rows and a full Part table as
    // mode 0 did.
    for (const uint32_t mode : {0u, 1u})
    {
        CreateBook();
        StoreRF(3);
        ASSERT_TRUE(holder.Clear("Part", mode, 0)) << holder.m_lastError;
        EXPECT_EQ(Rows(TBL_PART), 0u) << mode;
        EXPECT_EQ(Rows(TBL_RF), 0u) << mode;
        EXPECT_EQ(Rows(TBL_FUTURES), 1u) << mode;
    }
}

// The two orders differ in direction and price, so they leave two money calc-order rows. Clearing
// "Order" empties only the order table of "tq4db_ex1" and leaves those rows.
TEST_F(ClearTest, ModeZeroReachesTheSecondScheme)
{
    CreateBook();
    PlaceOrder(OrderRecord("C01", "F1", 1, 2, 100));
    PlaceOrder(OrderRecord("C01", "F1", 2, 3, 101));
    ASSERT_EQ(RowsEx1(TBL_EX1_ORDER), 2u);
    ASSERT_TRUE(holder.Clear("Order", 0, 0)) << holder.m_lastError;
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 0u);
    EXPECT_EQ(Rows(TBL_MONEYCALCORDER), 2u);
}

// Mode 0 on PartRisk leaves the point risks in Risk. Risk is then emptied, so the mode 10 check
// starts with only the rows of the two fresh points.
TEST_F(ClearTest, ModeTenDeletesPointsWithTheirRiskRowsModeZeroLeavesThem)
{
    Create();
    StorePoint(1, "F1");
    StorePoint(2, "F1");
    const uint64_t riskRows = Rows(TBL_RISK);
    ASSERT_GT(riskRows, 0u);

    ASSERT_TRUE(holder.Clear("PartRisk", 0, 0)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_PARTRISK), 0u);
    EXPECT_EQ(Rows(TBL_RISK), riskRows);

    ASSERT_TRUE(holder.Clear("Risk", 1, 0)) << holder.m_lastError;
    StorePoint(1, "F1");
    StorePoint(2, "F1");
    ASSERT_TRUE(holder.Clear("Point", 10, 0)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_PARTRISK), 0u);
    EXPECT_EQ(Rows(TBL_RISK), 0u);
}

TEST_F(ClearTest, ModeTenOnAnotherTableIsModeZeroAndOtherModesDoNothing)
{
    CreateBook();
    AddPosition(PositionRecord("C01", "F1", 3));
    AddPosition(PositionRecord("C02", "F1", 4));
    ASSERT_TRUE(holder.Clear("Position", 10, 0)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_POSITION), 0u);

    ASSERT_TRUE(holder.Clear("Futures", 5, 0)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_FUTURES), 1u);

    // Empty tables: nothing to delete, no failure.
    for (const uint32_t mode : {0u, 10u})
    {
        ASSERT_TRUE(holder.Clear("Position", mode, 0)) << holder.m_lastError;
        ASSERT_TRUE(holder.Clear("PartRisk", mode, 0)) << holder.m_lastError;
    }
}

// Ten rows carry revisions 1 to 10. Bound 7 removes revisions 1 to 7 and leaves 8, 9 and 10, hence
// 3 rows.
TEST_F(ClearTest, ModeTwoClearsOldRevisionsUpToItsBound)
{
    Create();
    StorePartGOs(10); // revisions 1 to 10
    ASSERT_TRUE(holder.Clear("GroupGO", 2, 7)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_PARTGO), 3u);

    // A bound of zero or below still empties the two fresh rows.
    for (const int64_t revision : {int64_t(0), int64_t(-4)})
    {
        StorePartGOs(2);
        ASSERT_TRUE(holder.Clear("PartGO", 2, revision)) << holder.m_lastError;
        EXPECT_EQ(Rows(TBL_PARTGO), 0u) << revision;
    }

    // The largest revision given does not overflow its bound.
    StorePartGOs(1);
    ASSERT_TRUE(holder.Clear("PartGO", 2, std::numeric_limits<int64_t>::max())) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_PARTGO), 0u);
}

// Bound 2 leaves Part revisions 3 and 4, so 2 rows. All three RF rows go, whatever the bound given
// for Part.
TEST_F(ClearTest, ModeTwoOnPartClearsRFUpToItsOwnLatestRevision)
{
    CreateBook(); // Part revisions 1 to 4 (the firm's own update included)
    StoreRF(3);
    ASSERT_TRUE(holder.Clear("Part", 2, 2)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_PART), 2u);
    EXPECT_EQ(Rows(TBL_RF), 0u);
}

// Both clears run inside the transaction that Begin opened, so Rollback brings back the futures
// and the option.
TEST_F(ClearTest, ClearingInsideATransactionRollsBack)
{
    CreateBook();
    Begin();
    ASSERT_TRUE(holder.Clear("Futures", 0, 0)) << holder.m_lastError;
    ASSERT_TRUE(holder.Clear("Option", 1, 0)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_FUTURES), 0u);
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_FUTURES), 1u);
    EXPECT_EQ(Rows(TBL_OPTION), 1u);
}

} // namespace
