// Transactions over both connections, with their codes, and Commit's
// application of the pending money calc-order deltas.
#include <climits>
#include <optional>

#include "DispatcherFixture.h"
#include "platform/q9tbl/Q9Tbl.h"

namespace
{

using dispatcher_test::Dec;

using dispatcher_test::DispatcherTest;

class TransactionsTest : public DispatcherTest
{
protected:
    // A stored money calc-order of client 1 at one price level.
    int64_t StoreCalcOrder(uint8_t direction, int32_t isin, double price, int32_t quantity, uint32_t status = 0)
    {
        CMoneyCalcOrder order(Factory());
        order.SetClient("CL1");
        order.SetClientID(1);
        order.SetDirection(direction);
        order.SetIsin(isin);
        order.SetPrice(Dec(price));
        order.SetQuantity(quantity);
        order.SetStatus(status);
        order.Insert();
        return order.GetReplID();
    }

    // Appends a pending delta of client 1 (the test keeps the list sorted).
    void AddDelta(uint8_t direction, int32_t isin, double price, int32_t after, int32_t before, uint32_t status = 0)
    {
        CMoneyCalcOrder delta(Factory());
        delta.SetClientID(1);
        delta.SetDirection(direction);
        delta.SetIsin(isin);
        delta.SetPrice(Dec(price));
        delta.SetQuantity(after);
        delta.SetStatus(status);
        delta.m_prevQuantity = static_cast<uint32_t>(before);
        Disp().m_pendingMoneyCalcOrders.Add(delta);
    }

    // The stored quantity of a calc-order row, or nullopt when it is gone.
    std::optional<int32_t> StoredQuantity(int64_t replID)
    {
        CMoneyCalcOrder row(Factory());
        row.SetReplID(replID);
        if (!row.Get(IDXMoneyCalcOrder_ID_U))
            return std::nullopt;
        return row.GetQuantity();
    }

    void AddPendingPosition() { Disp().m_pendingPositions.Add(CPosition(Factory())); }

    void ExpectFailure(const char* text, uint32_t code)
    {
        EXPECT_EQ(holder.m_lastError, text);
        EXPECT_EQ(holder.m_lastErrorCode, code);
    }
};

TEST_F(TransactionsTest, CommitAppliesTheDeltasInListOrderThenCommitsBothConnections)
{
    Create();
    const int64_t changed = StoreCalcOrder(1, 11, 100, 5);
    const int64_t emptied = StoreCalcOrder(1, 11, 101, 0);
    const int64_t negative = StoreCalcOrder(2, 11, 100, 2);
    const int64_t untouched = StoreCalcOrder(2, 12, 100, 4);
    ASSERT_TRUE(holder.BeginTrans());
    AddPendingPosition();
    AddDelta(1, 11, 100, 8, 5); // +3
    AddDelta(1, 11, 101, 0, 0); // an order inserted and deleted: net 0 at a row of 0
    AddDelta(1, 11, 102, 7, 0); // no row at that level: skipped
    AddDelta(2, 11, 100, 0, 5); // -5 below what is stored
    AddDelta(2, 13, 100, 1, 0); // another instrument, no row

    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    EXPECT_EQ(StoredQuantity(changed), 8);
    EXPECT_EQ(StoredQuantity(emptied), std::nullopt);
    EXPECT_EQ(StoredQuantity(negative), -3);
    EXPECT_EQ(StoredQuantity(untouched), 4);
    EXPECT_EQ(Rows(TBL_MONEYCALCORDER), 3u);
    EXPECT_EQ(Disp().m_pendingMoneyCalcOrders.Count(), 0u);
    // Commit leaves the pending positions to the next calculation.
    EXPECT_EQ(Disp().m_pendingPositions.Count(), 1u);
    // Both transactions ended: a rollback finds none.
    EXPECT_EQ(Disp().m_tblConn.GetDepth(), 0u);
    EXPECT_EQ(Disp().m_tblConnEx1.GetDepth(), 0u);
    EXPECT_FALSE(holder.Rollback());
    // An empty list only commits the connections.
    ASSERT_TRUE(holder.BeginTrans());
    EXPECT_TRUE(holder.Commit());
    EXPECT_EQ(Rows(TBL_MONEYCALCORDER), 3u);
}

TEST_F(TransactionsTest, DeltasDifferingOnlyInStatusMeetTheRowOfTheirOwnStatus)
{
    Create();
    const int64_t status0 = StoreCalcOrder(1, 11, 100, 5, 0);
    const int64_t status3 = StoreCalcOrder(1, 11, 100, 5, 3);
    ASSERT_TRUE(holder.BeginTrans());
    AddDelta(1, 11, 100, 6, 5, 3);
    ASSERT_TRUE(holder.Commit());
    EXPECT_EQ(StoredQuantity(status0), 5);
    EXPECT_EQ(StoredQuantity(status3), 6);
}

TEST_F(TransactionsTest, BeginningTwiceFailsAndKeepsTheFirstTransactionWithItsPendingLists)
{
    Create();
    ASSERT_TRUE(holder.BeginTrans());
    AddPendingPosition();
    AddDelta(1, 11, 100, 1, 0);
    EXPECT_FALSE(holder.BeginTrans());
    ExpectFailure("Begin transaction failed", tq4tbl::kTransactionOpen);
    EXPECT_EQ(Disp().m_pendingPositions.Count(), 1u);
    EXPECT_EQ(Disp().m_pendingMoneyCalcOrders.Count(), 1u);
    EXPECT_EQ(Disp().m_tblConn.GetDepth(), 1u);
    EXPECT_EQ(Disp().m_tblConnEx1.GetDepth(), 1u);
    EXPECT_TRUE(holder.Rollback());
}

TEST_F(TransactionsTest, WhenOnlyTheSecondBeginFailsTheFirstConnectionKeepsItsTransaction)
{
    Create();
    Disp().m_tblConnEx1.BeginTransaction();
    AddPendingPosition();
    EXPECT_FALSE(holder.BeginTrans());
    ExpectFailure("Begin transaction failed", tq4tbl::kTransactionOpen);
    EXPECT_EQ(Disp().m_tblConn.GetDepth(), 1u);
    EXPECT_EQ(Disp().m_pendingPositions.Count(), 1u);
    // Until it ends, every BeginTrans fails at its first step.
    EXPECT_FALSE(holder.BeginTrans());
    EXPECT_TRUE(holder.Rollback());
    EXPECT_TRUE(holder.BeginTrans());
}

TEST_F(TransactionsTest, RollbackUndoesBothConnectionsAndEmptiesThePendingLists)
{
    Create();
    ASSERT_TRUE(holder.BeginTrans());
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    {
        COrder order(FactoryEx1());
        order.GetRecord().OrdNum = 2;
        order.Insert();
    }
    const int64_t row = StoreCalcOrder(1, 11, 100, 0);
    AddPendingPosition();
    AddDelta(1, 11, 100, 4, 0);
    EXPECT_TRUE(holder.Rollback());
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 0u);
    EXPECT_EQ(StoredQuantity(row), std::nullopt);
    // The rolled-back deltas must not reach a later commit.
    EXPECT_EQ(Disp().m_pendingPositions.Count(), 0u);
    EXPECT_EQ(Disp().m_pendingMoneyCalcOrders.Count(), 0u);
    const int64_t kept = StoreCalcOrder(1, 11, 100, 0);
    ASSERT_TRUE(holder.BeginTrans());
    EXPECT_TRUE(holder.Commit());
    EXPECT_EQ(StoredQuantity(kept), 0);
}

TEST_F(TransactionsTest, RollbackAndCommitWithoutATransactionFailWithTheirCodes)
{
    Create();
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    AddPendingPosition();
    EXPECT_FALSE(holder.Rollback());
    ExpectFailure("Rollback failed", tq4tbl::kRollbackNoTransaction);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);
    EXPECT_EQ(Disp().m_pendingPositions.Count(), 1u);

    // Without a transaction the deltas are written at once, then the commit
    // of "tq4db_ex1" fails.
    const int64_t row = StoreCalcOrder(1, 11, 100, 2);
    AddDelta(1, 11, 100, 5, 2);
    EXPECT_FALSE(holder.Commit());
    ExpectFailure("Commit failed", tq4tbl::kCommitNoTransaction);
    EXPECT_EQ(StoredQuantity(row), 5);
    EXPECT_EQ(Disp().m_pendingMoneyCalcOrders.Count(), 0u);
}

TEST_F(TransactionsTest, WhenOnlyTheSecondRollbackFailsTheFirstIsAlreadyRolledBack)
{
    Create();
    Disp().m_tblConn.BeginTransaction();
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    AddPendingPosition();
    EXPECT_FALSE(holder.Rollback());
    ExpectFailure("Rollback failed", tq4tbl::kRollbackNoTransaction);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);
    EXPECT_EQ(Disp().m_tblConn.GetDepth(), 0u);
    EXPECT_EQ(Disp().m_pendingPositions.Count(), 1u);
}

TEST_F(TransactionsTest, WhenTheFirstCommitFailsTheSecondConnectionIsNotCommitted)
{
    Create();
    Disp().m_tblConn.BeginTransaction();
    const int64_t row = StoreCalcOrder(1, 11, 100, 1);
    AddDelta(1, 11, 100, 3, 1);
    EXPECT_FALSE(holder.Commit());
    ExpectFailure("Commit failed", tq4tbl::kCommitNoTransaction);
    // The deltas were applied and the list emptied; "tq4db" still holds its
    // transaction, so a rollback takes the change back.
    EXPECT_EQ(Disp().m_pendingMoneyCalcOrders.Count(), 0u);
    EXPECT_EQ(Disp().m_tblConn.GetDepth(), 1u);
    EXPECT_EQ(StoredQuantity(row), 3);
    Disp().m_tblConn.Rollback();
    EXPECT_EQ(StoredQuantity(row), std::nullopt);
}

TEST_F(TransactionsTest, AFailingDeltaEndsCommitWithNothingCommittedAndTheListKept)
{
    Create();
    const int64_t first = StoreCalcOrder(1, 11, 100, 1);
    const int64_t huge = StoreCalcOrder(1, 11, 101, INT32_MAX);
    ASSERT_TRUE(holder.BeginTrans());
    AddDelta(1, 11, 100, 2, 1);
    AddDelta(1, 11, 101, 1, 0); // INT32_MAX + 1 does not fit
    EXPECT_FALSE(holder.Commit());
    EXPECT_EQ(holder.m_lastError, "COleGoDisp::Commit: quantity 2147483648 of money calc-order [" +
                                      std::to_string(huge) + "] is out of range.");
    EXPECT_EQ(holder.m_lastErrorCode, 21u);
    EXPECT_EQ(StoredQuantity(first), 2);
    EXPECT_EQ(StoredQuantity(huge), INT32_MAX);
    EXPECT_EQ(Disp().m_pendingMoneyCalcOrders.Count(), 2u);
    EXPECT_EQ(Disp().m_tblConn.GetDepth(), 1u);
    EXPECT_EQ(Disp().m_tblConnEx1.GetDepth(), 1u);
    EXPECT_TRUE(holder.Rollback());
    EXPECT_EQ(StoredQuantity(first), 1);
}

TEST_F(TransactionsTest, CommitWithoutCommittingTablesOnlyAppliesTheDeltas)
{
    Create();
    const int64_t row = StoreCalcOrder(2, 11, 100, 1);
    ASSERT_TRUE(holder.BeginTrans());
    AddDelta(2, 11, 100, 4, 1);
    Disp().Commit(false);
    EXPECT_EQ(StoredQuantity(row), 4);
    EXPECT_EQ(Disp().m_pendingMoneyCalcOrders.Count(), 0u);
    EXPECT_EQ(Disp().m_tblConn.GetDepth(), 1u);
    EXPECT_EQ(Disp().m_tblConnEx1.GetDepth(), 1u);
    EXPECT_TRUE(holder.Rollback());
    EXPECT_EQ(StoredQuantity(row), 1);
}

} // namespace
