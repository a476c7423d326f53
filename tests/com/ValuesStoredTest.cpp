// What the host gave is what is stored: a record call made with each of its
// allocations failing in turn, the strings of the value objects' getters
// among them. A call that answers S_OK stored the values the host gave,
// field by field; one that answers a failure stored nothing, wrote no
// journal line and took no order number. A property that could not be read
// fails the call as a failure of the machine and names the property.
#include <cstring>
#include <functional>
#include <set>

#include "KavelFixture.h"
#include "tests/dispatcher/BookSnapshot.h"
#include "tests/support/FailingAllocator.h"

namespace
{

using namespace kavel_test;
using dispatcher_test::BookSnapshot;
using dispatcher_test::DecText;

// A call never reaches this many allocations.
constexpr uint64_t kLimit = 20000;

constexpr char kPropertyNotRead[] = "Out of memory: the value object's property ";

// The decimal the text gives in the format of the stored field, as text.
std::string AsStored(const Q9BCDII& field, const std::string& text)
{
    Q9BCDII d(field);
    Q9BCDIISetZero(&d);
    Q9BCDIIGetFromStr(&d, text.c_str());
    return DecText(d);
}

std::string Text(const char* field)
{
    return field;
}

class ValuesStoredTest : public KavelTest
{
protected:
    // One record method: the object of its n-th run made (outside the
    // failing allocation), the call made with it, and what the stored book
    // must then hold.
    struct SCase
    {
        const char* name;
        // The text properties the call reads, each the failure of a run.
        const char* properties;
        std::function<IDispatch*(uint64_t n)> make;
        std::function<HRESULT(IDispatch* object, uint64_t n)> call;
        std::function<void(uint64_t n)> expectStored;
    };

    static std::string ClientOf(uint64_t n) { return "Q" + std::to_string(n); }

    // The market, the firm FIRM, its clients C1 and C2, an order of C1 and a
    // position of C2 in F1, 5 @ 2340.5.
    void OpenBook()
    {
        ASSERT_NO_FATAL_FAILURE(OpenMarket());
        ASSERT_EQ(AddPart(dispatcher_test::FirmRecord("FIRM")), S_OK) << Error();
        ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C1", "FIRM")), S_OK) << Error();
        ASSERT_EQ(AddPart(dispatcher_test::ClientRecord("C2", "FIRM")), S_OK) << Error();
        ASSERT_EQ(AddOrder("FIRM", "C1", "F1", 1, 3, "2340", &placed), S_OK) << Error();
        ASSERT_EQ(AddPosition("C2", "F1", 5, "2340.5"), S_OK) << Error();
    }

    COleGoDisp& Disp() { return *kavel->m_holder.m_disp; }
    ITblFactory* Main() { return &COleGoDispTestAccess::Factory(Disp()); }
    ITblFactory* Ex1() { return &COleGoDispTestAccess::FactoryEx1(Disp()); }
    int64_t LastOrderNum() { return COleGoDispTestAccess::LastOrderNum(Disp()); }

    SOrderStruct OrderRow(int64_t number)
    {
        COrder e(Ex1());
        e.SetOrdNum(number);
        EXPECT_TRUE(e.Get(IDXOrder_OrdNum)) << number;
        return e.GetRecord();
    }
    SPositionStruct PositionRow(const std::string& client, const std::string& instr)
    {
        CPart part(Main());
        EXPECT_TRUE(part.FindByCode(client)) << client;
        CPosition e(Main());
        e.SetClientID(part.GetReplID());
        e.SetInstr(instr);
        EXPECT_TRUE(e.Get(IDXPosition_ClientID_Instr)) << client << " " << instr;
        return e.GetRecord();
    }
    SPartStruct PartRow(const std::string& code)
    {
        CPart e(Main());
        EXPECT_TRUE(e.FindByCode(code)) << code;
        return e.GetRecord();
    }
    SFuturesStruct FuturesRow(const std::string& code)
    {
        CFutures e(Main());
        EXPECT_TRUE(e.FindByCode(code)) << code;
        return e.GetRecord();
    }

    // The order the host gives in the n-th run: its price differs from run
    // to run, so that a price not read shows.
    static std::string PriceOf(uint64_t n) { return std::to_string(2000 + n) + ".5"; }
    static LONG QuantityOf(uint64_t n) { return static_cast<LONG>(7 + n); }
    static IDispatch* NewOrder(uint64_t n, int64_t number = 0)
    {
        COleOrder* order = COleOrder::New();
        order->put_OrdNum(number);
        order->put_Firm(Bstr("FIRM"));
        order->put_Client(Bstr("C1"));
        order->put_Instr(Bstr("F1"));
        order->put_Direction(2);
        order->put_Quantity(QuantityOf(n));
        order->put_Price(Bstr(PriceOf(n).c_str()));
        return static_cast<IOleOrder*>(order);
    }
    void ExpectOrder(int64_t number, uint64_t n, LONG quantity)
    {
        const SOrderStruct row = OrderRow(number);
        EXPECT_EQ(Text(row.Firm), "FIRM") << n;
        EXPECT_EQ(Text(row.Client), "C1") << n;
        EXPECT_EQ(Text(row.Instr), "F1") << n;
        EXPECT_EQ(+row.Direction, 2) << n;
        EXPECT_EQ(+row.Quantity, quantity) << n;
        EXPECT_EQ(DecText(row.Price), AsStored(row.Price, PriceOf(n))) << n;
    }

    // A position of the client the host gives in the n-th run.
    static IDispatch* NewPosition(uint64_t n, const std::string& client, const char* instr)
    {
        COlePosition* position = COlePosition::New();
        position->put_Code(Bstr(client.c_str()));
        position->put_Instr(Bstr(instr));
        position->put_Quantity(QuantityOf(n));
        position->put_WAPrice(Bstr(PriceOf(n).c_str()));
        return static_cast<IOlePosition*>(position);
    }
    void ExpectPosition(const std::string& client, const char* instr, uint64_t n)
    {
        const SPositionStruct row = PositionRow(client, instr);
        EXPECT_EQ(Text(row.Code), client) << n;
        EXPECT_EQ(Text(row.Instr), instr) << n;
        EXPECT_EQ(+row.Quantity, QuantityOf(n)) << n;
        EXPECT_EQ(DecText(row.WAPrice), AsStored(row.WAPrice, PriceOf(n))) << n;
    }

    // A futures of BC1 the host gives in the n-th run, its code its own.
    static SFuturesStruct FuturesOf(uint64_t n)
    {
        SFuturesStruct r = dispatcher_test::FuturesRecord("FX" + std::to_string(n), "BC1", 2345.5);
        BCDAssign(r.RealCalcPrice, dispatcher_test::Dec(2345.25));
        r.Limit = 12.75;
        r.MinStep = 0.25;
        r.MinStepPrice = 1.5;
        r.Lot = 10;
        r.SpreadAspect = 1;
        r.SubRisk = 1;
        CQ9DateTime expiry;
        expiry.Set(2025, 12, 18, 18, 45, 0, 0);
        std::memcpy(static_cast<void*>(&r.ExpiredDate), &expiry, sizeof expiry);
        return r;
    }
    void ExpectFutures(uint64_t n)
    {
        const SFuturesStruct given = FuturesOf(n);
        const SFuturesStruct row = FuturesRow(given.Code);
        EXPECT_EQ(Text(row.Code), Text(given.Code)) << n;
        EXPECT_EQ(Text(row.CodeBC), "BC1") << n;
        EXPECT_EQ(+row.Limit, +given.Limit) << n;
        EXPECT_EQ(DecText(row.CalcFutPrice), DecText(given.CalcFutPrice)) << n;
        EXPECT_EQ(DecText(row.RealCalcPrice), DecText(given.RealCalcPrice)) << n;
        EXPECT_EQ(+row.MinStep, +given.MinStep) << n;
        EXPECT_EQ(+row.MinStepPrice, +given.MinStepPrice) << n;
        EXPECT_EQ(+row.Lot, +given.Lot) << n;
        EXPECT_EQ(+row.SpreadAspect, +given.SpreadAspect) << n;
        EXPECT_EQ(+row.SubRisk, +given.SubRisk) << n;
        EXPECT_EQ(std::memcmp(&row.ExpiredDate, &given.ExpiredDate, sizeof row.ExpiredDate), 0) << n;
    }

    std::vector<SCase> Cases()
    {
        return {
            {"InsertOrder", "Client Firm Instr Price", [](uint64_t n) { return NewOrder(n); },
             [this](IDispatch* o, uint64_t) {
                 number = 0;
                 return kavel->InsertOrder(static_cast<IOleOrder*>(o), &number);
             },
             [this](uint64_t n) {
                 EXPECT_EQ(number, LastOrderNum());
                 ExpectOrder(number, n, QuantityOf(n));
             }},
            {"InsertOrder_AsString", "Client Firm Instr Price", [](uint64_t n) { return NewOrder(n); },
             [this](IDispatch* o, uint64_t) {
                 BSTR text = nullptr;
                 const HRESULT hr = kavel->InsertOrder_AsString(static_cast<IOleOrder*>(o), &text);
                 numberText = text ? Take(text) : "<null>";
                 return hr;
             },
             [this](uint64_t n) {
                 EXPECT_EQ(numberText, std::to_string(LastOrderNum()));
                 ExpectOrder(LastOrderNum(), n, QuantityOf(n));
             }},
            {"UpdateOrder", "Client Firm Instr Price", [this](uint64_t n) { return NewOrder(n, placed); },
             [this](IDispatch* o, uint64_t) { return kavel->UpdateOrder(static_cast<IOleOrder*>(o)); },
             // Only the quantity of a stored order changes.
             [this](uint64_t n) { EXPECT_EQ(+OrderRow(placed).Quantity, QuantityOf(n)) << n; }},
            // Each run's position is of a client of its own, who has none.
            {"InsertPosition", "Instr Kod WAPrice",
             [this](uint64_t n) {
                 EXPECT_EQ(AddPart(dispatcher_test::ClientRecord(ClientOf(n), "FIRM")), S_OK) << Error();
                 return NewPosition(n, ClientOf(n), "F2");
             },
             [this](IDispatch* o, uint64_t) { return kavel->InsertPosition(static_cast<IOlePosition*>(o)); },
             [this](uint64_t n) { ExpectPosition(ClientOf(n), "F2", n); }},
            {"UpdatePosition", "Instr Kod WAPrice", [](uint64_t n) { return NewPosition(n, "C2", "F1"); },
             [this](IDispatch* o, uint64_t) { return kavel->UpdatePosition(static_cast<IOlePosition*>(o)); },
             [this](uint64_t n) { ExpectPosition("C2", "F1", n); }},
            {"InsertPart", "Code Firm Kod",
             [](uint64_t n) {
                 return static_cast<IOlePart*>(
                     COlePart::NewWith(dispatcher_test::ClientRecord("P" + std::to_string(n), "FIRM")));
             },
             [this](IDispatch* o, uint64_t) { return kavel->InsertPart(static_cast<IOlePart*>(o)); },
             [this](uint64_t n) {
                 const SPartStruct row = PartRow("P" + std::to_string(n));
                 EXPECT_EQ(Text(row.Code), "P" + std::to_string(n));
                 EXPECT_EQ(Text(row.Firm), "FIRM");
                 EXPECT_EQ(+row.FirmID, PartRow("FIRM").replID);
             }},
            {"InsertFutures", "BaseGO CalcPrice Code CodeBC Limit MinStep MinStepPrice RealCalcPrice",
             [](uint64_t n) { return static_cast<IOleFutures*>(COleFutures::NewWith(FuturesOf(n))); },
             [this](IDispatch* o, uint64_t) { return kavel->InsertFutures(static_cast<IOleFutures*>(o)); },
             [this](uint64_t n) { ExpectFutures(n); }},
        };
    }

    // The case's call made with its n-th allocation failing, for n from 1
    // until a run meets no failure.
    void EveryAllocationFails(const SCase& c)
    {
        uint64_t named = 0;
        uint64_t succeeded = 0;
        std::set<std::string> properties;
        // The method's statics (its timer) are made at its first call, and
        // would shift the count of every run after the one that made them: a
        // call without an object makes them first.
        EXPECT_EQ(c.call(nullptr, 0), E_POINTER) << c.name;
        for (uint64_t n = 1;; ++n)
        {
            ASSERT_LT(n, kLimit) << c.name;
            IDispatch* object = c.make(n);
            ASSERT_NE(object, nullptr);
            const BookSnapshot before = BookSnapshot::Take(Disp());
            const int64_t lastOrder = LastOrderNum();
            const std::string journal = JournalBytes();
            const unsigned long long machineFailures = kavel->m_machineFailures;
            HRESULT hr = E_UNEXPECTED;
            bool reached = false;
            {
                q9test::FailingAllocation failing(n);
                hr = c.call(object, n);
                reached = failing.Reached();
            }
            object->Release();
            const std::string error = hr == S_OK ? "" : Error();
            ASSERT_FALSE(kavel->m_holder.Untrusted()) << c.name << " failing at allocation " << n;
            if (hr == S_OK)
            {
                ++succeeded;
                c.expectStored(n);
            }
            else
            {
                // Nothing changed: no row, no line, no number.
                EXPECT_EQ(BookSnapshot::Differences(Disp(), before, BookSnapshot::Take(Disp())), "")
                    << c.name << " failing at allocation " << n << " answered 0x" << std::hex << hr << " " << error;
                EXPECT_EQ(LastOrderNum(), lastOrder) << c.name << " failing at allocation " << n;
                EXPECT_TRUE(JournalBytes() == journal) << c.name << " failing at allocation " << n << " answered 0x"
                                                       << std::hex << hr << " " << error << " and left its line";
                // A value that could not be read is a failure of the machine.
                if (error.rfind(kPropertyNotRead, 0) == 0)
                {
                    ++named;
                    properties.insert(error.substr(sizeof kPropertyNotRead - 1));
                    EXPECT_EQ(hr, E_OUTOFMEMORY) << error;
                    EXPECT_EQ(kavel->m_machineFailures, machineFailures + 1) << error;
                }
            }
            if (HasFailure())
                return;
            if (!reached)
            {
                EXPECT_EQ(hr, S_OK) << c.name << ": " << error;
                break;
            }
        }
        EXPECT_GT(succeeded, 0u) << c.name;
        // The strings of the getters were reached.
        EXPECT_GT(named, 0u) << c.name;
        std::string list;
        for (const std::string& p : properties)
            list += (list.empty() ? "" : " ") + p.substr(0, p.find(' '));
        EXPECT_EQ(list, c.properties) << c.name;
    }

    LONGLONG placed = 0;
    LONGLONG number = 0;
    std::string numberText;
};

TEST_F(ValuesStoredTest, ARecordCallStoresWhatTheHostGaveOrNothingAtEveryFailingAllocation)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    for (const SCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        EveryAllocationFails(c);
        if (HasFailure())
            return;
    }
}

// The failure names the property, in the answer's error information and in
// the method's error line, and leaves nothing: the journal as it was, the
// order counter where it was.
TEST_F(ValuesStoredTest, APriceThatCannotBeReadFailsTheOrderNamingIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenBook());
    IDispatch* order = NewOrder(1);
    const std::string journal = JournalBytes();
    const int64_t lastOrder = LastOrderNum();
    // Find the allocation at which the order's price is read: the one whose
    // failure names it.
    bool found = false;
    for (uint64_t n = 1; n < 200 && !found; ++n)
    {
        HRESULT hr = E_UNEXPECTED;
        LONGLONG got = 0;
        {
            q9test::FailingAllocation failing(n);
            hr = kavel->InsertOrder(static_cast<IOleOrder*>(order), &got);
        }
        if (hr == S_OK)
        {
            ADD_FAILURE() << "the order was stored before its price failed to be read";
            break;
        }
        const std::string error = Error();
        if (error != "Out of memory: the value object's property Price could not be read")
            continue;
        found = true;
        EXPECT_EQ(hr, E_OUTOFMEMORY);
        EXPECT_EQ(got, 0);
        EXPECT_EQ(LoggedCount("COleKavel::InsertOrder error - Out of memory: the value object's property Price "
                              "could not be read"),
                  1u);
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(JournalBytes() == journal);
    EXPECT_EQ(LastOrderNum(), lastOrder);
    order->Release();
}

} // namespace
