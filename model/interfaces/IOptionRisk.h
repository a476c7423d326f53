#pragma once

#include <cstdint>

// Theoretical prices and extra risks of one option on one volatility curve:
// per scenario point, per sub-point, at the null scenario and beyond the two
// edges. The point count has no getter here: callers take it from the
// instrument (IInstrument::GetPointsNum).
//
// Indexed operations reject an index at or above their array's count; the
// implementation reports it by its own exception.
//
// The run getters (GetTPrices, GetERisks, GetSubTPrices, GetESubRisks) read
// `count` consecutive values from index `first` in one call. Their bodies
// here are loops over the single-value getters; an implementation may
// override them with a direct copy that keeps the effect of the loop: the
// same values, and for an index the loop would fail on, the same exception.
class IOptionRisk
{
public:
    virtual ~IOptionRisk() {}

    virtual double GetNULLTPrice() = 0;
    virtual double GetNULLRisk() = 0;
    virtual double GetLoOverTPrice() = 0;
    virtual double GetLoOverRisk() = 0;
    virtual double GetTPrice(uint64_t i) = 0;
    virtual double GetERisk(uint64_t i) = 0;
    virtual double GetSubTPrice(uint64_t j) = 0;
    virtual double GetESubRisk(uint64_t j) = 0;
    virtual double GetHiOverTPrice() = 0;
    virtual double GetHiOverRisk() = 0;

    // Point count of both point arrays (ERisk, TPrice).
    virtual void SetCount(uint64_t n) = 0;
    // Sub-point count of both sub-point arrays (ESubRisk, SubTPrice).
    virtual void SetSubPointsCount(uint64_t n) = 0;

    virtual void PutLoOverRisk(double v) = 0;
    virtual void PutHiOverRisk(double v) = 0;
    virtual void PutNULLRisk(double v) = 0;
    virtual void PutNULLTPrice(double v) = 0;
    virtual void PutLoOverTPrice(double v) = 0;
    virtual void PutHiOverTPrice(double v) = 0;
    virtual void PutERisk(uint64_t i, double v) = 0;
    virtual void PutTPrice(uint64_t i, double v) = 0;
    virtual void PutESubRisk(uint64_t j, double v) = 0;
    virtual void PutSubTPrice(uint64_t j, double v) = 0;

    // Values first .. first + count - 1 into out[0 .. count - 1].
    virtual void GetTPrices(uint64_t first, uint64_t count, double* out)
    {
        for (uint64_t k = 0; k < count; ++k)
            out[k] = GetTPrice(first + k);
    }
    virtual void GetERisks(uint64_t first, uint64_t count, double* out)
    {
        for (uint64_t k = 0; k < count; ++k)
            out[k] = GetERisk(first + k);
    }
    virtual void GetSubTPrices(uint64_t first, uint64_t count, double* out)
    {
        for (uint64_t k = 0; k < count; ++k)
            out[k] = GetSubTPrice(first + k);
    }
    virtual void GetESubRisks(uint64_t first, uint64_t count, double* out)
    {
        for (uint64_t k = 0; k < count; ++k)
            out[k] = GetESubRisk(first + k);
    }
};
