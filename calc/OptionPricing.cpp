#include "calc/OptionPricing.h"

#include <cmath>

#include "base/Log.h"
#include "model/interfaces/IInstrument.h"

namespace
{
// About half an hour in years: 0.007555^2 * 8760 h = 0.5 h.
const double kMinSqrtT = 0.007555;
// The lowest volatility, as a fraction.
const double kMinSigma = 0.01;

// The two parts of the distribution's tail beyond |x|, which do not depend
// on each other: t = 1 / (1 + p |x|) and the density's exp(-x^2 / 2); and
// the tail from them (Abramowitz and Stegun 26.2.17).
inline double NormalT(double x)
{
    return 1 / (1 + 0.2316419 * std::fabs(x));
}

inline double NormalExp(double x)
{
    return std::exp(-0.5 * x * x);
}

inline double NormalTail(double density, double t)
{
    return density * 0.3989423 * t * (0.3193815 + t * (-0.3565638 + t * (1.781478 + t * (-1.821256 + t * 1.330274))));
}
} // namespace

double NormalCDF(double x)
{
    if (x > 10.0)
        return 1.0;
    if (x < -10.0)
        return 0.0;
    double q = NormalTail(NormalExp(x), NormalT(x));
    if (x > 0)
        return 1 - q;
    return q;
}

double IntrinsicValue(EOptionType type, double price, double strike)
{
    if (type == kOptionPut && strike > price)
        return strike - price;
    if (type == kOptionCall && price > strike)
        return price - strike;
    return 0.0;
}

SSmile ReadSmile(IInstrument* option)
{
    SSmile smile;
    smile.S = option->GetS();
    smile.A = option->GetA();
    smile.B = option->GetB();
    smile.C = option->GetC();
    smile.D = option->GetD();
    smile.E = option->GetE();
    return smile;
}

namespace
{
// The corrections of a price's inputs, as bits of TheoreticalPriceEx's
// corrections word, in the order of their warnings.
enum : unsigned
{
    kTimeRaised = 1,
    kStrikeRaised = 2,
    kPointRaised = 4,
    kSigmaRaised = 8,
};

// The warning of one correction. Each text has this one statement, however
// many prices log it, so its enable word is the same for all of them.
__attribute__((noinline, cold)) void WarnCorrection(unsigned correction)
{
    switch (correction)
    {
    case kTimeRaised:
        TQ4_LOG_WARNING("TheoreticalPriceEx: Time to expiration is less then half an hour.");
        break;
    case kStrikeRaised:
        TQ4_LOG_WARNING("TheoreticalPriceEx: Strike is less than min step.");
        break;
    case kPointRaised:
        TQ4_LOG_WARNING("TheoreticalPriceEx: Point is less than min step.");
        break;
    case kSigmaRaised:
        TQ4_LOG_WARNING("TheoreticalPriceEx: Sigma is less 0.01");
        break;
    default:
        break;
    }
}

// The end of a price from its volatility on, with strike, sqrtT and point as
// raised to their floors and ln(point / strike) given: the Black price of
// the call, or the put by parity.
inline double BlackPrice(EOptionType type, double strike, double sqrtT, double point, double sigma, double s,
                         double logPointStrike)
{
    double d1 = (logPointStrike + 0.5 * sqrtT * sqrtT * sigma * sigma) / s;
    double d2 = d1 - s;
    // Within the cuts the two distributions are evaluated side by side, so
    // that their divisions and exponentials, which do not wait for each
    // other, overlap; the operations of each are NormalCDF's.
    double n1, n2;
    if (std::fabs(d1) <= 10.0 && std::fabs(d2) <= 10.0)
    {
        double t1 = NormalT(d1);
        double t2 = NormalT(d2);
        double e1 = NormalExp(d1);
        double e2 = NormalExp(d2);
        double q1 = NormalTail(e1, t1);
        double q2 = NormalTail(e2, t2);
        n1 = d1 > 0 ? 1 - q1 : q1;
        n2 = d2 > 0 ? 1 - q2 : q2;
    }
    else
    {
        n1 = NormalCDF(d1);
        n2 = NormalCDF(d2);
    }
    double call = n1 * point - n2 * strike;
    if (type == kOptionCall)
        return call;
    return call + strike - point;
}

// The price; with kept, its part before the curve is kept there. Inlined
// into each entry point: called, it passes fifteen arguments, and the
// compiler's own choice changes with the size of the formula.
[[gnu::always_inline]] inline double Price(EOptionType type, double strike, double sqrtT, double S, double A, double B,
                                           double C, double D, double E, double volMult, double point, double minStep,
                                           unsigned& corrections, SPriceBeforeCurve* kept)
{
    corrections = 0;
    if (sqrtT < kMinSqrtT)
    {
        corrections |= kTimeRaised;
        WarnCorrection(kTimeRaised);
        sqrtT = kMinSqrtT;
    }
    if (strike < minStep)
    {
        corrections |= kStrikeRaised;
        WarnCorrection(kStrikeRaised);
        strike = minStep;
    }
    if (point < minStep)
    {
        corrections |= kPointRaised;
        WarnCorrection(kPointRaised);
        point = minStep;
    }

    double x = std::log(strike / point) / sqrtT - S;
    // The smile's exponential is called before the arctangent, the longer of
    // the two, so that it does not wait behind it. Both can only overflow,
    // so whichever comes first a trap is the same.
    double bend = std::exp(-(x * C * x));
    // atan(E x) * D / E tends to D x as E goes to 0; at E = 0 the limit is
    // taken instead of 0/0.
    double skew = E != 0.0 ? std::atan(E * x) * D / E : D * x;
    // The division by 100 comes before the multiplier, so the smile's value
    // over 100 is the same for every curve.
    double smileVol = ((1 - bend) * B + A + skew) / 100;
    double sigma = smileVol * volMult;
    if (sigma < kMinSigma)
    {
        sigma = kMinSigma;
        corrections |= kSigmaRaised;
        WarnCorrection(kSigmaRaised);
    }

    double s = sigma * sqrtT;
    double logPointStrike = std::log(point / strike);
    if (kept)
        *kept = {corrections & ~unsigned(kSigmaRaised), strike, sqrtT, point, smileVol, logPointStrike};
    return BlackPrice(type, strike, sqrtT, point, sigma, s, logPointStrike);
}
} // namespace

double TheoreticalPriceEx(EOptionType type, double strike, double sqrtT, double S, double A, double B, double C,
                          double D, double E, double volMult, double point, double minStep)
{
    unsigned corrections;
    return Price(type, strike, sqrtT, S, A, B, C, D, E, volMult, point, minStep, corrections, nullptr);
}

double TheoreticalPriceEx(EOptionType type, double strike, double sqrtT, const SSmile& smile, double volMult,
                          double point, double minStep, unsigned* corrections)
{
    return Price(type, strike, sqrtT, smile.S, smile.A, smile.B, smile.C, smile.D, smile.E, volMult, point, minStep,
                 *corrections, nullptr);
}

double TheoreticalPriceEx(EOptionType type, double strike, double sqrtT, const SSmile& smile, double volMult,
                          double point, double minStep, unsigned* corrections, SPriceBeforeCurve* kept)
{
    return Price(type, strike, sqrtT, smile.S, smile.A, smile.B, smile.C, smile.D, smile.E, volMult, point, minStep,
                 *corrections, kept);
}

double TheoreticalPriceOnCurve(EOptionType type, const SPriceBeforeCurve& kept, double volMult, unsigned* corrections)
{
    // The warnings of the floors, as the price logged them before its smile.
    *corrections = kept.corrections;
    if (kept.corrections)
        LogPriceCorrections(kept.corrections);
    double sigma = kept.smileVol * volMult;
    if (sigma < kMinSigma)
    {
        sigma = kMinSigma;
        *corrections |= kSigmaRaised;
        WarnCorrection(kSigmaRaised);
    }
    double s = sigma * kept.sqrtT;
    return BlackPrice(type, kept.strike, kept.sqrtT, kept.point, sigma, s, kept.logPointStrike);
}

void LogPriceCorrections(unsigned corrections)
{
    for (unsigned correction : {kTimeRaised, kStrikeRaised, kPointRaised, kSigmaRaised})
        if (corrections & correction)
            WarnCorrection(correction);
}

double VolatilityMultiplier(double volatRange, uint8_t volatNum, uint8_t curve)
{
    double rc = 0.9;
    if (volatRange < 0.9)
        rc = volatRange;
    return (rc + volatRange) * double(curve) / double(int(volatNum) - 1) + (1 - rc);
}

double CalcTheoreticalPrice(IInstrument* option, double price, uint8_t curve)
{
    double sqrtT = option->GetSqrtT();
    double strike = option->GetStrike();
    SSmile smile = ReadSmile(option);
    double volatRange = option->GetVolatRange();
    double minStep = option->GetMinStep();
    uint8_t volatNum = option->GetVolatNum();
    double volMult = VolatilityMultiplier(volatRange, volatNum, curve);
    EOptionType type = OptionTypeOf(option->GetOptType());
    return TheoreticalPriceEx(type, strike, sqrtT, smile, volMult, price, minStep);
}
