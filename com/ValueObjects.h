// The value objects: small COM objects whose dual interface exposes one
// table record as properties. Collections hand them out with copies of
// stored records, callers pass them to the main interface's Insert, Update
// and Delete methods (which read them back with the record fillers of
// com/RecordFillers.h), and the journal replay builds them from journal
// lines. A value object holds its record by value and never touches a table.
//
// Each interface is described once, by its property list below: one entry
// per property, in slot order,
//   P(name, DISPID, type, get rule, put rule)   a property with a get and a put
//   G(name, DISPID, type, get rule)             a get-only property
// with the rules of com/ValueProperties.h (VO_FIELD(kind, field) reads or
// writes a field of the object's data). From that list come the interface's
// pure virtual accessors (get_<name>, put_<name>), the object's accessors,
// its property rows and its IDispatch member table (names, DISPIDs, types).
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

#include "com/ClassIds.h"
#include "com/ComObject.h"
#include "com/Dispatch.h"
#include "com/KavelError.h"
#include "com/ValueProperties.h"
#include "storage/Records.h"

// What every dual interface of the module says of itself.
#define TQ4_DISPATCH_INTERFACE(Name, nonExtensible)                                                                    \
    static constexpr const IID* kIid = &IID_##Name;                                                                    \
    static constexpr const char* kName = #Name;                                                                        \
    static constexpr bool kNonExtensible = nonExtensible;

// The rule on a field of the object's data.
#define VO_FIELD(kind, member) FieldRule(EPropField::kind, offsetof(Data, member), sizeof(std::declval<Data&>().member))

// The record keys, DISPIDs 1 to 6; R is the path of the record in the data.
#define TQ4_OLE_KEYS(P, G, R)                                                                                          \
    P(repl_id, 0x1, LONGLONG, VO_FIELD(Int64, R replID), kNotImpl)                                                     \
    P(repl_rev, 0x2, LONGLONG, VO_FIELD(Int64, R replRev), kNotImpl)                                                   \
    P(repl_act, 0x3, LONGLONG, VO_FIELD(Int64, R replAct), kNotImpl)                                                   \
    P(repl_id_AsString, 0x4, BSTR, VO_FIELD(Int64Text, R replID), kNotImpl)                                            \
    P(repl_rev_AsString, 0x5, BSTR, VO_FIELD(Int64Text, R replRev), kNotImpl)                                          \
    P(repl_act_AsString, 0x6, BSTR, VO_FIELD(Int64Text, R replAct), kNotImpl)

// IOleBaseContract over SBaseContractStruct.
#define TQ4_OLE_BASE_CONTRACT(P, G)                                                                                    \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(Code, 0x7, BSTR, VO_FIELD(Text, Code), kNotImpl)                                                                 \
    P(CodeMCS, 0x8, BSTR, VO_FIELD(Text, CodeMCS), kNotImpl)                                                           \
    P(VolatNum, 0x9, BYTE, VO_FIELD(UChar, VolatNum), kNotImpl)                                                        \
    P(ZR, 0xa, BSTR, kZeroText, kIgnored)                                                                              \
    P(ZL, 0xb, BSTR, kZeroText, kIgnored)                                                                              \
    P(PointsNum, 0xc, BYTE, VO_FIELD(UChar, PointsNum), kNotImpl)                                                      \
    P(FSpreadTemplate, 0xe, BSTR, kUntouched, kNotImpl)                                                                \
    P(SprQuant, 0xf, BSTR, kUntouched, kNotImpl)                                                                       \
    P(SpreadStep, 0x10, BYTE, kUntouched, kNotImpl)                                                                    \
    P(SubRiskStep, 0x11, BSTR, VO_FIELD(Double, SubRiskStep), VO_FIELD(Double, SubRiskStep))                           \
    P(FullSpreadFlag, 0x12, BYTE, kUntouched, kNotImpl)                                                                \
    P(OverLimitOptionsGODecreaseRateControl, 0x14, BSTR, kZeroText, kIgnored)                                          \
    P(Is_pct, 0x15, BYTE, VO_FIELD(UChar, Is_pct), kNotImpl)                                                           \
    P(Rate, 0x16, BSTR, VO_FIELD(Decimal, Rate), kNotImpl)                                                             \
    P(CurrVolat, 0x17, BSTR, kUntouched, kNotImpl)                                                                     \
    P(IsUSDContract, 0x18, BYTE, VO_FIELD(UChar, IsUSDContract), kNotImpl)                                             \
    G(USDRateRadius, 0x19, BSTR, VO_FIELD(Double, USDRateCurvatureRadius))                                             \
    G(ShortOptionMinimumCharge, 0x1a, BSTR, VO_FIELD(Double, ShortOptionMinimumCharge))                                \
    G(EdgeCoeff, 0x1b, BSTR, VO_FIELD(Double, EdgeCoeff))

// IOleFutures over SFuturesStruct.
#define TQ4_OLE_FUTURES(P, G)                                                                                          \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(Code, 0x7, BSTR, VO_FIELD(Text, Code), kNotImpl)                                                                 \
    P(CodeBC, 0x8, BSTR, VO_FIELD(Text, CodeBC), kNotImpl)                                                             \
    P(Limit, 0x9, BSTR, VO_FIELD(Double, Limit), VO_FIELD(Double, Limit))                                              \
    P(CalcPrice, 0xa, BSTR, VO_FIELD(Decimal, CalcFutPrice), VO_FIELD(Decimal, CalcFutPrice))                          \
    P(SpreadAspect, 0xb, BYTE, VO_FIELD(UChar, SpreadAspect), VO_FIELD(UChar, SpreadAspect))                           \
    P(MinStepPrice, 0xc, BSTR, VO_FIELD(Double, MinStepPrice), VO_FIELD(Double, MinStepPrice))                         \
    P(BaseGO, 0xd, BSTR, VO_FIELD(Decimal, BaseGO), kNotImpl)                                                          \
    P(ExpiredDate, 0xe, DATE, VO_FIELD(Date, ExpiredDate), kNotImpl)                                                   \
    P(MinStep, 0xf, BSTR, VO_FIELD(Double, MinStep), kNotImpl)                                                         \
    P(Spot, 0x10, BYTE, VO_FIELD(UChar, Spot), kNotImpl)                                                               \
    P(RealCalcPrice, 0x11, BSTR, VO_FIELD(Decimal, RealCalcPrice), kNotImpl)                                           \
    P(SubRisk, 0x12, BYTE, VO_FIELD(UChar, SubRisk), kNotImpl)                                                         \
    P(Lot, 0x13, LONG, VO_FIELD(Long, Lot), kNotImpl)

// IOleVirtFutures over SVirtFuturesStruct.
#define TQ4_OLE_VIRT_FUTURES(P, G)                                                                                     \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(Code, 0x7, BSTR, VO_FIELD(Text, Code), kNotImpl)                                                                 \
    P(CodeRF, 0x8, BSTR, VO_FIELD(Text, CodeRF), kNotImpl)                                                             \
    P(NetPositive, 0x9, BYTE, VO_FIELD(UChar, NetPositive), VO_FIELD(UChar, NetPositive))                              \
    P(SubRisk, 0xa, BYTE, kZeroValue, kNotImpl)                                                                        \
    P(VolatRange, 0xb, BSTR, VO_FIELD(Double, VolatRange), VO_FIELD(Double, VolatRange))                               \
    P(SqrtT, 0xc, BSTR, VO_FIELD(Double, SqrtT), VO_FIELD(Double, SqrtT))                                              \
    P(MinGOLow, 0xd, BSTR, kZeroText, kIgnored)                                                                        \
    P(AddGO, 0xe, BSTR, kZeroText, kIgnored)                                                                           \
    P(MaxAddRisk, 0xf, BSTR, VO_FIELD(Double, MaxAddRisk), kNotImpl)                                                   \
    P(A, 0x10, BSTR, VO_FIELD(Double, A), VO_FIELD(Double, A))                                                         \
    P(B, 0x11, BSTR, VO_FIELD(Double, B), VO_FIELD(Double, B))                                                         \
    P(C, 0x12, BSTR, VO_FIELD(Double, C), VO_FIELD(Double, C))                                                         \
    P(D, 0x13, BSTR, VO_FIELD(Double, D), VO_FIELD(Double, D))                                                         \
    P(E, 0x14, BSTR, VO_FIELD(Double, E), VO_FIELD(Double, E))                                                         \
    P(ExpiredDate, 0x15, DATE, VO_FIELD(Date, ExpiredDate), kNotImpl)                                                  \
    P(FuturesType, 0x16, BYTE, VO_FIELD(UChar, FuturesType), kNotImpl)                                                 \
    P(UseNullVolat, 0x17, BYTE, VO_FIELD(UChar, UseNullVolat), kNotImpl)                                               \
    P(S, 0x18, BSTR, VO_FIELD(Double, S), VO_FIELD(Double, S))

// IOleOption over SOptionStruct. BaseGO and BaseGOSell read the same field.
#define TQ4_OLE_OPTION(P, G)                                                                                           \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(Code, 0x7, BSTR, VO_FIELD(Text, Code), kNotImpl)                                                                 \
    P(CodeVF, 0x8, BSTR, VO_FIELD(Text, CodeVF), kNotImpl)                                                             \
    P(Strike, 0x9, BSTR, VO_FIELD(Decimal, Strike), kNotImpl)                                                          \
    P(OptType, 0xa, BYTE, VO_FIELD(UChar, OptType), kNotImpl)                                                          \
    P(IsOut, 0xb, BYTE, kZeroValue, kIgnored)                                                                          \
    P(BaseGO, 0xc, BSTR, VO_FIELD(Decimal, BaseGOSell), kNotImpl)                                                      \
    P(BaseGOSell, 0xd, BSTR, VO_FIELD(Decimal, BaseGOSell), kNotImpl)                                                  \
    P(BaseGOBuy, 0xe, BSTR, VO_FIELD(Decimal, BaseGOBuy), kNotImpl)                                                    \
    P(SynthBaseGO, 0xf, BSTR, VO_FIELD(Decimal, SynthBaseGO), kNotImpl)                                                \
    P(MinGO, 0x10, BSTR, kZeroText, kIgnored)                                                                          \
    P(CalcOptPrice, 0x11, BSTR, VO_FIELD(Decimal, CalcOptPrice), VO_FIELD(Decimal, CalcOptPrice))

// IOlePart over SPartStruct. Kod is another name of Code.
#define TQ4_OLE_PART(P, G)                                                                                             \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(Firm, 0x7, BSTR, VO_FIELD(Text, Firm), VO_FIELD(Text, Firm))                                                     \
    P(Group, 0x8, BSTR, kEmptyText, kIgnored)                                                                          \
    P(Code, 0x9, BSTR, VO_FIELD(Text, Code), VO_FIELD(Text, Code))                                                     \
    P(Kod, 0xa, BSTR, VO_FIELD(Text, Code), VO_FIELD(Text, Code))                                                      \
    P(FirmID, 0xb, LONGLONG, VO_FIELD(Int64, FirmID), VO_FIELD(Int64, FirmID))                                         \
    P(FirmID_AsString, 0xc, BSTR, VO_FIELD(Int64Text, FirmID), VO_FIELD(Int64Text, FirmID))                            \
    P(GroupID, 0xd, LONGLONG, kZeroValue, kIgnored)                                                                    \
    P(GroupID_AsString, 0xe, BSTR, kEmptyText, kIgnored)

// IOleOrder over SOrderStruct.
#define TQ4_OLE_ORDER(P, G)                                                                                            \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(OrdNum, 0x7, LONGLONG, VO_FIELD(Int64, OrdNum), VO_FIELD(Int64, OrdNum))                                         \
    P(Status, 0x8, LONG, kZeroValue, kIgnored)                                                                         \
    P(OrderTime, 0x9, DATE, VO_FIELD(Date, OrderTime), kIgnored)                                                       \
    P(UserName, 0xa, BSTR, kEmptyText, kIgnored)                                                                       \
    P(Firm, 0xb, BSTR, VO_FIELD(Text, Firm), VO_FIELD(Text, Firm))                                                     \
    P(FirmID, 0xc, LONGLONG, VO_FIELD(Int64, FirmID), kNotImpl)                                                        \
    P(FirmID_AsString, 0xd, BSTR, VO_FIELD(Int64Text, FirmID), kNotImpl)                                               \
    P(GroupID, 0xe, LONGLONG, kZeroValue, kNotImpl)                                                                    \
    P(GroupID_AsString, 0xf, BSTR, kEmptyText, kNotImpl)                                                               \
    P(Client, 0x10, BSTR, VO_FIELD(Text, Client), VO_FIELD(Text, Client))                                              \
    P(ClientID, 0x11, LONGLONG, VO_FIELD(Int64, ClientID), kNotImpl)                                                   \
    P(ClientID_AsString, 0x12, BSTR, VO_FIELD(Int64Text, ClientID), kNotImpl)                                          \
    P(Direction, 0x13, BYTE, VO_FIELD(UChar, Direction), VO_FIELD(UChar, Direction))                                   \
    P(Instr, 0x14, BSTR, VO_FIELD(Text, Instr), VO_FIELD(Text, Instr))                                                 \
    P(BCID, 0x15, LONGLONG, kZeroValue, kIgnored)                                                                      \
    P(BCID_AsString, 0x16, BSTR, kEmptyText, kIgnored)                                                                 \
    P(FID, 0x17, LONGLONG, VO_FIELD(Int64, FID), VO_FIELD(Int64, FID))                                                 \
    P(FID_AsString, 0x18, BSTR, VO_FIELD(Int64Text, FID), VO_FIELD(Int64Text, FID))                                    \
    P(VFID, 0x19, LONGLONG, kZeroValue, kIgnored)                                                                      \
    P(VFID_AsString, 0x1a, BSTR, kEmptyText, kIgnored)                                                                 \
    P(Quantity, 0x1b, LONG, VO_FIELD(Long, Quantity), VO_FIELD(Long, Quantity))                                        \
    P(Price, 0x1c, BSTR, VO_FIELD(Decimal, Price), VO_FIELD(Decimal, Price))                                           \
    P(Parent, 0x1d, LONGLONG, kZeroValue, kIgnored)                                                                    \
    P(Parent_AsString, 0x1e, BSTR, kEmptyText, kIgnored)                                                               \
    P(TrStatus, 0x1f, BYTE, kUntouched, kNotImpl)                                                                      \
    P(PrevQuantity, 0x20, LONG, kZeroValue, kNotImpl)                                                                  \
    P(OrdNum_AsString, 0x21, BSTR, VO_FIELD(Int64Text, OrdNum), VO_FIELD(Int64Text, OrdNum))

// IOlePosition over SPositionStruct. Kod is another name of Code.
#define TQ4_OLE_POSITION(P, G)                                                                                         \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(Kod, 0x7, BSTR, VO_FIELD(Text, Code), VO_FIELD(Text, Code))                                                      \
    P(ClientID, 0x8, LONGLONG, VO_FIELD(Int64, ClientID), VO_FIELD(Int64, ClientID))                                   \
    P(ClientID_AsString, 0x9, BSTR, VO_FIELD(Int64Text, ClientID), VO_FIELD(Int64Text, ClientID))                      \
    P(GroupID, 0xa, LONGLONG, kZeroValue, kIgnored)                                                                    \
    P(GroupID_AsString, 0xb, BSTR, kEmptyText, kIgnored)                                                               \
    P(FirmID, 0xc, LONGLONG, VO_FIELD(Int64, FirmID), VO_FIELD(Int64, FirmID))                                         \
    P(FirmID_AsString, 0xd, BSTR, VO_FIELD(Int64Text, FirmID), VO_FIELD(Int64Text, FirmID))                            \
    P(Instr, 0xe, BSTR, VO_FIELD(Text, Instr), VO_FIELD(Text, Instr))                                                  \
    P(BCID, 0xf, LONGLONG, VO_FIELD(Int64, BCID), kNotImpl)                                                            \
    P(BCID_AsString, 0x10, BSTR, VO_FIELD(Int64Text, BCID), kNotImpl)                                                  \
    P(FID, 0x11, LONGLONG, VO_FIELD(Int64, FID), kNotImpl)                                                             \
    P(FID_AsString, 0x12, BSTR, VO_FIELD(Int64Text, FID), kNotImpl)                                                    \
    P(VFID, 0x13, LONGLONG, VO_FIELD(Int64, VFID), kNotImpl)                                                           \
    P(VFID_AsString, 0x14, BSTR, VO_FIELD(Int64Text, VFID), kNotImpl)                                                  \
    P(Quantity, 0x15, LONG, VO_FIELD(Long, Quantity), VO_FIELD(Long, Quantity))                                        \
    P(BuyingOrdNum, 0x16, LONG, VO_FIELD(Long, BuyingOrdNum), VO_FIELD(Long, BuyingOrdNum))                            \
    P(SellingOrdNum, 0x17, LONG, VO_FIELD(Long, SellingOrdNum), VO_FIELD(Long, SellingOrdNum))                         \
    P(WAPrice, 0x18, BSTR, VO_FIELD(Decimal, WAPrice), VO_FIELD(Decimal, WAPrice))                                     \
    P(Code, 0x19, BSTR, VO_FIELD(Text, Code), VO_FIELD(Text, Code))

// IOleClientGO over SPartGOStruct: the GO as a 16.5 decimal, the reserves
// as 26.2 decimals.
#define TQ4_OLE_CLIENT_GO(P, G)                                                                                        \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(ClientID, 0x7, LONGLONG, VO_FIELD(Int64, PartID), kNotImpl)                                                      \
    P(ClientID_AsString, 0x8, BSTR, VO_FIELD(Int64Text, PartID), kNotImpl)                                             \
    P(Instr, 0x9, BSTR, VO_FIELD(Text, Instr), kNotImpl)                                                               \
    P(GO, 0xa, BSTR, VO_FIELD(GoText16_5, GO), kNotImpl)                                                               \
    P(RezervGO, 0xb, BSTR, VO_FIELD(GoText26_2, GO), kNotImpl)                                                         \
    P(RezervMoney, 0xc, BSTR, VO_FIELD(GoText26_2, RezervOrdPrem), kNotImpl)

// IOleGroupGO over SPartGOStruct: every GO text a 26.2 decimal.
#define TQ4_OLE_GROUP_GO(P, G)                                                                                         \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(PartID, 0x7, LONGLONG, VO_FIELD(Int64, PartID), kNotImpl)                                                        \
    P(PartID_AsString, 0x8, BSTR, VO_FIELD(Int64Text, PartID), kNotImpl)                                               \
    P(Instr, 0x9, BSTR, VO_FIELD(Text, Instr), kNotImpl)                                                               \
    P(GO, 0xa, BSTR, VO_FIELD(GoText26_2, GO), kNotImpl)                                                               \
    P(RezervGO, 0xb, BSTR, VO_FIELD(GoText26_2, GO), kNotImpl)                                                         \
    P(RezervMoney, 0xc, BSTR, VO_FIELD(GoText26_2, RezervOrdPrem), kNotImpl)

// IOlePoint over SPointData: the point's record and the two bytes that its
// collection sets.
#define TQ4_OLE_POINT(P, G)                                                                                            \
    TQ4_OLE_KEYS(P, G, rec.)                                                                                           \
    P(OwnerID, 0x7, LONGLONG, VO_FIELD(Int64, rec.OwnerID), kNotImpl)                                                  \
    P(OwnerID_AsString, 0x8, BSTR, VO_FIELD(Int64Text, rec.OwnerID), kNotImpl)                                         \
    P(OwnerType, 0x9, BYTE, VO_FIELD(UChar, OwnerType), kNotImpl)                                                      \
    P(Instr, 0xa, BSTR, VO_FIELD(Text, rec.Instr), kNotImpl)                                                           \
    P(Curve, 0xb, BYTE, VO_FIELD(UChar, rec.Curve), kNotImpl)                                                          \
    P(SpreadAspect, 0xc, BYTE, VO_FIELD(UChar, SpreadAspect), kNotImpl)                                                \
    P(Count, 0xd, BYTE, VO_FIELD(UChar, rec.Count), kNotImpl)                                                          \
    P(SubPointsCount, 0xe, BYTE, VO_FIELD(UChar, rec.SubPointsCount), kNotImpl)                                        \
    P(LoOverRisk, 0xf, BSTR, VO_FIELD(Double, rec.LoOverRiskSum), kNotImpl)                                            \
    P(HiOverRisk, 0x10, BSTR, VO_FIELD(Double, rec.HiOverRiskSum), kNotImpl)                                           \
    P(LEdgeRisk, 0x11, BSTR, kZeroText, kIgnored)                                                                      \
    P(REdgeRisk, 0x12, BSTR, kZeroText, kIgnored)

// IOleRisk over SRiskStruct.
#define TQ4_OLE_RISK(P, G)                                                                                             \
    TQ4_OLE_KEYS(P, G, )                                                                                               \
    P(OwnerID, 0x7, LONGLONG, VO_FIELD(Int64, OwnerID), kNotImpl)                                                      \
    P(OwnerID_AsString, 0x8, BSTR, VO_FIELD(Int64Text, OwnerID), kNotImpl)                                             \
    P(RowNum, 0x9, BYTE, VO_FIELD(UChar, RowNum), kNotImpl)                                                            \
    P(Type, 0xa, BYTE, VO_FIELD(UChar, Type), kNotImpl)                                                                \
    P(Risk, 0xb, BSTR, VO_FIELD(RiskText, Risk), VO_FIELD(RiskText, Risk))

// IOleExtraRisk over SOptionRiskStruct: nothing is provided.
#define TQ4_OLE_EXTRA_RISK(P, G)                                                                                       \
    P(repl_id, 0x1, LONGLONG, kNotImpl, kNotImpl)                                                                      \
    P(repl_rev, 0x2, LONGLONG, kNotImpl, kNotImpl)                                                                     \
    P(repl_act, 0x3, LONGLONG, kNotImpl, kNotImpl)                                                                     \
    P(repl_id_AsString, 0x4, BSTR, kNotImpl, kNotImpl)                                                                 \
    P(repl_rev_AsString, 0x5, BSTR, kNotImpl, kNotImpl)                                                                \
    P(repl_act_AsString, 0x6, BSTR, kNotImpl, kNotImpl)                                                                \
    P(Code, 0x7, BSTR, kNotImpl, kNotImpl)                                                                             \
    P(Curve, 0x8, BYTE, kNotImpl, kNotImpl)                                                                            \
    P(Count, 0x9, BYTE, kNotImpl, kNotImpl)                                                                            \
    P(SubPointsCount, 0xa, BYTE, kNotImpl, kNotImpl)                                                                   \
    P(LoOverRisk, 0xb, BSTR, kNotImpl, kNotImpl)                                                                       \
    P(HiOverRisk, 0xc, BSTR, kNotImpl, kNotImpl)                                                                       \
    P(LoOverTPrice, 0xd, BSTR, kNotImpl, kNotImpl)                                                                     \
    P(HiOverTPrice, 0xe, BSTR, kNotImpl, kNotImpl)

// IOleEdgeGO, without a record: every get and put succeeds and does nothing.
#define TQ4_OLE_EDGE_GO(P, G)                                                                                          \
    P(repl_id, 0x1, LONGLONG, kUntouched, kIgnored)                                                                    \
    P(repl_rev, 0x2, LONGLONG, kUntouched, kIgnored)                                                                   \
    P(repl_act, 0x3, LONGLONG, kUntouched, kIgnored)                                                                   \
    P(repl_id_AsString, 0x4, BSTR, kUntouched, kIgnored)                                                               \
    P(repl_rev_AsString, 0x5, BSTR, kUntouched, kIgnored)                                                              \
    P(repl_act_AsString, 0x6, BSTR, kUntouched, kIgnored)                                                              \
    P(FirmID, 0x7, LONGLONG, kUntouched, kIgnored)                                                                     \
    P(FirmID_AsString, 0x8, BSTR, kUntouched, kIgnored)                                                                \
    P(ClientID, 0x9, LONGLONG, kUntouched, kIgnored)                                                                   \
    P(ClientID_AsString, 0xa, BSTR, kUntouched, kIgnored)                                                              \
    P(Instr, 0xb, BSTR, kUntouched, kIgnored)                                                                          \
    P(ConstPUT, 0xc, BSTR, kUntouched, kIgnored)                                                                       \
    P(ConstCALL, 0xd, BSTR, kUntouched, kIgnored)

// Generators over a property list.
#define TQ4_VO_DECLARE_P(name, dispid, type, get, put)                                                                 \
    STDMETHOD(get_##name)(type * pVal) = 0;                                                                            \
    STDMETHOD(put_##name)(type newVal) = 0;
// A get-only entry declares only its pure virtual getter. So it takes one slot of the interface,
// where a P entry takes two, getter before putter. Since the slots follow the declaration order,
// the list order is the order of the interface's methods, and entries must not be reordered once
// the interface is in use.
#define TQ4_VO_DECLARE_G(name, dispid, type, get) STDMETHOD(get_##name)(type * pVal) = 0;
// Each entry gives one enumerator, kProp_<name>. A property's index is therefore its place in the
// list, not its DISPID. In TQ4_OLE_BASE_CONTRACT, FSpreadTemplate has DISPID 0xe but index 12,
// because no entry uses DISPID 0xd.
#define TQ4_VO_INDEX_P(name, dispid, type, get, put) kProp_##name,
// Get-only entries take an index in the same numbering as get-put entries, so both kinds index the
// one kProperties array.
#define TQ4_VO_INDEX_G(name, dispid, type, get) kProp_##name,
// A get-put property's row holds its name as text, its DISPID, the type code TPropType gives its
// C++ type, true for having a put, and its two rules. The rows and the enumerators expand the same
// list in the same order, which is why kProperties[kProp_name] is the row of that name.
#define TQ4_VO_ROW_P(name, dispid, type, get, put) SPropertyRow{#name, dispid, TPropType<type>::value, true, get, put},
// A get-only row is marked false and given kNoPut as its put rule. No put_ accessor is generated
// that could pass its index to PutProperty.
#define TQ4_VO_ROW_G(name, dispid, type, get) SPropertyRow{#name, dispid, TPropType<type>::value, false, get, kNoPut},
// Each accessor only passes its own index to GetProperty or PutProperty, so everything a property
// does lies in its row's rules. The accessors can be noexcept because both helpers catch every
// exception.
#define TQ4_VO_IMPL_P(name, dispid, type, get, put)                                                                    \
    STDMETHOD(get_##name)(type * pVal) noexcept override                                                               \
    {                                                                                                                  \
        return GetProperty(kProp_##name, pVal);                                                                        \
    }                                                                                                                  \
    STDMETHOD(put_##name)(type newVal) noexcept override                                                               \
    {                                                                                                                  \
        return PutProperty(kProp_##name, newVal);                                                                      \
    }
// The getter of a get-only entry, the same as the getter of a get-put one.
#define TQ4_VO_IMPL_G(name, dispid, type, get)                                                                         \
    STDMETHOD(get_##name)(type * pVal) noexcept override                                                               \
    {                                                                                                                  \
        return GetProperty(kProp_##name, pVal);                                                                        \
    }
// A get-put property becomes two dispatch members with one name and one DISPID, told apart by
// their invoke flag. Each member ends with a comma, so a whole list expands into the
// comma-separated initializer of kMembers.
#define TQ4_VO_MEMBER_P(name, dispid, type, get, put)                                                                  \
    DispMember<&Interface::get_##name>(#name, dispid, DISPATCH_PROPERTYGET),                                           \
        DispMember<&Interface::put_##name>(#name, dispid, DISPATCH_PROPERTYPUT),
// A get-only property gives a single DISPATCH_PROPERTYGET member, so a put through IDispatch finds
// no member for it.
#define TQ4_VO_MEMBER_G(name, dispid, type, get)                                                                       \
    DispMember<&Interface::get_##name>(#name, dispid, DISPATCH_PROPERTYGET),

// The dual interface of a property list.
#define TQ4_VALUE_INTERFACE(Name, nonExtensible, LIST)                                                                 \
    struct Name : public IDispatch                                                                                     \
    {                                                                                                                  \
        TQ4_DISPATCH_INTERFACE(Name, nonExtensible)                                                                    \
        LIST(TQ4_VO_DECLARE_P, TQ4_VO_DECLARE_G)                                                                       \
                                                                                                                       \
    protected:                                                                                                         \
        ~Name() = default;                                                                                             \
    };

// Each expansion declares a struct over IDispatch whose destructor is protected, so an object
// cannot be deleted through an interface pointer. The second argument becomes kNonExtensible,
// which GetDispInterface carries into the interface table. Of the interfaces declared here, it is
// true only for IOleBaseContract, IOleClientGO and IOleEdgeGO.
TQ4_VALUE_INTERFACE(IOleBaseContract, true, TQ4_OLE_BASE_CONTRACT)
TQ4_VALUE_INTERFACE(IOleFutures, false, TQ4_OLE_FUTURES)
TQ4_VALUE_INTERFACE(IOleVirtFutures, false, TQ4_OLE_VIRT_FUTURES)
TQ4_VALUE_INTERFACE(IOleOption, false, TQ4_OLE_OPTION)
TQ4_VALUE_INTERFACE(IOlePart, false, TQ4_OLE_PART)
TQ4_VALUE_INTERFACE(IOleOrder, false, TQ4_OLE_ORDER)
TQ4_VALUE_INTERFACE(IOlePosition, false, TQ4_OLE_POSITION)
TQ4_VALUE_INTERFACE(IOleClientGO, true, TQ4_OLE_CLIENT_GO)
TQ4_VALUE_INTERFACE(IOleGroupGO, false, TQ4_OLE_GROUP_GO)
TQ4_VALUE_INTERFACE(IOlePoint, false, TQ4_OLE_POINT)
TQ4_VALUE_INTERFACE(IOleRisk, false, TQ4_OLE_RISK)
TQ4_VALUE_INTERFACE(IOleExtraRisk, false, TQ4_OLE_EXTRA_RISK)
TQ4_VALUE_INTERFACE(IOleEdgeGO, true, TQ4_OLE_EDGE_GO)

// The data of a COlePoint: a point record, and the owner type (3 a firm's
// own participant, 1 a client, 0 unknown) and spread aspect that its
// collection sets.
struct SPointData
{
    // RecordOf returns this member for a point, so NewWith copies a record into it alone. The
    // TQ4_OLE_POINT keys reach their fields through the path "rec.".
    SPartRiskStruct rec;
    // Read by the OwnerType property through VO_FIELD(UChar, OwnerType). Its put is kNotImpl, so
    // it changes only through GetData, and it stays zero after NewWith.
    BYTE OwnerType = 0;
    // Read by the point's SpreadAspect property, which also has no put through the interface
    // (kNotImpl). NewWith leaves it at zero, as it does OwnerType.
    BYTE SpreadAspect = 0;
};

// COleEdgeGO holds no record.
struct SNoRecord
{
};

// The record inside an object's data.
template <class D>
D& RecordOf(D& data)
{
    // For any data type without an overload of its own, SNoRecord included, the whole data is the
    // record.
    return data;
}
// The const form, which GetRecord() const uses.
template <class D>
const D& RecordOf(const D& data)
{
    // Returns the same object it is given, so Record is D itself for these types.
    return data;
}
// As a non-template exact match, this overload wins over the template for SPointData. That makes
// the Record of COlePoint SPartRiskStruct rather than the whole point data.
inline SPartRiskStruct& RecordOf(SPointData& data)
{
    // Only the record part. The owner type and spread aspect lie outside it.
    return data.rec;
}
// The const form for points, which GetRecord() const uses.
inline const SPartRiskStruct& RecordOf(const SPointData& data)
{
    // Returns the embedded record, as the non-const overload does.
    return data.rec;
}

// A value object: one copy of data D in the state its constructor gives (a
// record's constructor zeroes it and gives its decimals their formats), with
// the accessors of its property list.
template <class Derived, class I, class D>
class TValueObject : public TComObject<Derived, I>
{
public:
    // VO_FIELD takes offsetof and sizeof on this name. A field rule is therefore an offset into
    // the whole data, for example rec.OwnerID within a point's data.
    typedef D Data;
    // The type RecordOf returns for a D reference, with the reference removed. It is D for most
    // classes and SPartRiskStruct for COlePoint.
    typedef std::remove_reference_t<decltype(RecordOf(std::declval<D&>()))> Record;

    // The whole data, including fields outside the record such as a point's owner type. It is the
    // only way to set fields whose put is not offered.
    Data& GetData() { return m_data; }
    // Read-only access to the same data, for callers that hold a const object.
    const Data& GetData() const { return m_data; }
    // The record part: what NewWith assigns and what the record fillers can read back.
    Record& GetRecord() { return RecordOf(m_data); }
    // The const form of GetRecord, through the const RecordOf overload.
    const Record& GetRecord() const { return RecordOf(m_data); }

    // A new object with one reference holding a copy of record; null when
    // memory runs out.
    static Derived* NewWith(const Record& record)
    {
        // The object is built first, in the state its constructor gives. The record is assigned
        // after that.
        Derived* object = Derived::New();
        // Only the record part is overwritten. For COlePoint, OwnerType and SpreadAspect keep the
        // zeros the constructor gave.
        if (object)
            object->GetRecord() = record;
        // On a null object nothing is copied, and the null is handed back for the caller to test.
        return object;
    }

protected:
    // Every accessor of the property list runs its rule here, under a
    // handler: what the rule throws (a text that cannot be made) is its
    // HRESULT (KavelMethodThrew), never an exception for the caller.
    template <class T>
    HRESULT GetProperty(int index, T* value) const noexcept
    {
        // The rule may throw, for example when the text of a value cannot be made. The try keeps
        // that from crossing the COM boundary.
        try
        {
            // The index always comes from this class's own accessor, so it is within kProperties.
            // Passing &m_data lets a field rule address its field by offset and size inside the
            // data.
            return PropertyGet(Derived::kProperties[index], &m_data, value);
        }
        catch (...)
        {
            // catch (...) takes any exception, not only bad_alloc, and turns it into the HRESULT
            // KavelMethodThrew returns.
            return KavelMethodThrew();
        }
    }
    // The value is taken with the same type as the put_ accessor's argument and handed on
    // unchanged to the row's put rule.
    template <class T>
    HRESULT PutProperty(int index, T value) noexcept
    {
        // The same guard as in GetProperty: a throwing rule becomes an HRESULT, never an exception
        // for the caller.
        try
        {
            // The row's put rule runs against m_data. That rule is a field rule, which writes into
            // the data, or one of the named rules such as kNotImpl or kIgnored.
            return PropertyPut(Derived::kProperties[index], &m_data, value);
        }
        catch (...)
        {
            // Any exception from the put rule gives the same HRESULT as one from a get rule.
            return KavelMethodThrew();
        }
    }

    // The object's only state. Every get and put reads or writes it, and it is a copy, so changing
    // it never changes a stored record.
    Data m_data;
};

// The body of a value object class over a property list: its rows, its
// accessors and its member table.
#define TQ4_VALUE_OBJECT_BODY(LIST)                                                                                    \
public:                                                                                                                \
    enum EProperty : int                                                                                               \
    {                                                                                                                  \
        LIST(TQ4_VO_INDEX_P, TQ4_VO_INDEX_G) kPropertyCount                                                            \
    };                                                                                                                 \
    static constexpr SPropertyRow kProperties[] = {LIST(TQ4_VO_ROW_P, TQ4_VO_ROW_G)};                                  \
    static const SDispInterface& GetDispInterface()                                                                    \
    {                                                                                                                  \
        static_assert(PropertyRowsValid(kProperties), "a property rule does not fit its property");                    \
        static constexpr SDispMember kMembers[] = {LIST(TQ4_VO_MEMBER_P, TQ4_VO_MEMBER_G)};                            \
        static constexpr SDispInterface kInterface{Interface::kName, Interface::kIid, kMembers, std::size(kMembers),   \
                                                   Interface::kNonExtensible};                                         \
        return kInterface;                                                                                             \
    }                                                                                                                  \
    LIST(TQ4_VO_IMPL_P, TQ4_VO_IMPL_G)

// Each class passes itself as Derived, so GetProperty and PutProperty in the template reach this
// class's kProperties. The class is final, and its interface and data are fixed by the two other
// arguments.
class COleBaseContract final : public TValueObject<COleBaseContract, IOleBaseContract, SBaseContractStruct>
{
    // The body expands the same list as IOleBaseContract. That gives 25 enumerators,
    // kPropertyCount being 25, and 25 rows, while the DISPIDs run from 1 to 0x1b with 0xd and 0x13
    // unused. The static_assert on PropertyRowsValid checks every rule against its property at
    // compile time.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_BASE_CONTRACT)
};

// A futures object over SFuturesStruct. Limit, CalcPrice, SpreadAspect and MinStepPrice are the
// only fields outside the keys that the interface can write.
class COleFutures final : public TValueObject<COleFutures, IOleFutures, SFuturesStruct>
{
    // Expands TQ4_OLE_FUTURES into the rows, accessors and member table, in the same order as the
    // IOleFutures slots.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_FUTURES)
};

// A virtual futures object. It reads SubRisk as kZeroValue, never from its data, and lets the
// coefficients A to E, S, SqrtT, VolatRange and NetPositive be written.
class COleVirtFutures final : public TValueObject<COleVirtFutures, IOleVirtFutures, SVirtFuturesStruct>
{
    // Expands TQ4_OLE_VIRT_FUTURES. Its MinGOLow and AddGO read as zero text and ignore a put.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_VIRT_FUTURES)
};

// An option object over SOptionStruct. Only CalcOptPrice can be written; every other put outside
// the keys is kNotImpl or kIgnored.
class COleOption final : public TValueObject<COleOption, IOleOption, SOptionStruct>
{
    // Expands TQ4_OLE_OPTION, whose IsOut and MinGO have no field behind them.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_OPTION)
};

// A participant object. Code and Kod read and write the same field, so a put through either name
// shows through the other.
class COlePart final : public TValueObject<COlePart, IOlePart, SPartStruct>
{
    // Expands TQ4_OLE_PART. Group, GroupID and GroupID_AsString read as empty or zero and ignore a
    // put.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_PART)
};

// An order object. OrderTime is read from its field, but a put to it is ignored, so the time stays
// the one the record was copied with.
class COleOrder final : public TValueObject<COleOrder, IOleOrder, SOrderStruct>
{
    // Expands TQ4_OLE_ORDER, the longest list here, with DISPIDs 1 to 0x21 and no gaps.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_ORDER)
};

// A position object. Kod and Code, the first and last properties after the keys, both read and
// write the Code field.
class COlePosition final : public TValueObject<COlePosition, IOlePosition, SPositionStruct>
{
    // Expands TQ4_OLE_POSITION. BCID, FID and VFID with their text forms are read-only in effect,
    // their puts being kNotImpl.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_POSITION)
};

// Shares SPartGOStruct with COleGroupGO. Here GO and RezervGO read the same GO field, the first as
// a 16.5 decimal and the second as a 26.2 one.
class COleClientGO final : public TValueObject<COleClientGO, IOleClientGO, SPartGOStruct>
{
    // Expands TQ4_OLE_CLIENT_GO, where the participant key is exposed as ClientID.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_CLIENT_GO)
};

// The same record as COleClientGO, presented under PartID and with GO read as a 26.2 decimal. It
// is a distinct class, so an object of one type is never the other.
class COleGroupGO final : public TValueObject<COleGroupGO, IOleGroupGO, SPartGOStruct>
{
    // Expands TQ4_OLE_GROUP_GO. Every put after the keys is kNotImpl.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_GROUP_GO)
};

// The one class whose data is more than its record. NewWith and GetRecord reach only rec, while
// the property rules address the whole SPointData.
class COlePoint final : public TValueObject<COlePoint, IOlePoint, SPointData>
{
    // Expands TQ4_OLE_POINT, whose keys read rec.replID and the others through the "rec." path.
    // LEdgeRisk and REdgeRisk read as zero text.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_POINT)
};

// A risk object. Risk is the only property outside the keys that a put can change, through its
// RiskText rule.
class COleRisk final : public TValueObject<COleRisk, IOleRisk, SRiskStruct>
{
    // Expands TQ4_OLE_RISK, with DISPIDs 1 to 0xb.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_RISK)
};

// Holds an SOptionRiskStruct, but no row of its list names a field of it. Every get and put is
// kNotImpl, the keys included.
class COleExtraRisk final : public TValueObject<COleExtraRisk, IOleExtraRisk, SOptionRiskStruct>
{
    // Expands TQ4_OLE_EXTRA_RISK. No VO_FIELD appears in it, so the layout of its record does not
    // enter the rows.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_EXTRA_RISK)
};

// Over SNoRecord, so its Record is that empty struct, and NewWith copies nothing of substance.
// Every get is kUntouched and every put kIgnored.
class COleEdgeGO final : public TValueObject<COleEdgeGO, IOleEdgeGO, SNoRecord>
{
    // Expands TQ4_OLE_EDGE_GO. It has 13 get-put properties, none of them naming a field, so
    // offsetof is never taken on the empty data.
    TQ4_VALUE_OBJECT_BODY(TQ4_OLE_EDGE_GO)
};
