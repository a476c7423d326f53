// Transactions over both connections, with their codes, and Commit's
// application of the pending money calc-order deltas.
#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "BookFixture.h"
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
        PendingDeltas().Add(delta);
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

    // Records a position of client 1 in F1 as counted, as a calculation
    // does once it saved its rows; whether one is recorded.
    void RecordCounted()
    {
        SPositionStruct p;
        p.ClientID = 1;
        SetTextField(p.Instr, "F1");
        p.Quantity = 1;
        Access::RecordCounted(Disp(), 1, "F1", p);
    }
    bool Counted() { return Access::CountedPosition(Disp(), 1, "F1") != nullptr; }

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
    RecordCounted();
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
    EXPECT_EQ(PendingDeltas().Count(), 0u);
    // Both transactions ended: a rollback finds none, and what the
    // transaction counted stays counted.
    EXPECT_EQ(Connection().GetDepth(), 0u);
    EXPECT_EQ(ConnectionEx1().GetDepth(), 0u);
    EXPECT_FALSE(holder.Rollback());
    EXPECT_TRUE(Counted());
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

TEST_F(TransactionsTest, BeginningTwiceFailsAndKeepsTheFirstTransactionWithItsDeltasAndWhatItCounted)
{
    Create();
    ASSERT_TRUE(holder.BeginTrans());
    RecordCounted();
    AddDelta(1, 11, 100, 1, 0);
    EXPECT_FALSE(holder.BeginTrans());
    ExpectFailure("Begin transaction failed", tq4tbl::kTransactionOpen);
    EXPECT_TRUE(Counted());
    EXPECT_EQ(PendingDeltas().Count(), 1u);
    EXPECT_EQ(Connection().GetDepth(), 1u);
    EXPECT_EQ(ConnectionEx1().GetDepth(), 1u);
    // The rollback goes back to the first BeginTrans: what was counted
    // inside goes.
    EXPECT_TRUE(holder.Rollback());
    EXPECT_FALSE(Counted());
}

TEST_F(TransactionsTest, WhenOnlyTheSecondBeginFailsTheFirstConnectionsTransactionIsClosedAgain)
{
    Create();
    ConnectionEx1().BeginTransaction();
    RecordCounted();
    AddDelta(1, 11, 100, 1, 0);
    EXPECT_FALSE(holder.BeginTrans());
    ExpectFailure("Begin transaction failed", tq4tbl::kTransactionOpen);
    // Nothing changed: "tq4db" has no transaction, "tq4db_ex1" keeps the
    // one begun before, nothing is carried.
    EXPECT_EQ(Connection().GetDepth(), 0u);
    EXPECT_EQ(ConnectionEx1().GetDepth(), 1u);
    EXPECT_TRUE(Counted());
    EXPECT_EQ(PendingDeltas().Count(), 1u);
    EXPECT_EQ(Access::CarriedDeltas(Disp()).Count(), 0u);
    // Until it ends, every BeginTrans fails the same way, and a Rollback
    // finds no transaction on "tq4db".
    EXPECT_FALSE(holder.BeginTrans());
    EXPECT_EQ(Connection().GetDepth(), 0u);
    EXPECT_FALSE(holder.Rollback());
    ExpectFailure("Rollback failed", tq4tbl::kRollbackNoTransaction);
    ConnectionEx1().Rollback();
    EXPECT_TRUE(holder.BeginTrans()) << holder.m_lastError;
    EXPECT_TRUE(Counted());
    EXPECT_FALSE(holder.Untrusted());
}

TEST_F(TransactionsTest, RollbackUndoesBothConnectionsTheDeltasAndWhatWasCounted)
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
    RecordCounted();
    AddDelta(1, 11, 100, 4, 0);
    EXPECT_TRUE(holder.Rollback());
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 0u);
    EXPECT_EQ(StoredQuantity(row), std::nullopt);
    // The rolled-back deltas must not reach a later commit, nor what was
    // counted inside a later calculation.
    EXPECT_FALSE(Counted());
    EXPECT_EQ(PendingDeltas().Count(), 0u);
    const int64_t kept = StoreCalcOrder(1, 11, 100, 0);
    ASSERT_TRUE(holder.BeginTrans());
    EXPECT_TRUE(holder.Commit());
    EXPECT_EQ(StoredQuantity(kept), 0);
}

TEST_F(TransactionsTest, RollbackAndCommitWithoutATransactionFailWithTheirCodes)
{
    Create();
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    RecordCounted();
    EXPECT_FALSE(holder.Rollback());
    ExpectFailure("Rollback failed", tq4tbl::kRollbackNoTransaction);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);
    EXPECT_TRUE(Counted());

    // Without a transaction the deltas are written at once, then the commit
    // of "tq4db_ex1" fails.
    const int64_t row = StoreCalcOrder(1, 11, 100, 2);
    AddDelta(1, 11, 100, 5, 2);
    EXPECT_FALSE(holder.Commit());
    ExpectFailure("Commit failed", tq4tbl::kCommitNoTransaction);
    EXPECT_EQ(StoredQuantity(row), 5);
    EXPECT_EQ(PendingDeltas().Count(), 0u);
}

TEST_F(TransactionsTest, WhenOnlyTheSecondRollbackFailsTheFirstIsAlreadyRolledBack)
{
    Create();
    Connection().BeginTransaction();
    StoreBaseContract(dispatcher_test::BaseContractRecord("BC1"));
    RecordCounted();
    EXPECT_FALSE(holder.Rollback());
    ExpectFailure("Rollback failed", tq4tbl::kRollbackNoTransaction);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);
    EXPECT_EQ(Connection().GetDepth(), 0u);
    // No BeginTrans of the dispatcher began it: nothing counted goes back.
    EXPECT_TRUE(Counted());
}

TEST_F(TransactionsTest, WhenTheFirstCommitFailsNothingIsCommittedAndTheDeltasComeBack)
{
    Create();
    Connection().BeginTransaction();
    const int64_t row = StoreCalcOrder(1, 11, 100, 1);
    AddDelta(1, 11, 100, 3, 1);
    EXPECT_FALSE(holder.Commit());
    ExpectFailure("Commit failed", tq4tbl::kCommitNoTransaction);
    // The deltas applied are given back with the list; "tq4db" still holds
    // its transaction, so a rollback takes its own rows back.
    EXPECT_EQ(PendingDeltas().Count(), 1u);
    EXPECT_EQ(Connection().GetDepth(), 1u);
    EXPECT_EQ(StoredQuantity(row), 1);
    EXPECT_FALSE(holder.Untrusted());
    Connection().Rollback();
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
    // No row is written when one delta is refused.
    EXPECT_EQ(StoredQuantity(first), 1);
    EXPECT_EQ(StoredQuantity(huge), INT32_MAX);
    EXPECT_EQ(PendingDeltas().Count(), 2u);
    EXPECT_EQ(Connection().GetDepth(), 1u);
    EXPECT_EQ(ConnectionEx1().GetDepth(), 1u);
    EXPECT_TRUE(holder.Rollback());
    EXPECT_EQ(StoredQuantity(first), 1);
}

// With no transaction open nothing would take a half-applied list back: a
// refused delta leaves every row as it was, so the list kept is applied
// once when it can be.
TEST_F(TransactionsTest, ARefusedDeltaWithNoTransactionOpenWritesNoRow)
{
    Create();
    const int64_t first = StoreCalcOrder(1, 11, 100, 1);
    const int64_t huge = StoreCalcOrder(1, 11, 101, INT32_MAX);
    AddDelta(1, 11, 100, 2, 1);
    AddDelta(1, 11, 101, 1, 0); // INT32_MAX + 1 does not fit
    EXPECT_FALSE(holder.FastCalcBCAll());
    EXPECT_EQ(holder.m_lastError, "COleGoDisp::FastCalcBCAll: quantity 2147483648 of money calc-order [" +
                                      std::to_string(huge) + "] is out of range.");
    EXPECT_EQ(StoredQuantity(first), 1);
    EXPECT_EQ(StoredQuantity(huge), INT32_MAX);
    ASSERT_EQ(PendingDeltas().Count(), 2u);

    // Without the refused level's delta, the first level takes its change
    // once.
    PendingDeltas().Items().pop_back();
    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_EQ(StoredQuantity(first), 2);
    EXPECT_EQ(StoredQuantity(huge), INT32_MAX);
    EXPECT_EQ(PendingDeltas().Count(), 0u);
}

TEST_F(TransactionsTest, CommitWithoutCommittingTablesOnlyAppliesTheDeltas)
{
    Create();
    const int64_t row = StoreCalcOrder(2, 11, 100, 1);
    ASSERT_TRUE(holder.BeginTrans());
    AddDelta(2, 11, 100, 4, 1);
    Disp().Commit(false);
    EXPECT_EQ(StoredQuantity(row), 4);
    EXPECT_EQ(PendingDeltas().Count(), 0u);
    EXPECT_EQ(Connection().GetDepth(), 1u);
    EXPECT_EQ(ConnectionEx1().GetDepth(), 1u);
    EXPECT_TRUE(holder.Rollback());
    EXPECT_EQ(StoredQuantity(row), 1);
}

// ---- Deltas carried into a transaction ---------------------------------------
//
// Orders placed, changed or withdrawn with no transaction open leave their
// deltas pending like any other; the transaction that follows keeps them for
// its first calculation of that client and instrument, or for its Commit.
//
// Figures (the book of BookFixture.h: F1 at 100, Limit 5, scenario points 90,
// 95, 100, 105, 110): an open buy of Q at p loses min(x - p, 0) * Q at the
// point x, a sell min(p - x, 0) * Q; with no position the GO is the largest
// loss. Buy 3 at 97: [-21, -6, 0, 0, 0], GO 21.

using dispatcher_test::BookTest;
using dispatcher_test::DecText;
using dispatcher_test::OrderRecord;

class CarriedDeltasTest : public BookTest
{
protected:
    // The stored quantity of a client's level in F1 (status 0), nullopt when
    // the level has no row.
    std::optional<int32_t> Level(const std::string& client, uint8_t direction, double price)
    {
        SMoneyCalcOrderStruct row;
        if (!FindMoneyCalcOrder(PartId(client), direction, FuturesRow("F1").Isin, price, 0, &row))
            return std::nullopt;
        return row.Quantity;
    }

    // The stored GO of a participant under "F1".
    double GO(const std::string& code)
    {
        CPartGO row(Factory());
        EXPECT_TRUE(row.FindByPartInstr(PartId(code), "F1")) << code;
        return row.GetGO();
    }

    void Calc(const std::string& client) { ASSERT_TRUE(holder.CalcGO(client.c_str(), "F1")) << holder.m_lastError; }

    // Every stored level is at least 0, and with its pending net change it
    // holds exactly the open quantity of the stored orders at that level;
    // every level of a stored order has its row.
    void ExpectLevelsAgreeWithTheBook(const std::string& step)
    {
        using Key = std::tuple<int64_t, int32_t, uint8_t, std::string, uint32_t>;
        std::map<Key, int64_t> open;
        COrderList orders;
        orders.LoadAll(FactoryEx1());
        for (const COrder& o : orders)
            open[Key(o.GetClientID(), o.GetIsin(), o.GetDirection(), DecText(o.GetPrice()), o.GetStatus())] +=
                o.GetQuantity();
        std::map<Key, int64_t> pending;
        for (const CMoneyCalcOrder& d : PendingDeltas())
            pending[Key(d.GetClientID(), d.GetIsin(), d.GetDirection(), DecText(d.GetPrice()), d.GetStatus())] +=
                int64_t(d.GetQuantity()) - static_cast<int32_t>(d.m_prevQuantity);

        CMoneyCalcOrderList levels;
        levels.LoadAll(Factory());
        std::map<Key, int64_t> stored;
        for (const CMoneyCalcOrder& l : levels)
        {
            const Key key(l.GetClientID(), l.GetIsin(), l.GetDirection(), DecText(l.GetPrice()), l.GetStatus());
            EXPECT_GE(l.GetQuantity(), 0) << step << ": level at " << std::get<3>(key);
            stored[key] = l.GetQuantity();
            EXPECT_EQ(l.GetQuantity() + pending[key], open[key]) << step << ": level at " << std::get<3>(key);
        }
        for (const auto& [key, quantity] : open)
            EXPECT_TRUE(stored.count(key)) << step << ": no level at " << std::get<3>(key);
    }
};

TEST_F(CarriedDeltasTest, AnOrderPlacedOutsideATransactionIsCountedByTheFirstCalculationInside)
{
    CreateBook();
    SOrderStruct buy = PlaceOrder(OrderRecord("C01", "F1", 1, 3, 97));
    Begin();
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 21, 1e-9);
    EXPECT_EQ(DecText(holder.GetClientGO()), "21.00");
    EXPECT_EQ(Level("C01", 1, 97), 3);
    // The whole book recalculated from the stored rows agrees.
    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_NEAR(GO("C01"), 21, 1e-9);
    EXPECT_NEAR(GO("F01"), 21, 1e-9);

    // Withdrawn: the loss goes back and the level, back at 0, goes.
    ASSERT_TRUE(holder.DeleteOrder(&buy)) << holder.m_lastError;
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 0, 1e-9);
    EXPECT_EQ(Level("C01", 1, 97), std::nullopt);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectLevelsAgreeWithTheBook("end");
}

TEST_F(CarriedDeltasTest, CommitAppliesTheDeltasCarriedIntoItsTransaction)
{
    CreateBook();
    PlaceOrder(OrderRecord("C01", "F1", 1, 3, 97));
    Begin();
    EXPECT_EQ(PendingDeltas().Count(), 1u);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    EXPECT_EQ(Level("C01", 1, 97), 3);
    EXPECT_EQ(PendingDeltas().Count(), 0u);
    // Committed uncalculated, the order counts at the next calculation.
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 21, 1e-9);
    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_NEAR(GO("C01"), 21, 1e-9);
    EXPECT_NEAR(GO("F01"), 21, 1e-9);
}

TEST_F(CarriedDeltasTest, RollbackGivesBackTheDeltasCarriedIntoItsTransaction)
{
    CreateBook();
    PlaceOrder(OrderRecord("C01", "F1", 1, 3, 97));
    Begin();
    // One more at the same level inside: 5 at 97, [-35, -10, 0, 0, 0].
    PlaceOrder(OrderRecord("C01", "F1", 1, 2, 97));
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 35, 1e-9);
    EXPECT_EQ(Level("C01", 1, 97), 5);
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;

    // The order placed outside stays with its delta; the level row it made
    // is back at 0.
    EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 1u);
    EXPECT_EQ(Level("C01", 1, 97), 0);
    ASSERT_EQ(PendingDeltas().Count(), 1u);
    EXPECT_EQ(PendingDeltas().At(0).GetQuantity(), 3);
    EXPECT_EQ(PendingDeltas().At(0).m_prevQuantity, 0u);
    ExpectLevelsAgreeWithTheBook("after the rollback");

    Begin();
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 21, 1e-9);
    EXPECT_EQ(Level("C01", 1, 97), 3);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
}

TEST_F(CarriedDeltasTest, NoLevelGoesBelowZeroInADayMixingWorkInsideAndOutsideTransactions)
{
    CreateBook();
    // Outside: C01 buys 3 at 97, C02 sells 2 at 102.
    SOrderStruct a = PlaceOrder(OrderRecord("C01", "F1", 1, 3, 97));
    SOrderStruct b = PlaceOrder(OrderRecord("C02", "F1", 2, 2, 102));
    ExpectLevelsAgreeWithTheBook("two orders outside");

    // Inside: C01 buys 1 more at 97; its calculation counts all 4 (at 97:
    // [-28, -8, 0, 0, 0]); C02's counts its sell 2 at 102 ([0, 0, 0, -6,
    // -16]).
    Begin();
    SOrderStruct c = PlaceOrder(OrderRecord("C01", "F1", 1, 1, 97));
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 28, 1e-9);
    Calc("C02");
    EXPECT_NEAR(GO("C02"), 16, 1e-9);
    EXPECT_NEAR(GO("F01"), 28, 1e-9);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectLevelsAgreeWithTheBook("first transaction");

    // Outside: C01's first order grows to 5.
    a.Quantity = 5;
    ASSERT_TRUE(holder.UpdateOrder(&a)) << holder.m_lastError;
    ExpectLevelsAgreeWithTheBook("update outside");

    // Inside, abandoned: C01 withdraws its second order.
    Begin();
    ASSERT_TRUE(holder.DeleteOrder(&c)) << holder.m_lastError;
    Calc("C01");
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    ExpectLevelsAgreeWithTheBook("abandoned transaction");

    // Inside, with no calculation: Commit brings C01's change to its level.
    Begin();
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    EXPECT_EQ(Level("C01", 1, 97), 6);
    ExpectLevelsAgreeWithTheBook("second transaction");

    // Outside: C01 withdraws its first order and is calculated at once.
    ASSERT_TRUE(holder.DeleteOrder(&a)) << holder.m_lastError;
    Calc("C01");
    EXPECT_EQ(Level("C01", 1, 97), 1);
    ExpectLevelsAgreeWithTheBook("withdrawal outside");

    // Outside: C02 withdraws its order and buys 4 at 99; an empty
    // transaction is rolled back, another committed.
    ASSERT_TRUE(holder.DeleteOrder(&b)) << holder.m_lastError;
    PlaceOrder(OrderRecord("C02", "F1", 1, 4, 99));
    Begin();
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    ExpectLevelsAgreeWithTheBook("empty rollback");
    Begin();
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    EXPECT_EQ(Level("C02", 2, 102), std::nullopt);
    EXPECT_EQ(Level("C02", 1, 99), 4);
    ExpectLevelsAgreeWithTheBook("end of day");

    // The book recalculated: C01 buy 1 at 97, [-7, -2, 0, 0, 0]; C02 buy 4
    // at 99, [-36, -16, 0, 0, 0].
    ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
    EXPECT_NEAR(GO("C01"), 7, 1e-9);
    EXPECT_NEAR(GO("C02"), 36, 1e-9);
    EXPECT_NEAR(GO("F01"), 43, 1e-9);
}

// ---- Positions changed with no transaction open -------------------------------
//
// A position changed outside a transaction is counted by the next
// calculation inside one from the position last counted, as the deltas are;
// a position inserted earlier and never calculated counts whole. Figures: a long
// position of q at WAPrice 100 is worth [-10, -5, 0, 5, 10] * q, GO 10 * q;
// a short one [10, 5, 0, -5, -10] * |q|, GO 10 * |q|.

class CarriedPositionsTest : public CarriedDeltasTest
{
protected:
    SPositionStruct Position(const std::string& client, int32_t quantity)
    {
        SPositionStruct r = dispatcher_test::PositionRecord(client, "F1", quantity);
        BCDAssign(r.WAPrice, dispatcher_test::Dec(100));
        return r;
    }
    void Insert(const std::string& client, int32_t quantity)
    {
        const SPositionStruct r = Position(client, quantity);
        ASSERT_TRUE(holder.InsertPosition(&r)) << holder.m_lastError;
    }
    void Update(const std::string& client, int32_t quantity)
    {
        const SPositionStruct r = Position(client, quantity);
        ASSERT_TRUE(holder.UpdatePosition(&r)) << holder.m_lastError;
    }

    // The stored GO rows of both clients and the firm are those the whole
    // book recalculated from the stored rows gives. (Call it with every
    // change calculated: the recalculation leaves the pending deltas.)
    void ExpectAgreesWithTheWholeBook(const std::string& step)
    {
        const double c01 = GO("C01"), c02 = GO("C02"), f01 = GO("F01");
        ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
        EXPECT_NEAR(c01, GO("C01"), 1e-9) << step;
        EXPECT_NEAR(c02, GO("C02"), 1e-9) << step;
        EXPECT_NEAR(f01, GO("F01"), 1e-9) << step;
    }
};

TEST_F(CarriedPositionsTest, APositionChangedOutsideATransactionCountsOnlyItsChange)
{
    CreateBook();
    Begin();
    Insert("C01", 2);
    Insert("C02", 0);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    Begin();
    Calc("C01");
    Calc("C02");
    EXPECT_NEAR(GO("C01"), 20, 1e-9);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;

    // 2 -> 3 with no transaction open, then calculated inside one: GO 30,
    // not 20 + 30.
    Update("C01", 3);
    Begin();
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 30, 1e-9);
    EXPECT_EQ(DecText(holder.GetClientGO()), "30.00");
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("after the change outside");
}

TEST_F(CarriedPositionsTest, RollbackGivesBackThePositionsCarriedIntoItsTransaction)
{
    CreateBook();
    Begin();
    Insert("C01", 2);
    Insert("C02", 0);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    Begin();
    Calc("C01");
    Calc("C02");
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;

    Update("C01", 3);
    Begin();
    Update("C01", 5);
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 50, 1e-9);
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    // The rows are back at 2 counted; the change to 3 is pending again.
    EXPECT_NEAR(GO("C01"), 20, 1e-9);
    Begin();
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 30, 1e-9);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("after the rollback");
}

TEST_F(CarriedPositionsTest, ADayMixingPositionChangesInsideAndOutsideTransactionsAgreesWithTheWholeBook)
{
    CreateBook();
    // Yesterday's positions loaded, counted whole by the first calculations.
    Begin();
    Insert("C01", 2);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    Insert("C02", -1); // loaded with no transaction open
    Begin();
    Calc("C01");
    Calc("C02");
    EXPECT_NEAR(GO("C01"), 20, 1e-9);
    EXPECT_NEAR(GO("C02"), 10, 1e-9);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("opening");

    // Outside: both change, twice for C01; one transaction calculates both.
    Update("C01", 4);
    Update("C01", 1);
    Update("C02", -3);
    Begin();
    Calc("C01");
    Calc("C02");
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("changes outside");

    // Outside and then inside the same transaction for C02, with an order.
    Update("C02", -2);
    Begin();
    Update("C02", 2);
    PlaceOrder(OrderRecord("C02", "F1", 1, 3, 97));
    Calc("C02");
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("outside then inside");

    // Changed inside, committed uncalculated, calculated in the next one.
    Begin();
    Update("C01", 6);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    Begin();
    Calc("C01");
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("committed uncalculated");

    // Outside, an abandoned transaction, then the calculation.
    Update("C01", -2);
    Begin();
    Update("C01", 9);
    Calc("C01");
    ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
    Begin();
    Calc("C01");
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    EXPECT_NEAR(GO("C01"), 20, 1e-9);
    ExpectAgreesWithTheWholeBook("after an abandoned transaction");

    // An order outside makes a new client position (C01 in F1 exists; C02
    // already has one too), calculated inside.
    PlaceOrder(OrderRecord("C01", "F1", 2, 1, 103));
    Update("C01", -1);
    Begin();
    Calc("C01");
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("order and position outside");
}

// ---- The position the stored rows reflect ------------------------------------
//
// A client calculation adds the change from the position the stored rows
// were last brought to; a calculation with nothing changed since, or one
// after the whole book was recalculated, adds nothing.

class CountedPositionsTest : public CarriedPositionsTest
{
protected:
    // C01 long 2, C02 flat, both counted and committed: C01 and F01 at 20.
    void CountTheOpeningBook()
    {
        CreateBook();
        Begin();
        Insert("C01", 2);
        Insert("C02", 0);
        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        Begin();
        Calc("C01");
        Calc("C02");
        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        ASSERT_NEAR(GO("C01"), 20, 1e-9);
    }
};

TEST_F(CountedPositionsTest, ACalculationRepeatedWithNoChangeCountsThePositionOnce)
{
    CountTheOpeningBook();
    Begin();
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 20, 1e-9);
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 20, 1e-9);
    EXPECT_NEAR(GO("F01"), 20, 1e-9);
    EXPECT_EQ(DecText(holder.GetClientGO()), "20.00");
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("after the repeated calculations");

    // With no transaction open too, and after a change: 2 -> 4, then twice.
    Update("C01", 4);
    Calc("C01");
    Calc("C01");
    EXPECT_NEAR(GO("C01"), 40, 1e-9);
    ExpectAgreesWithTheWholeBook("after a change calculated twice");
}

TEST_F(CountedPositionsTest, AnotherClientsChangeStaysToBeCountedByItsOwnCalculation)
{
    CountTheOpeningBook();
    // C02 0 -> -5, counted; then -5 -> -6 and C01 2 -> 3, inside and outside
    // a transaction; C01 is calculated first.
    Update("C02", -5);
    Calc("C02");
    EXPECT_NEAR(GO("C02"), 50, 1e-9);
    for (const bool inside : {false, true})
    {
        const int32_t step = inside ? 1 : 0;
        if (inside)
            Begin();
        Update("C02", -6 - step);
        Update("C01", 3 + step);
        Calc("C01");
        Calc("C02");
        EXPECT_NEAR(GO("C01"), 10 * (3 + step), 1e-9) << inside;
        EXPECT_NEAR(GO("C02"), 10 * (6 + step), 1e-9) << inside;
        if (inside)
        {
            ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        }
        ExpectAgreesWithTheWholeBook(inside ? "inside" : "outside");
    }
}

TEST_F(CountedPositionsTest, AfterTheWholeBookIsRecalculatedACalculationCountsOnlyLaterChanges)
{
    struct Case
    {
        const char* name;
        bool changeBefore; // C01 2 -> 3 before the recalculation, uncalculated
        bool changeAfter;  // C01 -> 5 after it
        double go;         // C01's GO at the end
    };
    const Case cases[] = {
        {"nothing changed", false, false, 20},
        {"a change the recalculation counted", true, false, 30},
        {"a change after the recalculation", false, true, 50},
        {"both", true, true, 50},
    };
    for (const Case& c : cases)
    {
        CountTheOpeningBook();
        if (c.changeBefore)
            Update("C01", 3);
        ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
        Begin();
        if (c.changeAfter)
            Update("C01", 5);
        Calc("C01");
        Calc("C02");
        EXPECT_NEAR(GO("C01"), c.go, 1e-9) << c.name;
        EXPECT_NEAR(GO("F01"), c.go, 1e-9) << c.name;
        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        ExpectAgreesWithTheWholeBook(c.name);
    }
}

TEST_F(CountedPositionsTest, AfterABaseContractIsRecalculatedACalculationCountsOnlyLaterChanges)
{
    // C01 also long 1 in F3 of another base contract, counted: GO 10 there.
    CountTheOpeningBook();
    AddBaseContract(dispatcher_test::BaseContractRecord("BC2"));
    AddFutures(dispatcher_test::FuturesRecord("F3", "BC2"));
    SPositionStruct f3 = dispatcher_test::PositionRecord("C01", "F3", 1);
    BCDAssign(f3.WAPrice, dispatcher_test::Dec(100));
    Begin();
    ASSERT_TRUE(holder.InsertPosition(&f3)) << holder.m_lastError;
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    auto goInF3 = [&] {
        CPartGO row(Factory());
        EXPECT_TRUE(row.FindByPartInstr(PartId("C01"), "F3"));
        return row.GetGO();
    };
    Begin();
    ASSERT_TRUE(holder.CalcGO("C01", "F3")) << holder.m_lastError;
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ASSERT_NEAR(goInF3(), 10, 1e-9);

    // C01 2 -> 3 in F1, uncalculated; BC1 recalculated counts it.
    Update("C01", 3);
    ASSERT_TRUE(holder.CalcBC("BC1")) << holder.m_lastError;
    EXPECT_NEAR(GO("C01"), 30, 1e-9);
    Begin();
    Calc("C01");
    Calc("C02");
    EXPECT_NEAR(GO("C01"), 30, 1e-9);
    // F3 was not recalculated: what its rows reflect is still known.
    ASSERT_TRUE(holder.CalcGO("C01", "F3")) << holder.m_lastError;
    EXPECT_NEAR(goInF3(), 10, 1e-9);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("after the base contract");
    EXPECT_NEAR(goInF3(), 10, 1e-9);
}

TEST_F(CountedPositionsTest, ACalculationLeavesTheDeltasOfOtherClientsAndInstrumentsPending)
{
    // C01 buys 3 at 97 in F1 and 2 at 98 in F2; C02 sells 2 at 102 in F1.
    // C01 in F1 is calculated; the other two deltas stay for their own
    // calculations, or for Commit when none comes.
    for (const bool calculated : {true, false})
    {
        CountTheOpeningBook();
        AddFutures(dispatcher_test::FuturesRecord("F2", "BC1"));
        const int32_t f2 = FuturesRow("F2").Isin;
        Begin();
        PlaceOrder(OrderRecord("C01", "F1", 1, 3, 97));
        PlaceOrder(OrderRecord("C01", "F2", 1, 2, 98));
        PlaceOrder(OrderRecord("C02", "F1", 2, 2, 102));
        Calc("C01");
        EXPECT_EQ(PendingDeltas().Count(), 2u) << calculated;
        if (calculated)
        {
            Calc("C02");
            ASSERT_TRUE(holder.CalcGO("C01", "F2")) << holder.m_lastError;
            EXPECT_EQ(PendingDeltas().Count(), 0u);
            // C02 sell 2 at 102: [0, 0, 0, -6, -16]; C01 buy 2 at 98 in F2:
            // [-16, -6, 0, 0, 0].
            EXPECT_NEAR(GO("C02"), 16, 1e-9);
        }
        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        EXPECT_EQ(Level("C01", 1, 97), 3) << calculated;
        EXPECT_EQ(Level("C02", 2, 102), 2) << calculated;
        SMoneyCalcOrderStruct row;
        ASSERT_TRUE(FindMoneyCalcOrder(PartId("C01"), 1, f2, 98, 0, &row));
        EXPECT_EQ(row.Quantity, 2) << calculated;
        ExpectLevelsAgreeWithTheBook(calculated ? "calculated" : "committed uncalculated");
        if (!calculated)
            continue;

        CPartGO c01f2(Factory());
        ASSERT_TRUE(c01f2.FindByPartInstr(PartId("C01"), "F2"));
        EXPECT_NEAR(c01f2.GetGO(), 16, 1e-9);
        ExpectAgreesWithTheWholeBook("the other clients and instruments calculated");
        ASSERT_TRUE(c01f2.FindByPartInstr(PartId("C01"), "F2"));
        EXPECT_NEAR(c01f2.GetGO(), 16, 1e-9);
    }
}

TEST_F(CountedPositionsTest, RollbackGivesBackThePositionsTheRowsReflect)
{
    // Whatever the rolled-back transaction counted, a calculation after it
    // starts from the position of its BeginTrans: from a calculation, a
    // recalculation of the whole book, or a clearing of the point rows.
    for (const char* work : {"calculation", "whole book", "clearing"})
    {
        CountTheOpeningBook();
        Begin();
        Update("C01", 3);
        if (std::string(work) == "calculation")
        {
            Calc("C01");
        }
        else if (std::string(work) == "whole book")
        {
            ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
        }
        else
        {
            ASSERT_TRUE(holder.Clear("Point", 10, 0)) << holder.m_lastError;
        }
        ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
        EXPECT_NEAR(GO("C01"), 20, 1e-9) << work;

        Begin();
        Calc("C01");
        EXPECT_NEAR(GO("C01"), 20, 1e-9) << work;
        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        ExpectAgreesWithTheWholeBook(work);
    }
}

TEST_F(CountedPositionsTest, APositionLoadedBeforeItsTransactionIsCountedOnceByItsFirstCalculation)
{
    CreateBook();
    Insert("C01", 2); // no transaction open
    Begin();
    Insert("C02", -1);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    Begin();
    Calc("C01");
    Calc("C02");
    EXPECT_NEAR(GO("C01"), 20, 1e-9);
    EXPECT_NEAR(GO("C02"), 10, 1e-9);
    Calc("C01");
    Calc("C02");
    // The firm's stage takes the negative parts: [-20, -10, 0, -5, -10].
    EXPECT_NEAR(GO("F01"), 20, 1e-9);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("loaded and calculated");
}

TEST_F(CountedPositionsTest, ClearingThePointsCountsPositionsWholeAgainAndClearingThePositionsDoesNot)
{
    // The point rows gone (with or without their risk arrays): the next
    // calculation counts the stored position whole.
    for (const char* table : {"Point", "PartRisk"})
        for (const uint32_t mode : {0u, 1u, 10u})
        {
            CountTheOpeningBook();
            ASSERT_TRUE(holder.Clear(table, mode, 0)) << holder.m_lastError;
            if (std::string(table) == "PartRisk" && mode == 0)
            {
                ASSERT_TRUE(holder.Clear("Risk", 0, 0)) << holder.m_lastError;
            }
            Begin();
            Calc("C01");
            Calc("C02");
            EXPECT_NEAR(GO("C01"), 20, 1e-9) << table << " " << mode;
            ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
            ExpectAgreesWithTheWholeBook(std::string(table) + " " + std::to_string(mode));
        }

    // The positions cleared and loaded again with other quantities: the rows
    // still reflect the old ones, so only the change is counted.
    CountTheOpeningBook();
    ASSERT_TRUE(holder.Clear("Position", 0, 0)) << holder.m_lastError;
    Insert("C01", 3);
    Insert("C02", 1);
    Begin();
    Calc("C01");
    Calc("C02");
    EXPECT_NEAR(GO("C01"), 30, 1e-9);
    EXPECT_NEAR(GO("C02"), 10, 1e-9);
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    ExpectAgreesWithTheWholeBook("positions loaded again");
}

// ---- The old position and the old order levels of a calculation --------------
//
// A calculation counts the change from what the stored rows reflect: the
// counted position and levels, or nothing when the rows reflect nothing of
// the pair. Whatever the order of the calls, the rows then agree with the
// whole book recalculated. Figures: a sell of q at 102 is worth
// [0, 0, 0, -3, -8] * q, a buy of q at 97 [-7, -2, 0, 0, 0] * q.

class CountedLevelsTest : public CountedPositionsTest
{
protected:
    using PointKey = std::tuple<int64_t, std::string, int>;

    // Every stored point row's risks and every stored GO.
    std::map<PointKey, std::vector<double>> Points()
    {
        std::map<PointKey, std::vector<double>> points;
        CPartRiskList rows;
        rows.LoadAll(Factory());
        for (const CPartRisk& row : rows)
        {
            std::vector<double>& risks = points[PointKey(row.GetOwnerID(), row.GetInstr(), row.GetCurve())];
            CPartRisk stored(Factory());
            EXPECT_TRUE(stored.FindByOwnerInstrCurve(row.GetOwnerID(), row.GetInstr(), row.GetCurve()));
            for (uint64_t i = 0; i < stored.GetCount(); ++i)
                risks.push_back(stored.GetRisk(i));
        }
        return points;
    }
    std::map<std::pair<int64_t, std::string>, double> GOs()
    {
        std::map<std::pair<int64_t, std::string>, double> gos;
        CPartGOList rows;
        rows.LoadAll(Factory());
        for (const CPartGO& row : rows)
            gos[{row.GetPartID(), row.GetInstr()}] = row.GetGO();
        return gos;
    }

    // The stored point rows and GO rows are those the whole book
    // recalculated gives.
    void ExpectRowsAgreeWithTheWholeBook(const std::string& step)
    {
        const auto points = Points();
        const auto gos = GOs();
        ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
        const auto wholePoints = Points();
        const auto wholeGOs = GOs();
        ASSERT_EQ(points.size(), wholePoints.size()) << step;
        for (const auto& [key, risks] : wholePoints)
        {
            const auto it = points.find(key);
            ASSERT_NE(it, points.end()) << step << " " << std::get<0>(key) << " " << std::get<1>(key);
            ASSERT_EQ(it->second.size(), risks.size()) << step;
            for (size_t i = 0; i < risks.size(); ++i)
                EXPECT_NEAR(it->second[i], risks[i], 1e-9)
                    << step << ": owner " << std::get<0>(key) << " " << std::get<1>(key) << " point " << i;
        }
        ASSERT_EQ(gos.size(), wholeGOs.size()) << step;
        for (const auto& [key, go] : wholeGOs)
        {
            const auto it = gos.find(key);
            ASSERT_NE(it, gos.end()) << step;
            EXPECT_NEAR(it->second, go, 1e-9) << step << ": GO of " << key.first << " " << key.second;
        }
    }

public:
    // A call of a table of cases, by name.
    struct SWork
    {
        const char* name;
        std::function<bool(CGoDispHolder&)> work;
    };
    // The two recalculations: the whole book, and base contract BC1.
    static std::vector<SWork> Recalculations()
    {
        return {{"whole book", [](CGoDispHolder& h) { return h.FastCalcBCAll(); }},
                {"base contract", [](CGoDispHolder& h) { return h.CalcBC("BC1"); }}};
    }

    // The order operations of C01 and C02 in F1 (the cases of a table call
    // them).
    SOrderStruct Order(const std::string& client, uint8_t direction, int32_t quantity, double price)
    {
        return PlaceOrder(OrderRecord(client, "F1", direction, quantity, price));
    }
    void ChangeOrder(SOrderStruct order, int32_t quantity)
    {
        order.Quantity = quantity;
        ASSERT_TRUE(holder.UpdateOrder(&order)) << holder.m_lastError;
    }
    void WithdrawOrder(const SOrderStruct& order) { ASSERT_TRUE(holder.DeleteOrder(&order)) << holder.m_lastError; }
    void Commit() { ASSERT_TRUE(holder.Commit()) << holder.m_lastError; }
};

TEST_F(CountedLevelsTest, APositionInsertedAndCalculatedCountsWhole)
{
    for (const bool inTransaction : {false, true})
        for (const int32_t quantity : {7, -7})
        {
            const std::string name =
                std::string(inTransaction ? "in one transaction " : "no transaction ") + std::to_string(quantity);
            CreateBook();
            if (inTransaction)
                Begin();
            Insert("C01", quantity);
            Calc("C01");
            EXPECT_NEAR(GO("C01"), 70, 1e-9) << name;
            EXPECT_EQ(DecText(holder.GetClientGO()), "70.00") << name;
            EXPECT_EQ(DecText(holder.GetFirmGO()), "70.00") << name;
            // Calculated again: nothing more to count.
            Calc("C01");
            EXPECT_NEAR(GO("C01"), 70, 1e-9) << name;
            if (inTransaction)
                Commit();
            ExpectRowsAgreeWithTheWholeBook(name);
        }
}

TEST_F(CountedLevelsTest, AnUpdateOfAPositionNeverCountedCountsAllOfTheNewPosition)
{
    struct Case
    {
        const char* name;
        bool insertedInATransaction;
        bool updatedInATransaction;
    };
    for (const Case& c : {Case{"all outside", false, false}, Case{"inserted inside", true, false},
                          Case{"updated inside", false, true}, Case{"both inside", true, true}})
    {
        CreateBook();
        if (c.insertedInATransaction)
            Begin();
        Insert("C01", 2);
        if (c.insertedInATransaction)
            Commit();
        if (c.updatedInATransaction)
            Begin();
        Update("C01", 5);
        Calc("C01");
        EXPECT_NEAR(GO("C01"), 50, 1e-9) << c.name;
        if (c.updatedInATransaction)
            Commit();
        ExpectRowsAgreeWithTheWholeBook(c.name);
    }
}

TEST_F(CountedLevelsTest, OrdersCommittedWithoutACalculationAreCountedByTheNextOne)
{
    // Each step changes C02's orders in a transaction committed with no
    // calculation; the next transaction calculates C02. C02's GO after it.
    using Step = std::function<void(CountedLevelsTest&, std::vector<SOrderStruct>&)>;
    struct Case
    {
        const char* name;
        Step step;
        double go;
    };
    const Case cases[] = {
        {"insert a sell", [](CountedLevelsTest& t, auto& orders) { orders.push_back(t.Order("C02", 2, 2, 102)); }, 16},
        {"insert a buy at another level",
         [](CountedLevelsTest& t, auto& orders) { orders.push_back(t.Order("C02", 1, 1, 97)); }, 16},
        {"raise the sell", [](CountedLevelsTest& t, auto& orders) { t.ChangeOrder(orders[0], 5); }, 40},
        {"withdraw the sell", [](CountedLevelsTest& t, auto& orders) { t.WithdrawOrder(orders[0]); }, 7},
        {"withdraw the buy", [](CountedLevelsTest& t, auto& orders) { t.WithdrawOrder(orders[1]); }, 0},
        {"sell and buy again",
         [](CountedLevelsTest& t, auto& orders) {
             orders.push_back(t.Order("C02", 2, 3, 102));
             orders.push_back(t.Order("C02", 1, 3, 97));
         },
         24},
    };
    CountTheOpeningBook();
    std::vector<SOrderStruct> orders;
    for (const Case& c : cases)
    {
        Begin();
        c.step(*this, orders);
        Commit();
        Begin();
        Calc("C02");
        EXPECT_NEAR(GO("C02"), c.go, 1e-9) << c.name;
        Commit();
        ExpectRowsAgreeWithTheWholeBook(c.name);
    }
}

TEST_F(CountedLevelsTest, OrdersChangedAndCalculatedInAnyOrderAgreeWithTheWholeBook)
{
    // Inside and outside transactions, with C01's long position of 2 closed
    // in part by sells: calculated at once, later, or twice.
    CountTheOpeningBook();
    const SOrderStruct sell = Order("C01", 2, 1, 102);
    Calc("C01");
    ExpectRowsAgreeWithTheWholeBook("a sell outside, calculated");
    Begin();
    const SOrderStruct sell2 = Order("C01", 2, 3, 104);
    ChangeOrder(sell, 2);
    Commit();
    Update("C01", 3);
    Calc("C01");
    Calc("C01");
    ExpectRowsAgreeWithTheWholeBook("sells committed, the position changed outside, calculated twice");
    Begin();
    WithdrawOrder(sell);
    Calc("C01");
    WithdrawOrder(sell2);
    Commit();
    Begin();
    Calc("C01");
    Commit();
    ExpectRowsAgreeWithTheWholeBook("withdrawn, one calculated in between");
}

TEST_F(CountedLevelsTest, ALevelWithdrawnUncalculatedClosesThePositionInItsPlaceByPrice)
{
    // C01 long 2 in the option O1, with sells of 1 at 3, 1 at 5 and 2 at 7:
    // the first two close the position, the last opens a short. The sell at
    // 3 or at 5 withdrawn and committed with no calculation: the rows still
    // reflect it closing a lot before the others, and the next calculation
    // takes that back.
    for (const size_t withdrawn : {size_t(0), size_t(1)})
    {
        CreateBook();
        SPositionStruct position = dispatcher_test::PositionRecord("C01", "O1", 2);
        BCDAssign(position.WAPrice, dispatcher_test::Dec(4));
        AddPosition(position);
        std::vector<SOrderStruct> sells;
        for (const double price : {3.0, 5.0, 7.0})
            sells.push_back(PlaceOrder(OrderRecord("C01", "O1", 2, price == 7.0 ? 2 : 1, price)));
        ASSERT_TRUE(holder.CalcGO("C01", "O1")) << holder.m_lastError;
        ExpectRowsAgreeWithTheWholeBook("counted");

        Begin();
        WithdrawOrder(sells[withdrawn]);
        Commit();
        Begin();
        ASSERT_TRUE(holder.CalcGO("C01", "O1")) << holder.m_lastError;
        Commit();
        ExpectRowsAgreeWithTheWholeBook(withdrawn == 0 ? "the sell at 3 withdrawn" : "the sell at 5 withdrawn");
    }
}

TEST_F(CountedLevelsTest, RollbackGivesBackTheLevelsTheRowsReflect)
{
    for (const char* work : {"calculation", "whole book", "base contract"})
    {
        // C02 sells 2 at 102, counted and committed.
        CountTheOpeningBook();
        Begin();
        const SOrderStruct sell = Order("C02", 2, 2, 102);
        Calc("C02");
        Commit();
        ASSERT_NEAR(GO("C02"), 16, 1e-9);

        // The sell raised to 5 and counted, then rolled back: the rows and the
        // orders are back at 2, and so is what the rows reflect.
        Begin();
        ChangeOrder(sell, 5);
        if (std::string(work) == "calculation")
        {
            Calc("C02");
        }
        else if (std::string(work) == "whole book")
        {
            ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
        }
        else
        {
            ASSERT_TRUE(holder.CalcBC("BC1")) << holder.m_lastError;
        }
        ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
        EXPECT_NEAR(GO("C02"), 16, 1e-9) << work;
        Begin();
        Calc("C02");
        EXPECT_NEAR(GO("C02"), 16, 1e-9) << work;
        Commit();
        ExpectRowsAgreeWithTheWholeBook(work);
    }
}

TEST_F(CountedLevelsTest, TheRecalculationsCountTheLevelsAndTheClearsForgetThem)
{
    std::vector<SWork> cases = Recalculations();
    cases.push_back({"points cleared", [](CGoDispHolder& h) { return h.Clear("Point", 10, 0); }});
    cases.push_back({"point rows truncated", [](CGoDispHolder& h) { return h.Clear("PartRisk", 1, 0); }});
    cases.push_back({"points of F1 cleared", [](CGoDispHolder& h) { return h.ClearPoints("F1"); }});
    for (const SWork& c : cases)
    {
        // C02 sells 2 at 102, committed uncalculated: the recalculations
        // count it; after a clear the next calculation counts it whole.
        CountTheOpeningBook();
        Begin();
        Order("C02", 2, 2, 102);
        Commit();
        ASSERT_TRUE(c.work(holder)) << holder.m_lastError;
        Begin();
        Calc("C01");
        Calc("C02");
        EXPECT_NEAR(GO("C02"), 16, 1e-9) << c.name;
        Calc("C02");
        EXPECT_NEAR(GO("C02"), 16, 1e-9) << c.name;
        Commit();
        ExpectRowsAgreeWithTheWholeBook(c.name);
    }
}

// ---- The recalculations count every stored order ------------------------------
//
// FastCalcBCAll and CalcBC apply the pending deltas to table MoneyCalcOrder
// before they read it, as Commit does: an order placed with no transaction
// open counts at once, the same as after an empty transaction or through a
// client calculation, and is not counted again by a later calculation.

TEST_F(CountedLevelsTest, ARecalculationCountsAnOrderPlacedWithNoTransactionOpen)
{
    for (const SWork& c : Recalculations())
    {
        // C02 buys 7 at 97 with no transaction open: [-49, -14, 0, 0, 0].
        CountTheOpeningBook();
        Order("C02", 1, 7, 97);
        ASSERT_TRUE(c.work(holder)) << holder.m_lastError;
        EXPECT_NEAR(GO("C02"), 49, 1e-9) << c.name;
        EXPECT_EQ(DecText(holder.GetGoSum("C02")), "49.00") << c.name;
        EXPECT_EQ(PendingDeltas().Count(), 0u) << c.name;
        EXPECT_EQ(Level("C02", 1, 97), 7) << c.name;
        ExpectLevelsAgreeWithTheBook(c.name);

        // Counted once: by a calculation after it, and by the whole book after
        // an empty transaction.
        Calc("C02");
        EXPECT_NEAR(GO("C02"), 49, 1e-9) << c.name;
        Begin();
        Commit();
        ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
        EXPECT_NEAR(GO("C02"), 49, 1e-9) << c.name;
        Calc("C02");
        EXPECT_NEAR(GO("C02"), 49, 1e-9) << c.name;
        ExpectRowsAgreeWithTheWholeBook(c.name);
    }
}

TEST_F(CountedLevelsTest, ARecalculationInsideATransactionCountsItsOrdersAndRollbackTakesThemBack)
{
    for (const SWork& c : Recalculations())
    {
        const char* const work = c.name;
        auto recalculate = [&] { return c.work(holder); };
        // C02 buys 3 at 97 with no transaction open ([-21, -6, 0, 0, 0]),
        // then sells 4 at 102 inside one ([0, 0, 0, -12, -32]).
        CountTheOpeningBook();
        Order("C02", 1, 3, 97);
        Begin();
        Order("C02", 2, 4, 102);
        ASSERT_TRUE(recalculate()) << holder.m_lastError;
        EXPECT_NEAR(GO("C02"), 32, 1e-9) << work;
        EXPECT_EQ(Level("C02", 1, 97), 3) << work;
        EXPECT_EQ(Level("C02", 2, 102), 4) << work;

        // Back as at BeginTrans: the sell gone with its level, the buy's
        // delta pending again over its row of 0, nothing of C02 counted.
        ASSERT_TRUE(holder.Rollback()) << holder.m_lastError;
        EXPECT_EQ(RowsEx1(TBL_EX1_ORDER), 1u) << work;
        EXPECT_EQ(Level("C02", 2, 102), std::nullopt) << work;
        EXPECT_EQ(Level("C02", 1, 97), 0) << work;
        ASSERT_EQ(PendingDeltas().Count(), 1u) << work;
        EXPECT_EQ(PendingDeltas().At(0).GetQuantity(), 3) << work;
        EXPECT_EQ(PendingDeltas().At(0).m_prevQuantity, 0u) << work;
        EXPECT_NEAR(GO("C02"), 0, 1e-9) << work;
        ExpectLevelsAgreeWithTheBook(work);

        // Recalculated again, and calculated: the buy counts once.
        ASSERT_TRUE(recalculate()) << holder.m_lastError;
        EXPECT_NEAR(GO("C02"), 21, 1e-9) << work;
        Calc("C02");
        EXPECT_NEAR(GO("C02"), 21, 1e-9) << work;
        ExpectRowsAgreeWithTheWholeBook(work);
    }
}

// CalcBC applies every client's deltas, those of instruments outside its
// group too: such a pair counts its change at its next calculation, from
// the levels its rows were last brought to, as after a Commit.
TEST_F(CountedLevelsTest, AfterCalcBCAPairOutsideTheGroupCountsItsOrdersOnce)
{
    CountTheOpeningBook();
    AddBaseContract(dispatcher_test::BaseContractRecord("BC2"));
    AddFutures(dispatcher_test::FuturesRecord("F3", "BC2"));
    auto goInF3 = [&] {
        CPartGO row(Factory());
        EXPECT_TRUE(row.FindByPartInstr(PartId("C02"), "F3"));
        return row.GetGO();
    };
    // C02 buys 1 at 98 in F3, counted ([-8, -3, 0, 0, 0]); then 2 more at
    // that level and 3 at 97 in F1, with no transaction open.
    PlaceOrder(OrderRecord("C02", "F3", 1, 1, 98));
    ASSERT_TRUE(holder.CalcGO("C02", "F3")) << holder.m_lastError;
    ASSERT_NEAR(goInF3(), 8, 1e-9);
    PlaceOrder(OrderRecord("C02", "F3", 1, 2, 98));
    Order("C02", 1, 3, 97);

    ASSERT_TRUE(holder.CalcBC("BC1")) << holder.m_lastError;
    EXPECT_NEAR(GO("C02"), 21, 1e-9);
    EXPECT_EQ(PendingDeltas().Count(), 0u);
    // F3 not recalculated: its rows still reflect the buy of 1.
    EXPECT_NEAR(goInF3(), 8, 1e-9);
    // Buy 3 at 98: [-24, -9, 0, 0, 0].
    ASSERT_TRUE(holder.CalcGO("C02", "F3")) << holder.m_lastError;
    EXPECT_NEAR(goInF3(), 24, 1e-9);
    ASSERT_TRUE(holder.CalcGO("C02", "F3")) << holder.m_lastError;
    EXPECT_NEAR(goInF3(), 24, 1e-9);
    Calc("C02");
    EXPECT_NEAR(GO("C02"), 21, 1e-9);
    ExpectLevelsAgreeWithTheBook("end");
    ExpectRowsAgreeWithTheWholeBook("end");
}

} // namespace
