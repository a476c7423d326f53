// The base GO calculator: the GO engine on in-memory risk sets.

#include "calc/BaseGOCalculator.h"

namespace
{
// The sizes the sets are made with; the first reshaping replaces them.
const uint64_t kPlaceholderPoints = 20;
const uint64_t kPlaceholderSubPoints = 10;
} // namespace

CBaseGOCalculator::CBaseGOCalculator() : m_points(0), m_subPoints(0), m_curves(0)
{
    Refill(m_instrumentStage, kPlaceholderPoints, kPlaceholderSubPoints);
    Refill(m_spreadStage, kPlaceholderPoints, 0);
    Refill(m_mcsStage, kPlaceholderPoints, 0);
    Refill(m_totalStage, kPlaceholderPoints, 0);
    Refill(m_curveTemplate, kPlaceholderPoints, kPlaceholderSubPoints);
}

CBaseGOCalculator::~CBaseGOCalculator() {}

void CBaseGOCalculator::Reset()
{
    m_points = 0;
    m_subPoints = 0;
    m_curves = 0;
    m_curveInterfaces.clear();
    m_curveSets.clear();
    Refill(m_instrumentStage, kPlaceholderPoints, kPlaceholderSubPoints);
    Refill(m_curveTemplate, kPlaceholderPoints, kPlaceholderSubPoints);
    Refill(m_spreadStage, kPlaceholderPoints, 0);
    Refill(m_mcsStage, kPlaceholderPoints, 0);
    Refill(m_totalStage, kPlaceholderPoints, 0);
}

void CBaseGOCalculator::ResetRisks(IRisks* risks, uint64_t points, uint64_t subPoints)
{
    risks->SetCount(points);
    risks->SetSubPointsCount(subPoints);
    risks->PutNULLRisk(0.0);
    risks->PutDownRisk(0.0);
    risks->PutUpRisk(0.0);
    risks->PutLoOverRiskFut(0.0);
    risks->PutLoOverRiskOpt(0.0);
    risks->PutHiOverRiskFut(0.0);
    risks->PutHiOverRiskOpt(0.0);
    risks->PutLoEdgeFutRiskCover(0.0);
    risks->PutHiEdgeFutRiskCover(0.0);
    risks->PutPremiumOrdReserv(0.0);
    risks->PutPremiumOrdReservUSD(0.0);
    risks->PutNegVMReserv(0.0);
    risks->PutNegVMReservUSD(0.0);
    risks->PutHiOverRiskSum(0.0);
    risks->PutLoOverRiskSum(0.0);
}

void CBaseGOCalculator::Refill(CIntermediateRisks& risks, uint64_t points, uint64_t subPoints)
{
    risks.SetCount(0);
    risks.SetSubPointsCount(0);
    ResetRisks(&risks, points, subPoints);
}

void CBaseGOCalculator::Rebuild()
{
    // Room for every curve first, so that no set moves while its interface
    // is held.
    m_curveInterfaces.clear();
    m_curveSets.clear();
    m_curveSets.reserve(m_curves);
    m_curveInterfaces.reserve(m_curves);

    Refill(m_instrumentStage, m_points, m_subPoints);
    Refill(m_curveTemplate, m_points, m_subPoints);
    Refill(m_spreadStage, m_points, 0);
    Refill(m_mcsStage, m_points, 0);
    Refill(m_totalStage, m_points, 0);

    for (uint64_t k = 0; k < m_curves; ++k)
    {
        m_curveSets.push_back(m_curveTemplate);
        m_curveInterfaces.push_back(&m_curveSets.back());
    }
}

double CBaseGOCalculator::CalcGO(IInstrument* instr, IPosition* newPos, IPosition* oldPos)
{
    InstrumentOutOfSpread wrapper(instr);

    // The shape is asked of the instrument itself, stopping at the first
    // difference; on a change all three are taken anew and the sets reset.
    if (instr->GetPointsNum() != m_points || instr->GetSubPointsCount() != m_subPoints ||
        instr->GetVolatNum() != m_curves)
    {
        m_points = instr->GetPointsNum();
        m_subPoints = instr->GetSubPointsCount();
        m_curves = instr->GetVolatNum();
        Rebuild();
    }

    GO intermediate;
    GO total;
    SCalcGOJob job = MakeCalcGOJob(1, &wrapper, &intermediate, &total, oldPos, newPos, &m_sellOrders, &m_buyOrders,
                                   &m_curveInterfaces, &m_instrumentStage, &m_spreadStage, &m_mcsStage, &m_totalStage);

    m_engine.CalcGO(&job);
    return intermediate.GetGO();
}
