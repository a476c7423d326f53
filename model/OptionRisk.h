// Option risk: the extra risk and theoretical prices of one option on one
// volatility curve (table OptionRisk of scheme "tq4db", keyed by Code and
// Curve on IDXOptionRisk_CodeCurve), with four value arrays in table Risk under
// the record's replID: ERisk (type 3) and TPrice (type 5) of Count points,
// ESubRisk (4) and SubTPrice (6) of SubPointsCount sub-points.
//
// The option pricing fills it through IOptionRisk; the instrument view loads
// one per curve, or computes and saves it when it is missing. Indexed
// operations reject an index at or above their array's count with
// CArgumentException "COptionRisk::<Op> index is out of range".
#pragma once

#include <cstdint>
#include <string>

#include "model/Entity.h"
#include "model/ObjectList.h"
#include "model/Risk.h"
#include "model/interfaces/IOptionRisk.h"

class COptionRiskBase : public CEntity<SOptionRiskStruct, TBL_OPTIONRISK>
{
public:
    using CEntity::CEntity;

    std::string GetCodeString() const { return ::GetCodeString(m_rec); }
    void SetCode(const std::string& code) { SetTextField(m_rec.Code, code); }
    uint8_t GetCurve() const { return m_rec.Curve; }
    void SetCurve(uint8_t curve) { m_rec.Curve = curve; }
    uint8_t GetCount() const { return m_rec.Count; }
    uint8_t GetSubPointsCount() const { return m_rec.SubPointsCount; }
};

class COptionRisk : public COptionRiskBase, public IOptionRisk
{
public:
    // No table, no factory, empty arrays.
    COptionRisk();
    // A zeroed record bound to table OptionRisk; keeps the factory.
    explicit COptionRisk(ITblFactory* factory);
    // A copy of an enumerated record, empty arrays.
    COptionRisk(ITblFactory* factory, const SOptionRiskStruct& record);
    COptionRisk(const COptionRisk& other);
    COptionRisk& operator=(const COptionRisk& other);
    ~COptionRisk() override {}

    // The record of (code (25 characters), curve) with its arrays. False when
    // there is no record, or when its point arrays do not cover Count (a
    // Count of 0 included): the object then keeps the record's replID, so a
    // following Save rewrites that record and its rows.
    bool Load(const std::string& code, uint8_t curve);
    // The two steps of Load: the record of (code, curve) (false when there
    // is none), and whether the point arrays loaded cover Count.
    bool FindRecord(const std::string& code, uint8_t curve);
    bool ArraysCover() const { return m_ERisk.GetCount() != 0 && m_TPrice.GetCount() != 0; }
    // FindRecord(code, k) for risks[k], k = 0 .. n - 1, in one walk of
    // IDXOptionRisk_CodeCurve; found[k] is its result.
    static void FindRecords(ITblFactory* factory, const std::string& code, COptionRisk* const* risks, size_t n,
                            bool* found);
    // The four arrays of each option risk of the list (records found, so
    // their replIDs set), as Load loads them; the option risks of one option,
    // stored one after the other, in one walk.
    static void LoadArraysOf(ITblFactory* factory, COptionRisk* const* risks, size_t n);
    // The record of the replID set beforehand, with all four arrays,
    // whatever their counts; false when there is no record.
    bool LoadByID();
    // The record as a new row, then each array under its new replID.
    void Insert();
    // The record by replID, then each array (surplus rows deleted).
    void Update();
    using COptionRiskBase::Update;
    // Update when the record has a replID, else Insert.
    void Save();
    // Every stored row of the four arrays, then the record by replID.
    void Delete();
    using COptionRiskBase::Delete;

    // Puts 0.0 into every point and sub-point value and the six scalars.
    void ZeroAll();

    // Back to the state of COptionRisk(factory) with this object's factory
    // (zeroed record, empty arrays), keeping the storage of the arrays' rows
    // for the next load.
    void Reset();

    ITblFactory* GetFactory() const { return m_factory; }
    const CRiskList& GetERiskList() const { return m_ERisk; }
    const CRiskList& GetESubRiskList() const { return m_ESubRisk; }
    const CRiskList& GetTPriceList() const { return m_TPrice; }
    const CRiskList& GetSubTPriceList() const { return m_SubTPrice; }

    // IOptionRisk.
    double GetNULLTPrice() override { return m_rec.NULLTPrice; }
    double GetNULLRisk() override { return m_rec.NULLRisk; }
    double GetLoOverTPrice() override { return m_rec.LoOverTPrice; }
    double GetLoOverRisk() override { return m_rec.LoOverRisk; }
    double GetTPrice(uint64_t i) override;
    double GetERisk(uint64_t i) override;
    double GetSubTPrice(uint64_t j) override;
    double GetESubRisk(uint64_t j) override;
    double GetHiOverTPrice() override { return m_rec.HiOverTPrice; }
    double GetHiOverRisk() override { return m_rec.HiOverRisk; }
    // Nothing happens when n equals Count; else both point arrays are sized
    // and Count = n.
    void SetCount(uint64_t n) override;
    void SetSubPointsCount(uint64_t n) override;
    void PutLoOverRisk(double v) override { m_rec.LoOverRisk = v; }
    void PutHiOverRisk(double v) override { m_rec.HiOverRisk = v; }
    void PutNULLRisk(double v) override { m_rec.NULLRisk = v; }
    void PutNULLTPrice(double v) override { m_rec.NULLTPrice = v; }
    void PutLoOverTPrice(double v) override { m_rec.LoOverTPrice = v; }
    void PutHiOverTPrice(double v) override { m_rec.HiOverTPrice = v; }
    void PutERisk(uint64_t i, double v) override;
    void PutTPrice(uint64_t i, double v) override;
    void PutESubRisk(uint64_t j, double v) override;
    void PutSubTPrice(uint64_t j, double v) override;
    // Runs copied straight from the rows, with the count check of the
    // single-value getter (and its exception) for the whole run.
    void GetTPrices(uint64_t first, uint64_t count, double* out) override;
    void GetERisks(uint64_t first, uint64_t count, double* out) override;
    void GetSubTPrices(uint64_t first, uint64_t count, double* out) override;
    void GetESubRisks(uint64_t first, uint64_t count, double* out) override;

private:
    // Gives the arrays their types and the record's replID as owner.
    void InitArrays();
    // The four arrays of the record's replID (ERisk and TPrice of Count
    // values, ESubRisk and SubTPrice of SubPointsCount), as CRiskList::Load
    // loads each.
    void LoadAllArrays();
    // The values below `limit` of the run, then the getter's exception when
    // the run reaches it.
    static void GetRun(const CRiskList& list, uint64_t limit, uint64_t first, uint64_t count, double* out,
                       const char* error);

    ITblFactory* m_factory = nullptr;
    CRiskList m_ERisk;
    CRiskList m_ESubRisk;
    CRiskList m_TPrice;
    CRiskList m_SubTPrice;
};

// Stored option-risk records; the elements' arrays are not loaded.
class COptionRiskList : public CObjectList<COptionRisk>
{
public:
    void LoadAll(ITblFactory* factory);
    // Code = code (25 characters) and Curve = curve, IDXOptionRisk_CodeCurve.
    void LoadByCodeCurve(ITblFactory* factory, const std::string& code, uint8_t curve);
    // Code = code (25 characters), IDXOptionRisk_Code.
    void LoadByCode(ITblFactory* factory, const std::string& code);
};
