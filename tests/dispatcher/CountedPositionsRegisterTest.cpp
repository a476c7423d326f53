// The register of counted positions on its own: what it finds after records
// and forgets, and what a rollback gives back, whatever the transaction did;
// and the register of order levels under a call's mark when allocations
// fail.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "dispatcher/CountedPositions.h"
#include "tests/support/FailingAllocator.h"

namespace
{

SPositionStruct Quantity(int32_t quantity)
{
    SPositionStruct r{};
    r.Quantity = quantity;
    return r;
}

// The quantities the register finds for the pairs (client 1 or 2, "F1" or
// "F2"); a pair it does not know is left out.
std::map<std::string, int32_t> Contents(const CCountedPositions& counted)
{
    std::map<std::string, int32_t> found;
    for (const int64_t client : {1, 2})
        for (const char* instr : {"F1", "F2"})
            if (const SPositionStruct* p = counted.Find(client, instr))
                found[std::to_string(client) + instr] = p->Quantity;
    return found;
}

// Client 1: 1 in F1, 2 in F2; client 2: 3 in F1.
void Fill(CCountedPositions& counted)
{
    counted.Record(1, "F1", Quantity(1));
    counted.Record(1, "F2", Quantity(2));
    counted.Record(2, "F1", Quantity(3));
}

TEST(CountedPositionsRegisterTest, RecordReplacesAndTheForgetsForgetTheirPairs)
{
    CCountedPositions counted;
    EXPECT_TRUE(counted.Empty());
    Fill(counted);
    counted.Record(1, "F1", Quantity(4));
    EXPECT_EQ(Contents(counted), (std::map<std::string, int32_t>{{"1F1", 4}, {"1F2", 2}, {"2F1", 3}}));
    counted.ForgetInstrument("F1");
    EXPECT_EQ(Contents(counted), (std::map<std::string, int32_t>{{"1F2", 2}}));
    counted.ForgetAll();
    EXPECT_TRUE(counted.Empty());
}

// What a transaction or a call may do to the register.
using Step = void (*)(CCountedPositions&);
struct WorkCase
{
    const char* name;
    std::vector<Step> work;
};
const WorkCase kWorkCases[] = {
    {"nothing", {}},
    {"records",
     {[](CCountedPositions& c) { c.Record(1, "F1", Quantity(9)); },
      [](CCountedPositions& c) { c.Record(2, "F2", Quantity(8)); },
      [](CCountedPositions& c) { c.Record(1, "F1", Quantity(7)); }}},
    {"forget an instrument, then record",
     {[](CCountedPositions& c) { c.ForgetInstrument("F1"); },
      [](CCountedPositions& c) { c.Record(2, "F1", Quantity(6)); }}},
    {"record, forget all, record",
     {[](CCountedPositions& c) { c.Record(1, "F2", Quantity(5)); },
      [](CCountedPositions& c) { c.Record(2, "F2", Quantity(5)); }, [](CCountedPositions& c) { c.ForgetAll(); },
      [](CCountedPositions& c) { c.Record(1, "F1", Quantity(4)); }, [](CCountedPositions& c) { c.ForgetAll(); }}},
};

void DoWork(const WorkCase& c, CCountedPositions& counted)
{
    for (const Step step : c.work)
        step(counted);
}

TEST(CountedPositionsRegisterTest, RollbackGivesBackTheRegisterOfBeginWhateverTheTransactionDid)
{
    for (const WorkCase& c : kWorkCases)
    {
        CCountedPositions counted;
        Fill(counted);
        const auto atBegin = Contents(counted);
        counted.Begin();
        DoWork(c, counted);
        counted.Rollback();
        EXPECT_EQ(Contents(counted), atBegin) << c.name;

        // Committed, the work stays: a rollback without Begin changes
        // nothing.
        counted.Begin();
        DoWork(c, counted);
        const auto done = Contents(counted);
        counted.Commit();
        counted.Rollback();
        EXPECT_EQ(Contents(counted), done) << c.name;
    }
}

// A call's mark, with no transaction open or inside one: an undo gives back
// the register of the mark and leaves the transaction's earlier changes; a
// release keeps the call's changes for the transaction to commit or roll
// back.
TEST(CountedPositionsRegisterTest, ACallsMarkIsUndoneAloneOrKeptForItsTransaction)
{
    for (const WorkCase& c : kWorkCases)
    {
        SCOPED_TRACE(c.name);
        CCountedPositions counted;
        Fill(counted);
        const auto atStart = Contents(counted);
        size_t mark = counted.Mark();
        DoWork(c, counted);
        counted.UndoTo(mark);
        EXPECT_EQ(Contents(counted), atStart);

        mark = counted.Mark();
        DoWork(c, counted);
        const auto done = Contents(counted);
        counted.Release(mark);
        counted.Rollback();
        EXPECT_EQ(Contents(counted), done);

        // Inside a transaction that changed the register (forgetting all of
        // it, or one pair) before the call.
        for (const Step before : {Step([](CCountedPositions& k) { k.Record(2, "F1", Quantity(11)); }),
                                  Step([](CCountedPositions& k) { k.ForgetAll(); })})
        {
            counted.ForgetAll();
            Fill(counted);
            counted.Begin();
            before(counted);
            const auto atCall = Contents(counted);
            mark = counted.Mark();
            DoWork(c, counted);
            counted.UndoTo(mark);
            EXPECT_EQ(Contents(counted), atCall);
            mark = counted.Mark();
            DoWork(c, counted);
            counted.Release(mark);
            counted.Rollback();
            EXPECT_EQ(Contents(counted), atStart);
        }
    }
}

TEST(CountedPositionsRegisterTest, ABeginSupersedesATransactionLeftOpen)
{
    CCountedPositions counted;
    Fill(counted);
    counted.Begin();
    counted.Record(1, "F1", Quantity(9));
    counted.Begin();
    counted.Record(2, "F1", Quantity(8));
    counted.Rollback();
    EXPECT_EQ(Contents(counted), (std::map<std::string, int32_t>{{"1F1", 9}, {"1F2", 2}, {"2F1", 3}}));
}

// A client calculation looks up the same pair again and again, and the
// register keeps its last look-up: every change in between must show in the
// next look-up of that pair, whether the entry came, went, changed in place
// or came back with a rollback.
TEST(CountedPositionsRegisterTest, TheSamePairLookedUpAroundEveryChangeShowsTheChange)
{
    struct Case
    {
        const char* name;
        int64_t client;
        const char* instr;
        std::vector<Step> steps;
        std::vector<int32_t> after; // the pair's quantity after each step, -1: none
    };
    const Case cases[] = {
        {"a new entry", 2, "F2", {[](CCountedPositions& c) { c.Record(2, "F2", Quantity(5)); }}, {5}},
        {"an entry changed in place", 1, "F1", {[](CCountedPositions& c) { c.Record(1, "F1", Quantity(4)); }}, {4}},
        {"an instrument forgotten, then recorded",
         1,
         "F1",
         {[](CCountedPositions& c) { c.ForgetInstrument("F1"); },
          [](CCountedPositions& c) { c.Record(1, "F1", Quantity(6)); }},
         {-1, 6}},
        {"all forgotten", 1, "F2", {[](CCountedPositions& c) { c.ForgetAll(); }}, {-1}},
        {"a new entry rolled back",
         2,
         "F2",
         {[](CCountedPositions& c) { c.Begin(); }, [](CCountedPositions& c) { c.Record(2, "F2", Quantity(7)); },
          [](CCountedPositions& c) { c.Rollback(); }},
         {-1, 7, -1}},
        {"all forgotten and rolled back",
         2,
         "F1",
         {[](CCountedPositions& c) { c.Begin(); }, [](CCountedPositions& c) { c.ForgetAll(); },
          [](CCountedPositions& c) { c.Rollback(); }},
         {3, -1, 3}},
        {"a change in place rolled back",
         1,
         "F2",
         {[](CCountedPositions& c) { c.Begin(); }, [](CCountedPositions& c) { c.Record(1, "F2", Quantity(8)); },
          [](CCountedPositions& c) { c.Rollback(); }},
         {2, 8, 2}},
    };
    const auto quantity = [](const SPositionStruct* p) { return p ? p->Quantity : -1; };
    for (const Case& c : cases)
    {
        CCountedPositions counted;
        Fill(counted);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            counted.Find(c.client, c.instr);
            c.steps[i](counted);
            EXPECT_EQ(quantity(counted.Find(c.client, c.instr)), c.after[i]) << c.name << ", step " << i;
            // The same once another pair was looked up in between.
            counted.Find(9, "F9");
            EXPECT_EQ(quantity(counted.Find(c.client, c.instr)), c.after[i]) << c.name << ", step " << i;
        }
    }
}

// The register of order levels under a call's mark, with instrument codes
// too long to be kept without an allocation of their own: each change of a
// call, and the undo of any list of them.
const char kLongF1[] = "FUTURES-CODE-OF-24-CHR-1";
const char kLongF2[] = "FUTURES-CODE-OF-24-CHR-2";

SCountedLevels Levels(std::initializer_list<int32_t> quantities)
{
    SCountedLevels levels;
    for (const int32_t q : quantities)
    {
        SCountedLevel& level = levels.emplace_back();
        level.direction = 1;
        level.quantity = q;
    }
    return levels;
}

// Every pair the levels register knows, with its levels' quantities.
std::map<std::string, std::vector<int32_t>> LevelContents(const CCountedOrderLevels& counted)
{
    std::map<std::string, std::vector<int32_t>> found;
    counted.ForEach([&](int64_t client, const std::string& instr, const SCountedLevels& levels) {
        std::vector<int32_t>& quantities = found[std::to_string(client) + " " + instr];
        for (const SCountedLevel& level : levels)
            quantities.push_back(level.quantity);
    });
    return found;
}

// Client 1: levels in both instruments; client 2: in the first.
void FillLevels(CCountedOrderLevels& counted)
{
    counted.Record(1, kLongF1, Levels({1, 2, 3}));
    counted.Record(1, kLongF2, Levels({4}));
    counted.Record(2, kLongF1, Levels({5, 6}));
}

using LevelStep = void (*)(CCountedOrderLevels&);
struct LevelCase
{
    const char* name;
    LevelStep step;
};
const LevelCase kLevelCases[] = {
    {"a change of a pair",
     [](CCountedOrderLevels& c) {
         c.Record(1, kLongF1, Levels({7, 8, 9, 10, 11}));
     }},
    {"a new pair",
     [](CCountedOrderLevels& c) {
         c.Record(2, kLongF2, Levels({12, 13}));
     }},
    {"an instrument forgotten", [](CCountedOrderLevels& c) { c.ForgetInstrument(kLongF1); }},
    {"everything forgotten", [](CCountedOrderLevels& c) { c.ForgetAll(); }},
};

// A failed call's undo must not stop halfway: after any list of changes,
// UndoTo makes no allocation at all (the first one it asked for would fail).
TEST(CountedPositionsRegisterTest, AnUndoAllocatesNothing)
{
    const std::vector<std::vector<int>> lists = {{0}, {1}, {2}, {3}, {0, 2, 1}, {2, 1, 0}, {0, 3, 1, 0}, {1, 0, 2, 3}};
    for (const bool inTransaction : {false, true})
        for (const std::vector<int>& list : lists)
        {
            CCountedOrderLevels counted;
            FillLevels(counted);
            if (inTransaction)
            {
                counted.Begin();
                counted.Record(2, kLongF1, Levels({14}));
            }
            const auto atMark = LevelContents(counted);
            const size_t mark = counted.Mark();
            std::string name;
            for (const int k : list)
            {
                kLevelCases[k].step(counted);
                name += std::string(kLevelCases[k].name) + "; ";
            }
            bool allocated = false;
            {
                q9test::FailingAllocation failing(1);
                counted.UndoTo(mark);
                allocated = failing.Reached();
            }
            EXPECT_FALSE(allocated) << name << (inTransaction ? "in a transaction" : "");
            EXPECT_EQ(LevelContents(counted), atMark) << name << (inTransaction ? "in a transaction" : "");
        }
}

// A change whose step cannot be logged for want of memory (at each of its
// allocations in turn) fails, and the undo to the call's mark gives back the
// register as it stood at the mark, whatever the change had done.
TEST(CountedPositionsRegisterTest, AChangeFailingAtAnyAllocationIsUndoneWhole)
{
    for (const LevelCase& c : kLevelCases)
        for (uint64_t n = 1;; ++n)
        {
            CCountedOrderLevels counted;
            FillLevels(counted);
            // A change logged before, so that the step of the change tried
            // is not the log's first.
            const size_t mark = counted.Mark();
            counted.Record(2, kLongF2, Levels({15}));
            counted.UndoTo(mark);
            const auto atMark = LevelContents(counted);
            const size_t again = counted.Mark();
            bool reached = false;
            {
                q9test::FailingAllocation failing(n);
                try
                {
                    c.step(counted);
                }
                catch (const std::bad_alloc&)
                {
                }
                reached = failing.Reached();
            }
            counted.UndoTo(again);
            EXPECT_EQ(LevelContents(counted), atMark) << c.name << ", allocation " << n;
            if (!reached)
                break;
        }
}

} // namespace
