#pragma once

#include <cstdint>

#include "model/interfaces/IInstrument.h"

// One risk set: Count point risks (one per scenario price point),
// SubPointsCount sub-point risks, the null-scenario risk, the over-risks
// below the lower and above the upper edge (futures part, options part,
// futures edge cover and sum), the up and down risks and four reserves.
// All values are money of the instrument; a loss is negative.
//
// Counts are 8-bit quantities (0 to 255); counts and indexes are passed as
// 64-bit values so that implementations can check the full value given.
//
// CalcOverRiskSum and ApplyEdgeCoeff have a body here; every implementation
// inherits them unchanged. They work solely through the other operations of
// the set and of the instrument.
//
// The run operations (GetRisks, PutRisks, GetSubRisks, PutSubRisks) move
// `count` consecutive values from index `first` in one call. Their bodies
// here are loops over the single-value operations; an implementation may
// override them with a direct copy, provided the effect stays that of the
// loop: the same values, and for an index the loop would fail on, the same
// exception (values before it may or may not have moved). The GO engine uses
// them to take a stored set into its scratch sets once per pass instead of
// value by value.
class IRisks
{
public:
    virtual ~IRisks() {}

    virtual double GetNULLRisk() = 0;
    virtual void PutNULLRisk(double v) = 0;

    virtual uint64_t GetCount() = 0;
    // Added values read 0.0; whether held values survive is the
    // implementation's choice.
    virtual void SetCount(uint64_t n) = 0;
    virtual double GetRisk(uint64_t i) = 0;
    virtual void PutRisk(uint64_t i, double v) = 0;

    virtual uint64_t GetSubPointsCount() = 0;
    virtual void SetSubPointsCount(uint64_t n) = 0;
    virtual double GetSubRisk(uint64_t j) = 0;
    virtual void PutSubRisk(uint64_t j, double v) = 0;

    virtual double GetDownRisk() = 0;
    virtual void PutDownRisk(double v) = 0;
    virtual double GetUpRisk() = 0;
    virtual void PutUpRisk(double v) = 0;
    virtual double GetLoOverRiskFut() = 0;
    virtual void PutLoOverRiskFut(double v) = 0;
    virtual double GetLoOverRiskOpt() = 0;
    virtual void PutLoOverRiskOpt(double v) = 0;
    virtual double GetLoEdgeFutRiskCover() = 0;
    virtual void PutLoEdgeFutRiskCover(double v) = 0;
    virtual double GetHiOverRiskFut() = 0;
    virtual void PutHiOverRiskFut(double v) = 0;
    virtual double GetHiOverRiskOpt() = 0;
    virtual void PutHiOverRiskOpt(double v) = 0;
    virtual double GetHiEdgeFutRiskCover() = 0;
    virtual void PutHiEdgeFutRiskCover(double v) = 0;
    virtual double GetPremiumOrdReserv() = 0;
    virtual void PutPremiumOrdReserv(double v) = 0;
    virtual double GetPremiumOrdReservUSD() = 0;
    virtual void PutPremiumOrdReservUSD(double v) = 0;
    virtual double GetNegVMReserv() = 0;
    virtual void PutNegVMReserv(double v) = 0;
    virtual double GetNegVMReservUSD() = 0;
    virtual void PutNegVMReservUSD(double v) = 0;

    // Note the order: the sum getters come Hi before Lo, the setters Lo
    // before Hi.
    virtual double GetHiOverRiskSum() = 0;
    virtual double GetLoOverRiskSum() = 0;
    virtual void PutLoOverRiskSum(double v) = 0;
    virtual void PutHiOverRiskSum(double v) = 0;

    // Point risks first .. first + count - 1 into out[0 .. count - 1].
    virtual void GetRisks(uint64_t first, uint64_t count, double* out)
    {
        for (uint64_t k = 0; k < count; ++k)
            out[k] = GetRisk(first + k);
    }
    // values[0 .. count - 1] into point risks first .. first + count - 1.
    virtual void PutRisks(uint64_t first, uint64_t count, const double* values)
    {
        for (uint64_t k = 0; k < count; ++k)
            PutRisk(first + k, values[k]);
    }
    // The same for sub-point risks.
    virtual void GetSubRisks(uint64_t first, uint64_t count, double* out)
    {
        for (uint64_t k = 0; k < count; ++k)
            out[k] = GetSubRisk(first + k);
    }
    virtual void PutSubRisks(uint64_t first, uint64_t count, const double* values)
    {
        for (uint64_t k = 0; k < count; ++k)
            PutSubRisk(first + k, values[k]);
    }

    // Both over-risk sums from their parts: a negative futures over-risk is
    // limited from below by its edge cover (the cover is taken when the two
    // do not compare); a non-negative one is taken as it is.
    virtual void CalcOverRiskSum()
    {
        double lofut;
        if (0 > GetLoOverRiskFut())
        {
            double a = GetLoOverRiskFut();
            double b = GetLoEdgeFutRiskCover();
            lofut = a > b ? a : b;
        }
        else
            lofut = GetLoOverRiskFut();
        PutLoOverRiskSum(lofut + GetLoOverRiskOpt());

        double hifut;
        if (0 > GetHiOverRiskFut())
        {
            double a = GetHiOverRiskFut();
            double b = GetHiEdgeFutRiskCover();
            hifut = a > b ? a : b;
        }
        else
            hifut = GetHiOverRiskFut();
        PutHiOverRiskSum(hifut + GetHiOverRiskOpt());
    }

    // Rebuilds both sums and scales them by the instrument's edge
    // coefficients; does nothing at all when the base contract has no
    // options. Repeating it gives the same sums as one call.
    virtual void ApplyEdgeCoeff(IInstrument* instr)
    {
        if (!instr->GetHasOptions())
            return;
        CalcOverRiskSum();
        double lo = instr->GetLoEdgeCoeff();
        PutLoOverRiskSum(lo * GetLoOverRiskSum());
        double hi = instr->GetHiEdgeCoeff();
        PutHiOverRiskSum(hi * GetHiOverRiskSum());
    }
};
