/*
 * Implements the option-risk entity: one OptionRisk record plus four CRiskList arrays, each tagged
 * with its own risk type and owned by the record's replID. Constructors and Reset run InitArrays
 * so every array carries its type and the current replID, while copies take the arrays as they
 * are. Load and LoadByID find the record first and only then read the arrays, because the arrays
 * are keyed by the replID that the lookup fills in. Insert writes the record before the arrays so
 * they can take its new replID. Indexed access is bounded by Count for the point arrays and by
 * SubPointsCount for the sub-point arrays.
 */
#include "model/OptionRisk.h"

#include <cstddef>
#include <cstring>

#include <cstdint>
#include <vector>

COptionRisk::COptionRisk()
{
    InitArrays();
}

// The base binds the table; InitArrays then stamps the arrays with their types and the record's
// replID.
COptionRisk::COptionRisk(ITblFactory* factory) : COptionRiskBase(factory), m_factory(factory)
{
    InitArrays();
}

// The enumerated record's replID becomes the owner of all four arrays; their values stay empty
// until LoadAllArrays or LoadArraysOf reads them.
COptionRisk::COptionRisk(ITblFactory* factory, const SOptionRiskStruct& record)
    : COptionRiskBase(factory, record), m_factory(factory)
{
    InitArrays();
}

// Copies the factory and arrays instead of calling InitArrays, so loaded values, types and owners
// travel with the copy; the interface base is default-initialized.
COptionRisk::COptionRisk(const COptionRisk& other)
    : COptionRiskBase(other), IOptionRisk(), m_factory(other.m_factory), m_ERisk(other.m_ERisk),
      m_ESubRisk(other.m_ESubRisk), m_TPrice(other.m_TPrice), m_SubTPrice(other.m_SubTPrice)
{
}

// Member-wise like the copy constructor; the interface base is left untouched.
COptionRisk& COptionRisk::operator=(const COptionRisk& other)
{
    COptionRiskBase::operator=(other);
    m_factory = other.m_factory;
    m_ERisk = other.m_ERisk;
    m_ESubRisk = other.m_ESubRisk;
    m_TPrice = other.m_TPrice;
    m_SubTPrice = other.m_SubTPrice;
    return *this;
}

// Types must be set before any load or save, since all four arrays live in table Risk and are told
// apart by owner and type.
void COptionRisk::InitArrays()
{
    m_ERisk.SetType(RISK_TYPE_ERISK);
    m_ESubRisk.SetType(RISK_TYPE_ESUBRISK);
    m_TPrice.SetType(RISK_TYPE_TPRICE);
    m_SubTPrice.SetType(RISK_TYPE_SUBTPRICE);
    // The owner is whatever replID the record holds now; Insert stamps the owner again once the
    // row has its new ID.
    m_ERisk.SetOwnerID(m_rec.replID);
    m_ESubRisk.SetOwnerID(m_rec.replID);
    m_TPrice.SetOwnerID(m_rec.replID);
    m_SubTPrice.SetOwnerID(m_rec.replID);
}

void COptionRisk::LoadAllArrays()
{
    // Types 3 to 6 follow each other: the four arrays in one walk.
    static_assert(RISK_TYPE_ESUBRISK == RISK_TYPE_ERISK + 1 && RISK_TYPE_TPRICE == RISK_TYPE_ERISK + 2 &&
                      RISK_TYPE_SUBTPRICE == RISK_TYPE_ERISK + 3,
                  "the option risk's array types follow each other");
    // Lists and counts are parallel and in type order, so slot t of each belongs to type
    // RISK_TYPE_ERISK + t.
    CRiskList* const lists[] = {&m_ERisk, &m_ESubRisk, &m_TPrice, &m_SubTPrice};
    // Point arrays take Count and sub-point arrays SubPointsCount; both counts are uint8_t, so
    // each array holds at most 255 values.
    const uint8_t counts[] = {m_rec.Count, m_rec.SubPointsCount, m_rec.Count, m_rec.SubPointsCount};
    CRiskList::LoadArrays(m_factory, m_rec.replID, RISK_TYPE_ERISK, lists, counts, 4);
}

bool COptionRisk::FindRecord(const std::string& code, uint8_t curve)
{
    // The key fields are written into m_rec first because the lookup on IDXOptionRisk_CodeCurve is
    // given no other key.
    SetTextField(m_rec.Code, code);
    m_rec.Curve = curve;
    return Get(IDXOptionRisk_CodeCurve);
}

namespace
{
// The walk of COptionRisk::FindRecords: the first record of each curve asked
// for goes into the object of that curve.
struct SCurveRecordsContext
{
    // Indexed by curve number: risks[k] receives the record whose Curve is k.
    COptionRisk* const* risks;
    // Curves at or above n are ignored by the callback.
    size_t n;
    // found[k] marks that curve k already took its first record, so later records of that curve
    // are skipped.
    bool* found;
};

uint32_t CurveRecordsCallback(void* /*platformArgument*/, const void* record, void* context)
{
    return GuardedEnumStep([&]() -> uint32_t {
        SCurveRecordsContext* ctx = static_cast<SCurveRecordsContext*>(context);
        uint8_t curve;
        // Only the Curve byte is read at its offset, so skipped records are never copied whole.
        std::memcpy(&curve, static_cast<const uint8_t*>(record) + offsetof(SOptionRiskStruct, Curve), sizeof(curve));
        // A curve out of range or already filled is passed over with 0, which keeps the walk
        // going.
        if (curve >= ctx->n || ctx->found[curve])
            return 0;
        ctx->found[curve] = true;
        // The stored record replaces the key that FindRecords wrote into this object.
        ctx->risks[curve]->SetRecord(SOptionRiskStruct(SRecordBytes{record}));
        return 0;
    });
}
} // namespace

void COptionRisk::FindRecords(ITblFactory* factory, const std::string& code, COptionRisk* const* risks, size_t n,
                              bool* found)
{
    // With n of 0 the range's high curve, n - 1, would wrap, so nothing is done.
    if (n == 0)
        return;
    // The key FindRecord leaves in a record it does not find.
    for (size_t k = 0; k < n; ++k)
    {
        risks[k]->CheckBound();
        SetTextField(risks[k]->m_rec.Code, code);
        risks[k]->m_rec.Curve = static_cast<uint8_t>(k);
        // found starts false for every curve so that the callback fills each one at most once.
        found[k] = false;
    }
    // Both bounds share the code and span curves 0 to n - 1, both included; example: n = 3 covers
    // curves 0, 1 and 2 in one walk.
    SOptionRiskStruct low;
    SOptionRiskStruct high;
    SetTextField(low.Code, code);
    low.Curve = 0;
    SetTextField(high.Code, code);
    high.Curve = static_cast<uint8_t>(n - 1);
    tq4tbl::CQ9TblTable<SOptionRiskStruct> table;
    // A temporary typed table is bound just for the walk and detached afterwards.
    table.Attach(ModelTableOf(factory, TBL_OPTIONRISK));
    SCurveRecordsContext ctx{risks, n, found};
    table.EnumRecsInRange(IDXOptionRisk_CodeCurve, &low, &high, &CurveRecordsCallback, &ctx);
    table.Detach();
}

void COptionRisk::LoadArraysOf(ITblFactory* factory, COptionRisk* const* risks, size_t n)
{
    // The lambdas give CRiskList each entity's owner replID and fill its four list slots and
    // counts in type order, the same layout LoadAllArrays uses.
    CRiskList::LoadArraysOfEntities<4>(
        factory, risks, n, RISK_TYPE_ERISK, [](const COptionRisk& r) { return r.m_rec.replID; },
        [](COptionRisk& r, CRiskList** lists, uint8_t* counts) {
            CRiskList* const own[] = {&r.m_ERisk, &r.m_ESubRisk, &r.m_TPrice, &r.m_SubTPrice};
            const uint8_t c[] = {r.m_rec.Count, r.m_rec.SubPointsCount, r.m_rec.Count, r.m_rec.SubPointsCount};
            for (size_t t = 0; t < 4; ++t)
            {
                lists[t] = own[t];
                counts[t] = c[t];
            }
        });
}

bool COptionRisk::Load(const std::string& code, uint8_t curve)
{
    if (!FindRecord(code, curve))
        return false;
    // The sub-point arrays are read even when the point arrays fall short:
    // the caller then recomputes and saves this record, and the save must
    // rewrite the sub-point rows already stored rather than add second rows
    // under the same row numbers.
    LoadAllArrays();
    // Only the point arrays are checked; empty sub-point arrays still count as a complete load.
    if (m_ERisk.GetCount() == 0)
        return false;
    if (m_TPrice.GetCount() == 0)
        return false;
    return true;
}

bool COptionRisk::LoadByID()
{
    if (!Get(IDXOptionRisk_ID_U))
        return false;
    // No count check follows, so true is returned even when every array is empty.
    LoadAllArrays();
    return true;
}

void COptionRisk::Insert()
{
    COptionRiskBase::Insert();
    // The replID is read only after the base insert has assigned it; the arrays are then stamped
    // with it instead of the old owner.
    const int64_t id = m_rec.replID;
    m_ERisk.SetOwnerID(id);
    m_ESubRisk.SetOwnerID(id);
    m_TPrice.SetOwnerID(id);
    m_SubTPrice.SetOwnerID(id);
    // Arrays are written in type order; an exception in one leaves the record and the earlier
    // arrays stored.
    m_ERisk.Insert(id);
    m_ESubRisk.Insert(id);
    m_TPrice.Insert(id);
    m_SubTPrice.Insert(id);
}

void COptionRisk::Update()
{
    COptionRiskBase::Update(IDXOptionRisk_ID_U);
    const int64_t id = m_rec.replID;
    // Each array gets its target size, Count for point arrays and SubPointsCount for sub-point
    // arrays, so rows beyond it can go.
    m_ERisk.Update(id, m_rec.Count);
    m_ESubRisk.Update(id, m_rec.SubPointsCount);
    m_TPrice.Update(id, m_rec.Count);
    m_SubTPrice.Update(id, m_rec.SubPointsCount);
}

void COptionRisk::Save()
{
    // A replID of 0 means the record has no stored row yet, so it is inserted; any other value
    // rewrites that row and its arrays.
    if (m_rec.replID != 0)
        Update();
    else
        Insert();
}

void COptionRisk::Delete()
{
    CheckBound();
    const int64_t id = m_rec.replID;
    // A record with replID 0 was never stored and has no array rows, so only the base delete runs.
    if (id != 0)
    {
        // By owner and type together: a point risk may have the same replID.
        CRiskList::DeleteArray(m_factory, id, RISK_TYPE_ERISK);
        CRiskList::DeleteArray(m_factory, id, RISK_TYPE_ESUBRISK);
        CRiskList::DeleteArray(m_factory, id, RISK_TYPE_TPRICE);
        CRiskList::DeleteArray(m_factory, id, RISK_TYPE_SUBTPRICE);
    }
    COptionRiskBase::Delete(IDXOptionRisk_ID_U);
    // The in-memory risks lose their replIDs and revisions so they no longer name the deleted
    // rows.
    for (CRiskList* list : {&m_ERisk, &m_ESubRisk, &m_TPrice, &m_SubTPrice})
        for (CRisk& r : list->Items())
        {
            r.SetReplID(0);
            r.SetReplRev(0);
        }
}

void COptionRisk::Reset()
{
    m_rec.Clear();
    for (CRiskList* list : {&m_ERisk, &m_ESubRisk, &m_TPrice, &m_SubTPrice})
        list->Reset();
    // InitArrays runs last to give the emptied arrays their types again and the cleared record's
    // replID as owner.
    InitArrays();
}

void COptionRisk::ZeroAll()
{
    // Only indexes below the current counts are written, so SetCount and SetSubPointsCount must
    // come first.
    for (uint32_t i = 0; i < m_rec.Count; ++i)
    {
        PutERisk(i, 0.0);
        PutTPrice(i, 0.0);
    }
    for (uint32_t j = 0; j < m_rec.SubPointsCount; ++j)
    {
        PutESubRisk(j, 0.0);
        PutSubTPrice(j, 0.0);
    }
    PutNULLRisk(0.0);
    PutLoOverRisk(0.0);
    PutHiOverRisk(0.0);
    PutNULLTPrice(0.0);
    PutLoOverTPrice(0.0);
    PutHiOverTPrice(0.0);
}

double COptionRisk::GetTPrice(uint64_t i)
{
    // The bound check comes first, and Count is itself a uint8_t, so the cast in the call below
    // loses nothing.
    if (i >= m_rec.Count)
        throw tq4base::CArgumentException("COptionRisk::GetTPrice index is out of range");
    return m_TPrice.GetRisk(static_cast<uint8_t>(i));
}

double COptionRisk::GetERisk(uint64_t i)
{
    if (i >= m_rec.Count)
        throw tq4base::CArgumentException("COptionRisk::GetERisk index is out of range");
    return m_ERisk.GetRisk(static_cast<uint8_t>(i));
}

double COptionRisk::GetSubTPrice(uint64_t j)
{
    if (j >= m_rec.SubPointsCount)
        throw tq4base::CArgumentException("COptionRisk::GetSubTPrice index is out of range");
    return m_SubTPrice.GetRisk(static_cast<uint8_t>(j));
}

double COptionRisk::GetESubRisk(uint64_t j)
{
    if (j >= m_rec.SubPointsCount)
        throw tq4base::CArgumentException("COptionRisk::GetESubRisk index is out of range");
    return m_ESubRisk.GetRisk(static_cast<uint8_t>(j));
}

void COptionRisk::GetRun(const CRiskList& list, uint64_t limit, uint64_t first, uint64_t count, double* out,
                         const char* error)
{
    // A zero-length run does nothing and throws nothing, even when first is out of range.
    if (count == 0)
        return;
    // end saturates at UINT64_MAX instead of wrapping when first + count overflows, so an
    // oversized run still reaches the limit.
    const uint64_t end = count > UINT64_MAX - first ? UINT64_MAX : first + count;
    // Values below the limit are copied before the throw; example: limit 10, first 8, count 5
    // gives end 13 and stop 10, so indexes 8 and 9 are copied and then the exception is thrown.
    const uint64_t stop = end < limit ? end : limit;
    if (first < stop)
        list.GetValues(uint32_t(first), uint32_t(stop - first), out);
    if (end > limit)
        throw tq4base::CArgumentException(error);
}

void COptionRisk::GetTPrices(uint64_t first, uint64_t count, double* out)
{
    GetRun(m_TPrice, m_rec.Count, first, count, out, "COptionRisk::GetTPrice index is out of range");
}

void COptionRisk::GetERisks(uint64_t first, uint64_t count, double* out)
{
    GetRun(m_ERisk, m_rec.Count, first, count, out, "COptionRisk::GetERisk index is out of range");
}

void COptionRisk::GetSubTPrices(uint64_t first, uint64_t count, double* out)
{
    GetRun(m_SubTPrice, m_rec.SubPointsCount, first, count, out, "COptionRisk::GetSubTPrice index is out of range");
}

void COptionRisk::GetESubRisks(uint64_t first, uint64_t count, double* out)
{
    GetRun(m_ESubRisk, m_rec.SubPointsCount, first, count, out, "COptionRisk::GetESubRisk index is out of range");
}

void COptionRisk::SetCount(uint64_t n)
{
    if (n == m_rec.Count)
        return;
    // The count is stored as uint8_t, so n is taken modulo 256; example: 300 becomes 44.
    const uint8_t count = static_cast<uint8_t>(n);
    // Both point arrays are resized before Count is written, so an exception while resizing leaves
    // Count at its old value.
    m_ERisk.SetCount(m_factory, m_rec.replID, RISK_TYPE_ERISK, count);
    m_TPrice.SetCount(m_factory, m_rec.replID, RISK_TYPE_TPRICE, count);
    m_rec.Count = count;
}

void COptionRisk::SetSubPointsCount(uint64_t n)
{
    if (n == m_rec.SubPointsCount)
        return;
    const uint8_t count = static_cast<uint8_t>(n);
    // The sub-point arrays share SubPointsCount in the same way that ERisk and TPrice share Count.
    m_ESubRisk.SetCount(m_factory, m_rec.replID, RISK_TYPE_ESUBRISK, count);
    m_SubTPrice.SetCount(m_factory, m_rec.replID, RISK_TYPE_SUBTPRICE, count);
    m_rec.SubPointsCount = count;
}

void COptionRisk::PutERisk(uint64_t i, double v)
{
    // Put uses the same bound as Get, so a value can be written only at an index already sized by
    // SetCount.
    if (i >= m_rec.Count)
        throw tq4base::CArgumentException("COptionRisk::PutERisk index is out of range");
    m_ERisk.PutRisk(m_factory, static_cast<uint8_t>(i), v);
}

void COptionRisk::PutTPrice(uint64_t i, double v)
{
    if (i >= m_rec.Count)
        throw tq4base::CArgumentException("COptionRisk::PutTPrice index is out of range");
    m_TPrice.PutRisk(m_factory, static_cast<uint8_t>(i), v);
}

void COptionRisk::PutESubRisk(uint64_t j, double v)
{
    // Sub-point indexes are checked against SubPointsCount, not Count.
    if (j >= m_rec.SubPointsCount)
        throw tq4base::CArgumentException("COptionRisk::PutESubRisk index is out of range");
    m_ESubRisk.PutRisk(m_factory, static_cast<uint8_t>(j), v);
}

void COptionRisk::PutSubTPrice(uint64_t j, double v)
{
    if (j >= m_rec.SubPointsCount)
        throw tq4base::CArgumentException("COptionRisk::PutSubTPrice index is out of range");
    m_SubTPrice.PutRisk(m_factory, static_cast<uint8_t>(j), v);
}

// ---------------------------------------------------------------------------
// COptionRiskList

void COptionRiskList::LoadAll(ITblFactory* factory)
{
    // Records only, in replID order; the array values stay empty until LoadArraysOf or a
    // per-entity load reads them.
    LoadAllRecords(factory);
}

void COptionRiskList::LoadByCodeCurve(ITblFactory* factory, const std::string& code, uint8_t curve)
{
    SOptionRiskStruct key;
    SetTextField(key.Code, code);
    key.Curve = curve;
    // LoadKey uses this record as both range bounds, so only rows with exactly this code and curve
    // are read.
    LoadKey(factory, IDXOptionRisk_CodeCurve, key);
}

void COptionRiskList::LoadByCode(ITblFactory* factory, const std::string& code)
{
    SOptionRiskStruct key;
    SetTextField(key.Code, code);
    // Only Code is set, because it is the key of IDXOptionRisk_Code; the result may hold several
    // curves of one option.
    LoadKey(factory, IDXOptionRisk_Code, key);
}
