#pragma once

// Extra risk of an option: at a price of the underlying, half the change of
// the option's theoretical price when the strike moves one sub-risk step away
// from the money, capped by the virtual futures' MaxAddRisk in price units.
// CalcExtraRisk fills the whole set of one option and volatility curve
// (points, sub-points, edge and NULL prices) with the theoretical prices and
// extra risks the GO engine reads for option positions.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/OptionPricing.h"

class IInstrument;
class IOptionRisk;

// The parts of one option's prices that do not depend on the volatility
// curve (SPriceBeforeCurve), kept by CalcExtraRisk from one curve for the
// next curves of the same option: a caller that computes the curves of one
// option in turn passes the same object to each call, and every curve after
// the first skips both logarithms, the smile's exponential and arctangent
// and four divisions of each price. A kept part is taken only for the same
// inputs, to the bit (the option's time, smile and minimal step, and the
// price's type, strike and underlying price); for other inputs the price is
// computed anew and kept instead. Every value stored and every warning
// logged is the one of the call without it.
class CExtraRiskCurves
{
public:
    // Starts a call's prices: what was kept for other option values is
    // dropped.
    void Begin(double sqrtT, const SSmile& smile, double minStep);
    // The next price of the call: TheoreticalPriceEx with corrections.
    double Price(EOptionType type, double strike, double sqrtT, const SSmile& smile, double volMult, double point,
                 double minStep, unsigned* corrections);

private:
    struct SEntry
    {
        bool valid;
        EOptionType type;
        double strike;
        double point;
        SPriceBeforeCurve part;
    };
    // The option values of the kept parts: sqrtT, S, A, B, C, D, E, minStep.
    double m_key[8] = {};
    bool m_keyed = false;
    // The kept parts in the order of a call's prices.
    std::vector<SEntry> m_entries;
    size_t m_next = 0;
};

// The extra risk of the option at the underlying price `price` on the curve
// whose volatility multiplier is volMult. A negative half-difference is
// logged as a warning and gives 0; an option type other than 1 or 2 gives 0.
double CalcExtraRiskInPoint(IInstrument* option, double volMult, double price);

// Rewrites `risk` for the option and curve: sizes and clears it, then stores
// the theoretical price and extra risk at every price point, at every
// sub-point when the futures has sub-risk, and at the edge and NULL prices
// when the base contract has options. On curve 0 with the null volatility the
// theoretical price is the intrinsic value. While the options report is
// enabled the curve's points and edge values are recorded there too. Prices
// that move against the option's direction are only logged.
// With curves, the parts of the prices kept by an earlier curve of the same
// option are taken and this curve's are kept (see CExtraRiskCurves).
void CalcExtraRisk(IInstrument* option, IOptionRisk* risk, uint8_t curve, CExtraRiskCurves* curves = nullptr);
