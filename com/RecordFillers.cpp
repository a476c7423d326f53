#include "com/RecordFillers.h"

#include <cstring>

#include "base/DateTime.h"
#include "com/ComConvert.h"
#include "platform/com/Bstr.h"

namespace
{

// A value the getter gave with S_OK. Record fields may stand unaligned, so
// values come back by value and the callers store them.
template <class I, class T>
bool Got(I* object, HRESULT (I::*get)(T*), T& value)
{
    value = T{};
    return (object->*get)(&value) == S_OK;
}

// The text a getter gave, freed at the end of the scope.
class CGotText
{
public:
    template <class I>
    CGotText(I* object, HRESULT (I::*get)(BSTR*))
    {
        m_ok = (object->*get)(&m_text) == S_OK;
    }
    ~CGotText() { SysFreeString(m_text); }
    CGotText(const CGotText&) = delete;
    CGotText& operator=(const CGotText&) = delete;
    explicit operator bool() const { return m_ok; }
    BSTR Get() const { return m_text; }

private:
    BSTR m_text = nullptr;
    bool m_ok = false;
};

template <class I, size_t N>
void ReadText(I* object, HRESULT (I::*get)(BSTR*), char (&field)[N])
{
    if (CGotText text(object, get); text)
        BSTRToChar(nullptr, text.Get(), field, static_cast<int>(N));
}

template <class I>
void ReadDecimal(I* object, HRESULT (I::*get)(BSTR*), Q9BCDII* field)
{
    if (CGotText text(object, get); text)
        BSTRToBcdForRecord(text.Get(), field);
}

// The double of the getter's text, or current when there is none.
template <class I>
double DoubleOr(I* object, HRESULT (I::*get)(BSTR*), double current)
{
    if (CGotText text(object, get); text)
        BSTRToDoubleForRecord(text.Get(), &current);
    return current;
}

template <class I>
void ReadDate(I* object, HRESULT (I::*get)(DATE*), CQ9DateTime* field)
{
    CQ9DateTime t;
    if (DATE d; Got(object, get, d) && DateToQ9Time(d, t))
        std::memcpy(static_cast<void*>(field), &t, sizeof t);
}

template <class I, class R>
void ReadKeys(I* object, R& r)
{
    if (LONGLONG v; Got(object, &I::get_repl_id, v))
        r.replID = v;
    if (LONGLONG v; Got(object, &I::get_repl_rev, v))
        r.replRev = v;
    if (LONGLONG v; Got(object, &I::get_repl_act, v))
        r.replAct = v;
}

} // namespace

void ReadBaseContractFromCom(IOleBaseContract* p, SBaseContractStruct& r)
{
    typedef IOleBaseContract I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, &I::get_Code, r.Code);
    ReadText(p, &I::get_CodeMCS, r.CodeMCS);
    if (BYTE v; Got(p, &I::get_VolatNum, v))
        r.VolatNum = v;
    if (BYTE v; Got(p, &I::get_PointsNum, v))
        r.PointsNum = v;
    r.SubRiskStep = DoubleOr(p, &I::get_SubRiskStep, r.SubRiskStep);
    if (BYTE v; Got(p, &I::get_Is_pct, v))
        r.Is_pct = static_cast<int8_t>(v);
    ReadDecimal(p, &I::get_Rate, &r.Rate);
    // The current volatility is not taken from the caller.
    Q9BCDIISetZero(&r.CurrVolat);
    Q9BCDIIGetFromStr(&r.CurrVolat, "1.0");
    if (BYTE v; Got(p, &I::get_IsUSDContract, v))
        r.IsUSDContract = v;
    r.USDRateCurvatureRadius = DoubleOr(p, &I::get_USDRateRadius, r.USDRateCurvatureRadius);
    r.ShortOptionMinimumCharge = DoubleOr(p, &I::get_ShortOptionMinimumCharge, r.ShortOptionMinimumCharge);
    r.EdgeCoeff = DoubleOr(p, &I::get_EdgeCoeff, r.EdgeCoeff);
}

void ReadFuturesFromCom(IOleFutures* p, SFuturesStruct& r)
{
    typedef IOleFutures I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, &I::get_Code, r.Code);
    ReadText(p, &I::get_CodeBC, r.CodeBC);
    r.Limit = DoubleOr(p, &I::get_Limit, r.Limit);
    ReadDecimal(p, &I::get_CalcPrice, &r.CalcFutPrice);
    if (BYTE v; Got(p, &I::get_SpreadAspect, v))
        r.SpreadAspect = v;
    r.MinStepPrice = DoubleOr(p, &I::get_MinStepPrice, r.MinStepPrice);
    ReadDecimal(p, &I::get_BaseGO, &r.BaseGO);
    ReadDate(p, &I::get_ExpiredDate, &r.ExpiredDate);
    r.MinStep = DoubleOr(p, &I::get_MinStep, r.MinStep);
    if (BYTE v; Got(p, &I::get_Spot, v))
        r.Spot = v;
    ReadDecimal(p, &I::get_RealCalcPrice, &r.RealCalcPrice);
    if (BYTE v; Got(p, &I::get_SubRisk, v))
        r.SubRisk = v;
    if (LONG v; Got(p, &I::get_Lot, v))
        r.Lot = v;
}

void ReadVirtFuturesFromCom(IOleVirtFutures* p, SVirtFuturesStruct& r)
{
    typedef IOleVirtFutures I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, &I::get_Code, r.Code);
    ReadText(p, &I::get_CodeRF, r.CodeRF);
    if (BYTE v; Got(p, &I::get_NetPositive, v))
        r.NetPositive = v;
    r.VolatRange = DoubleOr(p, &I::get_VolatRange, r.VolatRange);
    r.SqrtT = DoubleOr(p, &I::get_SqrtT, r.SqrtT);
    r.MaxAddRisk = DoubleOr(p, &I::get_MaxAddRisk, r.MaxAddRisk);
    r.A = DoubleOr(p, &I::get_A, r.A);
    r.B = DoubleOr(p, &I::get_B, r.B);
    r.C = DoubleOr(p, &I::get_C, r.C);
    r.D = DoubleOr(p, &I::get_D, r.D);
    r.E = DoubleOr(p, &I::get_E, r.E);
    ReadDate(p, &I::get_ExpiredDate, &r.ExpiredDate);
    if (BYTE v; Got(p, &I::get_FuturesType, v))
        r.FuturesType = v;
    if (BYTE v; Got(p, &I::get_UseNullVolat, v))
        r.UseNullVolat = static_cast<int8_t>(v);
    r.S = DoubleOr(p, &I::get_S, r.S);
}

void ReadOptionFromCom(IOleOption* p, SOptionStruct& r)
{
    typedef IOleOption I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, &I::get_Code, r.Code);
    ReadText(p, &I::get_CodeVF, r.CodeVF);
    ReadDecimal(p, &I::get_Strike, &r.Strike);
    if (BYTE v; Got(p, &I::get_OptType, v))
        r.OptType = v;
    ReadDecimal(p, &I::get_BaseGO, &r.BaseGOSell);
    ReadDecimal(p, &I::get_BaseGOSell, &r.BaseGOSell);
    ReadDecimal(p, &I::get_BaseGOBuy, &r.BaseGOBuy);
    ReadDecimal(p, &I::get_SynthBaseGO, &r.SynthBaseGO);
    ReadDecimal(p, &I::get_CalcOptPrice, &r.CalcOptPrice);
}

void ReadPartFromCom(IOlePart* p, SPartStruct& r)
{
    typedef IOlePart I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, &I::get_Firm, r.Firm);
    ReadText(p, &I::get_Code, r.Code);
    ReadText(p, &I::get_Kod, r.Code);
    if (LONGLONG v; Got(p, &I::get_FirmID, v))
        r.FirmID = v;
}

void ReadOrderFromCom(IOleOrder* p, SOrderStruct& r)
{
    typedef IOleOrder I;
    if (!p)
        return;
    ReadKeys(p, r);
    if (LONGLONG v; Got(p, &I::get_OrdNum, v))
        r.OrdNum = v;
    ReadText(p, &I::get_Firm, r.Firm);
    if (LONGLONG v; Got(p, &I::get_FirmID, v))
        r.FirmID = v;
    ReadText(p, &I::get_Client, r.Client);
    if (LONGLONG v; Got(p, &I::get_ClientID, v))
        r.ClientID = v;
    if (BYTE v; Got(p, &I::get_Direction, v))
        r.Direction = v;
    ReadText(p, &I::get_Instr, r.Instr);
    if (LONGLONG v; Got(p, &I::get_FID, v))
        r.FID = v;
    if (LONG v; Got(p, &I::get_Quantity, v))
        r.Quantity = v;
    ReadDecimal(p, &I::get_Price, &r.Price);
}

void ReadPositionFromCom(IOlePosition* p, SPositionStruct& r)
{
    typedef IOlePosition I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, &I::get_Kod, r.Code);
    if (LONGLONG v; Got(p, &I::get_ClientID, v))
        r.ClientID = v;
    if (LONGLONG v; Got(p, &I::get_FirmID, v))
        r.FirmID = v;
    ReadText(p, &I::get_Instr, r.Instr);
    if (LONGLONG v; Got(p, &I::get_BCID, v))
        r.BCID = v;
    if (LONGLONG v; Got(p, &I::get_FID, v))
        r.FID = v;
    if (LONGLONG v; Got(p, &I::get_VFID, v))
        r.VFID = v;
    if (LONG v; Got(p, &I::get_Quantity, v))
        r.Quantity = v;
    if (LONG v; Got(p, &I::get_BuyingOrdNum, v))
        r.BuyingOrdNum = v;
    if (LONG v; Got(p, &I::get_SellingOrdNum, v))
        r.SellingOrdNum = v;
    ReadDecimal(p, &I::get_WAPrice, &r.WAPrice);
}

void ReadOptionRiskFromCom(IOleExtraRisk* p, SOptionRiskStruct& r)
{
    typedef IOleExtraRisk I;
    if (!p)
        return;
    ReadKeys(p, r);
    ReadText(p, &I::get_Code, r.Code);
    if (BYTE v; Got(p, &I::get_Curve, v))
        r.Curve = v;
    if (BYTE v; Got(p, &I::get_Count, v))
        r.Count = v;
    if (BYTE v; Got(p, &I::get_SubPointsCount, v))
        r.SubPointsCount = v;
    r.LoOverRisk = DoubleOr(p, &I::get_LoOverRisk, r.LoOverRisk);
    r.HiOverRisk = DoubleOr(p, &I::get_HiOverRisk, r.HiOverRisk);
    r.LoOverTPrice = DoubleOr(p, &I::get_LoOverTPrice, r.LoOverTPrice);
    r.HiOverTPrice = DoubleOr(p, &I::get_HiOverTPrice, r.HiOverTPrice);
}

void ReadPartRiskFromCom(IOlePoint* p, SPartRiskStruct& r)
{
    typedef IOlePoint I;
    if (!p)
        return;
    ReadKeys(p, r);
    if (LONGLONG v; Got(p, &I::get_OwnerID, v))
        r.OwnerID = v;
    ReadText(p, &I::get_Instr, r.Instr);
    if (BYTE v; Got(p, &I::get_Curve, v))
        r.Curve = v;
    if (BYTE v; Got(p, &I::get_Count, v))
        r.Count = v;
    if (BYTE v; Got(p, &I::get_SubPointsCount, v))
        r.SubPointsCount = v;
    r.LoOverRiskSum = DoubleOr(p, &I::get_LoOverRisk, r.LoOverRiskSum);
    r.HiOverRiskSum = DoubleOr(p, &I::get_HiOverRisk, r.HiOverRiskSum);
}

void ReadPartGOFromCom(IOleGroupGO* p, SPartGOStruct& r)
{
    typedef IOleGroupGO I;
    if (!p)
        return;
    ReadKeys(p, r);
    if (LONGLONG v; Got(p, &I::get_PartID, v))
        r.PartID = v;
    ReadText(p, &I::get_Instr, r.Instr);
    r.GO = DoubleOr(p, &I::get_GO, r.GO);
}
