#include "calc/ExtraRisk.h"

#include <cstring>
#include <string>

#include "base/Log.h"
#include "calc/OptionPricing.h"
#include "calc/Reports.h"
#include "model/interfaces/IInstrument.h"
#include "model/interfaces/IOptionRisk.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{
// A theoretical price on the option's own strike at one underlying price,
// with the corrections it logged: the theoretical price of a call or put at
// a price is the base price of its extra risk there, computed once for both
// and its warnings logged again for the second, as when it was computed
// twice.
struct SKeptPrice
{
    bool valid = false;
    double value = 0;
    unsigned corrections = 0;
};

// What the prices of one option need from its view. The view's values do
// not change while its risks are computed, so a curve's many prices read
// them once instead of a dozen virtual calls per price; every operation on
// them is the one the per-price functions make, in the same order.
struct SOptionInputs
{
    IInstrument* option;
    SSmile smile;
    EOptionType type;
    double strike;
    double sqrtT;
    double minStep;
    double subRiskStep;
    double maxAddRisk;
    double stepPrice;
    // The parts kept across the option's curves, or none.
    CExtraRiskCurves* curves = nullptr;

    explicit SOptionInputs(IInstrument* o)
        : option(o), smile(ReadSmile(o)), type(OptionTypeOf(o->GetOptType())), strike(o->GetStrike()),
          sqrtT(o->GetSqrtT()), minStep(o->GetMinStep()), subRiskStep(o->GetSubRiskStep()),
          maxAddRisk(o->GetMaxAddRisk()), stepPrice(o->GetStepPrice())
    {
    }

    // A price at these values, through the parts kept across the curves
    // when there are.
    double PriceAt(EOptionType kind, double k, double volMult, double price, unsigned* corrections) const
    {
        if (curves)
            return curves->Price(kind, k, sqrtT, smile, volMult, price, minStep, corrections);
        return TheoreticalPriceEx(kind, k, sqrtT, smile, volMult, price, minStep, corrections);
    }
    double PriceAt(EOptionType kind, double k, double volMult, double price) const
    {
        unsigned corrections;
        return PriceAt(kind, k, volMult, price, &corrections);
    }

    // The price on the option's own strike: the one kept, else computed and
    // kept.
    double BasePrice(EOptionType kind, double volMult, double price, SKeptPrice& kept) const
    {
        if (kept.valid)
        {
            kept.valid = false;
            if (kept.corrections)
                LogPriceCorrections(kept.corrections);
            return kept.value;
        }
        kept.value = PriceAt(kind, strike, volMult, price, &kept.corrections);
        kept.valid = true;
        return kept.value;
    }

    // CalcExtraRiskInPoint on these values.
    double ExtraRisk(double volMult, double price, SKeptPrice& kept) const
    {
        double r = 0.0;
        if (type == kOptionCall)
        {
            double base = BasePrice(kOptionCall, volMult, price, kept);
            double shifted = PriceAt(kOptionCall, strike + subRiskStep, volMult, price);
            r = (base - shifted) * 0.5;
            double cap = maxAddRisk / stepPrice;
            if (r > cap)
                r = cap;
        }
        if (type == kOptionPut)
        {
            double base = BasePrice(kOptionPut, volMult, price, kept);
            double shifted = PriceAt(kOptionPut, strike - subRiskStep, volMult, price);
            r = (base - shifted) * 0.5;
            double cap = maxAddRisk / stepPrice;
            if (r > cap)
                r = cap;
        }
        if (r < 0)
        {
            TQ4_LOG_WARNING("CalcExtraRiskInPoint:: Option [%s]. Extra risk is negative",
                            Q9PrintableText(*option->GetCode()).c_str());
            return 0.0;
        }
        return r;
    }
};
} // namespace

double CalcExtraRiskInPoint(IInstrument* option, double volMult, double price)
{
    SKeptPrice none;
    return SOptionInputs(option).ExtraRisk(volMult, price, none);
}

namespace
{
// The theoretical price and the extra risk at one price of the underlying,
// each given the price kept by the other at that price. The theoretical
// price is CalcTheoreticalPrice's, whose curve multiplier is volMult.
struct CPriceValues
{
    SOptionInputs inputs;
    double volMult;
    bool intrinsic; // curve 0 with the null volatility

    double TPrice(double price, SKeptPrice& kept) const
    {
        if (intrinsic)
            return IntrinsicValue(inputs.type, price, inputs.strike);
        if (inputs.type != kOptionPut && inputs.type != kOptionCall)
            return inputs.PriceAt(inputs.type, inputs.strike, volMult, price);
        return inputs.BasePrice(inputs.type, volMult, price, kept);
    }
    double ERisk(double price, SKeptPrice& kept) const { return inputs.ExtraRisk(volMult, price, kept); }
};

// The trend check: a call's price must not fall, a put's must not rise, as
// the underlying rises.
void CheckTrend(IInstrument* option, IOptionRisk* risk, uint8_t curve, unsigned n, EOptionType type)
{
    if (type != kOptionPut && type != kOptionCall)
        return;
    const char* code = option->GetCode()->c_str();
    double prev = risk->GetLoOverTPrice();
    for (unsigned i = 0; i < n; ++i)
    {
        double cur = risk->GetTPrice(i);
        if (type == kOptionCall)
        {
            if (prev > cur)
                TQ4_LOG_WARNING("CalcExtraRisk:: Option [%s], VolatNum [%d], PointNum [%d]. Trend has been changed",
                                Q9PrintableText(code).c_str(), int(curve), int(i));
        }
        else if (cur > prev)
        {
            TQ4_LOG_WARNING("CalcExtraRisk:: Option [%s], VolatNum [%d], PointNum [%d]. Trend has been changed",
                            Q9PrintableText(code).c_str(), int(curve), int(i));
        }
        prev = cur;
    }
    double hi = risk->GetHiOverTPrice();
    if (type == kOptionCall)
    {
        if (prev > hi)
            TQ4_LOG_WARNING("CalcExtraRisk:: Option [%s], VolatNum [%d], PointNum [HiOver]. Trend has been changed",
                            Q9PrintableText(code).c_str(), int(curve));
    }
    else if (hi > prev)
    {
        TQ4_LOG_WARNING("CalcExtraRisk:: Option [%s], VolatNum [%d], PointNum [HiOver]. Trend has been changed",
                        Q9PrintableText(code).c_str(), int(curve));
    }
}
} // namespace

void CExtraRiskCurves::Begin(double sqrtT, const SSmile& smile, double minStep)
{
    const double key[8] = {sqrtT, smile.S, smile.A, smile.B, smile.C, smile.D, smile.E, minStep};
    if (!m_keyed || std::memcmp(key, m_key, sizeof key) != 0)
    {
        std::memcpy(m_key, key, sizeof key);
        m_keyed = true;
        m_entries.clear();
    }
    m_next = 0;
}

namespace
{
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

double CExtraRiskCurves::Price(EOptionType type, double strike, double sqrtT, const SSmile& smile, double volMult,
                               double point, double minStep, unsigned* corrections)
{
    const size_t slot = m_next++;
    if (slot < m_entries.size())
    {
        const SEntry& e = m_entries[slot];
        if (e.valid && e.type == type && SameBits(e.strike, strike) && SameBits(e.point, point))
            return TheoreticalPriceOnCurve(type, e.part, volMult, corrections);
    }
    else
    {
        m_entries.resize(slot + 1);
    }
    // Kept only once the price is through (a floating-point trap leaves the
    // slot empty).
    SEntry& e = m_entries[slot];
    e.valid = false;
    double value = TheoreticalPriceEx(type, strike, sqrtT, smile, volMult, point, minStep, corrections, &e.part);
    e.valid = true;
    e.type = type;
    e.strike = strike;
    e.point = point;
    return value;
}

void CalcExtraRisk(IInstrument* option, IOptionRisk* risk, uint8_t curve, CExtraRiskCurves* curves)
{
    // 1. Size and clear the set.
    unsigned n = option->GetPointsNum();
    bool subRisk = option->GetSubRisk();
    risk->SetCount(n);
    for (unsigned i = 0; i < n; ++i)
    {
        risk->PutERisk(i, 0);
        risk->PutTPrice(i, 0);
    }
    unsigned m = 0;
    if (subRisk)
    {
        m = option->GetSubPointsCount();
        risk->SetSubPointsCount(m);
        for (unsigned j = 0; j < m; ++j)
        {
            risk->PutESubRisk(j, 0);
            risk->PutSubTPrice(j, 0);
        }
    }
    risk->PutLoOverRisk(0);
    risk->PutHiOverRisk(0);
    risk->PutNULLRisk(0);
    risk->PutNULLTPrice(0);
    risk->PutLoOverTPrice(0);
    risk->PutHiOverTPrice(0);

    // 2. The curve's volatility multiplier.
    double volMult = VolatilityMultiplier(option->GetVolatRange(), option->GetVolatNum(), curve);

    // 3. The options report's record of this option and curve.
    CReportOptionsXML& report = GetOptionRiskReport();
    CReportOptionsXML::SVolatility* reported = nullptr;
    if (report.IsEnabled())
    {
        CReportOptionsXML::SOption& entry = report.GetOption(*option->GetCode());
        reported = &report.GetVolatility(entry, curve);
        reported->Value = volMult;
    }

    // 4. How prices are valued on this curve.
    EOptionType type = OptionTypeOf(option->GetOptType());
    CPriceValues values{SOptionInputs(option), volMult, curve == 0 && option->GetUseNullVolat()};
    if (curves)
    {
        curves->Begin(values.inputs.sqrtT, values.inputs.smile, values.inputs.minStep);
        values.inputs.curves = curves;
    }

    // 5. The price points.
    for (unsigned i = 0; i < n; ++i)
    {
        double p = option->GetPointPrice(i);
        SKeptPrice kept;
        risk->PutERisk(i, values.ERisk(p, kept));
        risk->PutTPrice(i, values.TPrice(p, kept));
        if (reported)
        {
            report.AddAddRiskPoint(*reported, {int32_t(i + 1), p, risk->GetERisk(i)});
            report.AddOptPricePoint(*reported, {int32_t(i + 1), p, risk->GetTPrice(i)});
        }
    }

    // 6. The sub-points (the count taken once, above).
    if (subRisk)
    {
        for (unsigned j = 0; j < m; ++j)
        {
            double p = option->GetSubPointPrice(j);
            SKeptPrice kept;
            risk->PutSubTPrice(j, values.TPrice(p, kept));
            risk->PutESubRisk(j, values.ERisk(p, kept));
        }
    }

    // 7. The edge prices and the NULL price.
    if (option->GetHasOptions())
    {
        double lo = option->GetLowerEdgePrice();
        SKeptPrice keptLo;
        risk->PutLoOverTPrice(values.TPrice(lo, keptLo));
        risk->PutLoOverRisk(values.ERisk(lo, keptLo));
        if (reported)
        {
            reported->OptPriceArray.LoOver.X = lo;
            reported->OptPriceArray.LoOver.Value = risk->GetLoOverTPrice();
            reported->AddRiskArray.LoOver.X = lo;
            reported->AddRiskArray.LoOver.Value = risk->GetLoOverRisk();
        }

        double hi = option->GetUpperEdgePrice();
        SKeptPrice keptHi;
        risk->PutHiOverTPrice(values.TPrice(hi, keptHi));
        risk->PutHiOverRisk(values.ERisk(hi, keptHi));
        if (reported)
        {
            reported->OptPriceArray.HiOver.X = hi;
            reported->OptPriceArray.HiOver.Value = risk->GetHiOverTPrice();
            reported->AddRiskArray.HiOver.X = hi;
            reported->AddRiskArray.HiOver.Value = risk->GetHiOverRisk();
        }

        double minStep = option->GetMinStep();
        SKeptPrice keptNull;
        risk->PutNULLTPrice(values.TPrice(minStep, keptNull));
        risk->PutNULLRisk(values.ERisk(minStep, keptNull));
    }

    // 8. The trend check; it changes nothing.
    CheckTrend(option, risk, curve, n, type);
}
