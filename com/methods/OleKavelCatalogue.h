// The catalogue of the main interface IOleKavel: one row per method, in slot
// order (slots 7 to 105). Everything the library states about a method is
// generated from its row (com/methods/Generate.h): the interface's
// declarations and dispatch metadata, the regular bodies, the journal
// writers and the replay's table.
//
// A row is
//   X(A, kind, Name, dispid, (parameters), (journal), kind's fields...)
// where A is handed through to X unchanged.
//
// Parameters: (type, name) each, in order; a text that the body converts
// into an 8-bit buffer is (BSTR, name, rule, width):
//   rule   strict   a null text, or one that does not fit its buffer, is the
//                   input error "Wrong input parameters: ...", with why
//                   ("Code is null"), before anything is logged;
//          lenient  a null, unconvertible or over-long text is the empty text;
//          quiet    a null text, or one that does not fit its buffer, is
//                   E_FAIL with why as error information, without a log
//                   line;
//          bounded  an over-long text is E_FAIL with why as error
//                   information, without a log line; a null or
//                   unconvertible text is the empty text;
//   width  field(Table, Field)  the width of that field of the table
//                               catalogue (storage/tables), where the value
//                               is one;
//          chars(n)             n characters, n one of the widths below,
//                               where it is none.
// The buffer of parameter Name is NameText. The generated bodies convert
// their texts first; a hand-written body converts each where its own order
// wants it, with KAVEL_TEXT(Name) (com/OleKavelFrame.h), which takes the
// width and the rule from the row.
//
// Journal: the line a call writes before its operation, which the replay
// reads back (com/Journal.h):
//   (none)                       no line;
//   (name)                       "[Name]";
//   (record, Object)             "[Name]=" and the record of value object
//                                COle<Object>, every field of its table;
//   (values, (label, kind, value)...)
//                                "[Name]=label:value;..." with the labels of
//                                journal_label (com/Journal.h); kind: text(n)
//                                (the replay reads at most n characters),
//                                i32, double or date; value: what the body
//                                writes;
//   (record_own, Object), (values_own, ...)
//                                the same lines, replayed by a function of
//                                the replay's own (Replay<Name>).
// A method that is not provided still has its journal form when the replay
// knows its line; the labels of its values are then only counted.
//
// Kinds and their fields (com/OleKavel.h describes the frame):
//   own           a hand-written body; no fields;
//   record        (log): the record frame over the record of the journal's
//                 value object; the operation is the holder's own Name;
//   list          Collection, (log), holder query: the list frame; the new
//                 collection takes the query's list;
//   plain, strict, lenient
//                 (log), result, holder operation: the frame of a call
//                 without texts, with strict and with lenient texts; result
//                 holder (the operation's success gives S_OK, its failure
//                 E_FAIL) or done (S_OK whatever the operation did);
//   decimal       lines, holder query: the decimal the query gives, as text;
//                 lines: lines (the thread line and the name) or name_line
//                 (the name alone, before the texts are converted);
//   setting       no fields: the holder's Name read as "%.17g" text;
//   not_provided  no fields: E_NOTIMPL, nothing else (the points, client GOs,
//                 group GOs, extra risks and risks are the system's own
//                 results, never written by a caller; the settings are read
//                 from the base contracts);
//   no_op         no fields: S_OK, nothing else (edge GOs are kept by nobody:
//                 their maintenance succeeds and does nothing).
// (log) is the parameter line without the method's name: ("fmt", args...),
// or () for the name alone.
#pragma once

#include <cstddef>

// The widths of the texts that no table field gives, in characters (the
// buffer has one byte more).
// A path or a login text: the ini file, user name and password of Init, the
// folder of ExportToCSV.
inline constexpr size_t kKavelPathChars = 259;
// A table name (Clear), the client and instrument codes of CalcGO.
inline constexpr size_t kKavelNameChars = 253;
// The client code of the futures discount (SetFutDiscount, GetFutDiscount).
inline constexpr size_t kKavelDiscountClientChars = 63;
// A 64-bit number as decimal text (the owner id of GetRisks_AsString).
inline constexpr size_t kKavelNumberChars = 63;

// clang-format off
#define TQ4_OLE_KAVEL_CATALOGUE(X, A) \
    X(A, own, Init, 0x1, ((BSTR, IniFile, strict, chars(kKavelPathChars)), \
      (BSTR, UserName, strict, chars(kKavelPathChars)), (BSTR, Password, strict, chars(kKavelPathChars))), (none)) \
    X(A, own, DeInit, 0x2, (), (none)) \
    X(A, own, BeginTrans, 0x3, (), (name)) \
    X(A, plain, Commit, 0x4, (), (name), (), done, Commit()) \
    X(A, plain, Rollback, 0x5, (), (name), (), done, Rollback()) \
    X(A, strict, Clear, 0x6, ((BSTR, TblName, strict, chars(kKavelNameChars))), \
      (values, (TblName, text(255), TblNameText)), ("Table[%s]", TblNameText), done, Clear(TblNameText, 0, 0)) \
    X(A, strict, CalcGO, 0x8, \
      ((BSTR, Code, strict, chars(kKavelNameChars)), (BSTR, Instr, strict, chars(kKavelNameChars))), \
      (values, (code, text(255), CodeText), (instr, text(255), InstrText)), \
      ("Instr[%s], Client[%s]", InstrText, CodeText), holder, CalcGO(CodeText, InstrText)) \
    X(A, decimal, GetClientGO, 0x9, ((BSTR*, Value)), (none), name_line, GetClientGO()) \
    X(A, own, GetGroupGO, 0xa, ((BSTR*, Value)), (none)) \
    X(A, decimal, GetFirmGO, 0xb, ((BSTR*, Value)), (none), lines, GetFirmGO()) \
    X(A, own, GetClientId, 0xc, ((BSTR, Code, lenient, field(Part, Code)), (LONGLONG*, pVal)), (none)) \
    X(A, own, GetClientId_AsString, 0xd, ((BSTR, Code, lenient, field(Part, Code)), (BSTR*, pVal)), (none)) \
    X(A, strict, PreCalcBC, 0x11, ((BSTR, BcCode, strict, field(BaseContract, Code))), \
      (values, (bc_code, text(31), BcCodeText)), ("Instr[%s]", BcCodeText), holder, PreCalcBC(BcCodeText)) \
    X(A, strict, CalcBC, 0x12, ((BSTR, BcCode, strict, field(BaseContract, Code))), \
      (values, (bc_code, text(31), BcCodeText)), ("Instr[%s]", BcCodeText), holder, CalcBC(BcCodeText)) \
    X(A, own, GetInstrumentParameters, 0x13, (), (name)) \
    X(A, own, GetConnectionStatus, 0x14, ((LONG*, IsConnected)), (none)) \
    X(A, record, InsertBaseContract, 0x15, ((IOleBaseContract*, pBaseContract)), (record, BaseContract), ("Instr[%s]", r.Code)) \
    X(A, record, UpdateBaseContract, 0x16, ((IOleBaseContract*, pBaseContract)), (record, BaseContract), ("Instr[%s]", r.Code)) \
    X(A, record, DeleteBaseContract, 0x17, ((IOleBaseContract*, pBaseContract)), (record, BaseContract), ("Instr[%s]", r.Code)) \
    X(A, list, GetBaseContracts, 0x18, ((IOleBaseContractCol**, pBaseContracts)), (none), COleBaseContractCol, (), GetBaseContracts()) \
    X(A, record, InsertFutures, 0x19, ((IOleFutures*, pFutures)), (record, Futures), ("Instr[%s]", r.Code)) \
    X(A, record, UpdateFutures, 0x1a, ((IOleFutures*, pFutures)), (record, Futures), ("Instr[%s]", r.Code)) \
    X(A, record, DeleteFutures, 0x1b, ((IOleFutures*, pFutures)), (record, Futures), ("Instr[%s]", r.Code)) \
    X(A, list, GetFutures, 0x1c, ((IOleFuturesCol**, pFuturess)), (none), COleFuturesCol, (), GetFutures()) \
    X(A, record, InsertVirtFutures, 0x1d, ((IOleVirtFutures*, pVirtFutures)), (record, VirtFutures), ("Instr[%s]", r.Code)) \
    X(A, record, UpdateVirtFutures, 0x1e, ((IOleVirtFutures*, pVirtFutures)), (record, VirtFutures), ("Instr[%s]", r.Code)) \
    X(A, record, DeleteVirtFutures, 0x1f, ((IOleVirtFutures*, pVirtFutures)), (record, VirtFutures), ("Instr[%s]", r.Code)) \
    X(A, list, GetVirtFutures, 0x20, ((IOleVirtFuturesCol**, pVirtFutures)), (none), COleVirtFuturesCol, (), GetVirtFutures()) \
    X(A, record, InsertOption, 0x21, ((IOleOption*, pOption)), (record, Option), ("Instr[%s]", r.Code)) \
    X(A, record, UpdateOption, 0x22, ((IOleOption*, pOption)), (record, Option), ("Instr[%s]", r.Code)) \
    X(A, record, DeleteOption, 0x23, ((IOleOption*, pOption)), (record, Option), ("Instr[%s]", r.Code)) \
    X(A, list, GetOptions, 0x24, ((IOleOptionCol**, pOptions)), (none), COleOptionCol, (), GetOptions()) \
    X(A, own, InsertPart, 0x25, ((IOlePart*, pPart)), (record, Part)) \
    X(A, record, UpdatePart, 0x26, ((IOlePart*, pPart)), (record, Part), ("Code[%s]", r.Code)) \
    X(A, record, DeletePart, 0x27, ((IOlePart*, pPart)), (record, Part), ("Code[%s]", r.Code)) \
    X(A, list, GetParts, 0x28, ((BSTR, Firm, lenient, field(Part, Firm)), (IOlePartCol**, pParts)), (none), COlePartCol, \
      ("Firm[%s]", FirmText), GetParts(FirmText)) \
    X(A, list, GetPartsAll, 0x29, ((IOlePartCol**, pParts)), (none), COlePartCol, (), GetPartsAll()) \
    X(A, own, InsertOrder, 0x2a, ((IOleOrder*, pOrder), (LONGLONG*, pVal)), (record_own, Order)) \
    X(A, record, UpdateOrder, 0x2b, ((IOleOrder*, pOrder)), (record, Order), ("OrdNum[%" PRId64 "]", static_cast<int64_t>(r.OrdNum))) \
    X(A, record, DeleteOrder, 0x2c, ((IOleOrder*, pOrder)), (record, Order), ("OrdNum[%" PRId64 "]", static_cast<int64_t>(r.OrdNum))) \
    X(A, list, GetOrders, 0x2d, ((BSTR, Instr, lenient, field(Order, Instr)), (BSTR, Firm, lenient, field(Order, Firm)), \
      (BSTR, Client, lenient, field(Order, Client)), (BYTE, Dir), (IOleOrderCol**, pOrders)), (none), COleOrderCol, \
      ("Instr[%s], Firm[%s], Client[%s], Dir[%s]", InstrText, FirmText, ClientText, Dir == 1 ? "Buying" : "Selling"), \
      GetOrders(InstrText, FirmText, ClientText, Dir)) \
    X(A, list, GetOrdersAll, 0x2e, ((IOleOrderCol**, pOrders)), (none), COleOrderCol, (), GetOrdersAll()) \
    X(A, record, InsertPosition, 0x2f, ((IOlePosition*, pPosition)), (record, Position), ("Instr[%s], Client[%s]", r.Instr, r.Code)) \
    X(A, record, UpdatePosition, 0x30, ((IOlePosition*, pPosition)), (record, Position), ("Instr[%s], Client[%s]", r.Instr, r.Code)) \
    X(A, record, DeletePosition, 0x33, ((IOlePosition*, pPosition)), (record, Position), ("Instr[%s], Client[%s]", r.Instr, r.Code)) \
    X(A, list, GetPositions, 0x34, ((BSTR, Firm, lenient, field(Part, Firm)), (BSTR, Client, lenient, field(Position, Code)), \
      (BSTR, InstrBF, lenient, field(Position, Instr)), (IOlePositionCol**, pPositions)), (none), COlePositionCol, \
      ("Instr[%s], Firm[%s], Client[%s]", InstrBFText, FirmText, ClientText), GetPositions(FirmText, ClientText, InstrBFText)) \
    X(A, list, GetPositionsAll, 0x35, ((IOlePositionCol**, pPositions)), (none), COlePositionCol, (), GetPositionsAll()) \
    X(A, no_op, InsertEdgeGO, 0x36, ((IOleEdgeGO*, pEdgeGO)), (none)) \
    X(A, no_op, UpdateEdgeGO, 0x37, ((IOleEdgeGO*, pEdgeGO)), (none)) \
    X(A, no_op, DeleteEdgeGO, 0x38, ((IOleEdgeGO*, pEdgeGO)), (none)) \
    X(A, own, GetEdgeGOs, 0x39, ((IOleEdgeGOCol**, pEdgeGOs)), (none)) \
    X(A, not_provided, InsertPoint, 0x3a, ((IOlePoint*, pPoint)), (record, Point)) \
    X(A, not_provided, UpdatePoint, 0x3b, ((IOlePoint*, pPoint)), (record, Point)) \
    X(A, not_provided, DeletePoint, 0x3c, ((IOlePoint*, pPoint)), (record, Point)) \
    X(A, own, GetPoints, 0x3d, ((BSTR, Firm, lenient, field(Part, Firm)), (BSTR, Client, lenient, field(Part, Code)), \
      (BSTR, InstrBF, lenient, field(Position, Instr)), (IOlePointCol**, pPoints)), (none)) \
    X(A, own, GetPointsAll, 0x3e, ((IOlePointCol**, pPoints)), (none)) \
    X(A, not_provided, InsertClientGO, 0x3f, ((IOleClientGO*, pClientGO)), (record, ClientGO)) \
    X(A, not_provided, UpdateClientGO, 0x40, ((IOleClientGO*, pClientGO)), (record, ClientGO)) \
    X(A, not_provided, DeleteClientGO, 0x41, ((IOleClientGO*, pClientGO)), (record, ClientGO)) \
    X(A, list, GetClientGOs, 0x42, ((BSTR, Firm, lenient, field(Part, Firm)), (BSTR, Client, lenient, field(Part, Code)), \
      (IOleClientGOCol**, pClientGOs)), (none), COleClientGOCol, ("Firm[%s], Client[%s]", FirmText, ClientText), \
      GetPartGOs(FirmText, ClientText)) \
    X(A, list, GetClientGOsAll, 0x43, ((IOleClientGOCol**, pClientGOs)), (none), COleClientGOCol, (), GetPartGOsAll()) \
    X(A, not_provided, InsertGroupGO, 0x44, ((IOleGroupGO*, pGroupGO)), (record, GroupGO)) \
    X(A, not_provided, UpdateGroupGO, 0x45, ((IOleGroupGO*, pGroupGO)), (record, GroupGO)) \
    X(A, not_provided, DeleteGroupGO, 0x46, ((IOleGroupGO*, pGroupGO)), (record, GroupGO)) \
    /* The participant-GO rows, as GetClientGOs gives them, in the group GO collection. */ \
    X(A, list, GetGroupGOs, 0x47, ((BSTR, Firm, lenient, field(Part, Firm)), (BSTR, Client, lenient, field(Part, Code)), \
      (IOleGroupGOCol**, pGroupGOs)), (none), COleGroupGOCol, ("Firm[%s], Client[%s]", FirmText, ClientText), \
      GetPartGOs(FirmText, ClientText)) \
    X(A, list, GetGroupGOsAll, 0x48, ((IOleGroupGOCol**, pGroupGOs)), (none), COleGroupGOCol, (), GetPartGOsAll()) \
    X(A, not_provided, InsertExtraRisk, 0x55, ((IOleExtraRisk*, pExtraRisk)), (record, ExtraRisk)) \
    X(A, not_provided, UpdateExtraRisk, 0x56, ((IOleExtraRisk*, pExtraRisk)), (record, ExtraRisk)) \
    X(A, not_provided, DeleteExtraRisk, 0x57, ((IOleExtraRisk*, pExtraRisk)), (record, ExtraRisk)) \
    X(A, list, GetExtraRisks, 0x58, ((BSTR, Instr, lenient, field(OptionRisk, Code)), (BYTE, Curve), \
      (IOleExtraRiskCol**, pExtraRisks)), (none), COleExtraRiskCol, ("Instr[%s], Curve[%d]", InstrText, Curve), \
      GetExtraRisks(InstrText, Curve)) \
    X(A, list, GetExtraRisksAll, 0x59, ((IOleExtraRiskCol**, pExtraRisks)), (none), COleExtraRiskCol, (), GetExtraRisksAll()) \
    X(A, not_provided, InsertRisk, 0x5a, ((IOleRisk*, pRisk)), (record, Risk)) \
    X(A, not_provided, UpdateRisk, 0x5b, ((IOleRisk*, pRisk)), (record, Risk)) \
    X(A, not_provided, DeleteRisk, 0x5c, ((IOleRisk*, pRisk)), (record, Risk)) \
    X(A, list, GetRisks, 0x5d, ((LONGLONG, Id), (BYTE, Type), (IOleRiskCol**, pRisks)), (none), COleRiskCol, (), GetRisks(Id, Type)) \
    X(A, list, GetRisksAll, 0x5e, ((IOleRiskCol**, pRisks)), (none), COleRiskCol, (), GetRisksAll()) \
    X(A, own, GetRisks_AsString, 0x5f, \
      ((BSTR, Id, lenient, chars(kKavelNumberChars)), (BYTE, Type), (IOleRiskCol**, pRisks)), (none)) \
    X(A, lenient, ClearPoints, 0x74, ((BSTR, Instr, lenient, field(PartRisk, Instr))), \
      (values, (Instr, text(255), InstrText)), ("Instr[%s]", InstrText), holder, ClearPoints(InstrText)) \
    X(A, not_provided, ClearClientGOs, 0x75, ((BSTR, Instr)), (values, (Instr, text(255), _))) \
    X(A, not_provided, ClearGroupGOs, 0x76, ((BSTR, Instr)), (values, (Instr, text(255), _))) \
    X(A, own, GetInstrumentParametersEx, 0x77, ((DATE, Datetime)), (values_own, (Datetime, date, at))) \
    X(A, own, GetTradeInfo, 0x78, ((BSTR*, strXml)), (none)) \
    X(A, plain, PreCalcBCAll, 0x79, (), (name), (), holder, PreCalcBCAll()) \
    X(A, plain, FastCalcBCAll, 0x7a, (), (name), (), holder, FastCalcBCAll()) \
    X(A, lenient, SetFutDiscount, 0x7b, ((BSTR, Client, lenient, chars(kKavelDiscountClientChars)), (LONG, Flag)), \
      (values, (client, text(63), ClientText), (Flag, i32, Flag)), ("Client[%s]", ClientText), holder, \
      SetFutDiscount(ClientText, Flag)) \
    X(A, own, GetFutDiscount, 0x7c, ((BSTR, Client, lenient, chars(kKavelDiscountClientChars)), (LONG*, pFlag)), \
      (none)) \
    X(A, plain, PreCalcBCAllLite, 0x7d, (), (name), (), holder, PreCalcBCAllLite()) \
    X(A, own, InsertOrder_AsString, 0x7e, ((IOleOrder*, pOrder), (BSTR*, pVal)), (record_own, Order)) \
    X(A, own, Serialize, 0x7f, ((BSTR, sFile)), (none)) \
    X(A, not_provided, SetUSDRateRadius, 0x80, ((BSTR, newVal)), (values, (USDRateRadius, double, _))) \
    X(A, setting, GetUSDRateRadius, 0x81, ((BSTR*, pVal)), (none)) \
    X(A, not_provided, SetShortOptionMinimumCharge, 0x82, ((BSTR, BcCode), (BSTR, newVal)), \
      (values, (BcCode, text(31), _), (ShortOptionMinimumCharge, double, _))) \
    X(A, own, GetShortOptionMinimumCharge, 0x83, ((BSTR, BcCode, quiet, field(BaseContract, Code)), (BSTR*, pVal)), \
      (none)) \
    X(A, not_provided, SetEdgeCoeff, 0x84, ((BSTR, newVal)), (values, (EdgeCoeff, double, _))) \
    X(A, setting, GetEdgeCoeff, 0x85, ((BSTR*, pVal)), (none)) \
    X(A, decimal, GetClientGoSum, 0x86, ((BSTR, Client, lenient, field(Part, Code)), (BSTR*, Value)), (none), name_line, \
      GetGoSum(ClientText)) \
    /* The same sum as GetClientGoSum, under a name of its own. */ \
    X(A, decimal, GetGroupGoSum, 0x87, ((BSTR, Client, lenient, field(Part, Code)), (BSTR*, Value)), (none), name_line, \
      GetGoSum(ClientText)) \
    X(A, own, ExportToCSV, 0x88, ((BSTR, DestFolder, bounded, chars(kKavelPathChars)), (LONG*, Result)), (none)) \
    X(A, own, GetInstrumentChanges, 0x89, ((DATE, From), (DATE, To), (IOleDateCol**, pChangeDates)), (none))
// clang-format on
