// No exception leaves a method: every allocation of a call made to fail in
// turn, through the interfaces as a host calls them (the vtable of
// IOleKavel, of a value object and of a collection, and IDispatch::Invoke).
// The process goes on; a call that fails answers an HRESULT and leaves the
// book as it was (or the book refuses every later call); the others
// succeed.
#include <filesystem>
#include <functional>
#include <sstream>

#include "KavelFixture.h"
#include "tests/support/FailingAllocator.h"

namespace
{

using namespace kavel_test;
using comtest::IdOf;

// A run never reaches this many allocations.
constexpr uint64_t kLimit = 20000;

class OutOfMemoryTest : public KavelTest
{
protected:
    // The host's view of the main object: calls go through its vtable.
    IOleKavel* Host() const { return kavel; }

    // A small book: the market, a firm, a client and one order.
    void OpenBook()
    {
        ASSERT_NO_FATAL_FAILURE(OpenMarket());
        ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
        ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK) << Error();
        LONGLONG number = 0;
        ASSERT_EQ(AddOrder("FIRM", "C1", "F1", 1, 2, "100", &number), S_OK) << Error();
    }

    // A fresh session with the small book.
    void ReopenBook()
    {
        kavel->DeInit();
        ASSERT_NO_FATAL_FAILURE(OpenBook());
    }

    // The book as a host sees it: the orders, the positions and the client's
    // GO sum.
    std::vector<std::string> Book()
    {
        std::vector<std::string> out = OrderLines();
        IOlePositionCol* positions = nullptr;
        if (kavel->GetPositionsAll(&positions) == S_OK && positions)
        {
            LONG n = 0;
            positions->get_Count(&n);
            for (LONG i = 0; i < n; ++i)
            {
                IOlePosition* position = nullptr;
                if (positions->get_Item(i, &position) != S_OK || !position)
                    continue;
                BSTR code = nullptr, instr = nullptr;
                LONG quantity = 0;
                position->get_Code(&code);
                position->get_Instr(&instr);
                position->get_Quantity(&quantity);
                out.push_back("position " + Take(code) + " " + Take(instr) + " " + std::to_string(quantity));
                position->Release();
            }
            positions->Release();
        }
        BSTR go = nullptr;
        const HRESULT hr = kavel->GetClientGoSum(Bstr("C1"), &go);
        out.push_back("GO " + std::to_string(hr) + " " + Take(go));
        return out;
    }

    // The call made with its n-th allocation failing, for n from 1 until a
    // run meets no failure: each run answers S_OK, or a failure with the
    // book as before, or a failure after which the book refuses every call
    // (the session is then opened anew). done releases what a call gave.
    // The number of runs that met a failing allocation.
    uint64_t EveryAllocationFails(const std::string& what, const std::function<HRESULT()>& call,
                                  const std::function<void()>& done = {})
    {
        uint64_t failing = 0;
        for (uint64_t n = 1; n < kLimit; ++n)
        {
            const std::vector<std::string> before = Book();
            HRESULT hr = E_UNEXPECTED;
            bool reached = false;
            {
                q9test::FailingAllocation allocation(n);
                hr = call();
                reached = allocation.Reached();
            }
            if (done)
                done();
            if (!reached)
            {
                EXPECT_EQ(hr, S_OK) << what << " with no allocation failing: " << Error();
                return failing;
            }
            ++failing;
            SetErrorInfo(0, nullptr);
            if (SUCCEEDED(hr))
                continue;
            if (kavel->m_holder.Untrusted())
            {
                EXPECT_EQ(Host()->CalcGO(Bstr("C1"), Bstr("F1")), DISP_E_EXCEPTION)
                    << what << " failing at allocation " << n << " left a book that takes calls";
                ReopenBook();
                continue;
            }
            EXPECT_EQ(Book(), before) << what << " failing at allocation " << n << " answered 0x" << std::hex << hr
                                      << " and changed the book";
        }
        ADD_FAILURE() << what << " still met a failing allocation at " << kLimit;
        return failing;
    }

    // A new order of client C1, as a host fills it through its puts.
    static IOleOrder* NewOrder()
    {
        IOleOrder* order = COleOrder::New();
        order->put_Firm(Bstr("FIRM"));
        order->put_Client(Bstr("C1"));
        order->put_Instr(Bstr("F1"));
        order->put_Direction(2);
        order->put_Quantity(1);
        order->put_Price(Bstr("101"));
        return order;
    }
};

TEST_F(OutOfMemoryTest, InitAnswersAtEveryFailingAllocation)
{
    Bstr ini(kavelIni.c_str());
    Bstr user(kUser);
    Bstr password(kPassword);
    uint64_t failing = 0;
    for (uint64_t n = 1; n < kLimit; ++n)
    {
        HRESULT hr = E_UNEXPECTED;
        bool reached = false;
        {
            q9test::FailingAllocation allocation(n);
            hr = Host()->Init(ini, user, password);
            reached = allocation.Reached();
        }
        SetErrorInfo(0, nullptr);
        if (!reached)
        {
            EXPECT_EQ(hr, S_OK) << Error();
            break;
        }
        ++failing;
        EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY || hr == DISP_E_EXCEPTION)
            << "Init failing at allocation " << n << " answered 0x" << std::hex << hr;
    }
    EXPECT_GT(failing, 0u);
    // The Init that met no failure made a session that takes calls.
    EXPECT_EQ(Host()->GetInstrumentParameters(), S_OK) << Error();
}

TEST_F(OutOfMemoryTest, InsertOrderAnswersAtEveryFailingAllocation)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    IOleOrder* order = NewOrder();
    LONGLONG number = 0;
    EXPECT_GT(EveryAllocationFails("InsertOrder", [&] { return Host()->InsertOrder(order, &number); }), 0u);
    order->Release();
}

TEST_F(OutOfMemoryTest, InsertOrderAsStringAnswersAtEveryFailingAllocation)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    IOleOrder* order = NewOrder();
    BSTR number = nullptr;
    std::vector<std::string> numbers;
    EXPECT_GT(EveryAllocationFails(
                  "InsertOrder_AsString", [&] { return Host()->InsertOrder_AsString(order, &number); },
                  [&] {
                      if (number)
                          numbers.push_back(Take(number));
                      number = nullptr;
                  }),
              0u);
    order->Release();
    // Every number given is the order's own, as GetOrdersAll lists it.
    const std::vector<std::string> book = OrderLines();
    ASSERT_FALSE(numbers.empty());
    for (const std::string& n : numbers)
    {
        bool listed = false;
        for (const std::string& line : book)
            listed = listed || line.rfind(n + " ", 0) == 0;
        EXPECT_TRUE(listed) << n;
    }
}

TEST_F(OutOfMemoryTest, CalculationsAnswerAtEveryFailingAllocation)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    // The host's texts are made before the call.
    Bstr client("C1");
    Bstr instr("F1");
    EXPECT_GT(EveryAllocationFails("CalcGO", [&] { return Host()->CalcGO(client, instr); }), 0u);
    EXPECT_GT(EveryAllocationFails("FastCalcBCAll", [&] { return Host()->FastCalcBCAll(); }), 0u);
}

// A method's out text that cannot be made is a failure for want of memory,
// never S_OK with a null text, which the host would read as an empty one;
// nor is a figure whose query failed for memory given as a zero: each
// allocation of the call failing in turn, the answer is S_OK with the text
// a call without a failure gives, or a failure with no text (E_OUTOFMEMORY
// for the text's own allocation).
TEST_F(OutOfMemoryTest, AnOutTextIsGivenWholeOrTheCallFailsForMemory)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    ASSERT_EQ(kavel->CalcGO(Bstr("C1"), Bstr("F1")), S_OK) << Error();
    Bstr client("C1");
    Bstr baseContract("BC1");
    const struct
    {
        const char* name;
        std::function<HRESULT(BSTR*)> call;
    } cases[] = {
        {"GetClientGO", [&](BSTR* out) { return Host()->GetClientGO(out); }},
        {"GetFirmGO", [&](BSTR* out) { return Host()->GetFirmGO(out); }},
        {"GetGroupGO", [&](BSTR* out) { return Host()->GetGroupGO(out); }},
        {"GetClientGoSum", [&](BSTR* out) { return Host()->GetClientGoSum(client, out); }},
        {"GetClientId_AsString", [&](BSTR* out) { return Host()->GetClientId_AsString(client, out); }},
        {"GetEdgeCoeff", [&](BSTR* out) { return Host()->GetEdgeCoeff(out); }},
        {"GetShortOptionMinimumCharge",
         [&](BSTR* out) { return Host()->GetShortOptionMinimumCharge(baseContract, out); }},
        {"GetTradeInfo", [&](BSTR* out) { return Host()->GetTradeInfo(out); }},
    };
    for (const auto& c : cases)
    {
        BSTR text = nullptr;
        ASSERT_EQ(c.call(&text), S_OK) << c.name << ": " << Error();
        const std::string whole = Take(text);
        uint64_t outOfMemory = 0;
        for (uint64_t n = 1;; ++n)
        {
            ASSERT_LT(n, kLimit) << c.name;
            text = nullptr;
            HRESULT hr = E_UNEXPECTED;
            bool reached = false;
            {
                q9test::FailingAllocation allocation(n);
                hr = c.call(&text);
                reached = allocation.Reached();
            }
            const bool given = text != nullptr;
            const std::string got = Take(text);
            if (hr == S_OK)
            {
                EXPECT_EQ(got, whole) << c.name << " failing at allocation " << n;
            }
            else
            {
                EXPECT_TRUE(FAILED(hr)) << c.name << " failing at allocation " << n;
                EXPECT_FALSE(given) << c.name << " failing at allocation " << n;
                // A failure has its reason, as the host reads it.
                const std::string error = Error();
                EXPECT_NE(error, "<none>") << c.name << " failing at allocation " << n;
                if (hr == E_OUTOFMEMORY)
                {
                    ++outOfMemory;
                    EXPECT_EQ(error, "Out of memory: std::bad_alloc") << c.name << " failing at allocation " << n;
                }
            }
            SetErrorInfo(0, nullptr);
            if (!reached)
            {
                EXPECT_EQ(hr, S_OK) << c.name;
                break;
            }
        }
        EXPECT_GT(outOfMemory, 0u) << c.name;
    }
}

TEST_F(OutOfMemoryTest, GetOrdersAllAnswersAtEveryFailingAllocation)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    IOleOrderCol* orders = nullptr;
    EXPECT_GT(EveryAllocationFails(
                  "GetOrdersAll", [&] { return Host()->GetOrdersAll(&orders); },
                  [&] {
                      if (orders)
                          orders->Release();
                      orders = nullptr;
                  }),
              0u);
}

TEST_F(OutOfMemoryTest, SerializeOfASmallJournalAnswersAtEveryFailingAllocation)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    ASSERT_EQ(kavel->CalcGO(Bstr("C1"), Bstr("F1")), S_OK);
    const std::vector<std::string> day = Book();
    ASSERT_EQ(kavel->DeInit(), S_OK);
    const std::string replayed = dir.File("replayed.xplog");
    std::filesystem::copy_file(journalPath, replayed);
    Bstr file(replayed.c_str());

    uint64_t failing = 0;
    for (uint64_t n = 1; n < kLimit; ++n)
    {
        ASSERT_EQ(InitKavel(), S_OK) << Error();
        HRESULT hr = E_UNEXPECTED;
        bool reached = false;
        {
            q9test::FailingAllocation allocation(n);
            hr = Host()->Serialize(file);
            reached = allocation.Reached();
        }
        SetErrorInfo(0, nullptr);
        if (!reached)
        {
            EXPECT_EQ(hr, S_OK) << Error();
            EXPECT_EQ(Book(), day);
            break;
        }
        ++failing;
        // A line that cannot be read or made for want of memory, or whose
        // call fails for it, stops the replay there: a replay never skips
        // a call the host was told succeeded. Serialize answers an HRESULT
        // of its own whatever failed, and S_OK only with the whole book.
        EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY || hr == E_FAIL || hr == DISP_E_EXCEPTION)
            << "Serialize failing at allocation " << n << " answered 0x" << std::hex << hr;
        // A replay that failed once a line of it reached the journal leaves
        // its marker, so that the next Init sets that journal aside rather
        // than keep a part of the replay as the day; its journal is closed.
        const bool marked = std::filesystem::exists(journalPath + ".replaying");
        if (hr == S_OK)
        {
            EXPECT_FALSE(marked) << n;
            EXPECT_EQ(Book(), day) << "Serialize failing at allocation " << n << " answered S_OK";
        }
        else if (!JournalText().empty())
        {
            EXPECT_TRUE(marked) << "Serialize failing at allocation " << n;
            EXPECT_EQ(kavel->Commit(), E_FAIL) << n;
        }
        kavel->DeInit();
        std::filesystem::remove(journalPath + ".replaying");
    }
    EXPECT_GT(failing, 0u);
}

TEST_F(OutOfMemoryTest, ValueObjectPropertiesAnswerAtEveryFailingAllocation)
{
    // A risk row's text takes memory both ways.
    IOleRisk* risk = COleRisk::New();
    ASSERT_NE(risk, nullptr);
    const char* kRow = "1.5;2.25;-3;4e+300;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;"
                       "30;31;32;33;34;35;36;37;38;39;40";
    Bstr row(kRow);
    for (uint64_t n = 1;; ++n)
    {
        ASSERT_LT(n, kLimit);
        HRESULT hr = E_UNEXPECTED;
        bool reached = false;
        {
            q9test::FailingAllocation allocation(n);
            hr = risk->put_Risk(row);
            reached = allocation.Reached();
        }
        EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << "put failing at allocation " << n << ": " << hr;
        if (!reached)
            break;
    }
    BSTR text = nullptr;
    uint64_t failing = 0;
    for (uint64_t n = 1;; ++n)
    {
        ASSERT_LT(n, kLimit);
        HRESULT hr = E_UNEXPECTED;
        bool reached = false;
        {
            q9test::FailingAllocation allocation(n);
            hr = risk->get_Risk(&text);
            reached = allocation.Reached();
        }
        SysFreeString(text);
        text = nullptr;
        if (!reached)
        {
            EXPECT_EQ(hr, S_OK);
            break;
        }
        ++failing;
        EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << "get failing at allocation " << n << ": " << hr;
        if (hr == E_OUTOFMEMORY)
        {
            EXPECT_EQ(Error(), "Out of memory: std::bad_alloc");
        }
    }
    EXPECT_GT(failing, 0u);
    ASSERT_EQ(risk->get_Risk(&text), S_OK);
    EXPECT_EQ(Take(text).substr(0, 13), "1.5;2.25;-3;4");
    risk->Release();
}

TEST_F(OutOfMemoryTest, InsertOrderThroughInvokeAnswersAtEveryFailingAllocation)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    IDispatch* host = Host();
    const DISPID id = IdOf(host, "InsertOrder");
    IOleOrder* order = NewOrder();
    VARIANT result;
    VariantInit(&result);
    EXPECT_GT(EveryAllocationFails(
                  "InsertOrder through Invoke",
                  [&] {
                      VARIANT arg;
                      VariantInit(&arg);
                      arg.vt = VT_DISPATCH;
                      arg.pdispVal = order;
                      DISPPARAMS params{&arg, nullptr, 1, 0};
                      EXCEPINFO info{};
                      UINT argErr = 0;
                      const HRESULT hr = host->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                                      &result, &info, &argErr);
                      SysFreeString(info.bstrSource);
                      SysFreeString(info.bstrDescription);
                      SysFreeString(info.bstrHelpFile);
                      return hr;
                  },
                  [&] { VariantClear(&result); }),
              0u);
    order->Release();
}

// A method whose body throws answers the funnel's HRESULT and text, and the
// log has its error line; the same call after it answers as usual. CalcGO
// without a client code makes its refusal's text first, before any line.
TEST_F(OutOfMemoryTest, AThrownAllocationIsOutOfMemoryWithItsText)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    Bstr instr("F1");
    HRESULT hr = E_UNEXPECTED;
    {
        q9test::FailingAllocation allocation(1);
        hr = Host()->CalcGO(nullptr, instr);
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(Error(), "Out of memory: std::bad_alloc");
    EXPECT_EQ(LoggedCount("COleKavel::CalcGO error - Out of memory: std::bad_alloc"), 1u);
    EXPECT_EQ(Host()->CalcGO(nullptr, instr), DISP_E_EXCEPTION);
    EXPECT_NE(Error().find("Code is null"), std::string::npos);
}

// With every allocation refused, a method still answers: the text of its
// answer cannot be made, so it is left out.
TEST_F(OutOfMemoryTest, WithNoMemoryAtAllTheAnswerHasNoText)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    Bstr instr("F1");
    HRESULT hr = E_UNEXPECTED;
    {
        q9test::FailingAllocation allocation(q9test::kEveryAllocation);
        hr = Host()->CalcGO(nullptr, instr);
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(Error(), "<none>");
}

} // namespace
