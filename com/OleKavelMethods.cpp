// The business methods of the main object: each runs the frame of
// com/OleKavel.h with the steps of its kind and one operation of the holder
// or of the server link.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/BCD.h"
#include "com/Journal.h"
#include "com/OleKavel.h"
#include "com/OleKavelFrame.h"
#include "com/RecordFillers.h"

namespace
{

// Collections refused for tests (FailCollectionsForTest).
int s_collectionFailures = 0;

// The 64-bit number as "%I64d" text.
std::string Int64Text(int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return text;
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
    WriteJournalRecord(m_journal, name, record);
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
    return BCDToBSTR(out, &value);
}

template <class Read>
HRESULT COleKavel::SettingText(BSTR* out, Read read)
{
    if (!Connected())
        return NotConnected();
    double value = 0;
    if (!read(&value))
        return HolderFailed();
    return DoubleToBSTR(out, &value);
}

// ---- Transactions and clearing ---------------------------------------------------

HRESULT COleKavel::BeginTrans()
{
    KAVEL_TIMER("BeginTrans");
    KAVEL_LINES("BeginTrans", "COleKavel::BeginTrans");
    KAVEL_CHECK_CONNECTION();
    WriteJournalMethod(m_journal, "BeginTrans");
    if (m_holder.BeginTrans())
        return S_OK;
    char text[64];
    std::snprintf(text, sizeof text, "Begin transaction failed with code: 0x%X", m_holder.m_lastErrorCode);
    return ReportKavelError(text);
}

HRESULT COleKavel::Commit()
{
    KAVEL_TIMER("Commit");
    KAVEL_LINES("Commit", "COleKavel::Commit");
    KAVEL_CHECK_CONNECTION();
    WriteJournalMethod(m_journal, "Commit");
    m_holder.Commit();
    return S_OK;
}

HRESULT COleKavel::Rollback()
{
    KAVEL_TIMER("Rollback");
    KAVEL_LINES("Rollback", "COleKavel::Rollback");
    KAVEL_CHECK_CONNECTION();
    WriteJournalMethod(m_journal, "Rollback");
    m_holder.Rollback();
    return S_OK;
}

HRESULT COleKavel::Clear(BSTR TblName)
{
    KAVEL_TIMER("Clear");
    char table[254];
    KAVEL_STRICT("Clear", TblName, table);
    KAVEL_LINES("Clear", "COleKavel::Clear: Table[%s]", table);
    KAVEL_CHECK_CONNECTION();
    WriteJournalClear(m_journal, table);
    m_holder.Clear(table, 0, 0);
    return S_OK;
}

// ---- Calculations ----------------------------------------------------------------------

HRESULT COleKavel::CalcGO(BSTR Code, BSTR Instr)
{
    KAVEL_TIMER("CalcGO");
    char code[254];
    char instr[254];
    KAVEL_STRICT("CalcGO", Code, code);
    KAVEL_STRICT("CalcGO", Instr, instr);
    KAVEL_LINES("CalcGO", "COleKavel::CalcGO: Instr[%s], Client[%s]", instr, code);
    KAVEL_CHECK_CONNECTION();
    WriteJournalCalcGO(m_journal, code, instr);
    return HolderResult(m_holder.CalcGO(code, instr));
}

HRESULT COleKavel::PreCalcBC(BSTR BcCode)
{
    KAVEL_TIMER("PreCalcBC");
    char code[26];
    KAVEL_STRICT("PreCalcBC", BcCode, code);
    KAVEL_LINES("PreCalcBC", "COleKavel::PreCalcBC: Instr[%s]", code);
    KAVEL_CHECK_CONNECTION();
    WriteJournalPreCalcBC(m_journal, code);
    return HolderResult(m_holder.PreCalcBC(code));
}

HRESULT COleKavel::CalcBC(BSTR BcCode)
{
    KAVEL_TIMER("CalcBC");
    char code[26];
    KAVEL_STRICT("CalcBC", BcCode, code);
    KAVEL_LINES("CalcBC", "COleKavel::CalcBC: Instr[%s]", code);
    KAVEL_CHECK_CONNECTION();
    WriteJournalCalcBC(m_journal, code);
    return HolderResult(m_holder.CalcBC(code));
}

HRESULT COleKavel::PreCalcBCAll()
{
    KAVEL_TIMER("PreCalcBCAll");
    KAVEL_LINES("PreCalcBCAll", "COleKavel::PreCalcBCAll");
    KAVEL_CHECK_CONNECTION();
    WriteJournalMethod(m_journal, "PreCalcBCAll");
    return HolderResult(m_holder.PreCalcBCAll());
}

HRESULT COleKavel::FastCalcBCAll()
{
    KAVEL_TIMER("FastCalcBCAll");
    KAVEL_LINES("FastCalcBCAll", "COleKavel::FastCalcBCAll");
    KAVEL_CHECK_CONNECTION();
    WriteJournalMethod(m_journal, "FastCalcBCAll");
    return HolderResult(m_holder.FastCalcBCAll());
}

HRESULT COleKavel::PreCalcBCAllLite()
{
    KAVEL_TIMER("PreCalcBCAllLite");
    KAVEL_LINES("PreCalcBCAllLite", "COleKavel::PreCalcBCAllLite");
    KAVEL_CHECK_CONNECTION();
    WriteJournalMethod(m_journal, "PreCalcBCAllLite");
    return HolderResult(m_holder.PreCalcBCAllLite());
}

HRESULT COleKavel::ClearPoints(BSTR Instr)
{
    KAVEL_TIMER("ClearPoints");
    char instr[26];
    ConvertLenient(Instr, instr, sizeof instr);
    KAVEL_LINES("ClearPoints", "COleKavel::ClearPoints: Instr[%s]", instr);
    KAVEL_CHECK_CONNECTION();
    WriteJournalClearPoints(m_journal, instr);
    return HolderResult(m_holder.ClearPoints(instr));
}

// ---- GO figures ---------------------------------------------------------------------------

HRESULT COleKavel::GetClientGO(BSTR* Value)
{
    KAVEL_TIMER("GetClientGO");
    KAVEL_NAME_LINE("GetClientGO");
    KAVEL_CHECK_CONNECTION();
    return DecimalText(Value, m_holder.GetClientGO());
}

HRESULT COleKavel::GetGroupGO(BSTR* Value)
{
    KAVEL_TIMER("GetGroupGO");
    KAVEL_LINES("GetGroupGO", "COleKavel::GetGroupGO");
    KAVEL_CHECK_CONNECTION();
    // No group GO is kept: always the decimal zero.
    Q9BCDII zero;
    BCDInit26_2(zero);
    return DecimalText(Value, zero);
}

HRESULT COleKavel::GetFirmGO(BSTR* Value)
{
    KAVEL_TIMER("GetFirmGO");
    KAVEL_LINES("GetFirmGO", "COleKavel::GetFirmGO");
    KAVEL_CHECK_CONNECTION();
    return DecimalText(Value, m_holder.GetFirmGO());
}

HRESULT COleKavel::GetClientGoSum(BSTR Client, BSTR* Value)
{
    KAVEL_TIMER("GetClientGoSum");
    KAVEL_NAME_LINE("GetClientGoSum");
    char client[8];
    ConvertLenient(Client, client, sizeof client);
    KAVEL_CHECK_CONNECTION();
    return DecimalText(Value, m_holder.GetGoSum(client));
}

HRESULT COleKavel::GetGroupGoSum(BSTR Client, BSTR* Value)
{
    // The same sum as GetClientGoSum, under a name of its own.
    KAVEL_TIMER("GetGroupGoSum");
    KAVEL_NAME_LINE("GetGroupGoSum");
    char client[8];
    ConvertLenient(Client, client, sizeof client);
    KAVEL_CHECK_CONNECTION();
    return DecimalText(Value, m_holder.GetGoSum(client));
}

HRESULT COleKavel::GetClientId(BSTR Code, LONGLONG* pVal)
{
    KAVEL_TIMER("GetClientId");
    KAVEL_CHECK_CONNECTION();
    char code[8];
    ConvertLenient(Code, code, sizeof code);
    const int64_t id = m_holder.GetClientId(code);
    if (!pVal)
        return E_POINTER;
    *pVal = id;
    return S_OK;
}

HRESULT COleKavel::GetClientId_AsString(BSTR Code, BSTR* pVal)
{
    KAVEL_TIMER("GetClientId_AsString");
    KAVEL_CHECK_CONNECTION();
    char code[8];
    ConvertLenient(Code, code, sizeof code);
    const int64_t id = m_holder.GetClientId(code);
    return CharToBSTR(pVal, Int64Text(id).c_str());
}

// ---- Server requests ---------------------------------------------------------------------

HRESULT COleKavel::GetInstrumentParameters()
{
    KAVEL_TIMER("GetInstrumentParameters");
    KAVEL_LINES("GetInstrumentParameters", "COleKavel::GetInstrumentParameters");
    KAVEL_CHECK_CONNECTION();
    WriteJournalMethod(m_journal, "GetInstrumentParameters");
    if (!m_client.RequestInstruments(nullptr))
        KAVEL_FAIL("GetInstrumentParameters", "Get instruments failed: " + m_client.m_lastError);
    return S_OK;
}

HRESULT COleKavel::GetInstrumentParametersEx(DATE Datetime)
{
    KAVEL_TIMER("GetInstrumentParametersEx");
    KAVEL_LINES("GetInstrumentParametersEx", "COleKavel::GetInstrumentParametersEx");
    KAVEL_CHECK_CONNECTION();
    // A DATE without a date-time (out of range, NaN) is refused before it
    // is journaled or sent.
    CQ9DateTime at;
    if (!DateToQ9Time(Datetime, at))
        return E_INVALIDARG;
    WriteJournalGetInstrumentParametersEx(m_journal, at);
    if (!m_client.RequestInstruments(&at))
        KAVEL_FAIL("GetInstrumentParametersEx", "Get instruments failed: " + m_client.m_lastError);
    return S_OK;
}

HRESULT COleKavel::GetTradeInfo(BSTR* strXml)
{
    KAVEL_TIMER("GetTradeInfo");
    KAVEL_LINES("GetTradeInfo", "COleKavel::GetTradeInfo");
    KAVEL_CHECK_CONNECTION();
    std::string text;
    // E_FAIL, with the link's reason as error information.
    if (!m_client.RequestTradeInfo(text))
        return ReportKavelFailure(m_client.m_lastError.c_str());
    return CharToBSTR(strXml, text.c_str());
}

HRESULT COleKavel::GetInstrumentChanges(DATE From, DATE To, IOleDateCol** pChangeDates)
{
    KAVEL_TIMER("GetInstrumentChanges");
    if (!pChangeDates)
        return E_POINTER;
    KAVEL_LINES("GetInstrumentChanges", "COleKavel::GetInstrumentChanges");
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
        KAVEL_FAIL("GetInstrumentChanges", "Get instruments failed: " + m_client.m_lastError);
    }
    collection->SetDates(std::move(dates));
    *pChangeDates = collection;
    return S_OK;
}

// ---- Record maintenance ---------------------------------------------------------------

HRESULT COleKavel::InsertBaseContract(IOleBaseContract* pBaseContract)
{
    KAVEL_TIMER("InsertBaseContract");
    return RecordMethod(
        "InsertBaseContract", pBaseContract, ReadBaseContractFromCom,
        [](const SBaseContractStruct& r) {
            KAVEL_LINES("InsertBaseContract", "COleKavel::InsertBaseContract: Instr[%s]", r.Code);
        },
        [this](SBaseContractStruct& r) { return HolderResult(m_holder.InsertBaseContract(&r)); });
}

HRESULT COleKavel::UpdateBaseContract(IOleBaseContract* pBaseContract)
{
    KAVEL_TIMER("UpdateBaseContract");
    return RecordMethod(
        "UpdateBaseContract", pBaseContract, ReadBaseContractFromCom,
        [](const SBaseContractStruct& r) {
            KAVEL_LINES("UpdateBaseContract", "COleKavel::UpdateBaseContract: Instr[%s]", r.Code);
        },
        [this](SBaseContractStruct& r) { return HolderResult(m_holder.UpdateBaseContract(&r)); });
}

HRESULT COleKavel::DeleteBaseContract(IOleBaseContract* pBaseContract)
{
    KAVEL_TIMER("DeleteBaseContract");
    return RecordMethod(
        "DeleteBaseContract", pBaseContract, ReadBaseContractFromCom,
        [](const SBaseContractStruct& r) {
            KAVEL_LINES("DeleteBaseContract", "COleKavel::DeleteBaseContract: Instr[%s]", r.Code);
        },
        [this](SBaseContractStruct& r) { return HolderResult(m_holder.DeleteBaseContract(&r)); });
}

HRESULT COleKavel::InsertFutures(IOleFutures* pFutures)
{
    KAVEL_TIMER("InsertFutures");
    return RecordMethod(
        "InsertFutures", pFutures, ReadFuturesFromCom,
        [](const SFuturesStruct& r) { KAVEL_LINES("InsertFutures", "COleKavel::InsertFutures: Instr[%s]", r.Code); },
        [this](SFuturesStruct& r) { return HolderResult(m_holder.InsertFutures(&r)); });
}

HRESULT COleKavel::UpdateFutures(IOleFutures* pFutures)
{
    KAVEL_TIMER("UpdateFutures");
    return RecordMethod(
        "UpdateFutures", pFutures, ReadFuturesFromCom,
        [](const SFuturesStruct& r) { KAVEL_LINES("UpdateFutures", "COleKavel::UpdateFutures: Instr[%s]", r.Code); },
        [this](SFuturesStruct& r) { return HolderResult(m_holder.UpdateFutures(&r)); });
}

HRESULT COleKavel::DeleteFutures(IOleFutures* pFutures)
{
    KAVEL_TIMER("DeleteFutures");
    return RecordMethod(
        "DeleteFutures", pFutures, ReadFuturesFromCom,
        [](const SFuturesStruct& r) { KAVEL_LINES("DeleteFutures", "COleKavel::DeleteFutures: Instr[%s]", r.Code); },
        [this](SFuturesStruct& r) { return HolderResult(m_holder.DeleteFutures(&r)); });
}

HRESULT COleKavel::InsertVirtFutures(IOleVirtFutures* pVirtFutures)
{
    KAVEL_TIMER("InsertVirtFutures");
    return RecordMethod(
        "InsertVirtFutures", pVirtFutures, ReadVirtFuturesFromCom,
        [](const SVirtFuturesStruct& r) {
            KAVEL_LINES("InsertVirtFutures", "COleKavel::InsertVirtFutures: Instr[%s]", r.Code);
        },
        [this](SVirtFuturesStruct& r) { return HolderResult(m_holder.InsertVirtFutures(&r)); });
}

HRESULT COleKavel::UpdateVirtFutures(IOleVirtFutures* pVirtFutures)
{
    KAVEL_TIMER("UpdateVirtFutures");
    return RecordMethod(
        "UpdateVirtFutures", pVirtFutures, ReadVirtFuturesFromCom,
        [](const SVirtFuturesStruct& r) {
            KAVEL_LINES("UpdateVirtFutures", "COleKavel::UpdateVirtFutures: Instr[%s]", r.Code);
        },
        [this](SVirtFuturesStruct& r) { return HolderResult(m_holder.UpdateVirtFutures(&r)); });
}

HRESULT COleKavel::DeleteVirtFutures(IOleVirtFutures* pVirtFutures)
{
    KAVEL_TIMER("DeleteVirtFutures");
    return RecordMethod(
        "DeleteVirtFutures", pVirtFutures, ReadVirtFuturesFromCom,
        [](const SVirtFuturesStruct& r) {
            KAVEL_LINES("DeleteVirtFutures", "COleKavel::DeleteVirtFutures: Instr[%s]", r.Code);
        },
        [this](SVirtFuturesStruct& r) { return HolderResult(m_holder.DeleteVirtFutures(&r)); });
}

HRESULT COleKavel::InsertOption(IOleOption* pOption)
{
    KAVEL_TIMER("InsertOption");
    return RecordMethod(
        "InsertOption", pOption, ReadOptionFromCom,
        [](const SOptionStruct& r) { KAVEL_LINES("InsertOption", "COleKavel::InsertOption: Instr[%s]", r.Code); },
        [this](SOptionStruct& r) { return HolderResult(m_holder.InsertOption(&r)); });
}

HRESULT COleKavel::UpdateOption(IOleOption* pOption)
{
    KAVEL_TIMER("UpdateOption");
    return RecordMethod(
        "UpdateOption", pOption, ReadOptionFromCom,
        [](const SOptionStruct& r) { KAVEL_LINES("UpdateOption", "COleKavel::UpdateOption: Instr[%s]", r.Code); },
        [this](SOptionStruct& r) { return HolderResult(m_holder.UpdateOption(&r)); });
}

HRESULT COleKavel::DeleteOption(IOleOption* pOption)
{
    KAVEL_TIMER("DeleteOption");
    return RecordMethod(
        "DeleteOption", pOption, ReadOptionFromCom,
        [](const SOptionStruct& r) { KAVEL_LINES("DeleteOption", "COleKavel::DeleteOption: Instr[%s]", r.Code); },
        [this](SOptionStruct& r) { return HolderResult(m_holder.DeleteOption(&r)); });
}

HRESULT COleKavel::InsertPart(IOlePart* pPart)
{
    KAVEL_TIMER("InsertPart");
    return RecordMethod(
        "InsertPart", pPart, ReadPartFromCom,
        [](const SPartStruct& r) { KAVEL_LINES("InsertPart", "COleKavel::InsertPart: Code[%s]", r.Code); },
        [this](SPartStruct& r) -> HRESULT {
            if (m_holder.InsertPart(&r))
                return S_OK;
            // The holder's own text is not part of the message.
            KAVEL_FAIL("InsertPart", "Insert new participant failed");
        });
}

HRESULT COleKavel::UpdatePart(IOlePart* pPart)
{
    KAVEL_TIMER("UpdatePart");
    return RecordMethod(
        "UpdatePart", pPart, ReadPartFromCom,
        [](const SPartStruct& r) { KAVEL_LINES("UpdatePart", "COleKavel::UpdatePart: Code[%s]", r.Code); },
        [this](SPartStruct& r) { return HolderResult(m_holder.UpdatePart(&r)); });
}

HRESULT COleKavel::DeletePart(IOlePart* pPart)
{
    KAVEL_TIMER("DeletePart");
    return RecordMethod(
        "DeletePart", pPart, ReadPartFromCom,
        [](const SPartStruct& r) { KAVEL_LINES("DeletePart", "COleKavel::DeletePart: Code[%s]", r.Code); },
        [this](SPartStruct& r) { return HolderResult(m_holder.DeletePart(&r)); });
}

HRESULT COleKavel::InsertOrder(IOleOrder* pOrder, LONGLONG* pVal)
{
    KAVEL_TIMER("InsertOrder");
    return RecordMethod(
        "InsertOrder", pOrder, ReadOrderFromCom,
        [](const SOrderStruct& r) { KAVEL_LINES("InsertOrder", "COleKavel::InsertOrder: Instr[%s]", r.Instr); },
        [this, pVal](SOrderStruct& r) -> HRESULT {
            // The holder writes the order as stored, with its number, back.
            if (!m_holder.InsertOrder(&r))
                return HolderFailed();
            if (!pVal)
                return E_POINTER;
            *pVal = r.OrdNum;
            return S_OK;
        });
}

HRESULT COleKavel::InsertOrder_AsString(IOleOrder* pOrder, BSTR* pVal)
{
    KAVEL_TIMER("InsertOrder_AsString");
    return RecordMethod(
        "InsertOrder_AsString", pOrder, ReadOrderFromCom,
        [](const SOrderStruct& r) {
            KAVEL_LINES("InsertOrder_AsString", "COleKavel::InsertOrder_AsString: Instr[%s]", r.Instr);
        },
        [this, pVal](SOrderStruct& r) -> HRESULT {
            if (!m_holder.InsertOrder(&r))
                return HolderFailed();
            return CharToBSTR(pVal, Int64Text(r.OrdNum).c_str());
        });
}

HRESULT COleKavel::UpdateOrder(IOleOrder* pOrder)
{
    KAVEL_TIMER("UpdateOrder");
    return RecordMethod(
        "UpdateOrder", pOrder, ReadOrderFromCom,
        [](const SOrderStruct& r) {
            const int64_t ordNum = r.OrdNum;
            KAVEL_LINES("UpdateOrder", "COleKavel::UpdateOrder: OrdNum[%" PRId64 "]", ordNum);
        },
        [this](SOrderStruct& r) { return HolderResult(m_holder.UpdateOrder(&r)); });
}

HRESULT COleKavel::DeleteOrder(IOleOrder* pOrder)
{
    KAVEL_TIMER("DeleteOrder");
    return RecordMethod(
        "DeleteOrder", pOrder, ReadOrderFromCom,
        [](const SOrderStruct& r) {
            const int64_t ordNum = r.OrdNum;
            KAVEL_LINES("DeleteOrder", "COleKavel::DeleteOrder: OrdNum[%" PRId64 "]", ordNum);
        },
        [this](SOrderStruct& r) { return HolderResult(m_holder.DeleteOrder(&r)); });
}

HRESULT COleKavel::InsertPosition(IOlePosition* pPosition)
{
    KAVEL_TIMER("InsertPosition");
    return RecordMethod(
        "InsertPosition", pPosition, ReadPositionFromCom,
        [](const SPositionStruct& r) {
            KAVEL_LINES("InsertPosition", "COleKavel::InsertPosition: Instr[%s], Client[%s]", r.Instr, r.Code);
        },
        [this](SPositionStruct& r) { return HolderResult(m_holder.InsertPosition(&r)); });
}

HRESULT COleKavel::UpdatePosition(IOlePosition* pPosition)
{
    KAVEL_TIMER("UpdatePosition");
    return RecordMethod(
        "UpdatePosition", pPosition, ReadPositionFromCom,
        [](const SPositionStruct& r) {
            KAVEL_LINES("UpdatePosition", "COleKavel::UpdatePosition: Instr[%s], Client[%s]", r.Instr, r.Code);
        },
        [this](SPositionStruct& r) { return HolderResult(m_holder.UpdatePosition(&r)); });
}

HRESULT COleKavel::DeletePosition(IOlePosition* pPosition)
{
    KAVEL_TIMER("DeletePosition");
    return RecordMethod(
        "DeletePosition", pPosition, ReadPositionFromCom,
        [](const SPositionStruct& r) {
            KAVEL_LINES("DeletePosition", "COleKavel::DeletePosition: Instr[%s], Client[%s]", r.Instr, r.Code);
        },
        [this](SPositionStruct& r) { return HolderResult(m_holder.DeletePosition(&r)); });
}

// ---- Participants' settings ------------------------------------------------------------

HRESULT COleKavel::SetFutDiscount(BSTR Client, LONG Flag)
{
    KAVEL_TIMER("SetFutDiscount");
    char client[64];
    ConvertLenient(Client, client, sizeof client);
    KAVEL_LINES("SetFutDiscount", "COleKavel::SetFutDiscount: Client[%s]", client);
    KAVEL_CHECK_CONNECTION();
    WriteJournalSetFutDiscount(m_journal, client, Flag);
    return HolderResult(m_holder.SetFutDiscount(client, Flag));
}

HRESULT COleKavel::GetFutDiscount(BSTR Client, LONG* pFlag)
{
    KAVEL_TIMER("GetFutDiscount");
    char client[64];
    ConvertLenient(Client, client, sizeof client);
    KAVEL_LINES("GetFutDiscount", "COleKavel::GetFutDiscount: Client[%s]", client);
    KAVEL_CHECK_CONNECTION();
    if (!pFlag)
        return E_POINTER;
    // The flag is 1 or 0: the signed and the unsigned 32-bit view agree.
    return HolderResult(m_holder.GetFutDiscount(client, reinterpret_cast<uint32_t*>(pFlag)));
}

// ---- Settings read back ------------------------------------------------------------------

HRESULT COleKavel::GetUSDRateRadius(BSTR* pVal)
{
    return SettingText(pVal, [this](double* value) { return m_holder.GetUSDRateRadius(value); });
}

HRESULT COleKavel::GetEdgeCoeff(BSTR* pVal)
{
    return SettingText(pVal, [this](double* value) { return m_holder.GetEdgeCoeff(value); });
}

HRESULT COleKavel::GetShortOptionMinimumCharge(BSTR BcCode, BSTR* pVal)
{
    if (!Connected())
        return NotConnected();
    // A code that is too long or does not convert fails without asking the
    // holder.
    char code[26];
    if (!ConvertStrict(BcCode, code, sizeof code))
        return E_FAIL;
    double value = 0;
    if (!m_holder.GetShortOptionMinimumCharge(code, &value))
        return HolderFailed();
    return DoubleToBSTR(pVal, &value);
}

// ---- CSV export ----------------------------------------------------------------------------

HRESULT COleKavel::ExportToCSV(BSTR DestFolder, LONG* Result)
{
    if (SysStringLen(DestFolder) >= 260)
        return E_FAIL;
    char folder[260];
    ConvertLenient(DestFolder, folder, sizeof folder);
    if (!Connected())
        return NotConnected();
    const bool exported = m_holder.ExportToCSV(folder);
    if (!Result)
        return E_POINTER;
    *Result = exported ? 1 : 0;
    return S_OK;
}

// ---- List queries ---------------------------------------------------------------------------

HRESULT COleKavel::GetBaseContracts(IOleBaseContractCol** pBaseContracts)
{
    KAVEL_TIMER("GetBaseContracts");
    return ListMethod<COleBaseContractCol>(
        pBaseContracts, [] { KAVEL_LINES("GetBaseContracts", "COleKavel::GetBaseContracts"); },
        [this](COleBaseContractCol& c) { c.SetHolder(m_holder.GetBaseContracts()); });
}

HRESULT COleKavel::GetFutures(IOleFuturesCol** pFuturess)
{
    KAVEL_TIMER("GetFutures");
    return ListMethod<COleFuturesCol>(
        pFuturess, [] { KAVEL_LINES("GetFutures", "COleKavel::GetFutures"); },
        [this](COleFuturesCol& c) { c.SetHolder(m_holder.GetFutures()); });
}

HRESULT COleKavel::GetVirtFutures(IOleVirtFuturesCol** pVirtFutures)
{
    KAVEL_TIMER("GetVirtFutures");
    return ListMethod<COleVirtFuturesCol>(
        pVirtFutures, [] { KAVEL_LINES("GetVirtFutures", "COleKavel::GetVirtFutures"); },
        [this](COleVirtFuturesCol& c) { c.SetHolder(m_holder.GetVirtFutures()); });
}

HRESULT COleKavel::GetOptions(IOleOptionCol** pOptions)
{
    KAVEL_TIMER("GetOptions");
    return ListMethod<COleOptionCol>(
        pOptions, [] { KAVEL_LINES("GetOptions", "COleKavel::GetOptions"); },
        [this](COleOptionCol& c) { c.SetHolder(m_holder.GetOptions()); });
}

HRESULT COleKavel::GetParts(BSTR Firm, IOlePartCol** pParts)
{
    KAVEL_TIMER("GetParts");
    char firm[8];
    ConvertLenient(Firm, firm, sizeof firm);
    return ListMethod<COlePartCol>(
        pParts, [&] { KAVEL_LINES("GetParts", "COleKavel::GetParts: Firm[%s]", firm); },
        [&](COlePartCol& c) { c.SetHolder(m_holder.GetParts(firm)); });
}

HRESULT COleKavel::GetPartsAll(IOlePartCol** pParts)
{
    KAVEL_TIMER("GetPartsAll");
    return ListMethod<COlePartCol>(
        pParts, [] { KAVEL_LINES("GetPartsAll", "COleKavel::GetPartsAll"); },
        [this](COlePartCol& c) { c.SetHolder(m_holder.GetPartsAll()); });
}

HRESULT COleKavel::GetOrders(BSTR Instr, BSTR Firm, BSTR Client, BYTE Dir, IOleOrderCol** pOrders)
{
    KAVEL_TIMER("GetOrders");
    char instr[26];
    char firm[8];
    char client[8];
    ConvertLenient(Instr, instr, sizeof instr);
    ConvertLenient(Firm, firm, sizeof firm);
    ConvertLenient(Client, client, sizeof client);
    return ListMethod<COleOrderCol>(
        pOrders,
        [&] {
            KAVEL_LINES("GetOrders", "COleKavel::GetOrders: Instr[%s], Firm[%s], Client[%s], Dir[%s]", instr, firm,
                        client, Dir == 1 ? "Buying" : "Selling");
        },
        [&](COleOrderCol& c) { c.SetHolder(m_holder.GetOrders(instr, firm, client, Dir)); });
}

HRESULT COleKavel::GetOrdersAll(IOleOrderCol** pOrders)
{
    KAVEL_TIMER("GetOrdersAll");
    return ListMethod<COleOrderCol>(
        pOrders, [] { KAVEL_LINES("GetOrdersAll", "COleKavel::GetOrdersAll"); },
        [this](COleOrderCol& c) { c.SetHolder(m_holder.GetOrdersAll()); });
}

HRESULT COleKavel::GetPositions(BSTR Firm, BSTR Client, BSTR InstrBF, IOlePositionCol** pPositions)
{
    KAVEL_TIMER("GetPositions");
    char instr[26];
    char firm[8];
    char client[8];
    ConvertLenient(InstrBF, instr, sizeof instr);
    ConvertLenient(Firm, firm, sizeof firm);
    ConvertLenient(Client, client, sizeof client);
    return ListMethod<COlePositionCol>(
        pPositions,
        [&] {
            KAVEL_LINES("GetPositions", "COleKavel::GetPositions: Instr[%s], Firm[%s], Client[%s]", instr, firm,
                        client);
        },
        [&](COlePositionCol& c) { c.SetHolder(m_holder.GetPositions(firm, client, instr)); });
}

HRESULT COleKavel::GetPositionsAll(IOlePositionCol** pPositions)
{
    KAVEL_TIMER("GetPositionsAll");
    return ListMethod<COlePositionCol>(
        pPositions, [] { KAVEL_LINES("GetPositionsAll", "COleKavel::GetPositionsAll"); },
        [this](COlePositionCol& c) { c.SetHolder(m_holder.GetPositionsAll()); });
}

HRESULT COleKavel::GetPoints(BSTR Firm, BSTR Client, BSTR InstrBF, IOlePointCol** pPoints)
{
    KAVEL_TIMER("GetPoints");
    char instr[26];
    char firm[8];
    char client[8];
    ConvertLenient(InstrBF, instr, sizeof instr);
    ConvertLenient(Firm, firm, sizeof firm);
    ConvertLenient(Client, client, sizeof client);
    return ListMethod<COlePointCol>(
        pPoints,
        [&] { KAVEL_LINES("GetPoints", "COleKavel::GetPoints: Instr[%s], Firm[%s], Client[%s]", instr, firm, client); },
        [&](COlePointCol& c) {
            // The futures and the participants tell each point's spread
            // aspect and owner type.
            CListHolder* futures = m_holder.GetFutures();
            CListHolder* parts = m_holder.GetPartsByFirmClient(firm, client);
            CListHolder* points = m_holder.GetPoints(firm, client, instr);
            c.SetHolders(points, parts, futures);
        });
}

HRESULT COleKavel::GetPointsAll(IOlePointCol** pPoints)
{
    KAVEL_TIMER("GetPointsAll");
    return ListMethod<COlePointCol>(
        pPoints, [] { KAVEL_LINES("GetPointsAll", "COleKavel::GetPointsAll"); },
        [this](COlePointCol& c) {
            CListHolder* futures = m_holder.GetFutures();
            CListHolder* parts = m_holder.GetPartsAll();
            CListHolder* points = m_holder.GetPointsAll();
            c.SetHolders(points, parts, futures);
        });
}

HRESULT COleKavel::GetClientGOs(BSTR Firm, BSTR Client, IOleClientGOCol** pClientGOs)
{
    KAVEL_TIMER("GetClientGOs");
    char firm[8];
    char client[8];
    ConvertLenient(Firm, firm, sizeof firm);
    ConvertLenient(Client, client, sizeof client);
    return ListMethod<COleClientGOCol>(
        pClientGOs, [&] { KAVEL_LINES("GetClientGOs", "COleKavel::GetClientGOs: Firm[%s], Client[%s]", firm, client); },
        [&](COleClientGOCol& c) { c.SetHolder(m_holder.GetPartGOs(firm, client)); });
}

HRESULT COleKavel::GetClientGOsAll(IOleClientGOCol** pClientGOs)
{
    KAVEL_TIMER("GetClientGOsAll");
    return ListMethod<COleClientGOCol>(
        pClientGOs, [] { KAVEL_LINES("GetClientGOsAll", "COleKavel::GetClientGOsAll"); },
        [this](COleClientGOCol& c) { c.SetHolder(m_holder.GetPartGOsAll()); });
}

HRESULT COleKavel::GetGroupGOs(BSTR Firm, BSTR Client, IOleGroupGOCol** pGroupGOs)
{
    // The participant-GO rows, as GetClientGOs gives them, in the group GO
    // collection.
    KAVEL_TIMER("GetGroupGOs");
    char firm[8];
    char client[8];
    ConvertLenient(Firm, firm, sizeof firm);
    ConvertLenient(Client, client, sizeof client);
    return ListMethod<COleGroupGOCol>(
        pGroupGOs, [&] { KAVEL_LINES("GetGroupGOs", "COleKavel::GetGroupGOs: Firm[%s], Client[%s]", firm, client); },
        [&](COleGroupGOCol& c) { c.SetHolder(m_holder.GetPartGOs(firm, client)); });
}

HRESULT COleKavel::GetGroupGOsAll(IOleGroupGOCol** pGroupGOs)
{
    KAVEL_TIMER("GetGroupGOsAll");
    return ListMethod<COleGroupGOCol>(
        pGroupGOs, [] { KAVEL_LINES("GetGroupGOsAll", "COleKavel::GetGroupGOsAll"); },
        [this](COleGroupGOCol& c) { c.SetHolder(m_holder.GetPartGOsAll()); });
}

HRESULT COleKavel::GetExtraRisks(BSTR Instr, BYTE Curve, IOleExtraRiskCol** pExtraRisks)
{
    KAVEL_TIMER("GetExtraRisks");
    char instr[26];
    ConvertLenient(Instr, instr, sizeof instr);
    return ListMethod<COleExtraRiskCol>(
        pExtraRisks,
        [&] { KAVEL_LINES("GetExtraRisks", "COleKavel::GetExtraRisks: Instr[%s], Curve[%d]", instr, Curve); },
        [&](COleExtraRiskCol& c) { c.SetHolder(m_holder.GetExtraRisks(instr, Curve)); });
}

HRESULT COleKavel::GetExtraRisksAll(IOleExtraRiskCol** pExtraRisks)
{
    KAVEL_TIMER("GetExtraRisksAll");
    return ListMethod<COleExtraRiskCol>(
        pExtraRisks, [] { KAVEL_LINES("GetExtraRisksAll", "COleKavel::GetExtraRisksAll"); },
        [this](COleExtraRiskCol& c) { c.SetHolder(m_holder.GetExtraRisksAll()); });
}

HRESULT COleKavel::GetRisks(LONGLONG Id, BYTE Type, IOleRiskCol** pRisks)
{
    KAVEL_TIMER("GetRisks");
    return ListMethod<COleRiskCol>(
        pRisks, [] { KAVEL_LINES("GetRisks", "COleKavel::GetRisks"); },
        [&](COleRiskCol& c) { c.SetHolder(m_holder.GetRisks(Id, Type)); });
}

HRESULT COleKavel::GetRisksAll(IOleRiskCol** pRisks)
{
    KAVEL_TIMER("GetRisksAll");
    return ListMethod<COleRiskCol>(
        pRisks, [] { KAVEL_LINES("GetRisksAll", "COleKavel::GetRisksAll"); },
        [this](COleRiskCol& c) { c.SetHolder(m_holder.GetRisksAll()); });
}

HRESULT COleKavel::GetRisks_AsString(BSTR Id, BYTE Type, IOleRiskCol** pRisks)
{
    KAVEL_TIMER("GetRisks_AsString");
    return ListMethod<COleRiskCol>(
        pRisks, [] { KAVEL_LINES("GetRisks_AsString", "COleKavel::GetRisks_AsString"); },
        [&](COleRiskCol& c) {
            // The owner id as the C library reads a decimal number: blanks,
            // a sign, digits; no digits give 0, a number out of range the
            // nearest limit.
            char text[64];
            ConvertLenient(Id, text, sizeof text);
            const int64_t owner = std::strtoll(text, nullptr, 10);
            c.SetHolder(m_holder.GetRisks(owner, Type));
        });
}

HRESULT COleKavel::GetEdgeGOs(IOleEdgeGOCol** pEdgeGOs)
{
    // No edge GO is kept: an empty collection, without a step of the frame.
    if (!pEdgeGOs)
        return E_POINTER;
    COleEdgeGOCol* collection = NewCollection<COleEdgeGOCol>();
    *pEdgeGOs = collection;
    return collection ? S_OK : E_OUTOFMEMORY;
}

// ---- Edge GOs: kept by nobody, their maintenance succeeds and does nothing ----------

HRESULT COleKavel::InsertEdgeGO(IOleEdgeGO*)
{
    return S_OK;
}

HRESULT COleKavel::UpdateEdgeGO(IOleEdgeGO*)
{
    return S_OK;
}

HRESULT COleKavel::DeleteEdgeGO(IOleEdgeGO*)
{
    return S_OK;
}

// ---- Not provided ---------------------------------------------------------------------------
//
// The points, client GOs, group GOs, extra risks and risks are the system's
// own results, never written by a caller; the settings are read from the
// base contracts.

HRESULT COleKavel::InsertPoint(IOlePoint*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdatePoint(IOlePoint*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeletePoint(IOlePoint*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertClientGO(IOleClientGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateClientGO(IOleClientGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteClientGO(IOleClientGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertGroupGO(IOleGroupGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateGroupGO(IOleGroupGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteGroupGO(IOleGroupGO*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertExtraRisk(IOleExtraRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateExtraRisk(IOleExtraRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteExtraRisk(IOleExtraRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::InsertRisk(IOleRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::UpdateRisk(IOleRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::DeleteRisk(IOleRisk*)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::ClearClientGOs(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::ClearGroupGOs(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::SetUSDRateRadius(BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::SetShortOptionMinimumCharge(BSTR, BSTR)
{
    return E_NOTIMPL;
}

HRESULT COleKavel::SetEdgeCoeff(BSTR)
{
    return E_NOTIMPL;
}
