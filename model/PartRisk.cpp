/*
 * A participant risk point: a stored record plus two risk arrays, the main one and the sub one,
 * held in CRiskList members whose sizes are the record's Count and SubPointsCount. Constructors
 * and Reset tag both arrays with their type and the record's replID as owner. Finders load the
 * record, then its arrays. Save inserts when replID is 0 and otherwise updates. Insert writes the
 * record before the arrays so they take its new replID. Accessors bound main-array indexes by
 * 0x100 and sub-array indexes by SubPointsCount.
 */
#include "model/PartRisk.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

CPartRisk::CPartRisk(ITblFactory* factory) : CPartRiskBase(factory), m_factory(factory)
{
    // Runs after the base has the record, so the arrays' owner is that record's replID.
    InitArrays();
}

CPartRisk::CPartRisk(ITblFactory* factory, const SPartRiskStruct& record)
    : CPartRiskBase(factory, record), m_factory(factory)
{
    InitArrays();
}

// The interface part is built fresh; the record, the factory and both arrays are copied from
// other.
CPartRisk::CPartRisk(const CPartRisk& other)
    : IRisks(), CPartRiskBase(other), m_factory(other.m_factory), m_Risk(other.m_Risk), m_SubRisk(other.m_SubRisk)
{
}

CPartRisk& CPartRisk::operator=(const CPartRisk& other)
{
    CPartRiskBase::operator=(other);
    m_factory = other.m_factory;
    m_Risk = other.m_Risk;
    m_SubRisk = other.m_SubRisk;
    return *this;
}

// Only the record changes; the arrays keep their values, types and owner ids.
CPartRisk& CPartRisk::operator=(const SPartRiskStruct& record)
{
    m_rec = record;
    return *this;
}

void CPartRisk::InitArrays()
{
    m_Risk.SetType(RISK_TYPE_RISK);
    m_SubRisk.SetType(RISK_TYPE_SUBRISK);
    m_Risk.SetOwnerID(m_rec.replID);
    m_SubRisk.SetOwnerID(m_rec.replID);
}

void CPartRisk::Reset()
{
    // InitArrays runs after clearing so both arrays get their types back and take the cleared
    // record's replID as owner.
    m_rec.Clear();
    m_Risk.Reset();
    m_SubRisk.Reset();
    InitArrays();
}

void CPartRisk::LoadArrays()
{
    // Types 1 and 2 follow each other: both arrays in one walk.
    static_assert(RISK_TYPE_SUBRISK == RISK_TYPE_RISK + 1, "the point's array types follow each other");
    CRiskList* const lists[] = {&m_Risk, &m_SubRisk};
    const uint8_t counts[] = {m_rec.Count, m_rec.SubPointsCount};
    // One walk from RISK_TYPE_RISK covers two types, the second being the next type by the
    // static_assert; each list is sized by its count from the record.
    CRiskList::LoadArrays(m_factory, m_rec.replID, RISK_TYPE_RISK, lists, counts, 2);
}

void CPartRisk::LoadArraysOf(ITblFactory* factory, CPartRisk* const* points, size_t n)
{
    static_assert(RISK_TYPE_SUBRISK == RISK_TYPE_RISK + 1, "the point's array types follow each other");
    // The batch form for many points. The first lambda gives each point's owner id; the second
    // fills its two lists and counts in the same order as LoadArrays.
    CRiskList::LoadArraysOfEntities<2>(
        factory, points, n, RISK_TYPE_RISK, [](const CPartRisk& p) { return p.m_rec.replID; },
        [](CPartRisk& p, CRiskList** lists, uint8_t* counts) {
            lists[0] = &p.m_Risk;
            lists[1] = &p.m_SubRisk;
            counts[0] = p.m_rec.Count;
            counts[1] = p.m_rec.SubPointsCount;
        });
}

bool CPartRisk::FindByOwnerInstrCurve(int64_t owner, const std::string& instr, uint8_t curve)
{
    m_rec.OwnerID = owner;
    SetTextField(m_rec.Instr, instr);
    m_rec.Curve = curve;
    // On a miss the arrays stay as they were; they are loaded only for a found record.
    if (!Get(IDXPartRisk_OwnerIDInstrCurve))
        return false;
    LoadArrays();
    return true;
}

bool CPartRisk::LoadByID(int64_t id)
{
    m_rec.replID = id;
    if (!Get(IDXPartRisk_ID_U))
        return false;
    LoadArrays();
    return true;
}

void CPartRisk::Insert()
{
    // The base insert comes first, and the replID is read after it, so the arrays are owned and
    // inserted under the stored row's id.
    CPartRiskBase::Insert();
    const int64_t id = m_rec.replID;
    m_Risk.SetOwnerID(id);
    m_SubRisk.SetOwnerID(id);
    m_Risk.Insert(id);
    m_SubRisk.Insert(id);
}

void CPartRisk::Update()
{
    CPartRiskBase::Update(IDXPartRisk_ID_U);
    const int64_t id = m_rec.replID;
    m_Risk.Update(id, m_rec.Count);
    m_SubRisk.Update(id, m_rec.SubPointsCount);
}

void CPartRisk::Save()
{
    // A replID of 0 marks a point not yet stored.
    if (m_rec.replID != 0)
        Update();
    else
        Insert();
}

void CPartRisk::Delete()
{
    CheckBound();
    const int64_t id = m_rec.replID;
    if (id != 0)
    {
        // By owner and type together: an option risk may have the same replID.
        CRiskList::DeleteArray(m_factory, id, RISK_TYPE_RISK);
        CRiskList::DeleteArray(m_factory, id, RISK_TYPE_SUBRISK);
    }
    CPartRiskBase::Delete(IDXPartRisk_ID_U);
    for (CRiskList* list : {&m_Risk, &m_SubRisk})
        for (CRisk& r : list->Items())
        {
            // After the rows are gone, the in-memory items no longer carry the ids of deleted
            // rows.
            r.SetReplID(0);
            r.SetReplRev(0);
        }
}

void CPartRisk::FillScalars(double v)
{
    // Thirteen scalars; LoOverRiskSum and HiOverRiskSum are not among them.
    PutNULLRisk(v);
    PutLoEdgeFutRiskCover(v);
    PutHiEdgeFutRiskCover(v);
    PutLoOverRiskOpt(v);
    PutHiOverRiskOpt(v);
    PutLoOverRiskFut(v);
    PutHiOverRiskFut(v);
    PutUpRisk(v);
    PutDownRisk(v);
    PutPremiumOrdReserv(v);
    PutPremiumOrdReservUSD(v);
    PutNegVMReserv(v);
    PutNegVMReservUSD(v);
}

void CPartRisk::FillZero()
{
    FillScalars(0.0);
    m_Risk.FillZero();
    m_SubRisk.FillZero();
}

void CPartRisk::FillNaN()
{
    // Sign bit clear with every exponent and fraction bit set, a NaN; memcpy turns the bits into a
    // double.
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double nan;
    std::memcpy(&nan, &bits, sizeof(nan));
    FillScalars(nan);
    m_Risk.FillNaN();
    m_SubRisk.FillNaN();
}

void CPartRisk::FillMax()
{
    FillScalars(std::numeric_limits<double>::max());
    m_Risk.FillMax();
    m_SubRisk.FillMax();
}

void CPartRisk::ZeroSubRisk()
{
    m_SubRisk.FillZero();
}

void CPartRisk::Scale(double k)
{
    // Scales every main and sub value and eleven scalars; the premium and negative-VM reserves are
    // left as they are. With k = 2 a risk of 3.5 becomes 7.
    for (uint64_t i = 0; i < GetCount(); ++i)
        PutRisk(i, GetRisk(i) * k);
    for (uint64_t j = 0; j < GetSubPointsCount(); ++j)
        PutSubRisk(j, GetSubRisk(j) * k);
    PutNULLRisk(GetNULLRisk() * k);
    PutLoEdgeFutRiskCover(GetLoEdgeFutRiskCover() * k);
    PutHiEdgeFutRiskCover(GetHiEdgeFutRiskCover() * k);
    PutLoOverRiskFut(GetLoOverRiskFut() * k);
    PutHiOverRiskFut(GetHiOverRiskFut() * k);
    PutLoOverRiskOpt(GetLoOverRiskOpt() * k);
    PutHiOverRiskOpt(GetHiOverRiskOpt() * k);
    PutLoOverRiskSum(GetLoOverRiskSum() * k);
    PutHiOverRiskSum(GetHiOverRiskSum() * k);
    PutUpRisk(GetUpRisk() * k);
    PutDownRisk(GetDownRisk() * k);
}

void CPartRisk::Assign(IRisks& other)
{
    PutNULLRisk(other.GetNULLRisk());
    PutLoOverRiskSum(other.GetLoOverRiskSum());
    PutHiOverRiskSum(other.GetHiOverRiskSum());
    PutLoOverRiskFut(other.GetLoOverRiskFut());
    PutHiOverRiskFut(other.GetHiOverRiskFut());
    PutLoOverRiskOpt(other.GetLoOverRiskOpt());
    PutHiOverRiskOpt(other.GetHiOverRiskOpt());
    PutLoEdgeFutRiskCover(other.GetLoEdgeFutRiskCover());
    PutHiEdgeFutRiskCover(other.GetHiEdgeFutRiskCover());
    PutUpRisk(other.GetUpRisk());
    PutDownRisk(other.GetDownRisk());
    PutPremiumOrdReserv(other.GetPremiumOrdReserv());
    PutPremiumOrdReservUSD(other.GetPremiumOrdReservUSD());
    PutNegVMReserv(other.GetNegVMReserv());
    PutNegVMReservUSD(other.GetNegVMReservUSD());
    // Counts are set before values are copied, so both arrays are already sized to other's counts
    // when PutRisk and PutSubRisk run.
    SetCount(other.GetCount());
    SetSubPointsCount(other.GetSubPointsCount());
    for (uint64_t i = 0; i < other.GetCount(); ++i)
        PutRisk(i, other.GetRisk(i));
    for (uint64_t j = 0; j < other.GetSubPointsCount(); ++j)
        PutSubRisk(j, other.GetSubRisk(j));
}

void CPartRisk::SetCount(uint64_t n)
{
    // No work when the count is unchanged. Otherwise the list is resized before the record's Count
    // is written. Only the low byte is kept, so 256 gives 0.
    if (n == GetCount())
        return;
    const uint8_t count = static_cast<uint8_t>(n);
    m_Risk.SetCount(m_factory, m_rec.replID, RISK_TYPE_RISK, count);
    m_rec.Count = count;
}

void CPartRisk::SetSubPointsCount(uint64_t n)
{
    if (n == GetSubPointsCount())
        return;
    const uint8_t count = static_cast<uint8_t>(n);
    m_SubRisk.SetCount(m_factory, m_rec.replID, RISK_TYPE_SUBRISK, count);
    m_rec.SubPointsCount = count;
}

double CPartRisk::GetRisk(uint64_t i)
{
    // Checks only against 255, not against Count.
    if (i > 0xFF)
        throw tq4base::CArgumentException("CPartRisk::GetRisk index is out of range");
    return m_Risk.GetRisk(static_cast<uint8_t>(i));
}

void CPartRisk::PutRisk(uint64_t i, double v)
{
    if (i > 0xFF)
        throw tq4base::CArgumentException("CPartRisk::PutRisk index is out of range");
    m_Risk.PutRisk(m_factory, static_cast<uint8_t>(i), v);
}

double CPartRisk::GetSubRisk(uint64_t j)
{
    // Unlike the main array, the sub array is bounded by the record's SubPointsCount.
    if (j >= GetSubPointsCount())
        throw tq4base::CArgumentException("CPartRisk::GetSubRisk index is out of range");
    return m_SubRisk.GetRisk(static_cast<uint8_t>(j));
}

void CPartRisk::PutSubRisk(uint64_t j, double v)
{
    if (j >= GetSubPointsCount())
        throw tq4base::CArgumentException("CPartRisk::PutSubRisk index is out of range");
    m_SubRisk.PutRisk(m_factory, static_cast<uint8_t>(j), v);
}

namespace
{
// The end of the run first .. first + count - 1, saturated.
uint64_t RunEnd(uint64_t first, uint64_t count)
{
    // Example: first = UINT64_MAX - 1 and count 5 give UINT64_MAX instead of wrapping.
    return count > UINT64_MAX - first ? UINT64_MAX : first + count;
}

// The part of a run that lies below limit: [first, min(end, limit)).
uint32_t RunBelow(uint64_t first, uint64_t end, uint64_t limit)
{
    // Example: first 250 and count 10 give end 260, stop 256 and n 6; values 250 to 255 are moved.
    const uint64_t stop = end < limit ? end : limit;
    return first < stop ? uint32_t(stop - first) : 0u;
}
} // namespace

// Each run operation does what the loop over its single-value operation
// does: the values below the limit that operation checks are moved (rows
// missing there fail as GetRisk fails), and a run that reaches the limit
// then throws that operation's exception.

void CPartRisk::GetRisks(uint64_t first, uint64_t count, double* out)
{
    // An empty run returns before any bound check, even when first is out of range.
    if (count == 0)
        return;
    const uint64_t end = RunEnd(first, count);
    if (uint32_t n = RunBelow(first, end, 0x100))
        m_Risk.GetValues(uint32_t(first), n, out);
    // For first 250 and count 10, six values move and then this throws, as end 260 exceeds 256.
    if (end > 0x100)
        throw tq4base::CArgumentException("CPartRisk::GetRisk index is out of range");
}

void CPartRisk::PutRisks(uint64_t first, uint64_t count, const double* values)
{
    if (count == 0)
        return;
    const uint64_t end = RunEnd(first, count);
    if (uint32_t n = RunBelow(first, end, 0x100))
        m_Risk.PutValues(m_factory, uint32_t(first), n, values);
    if (end > 0x100)
        throw tq4base::CArgumentException("CPartRisk::PutRisk index is out of range");
}

void CPartRisk::GetSubRisks(uint64_t first, uint64_t count, double* out)
{
    if (count == 0)
        return;
    const uint64_t end = RunEnd(first, count);
    // The sub array's limit is the current SubPointsCount rather than 0x100.
    if (uint32_t n = RunBelow(first, end, GetSubPointsCount()))
        m_SubRisk.GetValues(uint32_t(first), n, out);
    if (end > GetSubPointsCount())
        throw tq4base::CArgumentException("CPartRisk::GetSubRisk index is out of range");
}

void CPartRisk::PutSubRisks(uint64_t first, uint64_t count, const double* values)
{
    if (count == 0)
        return;
    const uint64_t end = RunEnd(first, count);
    if (uint32_t n = RunBelow(first, end, GetSubPointsCount()))
        m_SubRisk.PutValues(m_factory, uint32_t(first), n, values);
    if (end > GetSubPointsCount())
        throw tq4base::CArgumentException("CPartRisk::PutSubRisk index is out of range");
}

// ---------------------------------------------------------------------------
// CPartRiskList

void CPartRiskList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CPartRiskList::LoadByInstr(ITblFactory* factory, const std::string& instr)
{
    SPartRiskStruct key;
    SetTextField(key.Instr, instr);
    LoadKey(factory, IDXPartRisk_Instr, key);
}

void CPartRiskList::LoadByOwnerInstr(ITblFactory* factory, int64_t owner, const std::string& instr)
{
    SPartRiskStruct low;
    SPartRiskStruct high;
    low.OwnerID = owner;
    SetTextField(low.Instr, instr);
    // Curve from 0 to 255 covers every curve of this owner and instrument.
    low.Curve = 0;
    high.OwnerID = owner;
    SetTextField(high.Instr, instr);
    high.Curve = 255;
    LoadRange(factory, IDXPartRisk_OwnerIDInstrCurve, low, high);
}

void CPartRiskList::DeleteByInstr(ITblFactory* factory, const std::string& instr)
{
    // Each point is loaded before it is deleted so its Delete also removes both of its arrays.
    CPartRiskList points;
    points.LoadByInstr(factory, instr);
    for (CPartRisk& p : points.Items())
        p.Delete();
}
