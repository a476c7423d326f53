// Test fixture of the main object: the router with its stand-in server on a
// background thread (users file and market of the test's own), an ini file
// naming the router's port, the program's own log and a journal, a registry
// file of the test's own, and one COleKavel made directly (no registration).
//
//   class MyTest : public kavel_test::KavelTest {};
//   TEST_F(MyTest, Something)
//   {
//       ASSERT_EQ(InitKavel(), S_OK);   // Init with the test's ini and login
//       ...
//   }
//
// The log lines of the program's own log are captured (OwnLogTexts); the
// keep-alive timer belongs to the test's thread and ticks only when a test
// pumps its messages.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "com/Held.h"
#include "com/Journal.h"
#include "com/OleKavel.h"
#include "platform/com/ErrorInfo.h"
#include "platform/q9mq/router/Q9MQRouter.h"
#include "platform/win32/Win32Messages.h"
#include "platform/win32/Win32Time.h"
#include "tests/com/ComTestSupport.h"
#include "tests/dispatcher/BookFixture.h"
#include "tests/support/TempFile.h"

namespace kavel_test
{

using comtest::Bstr;
using comtest::Take;

inline const char kUser[] = "trader";
inline const char kPassword[] = "Kv-5520-never-in-logs";

// A small market: base contract BC1 with futures F1 and F2, the virtual
// futures VF1 on F1 with a call and a put struck at 100. Its base contract
// BC2 has one futures, G1, and no options.
inline const char kMarketXml[] =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
    "<Instruments>\n"
    "  <BaseContract Code=\"BC1\" CodeMCS=\"\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"3\" Is_pct=\"0\" "
    "Rate=\"0\" CurrVolat=\"1\" ShortOptionMinimumCharge=\"7.5\" EdgeCoeff=\"1\"/>\n"
    "  <BaseContract Code=\"BC2\" CodeMCS=\"\" VolatNum=\"3\" PointsNum=\"5\" SubRiskStep=\"3\" Is_pct=\"0\" "
    "Rate=\"0\" CurrVolat=\"1\" ShortOptionMinimumCharge=\"0\" EdgeCoeff=\"0.5\"/>\n"
    "  <Futures Code=\"F1\" Isin=\"1\" CodeBC=\"BC1\" Limit=\"5\" CalcFutPrice=\"100\" SpreadAspect=\"0\" "
    "MinStepPrice=\"1\" ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep=\"1\" Spot=\"0\" "
    "RealCalcPrice=\"100\" SubRisk=\"0\" Lot=\"1\"/>\n"
    "  <Futures Code=\"F2\" Isin=\"2\" CodeBC=\"BC1\" Limit=\"6\" CalcFutPrice=\"101\" SpreadAspect=\"0\" "
    "MinStepPrice=\"1\" ExpiredDate=\"2025/09/18/18/50/00/000\" Days_to_exp=\"135\" MinStep=\"1\" Spot=\"0\" "
    "RealCalcPrice=\"101\" SubRisk=\"0\" Lot=\"1\"/>\n"
    "  <Futures Code=\"G1\" Isin=\"3\" CodeBC=\"BC2\" Limit=\"10\" CalcFutPrice=\"200\" SpreadAspect=\"0\" "
    "MinStepPrice=\"1\" ExpiredDate=\"2025/06/19/18/50/00/000\" Days_to_exp=\"44\" MinStep=\"1\" Spot=\"0\" "
    "RealCalcPrice=\"200\" SubRisk=\"0\" Lot=\"1\"/>\n"
    "  <VirtFutures Code=\"VF1\" CodeRF=\"F1\" NetPositive=\"0\" VolatRange=\"0.5\" SqrtT=\"0.5\" "
    "MaxAddRisk=\"1000\" A=\"20\" B=\"0\" C=\"0\" D=\"0\" E=\"1\" S=\"0\" ExpiredDate=\"2025/06/19/18/50/00/000\" "
    "Days_to_exp=\"44\" UseNullVolat=\"0\" FuturesType=\"0\"/>\n"
    "  <Option Code=\"O1C100\" Isin=\"4\" CodeVF=\"VF1\" Strike=\"100\" OptType=\"2\" CalcOptPrice=\"4\"/>\n"
    "  <Option Code=\"O1P100\" Isin=\"5\" CodeVF=\"VF1\" Strike=\"100\" OptType=\"1\" CalcOptPrice=\"4\"/>\n"
    "</Instruments>\n";

class KavelTest : public dispatcher_test::DispatcherTest
{
protected:
    void SetUp() override
    {
        DispatcherTest::SetUp();
        Q9ResetThreadMessages();
        Q9UseRealClock();
        setenv("Q9_REGISTRY", dir.File("registry").c_str(), 1);
        SetErrorInfo(0, nullptr);

        usersPath = WriteFile("users", std::string("USERNAME=") + kUser + ";PASSWORD=" + kPassword + "\n");
        ASSERT_EQ(router.LoadUsersFile(usersPath), "");
        router.SetInstruments(kMarketXml);
        router.SetLog([](const std::string&) {});
        ASSERT_EQ(router.Start(), "");

        journalPath = dir.File("journal.xplog");
        kavelIni = WriteIni();
        kavel = COleKavel::New();
        ASSERT_NE(kavel, nullptr);
    }

    void TearDown() override
    {
        if (kavel)
            kavel->Release();
        kavel = nullptr;
        COleKavel::FailCollectionsForTest(0);
        router.Stop();
        Q9ResetThreadMessages();
        Q9UseRealClock();
        SetErrorInfo(0, nullptr);
        DispatcherTest::TearDown();
        unsetenv("Q9_REGISTRY");
    }

    // Writes the test's ini file "kavel.ini": the own log, the journal (when
    // wanted) and the router's port; further text is appended. Its path.
    std::string WriteIni(bool withJournal = true, const std::string& more = "", const std::string& name = "kavel.ini")
    {
        std::string text = "[log]\nmainlog=" + dir.File("log.ini") + "\n";
        if (withJournal)
            text += "xplog=" + journalPath + "\n";
        text += "[mq]\nport=" + std::to_string(router.Port()) + "\ntimeout=2000\n" + more;
        return WriteFile(name, text);
    }

    // Init with the test's ini file and login (or the ones given).
    HRESULT InitKavel(const std::string& ini = "", const char* user = kUser, const char* password = kPassword)
    {
        Bstr iniText((ini.empty() ? kavelIni : ini).c_str());
        Bstr userText(user);
        Bstr passwordText(password);
        return kavel->Init(iniText, userText, passwordText);
    }

    // Init, GetInstrumentParameters and PreCalcBCAll; the test stops when one
    // fails.
    void OpenMarket()
    {
        ASSERT_EQ(InitKavel(), S_OK) << comtest::TakeErrorDescription();
        ASSERT_EQ(kavel->GetInstrumentParameters(), S_OK) << comtest::TakeErrorDescription();
        ASSERT_EQ(kavel->PreCalcBCAll(), S_OK) << kavel->m_holder.m_lastError;
    }

    // A participant through InsertPart.
    HRESULT AddPart(const SPartStruct& record)
    {
        COlePart* part = COlePart::NewWith(record);
        if (!part)
            return E_OUTOFMEMORY;
        const HRESULT hr = kavel->InsertPart(part);
        part->Release();
        return hr;
    }

    // A position through InsertPosition, filled through the object's puts
    // (released also when a text of the test's cannot be made).
    HRESULT AddPosition(const char* client, const char* instr, LONG quantity, const char* waPrice)
    {
        const THeldObject<COlePosition> position(COlePosition::New());
        if (!position)
            return E_OUTOFMEMORY;
        position.Get()->put_Code(Bstr(client));
        position.Get()->put_Instr(Bstr(instr));
        position.Get()->put_Quantity(quantity);
        position.Get()->put_WAPrice(Bstr(waPrice));
        return kavel->InsertPosition(position.Get());
    }

    // An order through InsertOrder, filled through the object's puts; its
    // number in *ordNum.
    HRESULT AddOrder(const char* firm, const char* client, const char* instr, BYTE direction, LONG quantity,
                     const char* price, LONGLONG* ordNum)
    {
        const THeldObject<COleOrder> order(COleOrder::New());
        if (!order)
            return E_OUTOFMEMORY;
        order.Get()->put_Firm(Bstr(firm));
        order.Get()->put_Client(Bstr(client));
        order.Get()->put_Instr(Bstr(instr));
        order.Get()->put_Direction(direction);
        order.Get()->put_Quantity(quantity);
        order.Get()->put_Price(Bstr(price));
        return kavel->InsertOrder(order.Get(), ordNum);
    }

    // The figures of the last calculation.
    std::string ClientGO()
    {
        BSTR text = nullptr;
        EXPECT_EQ(kavel->GetClientGO(&text), S_OK);
        return Take(text);
    }
    std::string FirmGO()
    {
        BSTR text = nullptr;
        EXPECT_EQ(kavel->GetFirmGO(&text), S_OK);
        return Take(text);
    }

    // The journal file's text ("" when there is none), without the zero
    // bytes an open journal holds after its last line.
    std::string JournalText() const
    {
        std::string text = JournalBytes();
        text.erase(text.find_last_not_of('\0') + 1);
        return text;
    }

    // Every byte of the journal file, the zero tail of an open journal too.
    std::string JournalBytes() const
    {
        std::ifstream in(journalPath, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The journal's lines (without their line ends).
    std::vector<std::string> JournalLines() const
    {
        std::vector<std::string> lines;
        std::string text = JournalText();
        size_t start = 0;
        for (size_t end; (end = text.find("\r\r\n", start)) != std::string::npos; start = end + 3)
            lines.push_back(text.substr(start, end - start));
        if (start < text.size())
            lines.push_back(text.substr(start));
        return lines;
    }

    // Every order of the book, "OrdNum Instr Direction Quantity Price" each,
    // as GetOrdersAll gives them (none when it gives no list).
    std::vector<std::string> OrderLines() const
    {
        std::vector<std::string> out;
        IOleOrderCol* orders = nullptr;
        kavel->GetOrdersAll(&orders);
        LONG n = 0;
        if (orders)
            orders->get_Count(&n);
        for (LONG i = 0; i < n; ++i)
        {
            IOleOrder* order = nullptr;
            if (orders->get_Item(i, &order) != S_OK || !order)
                continue;
            BSTR number = nullptr, instr = nullptr, price = nullptr;
            BYTE direction = 0;
            LONG quantity = 0;
            order->get_OrdNum_AsString(&number);
            order->get_Instr(&instr);
            order->get_Price(&price);
            order->get_Direction(&direction);
            order->get_Quantity(&quantity);
            out.push_back(Take(number) + " " + Take(instr) + " " + std::to_string(direction) + " " +
                          std::to_string(quantity) + " " + Take(price));
            order->Release();
        }
        if (orders)
            orders->Release();
        return out;
    }

    // The own log's lines that begin with "COleKavel::", at every level.
    std::vector<std::string> KavelLogLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& t : OwnLogTexts())
            if (t.rfind("COleKavel::", 0) == 0)
                lines.push_back(t);
        return lines;
    }

    // How many captured log lines of any log hold the text.
    size_t LoggedCount(const std::string& part) const
    {
        size_t n = 0;
        for (const dispatcher_test::LoggedLine& l : logged)
            if (l.text.find(part) != std::string::npos)
                ++n;
        return n;
    }

    // The calling thread's error description; "<none>" when there is none.
    static std::string Error() { return comtest::TakeErrorDescription(); }

    // The thread line of a method, as this thread writes it.
    static std::string ThreadLine(const std::string& method)
    {
        return "COleKavel::" + method + " - ThreadId(" + std::to_string(static_cast<int>(GetCurrentThreadId())) + ")";
    }

    q9mq::Router router;
    std::string usersPath;
    std::string journalPath;
    std::string kavelIni;
    COleKavel* kavel = nullptr;
};

// The text of a record line as the journal writes it.
template <class R>
std::string RecordLine(const char* method, const R& record)
{
    FILE* f = std::tmpfile();
    WriteJournalRecord(f, method, record);
    std::rewind(f);
    std::string text;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
        text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

// The line of an order of a client of firm FIRM, as the journal writes it.
inline std::string OrderLine(const char* client, const char* instr, int direction, int quantity, int price)
{
    SOrderStruct order;
    SetTextField(order.Firm, "FIRM");
    SetTextField(order.Client, client);
    SetTextField(order.Instr, instr);
    order.Direction = static_cast<uint8_t>(direction);
    order.Quantity = quantity;
    Q9BCDIIGetFromStr(&order.Price, std::to_string(price).c_str());
    return RecordLine("InsertOrder", order);
}

} // namespace kavel_test
