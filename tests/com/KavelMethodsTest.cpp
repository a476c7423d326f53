// The methods of IOleKavel, each with the steps of its kind and the results
// it gives: record maintenance, list queries, figures as text, settings
// read back, server requests, the CSV export and the methods not provided.
#include <cmath>
#include <filesystem>
#include <functional>

#include "KavelFixture.h"

namespace
{

using namespace kavel_test;
using comtest::Val;
using dispatcher_test::BaseContractRecord;
using dispatcher_test::ClientRecord;
using dispatcher_test::FirmRecord;
using dispatcher_test::OrderRecord;
using dispatcher_test::PositionRecord;

// Builds on the shared KavelTest fixture with a ready book and helpers that wrap value objects,
// count collections and read BSTR results. Insert and CountOf release whatever they create or
// receive, so a test only releases the objects it makes itself.
class KavelMethodsTest : public KavelTest
{
protected:
    // The market, firm FIRM with clients CL1 and CL2, a position of CL1 in
    // F1, a buy order of CL1 (5 at 99) and its CalcGO.
    void OpenBook()
    {
        OpenMarket();
        // The firm goes in before its clients: a client whose firm is absent is refused, as the
        // NOBOFIRM case further down shows with "Firm [NOFIRM] is absent."
        ASSERT_EQ(Insert(&COleKavel::InsertPart, FirmRecord("FIRM")), S_OK) << Error();
        ASSERT_EQ(Insert(&COleKavel::InsertPart, ClientRecord("CL1", "FIRM")), S_OK) << Error();
        ASSERT_EQ(Insert(&COleKavel::InsertPart, ClientRecord("CL2", "FIRM")), S_OK) << Error();
        // PositionRecord takes only client, instrument and quantity, so the weighted average price
        // of 100 is set on the record afterwards through BCDAssign.
        SPositionStruct position = PositionRecord("CL1", "F1", 10);
        BCDAssign(position.WAPrice, dispatcher_test::Dec(100));
        ASSERT_EQ(Insert(&COleKavel::InsertPosition, position), S_OK) << kavel->m_holder.m_lastError;
        // NewWith gives the test one reference. It is released right after the call and before the
        // result is checked, so a failing ASSERT, which returns at once, cannot leak it.
        COleOrder* order = COleOrder::NewWith(OrderRecord("CL1", "F1", 1, 5, 99));
        LONGLONG ordNum = 0;
        const HRESULT hr = kavel->InsertOrder(order, &ordNum);
        order->Release();
        ASSERT_EQ(hr, S_OK) << kavel->m_holder.m_lastError;
        // CalcGO runs last so that the GO figures later tests read, such as GetClientGO and
        // GetClientGoSum, already include the position and the order.
        ASSERT_EQ(kavel->CalcGO(Bstr("CL1"), Bstr("F1")), S_OK) << kavel->m_holder.m_lastError;
    }

    // A record method called with a new value object holding the record.
    template <class I, class Record>
    HRESULT Insert(HRESULT (COleKavel::*method)(I*), const Record& record)
    {
        using Object = std::remove_pointer_t<decltype(ObjectFor(static_cast<I*>(nullptr)))>;
        // Object is deduced from the ObjectFor overload that matches the method's parameter. For
        // example, &COleKavel::InsertPart takes IOlePart*, so decltype picks COlePart and NewWith
        // builds a COlePart from the record.
        Object* object = Object::NewWith(record);
        // The concrete object converts implicitly to the interface pointer the member function
        // expects.
        const HRESULT hr = (kavel->*method)(object);
        // Released whatever the call returned, so a failed insert leaves no reference behind
        // either.
        object->Release();
        return hr;
    }

    // These overloads are declared but never defined. They appear only inside decltype, which is
    // unevaluated, so no call to them is ever made or linked.
    static COleBaseContract* ObjectFor(IOleBaseContract*);
    static COleFutures* ObjectFor(IOleFutures*);
    static COleVirtFutures* ObjectFor(IOleVirtFutures*);
    static COleOption* ObjectFor(IOleOption*);
    static COlePart* ObjectFor(IOlePart*);
    static COleOrder* ObjectFor(IOleOrder*);
    static COlePosition* ObjectFor(IOlePosition*);

    // The count of a collection, which is released; -1 when it fails.
    template <class C>
    static LONG CountOf(C* collection)
    {
        // A null pointer, which a failed query leaves behind (see GetPartsAll under
        // FailCollectionsForTest), gives -1 without touching anything.
        if (!collection)
            return -1;
        // n starts at -1 and is set back to -1 when get_Count fails, so a failing count never
        // passes on a partly written value.
        LONG n = -1;
        if (collection->get_Count(&n) != S_OK)
            n = -1;
        // Released on every non-null path. The caller must not use the pointer afterwards, which
        // is why tests can reuse one variable for query after query.
        collection->Release();
        return n;
    }

    // The text a method returns through its out BSTR.
    template <class F>
    static std::string TextOf(F call, HRESULT expected = S_OK)
    {
        // text starts null, so when a call fails without writing, the tests expect Take to give
        // "<null>".
        BSTR text = nullptr;
        // expected lets a test check a failing call's HRESULT and its untouched text in one step.
        EXPECT_EQ(call(&text), expected);
        return Take(text);
    }

    // How many of the own log's lines begin with "COleKavel::".
    size_t KavelLines() const { return KavelLogLines().size(); }
};

// ---- Methods that do nothing ---------------------------------------------------------------

TEST_F(KavelMethodsTest, MethodsNotProvidedAndTheEdgeGoMaintenanceDoNothing)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    // Cleared after Init, so only the calls below can account for the log lines checked at the
    // end.
    logged.clear();
    // One value object of each kind the calls take. All are released together at the end through
    // IUnknown.
    COlePoint* point = COlePoint::New();
    COleClientGO* clientGO = COleClientGO::New();
    COleGroupGO* groupGO = COleGroupGO::New();
    COleExtraRisk* extraRisk = COleExtraRisk::New();
    COleRisk* risk = COleRisk::New();
    COleEdgeGO* edgeGO = COleEdgeGO::New();
    // One BSTR serves every text argument, including both arguments of
    // SetShortOptionMinimumCharge.
    Bstr text("BC1");
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> notProvided = {
        {"InsertPoint", [&] { return kavel->InsertPoint(point); }},
        {"UpdatePoint", [&] { return kavel->UpdatePoint(point); }},
        {"DeletePoint", [&] { return kavel->DeletePoint(point); }},
        {"InsertClientGO", [&] { return kavel->InsertClientGO(clientGO); }},
        {"UpdateClientGO", [&] { return kavel->UpdateClientGO(clientGO); }},
        {"DeleteClientGO", [&] { return kavel->DeleteClientGO(clientGO); }},
        {"InsertGroupGO", [&] { return kavel->InsertGroupGO(groupGO); }},
        {"UpdateGroupGO", [&] { return kavel->UpdateGroupGO(groupGO); }},
        {"DeleteGroupGO", [&] { return kavel->DeleteGroupGO(groupGO); }},
        {"InsertExtraRisk", [&] { return kavel->InsertExtraRisk(extraRisk); }},
        {"UpdateExtraRisk", [&] { return kavel->UpdateExtraRisk(extraRisk); }},
        {"DeleteExtraRisk", [&] { return kavel->DeleteExtraRisk(extraRisk); }},
        {"InsertRisk", [&] { return kavel->InsertRisk(risk); }},
        {"UpdateRisk", [&] { return kavel->UpdateRisk(risk); }},
        {"DeleteRisk", [&] { return kavel->DeleteRisk(risk); }},
        {"ClearClientGOs", [&] { return kavel->ClearClientGOs(text); }},
        {"ClearGroupGOs", [&] { return kavel->ClearGroupGOs(text); }},
        {"SetUSDRateRadius", [&] { return kavel->SetUSDRateRadius(text); }},
        {"SetShortOptionMinimumCharge", [&] { return kavel->SetShortOptionMinimumCharge(text, text); }},
        {"SetEdgeCoeff", [&] { return kavel->SetEdgeCoeff(text); }},
    };
    // The count fixes the list at twenty methods, so losing an entry fails here rather than going
    // unnoticed.
    EXPECT_EQ(notProvided.size(), 20u);
    for (const auto& [name, call] : notProvided)
        EXPECT_EQ(call(), E_NOTIMPL) << name;

    // Edge GO maintenance answers S_OK both for a live object and for null. The record methods
    // tested below refuse null with E_POINTER.
    for (IOleEdgeGO* p : {static_cast<IOleEdgeGO*>(edgeGO), static_cast<IOleEdgeGO*>(nullptr)})
    {
        EXPECT_EQ(kavel->InsertEdgeGO(p), S_OK);
        EXPECT_EQ(kavel->UpdateEdgeGO(p), S_OK);
        EXPECT_EQ(kavel->DeleteEdgeGO(p), S_OK);
    }
    // Without a connection too.
    kavel->DeInit();
    // These answers do not change after DeInit, so neither method depends on the connection.
    // GetEdgeCoeff, by contrast, is refused after DeInit.
    EXPECT_EQ(kavel->InsertEdgeGO(edgeGO), S_OK);
    EXPECT_EQ(kavel->InsertPoint(point), E_NOTIMPL);

    // DeInit's thread line and name line, nothing else.
    EXPECT_EQ(KavelLogLines(), (std::vector<std::string>{ThreadLine("DeInit"), "COleKavel::DeInit"}));
    EXPECT_EQ(JournalText(), "");
    EXPECT_EQ(Error(), "<none>");
    // Each static_cast picks the interface the object was passed as, so one loop can release them
    // all through IUnknown.
    for (IUnknown* p : std::initializer_list<IUnknown*>{
             static_cast<IOlePoint*>(point), static_cast<IOleClientGO*>(clientGO), static_cast<IOleGroupGO*>(groupGO),
             static_cast<IOleExtraRisk*>(extraRisk), static_cast<IOleRisk*>(risk), static_cast<IOleEdgeGO*>(edgeGO)})
        p->Release();
}

TEST_F(KavelMethodsTest, EdgeGOsAreAnEmptyCollectionEvenBeforeInit)
{
    // Called before any Init: the edge GO collection needs no connection.
    IOleEdgeGOCol* edgeGOs = nullptr;
    ASSERT_EQ(kavel->GetEdgeGOs(&edgeGOs), S_OK);
    ASSERT_NE(edgeGOs, nullptr);
    // Preset to 77 and expected unchanged: this collection's get_Count returns S_OK without
    // writing, so a caller must initialise the count itself.
    LONG count = 77;
    EXPECT_EQ(edgeGOs->get_Count(&count), S_OK);
    EXPECT_EQ(count, 77) << "the edge GO collection writes nothing";
    edgeGOs->Release();
    // A null out pointer is still refused, even before Init.
    EXPECT_EQ(kavel->GetEdgeGOs(nullptr), E_POINTER);
}

// ---- Record maintenance -------------------------------------------------------------------

TEST_F(KavelMethodsTest, NullValueObjectsAreRefusedBeforeAnythingHappens)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    logged.clear();
    // Preset so the test can show that a refused call writes neither out value.
    LONGLONG ordNum = 5;
    BSTR ordText = nullptr;
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"InsertBaseContract", [&] { return kavel->InsertBaseContract(nullptr); }},
        {"UpdateBaseContract", [&] { return kavel->UpdateBaseContract(nullptr); }},
        {"DeleteBaseContract", [&] { return kavel->DeleteBaseContract(nullptr); }},
        {"InsertFutures", [&] { return kavel->InsertFutures(nullptr); }},
        {"UpdateFutures", [&] { return kavel->UpdateFutures(nullptr); }},
        {"DeleteFutures", [&] { return kavel->DeleteFutures(nullptr); }},
        {"InsertVirtFutures", [&] { return kavel->InsertVirtFutures(nullptr); }},
        {"UpdateVirtFutures", [&] { return kavel->UpdateVirtFutures(nullptr); }},
        {"DeleteVirtFutures", [&] { return kavel->DeleteVirtFutures(nullptr); }},
        {"InsertOption", [&] { return kavel->InsertOption(nullptr); }},
        {"UpdateOption", [&] { return kavel->UpdateOption(nullptr); }},
        {"DeleteOption", [&] { return kavel->DeleteOption(nullptr); }},
        {"InsertPart", [&] { return kavel->InsertPart(nullptr); }},
        {"UpdatePart", [&] { return kavel->UpdatePart(nullptr); }},
        {"DeletePart", [&] { return kavel->DeletePart(nullptr); }},
        {"InsertOrder", [&] { return kavel->InsertOrder(nullptr, &ordNum); }},
        {"InsertOrder_AsString", [&] { return kavel->InsertOrder_AsString(nullptr, &ordText); }},
        {"UpdateOrder", [&] { return kavel->UpdateOrder(nullptr); }},
        {"DeleteOrder", [&] { return kavel->DeleteOrder(nullptr); }},
        {"InsertPosition", [&] { return kavel->InsertPosition(nullptr); }},
        {"UpdatePosition", [&] { return kavel->UpdatePosition(nullptr); }},
        {"DeletePosition", [&] { return kavel->DeletePosition(nullptr); }},
    };
    // Every record method checks its value object before logging, journaling or asking the holder.
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), E_POINTER) << name;
    EXPECT_EQ(ordNum, 5);
    EXPECT_EQ(ordText, nullptr);
    // No "COleKavel::" line, no journal text and no error information follow from any of the 22
    // refusals.
    EXPECT_EQ(KavelLines(), 0u);
    EXPECT_EQ(JournalText(), "");
    EXPECT_EQ(Error(), "<none>");
}

TEST_F(KavelMethodsTest, RecordMethodsJournalTheirRecordBeforeTheOperation)
{
    // The market alone, with no parts or positions: the deletes below reach the dispatcher, which
    // refuses them.
    OpenMarket();
    logged.clear();
    // The market set-up's journal lines are counted first, so the indexes below point at this
    // test's own lines.
    const size_t before = JournalLines().size();

    // The deletes that the dispatcher does not provide fail after their
    // journal line.
    EXPECT_EQ(Insert(&COleKavel::DeleteBaseContract, BaseContractRecord("BC1")), E_FAIL);
    // The holder keeps the dispatcher's text and code; the test compares them as given.
    EXPECT_EQ(kavel->m_holder.m_lastError, "Procedure is not implement.");
    EXPECT_EQ(kavel->m_holder.m_lastErrorCode, 21u);
    // Each of these deletes also fails with E_FAIL, and each still writes its journal line first.
    EXPECT_EQ(Insert(&COleKavel::DeletePart, FirmRecord("FIRM")), E_FAIL);
    EXPECT_EQ(Insert(&COleKavel::DeletePosition, PositionRecord("CL1", "F1", 1)), E_FAIL);
    // E_FAIL carries the holder's reason as error information.
    EXPECT_EQ(Error(), "Procedure is not implement.");

    // A refused participant: DISP_E_EXCEPTION with the facade's own text,
    // then the holder's reason.
    EXPECT_EQ(Insert(&COleKavel::InsertPart, ClientRecord("CL9", "NOFIRM")), DISP_E_EXCEPTION);
    // The error information puts the facade's "Insert new participant failed: " before the
    // holder's text. The same combined text is logged once, after "COleKavel::InsertPart error -
    // ".
    EXPECT_EQ(Error(), "Insert new participant failed: Firm [NOFIRM] is absent.");
    EXPECT_EQ(kavel->m_holder.m_lastError, "Firm [NOFIRM] is absent.");
    EXPECT_EQ(LoggedCount("COleKavel::InsertPart error - Insert new participant failed: Firm [NOFIRM] is absent."), 1u);

    // Four new lines: the three failed deletes and the refused insert. A call's journal line does
    // not depend on its outcome.
    const std::vector<std::string> lines = JournalLines();
    ASSERT_EQ(lines.size(), before + 4);
    // rfind(prefix, 0) == 0 checks that the line starts with the prefix. The method name comes in
    // brackets, then the record as "field:value;" pairs led by replID, replRev and replAct; later
    // fields are not compared.
    EXPECT_EQ(lines[before].rfind("[DeleteBaseContract]=replID:0;replRev:0;replAct:0;Code:BC1;CodeMCS:;VolatNum:3;", 0),
              0u);
    EXPECT_EQ(lines[before + 1].rfind("[DeletePart]=replID:0;replRev:0;replAct:0;Firm:FIRM;Code:FIRM;", 0), 0u);
    EXPECT_EQ(lines[before + 2].rfind("[DeletePosition]=replID:0;replRev:0;replAct:0;Code:CL1;", 0), 0u);
    EXPECT_EQ(lines[before + 3].rfind("[InsertPart]=replID:0;replRev:0;replAct:0;Firm:NOFIRM;Code:CL9;", 0), 0u);

    // One thread line per call, plus a name line that lists the record's key fields.
    EXPECT_EQ(LoggedCount(ThreadLine("DeleteBaseContract")), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::DeleteBaseContract: Instr[BC1]"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::DeletePart: Code[FIRM]"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::DeletePosition: Instr[F1], Client[CL1]"), 1u);
}

TEST_F(KavelMethodsTest, InsertedOrdersGiveTheirNumbers)
{
    OpenBook();
    logged.clear();
    LONGLONG first = 0;
    COleOrder* order = COleOrder::NewWith(OrderRecord("CL1", "F1", 1, 2, 99));
    // The number is written only on success and is positive.
    ASSERT_EQ(kavel->InsertOrder(order, &first), S_OK) << kavel->m_holder.m_lastError;
    EXPECT_GT(first, 0);

    BSTR text = nullptr;
    // The same object inserted again makes a second order. The AsString form returns its number as
    // decimal text, and that number is larger than the first.
    ASSERT_EQ(kavel->InsertOrder_AsString(order, &text), S_OK) << kavel->m_holder.m_lastError;
    const LONGLONG second = std::stoll(Take(text));
    EXPECT_GT(second, first);

    IOleOrderCol* orders = nullptr;
    ASSERT_EQ(kavel->GetOrdersAll(&orders), S_OK);
    // Three orders: OpenBook's and the two made here.
    EXPECT_EQ(CountOf(orders), 3);

    // An order the dispatcher refuses leaves the out value untouched.
    COleOrder* stranger = COleOrder::NewWith(OrderRecord("NOBODY", "F1", 1, 2, 99));
    // -3 is a marker: the refusal of the unknown client NOBODY gives E_FAIL and does not write the
    // out value.
    LONGLONG untouched = -3;
    EXPECT_EQ(kavel->InsertOrder(stranger, &untouched), E_FAIL);
    EXPECT_EQ(untouched, -3);
    stranger->Release();

    // Update and delete address the order by its number.
    order->GetRecord().OrdNum = first;
    // Only OrdNum has changed on the object; the delete removes the first order by that number.
    EXPECT_EQ(kavel->DeleteOrder(order), S_OK) << kavel->m_holder.m_lastError;
    order->Release();
    EXPECT_EQ(LoggedCount("COleKavel::DeleteOrder: OrdNum[" + std::to_string(first) + "]"), 1u);
    EXPECT_EQ(LoggedCount("COleKavel::InsertOrder_AsString: Instr[F1]"), 1u);

    const std::vector<std::string> lines = JournalLines();
    // Counted by prefix. "[InsertOrder]=" does not match "[InsertOrder_AsString]=", because the
    // character after "InsertOrder" differs.
    size_t inserts = 0;
    size_t textInserts = 0;
    for (const std::string& line : lines)
    {
        inserts += line.rfind("[InsertOrder]=", 0) == 0;
        textInserts += line.rfind("[InsertOrder_AsString]=", 0) == 0;
    }
    // Three plain inserts are journaled: OpenBook's, this test's, and the refused NOBODY order,
    // whose line comes before the refusal.
    EXPECT_EQ(inserts, 3u);
    EXPECT_EQ(textInserts, 1u);
    // The delete's record carries the order number it addressed.
    EXPECT_EQ(lines.back().rfind("[DeleteOrder]=replID:0;replRev:0;replAct:0;OrdNum:" + std::to_string(first) + ";", 0),
              0u);
}

// A call that changes the book refuses a null out pointer before it runs:
// nothing is logged, journaled or stored, and the order a caller sends again
// is placed once.
TEST_F(KavelMethodsTest, NullOutPointersOfBookCallsChangeNothing)
{
    // OpenBook leaves one order and one position, the base counts for the checks in the loop.
    OpenBook();
    // CL2 has no position in F1: the insert would make one.
    COleOrder* order = COleOrder::NewWith(OrderRecord("CL2", "F1", 1, 3, 99));
    // The only difference between these calls and a working insert is the null out pointer.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"InsertOrder", [&] { return kavel->InsertOrder(order, nullptr); }},
        {"InsertOrder_AsString", [&] { return kavel->InsertOrder_AsString(order, nullptr); }},
    };
    // Every call runs outside and inside a transaction. Inside, Commit closes a transaction in
    // which nothing was done, and must still succeed.
    for (const bool inTransaction : {false, true})
        for (const auto& [name, call] : calls)
        {
            SCOPED_TRACE(std::string(name) + (inTransaction ? " in a transaction" : ""));
            if (inTransaction)
            {
                ASSERT_EQ(kavel->BeginTrans(), S_OK);
            }
            // The journal is compared byte for byte, so a partial write would also show.
            const std::string journal = JournalBytes();
            logged.clear();
            EXPECT_EQ(call(), E_POINTER);
            EXPECT_EQ(KavelLines(), 0u);
            EXPECT_EQ(JournalBytes(), journal);
            EXPECT_EQ(Error(), "<none>");
            if (inTransaction)
            {
                ASSERT_EQ(kavel->Commit(), S_OK);
            }
            IOleOrderCol* orders = nullptr;
            ASSERT_EQ(kavel->GetOrdersAll(&orders), S_OK);
            // Still one order and one position after each round. A real insert for CL2 would have
            // added both.
            EXPECT_EQ(CountOf(orders), 1);
            IOlePositionCol* positions = nullptr;
            ASSERT_EQ(kavel->GetPositionsAll(&positions), S_OK);
            EXPECT_EQ(CountOf(positions), 1);
        }
    LONGLONG ordNum = 0;
    // The same object, sent again with a valid out pointer, is placed once: the count grows from 1
    // to 2.
    ASSERT_EQ(kavel->InsertOrder(order, &ordNum), S_OK) << kavel->m_holder.m_lastError;
    order->Release();
    IOleOrderCol* orders = nullptr;
    ASSERT_EQ(kavel->GetOrdersAll(&orders), S_OK);
    EXPECT_EQ(CountOf(orders), 2);
}

// A negative quantity is refused after its journal line, with the reason as
// error information; the order stays as it was.
TEST_F(KavelMethodsTest, OrdersOfANegativeQuantityAreRefusedAfterTheirJournalLine)
{
    OpenBook();
    // CL1's GO is kept so that, after the refusals, a fresh calculation can be compared with it.
    const std::string go = TextOf([&](BSTR* out) { return kavel->GetClientGoSum(Bstr("CL1"), out); });
    const size_t before = JournalLines().size();
    COleOrder* order = COleOrder::NewWith(OrderRecord("CL1", "F1", 1, -5, 99));
    // Marker value: the refused insert leaves it as it is.
    LONGLONG ordNum = -3;
    EXPECT_EQ(kavel->InsertOrder(order, &ordNum), E_FAIL);
    EXPECT_EQ(Error(), "Quantity [-5] is negative.");
    EXPECT_EQ(ordNum, -3);
    IOleOrderCol* orders = nullptr;
    ASSERT_EQ(kavel->GetOrdersAll(&orders), S_OK);
    EXPECT_EQ(CountOf(orders), 1);

    // The book's order, the first a new dispatcher numbers.
    order->GetRecord().OrdNum = 2;
    // OrdNum 2 addresses OpenBook's order; only the quantity is made negative.
    order->GetRecord().Quantity = -1;
    EXPECT_EQ(kavel->UpdateOrder(order), E_FAIL);
    EXPECT_EQ(Error(), "Quantity [-1] is negative.");
    order->Release();
    const std::vector<std::string> lines = JournalLines();
    // Both refused calls are journaled, each with the negative quantity it sent.
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before].rfind("[InsertOrder]=", 0), 0u);
    EXPECT_NE(lines[before].find(";Quantity:-5;"), std::string::npos) << lines[before];
    EXPECT_EQ(lines[before + 1].rfind("[UpdateOrder]=", 0), 0u);
    EXPECT_NE(lines[before + 1].find(";Quantity:-1;"), std::string::npos) << lines[before + 1];

    // Recalculating gives the same GO, so neither refused call changed the book.
    ASSERT_EQ(kavel->CalcGO(Bstr("CL1"), Bstr("F1")), S_OK) << kavel->m_holder.m_lastError;
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetClientGoSum(Bstr("CL1"), out); }), go);
}

TEST_F(KavelMethodsTest, TransactionsAndClearing)
{
    OpenBook();
    // The open transaction makes the second BeginTrans fail.
    ASSERT_EQ(kavel->BeginTrans(), S_OK);
    // A second transaction is refused with the holder's code and what the
    // code means.
    EXPECT_EQ(kavel->BeginTrans(), DISP_E_EXCEPTION);
    // %X prints the holder's code in upper-case hex, with no leading zeros, as the facade's
    // message does. The error information then adds ": " and the holder's reason.
    char expected[64];
    std::snprintf(expected, sizeof expected, "Begin transaction failed with code: 0x%X",
                  kavel->m_holder.m_lastErrorCode);
    EXPECT_EQ(std::string(expected), "Begin transaction failed with code: 0x802C");
    EXPECT_EQ(Error(), std::string(expected) + ": A transaction is already open");
    // This refusal writes no "error" line to the log.
    EXPECT_EQ(LoggedCount("COleKavel::BeginTrans error"), 0u);
    ASSERT_EQ(kavel->Rollback(), S_OK);
    // Commit and Rollback succeed whatever their operation gave.
    EXPECT_EQ(kavel->Commit(), S_OK);
    // Commit with no open transaction answers S_OK, even though the holder recorded an error.
    EXPECT_FALSE(kavel->m_holder.m_lastError.empty());
    EXPECT_EQ(kavel->Rollback(), S_OK);

    // Clear empties the table named, and answers S_OK for any name.
    IOlePositionCol* positions = nullptr;
    ASSERT_EQ(kavel->GetPositionsAll(&positions), S_OK);
    EXPECT_EQ(CountOf(positions), 1);
    // Clear of "Position" empties the table of OpenBook's one position.
    EXPECT_EQ(kavel->Clear(Bstr("Position")), S_OK);
    ASSERT_EQ(kavel->GetPositionsAll(&positions), S_OK);
    EXPECT_EQ(CountOf(positions), 0);
    // An unknown table name also gives S_OK. Only the holder's last error shows that it failed.
    EXPECT_EQ(kavel->Clear(Bstr("NoSuchTable")), S_OK);
    EXPECT_FALSE(kavel->m_holder.m_lastError.empty());

    std::vector<std::string> lines = JournalLines();
    // Keeps the last seven lines, one for each of the seven calls above, refused ones included.
    // The journal already holds at least these seven.
    lines.erase(lines.begin(), lines.end() - 7);
    EXPECT_EQ(lines, (std::vector<std::string>{"[BeginTrans]", "[BeginTrans]", "[Rollback]", "[Commit]", "[Rollback]",
                                               "[Clear]=TblName:Position;", "[Clear]=TblName:NoSuchTable;"}));
}

// ---- Lenient conversions ------------------------------------------------------------------

TEST_F(KavelMethodsTest, ACodeTooLongForItsBufferIsTheEmptyCode)
{
    OpenBook();
    LONGLONG id = -1;
    ASSERT_EQ(kavel->GetClientId(Bstr("CL1"), &id), S_OK);
    ASSERT_GT(id, 0);
    // The AsString form gives the same id as decimal text.
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetClientId_AsString(Bstr("CL1"), out); }), std::to_string(id));

    // Eight characters do not fit the 8-byte buffer: cut to seven they
    // would name CL1, but they name nobody.
    EXPECT_EQ(kavel->GetClientId(Bstr("CL1\x20\x20\x20\x20X"), &id), S_OK);
    // Eight characters do not fit, so the code becomes empty and the lookup answers S_OK with id
    // 0, not CL1's id.
    EXPECT_EQ(id, 0);
    EXPECT_EQ(kavel->GetClientId(Bstr("CL1XXXXXXXXXXX"), &id), S_OK);
    EXPECT_EQ(id, 0);
    // A null code is treated like an unknown one: S_OK and id 0.
    EXPECT_EQ(kavel->GetClientId(nullptr, &id), S_OK);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(kavel->GetClientId(Bstr("CL1"), nullptr), E_POINTER);
    // Too long for GetClientGoSum too: the empty code's sum is "0.00", not CL1's GO.
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetClientGoSum(Bstr("CL1-and-more"), out); }), "0.00");

    // ClearPoints of a code longer than 25 characters clears no point of
    // the instrument its first 25 characters would name.
    IOlePointCol* points = nullptr;
    ASSERT_EQ(kavel->GetPointsAll(&points), S_OK);
    const LONG pointRows = CountOf(points);
    // The book must have points, or the check below could not tell "nothing cleared" from "nothing
    // there".
    ASSERT_GT(pointRows, 0);
    // The text holds F1, then 23 NUL characters at indexes 2 to 24, then Z at index 25: 26
    // characters. Read up to the first NUL, its first 25 would name F1.
    std::string longCode = "F1";
    longCode.resize(26, '\0');
    std::u16string wide(longCode.begin(), longCode.end());
    wide[25] = u'Z';
    EXPECT_EQ(kavel->ClearPoints(Bstr(wide)), S_OK);
    ASSERT_EQ(kavel->GetPointsAll(&points), S_OK);
    // No point was cleared, and the log and journal show an empty instrument: the whole too-long
    // code became the empty code.
    EXPECT_EQ(CountOf(points), pointRows);
    EXPECT_EQ(LoggedCount("COleKavel::ClearPoints: Instr[]"), 1u);
    EXPECT_EQ(JournalLines().back(), "[ClearPoints]=Instr:;");

    // F1 itself clears every point, so all of the book's points belong to F1.
    EXPECT_EQ(kavel->ClearPoints(Bstr("F1")), S_OK);
    ASSERT_EQ(kavel->GetPointsAll(&points), S_OK);
    EXPECT_EQ(CountOf(points), 0);
}

// ---- List queries ---------------------------------------------------------------------------

TEST_F(KavelMethodsTest, ListQueriesHandOutCollectionsOfTheirRows)
{
    OpenBook();
    IOleBaseContractCol* baseContracts = nullptr;
    IOleVirtFuturesCol* virtFutures = nullptr;
    IOleOptionCol* options = nullptr;
    IOlePartCol* parts = nullptr;
    IOleExtraRiskCol* extraRisks = nullptr;
    ASSERT_EQ(kavel->GetBaseContracts(&baseContracts), S_OK);
    // These counts come from the market set-up. OpenBook adds parts and book records but no
    // instruments.
    EXPECT_EQ(CountOf(baseContracts), 2);
    ASSERT_EQ(kavel->GetVirtFutures(&virtFutures), S_OK);
    EXPECT_EQ(CountOf(virtFutures), 1);
    ASSERT_EQ(kavel->GetOptions(&options), S_OK);
    EXPECT_EQ(CountOf(options), 2);
    ASSERT_EQ(kavel->GetParts(Bstr("FIRM"), &parts), S_OK);
    // FIRM and its two clients: three parts. GetParts by the firm's code gives the same three as
    // GetPartsAll, so the firm counts among its own parts.
    EXPECT_EQ(CountOf(parts), 3);
    ASSERT_EQ(kavel->GetPartsAll(&parts), S_OK);
    EXPECT_EQ(CountOf(parts), 3);
    // The same option with 0 and with 200 as the second argument gives one row and no rows.
    ASSERT_EQ(kavel->GetExtraRisks(Bstr("O1C100"), 0, &extraRisks), S_OK);
    EXPECT_EQ(CountOf(extraRisks), 1);
    ASSERT_EQ(kavel->GetExtraRisks(Bstr("O1C100"), 200, &extraRisks), S_OK);
    EXPECT_EQ(CountOf(extraRisks), 0);

    // Client GOs and group GOs are the same rows (the client's and its
    // firm's).
    IOleClientGOCol* clientGOs = nullptr;
    IOleGroupGOCol* groupGOs = nullptr;
    ASSERT_EQ(kavel->GetClientGOsAll(&clientGOs), S_OK);
    // Two rows, from OpenBook's single CalcGO for CL1.
    EXPECT_EQ(CountOf(clientGOs), 2);
    ASSERT_EQ(kavel->GetGroupGOsAll(&groupGOs), S_OK);
    EXPECT_EQ(CountOf(groupGOs), 2);
    // Filtered by firm and client: CL1 has its row, and CL2, which has nothing in the book, has
    // none.
    ASSERT_EQ(kavel->GetClientGOs(Bstr("FIRM"), Bstr("CL1"), &clientGOs), S_OK);
    EXPECT_EQ(CountOf(clientGOs), 1);
    ASSERT_EQ(kavel->GetGroupGOs(Bstr("FIRM"), Bstr("CL1"), &groupGOs), S_OK);
    EXPECT_EQ(CountOf(groupGOs), 1);
    ASSERT_EQ(kavel->GetGroupGOs(Bstr("FIRM"), Bstr("CL2"), &groupGOs), S_OK);
    EXPECT_EQ(CountOf(groupGOs), 0);

    IOlePositionCol* positions = nullptr;
    // Only CL1 holds a position in F1.
    ASSERT_EQ(kavel->GetPositions(Bstr("FIRM"), Bstr("CL1"), Bstr("F1"), &positions), S_OK);
    EXPECT_EQ(CountOf(positions), 1);
    ASSERT_EQ(kavel->GetPositions(Bstr("FIRM"), Bstr("CL2"), Bstr("F1"), &positions), S_OK);
    EXPECT_EQ(CountOf(positions), 0);

    // The risks of a point, by number and by text.
    IOlePointCol* points = nullptr;
    ASSERT_EQ(kavel->GetPointsAll(&points), S_OK);
    IOlePoint* point = nullptr;
    // The first point's repl_id is used as the owner key for GetRisks.
    ASSERT_EQ(points->get_Item(0, &point), S_OK);
    points->Release();
    LONGLONG owner = 0;
    ASSERT_EQ(point->get_repl_id(&owner), S_OK);
    point->Release();
    IOleRiskCol* risks = nullptr;
    ASSERT_EQ(kavel->GetRisks(owner, 1, &risks), S_OK);
    const LONG riskRows = CountOf(risks);
    ASSERT_GT(riskRows, 0);
    // The text form reads the number after a leading space and ignores the trailing "abc", so it
    // finds the same rows as the numeric call.
    ASSERT_EQ(kavel->GetRisks_AsString(Bstr((" " + std::to_string(owner) + "abc").c_str()), 1, &risks), S_OK);
    EXPECT_EQ(CountOf(risks), riskRows);
    // Empty text and a number too large for LONGLONG give S_OK with no rows, not an error.
    ASSERT_EQ(kavel->GetRisks_AsString(Bstr(""), 1, &risks), S_OK);
    EXPECT_EQ(CountOf(risks), 0);
    ASSERT_EQ(kavel->GetRisks_AsString(Bstr("99999999999999999999999"), 1, &risks), S_OK);
    EXPECT_EQ(CountOf(risks), 0);
    ASSERT_EQ(kavel->GetRisksAll(&risks), S_OK);
    // GetRisksAll covers at least the rows of this one point.
    EXPECT_GE(CountOf(risks), riskRows);

    // No list query is journaled.
    for (const std::string& line : JournalLines())
        EXPECT_EQ(line.rfind("[Get", 0) == 0 && line != "[GetInstrumentParameters]", false) << line;
}

TEST_F(KavelMethodsTest, ACollectionThatCannotBeMadeIsReported)
{
    // After Init alone, with no instruments loaded and no parts in the book.
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    logged.clear();

    // A null out pointer is refused first: nothing is logged.
    EXPECT_EQ(kavel->GetPartsAll(nullptr), E_POINTER);
    // The out pointer is checked before any argument or query is used.
    EXPECT_EQ(kavel->GetOrders(Bstr("F1"), Bstr("FIRM"), Bstr("CL1"), 1, nullptr), E_POINTER);
    EXPECT_EQ(kavel->GetInstrumentChanges(45000, 45001, nullptr), E_POINTER);
    EXPECT_EQ(KavelLines(), 0u);

    // Armed again before each query: each armed failure is spent by the next collection made, as
    // the GetPartsAll that succeeds at the end shows.
    COleKavel::FailCollectionsForTest(1);
    // 0x1 is a non-null marker: a failed creation sets the out pointer to null.
    IOlePartCol* parts = reinterpret_cast<IOlePartCol*>(0x1);
    EXPECT_EQ(kavel->GetPartsAll(&parts), E_OUTOFMEMORY);
    EXPECT_EQ(parts, nullptr);
    COleKavel::FailCollectionsForTest(1);
    IOlePointCol* points = reinterpret_cast<IOlePointCol*>(0x1);
    EXPECT_EQ(kavel->GetPoints(Bstr("FIRM"), Bstr("CL1"), Bstr("F1"), &points), E_OUTOFMEMORY);
    EXPECT_EQ(points, nullptr);
    COleKavel::FailCollectionsForTest(1);
    IOleEdgeGOCol* edgeGOs = reinterpret_cast<IOleEdgeGOCol*>(0x1);
    EXPECT_EQ(kavel->GetEdgeGOs(&edgeGOs), E_OUTOFMEMORY);
    EXPECT_EQ(edgeGOs, nullptr);
    COleKavel::FailCollectionsForTest(1);
    IOleDateCol* dates = reinterpret_cast<IOleDateCol*>(0x1);
    EXPECT_EQ(kavel->GetInstrumentChanges(45000, 45001, &dates), E_OUTOFMEMORY);
    EXPECT_EQ(dates, nullptr);

    // The next collection is made again.
    ASSERT_EQ(kavel->GetPartsAll(&parts), S_OK);
    // After Init alone there are no parts, so the collection that is made again is empty.
    EXPECT_EQ(CountOf(parts), 0);
}

// ---- Figures as text ------------------------------------------------------------------------

TEST_F(KavelMethodsTest, GoFiguresAsText)
{
    OpenBook();
    // OpenBook's CalcGO gives CL1 a GO other than zero.
    const std::string clientGO = TextOf([&](BSTR* out) { return kavel->GetClientGO(out); });
    EXPECT_NE(clientGO, "0.00");
    // The firm has one client with a GO, so the firm's GO equals the client's.
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetFirmGO(out); }), clientGO);
    // No group GO is kept.
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetGroupGO(out); }), "0.00");
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetClientGoSum(Bstr("CL1"), out); }), clientGO);
    // CL1's group sum equals its client GO.
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetGroupGoSum(Bstr("CL1"), out); }), clientGO);
    // An unknown client's sum is "0.00" with S_OK, not an error.
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetClientGoSum(Bstr("NOBODY"), out); }), "0.00");

    // Every GO text method refuses a null out pointer.
    for (auto call : std::initializer_list<std::function<HRESULT()>>{
             [&] { return kavel->GetClientGO(nullptr); }, [&] { return kavel->GetGroupGO(nullptr); },
             [&] { return kavel->GetFirmGO(nullptr); }, [&] { return kavel->GetClientGoSum(Bstr("CL1"), nullptr); },
             [&] { return kavel->GetGroupGoSum(Bstr("CL1"), nullptr); }})
        EXPECT_EQ(call(), E_POINTER);
}

TEST_F(KavelMethodsTest, SettingsReadBackAsText)
{
    OpenMarket();
    logged.clear();
    // These values come from the market set-up. Each setting is given as text.
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetShortOptionMinimumCharge(Bstr("BC1"), out); }), "7.5");
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetEdgeCoeff(out); }), "1");
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetUSDRateRadius(out); }), "0");

    // A code of 26 characters or one that does not convert: E_FAIL with why
    // as error information, the holder not asked.
    kavel->m_holder.m_lastError = "before";
    // 26 characters exceed the 25 allowed. The call fails without writing, so the text stays null.
    EXPECT_EQ(
        TextOf([&](BSTR* out) { return kavel->GetShortOptionMinimumCharge(Bstr(std::string(26, 'B').c_str()), out); },
               E_FAIL),
        "<null>");
    EXPECT_EQ(Error(), "BcCode is longer than 25 characters");
    // The null code is reported before the null out pointer, so the answer is E_FAIL with "BcCode
    // is null", not E_POINTER.
    EXPECT_EQ(kavel->GetShortOptionMinimumCharge(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(Error(), "BcCode is null");
    // "before" survives both refusals, so neither reached the holder.
    EXPECT_EQ(kavel->m_holder.m_lastError, "before");
    // With a valid connection, a null out pointer gives E_POINTER.
    EXPECT_EQ(kavel->GetEdgeCoeff(nullptr), E_POINTER);

    // No timer line, no log line, no journal line.
    EXPECT_EQ(KavelLines(), 0u);
    // The journal still ends with the set-up's PreCalcBCAll, so none of these reads journaled
    // anything.
    EXPECT_EQ(JournalLines().back(), "[PreCalcBCAll]");

    kavel->DeInit();
    // After DeInit the same call gives DISP_E_EXCEPTION: for this method the connection is checked
    // before the out pointer.
    EXPECT_EQ(kavel->GetEdgeCoeff(nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");
}

TEST_F(KavelMethodsTest, FuturesDiscountOfAClient)
{
    OpenBook();
    logged.clear();
    // A client has the discount until a flag of 0 takes it away.
    LONG flag = -1;
    ASSERT_EQ(kavel->GetFutDiscount(Bstr("CL1"), &flag), S_OK);
    // Before any SetFutDiscount, CL1 has the discount (flag 1).
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(kavel->SetFutDiscount(Bstr("CL1"), 1), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->SetFutDiscount(Bstr("CL1"), 0), S_OK) << kavel->m_holder.m_lastError;
    ASSERT_EQ(kavel->GetFutDiscount(Bstr("CL1"), &flag), S_OK);
    EXPECT_EQ(flag, 0);
    // Even with a null out pointer, the call is logged: three GetFutDiscount lines are counted
    // below, not two.
    EXPECT_EQ(kavel->GetFutDiscount(Bstr("CL1"), nullptr), E_POINTER);
    // An unknown client gives E_FAIL with the holder's reason.
    EXPECT_EQ(kavel->SetFutDiscount(Bstr("NOBODY"), 0), E_FAIL);
    EXPECT_EQ(kavel->m_holder.m_lastError, "Client [NOBODY] is absent.");

    EXPECT_EQ(LoggedCount("COleKavel::SetFutDiscount: Client[CL1]"), 2u);
    EXPECT_EQ(LoggedCount("COleKavel::GetFutDiscount: Client[CL1]"), 3u);
    // Only SetFutDiscount is journaled, each call with its client and flag, the refused NOBODY
    // call included.
    std::vector<std::string> lines = JournalLines();
    lines.erase(lines.begin(), lines.end() - 3);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"[SetFutDiscount]=client:CL1;Flag:1;", "[SetFutDiscount]=client:CL1;Flag:0;",
                                        "[SetFutDiscount]=client:NOBODY;Flag:0;"}));
}

TEST_F(KavelMethodsTest, CalculationsOfBaseContracts)
{
    OpenBook();
    EXPECT_EQ(kavel->PreCalcBC(Bstr("BC1")), S_OK) << kavel->m_holder.m_lastError;
    // An unknown base contract gives E_FAIL but is still journaled.
    EXPECT_EQ(kavel->PreCalcBC(Bstr("NOBC")), E_FAIL);
    EXPECT_EQ(kavel->CalcBC(Bstr("BC1")), S_OK) << kavel->m_holder.m_lastError;
    EXPECT_EQ(kavel->FastCalcBCAll(), S_OK) << kavel->m_holder.m_lastError;
    EXPECT_EQ(kavel->PreCalcBCAllLite(), S_OK) << kavel->m_holder.m_lastError;
    std::vector<std::string> lines = JournalLines();
    // The last five lines match the five calls in order. The parameterless calculations journal
    // only their bracketed name.
    lines.erase(lines.begin(), lines.end() - 5);
    EXPECT_EQ(lines, (std::vector<std::string>{"[PreCalcBC]=bc_code:BC1;", "[PreCalcBC]=bc_code:NOBC;",
                                               "[CalcBC]=bc_code:BC1;", "[FastCalcBCAll]", "[PreCalcBCAllLite]"}));
}

// ---- Server requests ------------------------------------------------------------------------

TEST_F(KavelMethodsTest, InstrumentRequests)
{
    ASSERT_EQ(InitKavel(), S_OK) << Error();
    logged.clear();

    // A DATE without a date-time is refused before the journal and the
    // server see it.
    for (DATE bad : {3e6, -7e5, std::nan("")})
    {
        // Refused with E_INVALIDARG and no error information.
        EXPECT_EQ(kavel->GetInstrumentParametersEx(bad), E_INVALIDARG) << bad;
        EXPECT_EQ(Error(), "<none>");
    }
    // Nothing journaled and no instruments loaded: the check runs before both.
    EXPECT_EQ(JournalText(), "");
    EXPECT_EQ(kavel->m_client.m_instrumentsLoaded, 0);

    // 19 June 2025, 18:50.
    const DATE at = 45827.0 + (18 * 60 + 50) / 1440.0;
    ASSERT_EQ(kavel->GetInstrumentParametersEx(at), S_OK) << Error();
    // The journal writes the DATE as text to the second.
    EXPECT_EQ(JournalLines(), (std::vector<std::string>{"[GetInstrumentParametersEx]=Datetime:2025.06.19 18:50:00;"}));
    IOleFuturesCol* futures = nullptr;
    ASSERT_EQ(kavel->GetFutures(&futures), S_OK);
    // The instrument load brought in three futures.
    EXPECT_EQ(CountOf(futures), 3);

    // A second request on the same connection is refused by the link.
    EXPECT_EQ(kavel->GetInstrumentParameters(), DISP_E_EXCEPTION);
    // The link refuses a second instrument load on the same connection. The refusal is logged once
    // with its full text.
    EXPECT_EQ(Error(), "Get instruments failed: Instruments have been already loaded");
    EXPECT_EQ(LoggedCount("COleKavel::GetInstrumentParameters error - Get instruments failed: Instruments have been "
                          "already loaded"),
              1u);
    // The refused request is still journaled.
    EXPECT_EQ(JournalLines().back(), "[GetInstrumentParameters]");
}

TEST_F(KavelMethodsTest, InstrumentChangesAndTradeInfo)
{
    // The router's answers are set before Init, so the requests below return them.
    router.SetChangeDates({"2025/06/19/18/50/00/000", "2025/06/20/10/00/00/000"});
    router.SetTradeInfo("<TradeInfo session=\"7\"/>");
    ASSERT_EQ(InitKavel(), S_OK) << Error();

    IOleDateCol* dates = nullptr;
    // The range covers both change dates, so two items come back.
    ASSERT_EQ(kavel->GetInstrumentChanges(45800, 45900, &dates), S_OK) << Error();
    LONG count = 0;
    ASSERT_EQ(dates->get_Count(&count), S_OK);
    ASSERT_EQ(count, 2);
    DATE first = 0;
    ASSERT_EQ(dates->get_Item(0, &first), S_OK);
    // The first item is the first change text as a DATE, checked to within 1e-9.
    EXPECT_NEAR(first, 45827.0 + (18 * 60 + 50) / 1440.0, 1e-9);
    dates->Release();
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetTradeInfo(out); }), "<TradeInfo session=\"7\"/>");

    // Dates without a date-time are refused before anything is sent.
    dates = reinterpret_cast<IOleDateCol*>(0x1);
    // An out-of-range upper bound gives E_INVALIDARG and leaves the marker in place.
    EXPECT_EQ(kavel->GetInstrumentChanges(45800, 3e6, &dates), E_INVALIDARG);
    EXPECT_EQ(dates, reinterpret_cast<IOleDateCol*>(0x1));

    // Replies of the wrong type: the requests fail.
    q9mq::RouterOptions wrong;
    // From here on, the router answers every request with a reply of the wrong type.
    wrong.wrongReplyTypes = -1;
    router.SetOptions(wrong);
    EXPECT_EQ(kavel->GetInstrumentChanges(45800, 45900, &dates), DISP_E_EXCEPTION);
    EXPECT_EQ(dates, reinterpret_cast<IOleDateCol*>(0x1));
    // The error information is "Get instruments failed: " followed by the client's own last error,
    // for GetInstrumentChanges too. The out pointer is not written.
    EXPECT_EQ(Error(), "Get instruments failed: " + kavel->m_client.m_lastError);
    EXPECT_EQ(LoggedCount("COleKavel::GetInstrumentChanges error - Get instruments failed: "), 1u);
    // GetTradeInfo fails with E_FAIL, not DISP_E_EXCEPTION. Its error information is the client's
    // error without a prefix.
    EXPECT_EQ(TextOf([&](BSTR* out) { return kavel->GetTradeInfo(out); }, E_FAIL), "<null>");
    EXPECT_NE(kavel->m_client.m_lastError, "");
    EXPECT_EQ(Error(), kavel->m_client.m_lastError);
    // GetInstrumentParameters gets the same prefixed text as GetInstrumentChanges.
    EXPECT_EQ(kavel->GetInstrumentParameters(), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Get instruments failed: " + kavel->m_client.m_lastError);

    // Neither request is journaled.
    EXPECT_EQ(JournalLines(), (std::vector<std::string>{"[GetInstrumentParameters]"}));
}

// ---- CSV export --------------------------------------------------------------------------------

TEST_F(KavelMethodsTest, ExportToCsv)
{
    // Marker: neither refusal before Init writes the result.
    LONG result = -1;
    // Too long: refused before the connection check, with why.
    EXPECT_EQ(kavel->ExportToCSV(Bstr(std::string(260, 'd').c_str()), &result), E_FAIL);
    // 260 characters are one more than the 259 allowed. The length is checked before the
    // connection.
    EXPECT_EQ(Error(), "DestFolder is longer than 259 characters");
    // A valid folder before Init fails only at the connection check.
    EXPECT_EQ(kavel->ExportToCSV(Bstr(dir.Path().c_str()), &result), DISP_E_EXCEPTION);
    EXPECT_EQ(Error(), "Connection status is invalid now");
    EXPECT_EQ(result, -1);

    OpenBook();
    logged.clear();
    const std::string out = dir.File("csv");
    // The folder must exist beforehand; the export writes its files into it.
    std::filesystem::create_directory(out);
    ASSERT_EQ(kavel->ExportToCSV(Bstr(out.c_str()), &result), S_OK);
    // result 1 means the six files were written.
    EXPECT_EQ(result, 1);
    for (const char* name : {"bc.csv", "vf.csv", "f.csv", "opt.csv", "clients.csv", "positions.csv"})
        EXPECT_TRUE(std::filesystem::exists(out + "/" + name)) << name;

    // An export that fails still answers S_OK.
    ASSERT_EQ(kavel->ExportToCSV(Bstr(dir.File("no/such/folder").c_str()), &result), S_OK);
    // A folder that does not exist gives S_OK with result 0. Only result shows that the export
    // failed.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(kavel->ExportToCSV(Bstr(out.c_str()), nullptr), E_POINTER);
    // No export call, failed or not, wrote a "COleKavel::" log line.
    EXPECT_EQ(KavelLines(), 0u);
}

} // namespace
