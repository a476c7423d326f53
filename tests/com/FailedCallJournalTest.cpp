// The journal holds what the host was told: a call that failed for want of
// memory (or of the database behind the tables) changes nothing and takes
// its journal line back, so that the journal replayed in a fresh session
// gives the book the live session holds, whichever allocation of a day
// failed. A call refused for its input keeps its line; the replay refuses it
// again. A book that cannot be known whole refuses every later call.
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "KavelFixture.h"
#include "platform/q9sys/Q9File.h"
#include "platform/q9sys/Q9MapFile.h"
#include "storage/SchemeDescriptors.h"
#include "tests/support/DatabaseDiskFull.h"
#include "tests/support/FailingAllocator.h"

namespace
{

using namespace kavel_test;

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
    // of both schemes written back (or through) to "book.db" there.
    void NewCase(const std::string& name, const char* storage = nullptr)
    {
        std::filesystem::create_directories(dir.File(name));
        journalPath = dir.File(name + "/session.xplog");
        std::string sections;
        if (storage)
        {
            sections = "[db]\nconnstr=q9dbsqlite64.dll;;" + dir.File(name + "/book.db") + "\n[cache_types]\n";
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
