// Instrument entities of scheme "tq4db": base contracts (table BaseContract),
// futures (Futures), virtual futures (VirtFutures, the underlying of a series
// of options, carrying the volatility smile), options (Option) and the RF rows
// (RF), with their lists.
//
// The instruments are linked by codes: an option's CodeVF is the Code of its
// virtual futures, a virtual futures' CodeRF the Code of its futures, a
// futures' CodeBC the Code of its base contract; a base contract's CodeMCS
// names the group of base contracts margined together. Codes are 25
// characters; finders and loaders cut longer keys.
//
// Validate throws tq4base::CArgumentException (code 2, text followed by
// " - ") at the first rule that fails. Each double rule is an ordered
// comparison with 0.0, so a NaN passes.
#pragma once

#include <cstdint>
#include <string>

#include "model/Entity.h"
#include "model/ObjectList.h"
#include "platform/q9sys/Q9BCDII.h"

// ---------------------------------------------------------------------------
// Base contract

class CBaseContractBase : public CEntity<SBaseContractStruct, TBL_BASECONTRACT>
{
public:
    using CEntity::CEntity;

    std::string GetCodeString() const { return ::GetCodeString(m_rec); }
    std::string GetCodeMCSOrCodeRF() const { return ::GetCodeMCSOrCodeRF(m_rec); }
    void SetCode(const std::string& code) { SetTextField(m_rec.Code, code); }
    void SetCodeMCS(const std::string& code) { SetTextField(m_rec.CodeMCS, code); }

    uint8_t GetVolatNum() const { return m_rec.VolatNum; }
    uint8_t GetPointsNum() const { return m_rec.PointsNum; }
    double GetSubRiskStep() const { return m_rec.SubRiskStep; }
    bool GetHasOptions() const { return m_rec.HasOptions != 0; }
    uint8_t GetIsUSDContract() const { return m_rec.IsUSDContract; }
    double GetUSDRateCurvatureRadius() const { return m_rec.USDRateCurvatureRadius; }
    double GetShortOptionMinimumCharge() const { return m_rec.ShortOptionMinimumCharge; }
    double GetEdgeCoeff() const { return m_rec.EdgeCoeff; }
};

class CBaseContract : public CBaseContractBase
{
public:
    using CBaseContractBase::CBaseContractBase;

    // replAct = -1, Code = code (25 characters), read by IDXBaseContract_Code.
    bool FindByCode(const std::string& code);
    // VolatNum > 1, PointsNum > 1, SubRiskStep > 0, EdgeCoeff > 0.
    void Validate() const;
};

class CBaseContractList : public CObjectList<CBaseContract>
{
public:
    void LoadAll(ITblFactory* factory);
    void LoadByCode(ITblFactory* factory, const std::string& code);
    void LoadByCodeMCS(ITblFactory* factory, const std::string& codeMCS);
};

// ---------------------------------------------------------------------------
// Futures

class CFuturesBase : public CEntity<SFuturesStruct, TBL_FUTURES>
{
public:
    using CEntity::CEntity;

    std::string GetCodeString() const { return ::GetCodeString(m_rec); }
    std::string GetCodeBCOrCodeVF() const { return ::GetCodeBCOrCodeVF(m_rec); }
    void SetCode(const std::string& code) { SetTextField(m_rec.Code, code); }
    void SetCodeBC(const std::string& code) { SetTextField(m_rec.CodeBC, code); }
    int32_t GetIsin() const { return m_rec.Isin; }
    void SetIsin(int32_t isin) { m_rec.Isin = isin; }

    double GetLimit() const { return m_rec.Limit; }
    double GetMinStepPrice() const { return m_rec.MinStepPrice; }
    double GetMinStep() const { return m_rec.MinStep; }
    const Q9BCDII& GetCalcFutPrice() const { return m_rec.CalcFutPrice; }
    Q9BCDII& GetCalcFutPrice() { return m_rec.CalcFutPrice; }
    const Q9BCDII& GetRealCalcPrice() const { return m_rec.RealCalcPrice; }
    Q9BCDII& GetRealCalcPrice() { return m_rec.RealCalcPrice; }
    int32_t GetLot() const { return m_rec.Lot; }
    bool GetSubRisk() const { return m_rec.SubRisk != 0; }
    uint8_t GetSpreadAspect() const { return m_rec.SpreadAspect; }
    uint8_t GetSpot() const { return m_rec.Spot; }
};

// A futures with its two edge prices cached (0.0: not computed). Every
// constructor, the copy included, every assignment and every successful
// finder or Get start the cache afresh, so a cache never outlives the record
// it was computed from.
class CFutures : public CFuturesBase
{
public:
    explicit CFutures(ITblFactory* factory) : CFuturesBase(factory) {}
    CFutures(ITblFactory* factory, const SFuturesStruct& record) : CFuturesBase(factory, record) {}
    CFutures(const CFutures& other) : CFuturesBase(other) {}
    CFutures& operator=(const CFutures& other)
    {
        CFuturesBase::operator=(other);
        ForgetEdgePrices();
        return *this;
    }
    ~CFutures() override {}

    bool Get(uint32_t index);
    void SetRecord(const SFuturesStruct& record)
    {
        CFuturesBase::SetRecord(record);
        ForgetEdgePrices();
    }

    // Code = code (25 characters), IDXFutures_Code.
    bool FindByCode(const std::string& code);
    // Isin = isin, IDXFutures_Isin.
    bool FindByIsin(int32_t isin);
    // replID = replId, IDXFutures_ID_U.
    bool FindByID(int64_t replId);

    // MinStepPrice > 0, MinStep > 0, Limit > 0; then what every calculation
    // of the futures (and of its options) divides by or derives: CalcFutPrice
    // not 0, edge prices (CalcEdgePrices) that are finite and apart from
    // CalcFutPrice, and a finite MinStepPrice / MinStep.
    void Validate() const;

    // The cached edge price; when it is 0.0 and calc is true, both prices
    // are computed first (CalcEdgePrices).
    double GetUpperEdgePrice(bool calc);
    double GetLowerEdgePrice(bool calc);
    // With P = CalcFutPrice and r = 2 * Limit / P: upper = P(1 + r)^3,
    // lower = P(1 - r)^3, multiplied from the left. A CalcFutPrice of 0
    // throws CQ9Error "Float: Divide by zero." (code 0) and keeps the cache.
    void CalcEdgePrices();

private:
    void ForgetEdgePrices()
    {
        m_upperEdgePrice = 0.0;
        m_lowerEdgePrice = 0.0;
    }

    double m_upperEdgePrice = 0.0;
    double m_lowerEdgePrice = 0.0;
};

class CFuturesList : public CObjectList<CFutures>
{
public:
    void LoadAll(ITblFactory* factory);
    void LoadByCodeBC(ITblFactory* factory, const std::string& codeBC);
};

// ---------------------------------------------------------------------------
// Virtual futures

class CVirtFuturesBase : public CEntity<SVirtFuturesStruct, TBL_VIRTFUTURES>
{
public:
    using CEntity::CEntity;

    std::string GetCodeString() const { return ::GetCodeString(m_rec); }
    std::string GetCodeMCSOrCodeRF() const { return ::GetCodeMCSOrCodeRF(m_rec); }
    void SetCode(const std::string& code) { SetTextField(m_rec.Code, code); }
    void SetCodeRF(const std::string& code) { SetTextField(m_rec.CodeRF, code); }

    double GetVolatRange() const { return m_rec.VolatRange; }
    double GetSqrtT() const { return m_rec.SqrtT; }
    double GetMaxAddRisk() const { return m_rec.MaxAddRisk; }
    double GetA() const { return m_rec.A; }
    double GetB() const { return m_rec.B; }
    double GetC() const { return m_rec.C; }
    double GetD() const { return m_rec.D; }
    double GetE() const { return m_rec.E; }
    double GetS() const { return m_rec.S; }
    uint8_t GetFuturesType() const { return m_rec.FuturesType; }
    bool GetUseNullVolat() const { return m_rec.UseNullVolat != 0; }
    bool GetNetPositive() const { return m_rec.NetPositive != 0; }
};

class CVirtFutures : public CVirtFuturesBase
{
public:
    using CVirtFuturesBase::CVirtFuturesBase;

    // replAct = -1, Code = code (25 characters), IDXVirtFutures_Code.
    bool FindByCode(const std::string& code);
    // VolatRange > 0, A >= 0, SqrtT > 0.
    void Validate() const;
};

class CVirtFuturesList : public CObjectList<CVirtFutures>
{
public:
    void LoadAll(ITblFactory* factory);
    void LoadByCodeRF(ITblFactory* factory, const std::string& codeRF);
};

// ---------------------------------------------------------------------------
// Option

class COptionBase : public CEntity<SOptionStruct, TBL_OPTION>
{
public:
    using CEntity::CEntity;

    std::string GetCodeString() const { return ::GetCodeString(m_rec); }
    std::string GetCodeBCOrCodeVF() const { return ::GetCodeBCOrCodeVF(m_rec); }
    void SetCode(const std::string& code) { SetTextField(m_rec.Code, code); }
    void SetCodeVF(const std::string& code) { SetTextField(m_rec.CodeVF, code); }
    int32_t GetIsin() const { return m_rec.Isin; }
    void SetIsin(int32_t isin) { m_rec.Isin = isin; }

    const Q9BCDII& GetStrike() const { return m_rec.Strike; }
    Q9BCDII& GetStrike() { return m_rec.Strike; }
    uint8_t GetOptType() const { return m_rec.OptType; }
};

class COption : public COptionBase
{
public:
    using COptionBase::COptionBase;

    // replAct = -1, Code = code (25 characters), IDXOption_Code.
    bool FindByCode(const std::string& code);
    // Isin = isin, IDXOption_Isin.
    bool FindByIsin(int32_t isin);
};

class COptionList : public CObjectList<COption>
{
public:
    void LoadAll(ITblFactory* factory);
    void LoadByCodeVF(ITblFactory* factory, const std::string& codeVF);
};

// ---------------------------------------------------------------------------
// RF

class CRFBase : public CEntity<SRFStruct, TBL_RF>
{
public:
    using CEntity::CEntity;

    std::string GetRFCode() const { return GetTextField(m_rec.RF_code); }
    void SetRFCode(const std::string& code) { SetTextField(m_rec.RF_code, code); }
    const Q9BCDII& GetFreeMoney() const { return m_rec.Free_money; }
    Q9BCDII& GetFreeMoney() { return m_rec.Free_money; }
};

class CRF : public CRFBase
{
public:
    using CRFBase::CRFBase;
};

class CRFList : public CObjectList<CRF>
{
public:
    void LoadAll(ITblFactory* factory);
    // RF_code = code (7 characters), IDXRF_RF_code.
    void LoadByCode(ITblFactory* factory, const std::string& code);
};
