// The business methods of the main object: each runs the frame of
// com/OleKavel.h with the steps of its kind and one operation of the holder
// or of the server link. The regular bodies are generated from the
// interface's catalogue (com/methods/OleKavelCatalogue.h); the methods of
// kind own follow by hand.
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/BCD.h"
#include "com/Held.h"
#include "com/Journal.h"
#include "com/OleKavel.h"
#include "com/OleKavelFrame.h"
#include "com/OutOfMemory.h"
#include "com/RecordFillers.h"
#include "platform/q9sys/Q9Err.h"

namespace
{

// Collections refused for tests (FailCollectionsForTest).
int s_collectionFailures = 0;

// The text the table connection gives every failed begin of a transaction.
constexpr char kBeginTransactionFailed[] = "Begin transaction failed";

// The 64-bit number as "%I64d" text.
std::string Int64Text(int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
}

// The characters of the longest 64-bit number's text, "-9223372036854775808".
constexpr UINT kInt64TextChars = 20;

// The 64-bit number as "%I64d" text into a BSTR of kInt64TextChars
// characters, which is shortened to it: no memory is taken.
void Int64IntoBSTR(BSTR text, int64_t value) noexcept
{
    char digits[kInt64TextChars];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    const size_t n = static_cast<size_t>(r.ptr - digits);
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<OLECHAR>(digits[i]);
    SysShortenString(text, static_cast<UINT>(n));
}

} // namespace

void COleKavel::FailCollectionsForTest(int n)
{
    s_collectionFailures = n;
}

template <class C>
C* COleKavel::NewCollection()
{
    if (s_collectionFailures > 0)
    {
        --s_collectionFailures;
        return nullptr;
    }
    return C::New();
}

// ---- Frames shared by kinds of methods -------------------------------------------

template <class Record, class I, class Lines, class Operation>
HRESULT COleKavel::RecordMethod(const char* name, I* object, void (*filler)(I*, Record&), Lines lines,
                                Operation operation)
{
    // A null object has no record to give: the call ends before anything
    // is logged, journaled or done.
    if (!object)
        return E_POINTER;
    Record record;
    filler(object, record);
    lines(record);
    if (!Connected())
        return NotConnected();
    if (!JournalTakesLines() || !Journaled(name, WriteJournalRecord(m_journal, name, record)))
        return JournalRefused();
    return operation(record);
}

template <class C, class Lines, class Fill>
HRESULT COleKavel::ListMethod(typename C::Interface** out, Lines lines, Fill fill)
{
    if (!out)
        return E_POINTER;
    lines();
    if (!Connected())
        return NotConnected();
    C* collection = NewCollection<C>();
    if (!collection)
    {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    fill(*collection);
    // The reference that New gave goes to the caller.
    *out = collection;
    return S_OK;
}

HRESULT COleKavel::DecimalText(BSTR* out, const Q9BCDII& value)
{
    if (!out)
        return E_POINTER;
    // The holder's query answers a zero when it fails (no memory): a figure
    // the host would take for the book's.
    if (m_holder.m_lastFailureTransient)
        return HolderFailed();
    return ThrowIfOutOfMemory(BCDToBSTR(out, &value));
}

template <class Read>
HRESULT COleKavel::SettingText(BSTR* out, Read read)
{
    if (!Connected())
        return NotConnected();
    double value = 0;
    if (!read(&value))
        return HolderFailed();
    return ThrowIfOutOfMemory(DoubleToBSTR(out, &value));
}

// ---- The methods, and the regular bodies, from the catalogue ----------------------------------

TQ4_OLE_KAVEL_CATALOGUE(TQ4_KAVEL_ROW_WRAPPER, )
TQ4_OLE_KAVEL_CATALOGUE(TQ4_KAVEL_ROW_BODY, )

// ---- Transactions ----------------------------------------------------------------------------

HRESULT COleKavel::BeginTransBody()
{
    KAVEL_METHOD(BeginTrans);
    KAVEL_TIMER();
    KAVEL_LINES();
    KAVEL_CHECK_CONNECTION();
    KAVEL_JOURNAL(WriteJournalMethod(m_journal, kavelName_));
    const bool begun = m_holder.BeginTrans();
    Operated(begun);
    if (begun)
        return S_OK;
    char text[64];
    std::snprintf(text, sizeof text, "Begin transaction failed with code: 0x%X", m_holder.m_lastErrorCode);
    // The table connection's own text repeats the failure without a reason:
    // the platform's description of the code says why (a transaction open
    // already, for 0x802C).
    std::string reason = HolderReason();
    if (reason == kBeginTransactionFailed)
    {
        const char* description = Q9ErrGetDescrStr(m_holder.m_lastErrorCode);
        reason = description ? description : "";
    }
    return ReportKavelError(KavelErrorText(text, reason).c_str());
}

// ---- GO figures ---------------------------------------------------------------------------

HRESULT COleKavel::GetGroupGOBody(BSTR* Value)
{
    KAVEL_METHOD(GetGroupGO);
    KAVEL_TIMER();
    KAVEL_LINES();
    KAVEL_CHECK_CONNECTION();
    // No group GO is kept: always the decimal zero.
    Q9BCDII zero;
    BCDInit26_2(zero);
    return DecimalText(Value, zero);
}

HRESULT COleKavel::GetClientIdBody(BSTR Code, LONGLONG* pVal)
{
    // Neither a thread line nor a parameter line.
    KAVEL_METHOD(GetClientId);
    KAVEL_TIMER();
    KAVEL_CHECK_CONNECTION();
    KAVEL_TEXT(Code);
    const int64_t id = m_holder.GetClientId(CodeText);
    if (!pVal)
        return E_POINTER;
    *pVal = id;
    return S_OK;
}

HRESULT COleKavel::GetClientId_AsStringBody(BSTR Code, BSTR* pVal)
{
    KAVEL_METHOD(GetClientId_AsString);
    KAVEL_TIMER();
    KAVEL_CHECK_CONNECTION();
    KAVEL_TEXT(Code);
    const int64_t id = m_holder.GetClientId(CodeText);
    return ThrowIfOutOfMemory(CharToBSTR(pVal, Int64Text(id).c_str()));
}

// ---- Server requests ---------------------------------------------------------------------

HRESULT COleKavel::GetInstrumentParametersBody()
{
    KAVEL_METHOD(GetInstrumentParameters);
    KAVEL_TIMER();
    KAVEL_LINES();
    KAVEL_CHECK_CONNECTION();
    KAVEL_JOURNAL(WriteJournalMethod(m_journal, kavelName_));
    const bool loaded = m_client.RequestInstruments(nullptr);
    Operated(loaded);
    if (!loaded)
        KAVEL_FAIL("Get instruments failed: " + m_client.m_lastError);
    return S_OK;
}

HRESULT COleKavel::GetInstrumentParametersExBody(DATE Datetime)
{
    KAVEL_METHOD(GetInstrumentParametersEx);
    KAVEL_TIMER();
    KAVEL_LINES();
    KAVEL_CHECK_CONNECTION();
    // A DATE without a date-time (out of range, NaN) is refused before it
    // is journaled or sent.
    CQ9DateTime at;
    if (!DateToQ9Time(Datetime, at))
        return E_INVALIDARG;
    KAVEL_JOURNAL(WriteJournalGetInstrumentParametersEx(m_journal, at));
    const bool loaded = m_client.RequestInstruments(&at);
    Operated(loaded);
    if (!loaded)
        KAVEL_FAIL("Get instruments failed: " + m_client.m_lastError);
    return S_OK;
}

HRESULT COleKavel::GetTradeInfoBody(BSTR* strXml)
{
    KAVEL_METHOD(GetTradeInfo);
    KAVEL_TIMER();
    KAVEL_LINES();
    KAVEL_CHECK_CONNECTION();
    std::string text;
    // E_FAIL, with the link's reason as error information.
    if (!m_client.RequestTradeInfo(text))
        return ReportKavelFailure(m_client.m_lastError.c_str());
    return ThrowIfOutOfMemory(CharToBSTR(strXml, text.c_str()));
}

HRESULT COleKavel::GetInstrumentChangesBody(DATE From, DATE To, IOleDateCol** pChangeDates)
{
    KAVEL_METHOD(GetInstrumentChanges);
    KAVEL_TIMER();
    if (!pChangeDates)
        return E_POINTER;
    KAVEL_LINES();
    KAVEL_CHECK_CONNECTION();
    // Dates without a date-time are refused before anything is sent.
    CQ9DateTime from;
    CQ9DateTime to;
    if (!DateToQ9Time(From, from) || !DateToQ9Time(To, to))
        return E_INVALIDARG;
    COleDateCol* collection = NewCollection<COleDateCol>();
    if (!collection)
    {
        *pChangeDates = nullptr;
        return E_OUTOFMEMORY;
    }
    auto dates = std::make_unique<std::vector<DATE>>();
    if (!m_client.RequestInstrumentChanges(from, to, *dates))
    {
        collection->Release();
        KAVEL_FAIL("Get instruments failed: " + m_client.m_lastError);
    }
    collection->SetDates(std::move(dates));
    *pChangeDates = collection;
    return S_OK;
}

// ---- Records with an operation of their own ----------------------------------------------

HRESULT COleKavel::InsertPartBody(IOlePart* pPart)
{
    KAVEL_METHOD(InsertPart);
    KAVEL_TIMER();
    return RecordMethod(
        kavelName_, pPart, &ReadPartFromCom, [](const SPartStruct& r) { KAVEL_LINES("Code[%s]", r.Code); },
        [this](SPartStruct& r) -> HRESULT {
            const bool inserted = m_holder.InsertPart(&r);
            Operated(inserted);
            if (inserted)
                return S_OK;
            // The holder's text says why ("Firm [F9] is absent.").
            KAVEL_FAIL(KavelErrorText("Insert new participant failed", HolderReason()));
        });
}

// A null out pointer is refused before anything is logged, journaled or
// done, as a null order is: an order stored without its number reaching the
// caller would be placed twice by a caller that sends it again. Nothing
// allocates once the holder has stored the order.
HRESULT COleKavel::InsertOrderBody(IOleOrder* pOrder, LONGLONG* pVal)
{
    KAVEL_METHOD(InsertOrder);
    KAVEL_TIMER();
    if (!pVal)
        return E_POINTER;
    return RecordMethod(
        kavelName_, pOrder, &ReadOrderFromCom, [](const SOrderStruct& r) { KAVEL_LINES("Instr[%s]", r.Instr); },
        [this, pVal](SOrderStruct& r) -> HRESULT {
            // The holder writes the order as stored, with its number, back.
            const bool inserted = m_holder.InsertOrder(&r);
            Operated(inserted);
            if (!inserted)
                return HolderFailed();
            *pVal = r.OrdNum;
            return S_OK;
        });
}

// The number's text takes its memory before anything else: once the order
// is stored, the text is written into it and its length set, without an
// allocation that could fail after the book changed.
HRESULT COleKavel::InsertOrder_AsStringBody(IOleOrder* pOrder, BSTR* pVal)
{
    KAVEL_METHOD(InsertOrder_AsString);
    KAVEL_TIMER();
    if (!pVal)
        return E_POINTER;
    // Freed unless it reaches the caller.
    CHeldText number(SysAllocStringLen(nullptr, kInt64TextChars));
    if (!number)
        throw std::bad_alloc();
    const HRESULT hr = RecordMethod(
        kavelName_, pOrder, &ReadOrderFromCom, [](const SOrderStruct& r) { KAVEL_LINES("Instr[%s]", r.Instr); },
        [this, &number](SOrderStruct& r) -> HRESULT {
            const bool inserted = m_holder.InsertOrder(&r);
            Operated(inserted);
            if (!inserted)
                return HolderFailed();
            Int64IntoBSTR(number.Get(), r.OrdNum);
            return S_OK;
        });
    if (hr == S_OK)
        *pVal = number.HandOn();
    return hr;
}

// ---- Participants' settings ------------------------------------------------------------

HRESULT COleKavel::GetFutDiscountBody(BSTR Client, LONG* pFlag)
{
    KAVEL_METHOD(GetFutDiscount);
    KAVEL_TIMER();
    KAVEL_TEXT(Client);
    KAVEL_LINES("Client[%s]", ClientText);
    KAVEL_CHECK_CONNECTION();
    if (!pFlag)
        return E_POINTER;
    // The flag is 1 or 0: the signed and the unsigned 32-bit view agree.
    return HolderResult(m_holder.GetFutDiscount(ClientText, reinterpret_cast<uint32_t*>(pFlag)));
}

HRESULT COleKavel::GetShortOptionMinimumChargeBody(BSTR BcCode, BSTR* pVal)
{
    KAVEL_METHOD(GetShortOptionMinimumCharge);
    // No timer and no log line.
    KAVEL_CHECK_CONNECTION();
    // A code that is too long or does not convert fails without asking the
    // holder.
    KAVEL_TEXT(BcCode);
    double value = 0;
    if (!m_holder.GetShortOptionMinimumCharge(BcCodeText, &value))
        return HolderFailed();
    return ThrowIfOutOfMemory(DoubleToBSTR(pVal, &value));
}

// ---- CSV export ----------------------------------------------------------------------------

HRESULT COleKavel::ExportToCSVBody(BSTR DestFolder, LONG* Result)
{
    KAVEL_METHOD(ExportToCSV);
    // No timer and no log line; the folder is checked before the connection.
    KAVEL_TEXT(DestFolder);
    KAVEL_CHECK_CONNECTION();
    const bool exported = m_holder.ExportToCSV(DestFolderText);
    if (!Result)
        return E_POINTER;
    *Result = exported ? 1 : 0;
    return S_OK;
}

// ---- List queries of their own --------------------------------------------------------------

HRESULT COleKavel::GetPointsBody(BSTR Firm, BSTR Client, BSTR InstrBF, IOlePointCol** pPoints)
{
    KAVEL_METHOD(GetPoints);
    KAVEL_TIMER();
    KAVEL_TEXT(InstrBF);
    KAVEL_TEXT(Firm);
    KAVEL_TEXT(Client);
    return ListMethod<COlePointCol>(
        pPoints, [&] { KAVEL_LINES("Instr[%s], Firm[%s], Client[%s]", InstrBFText, FirmText, ClientText); },
        [&](COlePointCol& c) {
            // The futures and the participants tell each point's spread
            // aspect and owner type.
            CListHolder* futures = m_holder.GetFutures();
            CListHolder* parts = m_holder.GetPartsByFirmClient(FirmText, ClientText);
            CListHolder* points = m_holder.GetPoints(FirmText, ClientText, InstrBFText);
            c.SetHolders(points, parts, futures);
        });
}

HRESULT COleKavel::GetPointsAllBody(IOlePointCol** pPoints)
{
    KAVEL_METHOD(GetPointsAll);
    KAVEL_TIMER();
    return ListMethod<COlePointCol>(
        pPoints, [] { KAVEL_LINES(); },
        [this](COlePointCol& c) {
            CListHolder* futures = m_holder.GetFutures();
            CListHolder* parts = m_holder.GetPartsAll();
            CListHolder* points = m_holder.GetPointsAll();
            c.SetHolders(points, parts, futures);
        });
}

HRESULT COleKavel::GetRisks_AsStringBody(BSTR Id, BYTE Type, IOleRiskCol** pRisks)
{
    KAVEL_METHOD(GetRisks_AsString);
    KAVEL_TIMER();
    // The lenient conversion has no effect but its buffer, so it may come
    // before the list frame's steps.
    KAVEL_TEXT(Id);
    return ListMethod<COleRiskCol>(
        pRisks, [] { KAVEL_LINES(); },
        [&](COleRiskCol& c) {
            // The owner id as the C library reads a decimal number: blanks,
            // a sign, digits; no digits give 0, a number out of range the
            // nearest limit.
            const int64_t owner = std::strtoll(IdText, nullptr, 10);
            c.SetHolder(m_holder.GetRisks(owner, Type));
        });
}

HRESULT COleKavel::GetEdgeGOsBody(IOleEdgeGOCol** pEdgeGOs)
{
    // No edge GO is kept: an empty collection, without a step of the frame.
    if (!pEdgeGOs)
        return E_POINTER;
    COleEdgeGOCol* collection = NewCollection<COleEdgeGOCol>();
    *pEdgeGOs = collection;
    return collection ? S_OK : E_OUTOFMEMORY;
}
