#include "model/Instruments.h"

#include <cfenv>
#include <cmath>

#include "base/BCD.h"

namespace
{

// The edge prices of a futures of price p and limit L, as every calculation
// computes them: r = 2L / p, upper = p(1 + r)^3 and lower = p(1 - r)^3,
// multiplied from the left.
void EdgePrices(double p, double limit, double& upper, double& lower)
{
    const double r = (limit * 2.0) / p;
    upper = p * (1.0 + r) * (1.0 + r) * (1.0 + r);
    lower = p * (1.0 - r) * (1.0 - r) * (1.0 - r);
}

// What the calculation derives from a futures' record, worked out with the
// floating-point traps held: the validation must refuse an overflow by its
// rule, not trap in whatever guard the caller has armed. The values pass
// through volatile variables, so that no arithmetic moves out from between
// holding the traps and giving back the caller's traps and flags.
struct SFuturesDerived
{
    double upper;
    double lower;
    double stepPrice;
};

SFuturesDerived DeriveWithTrapsHeld(double p, double limit, double minStepPrice, double minStep)
{
    volatile double in[4] = {p, limit, minStepPrice, minStep};
    volatile double out[3];
    std::fenv_t env;
    std::feholdexcept(&env);
    double upper = 0.0;
    double lower = 0.0;
    EdgePrices(in[0], in[1], upper, lower);
    out[0] = upper;
    out[1] = lower;
    out[2] = in[2] / in[3];
    std::fesetenv(&env);
    return {out[0], out[1], out[2]};
}

} // namespace

// ---------------------------------------------------------------------------
// Base contract

bool CBaseContract::FindByCode(const std::string& code)
{
    m_rec.replAct = -1;
    SetTextField(m_rec.Code, code);
    return Get(IDXBaseContract_Code);
}

void CBaseContract::Validate() const
{
    if (m_rec.VolatNum <= 1)
        throw tq4base::CArgumentException("CBaseContract::Validate - VolatNum should be greather then 1");
    if (m_rec.PointsNum <= 1)
        throw tq4base::CArgumentException("CBaseContract::Validate - PointsNum should be greather then 1");
    if (m_rec.SubRiskStep <= 0.0)
        throw tq4base::CArgumentException("CBaseContract::Validate - SubRiskStep should be positive");
    if (m_rec.EdgeCoeff <= 0.0)
        throw tq4base::CArgumentException("CBaseContract::Validate - EdgeCoeff should be positive");
}

void CBaseContractList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CBaseContractList::LoadByCode(ITblFactory* factory, const std::string& code)
{
    SBaseContractStruct key;
    SetTextField(key.Code, code);
    LoadKey(factory, IDXBaseContract_Code, key, 60);
}

void CBaseContractList::LoadByCodeMCS(ITblFactory* factory, const std::string& codeMCS)
{
    SBaseContractStruct key;
    SetTextField(key.CodeMCS, codeMCS);
    LoadKey(factory, IDXBaseContract_CodeMCS, key, 60);
}

// ---------------------------------------------------------------------------
// Futures

bool CFutures::Get(uint32_t index)
{
    const bool found = CFuturesBase::Get(index);
    if (found)
        ForgetEdgePrices();
    return found;
}

bool CFutures::FindByCode(const std::string& code)
{
    SetTextField(m_rec.Code, code);
    return Get(IDXFutures_Code);
}

bool CFutures::FindByIsin(int32_t isin)
{
    m_rec.Isin = isin;
    return Get(IDXFutures_Isin);
}

bool CFutures::FindByID(int64_t replId)
{
    m_rec.replID = replId;
    return Get(IDXFutures_ID_U);
}

void CFutures::Validate() const
{
    if (m_rec.MinStepPrice <= 0.0)
        throw tq4base::CArgumentException("CFutures::Validate - MinStepPrice should be positive");
    if (m_rec.MinStep <= 0.0)
        throw tq4base::CArgumentException("CFutures::Validate - MinStep should be positive");
    // The edge prices and the scenario points are spread over the Limit: at 0
    // or below a futures would have no price range (a GO of 0, NaN edges).
    if (m_rec.Limit <= 0.0)
        throw tq4base::CArgumentException("CFutures::Validate - Limit should be positive");

    // Values with which every calculation of the futures and of its options
    // fails: the edge prices divide by CalcFutPrice, an edge coefficient
    // divides by the distance of its edge price from CalcFutPrice, and the
    // price grid derives the money of a step. A NaN passes, as above.
    const double p = BCDToDouble(m_rec.CalcFutPrice);
    if (p == 0.0)
        throw tq4base::CArgumentException("CFutures::Validate - CalcFutPrice should be not zero");
    const SFuturesDerived d = DeriveWithTrapsHeld(p, m_rec.Limit, m_rec.MinStepPrice, m_rec.MinStep);
    if (std::isinf(d.upper) || std::isinf(d.lower))
        throw tq4base::CArgumentException("CFutures::Validate - Limit is too large for CalcFutPrice");
    if (d.upper == p || d.lower == p)
        throw tq4base::CArgumentException("CFutures::Validate - Limit is too small for CalcFutPrice");
    if (std::isinf(d.stepPrice))
        throw tq4base::CArgumentException("CFutures::Validate - MinStepPrice is too large for MinStep");
}

double CFutures::GetUpperEdgePrice(bool calc)
{
    if (m_upperEdgePrice == 0.0 && calc)
        CalcEdgePrices();
    return m_upperEdgePrice;
}

double CFutures::GetLowerEdgePrice(bool calc)
{
    if (m_lowerEdgePrice == 0.0 && calc)
        CalcEdgePrices();
    return m_lowerEdgePrice;
}

void CFutures::CalcEdgePrices()
{
    const double p = BCDToDouble(m_rec.CalcFutPrice);
    // Outside the dispatcher's floating-point guard a zero price would store
    // infinities; report it as the guard would.
    if (p == 0.0)
        throw tq4base::CQ9Error("Float: Divide by zero.", 0);
    double upper = 0.0;
    double lower = 0.0;
    EdgePrices(p, m_rec.Limit, upper, lower);
    m_upperEdgePrice = upper;
    m_lowerEdgePrice = lower;
}

void CFuturesList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CFuturesList::LoadByCodeBC(ITblFactory* factory, const std::string& codeBC)
{
    SFuturesStruct key;
    SetTextField(key.CodeBC, codeBC);
    LoadKey(factory, IDXFutures_CodeBC, key);
}

// ---------------------------------------------------------------------------
// Virtual futures

bool CVirtFutures::FindByCode(const std::string& code)
{
    m_rec.replAct = -1;
    SetTextField(m_rec.Code, code);
    return Get(IDXVirtFutures_Code);
}

void CVirtFutures::Validate() const
{
    if (m_rec.VolatRange <= 0.0)
        throw tq4base::CArgumentException("CVirtFutures::Validate - VolatRange should be positive");
    if (m_rec.A < 0.0)
        throw tq4base::CArgumentException("CVirtFutures::Validate - 'A' should be not negative");
    if (m_rec.SqrtT <= 0.0)
        throw tq4base::CArgumentException("CVirtFutures::Validate - SqrtT should be positive");
}

void CVirtFuturesList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CVirtFuturesList::LoadByCodeRF(ITblFactory* factory, const std::string& codeRF)
{
    SVirtFuturesStruct key;
    SetTextField(key.CodeRF, codeRF);
    LoadKey(factory, IDXVirtFutures_CodeRF, key);
}

// ---------------------------------------------------------------------------
// Option

bool COption::FindByCode(const std::string& code)
{
    m_rec.replAct = -1;
    SetTextField(m_rec.Code, code);
    return Get(IDXOption_Code);
}

bool COption::FindByIsin(int32_t isin)
{
    m_rec.Isin = isin;
    return Get(IDXOption_Isin);
}

void COptionList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory, 1000);
}

void COptionList::LoadByCodeVF(ITblFactory* factory, const std::string& codeVF)
{
    SOptionStruct key;
    SetTextField(key.CodeVF, codeVF);
    LoadKey(factory, IDXOption_CodeVF, key, 60);
}

// ---------------------------------------------------------------------------
// RF

void CRFList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CRFList::LoadByCode(ITblFactory* factory, const std::string& code)
{
    SRFStruct key;
    SetTextField(key.RF_code, code);
    LoadKey(factory, IDXRF_RF_code, key);
}
