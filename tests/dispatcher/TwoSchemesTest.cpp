// A transaction is one across the two schemes, whatever fails inside
// BeginTrans, Commit and Rollback: a failed allocation at every point of
// each, with a pending money delta and without, under the three storage
// settings (every table in memory, WriteBack and NoCache to a database
// file), and at every point of each call of a small day; a write of the
// database file that fails at the commit. Each run ends with both schemes
// at one depth and the book as before the call, or with the refusal; the
// call made again then gives the book a faultless run gives. A call that
// fails for want of memory gives its order numbers back; one refused for
// its input keeps them. A MarkCall whose second mark fails leaves no mark.
#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "BookFixture.h"
#include "BookSnapshot.h"
#include "platform/q9sys/Q9File.h"
#include "storage/SchemeDescriptors.h"
#include "tests/support/DatabaseDiskFull.h"
#include "tests/support/FailingAllocator.h"

namespace
{

using namespace dispatcher_test;

constexpr char kRefusalStart[] = "The book cannot be trusted: ";
constexpr char kRefusalEnd[] = "); DeInit, then Init and recover from the journal";

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

enum class EStorage
{
    memory,
    writeBack,
    noCache
};

const char* StorageName(EStorage s)
{
    switch (s)
    {
    case EStorage::memory:
        return "Memory";
    case EStorage::writeBack:
        return "WriteBack";
    default:
        return "NoCache";
    }
}

class TwoSchemesTest : public BookTest
{
protected:
    // The ini sections of a storage setting: every table of both schemes
    // in memory, or written back to (or through to) the test's database
    // file.
    std::string StorageSections(EStorage storage) const
    {
        if (storage == EStorage::memory)
            return "";
        std::string text = "[db]\nconnstr=q9dbsqlite64.dll;;" + dir.File("book.db") + "\n[cache_types]\n";
        for (const StorageTypeSetter& table : GetStorageTypeSetters())
            text += std::string(table.name) + "=" + StorageName(storage) + "\n";
        return text;
    }

    // A new dispatcher with a small book: BC1 with F1 and F2, firm F01 with
    // clients C01 and C02; C01 holds F1 and has an order in F1 counted by
    // its client calculation.
    void CreateSmallBook(EStorage storage)
    {
        holder.ReleaseDispatcher();
        logged.clear();
        Create("", StorageSections(storage));
        AddBaseContract(BaseContractRecord("BC1"));
        AddFutures(FuturesRecord("F1", "BC1"));
        AddFutures(FuturesRecord("F2", "BC1", 101));
        AddPart(FirmRecord("F01"));
        AddPart(ClientRecord("C01", "F01"));
        AddPart(ClientRecord("C02", "F01"));
        ASSERT_TRUE(holder.PreCalcBCAll()) << holder.m_lastError;
        AddPosition(PositionRecord("C01", "F1", 3));
        PlaceOrder(OrderRecord("C01", "F1", 1, 2, 98));
        ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
    }

    // The state of the book that a faultless run and a run whose failed
    // calls were made again must share: every row of both schemes without
    // the stamps a failed call may have taken (replID, replRev, replAct,
    // and the owner ids of the risk rows, which name rows by those ids),
    // the rows of each table in byte order; the deltas pending and carried
    // (their quantities), the GO totals, the order counter and the depths.
    std::string Content()
    {
        std::string text;
        auto table = [&](Q9TblTable* t, bool owned) {
            struct SRows
            {
                uint32_t size = 0;
                bool owned = false;
                std::vector<std::string> rows;
            } rows;
            rows.owned = owned;
            EXPECT_EQ(Q9TBLGetRecordSize(t, &rows.size), 0u);
            auto collect = [](void*, const void* record, void* context) -> uint32_t {
                SRows& r = *static_cast<SRows*>(context);
                std::string bytes(static_cast<const char*>(record), r.size);
                std::fill(bytes.begin(), bytes.begin() + 24, '\0');
                if (r.owned)
                    std::fill(bytes.begin() + 24, bytes.begin() + 32, '\0');
                r.rows.push_back(bytes);
                return 0;
            };
            EXPECT_EQ(Q9TBLEnumRecs(t, IDX_ID_U, Q9TBL_ENUM_ASC, nullptr, nullptr, collect, &rows), 0u);
            std::sort(rows.rows.begin(), rows.rows.end());
            text += "table " + std::to_string(rows.rows.size()) + ":";
            for (const std::string& r : rows.rows)
                text += r;
        };
        for (int id = 0; id < TBL_MAIN_COUNT; ++id)
            table(Access::Factory(Disp()).GetTable(id), id == TBL_RISK || id == TBL_PARTRISK);
        for (int id = 0; id < TBL_EX1_COUNT; ++id)
            table(Access::FactoryEx1(Disp()).GetTable(id), false);
        const CMoneyCalcOrderList* lists[] = {&PendingDeltas(), &Access::CarriedDeltas(Disp())};
        for (const CMoneyCalcOrderList* list : lists)
        {
            text += "deltas:";
            for (const CMoneyCalcOrder& m : *list)
                text += std::to_string(m.GetRecord().ClientID) + "/" + std::to_string(m.GetRecord().Quantity) + "/" +
                        std::to_string(static_cast<int32_t>(m.m_prevQuantity)) + ";";
        }
        text += "GO " + DecText(holder.GetClientGO()) + " " + DecText(holder.GetFirmGO());
        text += " orders " + std::to_string(Access::LastOrderNum(Disp()));
        text += " depths " + std::to_string(Connection().GetDepth()) + std::to_string(ConnectionEx1().GetDepth());
        return text;
    }

    BookSnapshot Take() { return BookSnapshot::Take(Disp()); }
    std::string Differences(const BookSnapshot& before, const BookSnapshot& after)
    {
        return BookSnapshot::Differences(Disp(), before, after);
    }

    // The refusal, in the last error after the call's own error, and in
    // every later call.
    void ExpectRefusing(const std::string& run)
    {
        const std::string refusal = holder.Refusal();
        EXPECT_TRUE(StartsWith(refusal, kRefusalStart)) << run << ": " << refusal;
        EXPECT_TRUE(EndsWith(refusal, kRefusalEnd)) << run << ": " << refusal;
        EXPECT_TRUE(EndsWith(holder.m_lastError, "; " + refusal)) << run << ": " << holder.m_lastError;
        EXPECT_FALSE(holder.BeginTrans()) << run;
        EXPECT_EQ(holder.m_lastError, refusal) << run;
        EXPECT_FALSE(holder.Rollback()) << run;
        EXPECT_EQ(holder.m_lastError, refusal) << run;
        EXPECT_EQ(holder.GetOrdersAll(), nullptr) << run;
    }
};

// ---- BeginTrans, Commit and Rollback at every allocation ------------------------------

enum class EOp
{
    beginTrans,
    commit,
    rollback
};

const char* OpName(EOp op)
{
    switch (op)
    {
    case EOp::beginTrans:
        return "BeginTrans";
    case EOp::commit:
        return "Commit";
    default:
        return "Rollback";
    }
}

class TransactionAtEveryAllocation : public TwoSchemesTest,
                                     public ::testing::WithParamInterface<std::tuple<EOp, bool, EStorage>>
{
protected:
    // The small book, and for Commit and Rollback a transaction with work
    // in both schemes: an order of C02 (a position and a money calc-order
    // in "tq4db", the order in "tq4db_ex1") and C01's calculation. With a
    // pending delta, an order of C01 in F2 is left uncalculated: placed
    // before BeginTrans, it is carried into the transaction.
    void Arrange(EOp op, bool withDelta, EStorage storage)
    {
        CreateSmallBook(storage);
        ASSERT_FALSE(HasFatalFailure());
        if (withDelta)
            PlaceOrder(OrderRecord("C01", "F2", 2, 1, 100));
        if (op == EOp::beginTrans)
            return;
        Begin();
        PlaceOrder(OrderRecord("C02", "F1", 1, 4, 99));
        ASSERT_TRUE(holder.CalcGO("C01", "F1")) << holder.m_lastError;
        if (withDelta)
            PlaceOrder(OrderRecord("C01", "F1", 2, 1, 103));
    }
    bool Call(EOp op)
    {
        switch (op)
        {
        case EOp::beginTrans:
            return holder.BeginTrans();
        case EOp::commit:
            return holder.Commit();
        default:
            return holder.Rollback();
        }
    }
};

TEST_P(TransactionAtEveryAllocation, EndsWithBothSchemesAtOneDepthAndTheBookAsBeforeOrRefused)
{
    const auto [op, withDelta, storage] = GetParam();
    Arrange(op, withDelta, storage);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Call(op)) << holder.m_lastError;
    const std::string faultless = Content();

    int failed = 0;
    for (uint64_t n = 1;; ++n)
    {
        const std::string run = std::string(OpName(op)) + ", allocation " + std::to_string(n);
        Arrange(op, withDelta, storage);
        ASSERT_FALSE(HasFatalFailure());
        const BookSnapshot before = Take();
        bool result = false;
        bool reached = false;
        {
            q9test::FailingAllocation failing(n);
            result = Call(op);
            reached = failing.Reached();
        }
        if (!reached)
        {
            EXPECT_TRUE(result) << run << ": " << holder.m_lastError;
            EXPECT_EQ(Content(), faultless) << run;
            break;
        }
        if (holder.Untrusted())
        {
            ExpectRefusing(run);
            continue;
        }
        EXPECT_EQ(Connection().GetDepth(), ConnectionEx1().GetDepth()) << run;
        if (!result)
        {
            ++failed;
            EXPECT_TRUE(holder.m_lastFailureTransient) << run << ": " << holder.m_lastError;
            EXPECT_EQ(Differences(before, Take()), "") << run;
            // Made again, the call gives the faultless book.
            ASSERT_TRUE(Call(op)) << run << ": " << holder.m_lastError;
        }
        EXPECT_EQ(Content(), faultless) << run;
        ASSERT_FALSE(HasFailure()) << run;
    }
    // Commit takes memory before its schemes move, and so does BeginTrans
    // for the copy of the deltas it carries.
    if (op == EOp::commit || (op == EOp::beginTrans && withDelta))
    {
        EXPECT_GT(failed, 0);
    }
}

std::string TransactionCaseName(const ::testing::TestParamInfo<std::tuple<EOp, bool, EStorage>>& info)
{
    return std::string(OpName(std::get<0>(info.param))) + (std::get<1>(info.param) ? "WithADelta" : "") + "_" +
           StorageName(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Transactions, TransactionAtEveryAllocation,
    ::testing::Combine(::testing::Values(EOp::beginTrans, EOp::commit, EOp::rollback), ::testing::Bool(),
                       ::testing::Values(EStorage::memory, EStorage::writeBack, EStorage::noCache)),
    TransactionCaseName);

// ---- A small day at every allocation of each call -------------------------------------

class DayAtEveryAllocation : public TwoSchemesTest, public ::testing::WithParamInterface<EStorage>
{
protected:
    // The day's calls, each through the holder: orders inside and outside
    // transactions, calculations, a commit and a rollback.
    std::vector<std::function<bool()>> Day()
    {
        auto order = [this](const char* client, const char* instr, uint8_t direction, int32_t quantity, double price) {
            return [=, this] {
                SOrderStruct r = OrderRecord(client, instr, direction, quantity, price);
                return holder.InsertOrder(&r);
            };
        };
        return {
            [this] { return holder.BeginTrans(); },
            order("C02", "F1", 1, 4, 99),
            [this] { return holder.CalcGO("C02", "F1"); },
            order("C01", "F2", 2, 1, 100),
            [this] { return holder.Commit(); },
            order("C01", "F1", 1, 1, 97),
            [this] { return holder.BeginTrans(); },
            order("C02", "F2", 1, 2, 101),
            [this] { return holder.CalcGO("C01", "F1"); },
            [this] { return holder.Rollback(); },
            [this] { return holder.BeginTrans(); },
            [this] { return holder.CalcGO("C01", "F2"); },
            [this] { return holder.Commit(); },
        };
    }
};

TEST_P(DayAtEveryAllocation, EachFailedCallMadeAgainGivesTheBookOfAFaultlessDay)
{
    const EStorage storage = GetParam();
    CreateSmallBook(storage);
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& call : Day())
        ASSERT_TRUE(call()) << holder.m_lastError;
    const std::string faultless = Content();

    const size_t calls = Day().size();
    int failed = 0;
    for (size_t at = 0; at < calls; ++at)
    {
        for (uint64_t n = 1;; ++n)
        {
            const std::string run = "call " + std::to_string(at) + ", allocation " + std::to_string(n);
            CreateSmallBook(storage);
            ASSERT_FALSE(HasFatalFailure());
            const auto day = Day();
            for (size_t k = 0; k < at; ++k)
                ASSERT_TRUE(day[k]()) << run << ": " << holder.m_lastError;
            const BookSnapshot before = Take();
            bool result = false;
            bool reached = false;
            {
                q9test::FailingAllocation failing(n);
                result = day[at]();
                reached = failing.Reached();
            }
            if (holder.Untrusted())
            {
                ExpectRefusing(run);
                continue;
            }
            EXPECT_EQ(Connection().GetDepth(), ConnectionEx1().GetDepth()) << run;
            if (!result)
            {
                ++failed;
                EXPECT_TRUE(holder.m_lastFailureTransient) << run << ": " << holder.m_lastError;
                EXPECT_EQ(Differences(before, Take()), "") << run;
                ASSERT_TRUE(day[at]()) << run << ": " << holder.m_lastError;
            }
            for (size_t k = at + 1; k < calls; ++k)
                ASSERT_TRUE(day[k]()) << run << ", call " << k << ": " << holder.m_lastError;
            EXPECT_EQ(Content(), faultless) << run;
            ASSERT_FALSE(HasFailure()) << run;
            if (!reached)
                break;
        }
    }
    EXPECT_GT(failed, 0);
}

INSTANTIATE_TEST_SUITE_P(Days, DayAtEveryAllocation,
                         ::testing::Values(EStorage::memory, EStorage::writeBack, EStorage::noCache),
                         [](const ::testing::TestParamInfo<EStorage>& info) { return StorageName(info.param); });

// ---- A database write that fails at the commit ----------------------------------------

using q9test::DiskFull;
using q9test::g_diskFull;
using q9test::SDiskFull;

class CommitOnAFullDisk : public TwoSchemesTest, public ::testing::WithParamInterface<EStorage>
{
protected:
    void SetUp() override
    {
        TwoSchemesTest::SetUp();
        g_diskFull = SDiskFull{dir.File("book.db"), 0, 0, false};
        Q9FileFaultForTest(&DiskFull);
    }
    void TearDown() override
    {
        Q9FileFaultForTest(nullptr);
        g_diskFull = SDiskFull();
        TwoSchemesTest::TearDown();
    }
    // The small book and a transaction with work in both schemes.
    void Arrange(EStorage storage)
    {
        CreateSmallBook(storage);
        ASSERT_FALSE(HasFatalFailure());
        PlaceOrder(OrderRecord("C01", "F2", 2, 1, 100));
        Begin();
        PlaceOrder(OrderRecord("C02", "F1", 1, 4, 99));
        ASSERT_TRUE(holder.CalcGO("C02", "F1")) << holder.m_lastError;
        PlaceOrder(OrderRecord("C01", "F1", 2, 1, 103));
    }
};

TEST_P(CommitOnAFullDisk, LeavesBothSchemesOpenOrRefusesAndCommitsOnceTheDiskHasRoom)
{
    const EStorage storage = GetParam();
    Arrange(storage);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    const std::string faultless = Content();

    int open = 0;
    int refused = 0;
    for (int from = 1;; ++from)
    {
        const std::string run = "write " + std::to_string(from);
        Arrange(storage);
        ASSERT_FALSE(HasFatalFailure());
        const BookSnapshot before = Take();
        g_diskFull = SDiskFull{dir.File("book.db"), from, 0, false};
        const bool result = holder.Commit();
        const bool reached = g_diskFull.reached;
        g_diskFull.failFrom = 0;
        if (!reached)
        {
            EXPECT_TRUE(result) << run << ": " << holder.m_lastError;
            EXPECT_EQ(Content(), faultless) << run;
            break;
        }
        EXPECT_FALSE(result) << run;
        if (holder.Untrusted())
        {
            ++refused;
            // "tq4db_ex1" committed, "tq4db" could not.
            EXPECT_TRUE(StartsWith(holder.Refusal(), std::string(kRefusalStart) +
                                                         "the commit of the scheme tq4db after tq4db_ex1 committed "
                                                         "failed (Commit failed: database or disk is full, "
                                                         "error code 0x"))
                << run << ": " << holder.Refusal();
            EXPECT_TRUE(StartsWith(holder.m_lastError,
                                   "Commit failed: database or disk is full; " + std::string(holder.Refusal())))
                << run << ": " << holder.m_lastError;
            EXPECT_EQ(holder.m_lastErrorCode, uint32_t(Q9DB_E_SQLITE)) << run;
            ExpectRefusing(run);
            continue;
        }
        ++open;
        // The database's own reason follows the failure's text.
        EXPECT_EQ(holder.m_lastError, "Commit failed: database or disk is full") << run;
        EXPECT_EQ(holder.m_lastErrorCode, uint32_t(Q9DB_E_SQLITE)) << run;
        EXPECT_TRUE(holder.m_lastFailureTransient) << run;
        EXPECT_EQ(Connection().GetDepth(), 1u) << run;
        EXPECT_EQ(ConnectionEx1().GetDepth(), 1u) << run;
        EXPECT_EQ(Differences(before, Take()), "") << run;
        ASSERT_TRUE(holder.Commit()) << run << ": " << holder.m_lastError;
        EXPECT_EQ(Content(), faultless) << run;
        ASSERT_FALSE(HasFailure()) << run;
    }
    // The first writes are "tq4db_ex1"'s, the later ones "tq4db"'s.
    EXPECT_GT(open, 0);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Storage, CommitOnAFullDisk, ::testing::Values(EStorage::writeBack, EStorage::noCache),
                         [](const ::testing::TestParamInfo<EStorage>& info) { return StorageName(info.param); });

// ---- Order numbers ----------------------------------------------------------------------

// An order whose call fails for want of memory gives its number back (its
// journal line is taken back, and the replay never takes that number); one
// refused for its input keeps it, as the replay takes it again.
TEST_F(TwoSchemesTest, AFailureForMemoryGivesTheOrderNumberBackAndAnInputFailureKeepsIt)
{
    // The small book with a delta pending, the list at its capacity, so
    // that the order's own delta takes memory after its number was taken.
    auto arrange = [this] {
        CreateSmallBook(EStorage::memory);
        PlaceOrder(OrderRecord("C01", "F2", 2, 1, 100));
        PendingDeltas().Items().shrink_to_fit();
    };
    // The number a faultless insert takes.
    arrange();
    ASSERT_FALSE(HasFatalFailure());
    const SOrderStruct faultless = PlaceOrder(OrderRecord("C02", "F1", 1, 4, 99));

    // Each allocation fails on a new book: an undone call leaves the list
    // with the room of its copy.
    int failed = 0;
    for (uint64_t n = 1;; ++n)
    {
        arrange();
        ASSERT_FALSE(HasFatalFailure());
        const int64_t found = Access::LastOrderNum(Disp());
        SOrderStruct r = OrderRecord("C02", "F1", 1, 4, 99);
        bool result = false;
        bool reached = false;
        {
            q9test::FailingAllocation failing(n);
            result = holder.InsertOrder(&r);
            reached = failing.Reached();
        }
        if (result)
        {
            EXPECT_EQ(r.OrdNum, faultless.OrdNum) << "allocation " << n;
            break;
        }
        ++failed;
        ASSERT_TRUE(reached) << holder.m_lastError;
        EXPECT_TRUE(holder.m_lastFailureTransient) << "allocation " << n << ": " << holder.m_lastError;
        ASSERT_EQ(Access::LastOrderNum(Disp()), found) << "allocation " << n << ": " << holder.m_lastError;
    }
    EXPECT_GT(failed, 0);

    // A number given with the order moves the counter before the order is
    // refused, here for a number another order holds already (stored
    // straight into the table, so that the counter did not see it).
    SOrderStruct held = OrderRecord("C01", "F1", 1, 1, 99);
    held.OrdNum = 9003;
    COrder(FactoryEx1(), held).Insert();
    SOrderStruct duplicate = OrderRecord("C02", "F1", 1, 1, 99);
    duplicate.OrdNum = 9003;
    EXPECT_FALSE(holder.InsertOrder(&duplicate));
    EXPECT_EQ(holder.m_lastError, "Duplicate key in a unique index");
    EXPECT_FALSE(holder.m_lastFailureTransient);
    EXPECT_EQ(Access::LastOrderNum(Disp()), 9003);
}

// Rollback takes no memory: the deltas carried into the transaction come
// back as the pending list whatever room that list has.
TEST_F(TwoSchemesTest, RollbackTakesNoMemory)
{
    CreateSmallBook(EStorage::memory);
    ASSERT_FALSE(HasFatalFailure());
    PlaceOrder(OrderRecord("C01", "F2", 2, 1, 100));
    PlaceOrder(OrderRecord("C02", "F2", 1, 3, 101));
    Begin();
    // The calculations consume the deltas pending; the list then holds no
    // room at all.
    ASSERT_TRUE(holder.CalcGO("C01", "F2")) << holder.m_lastError;
    ASSERT_TRUE(holder.CalcGO("C02", "F2")) << holder.m_lastError;
    ASSERT_EQ(PendingDeltas().Count(), 0u);
    PendingDeltas().Items().shrink_to_fit();

    bool result = false;
    EXPECT_EQ(q9test::RefusedAllocations([&] { result = holder.Rollback(); }), 0u);
    EXPECT_TRUE(result) << holder.m_lastError;
    EXPECT_FALSE(holder.Untrusted());
    EXPECT_EQ(PendingDeltas().Count(), 2u);
    EXPECT_EQ(Access::CarriedDeltas(Disp()).Count(), 0u);
    EXPECT_EQ(Connection().GetDepth(), 0u);
    EXPECT_EQ(ConnectionEx1().GetDepth(), 0u);
}

// ---- MarkCall -------------------------------------------------------------------------------

// The first call of a new book sets the first marks of both schemes, which
// take room: at every allocation of it, a failed call leaves no mark open on
// either scheme (a mark left open would keep logging every later change).
TEST_F(TwoSchemesTest, AFailedMarkOfTheSecondSchemeGivesTheFirstSchemesMarkBack)
{
    int failedAtAMark = 0;
    for (uint64_t n = 1;; ++n)
    {
        holder.ReleaseDispatcher();
        Create();
        SPartStruct firm = FirmRecord("F01");
        bool reached = false;
        bool result = false;
        {
            q9test::FailingAllocation failing(n);
            result = holder.InsertPart(&firm);
            reached = failing.Reached();
        }
        // No mark open: releasing mark 0 is refused on both connections.
        uint32_t mainMark = Q9TBLReleaseMark(Connection().Get(), 0);
        uint32_t ex1Mark = Q9TBLReleaseMark(ConnectionEx1().Get(), 0);
        EXPECT_EQ(mainMark, uint32_t(Q9TBL_E_BAD_ARG)) << "allocation " << n;
        EXPECT_EQ(ex1Mark, uint32_t(Q9TBL_E_BAD_ARG)) << "allocation " << n;
        if (!result && std::strcmp(holder.m_lastError.c_str(), "Set mark failed") == 0)
            ++failedAtAMark;
        ASSERT_FALSE(HasFailure());
        if (!reached)
            break;
    }
    EXPECT_GT(failedAtAMark, 0);
}

} // namespace
