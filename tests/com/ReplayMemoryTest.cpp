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

} // namespace
