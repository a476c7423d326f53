#pragma once

#include <cstdint>
#include <string>

class IOptionRisk;

// One traded instrument as the calculation sees it: a futures, or an option
// with its virtual futures, futures and base contract, and the scenario grid
// derived from them (PointsNum points from CalcFutPrice - 2 * Limit to
// CalcFutPrice + 2 * Limit, sub-points at multiples of SubRiskStep,
// VolatNum volatility curves). Prices and money are doubles.
class IInstrument
{
public:
    virtual ~IInstrument() {}

    virtual double GetRealCalcPrice() = 0;
    // Money value of one price unit (MinStepPrice / MinStep).
    virtual double GetStepPrice() = 0;
    // The virtual futures' futures type is non-zero (futures-style option).
    virtual bool GetFuturesType() = 0;
    virtual int32_t GetLot() = 0;
    virtual double GetShortOptionMinimumCharge() = 0;
    virtual bool GetHasOptions() = 0;
    virtual double GetCalcFutPrice() = 0;
    virtual double GetLimit() = 0;
    virtual double GetMinStep() = 0;
    virtual double GetLowerEdgePrice() = 0;
    virtual double GetUpperEdgePrice() = 0;
    // Price of scenario point i: the lowest point plus i point steps.
    virtual double GetPointPrice(uint64_t i) = 0;
    virtual double GetLoEdgeCoeff() = 0;
    virtual double GetHiEdgeCoeff() = 0;
    virtual double GetSubPointPrice(uint32_t j) = 0;
    virtual uint8_t GetPointsNum() = 0;
    // 0 when the futures computes no sub-point risks.
    virtual uint8_t GetSubPointsCount() = 0;
    virtual bool GetIsUSDContract() = 0;
    virtual bool GetNetPositive() = 0;
    virtual double GetStrike() = 0;
    // 0 for a futures, else the option type (1 put, 2 call).
    virtual uint8_t GetOptType() = 0;
    // The option's risk on one volatility curve; curve below GetVolatNum(),
    // option views only. Never null; asking for another curve is a usage
    // error of the caller.
    virtual IOptionRisk* GetOptionRisk(uint64_t curve) = 0;
    virtual uint8_t GetVolatNum() = 0;
    // The futures computes sub-point risks.
    virtual bool GetSubRisk() = 0;
    virtual double GetUSDRateCurvatureRadius() = 0;
    // A futures, not an option.
    virtual bool IsFutures() = 0;
    // The futures' SpreadAspect bit flags (the engine tests the bit of value 2).
    virtual uint8_t GetSpreadAspect() = 0;
    // The base contract's CodeMCS copied into out; returns out.
    virtual std::string& GetCodeMCS(std::string& out) = 0;
    virtual double GetSqrtT() = 0;
    virtual double GetS() = 0;
    // Volatility smile coefficients of the virtual futures.
    virtual double GetA() = 0;
    virtual double GetB() = 0;
    virtual double GetC() = 0;
    virtual double GetD() = 0;
    virtual double GetE() = 0;
    virtual double GetVolatRange() = 0;
    virtual double GetSubRiskStep() = 0;
    // Cap of the extra risk.
    virtual double GetMaxAddRisk() = 0;
    virtual const std::string* GetCode() = 0;
    virtual bool GetUseNullVolat() = 0;
    // Minus two limits: the largest price fall.
    virtual double GetNegDoubleLimit() = 0;
};
