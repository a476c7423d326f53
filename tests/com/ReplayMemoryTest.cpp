// A replay never skips a line for want of memory: a journal replayed in a
// fresh session with each of the replay's allocations failing in turn (the
// strings of the replay's texts and of the value objects' getters among
// them). A Serialize that answers S_OK gives the book the journal's calls
// give, row by row; one that fails stopped at a line, left its marker and a
// closed journal, and the recovery (DeInit, Init, Serialize of the same
// file) gives that book.
#include <filesystem>
#include <functional>
#include <set>

#include "KavelFixture.h"
#include "tests/dispatcher/BookSnapshot.h"
#include "tests/support/FailingAllocator.h"
#include "tests/support/KeptJournalCommand.h"

namespace
{

using namespace kavel_test;
using dispatcher_test::BookSnapshot;

// A replay never reaches this many allocations.
constexpr uint64_t kLimit = 100000;

// A client code in windows-1251 ("КЛ1"), and as the host gives it: the
// replay checks that the code page carries it to the method.
constexpr char kCyrillicClient[] = "\xCA\xCB\x31";
const std::u16string kCyrillicClientWide = u"\u041A\u041B1";

class ReplayMemoryTest : public KavelTest
{
protected:
    COleGoDisp& Disp() { return *kavel->m_holder.m_disp; }

    // The book as the replay leaves it: every stored row and the state
    // around them, and the order counter.
    struct SBook
    {
        BookSnapshot snapshot;
        int64_t lastOrder = 0;
    };
    SBook Book() { return {BookSnapshot::Take(Disp()), COleGoDispTestAccess::LastOrderNum(Disp())}; }
    // Empty when the session holds the book.
    std::string Differences(const SBook& book)
    {
        std::string text = BookSnapshot::Differences(Disp(), book.snapshot, BookSnapshot::Take(Disp()));
        const int64_t last = COleGoDispTestAccess::LastOrderNum(Disp());
        if (last != book.lastOrder)
            text += "order counter " + std::to_string(last) + ", not " + std::to_string(book.lastOrder);
        return text;
    }

    // A case of its own: the journal "session.xplog" in the folder of that
    // name, and an ini file that names it.
    void NewCase(const std::string& name)
    {
        std::filesystem::create_directories(dir.File(name));
        journalPath = dir.File(name + "/session.xplog");
        kavelIni = WriteIni(true, "", name + ".ini");
    }

    // A day of a small book: participants (one of them with a code in
    // windows-1251), orders, positions and instruments, texts of plain
    // calls, a transaction and the calculations. Its journal is kept as
    // "day.xplog"; the path.
    std::string MakeDay()
    {
        NewCase("day");
        EXPECT_NO_FATAL_FAILURE(OpenMarket());
        EXPECT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
        EXPECT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK) << Error();
        EXPECT_EQ(AddPart(dispatcher_test::ClientRecord(kCyrillicClient, "FIRM")), S_OK) << Error();
        LONGLONG number = 0;
        EXPECT_EQ(AddOrder("FIRM", "C1", "F1", 1, 5, "2345.5", &number), S_OK) << Error();
        for (const auto& [quantity, price] : {std::pair<LONG, const char*>{5, "2340.5"}, {9, "2345.6"}})
        {
            COlePosition* position = COlePosition::New();
            position->put_Code(Bstr(kCyrillicClientWide));
            position->put_Instr(Bstr("F1"));
            position->put_Quantity(quantity);
            position->put_WAPrice(Bstr(price));
            EXPECT_EQ(quantity == 5 ? kavel->InsertPosition(position) : kavel->UpdatePosition(position), S_OK)
                << Error();
            position->Release();
        }
        EXPECT_EQ(kavel->BeginTrans(), S_OK) << Error();
        {
            COleOrder* order = COleOrder::New();
            order->put_Firm(Bstr("FIRM"));
            order->put_Client(Bstr(kCyrillicClientWide));
            order->put_Instr(Bstr("F2"));
            order->put_Direction(2);
            order->put_Quantity(4);
            order->put_Price(Bstr("99"));
            BSTR text = nullptr;
            EXPECT_EQ(kavel->InsertOrder_AsString(order, &text), S_OK) << Error();
            SysFreeString(text);
            order->Release();
        }
        EXPECT_EQ(kavel->CalcGO(Bstr("C1"), Bstr("F1")), S_OK) << Error();
        EXPECT_EQ(kavel->Commit(), S_OK) << Error();
        {
            COleFutures* futures = COleFutures::NewWith(dispatcher_test::FuturesRecord("FX1", "BC1", 2345.5));
            EXPECT_EQ(kavel->InsertFutures(futures), S_OK) << Error();
            futures->Release();
        }
        EXPECT_EQ(kavel->CalcGO(Bstr(kCyrillicClientWide), Bstr("F1")), S_OK) << Error();
        EXPECT_EQ(kavel->FastCalcBCAll(), S_OK) << Error();
        EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
        const std::string day = dir.File("day.xplog");
        std::filesystem::copy_file(journalPath, day);
        return day;
    }

    // The book of the file replayed in a fresh session, with no allocation
    // failing.
    SBook CleanBook(const std::string& file)
    {
        NewCase("clean");
        EXPECT_EQ(InitKavel(), S_OK) << Error();
        EXPECT_EQ(kavel->Serialize(Bstr(file.c_str())), S_OK) << Error();
        SBook book = Book();
        EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
        return book;
    }

    // The file replayed in a fresh session with each of the replay's
    // allocations failing in turn; the runs that failed. stops: the texts of
    // the failures the replay stopped at a line for.
    uint64_t EveryAllocationFails(const std::string& file, const SBook& clean, std::set<std::string>& stops)
    {
        Bstr name(file.c_str());
        const std::string stopped = "; the replay of '" + file + "' stopped at its line ";
        uint64_t failed = 0;
        for (uint64_t n = 1;; ++n)
        {
            if (n >= kLimit)
            {
                ADD_FAILURE() << "the replay still met a failing allocation at " << kLimit;
                return failed;
            }
            NewCase("run" + std::to_string(n));
            EXPECT_EQ(InitKavel(), S_OK) << Error();
            HRESULT hr = E_UNEXPECTED;
            bool reached = false;
            {
                q9test::FailingAllocation failing(n);
                hr = kavel->Serialize(name);
                reached = failing.Reached();
            }
            const std::string error = hr == S_OK ? "" : Error();
            const bool marked = std::filesystem::exists(journalPath + ".replaying");
            if (hr == S_OK)
            {
                // Every call of the file was made, as the host made it.
                EXPECT_FALSE(marked) << n;
                EXPECT_EQ(Differences(clean), "") << "the replay failing at allocation " << n << " answered S_OK";
            }
            else
            {
                ++failed;
                if (error.find(stopped) != std::string::npos)
                {
                    // Its lines began to run: it stopped at one, which it
                    // names; its marker stays, and its journal takes no call
                    // until DeInit.
                    EXPECT_TRUE(marked) << n << ": " << error;
                    stops.insert(error.substr(0, error.find(stopped)));
                    EXPECT_NE(error.find(": the journal is closed until DeInit"), std::string::npos)
                        << n << ": " << error;
                    EXPECT_EQ(kavel->Commit(), E_FAIL) << n;
                    EXPECT_NE(Error().find("the journal is closed until DeInit"), std::string::npos) << n;
                }
                else if (!JournalText().empty())
                {
                    // Its own steps failed once its lines had run (at its
                    // end): it stopped there all the same.
                    EXPECT_TRUE(marked) << n << ": " << error;
                    EXPECT_EQ(kavel->Commit(), E_FAIL) << n;
                    EXPECT_NE(Error().find("the journal is closed until DeInit"), std::string::npos) << n;
                }
                // Else it failed before its first line ran: no call was made.

                // The recovery: a fresh session replays the file again.
                EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
                EXPECT_EQ(InitKavel(), S_OK) << Error();
                EXPECT_FALSE(std::filesystem::exists(journalPath + ".replaying")) << n;
                EXPECT_EQ(kavel->Serialize(name), S_OK) << n << ": " << Error();
                EXPECT_EQ(Differences(clean), "")
                    << "the recovery after the replay failing at allocation " << n << " (" << error << ")";
            }
            EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
            if (HasFailure() || !reached)
            {
                EXPECT_FALSE(reached) << "allocation " << n;
                EXPECT_EQ(hr, S_OK) << error;
                return failed;
            }
        }
    }
};

TEST_F(ReplayMemoryTest, AReplayOfADayStopsAtTheLineItCannotMakeAndTheRecoveryGivesTheDay)
{
    const std::string day = MakeDay();
    ASSERT_FALSE(HasFailure());
    const SBook clean = CleanBook(day);
    ASSERT_FALSE(HasFailure());
    std::set<std::string> stops;
    EXPECT_GT(EveryAllocationFails(day, clean, stops), 0u);
    // Among the lines it stopped at: a record line whose value object could
    // not be made, a plain line whose text could not be made or checked, a
    // replayed call that could not read its value object.
    for (const std::string& stop : {std::string("Out of memory: no value object could be made"),
                                    std::string("Out of memory: a text of the line could not be made"),
                                    std::string("Out of memory: the value object's property Price could not be read"),
                                    std::string("Out of memory: the value object's property Kod could not be read")})
        EXPECT_EQ(stops.count(stop), 1u) << stop;
}

// One line, a firm's InsertPart: at no failing allocation does the replay
// answer S_OK without the firm.
TEST_F(ReplayMemoryTest, AOneLineJournalGivesItsFirmOrFails)
{
    const std::string file = WriteFile("firm.xplog", RecordLine("InsertPart", dispatcher_test::FirmRecord("FIRM")));
    NewCase("market");
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    const SBook empty = Book();
    ASSERT_EQ(kavel->DeInit(), S_OK) << Error();
    const SBook clean = CleanBook(file);
    ASSERT_FALSE(HasFailure());
    // The clean book holds the firm, the empty one does not.
    NewCase("check");
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Serialize(Bstr(file.c_str())), S_OK) << Error();
    EXPECT_EQ(Differences(clean), "");
    EXPECT_NE(BookSnapshot::Differences(Disp(), empty.snapshot, BookSnapshot::Take(Disp())), "");
    ASSERT_EQ(kavel->DeInit(), S_OK) << Error();
    std::set<std::string> stops;
    EXPECT_GT(EveryAllocationFails(file, clean, stops), 0u);
    EXPECT_EQ(stops.count("Out of memory: no value object could be made"), 1u);
    EXPECT_EQ(stops.count("Out of memory: the value object's property Code could not be read"), 1u);
}

// A book replayed into a session of the firm FIRM: a client, its order and
// GO, then a transaction of the book's own that it leaves open, rolled back
// at the replay's end (in a transaction of the host's, its BeginTrans fails
// and its order joins the host's).
std::string ClientBook()
{
    return RecordLine("InsertPart", dispatcher_test::ClientRecord("C2", "FIRM")) + OrderLine("C2", "F1", 1, 4, 98) +
           "[CalcGO]=code:C2;instr:F1;\r\r\n[BeginTrans]\r\r\n" + OrderLine("C2", "F2", 2, 3, 102);
}

// A Serialize made in the middle of a session, after calls of the host's
// own (in a transaction of the host's, or in none), with each of its
// allocations failing in turn. One that fails once its marker is made
// leaves the marker and closes the journal, naming the line it stopped at
// (never a bare "Out of memory"): the host's next call fails. One that
// fails before its marker made no line and left the journal open: the
// host makes it again at once. Then DeInit, Init and the guide's recovery
// (the journal its command names replayed; after a Serialize that left its
// marker, that Serialize made again, with what the host was told failed)
// give the book of a session in which every call went well, row by row.
TEST_F(ReplayMemoryTest, ASerializeInASessionThatFailsLeavesNoCallAnsweredSOkOutOfTheRecovery)
{
    const std::string book = WriteFile("book.xplog", ClientBook());
    const Bstr bookName(book.c_str());
    LONGLONG number = 0;
    // The host's calls in its transaction, and those before the Serialize.
    const auto transaction = [&] {
        EXPECT_EQ(kavel->BeginTrans(), S_OK) << Error();
        EXPECT_EQ(AddPart(dispatcher_test::ClientRecord("C3", "FIRM")), S_OK) << Error();
        EXPECT_EQ(AddOrder("FIRM", "C3", "F2", 2, 3, "101", &number), S_OK) << Error();
    };
    const auto before = [&](bool inTransaction) {
        ASSERT_NO_FATAL_FAILURE(OpenMarket());
        EXPECT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
        EXPECT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK) << Error();
        EXPECT_EQ(AddOrder("FIRM", "C1", "F1", 1, 5, "99", &number), S_OK) << Error();
        if (inTransaction)
            transaction();
    };
    // The host's call after the Serialize: its Commit, or another order.
    const auto next = [&](bool inTransaction) {
        return inTransaction ? kavel->Commit() : AddOrder("FIRM", "C1", "F2", 2, 4, "100", &number);
    };

    for (const bool inTransaction : {false, true})
    {
        SCOPED_TRACE(inTransaction ? "in the host's transaction" : "out of a transaction");
        const std::string name = inTransaction ? "tx" : "plain";
        NewCase(name + "-reference");
        before(inTransaction);
        ASSERT_EQ(kavel->Serialize(bookName), S_OK) << Error();
        ASSERT_EQ(next(inTransaction), S_OK) << Error();
        const SBook reference = Book();
        ASSERT_EQ(kavel->DeInit(), S_OK) << Error();
        // The host's transaction whose Commit failed, rolled back by the
        // recovery (the journal it keeps ends inside it) and made again:
        // the numbers its rows took are not given out again.
        SBook redone = reference;
        if (inTransaction)
        {
            NewCase(name + "-redone");
            before(inTransaction);
            ASSERT_EQ(kavel->Rollback(), S_OK) << Error();
            transaction();
            ASSERT_EQ(kavel->Serialize(bookName), S_OK) << Error();
            ASSERT_EQ(next(inTransaction), S_OK) << Error();
            redone = Book();
            ASSERT_EQ(kavel->DeInit(), S_OK) << Error();
        }
        ASSERT_FALSE(HasFailure());

        const std::string stopped = "; the replay of '" + book + "' stopped at its line ";
        uint64_t marked = 0;
        for (uint64_t n = 1;; ++n)
        {
            ASSERT_LT(n, kLimit) << "the replay still met a failing allocation";
            NewCase(name + std::to_string(n));
            const std::string marker = journalPath + ".replaying";
            before(inTransaction);
            const std::string day = JournalText();
            HRESULT hr = E_UNEXPECTED;
            bool reached = false;
            {
                q9test::FailingAllocation failing(n);
                hr = kavel->Serialize(bookName);
                reached = failing.Reached();
            }
            const std::string error = hr == S_OK ? "" : Error();
            const bool left = std::filesystem::exists(marker);
            if (hr != S_OK && left)
            {
                // Its lines began: it stopped at one, which it names, and no
                // journaled call is answered S_OK until DeInit.
                ++marked;
                EXPECT_NE(error.find(stopped), std::string::npos) << n << ": " << error;
                EXPECT_EQ(error.find(": the journal is closed until DeInit"), error.size() - 36) << n << ": " << error;
                const std::string journal = JournalText();
                EXPECT_NE(next(inTransaction), S_OK) << n << ": a call answered S_OK after " << error;
                EXPECT_EQ(Error(), error) << n;
                EXPECT_EQ(JournalText(), journal) << n;
            }
            else
            {
                EXPECT_FALSE(left) << n;
                if (hr != S_OK)
                {
                    // Refused before its marker: nothing of it ran. The host
                    // makes it again.
                    EXPECT_EQ(JournalText(), day) << n << ": " << error;
                    EXPECT_EQ(kavel->Serialize(bookName), S_OK) << n << ": " << Error();
                }
                EXPECT_EQ(next(inTransaction), S_OK) << n << ": " << Error();
            }

            // The recovery the guide gives.
            EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
            EXPECT_EQ(InitKavel(), S_OK) << Error();
            EXPECT_FALSE(std::filesystem::exists(marker)) << n;
            std::string kept = ShellOutput(GuideKeptJournalCommand(INTEGRATING_MD, dir.File(name + std::to_string(n))));
            if (!kept.empty())
                kept.pop_back();
            EXPECT_EQ(kavel->Serialize(Bstr(kept.c_str())), S_OK) << n << ": " << Error();
            if (hr != S_OK && left)
            {
                // The Serialize stopped made again, with the host's
                // transaction its Commit failed.
                if (inTransaction)
                    transaction();
                EXPECT_EQ(kavel->Serialize(bookName), S_OK) << n << ": " << Error();
                EXPECT_EQ(next(inTransaction), S_OK) << n << ": " << Error();
            }
            EXPECT_EQ(Differences(hr != S_OK && left ? redone : reference), "")
                << "the recovery after the Serialize failing at allocation " << n << " (" << error << ")";
            EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
            if (HasFailure() || !reached)
            {
                EXPECT_FALSE(reached) << "allocation " << n;
                break;
            }
        }
        EXPECT_GT(marked, 0u);
    }
}

// Without a journal, a replay that stops at a line (each allocation failing
// in turn) has no journal to close: its text names the line and no more,
// it leaves no marker, and the session takes the host's next call, which
// changes the book.
TEST_F(ReplayMemoryTest, WithoutAJournalAReplayThatStopsLeavesTheSessionTakingCalls)
{
    const std::string book = WriteFile("book.xplog", ClientBook());
    const Bstr bookName(book.c_str());
    const std::string stopped = "; the replay of '" + book + "' stopped at its line ";
    NewCase("bare");
    kavelIni = WriteIni(false, "", "bare.ini");
    LONGLONG number = 0;
    uint64_t stops = 0;
    for (uint64_t n = 1;; ++n)
    {
        ASSERT_LT(n, kLimit) << "the replay still met a failing allocation";
        ASSERT_NO_FATAL_FAILURE(OpenMarket());
        EXPECT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
        EXPECT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK) << Error();
        HRESULT hr = E_UNEXPECTED;
        bool reached = false;
        {
            q9test::FailingAllocation failing(n);
            hr = kavel->Serialize(bookName);
            reached = failing.Reached();
        }
        const std::string error = hr == S_OK ? "" : Error();
        const size_t at = error.find(stopped);
        if (at != std::string::npos)
        {
            ++stops;
            const std::string line = error.substr(at + stopped.size());
            EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos) << n << ": " << error;
            EXPECT_FALSE(std::filesystem::exists(journalPath + ".replaying")) << n;
            const size_t orders = OrderLines().size();
            EXPECT_EQ(AddOrder("FIRM", "C1", "F2", 2, 4, "100", &number), S_OK) << n << ": " << Error();
            EXPECT_EQ(OrderLines().size(), orders + 1) << n;
        }
        EXPECT_EQ(kavel->DeInit(), S_OK) << Error();
        if (HasFailure() || !reached)
        {
            EXPECT_FALSE(reached) << "allocation " << n;
            break;
        }
    }
    EXPECT_GT(stops, 0u);
}

} // namespace
