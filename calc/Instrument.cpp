/*
 * Builds one instrument's view for the margin calculation by joining its table records: a futures
 * leads to its base contract, and an option leads to its virtual futures, then that futures, then
 * its base contract. Load or LoadByIsin clears any earlier join, walks the chain and then calls
 * Prepare. Prepare caches the scenario grid and, for an option, loads or computes one option risk
 * per volatility curve. The getters read the joined records, and some of them cache a derived
 * value until the next load. Each getter depends on a completed load.
 */
#include "calc/Instrument.h"

#include <cinttypes>
#include <cmath>

#include "base/BCD.h"
#include "base/Except.h"
#include "base/Log.h"
#include "calc/CalcFail.h"
#include "calc/CalcGO.h"
#include "calc/ExtraRisk.h"
#include "platform/q9sys/Q9Printable.h"

// m_cleared starts true, so the first load skips Clear.
CInstrument::CInstrument(ITblFactory* factory)
    : m_isFutures(0), m_factory(factory), m_baseContract(factory), m_futures(factory), m_virtFutures(factory),
      m_option(factory), m_optionRiskCount(0), m_computedOptionRisks(false), m_pointStep(0.0), m_ZR(0.0), m_ZL(0.0),
      m_stepPrice(0.0), m_calcFutPriceReady(false), m_calcFutPrice(0.0), m_realCalcPriceReady(false),
      m_realCalcPrice(0.0), m_strikeReady(false), m_strike(0.0), m_subLowReady(false), m_subLow(0),
      m_subCountReady(false), m_subCount(0), m_loEdgeCoeffReady(false), m_loEdgeCoeff(0.0), m_hiEdgeCoeffReady(false),
      m_hiEdgeCoeff(0.0), m_cleared(true)
{
}

CInstrument::~CInstrument() {}

void CInstrument::Clear()
{
    m_baseContract.Clear();
    // The futures record is replaced with a default-built one rather than cleared.
    m_futures.SetRecord(SFuturesStruct());
    m_virtFutures.Clear();
    m_option.Clear();
    m_optionRiskCount = 0;
    m_computedOptionRisks = false;
    m_code.clear();
    m_calcFutPriceReady = false;
    m_realCalcPriceReady = false;
    m_strikeReady = false;
    m_subLowReady = false;
    m_subCountReady = false;
    m_loEdgeCoeffReady = false;
    m_hiEdgeCoeffReady = false;
    m_cleared = true;
}

void CInstrument::Load(const std::string& code)
{
    // m_cleared is set false before the lookups, so after a load that throws, the next load clears
    // the partial join first.
    if (!m_cleared)
        Clear();
    m_cleared = false;
    // A futures of that code wins, and the option tables are searched only when no futures
    // matches.
    if (m_futures.FindByCode(code))
    {
        m_isFutures = 1;
        m_code = code;
        if (!m_baseContract.FindByCode(m_futures.GetCodeBCOrCodeVF()))
            TQ4_CALC_FAIL("BC for instrument [%s] is absent.", Q9PrintableText(code).c_str());
    }
    else if (m_option.FindByCode(code))
    {
        m_isFutures = 0;
        m_code = code;
        // Each lookup uses a code read from the record found just before it, so this order is
        // fixed.
        if (!m_virtFutures.FindByCode(m_option.GetCodeBCOrCodeVF()))
            TQ4_CALC_FAIL("VF for instrument [%s] is absent.", Q9PrintableText(code).c_str());
        if (!m_futures.FindByCode(m_virtFutures.GetCodeMCSOrCodeRF()))
            TQ4_CALC_FAIL("Futures for instrument [%s] is absent.", Q9PrintableText(code).c_str());
        if (!m_baseContract.FindByCode(m_futures.GetCodeBCOrCodeVF()))
            TQ4_CALC_FAIL("BC for instrument [%s] is absent.", Q9PrintableText(code).c_str());
    }
    else
    {
        TQ4_CALC_FAIL("Instrument [%s] is absent.", Q9PrintableText(code).c_str());
    }
    Prepare();
}

void CInstrument::LoadByIsin(int32_t isin)
{
    if (!m_cleared)
        Clear();
    m_cleared = false;
    if (m_futures.FindByIsin(isin))
    {
        m_isFutures = 1;
        m_code = m_futures.GetCodeString();
        if (!m_baseContract.FindByCode(m_futures.GetCodeBCOrCodeVF()))
            TQ4_CALC_FAIL("BC for instrument [%d] is absent.", int(isin));
    }
    else if (m_option.FindByIsin(isin))
    {
        m_isFutures = 0;
        m_code = m_option.GetCodeString();
        if (!m_virtFutures.FindByCode(m_option.GetCodeBCOrCodeVF()))
            TQ4_CALC_FAIL("VF for instrument [%d] is absent.", int(isin));
        if (!m_futures.FindByCode(m_virtFutures.GetCodeMCSOrCodeRF()))
            TQ4_CALC_FAIL("Futures for instrument [%d] is absent.", int(isin));
        if (!m_baseContract.FindByCode(m_futures.GetCodeBCOrCodeVF()))
            TQ4_CALC_FAIL("BC for instrument [%d] is absent.", int(isin));
    }
    else
    {
        TQ4_CALC_FAIL("Instrument [%d] is absent.", int(isin));
    }
    Prepare();
}

void CInstrument::Prepare()
{
    // Degenerate data is derived as it stands: the validation of the records
    // refuses a PointsNum below 2, a MinStep or Limit not above 0, a
    // CalcFutPrice of 0, and a Limit or MinStepPrice with which the edge
    // prices, their coefficients or the money of a step cannot be computed;
    // rows stored otherwise are taken as they are.
    double limit = m_futures.GetLimit();
    double f = BCDToDouble(m_futures.GetCalcFutPrice());
    m_calcFutPrice = f;
    m_calcFutPriceReady = true;
    // These flags are reset here as well as in Clear, because Prepare can also run on its own and
    // cached values from the records' earlier state must not survive.
    m_realCalcPriceReady = false;
    m_strikeReady = false;
    m_subLowReady = false;
    m_subCountReady = false;
    m_loEdgeCoeffReady = false;
    m_hiEdgeCoeffReady = false;
    int n = m_baseContract.GetPointsNum();
    // With F = 100, L = 5 and n = 5, the step is 20 / 4 = 5, and the points run 90, 95, 100, 105,
    // 110.
    m_pointStep = 4.0 * limit / double(n - 1);
    m_ZL = f - 2.0 * limit;
    m_ZR = f + 2.0 * limit;
    // This is the money value of one price unit; for example, a MinStepPrice of 0.5 over a MinStep
    // of 0.01 gives 50.
    m_stepPrice = m_futures.GetMinStepPrice() / m_futures.GetMinStep();

    if (m_isFutures)
        return;

    // One option risk per curve; a curve without a stored extra risk is
    // computed now and stored for the next time. Objects kept from an
    // earlier load start again as new ones.
    unsigned volatNum = GetVolatNum();
    m_optionRiskCount = 0;
    m_computedOptionRisks = false;
    // The vector only grows, so rows built for a larger curve count stay and are reused by later
    // loads.
    if (m_optionRisks.size() < volatNum)
    {
        m_optionRisks.reserve(volatNum);
        while (m_optionRisks.size() < volatNum)
            m_optionRisks.emplace_back(m_factory);
    }
    // The records first, then the arrays of those found in one walk (the
    // option risks of an option are stored one after the other), then the
    // missing ones computed, curve by curve: what Load does for each curve.
    std::vector<COptionRisk*>& found = m_foundOptionRisks;
    // The array has 256 entries and volatNum is an 8-bit count, so every curve index fits.
    bool* const hasRecord = m_hasOptionRiskRecord;
    found.clear();
    std::vector<COptionRisk*>& risks = m_curveOptionRisks;
    risks.clear();
    for (unsigned k = 0; k < volatNum; ++k)
    {
        m_optionRisks[k].Reset();
        risks.push_back(&m_optionRisks[k]);
    }
    COptionRisk::FindRecords(m_factory, m_code, risks.data(), volatNum, hasRecord);
    for (unsigned k = 0; k < volatNum; ++k)
        if (hasRecord[k])
            found.push_back(&m_optionRisks[k]);
    // Only the risks that have a record get their arrays loaded. The list may be empty.
    COptionRisk::LoadArraysOf(m_factory, found.data(), found.size());
    // The curves computed here share the parts of their prices that do not
    // depend on the curve.
    CExtraRiskCurves curves;
    for (unsigned k = 0; k < volatNum; ++k)
    {
        COptionRisk& risk = m_optionRisks[k];
        // The count is raised before the curve is computed, so curve k is already reachable
        // through GetOptionRisk while CalcExtraRisk runs with this view.
        m_optionRiskCount = k + 1;
        // A curve is computed and saved when it has no record, or when its stored arrays do not
        // cover it.
        if (!hasRecord[k] || !risk.ArraysCover())
        {
            m_computedOptionRisks = true;
            risk.SetCode(m_code);
            risk.SetCurve(uint8_t(k));
            CalcExtraRisk(this, &risk, uint8_t(k), &curves);
            risk.Save();
        }
    }
}

std::string CInstrument::GetGOCode()
{
    uint8_t aspect = m_futures.GetSpreadAspect();
    if (aspect == 0)
        return m_futures.GetCodeString();
    // The spread stage used (the stage rule): the code of the highest stage.
    if (aspect & kSpreadAspectSpreadStage)
    {
        std::string mcs = m_baseContract.GetCodeMCSOrCodeRF();
        if (!mcs.empty())
            return mcs;
        return m_baseContract.GetCodeString();
    }
    // A nonzero aspect without the spread-stage bit gives an empty code.
    return std::string();
}

int32_t CInstrument::GetIsin()
{
    return m_isFutures ? m_futures.GetIsin() : m_option.GetIsin();
}

COptionRisk& CInstrument::FindOptionRisk(uint64_t curve)
{
    // The bound is the count from the last Prepare, not the vector's size. A futures has a count
    // of 0, so every index throws for it.
    if (curve >= m_optionRiskCount)
        throw tq4base::CArgumentException("CInstrument::FindOptionRisk index is out of range");
    return m_optionRisks[curve];
}

IOptionRisk* CInstrument::GetOptionRisk(uint64_t k)
{
    if (k >= m_optionRiskCount)
        throw tq4base::CArgumentException("CInstrument::GetOptionRisk index is out of range");
    return &m_optionRisks[k];
}

double CInstrument::GetRealCalcPrice()
{
    if (!m_realCalcPriceReady)
    {
        m_realCalcPrice = BCDToDouble(m_futures.GetRealCalcPrice());
        m_realCalcPriceReady = true;
    }
    return m_realCalcPrice;
}

double CInstrument::GetCalcFutPrice()
{
    if (!m_calcFutPriceReady)
        return BCDToDouble(m_futures.GetCalcFutPrice());
    return m_calcFutPrice;
}

double CInstrument::GetStrike()
{
    if (!m_strikeReady)
    {
        m_strike = BCDToDouble(m_option.GetStrike());
        m_strikeReady = true;
    }
    return m_strike;
}

double CInstrument::GetLowerEdgePrice()
{
    return m_futures.GetLowerEdgePrice(GetHasOptions());
}

double CInstrument::GetUpperEdgePrice()
{
    return m_futures.GetUpperEdgePrice(GetHasOptions());
}

double CInstrument::GetLoEdgeCoeff()
{
    if (!m_loEdgeCoeffReady)
    {
        double limit = m_futures.GetLimit();
        // With an EdgeCoeff of 1, L = 5, F = 100 and a lower edge of 85, the result is 1 * 10 / 15
        // ≈ 0.667. Whatever the division yields is cached until the next load.
        m_loEdgeCoeff = m_baseContract.GetEdgeCoeff() * (2.0 * limit) / (GetCalcFutPrice() - GetLowerEdgePrice());
        m_loEdgeCoeffReady = true;
    }
    return m_loEdgeCoeff;
}

double CInstrument::GetHiEdgeCoeff()
{
    if (!m_hiEdgeCoeffReady)
    {
        double limit = m_futures.GetLimit();
        m_hiEdgeCoeff = m_baseContract.GetEdgeCoeff() * (2.0 * limit) / (GetUpperEdgePrice() - GetCalcFutPrice());
        m_hiEdgeCoeffReady = true;
    }
    return m_hiEdgeCoeff;
}

int64_t CInstrument::SubRiskSteps(double x)
{
    double step = m_baseContract.GetSubRiskStep();
    double q = x / step;
    // Cut toward zero, the quotient must land in the 32-bit range; a NaN
    // fails both comparisons.
    if (!(q > -2147483649.0 && q < 2147483648.0))
        TQ4_CALC_FAIL("Instrument [%s]: price %f is out of the sub-point grid of step %f.",
                      Q9PrintableText(m_code).c_str(), x, step);
    // Truncation goes toward zero: with a step of 0.25, 90 gives 360, and -0.3 gives -1, not -2.
    return int64_t(std::trunc(q));
}

double CInstrument::GetSubPointPrice(uint32_t j)
{
    if (!m_subLowReady)
    {
        double f = GetCalcFutPrice();
        double limit = m_futures.GetLimit();
        m_subLow = SubRiskSteps(f - 2.0 * limit);
        m_subLowReady = true;
    }
    // The first sub-point lies one step above t(ZL). With ZL = 90 and a step of 0.25, j = 0 gives
    // 361 * 0.25 = 90.25.
    return double(m_subLow + 1 + int64_t(j)) * m_baseContract.GetSubRiskStep();
}

uint8_t CInstrument::GetSubPointsCount()
{
    if (m_subCountReady)
        return m_subCount;
    // When SubRisk is off, 0 is returned without setting the ready flag, so the record is read
    // again on each call.
    if (!m_futures.GetSubRisk())
        return 0;
    double f = GetCalcFutPrice();
    double limit = m_futures.GetLimit();
    // With F = 100, L = 5 and a step of 0.25, the count is t(110) - t(90) = 440 - 360 = 80.
    int64_t count = SubRiskSteps(f + 2.0 * limit) - SubRiskSteps(f - 2.0 * limit);
    // The count is an 8-bit quantity everywhere it is stored and walked.
    if (count < 0 || count > 255)
        TQ4_CALC_FAIL("Instrument [%s] has %" PRId64 " sub-points, the count must be 0 to 255.",
                      Q9PrintableText(m_code).c_str(), count);
    m_subCount = uint8_t(count);
    m_subCountReady = true;
    return m_subCount;
}

std::string& CInstrument::GetCodeMCS(std::string& out)
{
    out = m_baseContract.GetCodeMCSOrCodeRF();
    return out;
}

double CInstrument::CalcPointPrice(uint64_t i)
{
    double f = GetCalcFutPrice();
    double limit = m_futures.GetLimit();
    uint64_t n = m_baseContract.GetPointsNum();
    // The last point returns the exact edge, which avoids rounding in the general formula.
    if (i == n - 1)
        return f + 2.0 * limit;
    // 2i times 2L / (n - 1) equals i times the point step. With F = 100, L = 5 and n = 5, i = 1
    // gives 90 + 2 * 10 / 4 = 95.
    return (f - 2.0 * limit) + double(2 * i) * (2.0 * limit) / double(int64_t(n) - 1);
}

uint64_t CInstrument::FindPointIndex(double price)
{
    double limit = m_futures.GetLimit();
    uint64_t n = m_baseContract.GetPointsNum();
    // h is half a point step, so neighbouring bands only touch and never overlap.
    double h = 2.0 * limit / double(int64_t(n) - 1);
    uint64_t found = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        double p = CalcPointPrice(i);
        // For example, with points at 95 and 100 and h = 2.5, a price of 97 falls in [92.5, 97.5)
        // and gives 1. A price outside the grid leaves 0, which cannot be told apart from point 0.
        if (p - h <= price && price < p + h)
            found = i;
    }
    return found;
}
