// The process-wide base GO calculator: the GO engine on in-memory risk sets.

#include "base/Except.h"
#include "calc/PreCalc.h"

namespace
{
// The sizes the sets are made with; the first reshaping replaces them.
const uint64_t kPlaceholderPoints = 20;
const uint64_t kPlaceholderSubPoints = 10;
} // namespace

// ---------------------------------------------------------------------------
// Risks

CPreCalc::BaseGOCalculator::Risks::Risks(uint64_t points, uint64_t subPoints)
    : m_risk(points, 0.0), m_subRisk(subPoints, 0.0)
{
}

CPreCalc::BaseGOCalculator::Risks::Risks(const Risks& other) = default;

CPreCalc::BaseGOCalculator::Risks& CPreCalc::BaseGOCalculator::Risks::operator=(const Risks& other)
{
    if (this != &other)
        CopyRisks(this, const_cast<Risks*>(&other));
    return *this;
}

CPreCalc::BaseGOCalculator::Risks::~Risks() {}

void CPreCalc::BaseGOCalculator::Risks::SetCount(uint64_t n)
{
    // Every value becomes 0.0, not only the new ones.
    m_risk.assign(n, 0.0);
}

double CPreCalc::BaseGOCalculator::Risks::GetRisk(uint64_t i)
{
    if (i >= m_risk.size())
        throw tq4base::CArgumentException("CPreCalc::BaseGOCalculator::Risks::GetRisk index is out of range");
    return m_risk[i];
}

void CPreCalc::BaseGOCalculator::Risks::PutRisk(uint64_t i, double v)
{
    if (i >= m_risk.size())
        throw tq4base::CArgumentException("CPreCalc::BaseGOCalculator::Risks::PutRisk index is out of range");
    m_risk[i] = v;
}

void CPreCalc::BaseGOCalculator::Risks::SetSubPointsCount(uint64_t n)
{
    m_subRisk.assign(n, 0.0);
}

double CPreCalc::BaseGOCalculator::Risks::GetSubRisk(uint64_t j)
{
    if (j >= m_subRisk.size())
        throw tq4base::CArgumentException("CPreCalc::BaseGOCalculator::Risks::GetSubRisk index is out of range");
    return m_subRisk[j];
}

void CPreCalc::BaseGOCalculator::Risks::PutSubRisk(uint64_t j, double v)
{
    if (j >= m_subRisk.size())
        throw tq4base::CArgumentException("CPreCalc::BaseGOCalculator::Risks::PutSubRisk index is out of range");
    m_subRisk[j] = v;
}

// ---------------------------------------------------------------------------
// The calculator

CPreCalc::BaseGOCalculator::BaseGOCalculator()
    : m_points(0), m_subPoints(0), m_curves(0), m_instrumentStage(kPlaceholderPoints, kPlaceholderSubPoints),
      m_spreadStage(kPlaceholderPoints, 0), m_mcsStage(kPlaceholderPoints, 0), m_totalStage(kPlaceholderPoints, 0),
      m_curveTemplate(kPlaceholderPoints, kPlaceholderSubPoints)
{
}

CPreCalc::BaseGOCalculator::~BaseGOCalculator() {}

void CPreCalc::BaseGOCalculator::Reset()
{
    m_points = 0;
    m_subPoints = 0;
    m_curves = 0;
    m_curveInterfaces.clear();
    m_curveSets.clear();
    ResetRisks(&m_instrumentStage, kPlaceholderPoints, kPlaceholderSubPoints);
    ResetRisks(&m_curveTemplate, kPlaceholderPoints, kPlaceholderSubPoints);
    ResetRisks(&m_spreadStage, kPlaceholderPoints, 0);
    ResetRisks(&m_mcsStage, kPlaceholderPoints, 0);
    ResetRisks(&m_totalStage, kPlaceholderPoints, 0);
}

void CPreCalc::BaseGOCalculator::ResetRisks(IRisks* risks, uint64_t points, uint64_t subPoints)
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

void CPreCalc::BaseGOCalculator::Rebuild()
{
    // Room for every curve first, so that no set moves while its interface
    // is held.
    m_curveInterfaces.clear();
    m_curveSets.clear();
    m_curveSets.reserve(m_curves);
    m_curveInterfaces.reserve(m_curves);

    ResetRisks(&m_instrumentStage, m_points, m_subPoints);
    ResetRisks(&m_curveTemplate, m_points, m_subPoints);
    ResetRisks(&m_spreadStage, m_points, 0);
    ResetRisks(&m_mcsStage, m_points, 0);
    ResetRisks(&m_totalStage, m_points, 0);

    for (uint64_t k = 0; k < m_curves; ++k)
    {
        m_curveSets.push_back(m_curveTemplate);
        m_curveInterfaces.push_back(&m_curveSets.back());
    }
}

double CPreCalc::BaseGOCalculator::CalcGO(IInstrument* instr, IPosition* newPos, IPosition* oldPos)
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
    SCalcGOJob job;
    job.NoFutDiscount = 1;
    job.PremiumReserve = 1;
    job.Reserved = 0;
    job.Instrument = &wrapper;
    job.IntermediateGO = &intermediate;
    job.TotalGO = &total;
    job.OldPosition = oldPos;
    job.NewPosition = newPos;
    job.SellOrders = &m_sellOrders;
    job.BuyOrders = &m_buyOrders;
    job.CurveRisks = &m_curveInterfaces;
    job.InstrumentRisks = &m_instrumentStage;
    job.SpreadRisks = &m_spreadStage;
    job.MCSRisks = &m_mcsStage;
    job.TotalRisks = &m_totalStage;

    m_engine.CalcGO(&job);
    return intermediate.GetGO();
}

// ---------------------------------------------------------------------------
// The process-wide instance

CPreCalc::BaseGOCalculator& CPreCalc::GetBaseGOCalculator()
{
    static BaseGOCalculator calculator;
    return calculator;
}

void CPreCalc::ResetBaseGOCalculator()
{
    GetBaseGOCalculator().Reset();
}
