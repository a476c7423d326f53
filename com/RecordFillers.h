// The record fillers: a record read back from a value object through its
// interface, as the main object takes records from its caller and the
// journal replay from the objects it builds.
//
// The record comes in its initial state. For each property that a filler
// reads, in its order, the getter is called through the interface; when it
// returns S_OK its value is stored: a text through BSTRToChar with the
// field's size (an over-long text leaves the field as it was), a double
// through BSTRToDoubleForRecord, a decimal through BSTRToBcdForRecord, a date
// through the DATE to date-time conversion (a DATE out of range leaves the
// field as it was). E_OUTOFMEMORY (the getter could not make its value)
// throws COutOfMemory (com/OutOfMemory.h), "the value object's property
// <Name> could not be read": what the caller gave is not known, so the
// record, filled in part, is not to be used; the call that reads it fails
// as for want of memory. Any other result (a property the object does not
// provide: E_NOTIMPL, E_FAIL, ...) leaves the field as it was. A null
// interface pointer reads nothing. The objects may be foreign
// implementations of the interfaces: only their getters are used.
#pragma once

#include "com/OutOfMemory.h"
#include "com/ValueObjects.h"

// The three keys, Code, CodeMCS, VolatNum, PointsNum, SubRiskStep, Is_pct,
// Rate; then CurrVolat is set to 1.0 whatever the object holds;
// IsUSDContract, USDRateRadius (USDRateCurvatureRadius),
// ShortOptionMinimumCharge, EdgeCoeff.
void ReadBaseContractFromCom(IOleBaseContract* object, SBaseContractStruct& record);
// The keys, Code, CodeBC, Limit, CalcPrice (CalcFutPrice), SpreadAspect,
// MinStepPrice, BaseGO, ExpiredDate, MinStep, Spot, RealCalcPrice, SubRisk,
// Lot.
void ReadFuturesFromCom(IOleFutures* object, SFuturesStruct& record);
// The keys, Code, CodeRF, NetPositive, VolatRange, SqrtT, MaxAddRisk, A to E,
// ExpiredDate, FuturesType, UseNullVolat, S.
void ReadVirtFuturesFromCom(IOleVirtFutures* object, SVirtFuturesStruct& record);
// The keys, Code, CodeVF, Strike, OptType, BaseGO then BaseGOSell (both into
// BaseGOSell, so BaseGOSell wins), BaseGOBuy, SynthBaseGO, CalcOptPrice.
void ReadOptionFromCom(IOleOption* object, SOptionStruct& record);
// The keys, Firm, Code, then Kod (into Code, so Kod wins), FirmID.
void ReadPartFromCom(IOlePart* object, SPartStruct& record);
// The keys, OrdNum, Firm, FirmID, Client, ClientID, Direction, Instr, FID,
// Quantity, Price.
void ReadOrderFromCom(IOleOrder* object, SOrderStruct& record);
// The keys, Kod (Code), ClientID, FirmID, Instr, BCID, FID, VFID, Quantity,
// BuyingOrdNum, SellingOrdNum, WAPrice.
void ReadPositionFromCom(IOlePosition* object, SPositionStruct& record);
// The keys, Code, Curve, Count, SubPointsCount, LoOverRisk, HiOverRisk,
// LoOverTPrice, HiOverTPrice.
void ReadOptionRiskFromCom(IOleExtraRisk* object, SOptionRiskStruct& record);
// The keys, OwnerID, Instr, Curve, Count, SubPointsCount, LoOverRisk
// (LoOverRiskSum), HiOverRisk (HiOverRiskSum).
void ReadPartRiskFromCom(IOlePoint* object, SPartRiskStruct& record);
// The keys, PartID, Instr, GO (its text read as a double).
void ReadPartGOFromCom(IOleGroupGO* object, SPartGOStruct& record);
