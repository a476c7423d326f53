// Point risk of a participant: the stored risk set of one participant for
// one instrument code and one volatility curve (table PartRisk of scheme
// "tq4db", keyed by OwnerID, Instr and Curve on IDXPartRisk_OwnerIDInstrCurve),
// with two value arrays in table Risk under the record's replID: Risk (type 1)
// of Count points and SubRisk (type 2) of SubPointsCount sub-points.
// CPartRisk is an IRisks, so the GO engine writes its results straight into
// it; the caller saves it.
//
// Point risks: a put beyond the rows present extends the array; an index of
// 256 or more is refused, and so is a read of a row the array does not hold
// (CArgumentException). Sub-point risks are checked against SubPointsCount.
#pragma once

#include <cstdint>
#include <string>

#include "model/Entity.h"
#include "model/ObjectList.h"
#include "model/Risk.h"
#include "model/interfaces/IRisks.h"

class CInstrument;

class CPartRiskBase : public CEntity<SPartRiskStruct, TBL_PARTRISK>
{
public:
    using CEntity::CEntity;

    int64_t GetOwnerID() const { return m_rec.OwnerID; }
    void SetOwnerID(int64_t id) { m_rec.OwnerID = id; }
    std::string GetInstr() const { return GetTextField(m_rec.Instr); }
    void SetInstr(const std::string& instr) { SetTextField(m_rec.Instr, instr); }
    uint8_t GetCurve() const { return m_rec.Curve; }
    void SetCurve(uint8_t curve) { m_rec.Curve = curve; }
};

// The interface comes first: the engine calls the arrays through IRisks
// without an adjusting thunk.
class CPartRisk : public IRisks, public CPartRiskBase
{
public:
    // A zeroed record bound to table PartRisk, two empty arrays; keeps the factory.
    explicit CPartRisk(ITblFactory* factory);
    // A copy of an enumerated record, empty arrays.
    CPartRisk(ITblFactory* factory, const SPartRiskStruct& record);
    CPartRisk(const CPartRisk& other);
    CPartRisk& operator=(const CPartRisk& other);
    // Copies the record only.
    CPartRisk& operator=(const SPartRiskStruct& record);
    ~CPartRisk() override {}

    // OwnerID, Instr (25 characters) and Curve, IDXPartRisk_OwnerIDInstrCurve;
    // when found, loads both arrays (their counts are not checked).
    bool FindByOwnerInstrCurve(int64_t owner, const std::string& instr, uint8_t curve);
    // replID = id, IDXPartRisk_ID_U; when found, loads both arrays.
    bool LoadByID(int64_t id);
    // Both arrays of each point of the list (records found, so their
    // replIDs set), as FindByOwnerInstrCurve loads them; points stored one
    // after the other (the curves of one participant and instrument) in one
    // walk.
    static void LoadArraysOf(ITblFactory* factory, CPartRisk* const* points, size_t n);
    // The record as a new row, then both arrays under its new replID.
    void Insert();
    // The record by replID, then both arrays (surplus rows deleted).
    void Update();
    using CPartRiskBase::Update;
    // Update when the record has a replID, else Insert.
    void Save();
    // Every stored row of both arrays (types 1 and 2 of this replID, loaded
    // or not), then the record by replID.
    void Delete();
    using CPartRiskBase::Delete;

    // Finds the point of (owner, the code of the kind, curve) or prepares and
    // inserts it. A member of a model class that needs the instrument view,
    // so it is declared in model/ and defined together with the others like
    // it in calc/ (calc/CalcTargets.cpp).
    void Init(const int64_t& owner, CInstrument* view, uint32_t kind, uint8_t curve, bool noSub);

    // Back to the state of CPartRisk(factory) with this object's factory
    // (zeroed record, empty arrays), keeping the storage of the arrays' rows
    // for the next load.
    void Reset();

    // Puts 0.0 into every value but the two over-risk sums (counts kept).
    void FillZero();
    // The same with the quiet NaN, or with the largest finite double.
    void FillNaN();
    void FillMax();
    // Every sub-point value 0.0.
    void ZeroSubRisk();
    // Multiplies the point and sub-point risks within their counts, NULLRisk,
    // the over-risk parts, covers and sums, UpRisk and DownRisk by k.
    void Scale(double k);
    // Every value of another risk set, counts included.
    void Assign(IRisks& other);

    ITblFactory* GetFactory() const { return m_factory; }
    const CRiskList& GetRiskList() const { return m_Risk; }
    const CRiskList& GetSubRiskList() const { return m_SubRisk; }

    // IRisks.
    double GetNULLRisk() override { return m_rec.NULLRisk; }
    void PutNULLRisk(double v) override { m_rec.NULLRisk = v; }
    uint64_t GetCount() override { return m_rec.Count; }
    void SetCount(uint64_t n) override;
    double GetRisk(uint64_t i) override;
    void PutRisk(uint64_t i, double v) override;
    uint64_t GetSubPointsCount() override { return m_rec.SubPointsCount; }
    void SetSubPointsCount(uint64_t n) override;
    double GetSubRisk(uint64_t j) override;
    void PutSubRisk(uint64_t j, double v) override;
    double GetDownRisk() override { return m_rec.DownRisk; }
    void PutDownRisk(double v) override { m_rec.DownRisk = v; }
    double GetUpRisk() override { return m_rec.UpRisk; }
    void PutUpRisk(double v) override { m_rec.UpRisk = v; }
    double GetLoOverRiskFut() override { return m_rec.LoOverRiskFut; }
    void PutLoOverRiskFut(double v) override { m_rec.LoOverRiskFut = v; }
    double GetLoOverRiskOpt() override { return m_rec.LoOverRiskOpt; }
    void PutLoOverRiskOpt(double v) override { m_rec.LoOverRiskOpt = v; }
    double GetLoEdgeFutRiskCover() override { return m_rec.LoEdgeFutRiskCover; }
    void PutLoEdgeFutRiskCover(double v) override { m_rec.LoEdgeFutRiskCover = v; }
    double GetHiOverRiskFut() override { return m_rec.HiOverRiskFut; }
    void PutHiOverRiskFut(double v) override { m_rec.HiOverRiskFut = v; }
    double GetHiOverRiskOpt() override { return m_rec.HiOverRiskOpt; }
    void PutHiOverRiskOpt(double v) override { m_rec.HiOverRiskOpt = v; }
    double GetHiEdgeFutRiskCover() override { return m_rec.HiEdgeFutRiskCover; }
    void PutHiEdgeFutRiskCover(double v) override { m_rec.HiEdgeFutRiskCover = v; }
    double GetPremiumOrdReserv() override { return m_rec.PremiumOrdReserv; }
    void PutPremiumOrdReserv(double v) override { m_rec.PremiumOrdReserv = v; }
    double GetPremiumOrdReservUSD() override { return m_rec.PremiumOrdReservUSD; }
    void PutPremiumOrdReservUSD(double v) override { m_rec.PremiumOrdReservUSD = v; }
    double GetNegVMReserv() override { return m_rec.NegVMReserv; }
    void PutNegVMReserv(double v) override { m_rec.NegVMReserv = v; }
    double GetNegVMReservUSD() override { return m_rec.NegVMReservUSD; }
    void PutNegVMReservUSD(double v) override { m_rec.NegVMReservUSD = v; }
    double GetHiOverRiskSum() override { return m_rec.HiOverRiskSum; }
    double GetLoOverRiskSum() override { return m_rec.LoOverRiskSum; }
    void PutLoOverRiskSum(double v) override { m_rec.LoOverRiskSum = v; }
    void PutHiOverRiskSum(double v) override { m_rec.HiOverRiskSum = v; }
    // Runs copied straight from and into the rows, with the checks of the
    // single-value operations (and their exceptions) for the whole run.
    void GetRisks(uint64_t first, uint64_t count, double* out) override;
    void PutRisks(uint64_t first, uint64_t count, const double* values) override;
    void GetSubRisks(uint64_t first, uint64_t count, double* out) override;
    void PutSubRisks(uint64_t first, uint64_t count, const double* values) override;

private:
    void InitArrays();
    void LoadArrays();
    // Puts v into the thirteen values the fills reset.
    void FillScalars(double v);

    ITblFactory* m_factory = nullptr;
    CRiskList m_Risk;
    CRiskList m_SubRisk;
};

// Stored point records; the elements' arrays are not loaded.
class CPartRiskList : public CObjectList<CPartRisk>
{
public:
    void LoadAll(ITblFactory* factory);
    // Instr = instr (25 characters), IDXPartRisk_Instr.
    void LoadByInstr(ITblFactory* factory, const std::string& instr);
    // Every curve of one participant and instrument, in curve order
    // (IDXPartRisk_OwnerIDInstrCurve), from (owner, instr, 0) to (owner, instr, 255).
    void LoadByOwnerInstr(ITblFactory* factory, int64_t owner, const std::string& instr);

    // Deletes every point of the instrument with the rows of its arrays.
    static void DeleteByInstr(ITblFactory* factory, const std::string& instr);
};
