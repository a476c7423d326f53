#pragma once

// The base GO calculator: the GO engine on positions that exist only in
// memory, with no orders, no stored risks and no spread or MCS grouping. The
// pre-calculation uses one process-wide instance (CPreCalc::
// GetBaseGOCalculator) for the reference margins of every contract.

#include <cstdint>
#include <string>
#include <vector>

#include "calc/CalcGO.h"
#include "calc/IntermediateRisks.h"
#include "model/interfaces/CalcInterfaces.h"

// The GO of one instrument for a change of position. It keeps its risk sets
// between calls and reshapes them only when the instrument's point,
// sub-point or curve count differs from the last one; two calls on
// instruments of one shape without Rebuild between them therefore accumulate
// (the second GO is that of both positions together).
class CBaseGOCalculator
{
public:
    // Receives the GO; the four reserves are ignored.
    class GO : public IGO
    {
    public:
        void PutGO(double v) override { m_GO = v; }
        void PutRezervOrdPrem(double) override {}
        void PutRezervOrdPremUSD(double) override {}
        void PutRezervOrdVM(double) override {}
        void PutRezervOrdVMUSD(double) override {}
        virtual double GetGO() { return m_GO; }

    private:
        double m_GO = 0.0;
    };

    // No orders.
    class EmptyOrderList : public IOrderList
    {
    public:
        uint64_t GetCount() override { return 0; }
        int32_t GetQuantity(uint64_t) override { return 0; }
        uint32_t GetPrevQuantity(uint64_t) override { return 0; }
        double GetPrice(uint64_t) override { return 1000.0; }
    };

    // The wrapped instrument with its spread and MCS grouping hidden:
    // SpreadAspect 0 and an empty CodeMCS; every other operation is the
    // wrapped instrument's.
    class InstrumentOutOfSpread : public IInstrument
    {
    public:
        explicit InstrumentOutOfSpread(IInstrument* instr) : m_instr(instr) {}

        double GetRealCalcPrice() override { return m_instr->GetRealCalcPrice(); }
        double GetStepPrice() override { return m_instr->GetStepPrice(); }
        bool GetFuturesType() override { return m_instr->GetFuturesType(); }
        int32_t GetLot() override { return m_instr->GetLot(); }
        double GetShortOptionMinimumCharge() override { return m_instr->GetShortOptionMinimumCharge(); }
        bool GetHasOptions() override { return m_instr->GetHasOptions(); }
        double GetCalcFutPrice() override { return m_instr->GetCalcFutPrice(); }
        double GetLimit() override { return m_instr->GetLimit(); }
        double GetMinStep() override { return m_instr->GetMinStep(); }
        double GetLowerEdgePrice() override { return m_instr->GetLowerEdgePrice(); }
        double GetUpperEdgePrice() override { return m_instr->GetUpperEdgePrice(); }
        double GetPointPrice(uint64_t i) override { return m_instr->GetPointPrice(i); }
        double GetLoEdgeCoeff() override { return m_instr->GetLoEdgeCoeff(); }
        double GetHiEdgeCoeff() override { return m_instr->GetHiEdgeCoeff(); }
        double GetSubPointPrice(uint32_t j) override { return m_instr->GetSubPointPrice(j); }
        uint8_t GetPointsNum() override { return m_instr->GetPointsNum(); }
        uint8_t GetSubPointsCount() override { return m_instr->GetSubPointsCount(); }
        bool GetIsUSDContract() override { return m_instr->GetIsUSDContract(); }
        bool GetNetPositive() override { return m_instr->GetNetPositive(); }
        double GetStrike() override { return m_instr->GetStrike(); }
        uint8_t GetOptType() override { return m_instr->GetOptType(); }
        IOptionRisk* GetOptionRisk(uint64_t k) override { return m_instr->GetOptionRisk(k); }
        uint8_t GetVolatNum() override { return m_instr->GetVolatNum(); }
        bool GetSubRisk() override { return m_instr->GetSubRisk(); }
        double GetUSDRateCurvatureRadius() override { return m_instr->GetUSDRateCurvatureRadius(); }
        bool IsFutures() override { return m_instr->IsFutures(); }
        uint8_t GetSpreadAspect() override { return 0; }
        std::string& GetCodeMCS(std::string& out) override
        {
            out.clear();
            return out;
        }
        double GetSqrtT() override { return m_instr->GetSqrtT(); }
        double GetS() override { return m_instr->GetS(); }
        double GetA() override { return m_instr->GetA(); }
        double GetB() override { return m_instr->GetB(); }
        double GetC() override { return m_instr->GetC(); }
        double GetD() override { return m_instr->GetD(); }
        double GetE() override { return m_instr->GetE(); }
        double GetVolatRange() override { return m_instr->GetVolatRange(); }
        double GetSubRiskStep() override { return m_instr->GetSubRiskStep(); }
        double GetMaxAddRisk() override { return m_instr->GetMaxAddRisk(); }
        const std::string* GetCode() override { return m_instr->GetCode(); }
        bool GetUseNullVolat() override { return m_instr->GetUseNullVolat(); }
        double GetNegDoubleLimit() override { return m_instr->GetNegDoubleLimit(); }

    private:
        IInstrument* m_instr;
    };

    CBaseGOCalculator();
    ~CBaseGOCalculator();
    CBaseGOCalculator(const CBaseGOCalculator&) = delete;
    CBaseGOCalculator& operator=(const CBaseGOCalculator&) = delete;

    // Resets every risk set to the cached shape, every value 0.0: the
    // instrument stage and the curve template with the cached sub-points,
    // the spread, MCS and total stages without; one copy of the template per
    // curve.
    void Rebuild();
    // The GO of the change from oldPos to newPos in instr, added to what
    // the risk sets hold.
    double CalcGO(IInstrument* instr, IPosition* newPos, IPosition* oldPos);
    // SetCount, SetSubPointsCount, then 0.0 into the fifteen scalars.
    static void ResetRisks(IRisks* risks, uint64_t points, uint64_t subPoints);

    // The state at construction: shape (0, 0, 0), placeholder sets, no
    // curves. For tests.
    void Reset();

    uint64_t GetCachedPoints() const { return m_points; }
    uint64_t GetCachedSubPoints() const { return m_subPoints; }
    uint64_t GetCachedCurves() const { return m_curves; }
    CIntermediateRisks& GetInstrumentStage() { return m_instrumentStage; }
    CIntermediateRisks& GetSpreadStage() { return m_spreadStage; }
    CIntermediateRisks& GetMCSStage() { return m_mcsStage; }
    CIntermediateRisks& GetTotalStage() { return m_totalStage; }
    std::vector<CIntermediateRisks>& GetCurveSets() { return m_curveSets; }

private:
    // ResetRisks on a set emptied first: a resize keeps the values of a
    // CIntermediateRisks, and a reset set must hold 0.0 everywhere, not only
    // at its new points.
    static void Refill(CIntermediateRisks& risks, uint64_t points, uint64_t subPoints);

    uint64_t m_points;
    uint64_t m_subPoints;
    uint64_t m_curves;
    CIntermediateRisks m_instrumentStage;
    CIntermediateRisks m_spreadStage;
    CIntermediateRisks m_mcsStage;
    CIntermediateRisks m_totalStage;
    CIntermediateRisks m_curveTemplate;
    EmptyOrderList m_sellOrders;
    EmptyOrderList m_buyOrders;
    std::vector<CIntermediateRisks> m_curveSets;
    std::vector<IRisks*> m_curveInterfaces;
    CCalcGO m_engine;
};
