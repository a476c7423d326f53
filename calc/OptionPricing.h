#pragma once

#include <cstdint>

class IInstrument;

// Option pricing on the underlying futures: the Black formula for options on
// futures without discounting, with the volatility given by a smile in the
// log-moneyness of the strike. A call is priced directly, every other type
// as a put by put-call parity. Degenerate inputs are raised to a floor with a
// warning in the program's log; nothing here throws.

// The option type as stored (OptType) and read from a view (GetOptType): 1 a
// put, 2 a call, 0 for a futures. Any other stored value is kept as it is and
// priced as a put, so the type is converted from the stored number with
// OptionTypeOf and never checked.
enum EOptionType : int32_t
{
    kOptionPut = 1,
    kOptionCall = 2,
};

// The option type of a stored or interface value.
inline EOptionType OptionTypeOf(int32_t stored)
{
    return static_cast<EOptionType>(stored);
}

// Standard normal distribution function (Abramowitz and Stegun 26.2.17):
// exactly 1 above 10, exactly 0 below -10.
double NormalCDF(double x);

// Intrinsic value at an underlying price: strike - price for a put below the
// strike, price - strike for a call above it, else 0 (also for any other type).
double IntrinsicValue(EOptionType type, double price, double strike);

// The smile of a virtual futures: the volatility in percent at the
// log-moneyness x = ln(strike / price) / sqrtT - S is
// (1 - exp(-C x^2)) B + A + atan(E x) D / E.
struct SSmile
{
    double S;
    double A;
    double B;
    double C;
    double D;
    double E;
};

// The smile parameters of the view, read in the order S, A, B, C, D, E.
SSmile ReadSmile(IInstrument* option);

// Theoretical price of an option whose underlying stands at point; volMult
// scales the smile (see VolatilityMultiplier).
double TheoreticalPriceEx(EOptionType type, double strike, double sqrtT, double S, double A, double B, double C,
                          double D, double E, double volMult, double point, double minStep);
// The same with the smile as read from a view.
inline double TheoreticalPriceEx(EOptionType type, double strike, double sqrtT, const SSmile& smile, double volMult,
                                 double point, double minStep)
{
    return TheoreticalPriceEx(type, strike, sqrtT, smile.S, smile.A, smile.B, smile.C, smile.D, smile.E, volMult, point,
                              minStep);
}

// The same, also giving the corrections it made to its inputs (and logged)
// as a word for LogPriceCorrections: for a caller that uses one price twice
// where it was computed twice, and so logs its warnings again.
double TheoreticalPriceEx(EOptionType type, double strike, double sqrtT, const SSmile& smile, double volMult,
                          double point, double minStep, unsigned* corrections);
// Logs the warnings of the corrections a price made, as it logged them.
void LogPriceCorrections(unsigned corrections);

// The part of a price that does not depend on the volatility curve: the
// inputs as raised to their floors (with the corrections that made), the
// smile's volatility before the curve's multiplier and ln(point / strike).
// The prices of one option at one underlying price on different curves
// differ only in the multiplier, so a caller that prices every curve of an
// option keeps this part from the first curve and finishes the others with
// TheoreticalPriceOnCurve, skipping both logarithms, the smile's exponential
// and arctangent and four divisions a price.
struct SPriceBeforeCurve
{
    unsigned corrections; // those of the time, the strike and the point
    double strike;
    double sqrtT;
    double point;
    double smileVol; // the smile's volatility in percent, divided by 100
    double logPointStrike;
};

// TheoreticalPriceEx with its corrections word, also keeping its part before
// the curve.
double TheoreticalPriceEx(EOptionType type, double strike, double sqrtT, const SSmile& smile, double volMult,
                          double point, double minStep, unsigned* corrections, SPriceBeforeCurve* kept);

// The price of a kept part on the curve whose multiplier is volMult: the very
// double TheoreticalPriceEx gives for the kept price's inputs with this
// volMult (the same operations in the same order from the kept values on),
// with the same warnings logged in the same order and the same corrections.
double TheoreticalPriceOnCurve(EOptionType type, const SPriceBeforeCurve& kept, double volMult, unsigned* corrections);

// The smile's multiplier of volatility curve k of volatNum curves:
// (rc + volatRange) * k / (volatNum - 1) + (1 - rc), rc = min(volatRange, 0.9).
// Curve 0 scales by 1 - rc, the last curve by 1 + volatRange.
double VolatilityMultiplier(double volatRange, uint8_t volatNum, uint8_t curve);

// Theoretical price of the option of the view at the underlying price on one
// volatility curve, every parameter read from the view.
double CalcTheoreticalPrice(IInstrument* option, double price, uint8_t curve);
