// Serialize: a journal replayed through the main object's own methods, the
// lines it understands, what it skips, and the files it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "KavelFixture.h"
#include "com/Journal.h"
#include "platform/win32/CodePage.h"

namespace
{

using namespace kavel_test;
using dispatcher_test::ClientRecord;
using dispatcher_test::FirmRecord;

// The two texts of the replay, as the caller receives them.
const std::u16string kNoFileName = u"Не указано имя файла";
const std::u16string kCannotOpen = u"Невозможно открыть указанный файл";
const char kOwnJournal[] = "The file is the journal this object is writing";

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
        const char* error; // the description when the replay fails
        std::vector<std::string> journal;
    };
    const std::string longName(100, 'N');
    const Case cases[] = {
        {"", S_OK, "", {}},
        {"nothing to call here\r\n", S_OK, "", {}},
        {"[Commit]\r\r\n", S_OK, "", {"[Commit]"}},
        {"text [Commit] between ]]] [Rollback] and after", S_OK, "", {"[Commit]", "[Rollback]"}},
        {"[CalcGO]=code:C1;instr:F1;\r\r\n", S_OK, "", {"[CalcGO]=code:C1;instr:F1;"}},
        {"[CalcGO]=code:C1;instr:F1", S_OK, "", {"[CalcGO]=code:C1;instr:F1;"}},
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
        {"[SetUSDRateRadius]=USDRateRadius:1.5;[SetEdgeCoeff]=EdgeCoeff:2;"
         "[SetShortOptionMinimumCharge]=BcCode:BC1;ShortOptionMinimumCharge:3.25;"
         "[ClearClientGOs]=Instr:F1;[ClearGroupGOs]=Instr:F1;"
         "[InsertClientGO]=replID:0;replRev:0;replAct:0;PartID:1;Instr:F1;GO:1.000000;RezervOrdPrem:0.000000;"
         "RezervOrdPremUSD:0.000000;RezervOrdVM:0.000000;RezervOrdVMUSD:0.000000;[Commit]",
         S_OK,
         "",
         {"[Commit]"}},
        // A date is matched with its label; the call of a line whose date is
        // no valid date-time is skipped.
        {"[GetInstrumentParametersEx]=Datetime:2025.13.01 10:00:00;[Commit]", S_OK, "", {"[Commit]"}},
        {"[GetInstrumentParametersEx]=Time:2025.06.19 10:00:00;[Commit]", S_OK, "", {"[Commit]"}},
        {"[GetInstrumentParametersEx]=Datetime:0050.06.19 10:00:00;[Commit]", S_OK, "", {"[Commit]"}},
        {"[GetInstrumentParametersEx]=Datetime:2025.06.19 10:00:00;[Commit]",
         S_OK,
         "",
         {"[GetInstrumentParametersEx]=Datetime:2025.06.19 10:00:00;", "[Commit]"}},
        // Names are known with '=' or without it, never both ways.
        {"[BeginTrans]=\r\r\n[Commit]", DISP_E_EXCEPTION, "Wrong method [BeginTrans]", {}},
        {"[Clear]\r\r\n", DISP_E_EXCEPTION, "Wrong method [Clear]", {}},
        {"[commit]", DISP_E_EXCEPTION, "Wrong method [commit]", {}},
        {"[Commit]\r\r\n[Nope]\r\r\n[Rollback]", DISP_E_EXCEPTION, "Wrong method [Nope]", {"[Commit]"}},
        // A file that ends inside a name calls nothing of it.
        {"[Commit]\r\r\n[Rollback", DISP_E_EXCEPTION, "Wrong method [Rollback]", {"[Commit]"}},
        {"[", DISP_E_EXCEPTION, "Wrong method []", {}},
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

    // A name of more than 80 characters is cut to 80, and no method has it.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    EXPECT_EQ(ReplayText("[" + longName + "]=x;[Commit]"), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Wrong method [" + longName.substr(0, 80) + "]");
    EXPECT_EQ(LoggedCount("COleKavel::Serialize error - Wrong method [" + longName.substr(0, 80) + "]"), 1u);
    EXPECT_TRUE(JournalLines().empty());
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
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: [Clear] skipped - a value is longer than its buffer"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: [CalcGO] skipped"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: [PreCalcBC] skipped"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::Serialize: [SetFutDiscount] skipped"), 1u);
    EXPECT_EQ(JournalLines(), (std::vector<std::string>{
                                  "[SetFutDiscount]=client:" + client64.substr(1) + ";Flag:1;",
                                  "[Commit]",
                              }));
}

TEST_F(KavelReplayTest, RefusedFiles)
{
    // Not connected: refused before the file name is looked at.
    EXPECT_EQ(kavel->Serialize(nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");

    ASSERT_EQ(InitKavel(), S_OK) << Error();
    const std::string missing = dir.File("missing.xplog");
    const std::string folder = dir.File("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    // The texts reach the caller as UTF-16 through the thread's code page.
    ASSERT_EQ(GetThreadAnsiCodePage(), 1251u);
    EXPECT_EQ(kavel->Serialize(nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), kNoFileName);
    EXPECT_EQ(Replay(""), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), kNoFileName);
    EXPECT_EQ(Replay(missing), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), kCannotOpen);
    EXPECT_EQ(Replay(folder), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), kCannotOpen);
    // Nothing was logged for them.
    EXPECT_EQ(LoggedCount("COleKavel::Serialize"), 0u);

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
    EXPECT_EQ(JournalLines(), std::vector<std::string>{"[Commit]"});
    EXPECT_EQ(Replay("/" + path), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeWideError(), kCannotOpen);
    EXPECT_EQ(JournalLines(), std::vector<std::string>{"[Commit]"});
}

TEST_F(KavelReplayTest, TheOpenJournalIsNotReplayed)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    ASSERT_EQ(kavel->Commit(), S_OK);
    const std::string link = dir.File("hard.xplog");
    ASSERT_EQ(::link(journalPath.c_str(), link.c_str()), 0);
    const std::string symlink = dir.File("soft.xplog");
    ASSERT_EQ(::symlink(journalPath.c_str(), symlink.c_str()), 0);

    // Under any of its names: the journal would grow under the reader.
    for (const std::string& path : {journalPath, link, symlink})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(Replay(path), DISP_E_EXCEPTION);
        EXPECT_EQ(Error().rfind(kOwnJournal, 0), 0u);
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

} // namespace
