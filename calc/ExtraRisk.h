#pragma once

// Extra risk of an option: at a price of the underlying, half the change of
// the option's theoretical price when the strike moves one sub-risk step away
// from the money, capped by the virtual futures' MaxAddRisk in price units.
// CalcExtraRisk fills the whole set of one option and volatility curve
// (points, sub-points, edge and NULL prices) with the theoretical prices and
// extra risks the GO engine reads for option positions.

#include <cstdint>

class IInstrument;
class IOptionRisk;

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
void CalcExtraRisk(IInstrument* option, IOptionRisk* risk, uint8_t curve);
