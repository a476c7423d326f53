#pragma once

// The calculation's view of one traded instrument: a futures, or an option
// together with its virtual futures. Loading joins the records the margin of
// the instrument depends on (futures -> base contract; option -> virtual
// futures -> futures -> base contract), derives the scenario grid and, for an
// option, makes sure the extra-risk record of every volatility curve exists,
// computing and saving the missing ones. The GO engine and the base GO
// calculator read everything about the instrument through IInstrument.
//
// Scenario grid, with F = CalcFutPrice, L = Limit, n = PointsNum:
// points ZL + i * PointStep from ZL = F - 2L to ZR = F + 2L, PointStep =
// 4L / (n - 1); sub-points at (t(ZL) + 1 + j) * SubRiskStep, t(x) = x /
// SubRiskStep cut toward zero, their count t(ZR) - t(ZL).
//
// The view owns its entities and option risks; the tables belong to the
// factory. A view may be loaded again and again; it keeps the storage of its
// option risks' rows from one load to the next. After a failed load the view holds a partial join and must not be
// used for a calculation.

#include <cstdint>
#include <string>
#include <vector>

#include "model/Instruments.h"
#include "model/OptionRisk.h"
#include "model/interfaces/IInstrument.h"

class CInstrument : public IInstrument
{
public:
    explicit CInstrument(ITblFactory* factory);
    ~CInstrument() override;

    CInstrument(const CInstrument&) = delete;
    CInstrument& operator=(const CInstrument&) = delete;

    // Loads the futures, or else the option, of that code with its chain and
    // prepares the view. A missing link is logged at level 2 and thrown as
    // tq4base::CQ9Error (code 0): "Instrument [%s] is absent.", "VF for
    // instrument [%s] is absent.", "Futures for instrument [%s] is absent.",
    // "BC for instrument [%s] is absent.".
    void Load(const std::string& code);
    // The same by Isin; the texts carry the number ("Instrument [%d] is
    // absent." and the like).
    void LoadByIsin(int32_t isin);
    // The derived grid values; for an option the option risks of every
    // curve, loaded or computed and stored.
    void Prepare();
    // Empties the four records, the option risks and the code. A load starts
    // with it, except on a view that is still as built or cleared.
    void Clear();

    // The code under which a client's GO for this instrument is kept: the
    // futures' Code when its SpreadAspect is 0; with the bit of value 2 the
    // base contract's CodeMCS, or its Code when CodeMCS is empty; else "".
    std::string GetGOCode();
    // The futures' Isin for a futures, the option's for an option.
    int32_t GetIsin();

    CBaseContract& GetBaseContract() { return m_baseContract; }
    CFutures& GetFutures() { return m_futures; }
    CVirtFutures& GetVirtFutures() { return m_virtFutures; }
    COption& GetOption() { return m_option; }
    ITblFactory* GetFactory() const { return m_factory; }

    // The option risk of the curve; a curve at or above the number of option
    // risks throws CArgumentException.
    COptionRisk& FindOptionRisk(uint64_t curve);
    size_t GetOptionRiskCount() const { return m_optionRiskCount; }

    // True when the last load computed and stored an option risk that was
    // missing (or filled the options report doing so): a load with an
    // effect. A view loaded without one can stand for another load of the
    // same code as long as the tables it read do not change.
    bool ComputedOptionRisks() const { return m_computedOptionRisks; }

    double GetPointStep() const { return m_pointStep; }
    double GetZL() const { return m_ZL; }
    double GetZR() const { return m_ZR; }

    // Not used by the calculation: point i computed from the records (the
    // last point exactly F + 2L), and the last point whose band [p - h,
    // p + h), h = 2L / (n - 1), holds the price (0 when none does).
    double CalcPointPrice(uint64_t i);
    uint64_t FindPointIndex(double price);

    // IInstrument.
    double GetRealCalcPrice() override;
    double GetStepPrice() override { return m_stepPrice; }
    bool GetFuturesType() override { return m_virtFutures.GetFuturesType() != 0; }
    int32_t GetLot() override { return m_futures.GetLot(); }
    double GetShortOptionMinimumCharge() override { return m_baseContract.GetShortOptionMinimumCharge(); }
    bool GetHasOptions() override { return m_baseContract.GetHasOptions(); }
    double GetCalcFutPrice() override;
    double GetLimit() override { return m_futures.GetLimit(); }
    double GetMinStep() override { return m_futures.GetMinStep(); }
    double GetLowerEdgePrice() override;
    double GetUpperEdgePrice() override;
    double GetPointPrice(uint64_t i) override { return m_ZL + double(i) * m_pointStep; }
    double GetLoEdgeCoeff() override;
    double GetHiEdgeCoeff() override;
    // A sub-point grid whose ends do not fit a 32-bit step count throws
    // tq4base::CQ9Error.
    double GetSubPointPrice(uint32_t j) override;
    uint8_t GetPointsNum() override { return m_baseContract.GetPointsNum(); }
    // 0 unless the futures has SubRisk; more than 255 sub-points, or a grid
    // whose ends do not fit a 32-bit step count, throw tq4base::CQ9Error.
    uint8_t GetSubPointsCount() override;
    bool GetIsUSDContract() override { return m_baseContract.GetIsUSDContract() != 0; }
    bool GetNetPositive() override { return m_virtFutures.GetNetPositive(); }
    double GetStrike() override;
    uint8_t GetOptType() override { return m_isFutures ? 0 : m_option.GetOptType(); }
    IOptionRisk* GetOptionRisk(uint64_t k) override;
    uint8_t GetVolatNum() override { return m_baseContract.GetVolatNum(); }
    bool GetSubRisk() override { return m_futures.GetSubRisk(); }
    double GetUSDRateCurvatureRadius() override { return m_baseContract.GetUSDRateCurvatureRadius(); }
    bool IsFutures() override { return m_isFutures != 0; }
    uint8_t GetSpreadAspect() override { return m_futures.GetSpreadAspect(); }
    std::string& GetCodeMCS(std::string& out) override;
    double GetSqrtT() override { return m_virtFutures.GetSqrtT(); }
    double GetS() override { return m_virtFutures.GetS(); }
    double GetA() override { return m_virtFutures.GetA(); }
    double GetB() override { return m_virtFutures.GetB(); }
    double GetC() override { return m_virtFutures.GetC(); }
    double GetD() override { return m_virtFutures.GetD(); }
    double GetE() override { return m_virtFutures.GetE(); }
    double GetVolatRange() override { return m_virtFutures.GetVolatRange(); }
    double GetSubRiskStep() override { return m_baseContract.GetSubRiskStep(); }
    double GetMaxAddRisk() override { return m_virtFutures.GetMaxAddRisk(); }
    const std::string* GetCode() override { return &m_code; }
    bool GetUseNullVolat() override { return m_virtFutures.GetUseNullVolat(); }
    double GetNegDoubleLimit() override { return -2.0 * m_futures.GetLimit(); }

private:
    // x / SubRiskStep cut toward zero; a quotient that is not a number or
    // does not fit 32 bits throws tq4base::CQ9Error.
    int64_t SubRiskSteps(double x);

    uint8_t m_isFutures;
    ITblFactory* m_factory;
    CBaseContract m_baseContract;
    CFutures m_futures;
    CVirtFutures m_virtFutures;
    COption m_option;
    // The option risks: the first m_optionRiskCount are the view's, the
    // others storage kept from an earlier load for the next one (a view
    // loaded again and again reuses its rows' storage).
    std::vector<COptionRisk> m_optionRisks;
    // Prepare's lists of the option risks found, kept for their storage.
    std::vector<COptionRisk*> m_curveOptionRisks;
    std::vector<COptionRisk*> m_foundOptionRisks;
    bool m_hasOptionRiskRecord[256];
    size_t m_optionRiskCount;
    bool m_computedOptionRisks;
    std::string m_code;
    double m_pointStep;
    double m_ZR;
    double m_ZL;
    double m_stepPrice;

    // Decimal fields as doubles, the low end of the sub-point grid, the
    // number of sub-points and the two edge coefficients, derived once per
    // load: CalcFutPrice by Prepare, the others at their first request (a
    // derivation that fails is tried again at the next). The engine asks for
    // the count and the coefficients several times per calculation.
    bool m_calcFutPriceReady;
    double m_calcFutPrice;
    bool m_realCalcPriceReady;
    double m_realCalcPrice;
    bool m_strikeReady;
    double m_strike;
    bool m_subLowReady;
    int64_t m_subLow;
    bool m_subCountReady;
    uint8_t m_subCount;
    bool m_loEdgeCoeffReady;
    double m_loEdgeCoeff;
    bool m_hiEdgeCoeffReady;
    double m_hiEdgeCoeff;
    // True while the view is as built or as Clear left it.
    bool m_cleared;
};
