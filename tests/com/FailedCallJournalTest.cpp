// The journal holds what the host was told: a call that failed for want of
// memory (or of the database behind the tables) changes nothing and takes
// its journal line back, so that the journal replayed in a fresh session
// gives the book the live session holds, whichever allocation of a day
// failed. A call refused for its input keeps its line; the replay refuses it
// again. A book that cannot be known whole refuses every later call. A call
// that failed took no record number, so the replay numbers every row as the
// live session did (RecordNumbersTest).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "KavelFixture.h"
#include "platform/q9sys/Q9File.h"
#include "platform/q9sys/Q9MapFile.h"
#include "storage/SchemeDescriptors.h"
#include "tests/dispatcher/BookSnapshot.h"
#include "tests/support/DatabaseDiskFull.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/SqliteAllocations.h"

namespace
{

using namespace kavel_test;

using dispatcher_test::BookSnapshot;
using q9test::DiskFull;
using q9test::g_diskFull;
using q9test::SDiskFull;

class FailedCallJournalTest : public KavelTest
{
protected:
    void TearDown() override
    {
        Q9FileFaultForTest(nullptr);
        g_diskFull = SDiskFull();
        KavelTest::TearDown();
    }

    struct SCall
    {
        const char* name;
        std::function<HRESULT()> call;
    };

    // A case of its own: the journal "session.xplog" in the folder of that
    // name, and an ini file that names it; with a storage named, every table
    // of both schemes of that storage setting, written back (or through) to
    // "book.db" there, or (file false) to a database in memory.
    void NewCase(const std::string& name, const char* storage = nullptr, bool file = true)
    {
        std::filesystem::create_directories(dir.File(name));
        journalPath = dir.File(name + "/session.xplog");
        std::string sections;
        if (storage)
        {
            if (file)
                sections = "[db]\nconnstr=q9dbsqlite64.dll;;" + dir.File(name + "/book.db") + "\n";
            sections += "[cache_types]\n";
            for (const StorageTypeSetter& table : GetStorageTypeSetters())
                sections += std::string(table.name) + "=" + storage + "\n";
        }
        kavelIni = WriteIni(true, sections, name + ".ini");
    }

    // The market and the participants, made before the day.
    void MakeMarket()
    {
        OpenMarket();
        ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK);
        ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK);
        ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C2", "FIRM")), S_OK);
    }

    HRESULT Order(const char* client, const char* instr, BYTE direction, LONG quantity, const char* price)
    {
        LONGLONG number = 0;
        return AddOrder("FIRM", client, instr, direction, quantity, price, &number);
    }

    HRESULT CalcGO(const char* client, const char* instr) { return kavel->CalcGO(Bstr(client), Bstr(instr)); }

    // A small day: orders in and out of transactions, a position, their GO,
    // a transaction rolled back and a recalculation of every position.
    std::vector<SCall> Day()
    {
        return {
            {"BeginTrans", [this] { return kavel->BeginTrans(); }},
            {"InsertOrder", [this] { return Order("C1", "F1", 1, 5, "101"); }},
            {"CalcGO", [this] { return CalcGO("C1", "F1"); }},
            {"Commit", [this] { return kavel->Commit(); }},
            {"InsertOrder", [this] { return Order("C1", "F2", 2, 3, "100"); }},
            {"CalcGO", [this] { return CalcGO("C1", "F2"); }},
            {"InsertPosition", [this] { return AddPosition("C2", "F1", 10, "100"); }},
            {"CalcGO", [this] { return CalcGO("C2", "F1"); }},
            {"BeginTrans", [this] { return kavel->BeginTrans(); }},
            {"InsertOrder", [this] { return Order("C2", "O1C100", 1, 2, "4"); }},
            {"CalcGO", [this] { return CalcGO("C2", "O1C100"); }},
            {"Rollback", [this] { return kavel->Rollback(); }},
            {"BeginTrans", [this] { return kavel->BeginTrans(); }},
            {"InsertOrder", [this] { return Order("C1", "G1", 1, 1, "200"); }},
            {"InsertOrder_AsString",
             [this] {
                 const THeldObject<COleOrder> order(COleOrder::New());
                 if (!order)
                     return E_OUTOFMEMORY;
                 order.Get()->put_Firm(Bstr("FIRM"));
                 order.Get()->put_Client(Bstr("C2"));
                 order.Get()->put_Instr(Bstr("F2"));
                 order.Get()->put_Direction(2);
                 order.Get()->put_Quantity(4);
                 order.Get()->put_Price(Bstr("99"));
                 BSTR number = nullptr;
                 const HRESULT hr = kavel->InsertOrder_AsString(order.Get(), &number);
                 SysFreeString(number);
                 return hr;
             }},
            {"CalcGO", [this] { return CalcGO("C1", "G1"); }},
            {"Commit", [this] { return kavel->Commit(); }},
            {"FastCalcBCAll", [this] { return kavel->FastCalcBCAll(); }},
        };
    }

    // The book as a host sees it: every order, each client's GO over its
    // codes, the figures of the last CalcGO, and whether a transaction is
    // open.
    std::vector<std::string> Book()
    {
        std::vector<std::string> out = OrderLines();
        for (const char* client : {"C1", "C2"})
        {
            BSTR go = nullptr;
            const HRESULT hr = kavel->GetClientGoSum(Bstr(client), &go);
            out.push_back(std::string("GO ") + client + " " + std::to_string(hr) + " " + Take(go));
        }
        out.push_back("last " + ClientGO() + " " + FirmGO());
        const bool begun = kavel->m_holder.m_disp && kavel->m_holder.BeginTrans();
        out.push_back("transaction " + (begun ? (kavel->m_holder.Rollback(), std::string("none"))
                                              : "not begun: " + kavel->m_holder.m_lastError));
        return out;
    }

    // The journal Init kept in the case's folder: the one file beside the
    // journal whose name is that of a kept journal; "" when there is none.
    std::string KeptJournal() const
    {
        const std::filesystem::path folder = std::filesystem::path(journalPath).parent_path();
        std::string kept;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            const std::string name = entry.path().filename().string();
            if (name.rfind("session.2", 0) == 0 && name.size() > 6 && name.compare(name.size() - 6, 6, ".xplog") == 0)
                kept = entry.path().string();
        }
        return kept;
    }

    // The day with its nth allocation failing (0: none): what each call
    // answered, the live book, and the book a fresh session gets from the
    // day's journal. True when the live book refused calls at the end.
    bool RunDay(uint64_t n, std::vector<HRESULT>& answers, std::vector<std::string>& live,
                std::vector<std::string>& replayed, uint64_t* count = nullptr)
    {
        NewCase("day" + std::to_string(n));
        MakeMarket();
        const std::vector<SCall> day = Day();
        answers.assign(day.size(), S_OK);
        failedIn = nullptr;
        {
            q9test::FailingAllocation failing(n);
            for (size_t i = 0; i < day.size(); ++i)
            {
                // The test's own texts may meet the failing allocation too:
                // that call is then not made.
                try
                {
                    answers[i] = day[i].call();
                }
                catch (const std::bad_alloc&)
                {
                    answers[i] = E_OUTOFMEMORY;
                }
                if (!failedIn && failing.Reached())
                    failedIn = day[i].name;
            }
            if (count)
                *count = failing.Count();
        }
        const bool refused = kavel->m_holder.Untrusted();
        // A transaction a failed Commit left open is the host's to end: the
        // host that goes on rolls it back, as a recovery would.
        kavel->Rollback();
        live = Book();
        EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
        EXPECT_EQ(InitKavel(), S_OK) << Error();
        const std::string kept = KeptJournal();
        EXPECT_FALSE(kept.empty());
        EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << Error();
        replayed = Book();
        EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
        return refused;
    }

    // The call of the day in which the failing allocation fell.
    const char* failedIn = nullptr;
};

TEST_F(FailedCallJournalTest, TheJournalOfADayWithAFailedAllocationGivesTheBookTheHostHolds)
{
    std::vector<HRESULT> answers;
    std::vector<std::string> faultless, replayed;
    uint64_t count = 0;
    RunDay(0, answers, faultless, replayed, &count);
    ASSERT_EQ(replayed, faultless);
    for (size_t i = 0; i < answers.size(); ++i)
        ASSERT_EQ(answers[i], S_OK) << Day()[i].name;
    ASSERT_GT(count, 0u);

    // Every allocation of the first ones, then a stride over the rest: the
    // day's allocations are many, mostly of the same kinds.
    int failedCalls = 0;
    std::vector<std::string> live;
    for (uint64_t n = 1; n <= count; n += n < 400 ? 1 : 7)
    {
        const bool refused = RunDay(n, answers, live, replayed);
        for (const HRESULT hr : answers)
            failedCalls += FAILED(hr) ? 1 : 0;
        if (refused)
            continue;
        std::ostringstream said;
        for (size_t i = 0; i < answers.size(); ++i)
            if (answers[i] != S_OK)
                said << " " << Day()[i].name << "#" << i << "=0x" << std::hex << static_cast<unsigned>(answers[i])
                     << std::dec;
        EXPECT_EQ(replayed, live) << "the allocation " << n << " failed, in " << (failedIn ? failedIn : "none") << ";"
                                  << said.str();
        if (HasFailure())
            break;
    }
    EXPECT_GT(failedCalls, 0);
}

// A Commit whose database write fails (a full disk) commits neither scheme
// and leaves the transaction open, its line taken back: committed again once
// the disk has room, the journal gives the live book. One that committed a
// scheme before the write failed refuses the book, its line kept: the
// recovery commits the transaction, and gives the faultless book.
TEST_F(FailedCallJournalTest, ACommitWhoseDatabaseWriteFailsLeavesAJournalThatGivesTheBookBack)
{
    for (const char* storage : {"WriteBack", "NoCache"})
    {
        int open = 0;
        int refused = 0;
        std::vector<std::string> faultless;
        for (int from = 0;; ++from)
        {
            const std::string name = std::string(storage) + std::to_string(from);
            NewCase(name, storage);
            MakeMarket();
            const std::vector<SCall> day = Day();
            for (size_t i = 0; i + 2 < day.size(); ++i)
                ASSERT_EQ(day[i].call(), S_OK) << name << " " << day[i].name << ": " << Error();
            ASSERT_STREQ(day[day.size() - 2].name, "Commit");
            g_diskFull = SDiskFull{dir.File(name + "/book.db"), from, 0, false};
            Q9FileFaultForTest(&DiskFull);
            const HRESULT hr = kavel->Commit();
            const std::string error = hr == S_OK ? "" : Error();
            Q9FileFaultForTest(nullptr);
            const bool reached = g_diskFull.reached;
            if (from > 0 && !reached)
            {
                EXPECT_EQ(hr, S_OK) << name << ": " << error;
                break;
            }
            if (from > 0)
            {
                EXPECT_EQ(hr, E_FAIL) << name;
                if (kavel->m_holder.Untrusted())
                {
                    ++refused;
                    EXPECT_NE(error.find("The book cannot be trusted: the commit of the scheme tq4db"),
                              std::string::npos)
                        << name << ": " << error;
                    EXPECT_EQ(kavel->FastCalcBCAll(), DISP_E_EXCEPTION) << name;
                }
                else
                {
                    ++open;
                    EXPECT_EQ(kavel->Commit(), S_OK) << name << ": " << Error();
                }
            }
            const bool untrusted = kavel->m_holder.Untrusted();
            if (!untrusted)
            {
                EXPECT_EQ(day.back().call(), S_OK) << name;
            }
            // A refused book answers no query.
            const std::vector<std::string> live = untrusted ? std::vector<std::string>() : Book();
            if (from == 0)
                faultless = live;
            EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
            EXPECT_EQ(InitKavel(), S_OK) << Error();
            const std::string kept = KeptJournal();
            ASSERT_FALSE(kept.empty()) << name;
            EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << name << ": " << Error();
            if (untrusted)
            {
                // The recovery commits what the refused Commit began, and
                // the day's last call is made on the recovered book.
                EXPECT_EQ(kavel->FastCalcBCAll(), S_OK) << name << ": " << Error();
            }
            const std::vector<std::string> replayed = Book();
            EXPECT_EQ(replayed, untrusted ? faultless : live) << name;
            EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
            ASSERT_FALSE(HasFailure()) << name;
        }
        EXPECT_GT(open, 0) << storage;
        EXPECT_GT(refused, 0) << storage;
    }
}

// An instrument request that fails for want of memory loads nothing and
// takes its line back: the journal replayed gives the instruments the live
// session holds, none or all of them.
TEST_F(FailedCallJournalTest, AnInstrumentLoadThatFailsForMemoryLeavesNoLineToReplay)
{
    // The futures a session holds, by code.
    auto futures = [this] {
        std::vector<std::string> codes;
        IOleFuturesCol* list = nullptr;
        if (kavel->GetFutures(&list) != S_OK || !list)
            return codes;
        LONG n = 0;
        list->get_Count(&n);
        for (LONG i = 0; i < n; ++i)
        {
            IOleFutures* item = nullptr;
            if (list->get_Item(i, &item) == S_OK && item)
            {
                BSTR code = nullptr;
                item->get_Code(&code);
                codes.push_back(Take(code));
                item->Release();
            }
        }
        list->Release();
        return codes;
    };
    int failed = 0;
    for (uint64_t n = 1;; ++n)
    {
        ASSERT_LT(n, 100000u);
        NewCase("load" + std::to_string(n));
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        HRESULT hr = S_OK;
        bool reached = false;
        {
            q9test::FailingAllocation failing(n);
            hr = kavel->GetInstrumentParameters();
            reached = failing.Reached();
        }
        const std::string error = hr == S_OK ? "" : Error();
        const std::vector<std::string> live = futures();
        EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
        EXPECT_EQ(InitKavel(), S_OK) << Error();
        const std::string kept = KeptJournal();
        if (!kept.empty())
        {
            EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << n << ": " << Error();
        }
        EXPECT_EQ(futures(), live) << "the allocation " << n << " failed: 0x" << std::hex << hr << " " << error;
        EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
        ASSERT_FALSE(HasFailure());
        if (!reached)
        {
            EXPECT_EQ(hr, S_OK);
            EXPECT_FALSE(live.empty());
            break;
        }
        failed += FAILED(hr) ? 1 : 0;
    }
    EXPECT_GT(failed, 0);
}

} // namespace

namespace
{

// The faults of the test below: the database file's writes fail as on a
// full disk (DiskFull), and the journal, once its first write went through,
// can be neither written nor cut.
int g_journalWrites = 0;
std::string g_journalFile;
int DatabaseFullJournalStuck(const char* call, const char* path, bool done)
{
    if (const int error = DiskFull(call, path, done))
        return error;
    if (done || g_journalFile != path)
        return 0;
    if (std::strcmp(call, "truncate") == 0)
        return EIO;
    if (std::strcmp(call, "write") == 0 && ++g_journalWrites > 1)
        return EIO;
    return 0;
}

} // namespace

// A call that failed for the machine whose journal line cannot be taken back
// (the journal written off its mapping, the database's write failing, the
// journal's cut and overwrite failing) says so in its own answer: its error
// text, then "; " and the refusal. Every later call is refused, and the
// recovery makes that call: the recovered book holds it.
TEST_F(FailedCallJournalTest, ACallWhoseLineCannotBeTakenBackSaysSoAndTheRecoveryMakesIt)
{
    // The book the recovery is to give: the market and an order, made
    // without a fault.
    NewCase("faultless", "NoCache");
    MakeMarket();
    ASSERT_EQ(Order("C1", "F1", 1, 5, "101"), S_OK) << Error();
    const std::vector<std::string> withOrder = Book();
    ASSERT_EQ(kavel->DeInit(), S_OK);

    // The journal goes on with plain writes from its start: no chunk can be
    // reserved.
    NewCase("stuck", "NoCache");
    Q9MapFileFailForTest(1 << 20);
    MakeMarket();
    const std::vector<std::string> before = Book();
    const std::string lines = JournalText();
    g_diskFull = SDiskFull{dir.File("stuck/book.db"), 1, 0, false};
    g_journalFile = std::filesystem::canonical(journalPath).string();
    g_journalWrites = 0;
    Q9FileFaultForTest(&DatabaseFullJournalStuck);
    const HRESULT hr = Order("C1", "F1", 1, 5, "101");
    const std::string error = Error();
    Q9FileFaultForTest(nullptr);
    Q9MapFileFailForTest(0);
    ASSERT_TRUE(g_diskFull.reached);
    ASSERT_EQ(g_journalWrites, 2) << "the line was written, and its take-back tried to overwrite it";
    EXPECT_EQ(hr, E_FAIL);
    ASSERT_TRUE(kavel->m_holder.Untrusted());
    const std::string refusal = kavel->m_holder.Refusal();
    EXPECT_EQ(refusal.rfind("The book cannot be trusted: the take-back of a failed call's journal line failed (", 0),
              0u)
        << refusal;
    // The call's own text, the database's reason in it, then the refusal.
    EXPECT_EQ(error.rfind(kavel->m_holder.m_lastError.substr(0, kavel->m_holder.m_lastError.find(';')), 0), 0u)
        << error;
    EXPECT_NE(error.find("database or disk is full"), std::string::npos) << error;
    EXPECT_EQ(error.size() - error.rfind("; " + refusal), refusal.size() + 2) << error;
    EXPECT_EQ(error.find(refusal), error.rfind(refusal)) << "the refusal once: " << error;
    // The line stays in the journal, and every later call is refused.
    const std::string after = JournalText();
    EXPECT_EQ(after.compare(0, lines.size(), lines), 0);
    EXPECT_EQ(after.substr(lines.size()).rfind("[InsertOrder]=", 0), 0u) << after.substr(lines.size());
    EXPECT_EQ(CalcGO("C1", "F1"), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), refusal);
    EXPECT_EQ(Order("C2", "F1", 1, 1, "101"), DISP_E_EXCEPTION);
    EXPECT_EQ(JournalText(), after);
    ASSERT_EQ(kavel->DeInit(), S_OK);

    // The recovery makes the call.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    const std::string kept = KeptJournal();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << Error();
    EXPECT_EQ(Book(), withOrder);
    EXPECT_NE(Book(), before);
    ASSERT_EQ(kavel->DeInit(), S_OK);
}

// The fate of a failed call's journal line, as how far the call went says
// it: a body that threw without saying what its operation did keeps its
// line and has the book refused, since the book may hold the call.
TEST(FailedLineFate, ABodyThatThrewTakesItsLineBackOnlyWhenItSaidTheBookIsAsItWas)
{
    using Call = COleKavel::SKavelCall;
    using Book = Call::EBook;
    using Fate = COleKavel::EFailedLine;
    struct SCase
    {
        bool threw;
        Book book;
        bool transient;
        Fate fate;
    };
    const SCase cases[] = {
        // Answered without throwing: a failure of the machine takes its line
        // back (a failed operation changed nothing), one of the input keeps it.
        {false, Book::unsaid, true, Fate::takeBack},
        {false, Book::unchanged, true, Fate::takeBack},
        {false, Book::unchanged, false, Fate::keep},
        {false, Book::unsaid, false, Fate::keep},
        // Threw: only a body that said its operation left the book as it was.
        {true, Book::unchanged, false, Fate::takeBack},
        {true, Book::unchanged, true, Fate::takeBack},
        {true, Book::unsaid, false, Fate::refuse},
        {true, Book::unsaid, true, Fate::refuse},
        {true, Book::changed, false, Fate::refuse},
        {true, Book::changed, true, Fate::refuse},
    };
    for (const SCase& c : cases)
    {
        Call call;
        call.lineWritten = true;
        call.threw = c.threw;
        call.book = c.book;
        EXPECT_EQ(COleKavel::FailedLineFate(call, c.transient), c.fate)
            << c.threw << " " << static_cast<int>(c.book) << " " << c.transient;
    }
    // What a fresh call says: nothing.
    EXPECT_EQ(Call().book, Book::unsaid);
}

namespace
{

// ---- Record numbers ----------------------------------------------------------------

// A call that fails gives back every record number it took. A day under each
// storage setting with one insert failing (the database's disk full from
// each of its writes on; each allocation in turn, SQLite's own among them),
// then more inserts, positions given back with the session's own ClientIDs,
// orders changed and withdrawn by their record numbers, a futures updated by
// its own and a participant renamed by its own: the recovery (the live
// session's journal replayed in a fresh one) numbers every row as the live
// session did, so its book is the live book, record numbers included, and
// its summary counts no failed line but the one the live session kept.
class RecordNumbersTest : public FailedCallJournalTest
{
protected:
    COleGoDisp& Disp() { return *kavel->m_holder.m_disp; }

    // The insert made under the fault; its value object is made before.
    struct SInsert
    {
        const char* name;
        std::function<IDispatch*()> make;
        std::function<HRESULT(IDispatch*)> call;
    };
    // The load of the market made under the fault, and again without one
    // when it failed: the instruments' rows of the transaction it rolled
    // back take no number.
    SInsert MarketLoad()
    {
        return {"GetInstrumentParameters", [] { return static_cast<IDispatch*>(nullptr); },
                [this](IDispatch*) { return kavel->GetInstrumentParameters(); }};
    }
    std::vector<SInsert> Inserts()
    {
        return {
            {"InsertPart of a client",
             [] { return static_cast<IOlePart*>(COlePart::NewWith(dispatcher_test::ClientRecord("C3", "FIRM"))); },
             [this](IDispatch* o) { return kavel->InsertPart(static_cast<IOlePart*>(o)); }},
            // A firm's row is inserted, then updated with its own number.
            {"InsertPart of a firm",
             [] { return static_cast<IOlePart*>(COlePart::NewWith(dispatcher_test::FirmRecord("F2"))); },
             [this](IDispatch* o) { return kavel->InsertPart(static_cast<IOlePart*>(o)); }},
            // The client's position in the option is made first, then the
            // order and its price level.
            {"InsertOrder",
             [] {
                 COleOrder* order = COleOrder::New();
                 order->put_Firm(Bstr("FIRM"));
                 order->put_Client(Bstr("C2"));
                 order->put_Instr(Bstr("O1C100"));
                 order->put_Direction(1);
                 order->put_Quantity(2);
                 order->put_Price(Bstr("4"));
                 return static_cast<IOleOrder*>(order);
             },
             [this](IDispatch* o) {
                 LONGLONG number = 0;
                 return kavel->InsertOrder(static_cast<IOleOrder*>(o), &number);
             }},
            {"InsertFutures",
             [] {
                 return static_cast<IOleFutures*>(
                     COleFutures::NewWith(dispatcher_test::FuturesRecord("FX1", "BC1", 100)));
             },
             [this](IDispatch* o) { return kavel->InsertFutures(static_cast<IOleFutures*>(o)); }},
        };
    }

    // fn(item, index, count) for each item of a collection, which it
    // releases.
    template <class Item, class Col, class Fn>
    static void EachItem(Col* list, Fn fn)
    {
        LONG n = 0;
        if (list)
            list->get_Count(&n);
        for (LONG i = 0; i < n; ++i)
        {
            Item* item = nullptr;
            if (list->get_Item(i, &item) == S_OK && item)
            {
                fn(item, i, n);
                item->Release();
            }
        }
        if (list)
            list->Release();
    }
    template <class Item>
    static std::string CodeOf(Item* item)
    {
        BSTR code = nullptr;
        item->get_Code(&code);
        return Take(code);
    }

    // The rest of the day, made without a fault: each call answers S_OK.
    void RestOfTheDay()
    {
        EXPECT_EQ(AddPart(dispatcher_test::ClientRecord("C4", "FIRM")), S_OK) << Error();
        EXPECT_EQ(AddPart(dispatcher_test::ClientRecord("C5", "FIRM")), S_OK) << Error();
        EXPECT_EQ(Order("C4", "F1", 1, 2, "101"), S_OK) << Error();
        EXPECT_EQ(Order("C5", "F1", 2, 1, "102"), S_OK) << Error();
        EXPECT_EQ(AddPosition("C5", "F2", 3, "101"), S_OK) << Error();
        // Every position given back as read, with its ClientID.
        IOlePositionCol* positions = nullptr;
        EXPECT_EQ(kavel->GetPositionsAll(&positions), S_OK);
        EachItem<IOlePosition>(positions, [this](IOlePosition* p, LONG, LONG) {
            LONG quantity = 0;
            p->get_Quantity(&quantity);
            p->put_Quantity(quantity + 7);
            EXPECT_EQ(kavel->UpdatePosition(p), S_OK) << Error();
        });
        // The first order changed and the last withdrawn, each found by its
        // record number.
        IOleOrderCol* orders = nullptr;
        EXPECT_EQ(kavel->GetOrdersAll(&orders), S_OK);
        EachItem<IOleOrder>(orders, [this](IOleOrder* o, LONG i, LONG n) {
            o->put_OrdNum(0);
            if (i == 0)
            {
                o->put_Quantity(9);
                EXPECT_EQ(kavel->UpdateOrder(o), S_OK) << Error();
            }
            else if (i == n - 1)
            {
                EXPECT_EQ(kavel->DeleteOrder(o), S_OK) << Error();
            }
        });
        // A futures updated by its record number.
        {
            const THeldObject<COleFutures> futures(
                COleFutures::NewWith(dispatcher_test::FuturesRecord("FX2", "BC1", 100)));
            EXPECT_EQ(kavel->InsertFutures(futures.Get()), S_OK) << Error();
        }
        IOleFuturesCol* futures = nullptr;
        EXPECT_EQ(kavel->GetFutures(&futures), S_OK);
        EachItem<IOleFutures>(futures, [this](IOleFutures* f, LONG, LONG) {
            if (CodeOf(f) != "FX2")
                return;
            f->put_Limit(Bstr("7.5"));
            EXPECT_EQ(kavel->UpdateFutures(f), S_OK) << Error();
        });
        // C5 renamed C9 by its record number.
        IOlePartCol* parts = nullptr;
        EXPECT_EQ(kavel->GetPartsAll(&parts), S_OK);
        EachItem<IOlePart>(parts, [this](IOlePart* p, LONG, LONG) {
            if (CodeOf(p) != "C5")
                return;
            p->put_Code(Bstr("C9"));
            EXPECT_EQ(kavel->UpdatePart(p), S_OK) << Error();
        });
    }

    // The failed calls the last replay's summary line counts; -1 when no
    // summary was logged.
    long long ReplayedFailures() const
    {
        for (auto it = logged.rbegin(); it != logged.rend(); ++it)
        {
            unsigned long long made = 0, failed = 0;
            if (std::sscanf(it->text.c_str(), "COleKavel::Serialize: %llu calls made, %llu failed", &made, &failed) ==
                2)
                return static_cast<long long>(failed);
        }
        return -1;
    }

    // The length of the journal's text: up to its first zero byte (an open
    // journal's file goes on with zero bytes after its lines).
    size_t JournalLength() const
    {
        std::ifstream in(journalPath, std::ios::binary);
        char piece[4096];
        size_t length = 0;
        while (in.read(piece, sizeof piece) || in.gcount() > 0)
        {
            const size_t got = static_cast<size_t>(in.gcount());
            if (const void* zero = std::memchr(piece, 0, got))
                return length + static_cast<size_t>(static_cast<const char*>(zero) - piece);
            length += got;
        }
        return length;
    }

    // The day under the storage setting (a database file under NoCache,
    // whose tables write at once; one in memory else) with the insert made
    // between arm() and disarm() (true: the fault was reached), the rest of
    // the day, and the recovery. Whether the fault was reached.
    bool RunDay(const std::string& name, const char* storage, const SInsert& insert, const std::function<void()>& arm,
                const std::function<bool()>& disarm)
    {
        NewCase(name, storage, std::string(storage) == "NoCache");
        logged.clear();
        const bool loadsMarket = std::string(insert.name) == "GetInstrumentParameters";
        if (loadsMarket)
        {
            EXPECT_EQ(InitKavel(), S_OK) << Error();
        }
        else
        {
            MakeMarket();
        }
        if (HasFatalFailure())
            return false;
        IDispatch* object = insert.make();
        const size_t length = JournalLength();
        arm();
        const HRESULT hr = insert.call(object);
        const bool reached = disarm();
        if (object)
            object->Release();
        std::ostringstream said;
        said << name << " answered 0x" << std::hex << static_cast<unsigned>(hr) << " " << (hr == S_OK ? "" : Error());
        if (kavel->m_holder.Untrusted())
        {
            // A book no call may trust (other tests recover it).
            ++untrusted;
            EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
            return reached;
        }
        // A call failed for the machine has taken its line back; one failed
        // for its input keeps it, and the replay fails it again.
        const bool lineKept = hr != S_OK && JournalLength() > length;
        failed += hr != S_OK ? 1 : 0;
        if (loadsMarket)
        {
            if (hr != S_OK)
            {
                EXPECT_EQ(kavel->GetInstrumentParameters(), S_OK) << said.str() << "; loaded again: " << Error();
            }
            EXPECT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK);
            EXPECT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK);
            EXPECT_EQ(AddPart(dispatcher_test::ClientRecord("C2", "FIRM")), S_OK);
        }
        RestOfTheDay();
        const BookSnapshot live = BookSnapshot::Take(Disp());
        const int64_t liveOrder = COleGoDispTestAccess::LastOrderNum(Disp());
        EXPECT_EQ(kavel->DeInit(), S_OK) << Error();

        EXPECT_EQ(InitKavel(), S_OK) << Error();
        const std::string kept = KeptJournal();
        EXPECT_FALSE(kept.empty()) << name;
        EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << said.str() << "; the recovery: " << Error();
        EXPECT_EQ(ReplayedFailures(), lineKept ? 1 : 0) << said.str();
        EXPECT_EQ(BookSnapshot::Differences(Disp(), live, BookSnapshot::Take(Disp())), "") << said.str();
        EXPECT_EQ(COleGoDispTestAccess::LastOrderNum(Disp()), liveOrder) << said.str();
        EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
        return reached;
    }

    // The day with the database's disk full from its write 1 on, then from
    // its write 2 on, and so on, until the insert meets no write: the runs
    // whose insert met the full disk.
    int EachWriteFails(const std::string& prefix, const char* storage, const SInsert& insert)
    {
        int runs = 0;
        for (int from = 1;; ++from)
        {
            const std::string name = prefix + "_full" + std::to_string(from);
            const bool reached = RunDay(
                name, storage, insert,
                [&] {
                    g_diskFull = SDiskFull{dir.File(name + "/book.db"), from, 0, false};
                    Q9FileFaultForTest(&DiskFull);
                },
                [] {
                    Q9FileFaultForTest(nullptr);
                    return g_diskFull.reached;
                });
            if (!reached || HasFailure())
                return runs;
            ++runs;
        }
    }

    // The day with allocation n of the insert failing, n from 1 on through
    // next(n), until the insert meets no failing allocation (at most up to
    // `limit`): the runs whose insert met it.
    uint64_t EachAllocationFails(const std::string& prefix, const char* storage, const SInsert& insert, uint64_t limit,
                                 const std::function<uint64_t(uint64_t)>& next)
    {
        uint64_t runs = 0;
        for (uint64_t n = 1; !HasFailure(); n = next(n))
        {
            if (n >= limit)
            {
                ADD_FAILURE() << prefix << " still met a failing allocation at " << limit;
                break;
            }
            std::unique_ptr<q9test::FailingAllocation> failing;
            const bool reached = RunDay(
                prefix + "_alloc" + std::to_string(n), storage, insert,
                [&] { failing = std::make_unique<q9test::FailingAllocation>(n); },
                [&] {
                    const bool was = failing->Reached();
                    failing.reset();
                    return was;
                });
            if (!reached)
                break;
            ++runs;
        }
        return runs;
    }

    int failed = 0;
    int untrusted = 0;
};

// A load of the market that fails rolls its transaction back, which gives
// back the numbers its instruments took: the host loads the market again,
// and the recovery, which meets only that load, numbers every instrument
// (and every row that carries an instrument's number) as the live session
// did. The commit meeting the full disk (NoCache; a commit that the full
// disk leaves half made refuses the book, which other tests recover), and
// each allocation in turn (one in three: a load's are many) without a
// database file.
TEST_F(RecordNumbersTest, AMarketLoadThatFailsGivesBackItsInstrumentsNumbers)
{
    const SInsert load = MarketLoad();
    EXPECT_GT(EachWriteFails("load", "NoCache", load), 0);
    const uint64_t allocations =
        EachAllocationFails("load", "CacheOnly", load, 100000, [](uint64_t n) { return n + 3; });
    EXPECT_GT(allocations, 0u);
    EXPECT_GT(failed, 0);
}

// The day under one storage setting, with each insert in turn failing.
class RecordNumbersDay : public RecordNumbersTest, public ::testing::WithParamInterface<const char*>
{
protected:
    // Made before the test's first session and given back after its last
    // (TearDown releases the main object).
    q9test::SqliteAllocations sqlite;
};

TEST_P(RecordNumbersDay, ARecoveryNumbersEveryRowAsTheLiveSessionWhateverInsertFailed)
{
    const char* const storage = GetParam();
    const bool noCache = std::string(storage) == "NoCache";
    ASSERT_TRUE(sqlite.Installed());
    const std::vector<SInsert> inserts = Inserts();
    for (size_t i = 0; i < inserts.size(); ++i)
    {
        const SInsert& insert = inserts[i];
        SCOPED_TRACE(insert.name);
        const std::string prefix = "insert" + std::to_string(i);
        failed = 0;
        // The database's disk full from its write k on: only a NoCache
        // table writes as it changes.
        const int full = noCache ? EachWriteFails(prefix, storage, insert) : 0;
        // Each allocation in turn (past the first 64, one in four: the
        // order's are many, mostly of the same kinds).
        const uint64_t allocations =
            EachAllocationFails(prefix, storage, insert, 10000, [](uint64_t n) { return n + (n < 64 ? 1 : 4); });
        EXPECT_EQ(full > 0, noCache);
        EXPECT_GT(allocations, 0u);
        EXPECT_GT(failed, 0);
        if (HasFailure())
            return;
    }
    EXPECT_EQ(untrusted, 0);
}

INSTANTIATE_TEST_SUITE_P(Storage, RecordNumbersDay, ::testing::Values("CacheOnly", "WriteBack", "NoCache"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
