// Serialize: a journal replayed through the main object's own methods, the
// lines it understands, what it skips, and the files it refuses.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "KavelFixture.h"
#include "com/Journal.h"
#include "platform/q9sys/Q9File.h"
#include "platform/q9sys/Q9MapFile.h"
#include "platform/q9sys/Q9Printable.h"
#include "platform/win32/CodePage.h"

namespace
{

// What the error text of a Serialize that failed with nothing of its file in
// an empty journal ends in.
const std::string kClosed = ": the journal is closed until DeInit; DeInit, then Init and recover again";

using namespace kavel_test;
using comtest::Val;
using dispatcher_test::ClientRecord;
using dispatcher_test::FirmRecord;

// The two texts of the replay, as the caller receives them.
const std::u16string kNoFileName = u"Не указано имя файла";
const std::u16string kCannotOpen = u"Невозможно открыть указанный файл";

// The refusal of a file that cannot be opened, with its name as the text
// shows it and its reason (ASCII); a name that has no 8-bit form is not
// shown.
std::u16string CannotOpen(const std::string& reason, const std::string& shown = "")
{
    const std::u16string name = shown.empty() ? u"" : u" '" + std::u16string(shown.begin(), shown.end()) + u"'";
    return kCannotOpen + name + u": " + std::u16string(reason.begin(), reason.end());
}
const char kOwnJournal[] = "The file is the journal this object is writing";
// The refusal of a file that cannot be read whole, in the log's
// windows-1251 and as the caller receives it.
const std::string kCannotRead1251 = "\xCD\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xEF\xF0\xEE\xF7\xE8\xF2\xE0\xF2\xFC "
                                    "\xF3\xEA\xE0\xE7\xE0\xED\xED\xFB\xE9 \xF4\xE0\xE9\xEB";
const std::u16string kCannotRead = u"Невозможно прочитать указанный файл";

// The reads of one file (its path as the fault hook is given it) counted;
// the read numbered failAt fails with EIO, or cuts the file to half its
// length first when cut is set (it is then made on the shorter file). When
// begun is given, the reads made before it first answers true are counted
// apart: those of the replay's first reading, when it tells whether the
// replay's START line was logged.
struct SReadFault
{
    std::string path;
    int reads = 0;
    int failAt = 0;
    bool cut = false;
    std::function<bool()> begun;
    int readsBefore = 0;
};
SReadFault g_readFault;

int FailRead(const char* call, const char* path, bool done)
{
    if (done || std::strcmp(call, "read") != 0 || g_readFault.path != path)
        return 0;
    if (g_readFault.begun && !g_readFault.begun())
        ++g_readFault.readsBefore;
    if (++g_readFault.reads != g_readFault.failAt)
        return 0;
    if (!g_readFault.cut)
        return EIO;
    struct stat st = {};
    if (::stat(path, &st) != 0 || ::truncate(path, st.st_size / 2) != 0)
        return errno;
    return 0;
}

// The read fault while it lives.
class CReadFault
{
public:
    CReadFault(const std::string& path, int failAt, bool cut, std::function<bool()> begun = nullptr)
    {
        g_readFault = SReadFault{path, 0, failAt, cut, std::move(begun), 0};
        Q9FileFaultForTest(&FailRead);
    }
    ~CReadFault() { Q9FileFaultForTest(nullptr); }
    CReadFault(const CReadFault&) = delete;
    CReadFault& operator=(const CReadFault&) = delete;
};

// The calling thread's error description in UTF-16 (cleared); "<none>" when
// there is none.
std::u16string TakeWideError()
{
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return u"<none>";
    BSTR d = nullptr;
    info->GetDescription(&d);
    info->Release();
    std::u16string text(d ? d : u"", d ? SysStringLen(d) : 0);
    SysFreeString(d);
    return text;
}

// ASCII text in UTF-16.
std::u16string Ascii16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The line with the value of one field replaced (the test fails when the
// line has no such field).
std::string WithValue(std::string line, const std::string& field, const std::string& value)
{
    const std::string at = ";" + field + ":";
    const size_t start = line.find(at);
    EXPECT_NE(start, std::string::npos) << field;
    if (start == std::string::npos)
        return line;
    const size_t from = start + at.size();
    return line.replace(from, line.find(';', from) - from, value);
}

class KavelReplayTest : public KavelTest
{
protected:
    HRESULT Replay(const std::string& path) { return kavel->Serialize(Bstr(path.c_str())); }

    // Writes a file of the test's own and replays it.
    HRESULT ReplayText(const std::string& text, const std::string& name = "replayed.xplog")
    {
        return Replay(WriteFile(name, text));
    }

    // An order of firm "FIRM", its number left out.
    using KavelTest::AddOrder;
    HRESULT AddOrder(const char* client, const char* instr, BYTE direction, LONG quantity, const char* price)
    {
        LONGLONG number = 0;
        return AddOrder("FIRM", client, instr, direction, quantity, price, &number);
    }

    std::string ClientGoSum(const char* client)
    {
        BSTR text = nullptr;
        EXPECT_EQ(kavel->GetClientGoSum(Bstr(client), &text), S_OK);
        return Take(text);
    }
    // The market with firm FIRM and its clients CLIENT7 and C1.
    void OpenBook()
    {
        OpenMarket();
        ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
        ASSERT_EQ(AddPart(FirmRecord("FIRM")), S_OK) << Error();
        ASSERT_EQ(AddPart(ClientRecord("CLIENT7", "FIRM")), S_OK) << Error();
        ASSERT_EQ(AddPart(ClientRecord("C1", "FIRM")), S_OK) << Error();
        ASSERT_EQ(kavel->Commit(), S_OK);
    }

    // An order of CLIENT7 on F1 (buy 3 at 98) as the journal writes it.
    static SOrderStruct Order()
    {
        SOrderStruct order;
        SetTextField(order.Firm, "FIRM");
        SetTextField(order.Client, "CLIENT7");
        SetTextField(order.Instr, "F1");
        order.Direction = 1;
        order.Quantity = 3;
        Q9BCDIIGetFromStr(&order.Price, "98");
        return order;
    }

    SFuturesStruct FuturesRow(const char* code)
    {
        CFutures e(kavel->m_holder.m_disp->GetFactory());
        EXPECT_TRUE(e.FindByCode(code)) << code;
        return e.GetRecord();
    }

    // Each stored order as "client direction quantity price".
    std::vector<std::string> Orders()
    {
        std::vector<std::string> out;
        IOleOrderCol* orders = nullptr;
        EXPECT_EQ(kavel->GetOrdersAll(&orders), S_OK);
        if (!orders)
            return out;
        LONG n = 0;
        orders->get_Count(&n);
        for (LONG i = 0; i < n; ++i)
        {
            IOleOrder* order = nullptr;
            if (orders->get_Item(i, &order) != S_OK || !order)
                continue;
            BSTR client = nullptr;
            BSTR price = nullptr;
            BYTE direction = 0;
            LONG quantity = 0;
            order->get_Client(&client);
            order->get_Price(&price);
            order->get_Direction(&direction);
            order->get_Quantity(&quantity);
            out.push_back(Take(client) + " " + std::to_string(direction) + " " + std::to_string(quantity) + " " +
                          Take(price));
            order->Release();
        }
        orders->Release();
        return out;
    }

    // The lines of the own log that begin with the replay's name.
    std::vector<std::string> ReplayLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& l : KavelLogLines())
            if (l.rfind("COleKavel::Serialize", 0) == 0)
                lines.push_back(l);
        return lines;
    }
    // The same lines as "<level> <text>".
    std::vector<std::string> ReplayLevels() const
    {
        std::vector<std::string> lines;
        for (const dispatcher_test::LoggedLine& l : logged)
            if (l.handle != Q9LOG_DEFAULT_HANDLE && l.text.rfind("COleKavel::Serialize", 0) == 0)
                lines.push_back(std::to_string(l.level) + " " + l.text);
        return lines;
    }

    // Each stored position as "client instrument quantity price".
    std::vector<std::string> Positions()
    {
        std::vector<std::string> out;
        IOlePositionCol* positions = nullptr;
        EXPECT_EQ(kavel->GetPositionsAll(&positions), S_OK);
        if (!positions)
            return out;
        LONG n = 0;
        positions->get_Count(&n);
        for (LONG i = 0; i < n; ++i)
        {
            IOlePosition* position = nullptr;
            if (positions->get_Item(i, &position) != S_OK || !position)
                continue;
            BSTR client = nullptr;
            BSTR instr = nullptr;
            BSTR price = nullptr;
            LONG quantity = 0;
            position->get_Code(&client);
            position->get_Instr(&instr);
            position->get_WAPrice(&price);
            position->get_Quantity(&quantity);
            out.push_back(Take(client) + " " + Take(instr) + " " + std::to_string(quantity) + " " + Take(price));
            position->Release();
        }
        positions->Release();
        return out;
    }

    // The book as the getters give it: orders, positions and the clients'
    // GO sums.
    std::vector<std::string> Book()
    {
        std::vector<std::string> book = Orders();
        for (const std::string& p : Positions())
            book.push_back(p);
        book.push_back(ClientGoSum("CLIENT7"));
        book.push_back(ClientGoSum("C1"));
        return book;
    }

    // A book's journal of several pieces of the file: a position of CLIENT7
    // updated on every step, an order of C1 inserted, each step a
    // transaction of four lines, then the GO of both clients calculated.
    static constexpr int32_t kSteps = 140;
    static std::string SteppedBook()
    {
        std::string text;
        SPositionStruct position;
        SetTextField(position.Code, "CLIENT7");
        SetTextField(position.Instr, "F1");
        Q9BCDIIGetFromStr(&position.WAPrice, "100");
        position.Quantity = 1;
        text += RecordLine("InsertPosition", position);
        for (int32_t i = 1; i <= kSteps; ++i)
        {
            SOrderStruct order = Order();
            SetTextField(order.Client, "C1");
            order.Direction = static_cast<uint8_t>(1 + i % 2);
            order.Quantity = 1 + i % 7;
            Q9BCDIIGetFromStr(&order.Price, std::to_string(90 + i % 10).c_str());
            position.Quantity = (i * 37) % 29 - 14;
            text += "[BeginTrans]\r\r\n" + RecordLine("InsertOrder", order) + RecordLine("UpdatePosition", position) +
                    "[Commit]\r\r\n";
        }
        text += "[CalcGO]=code:CLIENT7;instr:F1;\r\r\n[CalcGO]=code:C1;instr:F1;\r\r\n";
        EXPECT_GT(text.size(), size_t(2) << 16) << "three pieces of 64 KB at least";
        return text;
    }

    LONG OrderCount()
    {
        IOleOrderCol* orders = nullptr;
        EXPECT_EQ(kavel->GetOrdersAll(&orders), S_OK);
        LONG n = -1;
        if (orders)
        {
            orders->get_Count(&n);
            orders->Release();
        }
        return n;
    }
};

TEST_F(KavelReplayTest, JournalReplayedAfterAFreshInitRebuildsTheSameGOAndJournal)
{
    OpenMarket();
    ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
    ASSERT_EQ(AddPart(FirmRecord("FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPart(ClientRecord("CL1", "FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPart(ClientRecord("CL2", "FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPosition("CL1", "F1", 10, "100"), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(AddOrder("CL1", "F1", 1, 5, "99"), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->CalcGO(Bstr("CL1"), Bstr("F1")), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->Commit(), S_OK);
    ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
    ASSERT_EQ(AddPosition("CL2", "F2", 0, "0"), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(AddOrder("CL2", "F2", 2, 3, "102"), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->CalcGO(Bstr("CL2"), Bstr("F2")), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->Commit(), S_OK);

    const std::string clientGO = ClientGO();
    const std::string firmGO = FirmGO();
    const std::string cl1 = ClientGoSum("CL1");
    const std::string cl2 = ClientGoSum("CL2");
    EXPECT_NE(cl1, "0.00");
    EXPECT_NE(cl2, "0.00");
    const std::string recorded = JournalText();
    ASSERT_EQ(JournalLines().size(), 15u) << recorded;

    // Init truncates the journal: the replay reads a copy.
    const std::string copy = WriteFile("copy.xplog", recorded);
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(JournalText(), "");
    ASSERT_EQ(OrderCount(), 0) << "a fresh Init starts from empty tables";

    ASSERT_EQ(Replay(copy), S_OK) << Error();
    EXPECT_EQ(ClientGoSum("CL1"), cl1);
    EXPECT_EQ(ClientGoSum("CL2"), cl2);
    EXPECT_EQ(ClientGO(), clientGO);
    EXPECT_EQ(FirmGO(), firmGO);
    EXPECT_EQ(OrderCount(), 2);
    // Every replayed call journaled itself again, line for line.
    EXPECT_EQ(JournalText(), recorded);

    const std::vector<std::string> lines = KavelLogLines();
    const auto start = std::find(lines.begin(), lines.end(), "COleKavel::Serialize START");
    const auto stop = std::find(lines.begin(), lines.end(), "COleKavel::Serialize STOP");
    ASSERT_NE(start, lines.end());
    ASSERT_NE(stop, lines.end());
    EXPECT_LT(start, stop);
    // The replayed calls ran their own frames in between; the replay itself
    // writes no thread line.
    EXPECT_NE(std::find(start, stop, "COleKavel::CalcGO: Instr[F2], Client[CL2]"), stop);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("COleKavel::Serialize - ThreadId", 0) == 0; }),
              0);
}

TEST_F(KavelReplayTest, LinesAndWhatTheyCall)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    struct Case
    {
        const char* file;
        HRESULT hr;
        std::string error; // the description when the replay fails
        std::vector<std::string> journal;
    };
    const std::string longName(100, 'N');
    const Case cases[] = {
        {"", S_OK, "", {}},
        {"nothing to call here\r\n", S_OK, "", {}},
        {"[Commit]\r\r\n", S_OK, "", {"[Commit]"}},
        // Text before a line's '[' and lines without one are passed over.
        {"text [Commit]\r\r\nbetween ]]]\n\n  [Rollback]\nand after", S_OK, "", {"[Commit]", "[Rollback]"}},
        {"[CalcGO]=code:C1;instr:F1;\r\r\n", S_OK, "", {"[CalcGO]=code:C1;instr:F1;"}},
        {"[CalcGO]=code:C1;instr:F1;", S_OK, "", {"[CalcGO]=code:C1;instr:F1;"}},
        {"[CalcGO]=code:C1;instr:F1; \t\r", S_OK, "", {"[CalcGO]=code:C1;instr:F1;"}},
        // A line holds one call: text after it skips it, and a value cut
        // before its ';' is not taken as it stands.
        {"[Commit] and after\r\r\n[Rollback][Commit]", S_OK, "", {}},
        {"[CalcGO]=code:C1;instr:F1;[Commit]", S_OK, "", {}},
        {"[CalcGO]=code:C1;instr:F1", S_OK, "", {}},
        {"[CalcGO]=code:C1;instr:F1\r\r\n[Commit]", S_OK, "", {"[Commit]"}},
        {"[Clear]=TblName:Orders;\r\r\n[ClearPoints]=Instr:F1;",
         S_OK,
         "",
         {"[Clear]=TblName:Orders;", "[ClearPoints]=Instr:F1;"}},
        {"[PreCalcBC]=bc_code:BC2;\r\r\n[CalcBC]=bc_code:BC2;",
         S_OK,
         "",
         {"[PreCalcBC]=bc_code:BC2;", "[CalcBC]=bc_code:BC2;"}},
        {"[SetFutDiscount]=client:C1;Flag:1;\r\r\n[SetFutDiscount]=client:C2;Flag:-1;",
         S_OK,
         "",
         {"[SetFutDiscount]=client:C1;Flag:1;", "[SetFutDiscount]=client:C2;Flag:-1;"}},
        // Methods the interface does not provide: their lines are read whole
        // and their calls have no effect.
        {"[SetUSDRateRadius]=USDRateRadius:1.5;\r\r\n[SetEdgeCoeff]=EdgeCoeff:2;\r\r\n"
         "[SetShortOptionMinimumCharge]=BcCode:BC1;ShortOptionMinimumCharge:3.25;\r\r\n"
         "[ClearClientGOs]=Instr:F1;\r\r\n[ClearGroupGOs]=Instr:F1;\r\r\n"
         "[InsertClientGO]=replID:0;replRev:0;replAct:0;PartID:1;Instr:F1;GO:1.000000;RezervOrdPrem:0.000000;"
         "RezervOrdPremUSD:0.000000;RezervOrdVM:0.000000;RezervOrdVMUSD:0.000000;\r\r\n[Commit]",
         S_OK,
         "",
         {"[Commit]"}},
        // A date is matched with its label; the call of a line whose date is
        // no valid date-time is skipped.
        {"[GetInstrumentParametersEx]=Datetime:2025.13.01 10:00:00;\r\r\n[Commit]", S_OK, "", {"[Commit]"}},
        {"[GetInstrumentParametersEx]=Time:2025.06.19 10:00:00;\r\r\n[Commit]", S_OK, "", {"[Commit]"}},
        {"[GetInstrumentParametersEx]=Datetime:0050.06.19 10:00:00;\r\r\n[Commit]", S_OK, "", {"[Commit]"}},
        {"[GetInstrumentParametersEx]=Datetime:2025.06.19 10:00:0\r\r\n[Commit]", S_OK, "", {"[Commit]"}},
        {"[GetInstrumentParametersEx]=Datetime:2025.06.19 10:00:00;\r\r\n[Commit]",
         S_OK,
         "",
         {"[GetInstrumentParametersEx]=Datetime:2025.06.19 10:00:00;", "[Commit]"}},
        // Names are known with '=' or without it, never both ways.
        {"[BeginTrans]=\r\r\n[Commit]", DISP_E_EXCEPTION, "Wrong method [BeginTrans]" + kClosed, {}},
        {"[Clear]\r\r\n", DISP_E_EXCEPTION, "Wrong method [Clear]" + kClosed, {}},
        {"[commit]", DISP_E_EXCEPTION, "Wrong method [commit]" + kClosed, {}},
        {"[Commit]\r\r\n[Nope]\r\r\n[Rollback]", DISP_E_EXCEPTION, "Wrong method [Nope]", {"[Commit]"}},
        // A file that ends inside a name calls nothing of it and is read to
        // its end; a name that its line ends in before the file does is none.
        {"[Commit]\r\r\n[Rollback", S_OK, "", {"[Commit]"}},
        {"[", S_OK, "", {}},
        {"[Commit]\r\r\n[CalcGO]", S_OK, "", {"[Commit]"}},
        {"[Commit]\r\r\n[CalcGO]\r", S_OK, "", {"[Commit]"}},
        {"[Rollback\r\r\n[Commit]", DISP_E_EXCEPTION, "Wrong method [Rollback]" + kClosed, {}},
        {"[CalcGO]\r\r\n[Commit]", DISP_E_EXCEPTION, "Wrong method [CalcGO]" + kClosed, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(ReplayText(c.file), c.hr);
        if (c.hr != S_OK)
        {
            EXPECT_EQ(Error(), c.error);
        }
        EXPECT_EQ(JournalLines(), c.journal);
    }

    // A name of more than 80 characters is cut to 80, and no method has it;
    // it is shown cut to 64 with a mark.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(ReplayText("[" + longName + "]=x;[Commit]"), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Wrong method [" + longName.substr(0, 64) + "...]" + kClosed);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize error - Wrong method [" + longName.substr(0, 64) + "...]"), 1u);
    EXPECT_TRUE(JournalLines().empty());
}

// A method's name of binary bytes is shown as printable text in the error,
// in its log line and in the skip line of a torn last line: the bytes that
// are not printable escaped, Cyrillic letters kept, cut at 64 characters.
TEST_F(KavelReplayTest, ANameFromTheFileIsShownAsPrintableText)
{
    // "Nope", control bytes, 0x7F, 0x98, "Имя", then 70 bytes 0x02.
    std::string name = "Nope";
    name += '\0';
    name += "\x01\t\x1F\x7F\x98\xC8\xEC\xFF" + std::string(70, '\x02');
    const std::string shown = "Nope\\x00\\x01\\x09\\x1F\\x7F\\x98\xC8\xEC\xFF"
                              "\\x02\\x02\\x02\\x02\\x02\\x02\\x02\\x02...";
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    logged.clear();
    EXPECT_EQ(ReplayText("[" + name + "]=x;\r\r\n[Commit]"), DISP_E_EXCEPTION);
    // The description, in UTF-16, holds the letters as the code page gives
    // them.
    EXPECT_EQ(TakeWideError(), u"Wrong method [Nope\\x00\\x01\\x09\\x1F\\x7F\\x98\u0418\u043C\u044F"
                               u"\\x02\\x02\\x02\\x02\\x02\\x02\\x02\\x02...]" +
                                   Widen(kClosed.c_str()));
    EXPECT_EQ(LoggedCount("COleKavel::Serialize error - Wrong method [" + shown + "]"), 1u);
    EXPECT_TRUE(JournalLines().empty());

    // The same name torn by the end of the file (in a new session: the
    // failure closed the journal, which held no line).
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    logged.clear();
    EXPECT_EQ(ReplayText("[Commit]\r\r\n[" + name), S_OK) << Error();
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 2 [" + shown + " skipped - the file ends inside its name"), 1u);
}

TEST_F(KavelReplayTest, OrderLinesInsertThroughEitherMethod)
{
    OpenMarket();
    ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
    ASSERT_EQ(AddPart(FirmRecord("FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPart(ClientRecord("CL1", "FIRM")), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);

    // The line of an order as the journal writes it.
    SOrderStruct order;
    SetTextField(order.Firm, "FIRM");
    SetTextField(order.Client, "CL1");
    SetTextField(order.Instr, "F1");
    order.Direction = 1;
    order.Quantity = 3;
    Q9BCDIIGetFromStr(&order.Price, "98");
    const std::string path = dir.File("orders.xplog");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    WriteJournalMethod(f, "BeginTrans");
    WriteJournalRecord(f, "InsertOrder", order);
    WriteJournalRecord(f, "InsertOrder_AsString", order);
    WriteJournalMethod(f, "Commit");
    std::fclose(f);

    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK) << Error();
    ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
    ASSERT_EQ(AddPart(FirmRecord("FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPart(ClientRecord("CL1", "FIRM")), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    const size_t before = JournalLines().size();

    ASSERT_EQ(Replay(path), S_OK) << Error();
    EXPECT_EQ(OrderCount(), 2);
    const std::vector<std::string> lines = JournalLines();
    ASSERT_EQ(lines.size(), before + 4);
    EXPECT_EQ(lines[before + 1].rfind("[InsertOrder]=", 0), 0u);
    EXPECT_EQ(lines[before + 2].rfind("[InsertOrder_AsString]=", 0), 0u);
    // Both lines carry the same record.
    EXPECT_EQ(lines[before + 1].substr(std::string("[InsertOrder]=").size()),
              lines[before + 2].substr(std::string("[InsertOrder_AsString]=").size()));
}

// A call refused when it was first made was journaled before it ran: its
// replay fails again and changes nothing. An order resent under a number the
// book holds already books its quantity once.
TEST_F(KavelReplayTest, ARefusedCallFailsAgainAtItsReplayWithNoEffect)
{
    SOrderStruct order = Order();
    order.OrdNum = 9003;
    order.Quantity = 5;
    const std::string path = dir.File("resent.xplog");
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    WriteJournalRecord(f, "InsertOrder", order);
    WriteJournalRecord(f, "InsertOrder", order);
    WriteJournalMethod(f, "BeginTrans");
    WriteJournalRecord(f, "InsertOrder", order);
    WriteJournalMethod(f, "Commit");
    std::fclose(f);

    OpenBook();
    ASSERT_EQ(Replay(path), S_OK) << Error();
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: 5 calls made, 2 failed, 0 skipped, 0 lines ignored"), 1u);
    EXPECT_EQ(Orders(), (std::vector<std::string>{"CLIENT7 1 5 98.00000"}));
    CPosition position(kavel->m_holder.m_disp->GetFactory());
    position.SetClientID(kavel->m_holder.GetClientId("CLIENT7"));
    position.SetInstr("F1");
    ASSERT_TRUE(position.Get(IDXPosition_ClientID_Instr));
    EXPECT_EQ(position.GetBuyingOrdNum(), 5);
}

TEST_F(KavelReplayTest, ValuesLongerThanTheirBuffersSkipTheirCall)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    const std::string table254(254, 't');
    const std::string table256(256, 't');
    const std::string code32(32, 'B');
    const std::string client64(64, 'c');
    // 254 characters fit the replay's buffer and reach Clear, which refuses
    // them; 256 do not fit: that line is skipped and the replay goes on.
    const std::string file = "[Clear]=TblName:" + table254 + ";\r\r\n" + "[Clear]=TblName:" + table256 + ";\r\r\n" +
                             "[CalcGO]=code:" + table256 + ";instr:F1;\r\r\n" + "[PreCalcBC]=bc_code:" + code32 +
                             ";\r\r\n" + "[SetFutDiscount]=client:" + client64 + ";Flag:1;\r\r\n" +
                             "[SetFutDiscount]=client:" + client64.substr(1) + ";Flag:1;\r\r\n" + "[Commit]\r\r\n";
    EXPECT_EQ(ReplayText(file), S_OK) << Error();
    EXPECT_EQ(LoggedCount("COleKavel::Clear error - Wrong input parameters: "), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 1 [Clear] failed - 0x80020009"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 2 [Clear] skipped - TblName: a text longer than its field"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 3 [CalcGO] skipped - code: a text longer than its field"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 4 [PreCalcBC] skipped - bc_code: a text longer than its field"),
              1u);
    EXPECT_EQ(
        LoggedCount("COleKavel::Serialize: line 5 [SetFutDiscount] skipped - client: a text longer than its field"),
        1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: 3 calls made, 1 failed, 4 skipped, 0 lines ignored"), 1u);
    EXPECT_EQ(JournalLines(), (std::vector<std::string>{
                                  "[SetFutDiscount]=client:" + client64.substr(1) + ";Flag:1;",
                                  "[Commit]",
                              }));
}

TEST_F(KavelReplayTest, ALineLongerThanAnyJournalLineIsSkippedWhole)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    // The line is read to its line feed, a megabyte of it kept: its call is
    // skipped, and the line after it replayed.
    logged.clear();
    EXPECT_EQ(ReplayText("[Clear]=TblName:" + std::string(size_t(1) << 21, 't') + ";\r\r\n[Commit]\r\r\n"), S_OK)
        << Error();
    EXPECT_EQ(JournalLines(), std::vector<std::string>{"[Commit]"});
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 1 [Clear] skipped - a line of more than 1048576 bytes"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: 1 calls made, 0 failed, 1 skipped, 0 lines ignored"), 1u);
}

TEST_F(KavelReplayTest, RefusedFiles)
{
    // Not connected: refused before the file name is looked at.
    EXPECT_EQ(kavel->Serialize(nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");

    ASSERT_EQ(InitKavel(), S_OK) << Error();
    // A journal that holds a line already stays open after a refused file
    // (one that holds none is closed by it: a recovery that failed).
    ASSERT_EQ(kavel->Rollback(), S_OK) << Error();
    const std::string missing = dir.File("missing.xplog");
    const std::string folder = dir.File("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    // The texts reach the caller as UTF-16 through the thread's code page.
    ASSERT_EQ(GetThreadAnsiCodePage(), 1251u);
    EXPECT_EQ(kavel->Serialize(nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), kNoFileName);
    EXPECT_EQ(Replay(""), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), kNoFileName);
    // A file that cannot be opened: the text, the file as it was given
    // (shown printable and whole: control bytes escaped, a long path never
    // cut), then why.
    const std::string longName = std::string(80, 'm') + "\x01.xplog";
    const std::string longShown = dir.File(std::string(80, 'm') + "\\x01.xplog");
    EXPECT_EQ(Replay(missing), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), CannotOpen(std::strerror(ENOENT), Q9PrintableText(missing, Q9PRINTABLE_WHOLE)));
    EXPECT_EQ(Replay(dir.File(longName)), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), CannotOpen(std::strerror(ENOENT), longShown));
    EXPECT_EQ(Replay(folder), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), CannotOpen("a folder, not a file", Q9PrintableText(folder, Q9PRINTABLE_WHOLE)));
    EXPECT_EQ(Replay("/dev/null"), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), CannotOpen("not a regular file", "/dev/null"));
    EXPECT_EQ(Replay("gone\n\x1B[2J\x7F.xplog"), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), CannotOpen(std::strerror(ENOENT), "gone\\x0A\\x1B[2J\\x7F.xplog"));
    // Each refusal is an error line of the log with its text (windows-1251),
    // so that a log kept at level 1 shows a recovery that did not run.
    const std::string error = "2 COleKavel::Serialize error - ";
    const std::string noFileName = "\xCD\xE5 \xF3\xEA\xE0\xE7\xE0\xED\xEE \xE8\xEC\xFF \xF4\xE0\xE9\xEB\xE0";
    const std::string cannotOpen = "\xCD\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xEE\xF2\xEA\xF0\xFB\xF2\xFC "
                                   "\xF3\xEA\xE0\xE7\xE0\xED\xED\xFB\xE9 \xF4\xE0\xE9\xEB";
    const std::string noFile = std::strerror(ENOENT);
    EXPECT_EQ(ReplayLevels(),
              (std::vector<std::string>{
                  error + noFileName,
                  error + noFileName,
                  error + cannotOpen + " '" + Q9PrintableText(missing, Q9PRINTABLE_WHOLE) + "': " + noFile,
                  error + cannotOpen + " '" + longShown + "': " + noFile,
                  error + cannotOpen + " '" + Q9PrintableText(folder, Q9PRINTABLE_WHOLE) + "': a folder, not a file",
                  error + cannotOpen + " '/dev/null': not a regular file",
                  error + cannotOpen + " 'gone\\x0A\\x1B[2J\\x7F.xplog': " + noFile,
              }));
    logged.clear();

    // The file name has at most 1023 characters: the same file under a name
    // of 1023 characters replays, under one of 1024 it is refused.
    const std::string target = WriteFile("one.xplog", "[Commit]\r\r\n");
    // The folder, then "./" as often as needed (and one more '/' for an odd
    // length), then the file's name.
    const size_t room = 1023 - dir.Path().size() - std::string("/one.xplog").size();
    std::string path = dir.Path() + "/";
    for (size_t i = 0; i < room / 2; ++i)
        path += "./";
    if (room % 2)
        path += "/";
    path += "one.xplog";
    ASSERT_EQ(path.size(), 1023u);
    ASSERT_TRUE(std::filesystem::equivalent(path, target)) << path;
    EXPECT_EQ(Replay(path), S_OK) << Error();
    EXPECT_EQ(JournalLines(), (std::vector<std::string>{"[Rollback]", "[Commit]"}));
    EXPECT_EQ(Replay("/" + path), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), CannotOpen("the file name is longer than 1023 characters"));
    EXPECT_EQ(JournalLines(), (std::vector<std::string>{"[Rollback]", "[Commit]"}));
    EXPECT_EQ(ReplayLevels().back(), error + cannotOpen + ": the file name is longer than 1023 characters");
}

TEST_F(KavelReplayTest, AReadThatFailsInTheFirstReadingReplaysNoneOfIt)
{
    const std::string text = SteppedBook();
    const std::string file = WriteFile("book.xplog", text);
    const std::string read = std::filesystem::canonical(file).string();

    // The replay without fault, its reads counted: those before its START
    // line are the first reading's, which reads the whole file before the
    // first line runs.
    OpenBook();
    const std::vector<std::string> before = Book();
    logged.clear();
    {
        CReadFault counted(read, 0, false, [this] { return LoggedCount("COleKavel::Serialize START") > 0; });
        ASSERT_EQ(Replay(file), S_OK) << Error();
    }
    const int first = g_readFault.readsBefore;
    ASSERT_GE(first, 3) << "a file of three pieces at least is read in three reads at least";
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: " + std::to_string(1 + 4 * kSteps + 2) +
                          " calls made, 0 failed, 0 skipped, 0 lines ignored"),
              1u);
    const std::vector<std::string> whole = Book();
    const std::string journal = JournalText();
    ASSERT_NE(whole, before);
    ASSERT_EQ(Orders().size(), size_t(kSteps));

    // A read fault at each read of the first reading, or the file cut
    // shorter at its first and last read (a read that comes short of the
    // size found is no end): the replay fails naming the file before any
    // line runs, so the book, the journal and the log hold nothing of it,
    // and no marker is left; once the fault is gone, the same replay gives
    // the whole book.
    struct Case
    {
        int at;
        bool cut;
    };
    std::vector<Case> cases;
    for (int at = 1; at <= first; ++at)
        cases.push_back({at, false});
    cases.push_back({1, true});
    cases.push_back({first, true});
    const std::string shown = "'" + Q9PrintableText(file, Q9PRINTABLE_WHOLE) + "'";
    const std::string reason = std::strerror(EIO);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "read " << c.at << (c.cut ? " cut" : " EIO"));
        OpenBook();
        const std::vector<std::string> book = Book();
        const std::string lines = JournalText();
        logged.clear();
        {
            CReadFault fault(read, c.at, c.cut);
            EXPECT_EQ(Replay(file), DISP_E_EXCEPTION);
            // A cut file is read on to where it now ends, within the first
            // reading.
            if (c.cut)
                EXPECT_LE(g_readFault.reads, first);
            else
                EXPECT_EQ(g_readFault.reads, c.at) << "no read after the one that failed";
        }
        EXPECT_EQ(TakeWideError(), kCannotRead + u" " + std::u16string(shown.begin(), shown.end()) + u": " +
                                       std::u16string(reason.begin(), reason.end()));
        EXPECT_EQ(KavelLogLines(), std::vector<std::string>{"COleKavel::Serialize error - " + kCannotRead1251 + " " +
                                                            shown + ": " + reason});
        EXPECT_EQ(ReplayLevels(), std::vector<std::string>{"2 COleKavel::Serialize error - " + kCannotRead1251 + " " +
                                                           shown + ": " + reason});
        EXPECT_EQ(Book(), book);
        EXPECT_EQ(JournalText(), lines);
        EXPECT_FALSE(std::filesystem::exists(journalPath + ".replaying"));

        if (c.cut)
            WriteFile("book.xplog", text);
        EXPECT_EQ(Replay(file), S_OK) << Error();
        EXPECT_EQ(Book(), whole);
        EXPECT_EQ(JournalText(), journal);
    }
}

TEST_F(KavelReplayTest, AReadThatFailsAfterTheFirstReadingStopsTheReplayAtItsLine)
{
    const std::string text = SteppedBook();
    const std::string file = WriteFile("book.xplog", text);
    const std::string read = std::filesystem::canonical(file).string();
    const std::string marker = journalPath + ".replaying";

    // The reads of the replay without fault: the first reading's, before
    // its START line, then the second's, which reads the file again in
    // pieces while its lines run.
    OpenBook();
    logged.clear();
    {
        CReadFault counted(read, 0, false, [this] { return LoggedCount("COleKavel::Serialize START") > 0; });
        ASSERT_EQ(Replay(file), S_OK) << Error();
    }
    const int first = g_readFault.readsBefore;
    const int reads = g_readFault.reads;
    ASSERT_GE(reads - first, 3) << "a file of three pieces at least is read again in three reads at least";

    // The file's lines and where each ends.
    std::vector<size_t> ends;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ends.push_back(at + 1);
    ASSERT_EQ(ends.size(), size_t(1 + 4 * kSteps + 2));

    // A read of the second reading that fails with EIO, at each of them, or
    // the file cut to half its length before the second reading's first
    // read: the replay stops at the line it could not read, after the lines
    // before it ran. The summary counts them, they are in the journal and
    // the book, the marker stays, and the journal is closed until DeInit:
    // a journaled call and another replay fail with the replay's text.
    struct Case
    {
        int at;
        bool cut;
    };
    std::vector<Case> cases;
    for (int at = first + 1; at <= reads; ++at)
        cases.push_back({at, false});
    cases.push_back({first + 1, true});
    const std::string shown = "'" + Q9PrintableText(file, Q9PRINTABLE_WHOLE) + "'";
    const std::string stoppedAt = "; the replay of " + shown + " stopped at its line ";
    size_t lastLine = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "read " << c.at << (c.cut ? " cut" : " EIO"));
        // Init sets the journal the last case's replay left marked aside.
        OpenBook();
        const size_t orders = Orders().size();
        const std::string day = JournalText();
        logged.clear();
        {
            CReadFault fault(read, c.at, c.cut);
            EXPECT_EQ(Replay(file), DISP_E_EXCEPTION);
            if (!c.cut)
            {
                EXPECT_EQ(g_readFault.reads, c.at) << "no read after the one that failed";
            }
        }
        // The error text as the caller receives it (its fixed text in
        // Cyrillic), the line it names read from it.
        const std::u16string error = TakeWideError();
        const size_t named = error.find(Ascii16(stoppedAt));
        ASSERT_NE(named, std::u16string::npos);
        const std::u16string number = error.substr(named + stoppedAt.size());
        const size_t line = std::stoul(std::string(number.begin(), number.end()));
        ASSERT_GE(line, 1u);
        ASSERT_LE(line, ends.size());
        // Cut to half its bytes, the file holds its lines that end before
        // the half whole: the replay stops at the line after them.
        if (c.cut)
            EXPECT_EQ(line, 1 + size_t(std::count(text.begin(), text.begin() + text.size() / 2, '\n')));
        else
            EXPECT_GE(line, lastLine) << "a later read stops at the same line or a later one";
        if (!c.cut)
            lastLine = line;
        const std::string why = c.cut ? "the file holds fewer bytes than when it was read whole" : std::strerror(EIO);
        const std::string after =
            " " + shown + ": " + why + stoppedAt + std::to_string(line) + ": the journal is closed until DeInit";
        const std::string stopped = kCannotRead1251 + after;
        EXPECT_EQ(error, kCannotRead + Ascii16(after));
        const std::string ran = text.substr(0, line > 1 ? ends[line - 2] : 0);
        EXPECT_EQ(ReplayLevels(), (std::vector<std::string>{
                                      "0 COleKavel::Serialize START",
                                      "1 COleKavel::Serialize: " + std::to_string(line - 1) +
                                          " calls made, 0 failed, 0 skipped, 0 lines ignored",
                                      "2 COleKavel::Serialize error - " + stopped,
                                  }));
        EXPECT_EQ(JournalText(), day + ran);
        size_t inserted = 0;
        for (size_t at = ran.find("[InsertOrder]"); at != std::string::npos; at = ran.find("[InsertOrder]", at + 1))
            ++inserted;
        EXPECT_EQ(Orders().size(), orders + inserted);
        EXPECT_EQ(FileBytes(marker), std::to_string(day.size()) + "\n" + file + "\n");

        EXPECT_EQ(kavel->CalcGO(Bstr("C1"), Bstr("F1")), E_FAIL);
        EXPECT_EQ(TakeWideError(), kCannotRead + Ascii16(after));
        EXPECT_EQ(Replay(file), DISP_E_EXCEPTION);
        EXPECT_EQ(TakeWideError(), kCannotRead + Ascii16(after));
        EXPECT_EQ(JournalText(), day + ran);
        if (c.cut)
            WriteFile("book.xplog", text);
    }
    EXPECT_GT(lastLine, 1u) << "a read after the first piece stops after lines ran";
}

TEST_F(KavelReplayTest, AJournalLeftWithItsZeroTailReplaysEveryLine)
{
    // A journal as a crash leaves it: the lines, then zero bytes to the end
    // of its chunk, here taken from the open journal.
    OpenMarket();
    ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
    ASSERT_EQ(AddPart(FirmRecord("FIRM")), S_OK) << Error();
    ASSERT_EQ(AddPart(ClientRecord("CL1", "FIRM")), S_OK) << Error();
    ASSERT_EQ(AddOrder("CL1", "F1", 1, 5, "99"), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->CalcGO(Bstr("CL1"), Bstr("F1")), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->Commit(), S_OK);
    const std::string cl1 = ClientGoSum("CL1");
    const std::string recorded = JournalText();
    const std::string bytes = JournalBytes();
    ASSERT_GT(bytes.size(), recorded.size());
    ASSERT_EQ(bytes.find_first_not_of('\0', recorded.size()), std::string::npos);
    const size_t count = JournalLines().size();
    const std::string copy = WriteFile("crashed.xplog", bytes);
    // A line the death cut short, before the zero bytes: the file ends in
    // it.
    const std::string cut =
        WriteFile("cut.xplog", recorded + "[SetFutDiscount]=client:CL1;Fl" + std::string(4096, '\0'));

    for (const std::string& file : {copy, cut})
    {
        SCOPED_TRACE(file);
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        ASSERT_EQ(Replay(file), S_OK) << Error();
        EXPECT_EQ(OrderCount(), 1);
        EXPECT_EQ(ClientGoSum("CL1"), cl1);
        EXPECT_EQ(JournalText(), recorded);
    }
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: " + std::to_string(count) +
                          " calls made, 0 failed, 0 skipped, 0 lines ignored"),
              1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line " + std::to_string(count + 1) +
                          " [SetFutDiscount] skipped - Flag: the line ends before it"),
              1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: " + std::to_string(count) +
                          " calls made, 0 failed, 1 skipped, 0 lines ignored"),
              1u);

    // A process that journals and is killed: every line it wrote replays.
    OpenBook();
    const std::string killed = dir.File("killed.xplog");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        FILE* f = Q9MapFileOpen(killed.c_str());
        if (!f)
            ::_exit(3);
        WriteJournalMethod(f, "BeginTrans");
        WriteJournalRecord(f, "InsertOrder", Order());
        WriteJournalMethod(f, "Commit");
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const size_t before = JournalLines().size();
    ASSERT_EQ(Replay(killed), S_OK) << Error();
    EXPECT_EQ(OrderCount(), 1);
    const std::vector<std::string> lines = JournalLines();
    ASSERT_EQ(lines.size(), before + 3);
    EXPECT_EQ(lines[before], "[BeginTrans]");
    EXPECT_EQ(lines[before + 1] + "\r\r\n", RecordLine("InsertOrder", Order()));
    EXPECT_EQ(lines[before + 2], "[Commit]");
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: 3 calls made, 0 failed, 0 skipped, 0 lines ignored"), 1u);
}

TEST_F(KavelReplayTest, TheOpenJournalIsNotReplayed)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    const std::string link = dir.File("hard.xplog");
    ASSERT_EQ(::link(journalPath.c_str(), link.c_str()), 0);
    const std::string symlink = dir.File("soft.xplog");
    ASSERT_EQ(::symlink(journalPath.c_str(), symlink.c_str()), 0);

    // Under any of its names: the journal would grow under the reader. The
    // refusal names the file as it was given, in its text and its error line.
    for (const std::string& path : {journalPath, link, symlink})
    {
        SCOPED_TRACE(path);
        logged.clear();
        EXPECT_EQ(Replay(path), DISP_E_EXCEPTION);
        const std::string text = std::string(kOwnJournal) + ": replaying '" + path + "' would append to it without end";
        EXPECT_EQ(Error(), text);
        EXPECT_EQ(ReplayLevels(), std::vector<std::string>{"2 COleKavel::Serialize error - " + text});
        EXPECT_EQ(JournalLines(), std::vector<std::string>{"[Commit]"});
    }

    // After DeInit there is no journal being written, and a new Init writes
    // another file: the old journal replays.
    const std::string copy = dir.File("copy.xplog");
    ASSERT_EQ(::rename(journalPath.c_str(), copy.c_str()), 0);
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(Replay(copy), S_OK) << Error();
    EXPECT_EQ(JournalLines(), std::vector<std::string>{"[Commit]"});
}

TEST_F(KavelReplayTest, RecordLinesTheirFieldsCannotHoldSkipTheirCall)
{
    OpenBook();
    const std::string order = RecordLine("InsertOrder", Order());
    const std::string zeroByte("C1\0X", 4);
    struct Case
    {
        const char* field;
        std::string value;
        const char* reason;
    };
    const Case cases[] = {
        // A cut code would name another client; a zero byte would cut it too.
        {"Client", "CLIENT7EXTRA", "Client: a text longer than its field"},
        {"Client", zeroByte, "Client: a text holding a zero byte"},
        {"Instr", std::string(26, 'F'), "Instr: a text longer than its field"},
        {"Login", std::string(21, 'L'), "Login: a text longer than its field"},
        // Dates: six numbers of a valid date-time, or all zero (no date).
        {"DateExp", "garbage", "DateExp: not a date of six numbers"},
        {"DateExp", "2025.06.19", "DateExp: not a date of six numbers"},
        {"DateExp", "2025.06", "DateExp: not a date of six numbers"},
        {"DateExp", "2025", "DateExp: not a date of six numbers"},
        {"DateExp", "2025.+6.19 10:00:00", "DateExp: not a date of six numbers"},
        {"DateExp", "2025.06.19  10:00:00", "DateExp: not a date of six numbers"},
        {"DateExp", "2025.02.30 10:00:00", "DateExp: no valid date-time"},
        {"DateExp", "2025.13.01 10:00:00", "DateExp: no valid date-time"},
        {"DateExp", "2025.06.19 25:00:00", "DateExp: no valid date-time"},
        {"OrderTime", "0050.06.19 10:00:00", "OrderTime: no valid date-time"},
        {"OrderTime", "2025.06.19 10:00:00x", "OrderTime: not a date of six numbers"},
        // Decimals as a put of the same text takes them.
        {"Price", std::string(30, '9'), "Price: a decimal that does not convert"},
        {"Price", "98." + std::string(61, '0'), "Price: a decimal of more than 63 characters"},
        {"Price", "9x8", "Price: a decimal that does not convert"},
        {"Price", "", "Price: a decimal that does not convert"},
        {"Price", "NaN", "Price: a decimal that does not convert"},
        {"Price", "nan", "Price: a decimal that does not convert"},
        // Numbers that their fields cannot hold, or that are none.
        {"Direction", "257", "Direction: a number out of its field's range"},
        {"Direction", "-1", "Direction: a number out of its field's range"},
        {"Quantity", "4294967299", "Quantity: a number out of its field's range"},
        {"Quantity", "abc", "Quantity: not a number"},
        {"Quantity", "3x", "Quantity: not a number"},
        {"Is_system", "128", "Is_system: a number out of its field's range"},
        {"Status", "-1", "Status: a number out of its field's range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        const std::vector<std::string> before = Orders();
        logged.clear();
        EXPECT_EQ(ReplayText("[BeginTrans]\r\r\n" + WithValue(order, c.field, c.value) + "[Commit]\r\r\n"), S_OK)
            << Error();
        EXPECT_EQ(Orders(), before);
        EXPECT_EQ(LoggedCount(std::string("COleKavel::Serialize: line 2 [InsertOrder] skipped - ") + c.reason), 1u);
        EXPECT_EQ(LoggedCount("COleKavel::InsertOrder"), 0u) << "the call was made";
    }

    // The same line with values its fields hold books the order; dates of
    // no value (all zero) are what a record holds before it has one.
    const std::string good = WithValue(WithValue(order, "DateExp", "2025.06.19 10:00:00"), "Price", "98.000001");
    ASSERT_NE(good.find("OrderTime:0000.00.00 00:00:00;"), std::string::npos);
    logged.clear();
    EXPECT_EQ(ReplayText("[BeginTrans]\r\r\n" + good + "[Commit]\r\r\n"), S_OK) << Error();
    EXPECT_EQ(Orders(), std::vector<std::string>{"CLIENT7 1 3 98.00000"});
    EXPECT_EQ(ReplayLines().back(), "COleKavel::Serialize: 3 calls made, 0 failed, 0 skipped, 0 lines ignored");
}

TEST_F(KavelReplayTest, AnUpdateWithNoValidDateKeepsTheStoredOne)
{
    OpenBook();
    const SFuturesStruct f1 = FuturesRow("F1");
    ASSERT_EQ(Val(f1.ExpiredDate.month), 6);
    const std::string line = RecordLine("UpdateFutures", f1);
    ASSERT_NE(line.find(";ExpiredDate:2025.06.19 18:50:00;"), std::string::npos) << line;
    for (const char* date : {"2025.02.30 18:50:00", "2025.13.19 18:50:00", "2025.06.19 25:50:00", "garbage"})
    {
        SCOPED_TRACE(date);
        ASSERT_EQ(ReplayText(WithValue(line, "ExpiredDate", date)), S_OK) << Error();
        const SFuturesStruct after = FuturesRow("F1");
        EXPECT_EQ(std::memcmp(&after.ExpiredDate, &f1.ExpiredDate, sizeof f1.ExpiredDate), 0);
    }
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 1 [UpdateFutures] skipped - ExpiredDate: "), 4u);

    // A valid one is stored.
    ASSERT_EQ(ReplayText(WithValue(line, "ExpiredDate", "2025.06.20 18:50:00")), S_OK) << Error();
    EXPECT_EQ(Val(FuturesRow("F1").ExpiredDate.day), 20);
}

TEST_F(KavelReplayTest, ALastLineTornByACrashIsSkippedAndLogged)
{
    OpenBook();
    const SFuturesStruct f1 = FuturesRow("F1");
    SFuturesStruct changed = f1;
    changed.Attribute = 12;
    changed.ExpiredDate.sec = 17;
    const std::string line = RecordLine("UpdateFutures", changed);
    const size_t attribute = line.find(";Attribute:12;");
    const size_t date = line.find(";ExpiredDate:2025.06.19 18:50:17;");
    ASSERT_NE(attribute, std::string::npos) << line;
    ASSERT_NE(date, std::string::npos) << line;
    const size_t name = std::string("[UpdateFutures]").size();
    // The line as a crash may leave it, last in the file: each cut would
    // have been read as a value of its own (Attribute 1 or 12, a second of
    // 1), or the name would have failed the replay.
    struct Case
    {
        std::string last;
        std::string logged; // after "line 2 "
    };
    const Case cases[] = {
        {line.substr(0, attribute + 13), "[UpdateFutures] skipped - Attribute: the line ends before its ';'"},
        {line.substr(0, attribute + 12), "[UpdateFutures] skipped - Attribute: the line ends before its ';'"},
        {line.substr(0, date + 31), "[UpdateFutures] skipped - ExpiredDate: the line ends before its ';'"},
        {line.substr(0, date + 32), "[UpdateFutures] skipped - ExpiredDate: the line ends before its ';'"},
        {line.substr(0, name + 1), "[UpdateFutures] skipped - replID: the line ends before it"},
        {line.substr(0, name), "[UpdateFutures] skipped - the file ends before its '='"},
        {line.substr(0, name - 1), "[UpdateFutures skipped - the file ends inside its name"},
        {line.substr(0, 7), "[Update skipped - the file ends inside its name"},
        {"[", "[ skipped - the file ends inside its name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.last);
        OpenBook();
        const SFuturesStruct before = FuturesRow("F1");
        const size_t journaled = JournalLines().size();
        logged.clear();
        EXPECT_EQ(ReplayText("[Commit]\r\r\n" + c.last + std::string(100, '\0')), S_OK) << Error();
        const SFuturesStruct after = FuturesRow("F1");
        EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
        EXPECT_EQ(ReplayLines(), (std::vector<std::string>{
                                     "COleKavel::Serialize START",
                                     "COleKavel::Serialize: line 2 " + c.logged,
                                     "COleKavel::Serialize STOP",
                                     "COleKavel::Serialize: 1 calls made, 0 failed, 1 skipped, 0 lines ignored",
                                 }));
        // The replaying session journals no cut line as a whole one.
        const std::vector<std::string> journal = JournalLines();
        ASSERT_EQ(journal.size(), journaled + 1);
        EXPECT_EQ(journal.back(), "[Commit]");
        EXPECT_EQ(LoggedCount("COleKavel::UpdateFutures"), 0u) << "the call was made";
    }

    // The whole line, with or without its line end, is the change (the
    // date's second is stored, and a cut one would have been).
    for (const std::string& whole : {line, line.substr(0, line.size() - 3)})
    {
        OpenBook();
        logged.clear();
        EXPECT_EQ(ReplayText("[Commit]\r\r\n" + whole), S_OK) << Error();
        EXPECT_EQ(Val(FuturesRow("F1").ExpiredDate.sec), 17);
        EXPECT_EQ(ReplayLines().back(), "COleKavel::Serialize: 2 calls made, 0 failed, 0 skipped, 0 lines ignored");
    }
}

TEST_F(KavelReplayTest, ALineCutInsideAFieldEndsAtItsLineFeed)
{
    OpenBook();
    const std::string order = RecordLine("InsertOrder", Order());
    const size_t client = order.find(";Client:CLIENT7;");
    ASSERT_NE(client, std::string::npos) << order;
    // Line 2 is cut inside its client code; its text would have run on
    // through the next line up to a ';' and lost the order of line 3.
    const std::string file = "[BeginTrans]\r\r\n" + order.substr(0, client + 12) + "\r\r\n" +
                             WithValue(order, "Quantity", "4") + "[CalcGO]=code:CLIENT7;instr:F\r\r\n" +
                             "[CalcGO]=code:CLIENT7;instr:F1;\r\r\n[Commit]\r\r\n";
    logged.clear();
    EXPECT_EQ(ReplayText(file), S_OK) << Error();
    EXPECT_EQ(Orders(), std::vector<std::string>{"CLIENT7 1 4 98.00000"});
    EXPECT_EQ(ReplayLines(), (std::vector<std::string>{
                                 "COleKavel::Serialize START",
                                 "COleKavel::Serialize: line 2 [InsertOrder] skipped - Client: the line ends "
                                 "before its ';'",
                                 "COleKavel::Serialize: line 4 [CalcGO] skipped - instr: the line ends before its "
                                 "';'",
                                 "COleKavel::Serialize STOP",
                                 "COleKavel::Serialize: 4 calls made, 0 failed, 2 skipped, 0 lines ignored",
                             }));
    const std::vector<std::string> journal = JournalLines();
    EXPECT_EQ(
        std::count_if(journal.begin(), journal.end(), [](const std::string& l) { return l.rfind("[CalcGO]", 0) == 0; }),
        1);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "[CalcGO]=code:CLIENT7;instr:F1;"), journal.end());
}

TEST_F(KavelReplayTest, AReplayThatEndsRollsBackTheTransactionItBegan)
{
    OpenBook();
    const std::string order = RecordLine("InsertOrder", Order());
    const std::string calc = "[CalcGO]=code:CLIENT7;instr:F1;\r\r\n";
    const std::string zeros(100, '\0');
    // The book and GO without the transaction, and with it committed: the
    // transaction changes both.
    const std::string go = ClientGoSum("CLIENT7");
    ASSERT_EQ(ReplayText("[BeginTrans]\r\r\n" + order + calc + "[Commit]\r\r\n"), S_OK) << Error();
    ASSERT_EQ(OrderCount(), 1);
    ASSERT_NE(ClientGoSum("CLIENT7"), go);

    // A transaction the replay's own [BeginTrans] began is open where the
    // replay ends: at a name it does not know, or at the end of the file (a
    // host that died before its Commit, its journal's zero tail after its
    // lines, perhaps a last line it was writing).
    struct Case
    {
        std::string file;
        HRESULT hr;
        std::vector<std::string> logged; // the replay's lines after START
        size_t journaled;                // the new journal's lines, its [Rollback] the last
    };
    const Case cases[] = {
        {"[BeginTrans]\r\r\n" + order + "\n[Nope]\r\r\n[Commit]\r\r\n",
         DISP_E_EXCEPTION,
         {"COleKavel::Serialize: line 1 [BeginTrans] rolled back - the replay stopped at line 4",
          "COleKavel::Serialize: 2 calls made, 0 failed, 0 skipped, 1 lines ignored, 1 transaction rolled back",
          "COleKavel::Serialize error - Wrong method [Nope]"},
         3},
        {"[BeginTrans]\r\r\n" + order + calc + zeros,
         S_OK,
         {"COleKavel::Serialize: line 1 [BeginTrans] rolled back - the file ended at line 3",
          "COleKavel::Serialize STOP",
          "COleKavel::Serialize: 3 calls made, 0 failed, 0 skipped, 0 lines ignored, 1 transaction rolled back"},
         4},
        {"[BeginTrans]\r\r\n[Commit]\r\r\n\n[BeginTrans]\r\r\n" + order + calc + "[CalcGO]=code:CLIENT7;in" + zeros,
         S_OK,
         {"COleKavel::Serialize: line 7 [CalcGO] skipped - instr: the line ends before it",
          "COleKavel::Serialize: line 4 [BeginTrans] rolled back - the file ended at line 7",
          "COleKavel::Serialize STOP",
          "COleKavel::Serialize: 5 calls made, 0 failed, 1 skipped, 1 lines ignored, 1 transaction rolled back"},
         6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        OpenBook();
        const size_t before = JournalLines().size();
        logged.clear();
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(ReplayText(c.file), c.hr) << Error();
        // The book holds none of the transaction's calls.
        EXPECT_EQ(OrderCount(), 0);
        EXPECT_EQ(ClientGoSum("CLIENT7"), go);
        std::vector<std::string> lines = {"COleKavel::Serialize START"};
        lines.insert(lines.end(), c.logged.begin(), c.logged.end());
        EXPECT_EQ(ReplayLines(), lines);
        // The session's journal says so too: replayed, it gives the same
        // book.
        const std::vector<std::string> journal = JournalLines();
        ASSERT_EQ(journal.size(), before + c.journaled);
        EXPECT_EQ(journal[before], "[BeginTrans]");
        EXPECT_EQ(journal.back(), "[Rollback]");
        // The caller's next transaction begins.
        EXPECT_EQ(kavel->BeginTrans(), S_OK) << Error();
        EXPECT_EQ(kavel->Commit(), S_OK);
    }

    // A transaction the file's lines ended is left as it is, and the
    // summary line has no more counts.
    OpenBook();
    logged.clear();
    EXPECT_EQ(ReplayText("[BeginTrans]\r\r\n" + order + "[Commit]\r\r\n[Nope]"), DISP_E_EXCEPTION);
    EXPECT_EQ(OrderCount(), 1);
    EXPECT_EQ(ReplayLines().at(1), "COleKavel::Serialize: 3 calls made, 0 failed, 0 skipped, 0 lines ignored");
    EXPECT_EQ(LoggedCount("rolled back"), 0u);

    // One the caller began before Serialize stays open with what the
    // replayed calls put in it, whether the replay stops or reads its file
    // to the end (its [BeginTrans] line fails there and opens nothing).
    for (const std::string& end : {std::string("[Nope]"), zeros})
    {
        SCOPED_TRACE(end.substr(0, 6));
        OpenBook();
        ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
        const size_t before = JournalLines().size();
        logged.clear();
        EXPECT_EQ(ReplayText("[BeginTrans]\r\r\n" + order + end), end == zeros ? S_OK : DISP_E_EXCEPTION);
        EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 1 [BeginTrans] failed - "), 1u);
        EXPECT_EQ(LoggedCount("rolled back"), 0u);
        EXPECT_EQ(JournalLines().size(), before + 2) << "no [Rollback] journaled";
        EXPECT_EQ(OrderCount(), 1) << "the caller's transaction holds the order";
        EXPECT_EQ(kavel->Rollback(), S_OK);
        EXPECT_EQ(OrderCount(), 0);
    }
}

TEST_F(KavelReplayTest, AnUpdateWithANumberThatIsNotFiniteKeepsTheStoredOne)
{
    OpenBook();
    const SFuturesStruct f1 = FuturesRow("F1");
    const std::string line = RecordLine("UpdateFutures", f1);
    for (const char* field : {"Limit", "MinStepPrice"})
        for (const char* value : {"nan", "-nan", "inf", "1e999", "-1e999"})
        {
            SCOPED_TRACE(std::string(field) + " " + value);
            logged.clear();
            ASSERT_EQ(ReplayText(WithValue(line, field, value)), S_OK) << Error();
            const SFuturesStruct after = FuturesRow("F1");
            EXPECT_EQ(std::memcmp(&after, &f1, sizeof f1), 0);
            EXPECT_EQ(LoggedCount(std::string("COleKavel::Serialize: line 1 [UpdateFutures] skipped - ") + field +
                                  ": a number that is not finite"),
                      1u);
        }
    // A finite one is stored.
    ASSERT_EQ(ReplayText(WithValue(line, "Limit", "1234.5")), S_OK) << Error();
    EXPECT_EQ(Val(FuturesRow("F1").Limit), 1234.5);
}

TEST_F(KavelReplayTest, FailedAndSkippedCallsAndOtherLabelsAreLoggedWithTheirLines)
{
    OpenBook();
    const std::string order = RecordLine("InsertOrder", Order());
    logged.clear();
    // Lines 1 to 11; the line end of the journal (CR CR LF) and plain line
    // feeds both count. Each line read is counted once: 7 calls made (2 of
    // them failed), 1 skipped, 3 ignored (blank ones are not logged).
    const std::string file = "[BeginTrans]\r\r\n" +                          // 1
                             RecordLine("DeleteFutures", FuturesRow("F1")) + // 2: fails
                             "\n" +                                          // 3: ignored
                             WithValue(order, "Client", "CLIENT7EXTRA") +    // 4: skipped
                             "[SetFutDiscount]=klient:C1;Flag:1;\n" +        // 5: label
                             WithValue(order, "Quantity", "4") +             // 6
                             "[SetEdgeCoeff]=EdgeCoeff:2;\r\r\n"             // 7: not provided
                             " \t\r\r\n"                                     // 8: ignored
                             "Commit]=no bracket;\r\r\n"                     // 9: ignored, logged
                             "[Commit]\r\r\n"                                // 10
                             "[PreCalcBCAll]";                               // 11: the last line
    EXPECT_EQ(ReplayText(file), S_OK) << Error();
    EXPECT_EQ(ReplayLines(),
              (std::vector<std::string>{
                  "COleKavel::Serialize START",
                  "COleKavel::Serialize: line 2 [DeleteFutures] failed - 0x80004005: Procedure is not implement.",
                  "COleKavel::Serialize: line 4 [InsertOrder] skipped - Client: a text longer "
                  "than its field",
                  "COleKavel::Serialize: line 5 [SetFutDiscount] label 'klient' where 'client' "
                  "was expected",
                  "COleKavel::Serialize: line 7 [SetEdgeCoeff] failed - 0x80004001",
                  "COleKavel::Serialize: line 9 ignored - no '[' on it",
                  "COleKavel::Serialize STOP",
                  "COleKavel::Serialize: 7 calls made, 2 failed, 1 skipped, 3 lines ignored",
              }));
    // The line with the other label was read as the journal reads it.
    const std::vector<std::string> journal = JournalLines();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "[SetFutDiscount]=client:C1;Flag:1;"), journal.end());
    EXPECT_EQ(Orders(), std::vector<std::string>{"CLIENT7 1 4 98.00000"});

    // Lines far into a file are counted as well.
    logged.clear();
    EXPECT_EQ(ReplayText(std::string(40000, '\n') + "[SetEdgeCoeff]=EdgeCoeff:2;\r\r\n\n[SetEdgeCoeff]=EdgeCoeff:3;"),
              S_OK);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 40001 [SetEdgeCoeff] failed - 0x80004001"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 40003 [SetEdgeCoeff] failed - 0x80004001"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: 2 calls made, 2 failed, 0 skipped, 40001 lines ignored"), 1u);

    // A replay that stops at an unknown method counts what it did before.
    logged.clear();
    EXPECT_EQ(ReplayText("[Commit]\r\r\n[Nope]"), DISP_E_EXCEPTION);
    EXPECT_EQ(ReplayLines(), (std::vector<std::string>{
                                 "COleKavel::Serialize START",
                                 "COleKavel::Serialize: 1 calls made, 0 failed, 0 skipped, 0 lines ignored",
                                 "COleKavel::Serialize error - Wrong method [Nope]",
                             }));
}

TEST_F(KavelReplayTest, AFailedCallIsLoggedWithTheErrorTextItLeft)
{
    OpenBook();
    // Calls that fail for their input (or one the book does not provide),
    // each made by the caller first: its replay fails again and its log line
    // carries the text the caller got, after its code. A call that leaves no
    // error information (a method not provided) keeps its code alone, even
    // when the thread held a text of an earlier call before the replay.
    SOrderStruct stranger = Order();
    SetTextField(stranger.Client, "NOBODY");
    const std::string table(254, 't');
    const SFuturesStruct futures = FuturesRow("F1");
    struct Case
    {
        std::string line;
        std::function<HRESULT()> call;
    };
    const std::vector<Case> cases = {
        {"[SetEdgeCoeff]=EdgeCoeff:2;\r\r\n", [this] { return kavel->SetEdgeCoeff(Bstr("2")); }},
        {RecordLine("InsertOrder", stranger),
         [&] {
             LONGLONG number = 0;
             return AddOrder("FIRM", "NOBODY", "F1", 1, 3, "98", &number);
         }},
        {"[Clear]=TblName:" + table + ";\r\r\n", [&] { return kavel->Clear(Bstr(table.c_str())); }},
        {RecordLine("DeleteFutures", futures),
         [&] {
             COleFutures* object = COleFutures::New();
             object->GetRecord() = futures;
             const HRESULT hr = kavel->DeleteFutures(object);
             object->Release();
             return hr;
         }},
    };
    std::string file;
    std::vector<std::string> expected{"COleKavel::Serialize START"};
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SetErrorInfo(0, nullptr);
        const HRESULT hr = cases[i].call();
        ASSERT_TRUE(FAILED(hr)) << cases[i].line;
        const std::string error = Error();
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        file += cases[i].line;
        expected.push_back("COleKavel::Serialize: line " + std::to_string(i + 1) + " [" +
                           cases[i].line.substr(1, cases[i].line.find(']') - 1) + "] failed - " + code +
                           (error == "<none>" ? "" : ": " + Q9PrintableText(error, Q9PRINTABLE_WHOLE)));
    }
    EXPECT_EQ(expected[1], "COleKavel::Serialize: line 1 [SetEdgeCoeff] failed - 0x80004001");
    EXPECT_NE(expected[2], expected[2].substr(0, expected[2].find(" - 0x") + 15)) << "a text after the code";
    expected.push_back("COleKavel::Serialize STOP");
    expected.push_back("COleKavel::Serialize: 4 calls made, 4 failed, 0 skipped, 0 lines ignored");

    // A text of an earlier call left on the thread: the first line's call
    // leaves none.
    ASSERT_TRUE(FAILED(kavel->Clear(Bstr(table.c_str()))));
    logged.clear();
    EXPECT_EQ(ReplayText(file), S_OK) << Error();
    EXPECT_EQ(ReplayLines(), expected);
}

TEST_F(KavelReplayTest, AnotherLabelIsLoggedAndTheLineReadAsItStands)
{
    OpenBook();
    logged.clear();
    // The order number under another label: it keeps its initial value, the
    // reading goes on where the label stopped matching, and the fields after
    // it are read from there: out of step, the call is skipped, and its skip
    // line alone says so.
    const std::string order = RecordLine("InsertOrder", Order());
    std::string other = order;
    other.replace(other.find("OrdNum:"), 7, "OrdNo:");
    EXPECT_EQ(ReplayText("[BeginTrans]\r\r\n" + other + "[Commit]"), S_OK) << Error();
    EXPECT_EQ(ReplayLines(), (std::vector<std::string>{
                                 "COleKavel::Serialize START",
                                 "COleKavel::Serialize: line 2 [InsertOrder] skipped - OrdNum: another label, the "
                                 "line is read out of step",
                                 "COleKavel::Serialize STOP",
                                 "COleKavel::Serialize: 2 calls made, 0 failed, 1 skipped, 0 lines ignored",
                             }));
    EXPECT_EQ(OrderCount(), 0);

    // A date under another label is not read either.
    logged.clear();
    EXPECT_EQ(ReplayText("[GetInstrumentParametersEx]=Datetame:2025.06.19 10:00:00;\r\r\n[Commit]"), S_OK) << Error();
    EXPECT_EQ(ReplayLines(), (std::vector<std::string>{
                                 "COleKavel::Serialize START",
                                 "COleKavel::Serialize: line 1 [GetInstrumentParametersEx] skipped - Datetime: "
                                 "another label, the line is read out of step",
                                 "COleKavel::Serialize STOP",
                                 "COleKavel::Serialize: 1 calls made, 0 failed, 1 skipped, 0 lines ignored",
                             }));
}

TEST_F(KavelReplayTest, TextsTheCodePageWouldChangeSkipTheirCall)
{
    OpenBook();
    // In UTF-8, two codes that differ only in bytes that are no UTF-8 would
    // both reach the calls as the same replacement character.
    ASSERT_TRUE(SetThreadAnsiCodePage(CP_UTF8));
    COlePart* part = COlePart::New();
    part->put_Firm(Bstr("FIRM"));
    part->put_Code(Bstr(u"A\uFFFD"));
    ASSERT_EQ(kavel->BeginTrans(), S_OK) << Error();
    EXPECT_EQ(kavel->InsertPart(part), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    part->Release();

    SOrderStruct record = Order();
    SetTextField(record.Client, "A\xC0");
    logged.clear();
    const HRESULT hr = ReplayText("[BeginTrans]\r\r\n" + RecordLine("InsertOrder", record) +
                                  "[CalcGO]=code:A\xC1;instr:F1;\r\r\n[Commit]\r\r\n");
    SetThreadAnsiCodePage(CP_ACP);
    EXPECT_EQ(hr, S_OK) << Error();
    EXPECT_EQ(OrderCount(), 0);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 2 [InsertOrder] skipped - Client: a text the code page "
                          "does not carry"),
              1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: line 3 [CalcGO] skipped - code: a text the code page does not "
                          "carry"),
              1u);
}

TEST_F(KavelReplayTest, ATextHoldingASemicolonIsNotCutIntoAnotherCode)
{
    OpenBook();
    // A client code with ';' is journaled as it stands; read back, it stops
    // at the ';' and would name client C1, and the label after it is out of
    // step.
    const std::string line = WithValue(RecordLine("InsertOrder", Order()), "Client", "C1;X");
    ASSERT_NE(line.find(";Client:C1;X;ClientMevoCode:;"), std::string::npos) << line;
    EXPECT_EQ(ReplayText("[BeginTrans]\r\r\n" + line + "[Commit]\r\r\n"), S_OK) << Error();
    EXPECT_EQ(OrderCount(), 0);
    EXPECT_EQ(ReplayLines(), (std::vector<std::string>{
                                 "COleKavel::Serialize START",
                                 "COleKavel::Serialize: line 2 [InsertOrder] skipped - ClientMevoCode: another "
                                 "label, the line is read out of step",
                                 "COleKavel::Serialize STOP",
                                 "COleKavel::Serialize: 2 calls made, 0 failed, 1 skipped, 0 lines ignored",
                             }));
}

// A line the replay skips logs one line, its skip line with the first
// fault; what the reading found after that fault (labels out of step) is
// not logged.
TEST_F(KavelReplayTest, ASkippedLineLogsItsSkipLineAlone)
{
    OpenBook();
    const std::string futures = RecordLine("UpdateFutures", FuturesRow("F1"));
    std::string ordNo = RecordLine("InsertOrder", Order());
    ordNo.replace(ordNo.find("OrdNum:"), 7, "OrdNo:");
    const struct
    {
        const char* name;
        std::string line;
        std::string logged; // after "line 1 "
    } cases[] = {
        {"a date of five parts", WithValue(futures, "ExpiredDate", "2025.06.19 18:50"),
         "[UpdateFutures] skipped - ExpiredDate: not a date of six numbers"},
        {"a value cut by the line's end", futures.substr(0, futures.find(";Limit:") + 10) + "\r\r\n",
         "[UpdateFutures] skipped - Limit: the line ends before its ';'"},
        {"a number with a blank in it", WithValue(futures, "Limit", "5 000"),
         "[UpdateFutures] skipped - Limit: not a number"},
        {"a text after the last field", futures.substr(0, futures.size() - 3) + "Extra:1;\r\r\n",
         "[UpdateFutures] skipped - text after its last field"},
        {"a label out of step", "[CalcGO]=client:CLIENT7;instr:F1;\r\r\n",
         "[CalcGO] skipped - code: another label, the line is read out of step"},
        {"an int64 under another label", ordNo,
         "[InsertOrder] skipped - OrdNum: another label, the line is read out of step"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        logged.clear();
        EXPECT_EQ(ReplayText(c.line), S_OK) << Error();
        EXPECT_EQ(ReplayLevels(), (std::vector<std::string>{
                                      "0 COleKavel::Serialize START",
                                      "1 COleKavel::Serialize: line 1 " + c.logged,
                                      "0 COleKavel::Serialize STOP",
                                      "1 COleKavel::Serialize: 0 calls made, 0 failed, 1 skipped, 0 lines ignored",
                                  }));
    }
    // The same line whole is made; the summary is at level 1 all the same,
    // so that a log kept at level 1 shows every replay.
    logged.clear();
    EXPECT_EQ(ReplayText(futures), S_OK) << Error();
    EXPECT_EQ(ReplayLevels(), (std::vector<std::string>{
                                  "0 COleKavel::Serialize START",
                                  "0 COleKavel::Serialize STOP",
                                  "1 COleKavel::Serialize: 1 calls made, 0 failed, 0 skipped, 0 lines ignored",
                              }));
}

// A log kept at level 1 (warnings and errors): the lines an operator reads
// after a load and a recovery are there, at their levels, in the log file.
class KavelWarningLogTest : public KavelReplayTest
{
protected:
    void SetUp() override
    {
        KavelReplayTest::SetUp();
        logPath = dir.File("kavel.log");
        WriteFile("log.ini", "file=" + logPath + "\nlevel=1\n");
        // Every statement asks once per process whether its level is
        // written; a cell of 1 keeps the level-0 statements of the other
        // tests of this process enabled, and the log's level still decides
        // what reaches the file.
        Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ONE);
    }

    // The log file's lines as "<level> <text>".
    std::vector<std::string> LogFile() const
    {
        std::vector<std::string> lines;
        std::ifstream in(logPath, std::ios::binary);
        for (std::string line; std::getline(in, line);)
        {
            // "YYYY-MM-DD hh:mm:ss.mmm <thread id> <level> [<category>] <text>"
            size_t at = 0;
            for (int field = 0; field < 3 && at != std::string::npos; ++field)
                at = line.find(' ', at + 1);
            const size_t text = line.find("] ", at);
            if (at == std::string::npos || text == std::string::npos)
            {
                ADD_FAILURE() << "not a log line: " << line;
                continue;
            }
            lines.push_back(line.substr(at + 1, line.find(' ', at + 1) - at - 1) + " " + line.substr(text + 2));
        }
        return lines;
    }

    // The fixture's market with every value its base contracts leave out,
    // so that its load warns about nothing.
    static std::string Market()
    {
        std::string market = kMarketXml;
        for (size_t at = market.find("<BaseContract "); at != std::string::npos;
             at = market.find("<BaseContract ", at + 1))
            market.insert(at + 14, "MSPType=\"0\" CurrencyRateCurvatureRadius=\"0\" ");
        return market;
    }

    std::string logPath;
};

TEST_F(KavelWarningLogTest, ARefusedRecordAndAFaultyReplayLeaveTheirLinesAndSummaries)
{
    std::string market = Market();
    market.replace(market.find("Limit=\"6\""), 9, "Limit=\"6x\"");
    router.SetInstruments(market);
    OpenBook();
    EXPECT_EQ(LogFile(), (std::vector<std::string>{
                             "1 Instrument load: Futures [F2] Limit \"6x\" is not a number; record refused",
                             "1 Instrument load: 7 records loaded, 1 refused, 0 warnings",
                         }));

    const std::string file = "[BeginTrans]\r\r\n" +                          // 1
                             RecordLine("DeleteFutures", FuturesRow("F1")) + // 2: fails
                             "Commit]=no bracket;\r\r\n" +                   // 3: ignored
                             "[SetFutDiscount]=klient:C1;Flag:1;\r\r\n" +    // 4: label, made
                             WithValue(RecordLine("InsertOrder", Order()), "Client",
                                       "CLIENT7EXTRA"); // 5: skipped
    const size_t before = LogFile().size();
    EXPECT_EQ(ReplayText(file), S_OK) << Error();
    std::vector<std::string> replay;
    const std::vector<std::string> lines = LogFile();
    for (size_t i = before; i < lines.size(); ++i)
        if (lines[i].find(" COleKavel::Serialize") != std::string::npos)
            replay.push_back(lines[i]);
        else
            EXPECT_EQ(lines[i].substr(0, 2), "2 ") << lines[i] << ": a line of the failed call's own";
    EXPECT_EQ(replay,
              (std::vector<std::string>{
                  "1 COleKavel::Serialize: line 2 [DeleteFutures] failed - 0x80004005: Procedure is not implement.",
                  "1 COleKavel::Serialize: line 3 ignored - no '[' on it",
                  "1 COleKavel::Serialize: line 4 [SetFutDiscount] label 'klient' where 'client' was "
                  "expected",
                  "1 COleKavel::Serialize: line 5 [InsertOrder] skipped - Client: a text longer than its "
                  "field",
                  "1 COleKavel::Serialize: line 1 [BeginTrans] rolled back - the file ended at line 5",
                  "1 COleKavel::Serialize: 3 calls made, 1 failed, 1 skipped, 1 lines ignored, 1 "
                  "transaction rolled back",
              }));
    // A replay that stops at a name it does not know: its summary, then its
    // error line.
    const size_t stopped = LogFile().size();
    EXPECT_EQ(ReplayText("text\r\r\n[Nope]\r\r\n"), DISP_E_EXCEPTION);
    const std::vector<std::string> after = LogFile();
    EXPECT_EQ(std::vector<std::string>(after.begin() + std::min(stopped, after.size()), after.end()),
              (std::vector<std::string>{"1 COleKavel::Serialize: line 1 ignored - no '[' on it",
                                        "1 COleKavel::Serialize: 0 calls made, 0 failed, 0 skipped, 1 lines ignored",
                                        "2 COleKavel::Serialize error - Wrong method [Nope]"}));
}

TEST_F(KavelWarningLogTest, ACleanLoadLeavesNothingAndACleanReplayItsSummary)
{
    router.SetInstruments(Market());
    OpenBook();
    // The load's summary is a progress line, which this log does not keep.
    EXPECT_EQ(LogFile(), std::vector<std::string>{});
    EXPECT_EQ(ReplayText("[BeginTrans]\r\r\n" + RecordLine("InsertOrder", Order()) + "\n[Commit]\r\r\n"), S_OK)
        << Error();
    EXPECT_EQ(OrderCount(), 1);
    // The replay's summary is kept whatever it counts: every recovery shows.
    EXPECT_EQ(LogFile(),
              std::vector<std::string>{"1 COleKavel::Serialize: 3 calls made, 0 failed, 0 skipped, 1 lines ignored"});
}

// A session without a journal says so, and a file Serialize refuses is named
// whole in its error line.
TEST_F(KavelWarningLogTest, ASessionWithoutJournalAndARefusedFileLeaveTheirLines)
{
    ASSERT_EQ(InitKavel(WriteIni(false, "", "plain.ini")), S_OK) << Error();
    const std::string missing = dir.File(std::string(70, 'k') + "\x1B.xplog");
    EXPECT_EQ(Replay(missing), DISP_E_EXCEPTION);
    EXPECT_EQ(
        LogFile(),
        (std::vector<std::string>{
            "1 COleKavel::Init - no journal: [log] xplog names no file, so calls are not journaled and a crash "
            "cannot be recovered",
            "2 COleKavel::Serialize error - \xCD\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xEE\xF2\xEA\xF0\xFB\xF2\xFC "
            "\xF3\xEA\xE0\xE7\xE0\xED\xED\xFB\xE9 \xF4\xE0\xE9\xEB '" +
                dir.File(std::string(70, 'k') + "\\x1B.xplog") + "': " + std::strerror(ENOENT),
        }));
}

} // namespace
