// A failed call whose undo meets a failed allocation, at every allocation of
// the call: it ends with the book as it was before the call, or with a book
// that refuses every later call, never with a half-undone book that carries
// on. A call that fails for want of memory alone reports a failure of the
// machine, whichever step met it. A failure after the client calculation
// stored its totals gives the totals back. An undo that fails: the call
// reports its own error with the refusal, the log has the refusal once,
// every later call on the book is refused until the dispatcher is released,
// and a new one works. An undo whose NoCache rows cannot be written back
// through is no such failure.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BookFixture.h"
#include "BookSnapshot.h"
#include "storage/DbConnection.h"
#include "tests/support/FailingAllocator.h"

namespace
{

using namespace dispatcher_test;

constexpr char kRefusalStart[] = "The book cannot be trusted: the undo of a failed call failed (";
constexpr char kRefusalEnd[] = "); DeInit, then Init and recover from the journal";

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class FailedUndoTest : public BookTest
{
public:
    // A call made at every allocation, after its set-up on the book.
    struct SCase
    {
        const char* name;
        std::function<void(FailedUndoTest&)> arrange;
        std::function<bool(FailedUndoTest&)> call;
        // The last error the call leaves when no allocation fails; null for
        // a call that then succeeds.
        const char* error;
    };
    static std::vector<SCase> Cases();
    friend void PrintTo(const SCase& c, std::ostream* os) { *os << c.name; }

protected:
    // A small book: BC1 with F1, F2 and ZZZ, firm F01 with clients C01 and
    // C02. C01 holds F1, C02 holds ZZZ; C01 has an order in F1 counted by a
    // whole recalculation and one more calculated by its client calculation
    // (the totals are set); C02 has an order in ZZZ and C01 one in F2, both
    // pending. Then ZZZ's CalcFutPrice is written as 0 straight into its row:
    // every calculation that reaches it divides by it.
    void CreateSmallBook()
    {
        Create();
        AddBaseContract(BaseContractRecord("BC1"));
        AddFutures(FuturesRecord("F1", "BC1"));
        AddFutures(FuturesRecord("F2", "BC1", 101));
        AddFutures(FuturesRecord("ZZZ", "BC1"));
        AddPart(FirmRecord("F01"));
        AddPart(ClientRecord("C01", "F01"));
        AddPart(ClientRecord("C02", "F01"));
        ASSERT_TRUE(holder.PreCalcBCAll()) << holder.m_lastError;
        AddPosition(Bought("C01", "F1", 3));
        AddPosition(Bought("C02", "ZZZ", 2));
        PlaceOrder(OrderRecord("C01", "F1", 1, 2, 98));
        ASSERT_TRUE(holder.FastCalcBCAll()) << holder.m_lastError;
        PlaceOrder(OrderRecord("C01", "F1", 2, 1, 102));
        ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
        PlaceOrder(OrderRecord("C02", "ZZZ", 1, 4, 99));
        PlaceOrder(OrderRecord("C01", "F2", 1, 1, 100));

        SetCalcFutPrice("ZZZ", 0);
    }

    // Writes the futures' CalcFutPrice straight into its row.
    void SetCalcFutPrice(const char* code, int price)
    {
        CFutures f(Factory());
        ASSERT_TRUE(f.FindByCode(code));
        BCDAssign(f.GetRecord().CalcFutPrice, Dec(price));
        f.Update(IDXFutures_ID_U);
    }

    // A position bought at 100: it loses when the price falls.
    static SPositionStruct Bought(const std::string& client, const std::string& instr, int32_t quantity)
    {
        SPositionStruct r = PositionRecord(client, instr, quantity);
        BCDAssign(r.WAPrice, Dec(100));
        return r;
    }

    // A new dispatcher with the small book, the case's set-up, and a
    // transaction begun when asked.
    void Rebuild(const SCase& c, bool inTransaction)
    {
        holder.ReleaseDispatcher();
        logged.clear();
        CreateSmallBook();
        ASSERT_FALSE(HasFatalFailure());
        c.arrange(*this);
        ASSERT_FALSE(HasFatalFailure());
        if (inTransaction)
            Begin();
    }

    // The call at its n-th allocation, on the book as it stands: false
    // when the call made fewer allocations (then it ended as it ends without
    // a failed one). Else the book is as it was before it, or the call
    // reported its own error with the refusal and the book refuses every
    // later call (the test stops at the first run that does neither).
    bool RunFailingAt(const SCase& c, uint64_t n, const char* how)
    {
        const BookSnapshot before = Take();
        bool result = false;
        bool reached = false;
        {
            q9test::FailingAllocation failing(n);
            result = c.call(*this);
            reached = failing.Reached();
        }
        if (!reached)
        {
            if (c.error != nullptr)
            {
                EXPECT_FALSE(result) << c.name;
                EXPECT_EQ(holder.m_lastError, c.error) << c.name;
                EXPECT_EQ(Differences(before, Take()), "") << c.name;
            }
            else
            {
                EXPECT_TRUE(result) << c.name << ": " << holder.m_lastError;
            }
            return false;
        }
        EXPECT_FALSE(result) << c.name << ", allocation " << n << how;
        EXPECT_NE(holder.m_lastError, "") << c.name << ", allocation " << n << how;
        if (holder.Untrusted())
        {
            ++refused;
            ExpectRefusing(std::string(c.name) + ", allocation " + std::to_string(n) + how);
            return true;
        }
        ++undone;
        const std::string changed = Differences(before, Take());
        EXPECT_EQ(changed, "") << c.name << ", allocation " << n << how << " left a half-undone book";
        // A call that succeeds unless an allocation fails failed for want of
        // memory alone: a failure of the machine, whose journal line the
        // facade takes back, whichever step met it.
        if (c.error == nullptr)
        {
            EXPECT_TRUE(holder.m_lastFailureTransient)
                << c.name << ", allocation " << n << how << ": " << holder.m_lastError;
        }
        return true;
    }

    // The call's error ends in the refusal, which every later call gets: a
    // change, a query, a transaction.
    void ExpectRefusing(const std::string& run)
    {
        const std::string refusal = holder.Refusal();
        EXPECT_TRUE(StartsWith(refusal, kRefusalStart)) << run << ": " << refusal;
        EXPECT_TRUE(EndsWith(refusal, kRefusalEnd)) << run << ": " << refusal;
        EXPECT_TRUE(EndsWith(holder.m_lastError, "; " + refusal)) << run << ": " << holder.m_lastError;

        SPartStruct part = ClientRecord("C07", "F01");
        EXPECT_FALSE(holder.InsertPart(&part)) << run;
        ExpectOwnError(refusal);
        EXPECT_EQ(holder.GetPartsAll(), nullptr) << run;
        ExpectOwnError(refusal);
        EXPECT_FALSE(holder.BeginTrans()) << run;
        ExpectOwnError(refusal);
    }

    BookSnapshot Take() { return BookSnapshot::Take(Disp()); }
    std::string Differences(const BookSnapshot& before, const BookSnapshot& after)
    {
        return BookSnapshot::Differences(Disp(), before, after);
    }

    int undone = 0;
    int refused = 0;
};

std::vector<FailedUndoTest::SCase> FailedUndoTest::Cases()
{
    using T = FailedUndoTest;
    auto nothing = [](T&) {};
    return {
        // Every point row wiped and C01's F1 recalculated before ZZZ fails.
        {"FastCalcBCAll", nothing, [](T& t) { return t.holder.FastCalcBCAll(); }, "Float: Divide by zero."},
        // C02's pending order merged into its money calc-orders, its GO and
        // point rows made before the engine fails.
        {"CalcGO", nothing, [](T& t) { return t.holder.CalcGO("C02", "ZZZ"); }, "Float: Divide by zero."},
        // C02's position in F2 made and counted before the order's number is
        // refused.
        {"InsertOrder",
         [](T& t) {
             SOrderStruct r = OrderRecord("C02", "F1", 1, 5, 100);
             r.OrdNum = 9003;
             t.PlaceOrder(r);
         },
         [](T& t) {
             SOrderStruct r = OrderRecord("C02", "F2", 1, 5, 100);
             r.OrdNum = 9003;
             return t.holder.InsertOrder(&r);
         },
         "Duplicate key in a unique index"},
        // Calculations that succeed unless an allocation fails: their
        // totals, rows, registers and consumed deltas go back, of a pair
        // never counted, and of a pair counted with other order levels.
        {"CalcGOOfANewPair", nothing, [](T& t) { return t.holder.CalcGO("C01", "F2"); }, nullptr},
        {"CalcGOOfACountedPair", [](T& t) { t.PlaceOrder(OrderRecord("C01", "F1", 1, 3, 97)); },
         [](T& t) { return t.holder.CalcGO("C01", "F1"); }, nullptr},
        // A whole recalculation with ZZZ's price made sound again: it loads
        // lists of every kind, each of which may meet the failure.
        {"FastCalcBCAllOfASoundBook", [](T& t) { t.SetCalcFutPrice("ZZZ", 100); },
         [](T& t) { return t.holder.FastCalcBCAll(); }, nullptr},
        // Every order deleted by replID, the ids collected by a walk first.
        {"ClearOrders", nothing, [](T& t) { return t.holder.Clear("Order", 0, 0); }, nullptr},
    };
}

class FailedUndoCase : public FailedUndoTest,
                       public ::testing::WithParamInterface<std::tuple<FailedUndoTest::SCase, bool>>
{
};

// Each allocation n fails once on a new book (where the call allocates the
// room it keeps) and once on a book that made the call before.
TEST_P(FailedUndoCase, EndsWithTheBookAsItWasOrRefusingEveryLaterCall)
{
    const SCase& c = std::get<0>(GetParam());
    const bool inTransaction = std::get<1>(GetParam());
    for (uint64_t n = 1;; ++n)
    {
        Rebuild(c, inTransaction);
        ASSERT_FALSE(HasFatalFailure());
        const bool first = RunFailingAt(c, n, " of a new book");
        ASSERT_FALSE(HasFailure());
        bool again = false;
        if (first && !holder.Untrusted())
        {
            again = RunFailingAt(c, n, " of the call made again");
            ASSERT_FALSE(HasFailure());
        }
        if (!first && !again)
            break;
    }
    EXPECT_GT(undone + refused, 0);
    RecordProperty("undone", undone);
    RecordProperty("refused", refused);
}

std::string UndoCaseName(const ::testing::TestParamInfo<std::tuple<FailedUndoTest::SCase, bool>>& info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_InATransaction" : "");
}

INSTANTIATE_TEST_SUITE_P(Calls, FailedUndoCase,
                         ::testing::Combine(::testing::ValuesIn(FailedUndoTest::Cases()), ::testing::Bool()),
                         UndoCaseName);

// A client calculation that fails after it stored its totals (at the first
// allocation once both hold its GO) gives the totals back with the rest of
// the book; made again, it succeeds with totals other than those before.
TEST_F(FailedUndoTest, AFailureAfterTheTotalsGivesTheTotalsBack)
{
    CreateSmallBook();
    ASSERT_FALSE(HasFatalFailure());
    PlaceOrder(OrderRecord("C01", "F1", 1, 7, 97));
    const std::string clientGO = DecText(holder.GetClientGO());
    const std::string firmGO = DecText(holder.GetFirmGO());
    const BookSnapshot before = Take();

    // Asked before every allocation of the call: both totals moved.
    struct SWatch
    {
        const COleGoDisp* disp;
        Q9BCDII client;
        Q9BCDII firm;
    } watch{&Disp(), Access::ClientGO(Disp()), Access::FirmGO(static_cast<const COleGoDisp&>(Disp()))};
    auto moved = [](void* context) {
        const SWatch& w = *static_cast<const SWatch*>(context);
        return std::memcmp(Access::ClientGO(*w.disp).m_data, w.client.m_data, sizeof(w.client.m_data)) != 0 &&
               std::memcmp(Access::FirmGO(*w.disp).m_data, w.firm.m_data, sizeof(w.firm.m_data)) != 0;
    };
    bool result = true;
    bool reached = false;
    {
        q9test::FailingAllocation failing(moved, &watch);
        result = holder.CalcGO("C01", "F1");
        reached = failing.Reached();
    }
    ASSERT_TRUE(reached) << "no allocation after both totals moved";
    EXPECT_FALSE(result);
    ExpectOwnError("std::bad_alloc");
    EXPECT_FALSE(holder.Untrusted()) << holder.Refusal();
    EXPECT_EQ(DecText(holder.GetClientGO()), clientGO);
    EXPECT_EQ(DecText(holder.GetFirmGO()), firmGO);
    EXPECT_EQ(Differences(before, Take()), "");

    ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    EXPECT_NE(DecText(holder.GetClientGO()), clientGO);
    EXPECT_NE(DecText(holder.GetFirmGO()), firmGO);
}

// A call whose undo fails for good: it writes a participant, then begins a
// transaction on "tq4db" under the call's mark, which the table library then
// refuses to undo to. The call reports its own error followed by the
// refusal, the refusal is logged once at level 2, and every operation that
// reaches the dispatcher is refused with it (without a log line) until the
// dispatcher is released: the release works, and so does a new dispatcher.
TEST_F(FailedUndoTest, AnUndoThatFailsLeavesABookRefusingEveryCallUntilItIsReleased)
{
    CreateSmallBook();
    ASSERT_FALSE(HasFatalFailure());
    logged.clear();
    EXPECT_FALSE(holder.GuardedChange([](COleGoDisp& d) {
        d.InsertPart(ClientRecord("C09", "F01"));
        Access::Connection(d).BeginTransaction();
        throw tq4base::CQ9Error("The work failed.", 0u);
    }));
    const std::string refusal = std::string(kRefusalStart) + "Undo to mark failed, error code 0x" + [] {
        char code[16];
        std::snprintf(code, sizeof code, "%X", unsigned(Q9TBL_E_IN_TRANSACTION));
        return std::string(code);
    }() + kRefusalEnd;
    ExpectOwnError("The work failed.; " + refusal);
    EXPECT_TRUE(holder.Untrusted());
    EXPECT_EQ(holder.Refusal(), refusal);
    EXPECT_EQ(OwnLogTexts(2), (std::vector<std::string>{"The work failed.", "Error code: 0x0", refusal}));

    // Changes, queries and the transactions, each refused.
    logged.clear();
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"InsertPart",
         [&] {
             SPartStruct r = ClientRecord("C08", "F01");
             return holder.InsertPart(&r);
         }},
        {"CalcGO", [&] { return holder.CalcGO("C01", "F1"); }},
        {"FastCalcBCAll", [&] { return holder.FastCalcBCAll(); }},
        {"GetPartsAll", [&] { return holder.GetPartsAll() != nullptr; }},
        {"GetClientId", [&] { return holder.GetClientId("C01") != 0; }},
        {"GetGoSum", [&] { return DecText(holder.GetGoSum("C01")) != "0.00"; }},
        {"GetClientGO", [&] { return DecText(holder.GetClientGO()) != "0.00"; }},
        {"GetFirmGO", [&] { return DecText(holder.GetFirmGO()) != "0.00"; }},
        {"ExportToCSV", [&] { return holder.ExportToCSV(dir.Path().c_str()); }},
        {"BeginTrans", [&] { return holder.BeginTrans(); }},
        {"Commit", [&] { return holder.Commit(); }},
        {"Rollback", [&] { return holder.Rollback(); }},
    };
    for (const auto& [name, call] : calls)
    {
        EXPECT_FALSE(call()) << name;
        EXPECT_EQ(holder.m_lastError, refusal) << name;
        EXPECT_EQ(holder.m_lastErrorCode, CGoDispHolder::kDefaultErrorCode) << name;
    }
    EXPECT_EQ(OwnLogTexts(2), std::vector<std::string>());

    holder.ReleaseDispatcher();
    EXPECT_EQ(holder.m_disp, nullptr);
    EXPECT_EQ(holder.m_lastError, "");
    EXPECT_FALSE(holder.Untrusted());

    CreateSmallBook();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(holder.Untrusted());
    ASSERT_TRUE(holder.CalcGO("C01", "F2")) << holder.m_lastError;
    ASSERT_TRUE(holder.BeginTrans()) << holder.m_lastError;
    SPartStruct part = ClientRecord("C09", "F01");
    ASSERT_TRUE(holder.InsertPart(&part)) << holder.m_lastError;
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    EXPECT_NE(holder.GetClientId("C09"), 0);
}

// The table of that id of the connection's scheme, dropped from its database
// or created there again (the rows the connection holds in memory stay).
void DropTable(tq4tbl::CQ9TblConnection& connection, uint32_t id)
{
    tq4db::CQ9Scheme scheme(connection.GetSchemeFromConnection());
    tq4db::CQ9SQLiteConnection(connection.GetDBConnection())
        .DeleteTable(tq4db::CQ9TableScheme(scheme.GetTableByIndex(id)));
}
void CreateTableAgain(tq4tbl::CQ9TblConnection& connection, uint32_t id)
{
    tq4db::CQ9Scheme scheme(connection.GetSchemeFromConnection());
    tq4db::CQ9SQLiteConnection(connection.GetDBConnection())
        .CreateTable(tq4db::CQ9TableScheme(scheme.GetTableByIndex(id)));
}

// On a database file with Part and Order written through (NoCache), a call
// writes a participant or an order, then the table is dropped from the
// database, so that the undo cannot write the row's removal back through.
// Alone, that leaves the book undone in memory (the removal pending) and
// logged: the call reports its own error and the book takes later calls.
// With an undo of the other scheme that fails, the book cannot be trusted
// all the same, whichever scheme the undo takes first.
TEST_F(FailedUndoTest, AWriteBackThatFailsIsLoggedAndAnUndoThatFailsOutweighsIt)
{
    struct SCase
    {
        const char* name;
        void (*work)(COleGoDisp& d);
        // The tables dropped: of "tq4db" (Part) or of "tq4db_ex1" (Order).
        bool partDropped;
        bool orderDropped;
        bool untrusted;
    };
    const SCase cases[] = {
        {"a participant that cannot be taken back from the database",
         [](COleGoDisp& d) {
             d.InsertPart(ClientRecord("C09", "F01"));
             DropTable(Access::Connection(d), TBL_PART);
         },
         true, false, false},
        {"an order that cannot be taken back from the database, with an undo of \"tq4db\" refused",
         [](COleGoDisp& d) {
             SOrderStruct order = OrderRecord("C01", "F2", 1, 3, 100);
             d.InsertOrder(order);
             DropTable(Access::ConnectionEx1(d), TBL_EX1_ORDER);
             Access::Connection(d).BeginTransaction();
         },
         false, true, true},
        {"a participant that cannot be taken back from the database, with an undo of \"tq4db_ex1\" refused",
         [](COleGoDisp& d) {
             d.InsertPart(ClientRecord("C09", "F01"));
             DropTable(Access::Connection(d), TBL_PART);
             Access::ConnectionEx1(d).BeginTransaction();
         },
         true, false, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        holder.ReleaseDispatcher();
        Create("", "[db]\nconnstr=q9dbsqlite64.dll;;" + dir.File("book.db") +
                       "\n[cache_types]\nPart=NoCache\nOrder=NoCache\n");
        AddPart(FirmRecord("F01"));
        AddPart(ClientRecord("C01", "F01"));
        AddBaseContract(BaseContractRecord("BC1"));
        AddFutures(FuturesRecord("F2", "BC1"));
        const BookSnapshot before = Take();
        logged.clear();

        const auto work = c.work;
        EXPECT_FALSE(holder.GuardedChange([work](COleGoDisp& d) {
            work(d);
            throw tq4base::CQ9Error("The work failed.", 0u);
        }));
        EXPECT_EQ(holder.Untrusted(), c.untrusted) << holder.m_lastError;
        if (c.untrusted)
        {
            ExpectOwnError(std::string("The work failed.; ") + holder.Refusal());
            EXPECT_TRUE(
                EndsWith(holder.Refusal(), "(Undo to mark failed, error code 0x8012" + std::string(kRefusalEnd)))
                << holder.Refusal();
            EXPECT_EQ(OwnLogTexts(2),
                      (std::vector<std::string>{"The work failed.", "Error code: 0x0", holder.Refusal()}));
        }
        else
        {
            ExpectOwnError("The work failed.");
            EXPECT_EQ(OwnLogTexts(2),
                      (std::vector<std::string>{"The failed call's undo: Undo to mark failed: no such table: Part",
                                                "The work failed.", "Error code: 0x0"}));
            EXPECT_EQ(Differences(before, Take()), "");
            CListHolder* parts = holder.GetPartsAll();
            EXPECT_NE(parts, nullptr) << holder.m_lastError;
            CListHolder::Release(parts);
            EXPECT_TRUE(holder.CalcGO("C01", "F2")) << holder.m_lastError;
        }

        // With the tables back, the rows pending go to the database and the
        // dispatcher is released.
        if (c.partDropped)
            CreateTableAgain(Access::Connection(Disp()), TBL_PART);
        if (c.orderDropped)
            CreateTableAgain(Access::ConnectionEx1(Disp()), TBL_EX1_ORDER);
        holder.ReleaseDispatcher();
        EXPECT_EQ(holder.m_disp, nullptr) << holder.m_lastError;
        EXPECT_FALSE(holder.Untrusted());
    }
}

} // namespace
