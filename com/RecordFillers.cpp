/*
 * Fills each kind of record from its value object by calling the interface's getters one at a
 * time. Every helper in the anonymous namespace goes through Answered, which turns the getter's
 * HRESULT into store, skip or throw. Scalars come back through Got into a local that the filler
 * then assigns. Texts are held by CGotText while a converter writes them into the field. Dates
 * pass through a local CQ9DateTime and are copied in byte by byte. PROPERTY pairs each getter with
 * its name, so a thrown failure can name the property.
 */
#include "com/RecordFillers.h"

#include <cstring>

#include "base/DateTime.h"
#include "com/ComConvert.h"
#include "com/Held.h"
#include "com/OutOfMemory.h"
#include "platform/com/Bstr.h"

namespace
{

// A property of the interface I: its getter and its name, for the
// failure that names it.
#define PROPERTY(name) &I::get_##name, #name

// The getter's answer: S_OK gives a value; E_OUTOFMEMORY throws
// COutOfMemory naming the property, since a value that could not be read
// must not be stored as one that was; any other failure (a property the
// object does not provide) gives none, and the field stays as it is.
bool Answered(HRESULT hr, const char* name)
{
    // This is tested before S_OK because the throw leaves the filler at once. The properties
    // already read stay stored, and the rest are never asked for.
    if (hr == E_OUTOFMEMORY)
        ThrowPropertyNotRead(name);
    // Only S_OK counts. S_FALSE or any other success code also returns false, so the field keeps
    // its value.
    return hr == S_OK;
}

// A value the getter gave with S_OK. Record fields may stand unaligned, so
// values come back by value and the callers store them.
template <class I, class T>
bool Got(I* object, HRESULT (I::*get)(T*), const char* name, T& value)
{
    // The local is reset before the call, so a getter that fails without writing leaves a defined
    // zero rather than whatever the stack held.
    value = T{};
    return Answered((object->*get)(&value), name);
}

// The text a getter gave with S_OK, freed at the end of the scope.
class CGotText
{
public:
    // A template constructor lets one class serve every interface. If Answered throws here, m_text
    // is already built and is still destroyed, so a text the getter did write is not leaked.
    template <class I>
    CGotText(I* object, HRESULT (I::*get)(BSTR*), const char* name)
    {
        m_ok = Answered((object->*get)(m_text.Out()), name);
    }
    // This tests only whether the getter answered S_OK. A null or empty BSTR given with S_OK is
    // still passed to the converter.
    explicit operator bool() const { return m_ok; }
    BSTR Get() const { return m_text.Get(); }

private:
    CHeldText m_text;
    bool m_ok = false;
};

// N comes from the array reference, so the converter gets the field's full size. For a char[16]
// field, 16 is passed as the limit.
template <class I, size_t N>
void ReadText(I* object, HRESULT (I::*get)(BSTR*), const char* name, char (&field)[N])
{
    if (CGotText text(object, get, name); text)
        BSTRToChar(nullptr, text.Get(), field, static_cast<int>(N));
}

// The converter writes straight into the record's decimal. A getter that does not answer S_OK
// leaves the decimal as it was.
template <class I>
void ReadDecimal(I* object, HRESULT (I::*get)(BSTR*), const char* name, Q9BCDII* field)
{
    if (CGotText text(object, get, name); text)
        BSTRToBcdForRecord(text.Get(), field);
}

// The double of the getter's text, or current when there is none.
template <class I>
double DoubleOr(I* object, HRESULT (I::*get)(BSTR*), const char* name, double current)
{
    // current is a copy whose address goes to the converter, so whatever the converter leaves in
    // it is returned. Callers pass the field and assign the result back: r.Limit = DoubleOr(...,
    // r.Limit) keeps Limit when the getter fails.
    if (CGotText text(object, get, name); text)
        BSTRToDoubleForRecord(text.Get(), &current);
    return current;
}

template <class I>
void ReadDate(I* object, HRESULT (I::*get)(DATE*), const char* name, CQ9DateTime* field)
{
    CQ9DateTime t;
    // The conversion writes into an aligned local, and the field is touched only after both the
    // getter and DateToQ9Time succeed. The void* cast lets memcpy copy the bytes into the
    // class-typed field.
    if (DATE d; Got(object, get, name, d) && DateToQ9Time(d, t))
        std::memcpy(static_cast<void*>(field), &t, sizeof t);
}

// R is any record with replID, replRev and replAct. Each value is read as a LONGLONG, so the
// assignment converts it to the record's own field type.
template <class I, class R>
void ReadKeys(I* object, R& r)
{
    if (LONGLONG v; Got(object, PROPERTY(repl_id), v))
        r.replID = v;
    if (LONGLONG v; Got(object, PROPERTY(repl_rev), v))
        r.replRev = v;
    if (LONGLONG v; Got(object, PROPERTY(repl_act), v))
        r.replAct = v;
}

} // namespace

void ReadBaseContractFromCom(IOleBaseContract* p, SBaseContractStruct& r)
{
    typedef IOleBaseContract I;
    if (!p)
        return;
    // The keys are read first, so an out-of-memory throw on any later property finds them already
    // stored.
    ReadKeys(p, r);
    ReadText(p, PROPERTY(Code), r.Code);
    ReadText(p, PROPERTY(CodeMCS), r.CodeMCS);
    if (BYTE v; Got(p, PROPERTY(VolatNum), v))
        r.VolatNum = v;
    if (BYTE v; Got(p, PROPERTY(PointsNum), v))
        r.PointsNum = v;
    r.SubRiskStep = DoubleOr(p, PROPERTY(SubRiskStep), r.SubRiskStep);
    // A BYTE stored into int8_t: values above 127 come out negative, for example 200 as -56.
    if (BYTE v; Got(p, PROPERTY(Is_pct), v))
        r.Is_pct = static_cast<int8_t>(v);
    ReadDecimal(p, PROPERTY(Rate), &r.Rate);
    // The current volatility is not taken from the caller.
    Q9BCDIISetZero(&r.CurrVolat);
    Q9BCDIIGetFromStr(&r.CurrVolat, "1.0");
    if (BYTE v; Got(p, PROPERTY(IsUSDContract), v))
        r.IsUSDContract = v;
    r.USDRateCurvatureRadius = DoubleOr(p, PROPERTY(USDRateRadius), r.USDRateCurvatureRadius);
    r.ShortOptionMinimumCharge = DoubleOr(p, PROPERTY(ShortOptionMinimumCharge), r.ShortOptionMinimumCharge);
    r.EdgeCoeff = DoubleOr(p, PROPERTY(EdgeCoeff), r.EdgeCoeff);
}

// This uses the same pattern as the base contract filler. Here Lot is read as a LONG, and
// SpreadAspect, Spot and SubRisk are read as BYTEs.
void ReadFuturesFromCom(IOleFutures* p, SFuturesStruct& r)
{
    typedef IOleFutures I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, PROPERTY(Code), r.Code);
    ReadText(p, PROPERTY(CodeBC), r.CodeBC);
    r.Limit = DoubleOr(p, PROPERTY(Limit), r.Limit);
    ReadDecimal(p, PROPERTY(CalcPrice), &r.CalcFutPrice);
    if (BYTE v; Got(p, PROPERTY(SpreadAspect), v))
        r.SpreadAspect = v;
    r.MinStepPrice = DoubleOr(p, PROPERTY(MinStepPrice), r.MinStepPrice);
    ReadDecimal(p, PROPERTY(BaseGO), &r.BaseGO);
    // The expiry date goes through ReadDate, so a DATE that DateToQ9Time rejects keeps the
    // record's own date.
    ReadDate(p, PROPERTY(ExpiredDate), &r.ExpiredDate);
    r.MinStep = DoubleOr(p, PROPERTY(MinStep), r.MinStep);
    if (BYTE v; Got(p, PROPERTY(Spot), v))
        r.Spot = v;
    ReadDecimal(p, PROPERTY(RealCalcPrice), &r.RealCalcPrice);
    if (BYTE v; Got(p, PROPERTY(SubRisk), v))
        r.SubRisk = v;
    if (LONG v; Got(p, PROPERTY(Lot), v))
        r.Lot = v;
}

// A through E, S and the other doubles each arrive as text and are parsed by DoubleOr.
void ReadVirtFuturesFromCom(IOleVirtFutures* p, SVirtFuturesStruct& r)
{
    typedef IOleVirtFutures I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, PROPERTY(Code), r.Code);
    ReadText(p, PROPERTY(CodeRF), r.CodeRF);
    if (BYTE v; Got(p, PROPERTY(NetPositive), v))
        r.NetPositive = v;
    r.VolatRange = DoubleOr(p, PROPERTY(VolatRange), r.VolatRange);
    r.SqrtT = DoubleOr(p, PROPERTY(SqrtT), r.SqrtT);
    r.MaxAddRisk = DoubleOr(p, PROPERTY(MaxAddRisk), r.MaxAddRisk);
    r.A = DoubleOr(p, PROPERTY(A), r.A);
    r.B = DoubleOr(p, PROPERTY(B), r.B);
    r.C = DoubleOr(p, PROPERTY(C), r.C);
    r.D = DoubleOr(p, PROPERTY(D), r.D);
    r.E = DoubleOr(p, PROPERTY(E), r.E);
    ReadDate(p, PROPERTY(ExpiredDate), &r.ExpiredDate);
    if (BYTE v; Got(p, PROPERTY(FuturesType), v))
        r.FuturesType = v;
    // UseNullVolat narrows a BYTE to int8_t, the same way as Is_pct.
    if (BYTE v; Got(p, PROPERTY(UseNullVolat), v))
        r.UseNullVolat = static_cast<int8_t>(v);
    r.S = DoubleOr(p, PROPERTY(S), r.S);
}

// Order matters in this filler: a later read into the same field replaces an earlier one.
void ReadOptionFromCom(IOleOption* p, SOptionStruct& r)
{
    typedef IOleOption I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, PROPERTY(Code), r.Code);
    ReadText(p, PROPERTY(CodeVF), r.CodeVF);
    ReadDecimal(p, PROPERTY(Strike), &r.Strike);
    if (BYTE v; Got(p, PROPERTY(OptType), v))
        r.OptType = v;
    ReadDecimal(p, PROPERTY(BaseGO), &r.BaseGOSell);
    ReadDecimal(p, PROPERTY(BaseGOSell), &r.BaseGOSell);
    ReadDecimal(p, PROPERTY(BaseGOBuy), &r.BaseGOBuy);
    ReadDecimal(p, PROPERTY(SynthBaseGO), &r.SynthBaseGO);
    ReadDecimal(p, PROPERTY(CalcOptPrice), &r.CalcOptPrice);
}

void ReadPartFromCom(IOlePart* p, SPartStruct& r)
{
    typedef IOlePart I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, PROPERTY(Firm), r.Firm);
    ReadText(p, PROPERTY(Code), r.Code);
    // Kod is read after Code into the same field, so the order of these two lines decides which
    // value stays.
    ReadText(p, PROPERTY(Kod), r.Code);
    if (LONGLONG v; Got(p, PROPERTY(FirmID), v))
        r.FirmID = v;
}

// Order numbers and identifiers come as LONGLONG, while Quantity comes as a LONG.
void ReadOrderFromCom(IOleOrder* p, SOrderStruct& r)
{
    typedef IOleOrder I;
    if (!p)
        return;
    ReadKeys(p, r);
    if (LONGLONG v; Got(p, PROPERTY(OrdNum), v))
        r.OrdNum = v;
    ReadText(p, PROPERTY(Firm), r.Firm);
    if (LONGLONG v; Got(p, PROPERTY(FirmID), v))
        r.FirmID = v;
    ReadText(p, PROPERTY(Client), r.Client);
    if (LONGLONG v; Got(p, PROPERTY(ClientID), v))
        r.ClientID = v;
    if (BYTE v; Got(p, PROPERTY(Direction), v))
        r.Direction = v;
    ReadText(p, PROPERTY(Instr), r.Instr);
    if (LONGLONG v; Got(p, PROPERTY(FID), v))
        r.FID = v;
    if (LONG v; Got(p, PROPERTY(Quantity), v))
        r.Quantity = v;
    ReadDecimal(p, PROPERTY(Price), &r.Price);
}

// BuyingOrdNum and SellingOrdNum are read as LONG here, unlike OrdNum in the order filler, which
// is read as a LONGLONG.
void ReadPositionFromCom(IOlePosition* p, SPositionStruct& r)
{
    typedef IOlePosition I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, PROPERTY(Kod), r.Code);
    if (LONGLONG v; Got(p, PROPERTY(ClientID), v))
        r.ClientID = v;
    if (LONGLONG v; Got(p, PROPERTY(FirmID), v))
        r.FirmID = v;
    ReadText(p, PROPERTY(Instr), r.Instr);
    if (LONGLONG v; Got(p, PROPERTY(BCID), v))
        r.BCID = v;
    if (LONGLONG v; Got(p, PROPERTY(FID), v))
        r.FID = v;
    if (LONGLONG v; Got(p, PROPERTY(VFID), v))
        r.VFID = v;
    if (LONG v; Got(p, PROPERTY(Quantity), v))
        r.Quantity = v;
    if (LONG v; Got(p, PROPERTY(BuyingOrdNum), v))
        r.BuyingOrdNum = v;
    if (LONG v; Got(p, PROPERTY(SellingOrdNum), v))
        r.SellingOrdNum = v;
    ReadDecimal(p, PROPERTY(WAPrice), &r.WAPrice);
}

// The four over-risk values are texts parsed by DoubleOr, so a failing getter keeps each current
// value.
void ReadOptionRiskFromCom(IOleExtraRisk* p, SOptionRiskStruct& r)
{
    typedef IOleExtraRisk I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, PROPERTY(Code), r.Code);
    if (BYTE v; Got(p, PROPERTY(Curve), v))
        r.Curve = v;
    if (BYTE v; Got(p, PROPERTY(Count), v))
        r.Count = v;
    if (BYTE v; Got(p, PROPERTY(SubPointsCount), v))
        r.SubPointsCount = v;
    r.LoOverRisk = DoubleOr(p, PROPERTY(LoOverRisk), r.LoOverRisk);
    r.HiOverRisk = DoubleOr(p, PROPERTY(HiOverRisk), r.HiOverRisk);
    r.LoOverTPrice = DoubleOr(p, PROPERTY(LoOverTPrice), r.LoOverTPrice);
    r.HiOverTPrice = DoubleOr(p, PROPERTY(HiOverTPrice), r.HiOverTPrice);
}

void ReadPartRiskFromCom(IOlePoint* p, SPartRiskStruct& r)
{
    typedef IOlePoint I;
    if (!p)
        return;
    ReadKeys(p, r);
    if (LONGLONG v; Got(p, PROPERTY(OwnerID), v))
        r.OwnerID = v;
    ReadText(p, PROPERTY(Instr), r.Instr);
    if (BYTE v; Got(p, PROPERTY(Curve), v))
        r.Curve = v;
    if (BYTE v; Got(p, PROPERTY(Count), v))
        r.Count = v;
    if (BYTE v; Got(p, PROPERTY(SubPointsCount), v))
        r.SubPointsCount = v;
    // The getter names differ from the fields: LoOverRisk fills LoOverRiskSum and HiOverRisk fills
    // HiOverRiskSum.
    r.LoOverRiskSum = DoubleOr(p, PROPERTY(LoOverRisk), r.LoOverRiskSum);
    r.HiOverRiskSum = DoubleOr(p, PROPERTY(HiOverRisk), r.HiOverRiskSum);
}

void ReadPartGOFromCom(IOleGroupGO* p, SPartGOStruct& r)
{
    typedef IOleGroupGO I;
    if (!p)
        return;
    ReadKeys(p, r);
    if (LONGLONG v; Got(p, PROPERTY(PartID), v))
        r.PartID = v;
    ReadText(p, PROPERTY(Instr), r.Instr);
    // GO arrives as text and is parsed into a double. It keeps the record's value unless the
    // getter answers S_OK.
    r.GO = DoubleOr(p, PROPERTY(GO), r.GO);
}

#undef PROPERTY
