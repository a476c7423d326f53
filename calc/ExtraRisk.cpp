#include "calc/ExtraRisk.h"

#include <string>

#include "base/Log.h"
#include "calc/OptionPricing.h"
#include "calc/Reports.h"
#include "model/interfaces/IInstrument.h"
#include "model/interfaces/IOptionRisk.h"

double CalcExtraRiskInPoint(IInstrument* option, double volMult, double price)
{
    double r = 0.0;
    SSmile smile = ReadSmile(option);
    int type = option->GetOptType();

    if (type == 2)
    {
        double strike = option->GetStrike();
        double sqrtT = option->GetSqrtT();
        double minStep = option->GetMinStep();
        double base = TheoreticalPriceEx(2, strike, sqrtT, smile, volMult, price, minStep);
        double shifted =
            TheoreticalPriceEx(2, strike + option->GetSubRiskStep(), sqrtT, smile, volMult, price, minStep);
        r = (base - shifted) * 0.5;
        double cap = option->GetMaxAddRisk() / option->GetStepPrice();
        if (r > cap)
            r = cap;
    }
    if (type == 1)
    {
        double strike = option->GetStrike();
        double sqrtT = option->GetSqrtT();
        double minStep = option->GetMinStep();
        double base = TheoreticalPriceEx(1, strike, sqrtT, smile, volMult, price, minStep);
        double shifted =
            TheoreticalPriceEx(1, strike - option->GetSubRiskStep(), sqrtT, smile, volMult, price, minStep);
        r = (base - shifted) * 0.5;
        double cap = option->GetMaxAddRisk() / option->GetStepPrice();
        if (r > cap)
            r = cap;
    }
    if (r < 0)
    {
        TQ4_LOG_WARNING("CalcExtraRiskInPoint:: Option [%s]. Extra risk is negative", option->GetCode()->c_str());
        return 0.0;
    }
    return r;
}

namespace
{
// The theoretical price and the extra risk at one price of the underlying.
struct CPriceValues
{
    IInstrument* option;
    uint8_t curve;
    double volMult;
    bool intrinsic; // curve 0 with the null volatility
    int type;
    double strike;

    double TPrice(double price) const
    {
        if (intrinsic)
            return IntrinsicValue(type, price, strike);
        return CalcTheoreticalPrice(option, price, curve);
    }
    double ERisk(double price) const { return CalcExtraRiskInPoint(option, volMult, price); }
};

// The trend check: a call's price must not fall, a put's must not rise, as
// the underlying rises.
void CheckTrend(IInstrument* option, IOptionRisk* risk, uint8_t curve, unsigned n, int type)
{
    if (type != 1 && type != 2)
        return;
    const char* code = option->GetCode()->c_str();
    double prev = risk->GetLoOverTPrice();
    for (unsigned i = 0; i < n; ++i)
    {
        double cur = risk->GetTPrice(i);
        if (type == 2)
        {
            if (prev > cur)
                TQ4_LOG_WARNING("CalcExtraRisk:: Option [%s], VolatNum [%d], PointNum [%d]. Trend has been changed",
                                code, int(curve), int(i));
        }
        else if (cur > prev)
        {
            TQ4_LOG_WARNING("CalcExtraRisk:: Option [%s], VolatNum [%d], PointNum [%d]. Trend has been changed", code,
                            int(curve), int(i));
        }
        prev = cur;
    }
    double hi = risk->GetHiOverTPrice();
    if (type == 2)
    {
        if (prev > hi)
            TQ4_LOG_WARNING("CalcExtraRisk:: Option [%s], VolatNum [%d], PointNum [HiOver]. Trend has been changed",
                            code, int(curve));
    }
    else if (hi > prev)
    {
        TQ4_LOG_WARNING("CalcExtraRisk:: Option [%s], VolatNum [%d], PointNum [HiOver]. Trend has been changed", code,
                        int(curve));
    }
}
} // namespace

void CalcExtraRisk(IInstrument* option, IOptionRisk* risk, uint8_t curve)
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
    int type = option->GetOptType();
    CPriceValues values{option, curve, volMult, curve == 0 && option->GetUseNullVolat(), type, option->GetStrike()};

    // 5. The price points.
    for (unsigned i = 0; i < n; ++i)
    {
        double p = option->GetPointPrice(i);
        risk->PutERisk(i, values.ERisk(p));
        risk->PutTPrice(i, values.TPrice(p));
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
            risk->PutSubTPrice(j, values.TPrice(p));
            risk->PutESubRisk(j, values.ERisk(p));
        }
    }

    // 7. The edge prices and the NULL price.
    if (option->GetHasOptions())
    {
        double lo = option->GetLowerEdgePrice();
        risk->PutLoOverTPrice(values.TPrice(lo));
        risk->PutLoOverRisk(values.ERisk(lo));
        if (reported)
        {
            reported->OptPriceArray.LoOver.X = lo;
            reported->OptPriceArray.LoOver.Value = risk->GetLoOverTPrice();
            reported->AddRiskArray.LoOver.X = lo;
            reported->AddRiskArray.LoOver.Value = risk->GetLoOverRisk();
        }

        double hi = option->GetUpperEdgePrice();
        risk->PutHiOverTPrice(values.TPrice(hi));
        risk->PutHiOverRisk(values.ERisk(hi));
        if (reported)
        {
            reported->OptPriceArray.HiOver.X = hi;
            reported->OptPriceArray.HiOver.Value = risk->GetHiOverTPrice();
            reported->AddRiskArray.HiOver.X = hi;
            reported->AddRiskArray.HiOver.Value = risk->GetHiOverRisk();
        }

        double minStep = option->GetMinStep();
        risk->PutNULLTPrice(values.TPrice(minStep));
        risk->PutNULLRisk(values.ERisk(minStep));
    }

    // 8. The trend check; it changes nothing.
    CheckTrend(option, risk, curve, n, type);
}
