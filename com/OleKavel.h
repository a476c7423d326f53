// COleKavel: the main object of the library and the entry of every request.
//
// A caller creates it, calls Init with an ini file, a user name and a
// password, drives the whole system through the dual interface IOleKavel and
// ends with DeInit. The object owns the dispatcher holder (through which
// every business operation runs), the server-link client and the stream of
// the call journal.
//
// Every method follows one frame, in this order, each method having the
// steps its kind needs:
//   1. its own OnlineTimer "COleKavel::<method>" measures the whole call;
//   2. text arguments are converted into fixed 8-bit buffers, value objects
//      read into a fresh record (a null value object: E_POINTER, nothing
//      else happens);
//   3. the thread line "COleKavel::<method> - ThreadId(%d)" and
//   4. the parameter line (the method's own format, or its name alone) go to
//      the program's own log at level 0;
//   5. the connection check: without a live, logged-in link the call ends
//      with DISP_E_EXCEPTION "Connection status is invalid now";
//   6. a state-changing method writes and flushes its journal line, so a
//      call that then fails is journaled too;
//   7. one operation of the holder or of the server link;
//   8. its result becomes the HRESULT: S_OK, E_FAIL for a failed operation
//      (the holder keeps its last error text and code, and that text, or
//      the link's for GetTradeInfo, is also left as error information),
//      DISP_E_EXCEPTION with error information for input, connection, Init,
//      BeginTrans, InsertPart and instrument-request failures, E_POINTER for
//      a null out pointer.
// Strict text conversions (Init, Clear, CalcGO, PreCalcBC, CalcBC) refuse a
// null or over-long text with "Wrong input parameters: " and the holder's
// last error text, before anything is logged. Lenient conversions (the
// filters of the queries and the other codes) take a null, unconvertible or
// over-long text as the empty text, so a cut code never names another
// client or instrument.
//
// The user name and the password of Init never reach a log line, a journal
// line or an error text.
//
// The object is apartment-threaded and takes no lock.
#pragma once

#include <cstdio>

#include "com/ClassIds.h"
#include "com/Collections.h"
#include "com/ComObject.h"
#include "com/Dispatch.h"
#include "com/ValueObjects.h"
#include "dispatcher/GoDispHolder.h"
#include "serverlink/GoMQClient.h"

// The 99 methods of IOleKavel in slot order (slots 7 to 105): name, DISPID,
// parameter list, parameter names.
#define TQ4_OLE_KAVEL_METHODS(M)                                                                                       \
    M(Init, 0x1, (BSTR IniFile, BSTR UserName, BSTR Password), "IniFile", "UserName", "Password")                      \
    M(DeInit, 0x2, ())                                                                                                 \
    M(BeginTrans, 0x3, ())                                                                                             \
    M(Commit, 0x4, ())                                                                                                 \
    M(Rollback, 0x5, ())                                                                                               \
    M(Clear, 0x6, (BSTR TblName), "TblName")                                                                           \
    M(CalcGO, 0x8, (BSTR Code, BSTR Instr), "Code", "Instr")                                                           \
    M(GetClientGO, 0x9, (BSTR * Value), "Value")                                                                       \
    M(GetGroupGO, 0xa, (BSTR * Value), "Value")                                                                        \
    M(GetFirmGO, 0xb, (BSTR * Value), "Value")                                                                         \
    M(GetClientId, 0xc, (BSTR Code, LONGLONG * pVal), "Code", "pVal")                                                  \
    M(GetClientId_AsString, 0xd, (BSTR Code, BSTR * pVal), "Code", "pVal")                                             \
    M(PreCalcBC, 0x11, (BSTR BcCode), "BcCode")                                                                        \
    M(CalcBC, 0x12, (BSTR BcCode), "BcCode")                                                                           \
    M(GetInstrumentParameters, 0x13, ())                                                                               \
    M(GetConnectionStatus, 0x14, (LONG * IsConnected), "IsConnected")                                                  \
    M(InsertBaseContract, 0x15, (IOleBaseContract * pBaseContract), "pBaseContract")                                   \
    M(UpdateBaseContract, 0x16, (IOleBaseContract * pBaseContract), "pBaseContract")                                   \
    M(DeleteBaseContract, 0x17, (IOleBaseContract * pBaseContract), "pBaseContract")                                   \
    M(GetBaseContracts, 0x18, (IOleBaseContractCol * *pBaseContracts), "pBaseContracts")                               \
    M(InsertFutures, 0x19, (IOleFutures * pFutures), "pFutures")                                                       \
    M(UpdateFutures, 0x1a, (IOleFutures * pFutures), "pFutures")                                                       \
    M(DeleteFutures, 0x1b, (IOleFutures * pFutures), "pFutures")                                                       \
    M(GetFutures, 0x1c, (IOleFuturesCol * *pFuturess), "pFuturess")                                                    \
    M(InsertVirtFutures, 0x1d, (IOleVirtFutures * pVirtFutures), "pVirtFutures")                                       \
    M(UpdateVirtFutures, 0x1e, (IOleVirtFutures * pVirtFutures), "pVirtFutures")                                       \
    M(DeleteVirtFutures, 0x1f, (IOleVirtFutures * pVirtFutures), "pVirtFutures")                                       \
    M(GetVirtFutures, 0x20, (IOleVirtFuturesCol * *pVirtFutures), "pVirtFutures")                                      \
    M(InsertOption, 0x21, (IOleOption * pOption), "pOption")                                                           \
    M(UpdateOption, 0x22, (IOleOption * pOption), "pOption")                                                           \
    M(DeleteOption, 0x23, (IOleOption * pOption), "pOption")                                                           \
    M(GetOptions, 0x24, (IOleOptionCol * *pOptions), "pOptions")                                                       \
    M(InsertPart, 0x25, (IOlePart * pPart), "pPart")                                                                   \
    M(UpdatePart, 0x26, (IOlePart * pPart), "pPart")                                                                   \
    M(DeletePart, 0x27, (IOlePart * pPart), "pPart")                                                                   \
    M(GetParts, 0x28, (BSTR Firm, IOlePartCol * *pParts), "Firm", "pParts")                                            \
    M(GetPartsAll, 0x29, (IOlePartCol * *pParts), "pParts")                                                            \
    M(InsertOrder, 0x2a, (IOleOrder * pOrder, LONGLONG * pVal), "pOrder", "pVal")                                      \
    M(UpdateOrder, 0x2b, (IOleOrder * pOrder), "pOrder")                                                               \
    M(DeleteOrder, 0x2c, (IOleOrder * pOrder), "pOrder")                                                               \
    M(GetOrders, 0x2d, (BSTR Instr, BSTR Firm, BSTR Client, BYTE Dir, IOleOrderCol * *pOrders), "Instr", "Firm",       \
      "Client", "Dir", "pOrders")                                                                                      \
    M(GetOrdersAll, 0x2e, (IOleOrderCol * *pOrders), "pOrders")                                                        \
    M(InsertPosition, 0x2f, (IOlePosition * pPosition), "pPosition")                                                   \
    M(UpdatePosition, 0x30, (IOlePosition * pPosition), "pPosition")                                                   \
    M(DeletePosition, 0x33, (IOlePosition * pPosition), "pPosition")                                                   \
    M(GetPositions, 0x34, (BSTR Firm, BSTR Client, BSTR InstrBF, IOlePositionCol * *pPositions), "Firm", "Client",     \
      "InstrBF", "pPositions")                                                                                         \
    M(GetPositionsAll, 0x35, (IOlePositionCol * *pPositions), "pPositions")                                            \
    M(InsertEdgeGO, 0x36, (IOleEdgeGO * pEdgeGO), "pEdgeGO")                                                           \
    M(UpdateEdgeGO, 0x37, (IOleEdgeGO * pEdgeGO), "pEdgeGO")                                                           \
    M(DeleteEdgeGO, 0x38, (IOleEdgeGO * pEdgeGO), "pEdgeGO")                                                           \
    M(GetEdgeGOs, 0x39, (IOleEdgeGOCol * *pEdgeGOs), "pEdgeGOs")                                                       \
    M(InsertPoint, 0x3a, (IOlePoint * pPoint), "pPoint")                                                               \
    M(UpdatePoint, 0x3b, (IOlePoint * pPoint), "pPoint")                                                               \
    M(DeletePoint, 0x3c, (IOlePoint * pPoint), "pPoint")                                                               \
    M(GetPoints, 0x3d, (BSTR Firm, BSTR Client, BSTR InstrBF, IOlePointCol * *pPoints), "Firm", "Client", "InstrBF",   \
      "pPoints")                                                                                                       \
    M(GetPointsAll, 0x3e, (IOlePointCol * *pPoints), "pPoints")                                                        \
    M(InsertClientGO, 0x3f, (IOleClientGO * pClientGO), "pClientGO")                                                   \
    M(UpdateClientGO, 0x40, (IOleClientGO * pClientGO), "pClientGO")                                                   \
    M(DeleteClientGO, 0x41, (IOleClientGO * pClientGO), "pClientGO")                                                   \
    M(GetClientGOs, 0x42, (BSTR Firm, BSTR Client, IOleClientGOCol * *pClientGOs), "Firm", "Client", "pClientGOs")     \
    M(GetClientGOsAll, 0x43, (IOleClientGOCol * *pClientGOs), "pClientGOs")                                            \
    M(InsertGroupGO, 0x44, (IOleGroupGO * pGroupGO), "pGroupGO")                                                       \
    M(UpdateGroupGO, 0x45, (IOleGroupGO * pGroupGO), "pGroupGO")                                                       \
    M(DeleteGroupGO, 0x46, (IOleGroupGO * pGroupGO), "pGroupGO")                                                       \
    M(GetGroupGOs, 0x47, (BSTR Firm, BSTR Client, IOleGroupGOCol * *pGroupGOs), "Firm", "Client", "pGroupGOs")         \
    M(GetGroupGOsAll, 0x48, (IOleGroupGOCol * *pGroupGOs), "pGroupGOs")                                                \
    M(InsertExtraRisk, 0x55, (IOleExtraRisk * pExtraRisk), "pExtraRisk")                                               \
    M(UpdateExtraRisk, 0x56, (IOleExtraRisk * pExtraRisk), "pExtraRisk")                                               \
    M(DeleteExtraRisk, 0x57, (IOleExtraRisk * pExtraRisk), "pExtraRisk")                                               \
    M(GetExtraRisks, 0x58, (BSTR Instr, BYTE Curve, IOleExtraRiskCol * *pExtraRisks), "Instr", "Curve", "pExtraRisks") \
    M(GetExtraRisksAll, 0x59, (IOleExtraRiskCol * *pExtraRisks), "pExtraRisks")                                        \
    M(InsertRisk, 0x5a, (IOleRisk * pRisk), "pRisk")                                                                   \
    M(UpdateRisk, 0x5b, (IOleRisk * pRisk), "pRisk")                                                                   \
    M(DeleteRisk, 0x5c, (IOleRisk * pRisk), "pRisk")                                                                   \
    M(GetRisks, 0x5d, (LONGLONG Id, BYTE Type, IOleRiskCol * *pRisks), "Id", "Type", "pRisks")                         \
    M(GetRisksAll, 0x5e, (IOleRiskCol * *pRisks), "pRisks")                                                            \
    M(GetRisks_AsString, 0x5f, (BSTR Id, BYTE Type, IOleRiskCol * *pRisks), "Id", "Type", "pRisks")                    \
    M(ClearPoints, 0x74, (BSTR Instr), "Instr")                                                                        \
    M(ClearClientGOs, 0x75, (BSTR Instr), "Instr")                                                                     \
    M(ClearGroupGOs, 0x76, (BSTR Instr), "Instr")                                                                      \
    M(GetInstrumentParametersEx, 0x77, (DATE Datetime), "Datetime")                                                    \
    M(GetTradeInfo, 0x78, (BSTR * strXml), "strXml")                                                                   \
    M(PreCalcBCAll, 0x79, ())                                                                                          \
    M(FastCalcBCAll, 0x7a, ())                                                                                         \
    M(SetFutDiscount, 0x7b, (BSTR Client, LONG Flag), "Client", "Flag")                                                \
    M(GetFutDiscount, 0x7c, (BSTR Client, LONG * pFlag), "Client", "pFlag")                                            \
    M(PreCalcBCAllLite, 0x7d, ())                                                                                      \
    M(InsertOrder_AsString, 0x7e, (IOleOrder * pOrder, BSTR * pVal), "pOrder", "pVal")                                 \
    M(Serialize, 0x7f, (BSTR sFile), "sFile")                                                                          \
    M(SetUSDRateRadius, 0x80, (BSTR newVal), "newVal")                                                                 \
    M(GetUSDRateRadius, 0x81, (BSTR * pVal), "pVal")                                                                   \
    M(SetShortOptionMinimumCharge, 0x82, (BSTR BcCode, BSTR newVal), "BcCode", "newVal")                               \
    M(GetShortOptionMinimumCharge, 0x83, (BSTR BcCode, BSTR * pVal), "BcCode", "pVal")                                 \
    M(SetEdgeCoeff, 0x84, (BSTR newVal), "newVal")                                                                     \
    M(GetEdgeCoeff, 0x85, (BSTR * pVal), "pVal")                                                                       \
    M(GetClientGoSum, 0x86, (BSTR Client, BSTR * Value), "Client", "Value")                                            \
    M(GetGroupGoSum, 0x87, (BSTR Client, BSTR * Value), "Client", "Value")                                             \
    M(ExportToCSV, 0x88, (BSTR DestFolder, LONG * Result), "DestFolder", "Result")                                     \
    M(GetInstrumentChanges, 0x89, (DATE From, DATE To, IOleDateCol * *pChangeDates), "From", "To", "pChangeDates")

#define TQ4_OLE_KAVEL_DECLARE(name, dispid, params, ...) STDMETHOD(name) params = 0;
#define TQ4_OLE_KAVEL_OVERRIDE(name, dispid, params, ...) STDMETHOD(name) params override;

// The main interface: dual, derived from IDispatch.
struct IOleKavel : public IDispatch
{
    TQ4_DISPATCH_INTERFACE(IOleKavel, false)
    TQ4_OLE_KAVEL_METHODS(TQ4_OLE_KAVEL_DECLARE)

protected:
    ~IOleKavel() = default;
};

class COleKavel final : public TComObject<COleKavel, IOleKavel>
{
public:
    // No dispatcher, no connection, no journal.
    COleKavel();

    // The 99 methods; Init, DeInit and GetConnectionStatus are the object's
    // life, the others the frame above.
    TQ4_OLE_KAVEL_METHODS(TQ4_OLE_KAVEL_OVERRIDE)

    // The member table of IOleKavel: names, DISPIDs and parameter types of
    // the 99 methods in slot order, the dispatch metadata of the interface.
    static const SDispInterface& GetDispInterface();

    // ---- Members, in this order -----------------------------------------------

    CGoDispHolder m_holder;
    CGoMQClient m_client;
    // The journal stream; null when no journal is open.
    FILE* m_journal;

    // ---- Test support -----------------------------------------------------------

    // The next n collections that methods of any main object create are
    // refused, as when memory runs out.
    static void FailCollectionsForTest(int n);

private:
    // Closes the journal when one is open.
    ~COleKavel() override;

    // The connection check: 1 from the link, or the connection error.
    bool Connected();
    static HRESULT NotConnected();

    // Step 8 for a holder operation: S_OK when it succeeded, else
    // HolderFailed().
    HRESULT HolderResult(bool succeeded);
    // E_FAIL after a failed holder operation, with the holder's last error
    // text as the calling thread's error information, so that the reason
    // reaches the caller and not only the log.
    HRESULT HolderFailed();

    // The collections the methods return; null when one cannot be made.
    template <class C>
    static C* NewCollection();

    // The frame of the record methods: E_POINTER for a null object; a fresh
    // record filled from it; the log lines; the connection check; the journal
    // line under the method's name; the operation, which gives the HRESULT.
    template <class Record, class I, class Lines, class Operation>
    HRESULT RecordMethod(const char* name, I* object, void (*filler)(I*, Record&), Lines lines, Operation operation);
    // The frame of the list queries: E_POINTER for a null out pointer; the
    // log lines; the connection check; a new collection (E_OUTOFMEMORY and a
    // null out value when it cannot be made) that fill gives its lists;
    // S_OK whatever the query gave.
    template <class C, class Lines, class Fill>
    HRESULT ListMethod(typename C::Interface** out, Lines lines, Fill fill);
    // The frame of the methods that return a decimal as text (a null out
    // pointer: E_POINTER; a decimal the platform cannot format: E_FAIL).
    static HRESULT DecimalText(BSTR* out, const Q9BCDII& value);
    // The frame of the setting reads: the connection check, the holder's
    // read, the double as "%.17g" text.
    template <class Read>
    HRESULT SettingText(BSTR* out, Read read);
};
