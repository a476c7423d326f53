#include "model/Risk.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "model/RowDelete.h"
#include "platform/q9sys/Q9Format.h"

namespace
{

// A row of 40 copies of one value, built once per process.
struct CRiskTemplate
{
    explicit CRiskTemplate(double v)
    {
        for (uint32_t i = 0; i < CRisk::kRowSize; ++i)
            std::memcpy(bytes + i * sizeof(double), &v, sizeof(double));
    }
    unsigned char bytes[CRisk::kRowSize * sizeof(double)];
};

const CRiskTemplate& ZeroTemplate()
{
    static const CRiskTemplate t(0.0);
    return t;
}

const CRiskTemplate& NaNTemplate()
{
    static const CRiskTemplate t = [] {
        // The quiet NaN with every bit set but the sign.
        const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
        double v;
        std::memcpy(&v, &bits, sizeof(v));
        return CRiskTemplate(v);
    }();
    return t;
}

const CRiskTemplate& MaxTemplate()
{
    static const CRiskTemplate t(std::numeric_limits<double>::max());
    return t;
}

} // namespace

static_assert(sizeof(SRiskStruct::Risk) == CRisk::kRowSize * sizeof(double), "a risk row holds 40 doubles");

namespace
{
// Copies n values (at most a row's) between a row and an array of doubles.
// A whole row goes as copies of a known size, which the compiler lays out as
// wide moves; a part of a row value by value (a copy of a size known only at
// run time would go byte by byte for its tail).
inline void CopyRun(void* to, const void* from, uint32_t n)
{
    unsigned char* t = static_cast<unsigned char*>(to);
    const unsigned char* f = static_cast<const unsigned char*>(from);
    if (n == CRisk::kRowSize)
    {
        // In five copies of eight values, each laid out in full.
        constexpr size_t kPart = CRisk::kRowSize / 5 * sizeof(double);
        static_assert(kPart * 5 == CRisk::kRowSize * sizeof(double), "a row is five parts of eight values");
        std::memcpy(t, f, kPart);
        std::memcpy(t + kPart, f + kPart, kPart);
        std::memcpy(t + 2 * kPart, f + 2 * kPart, kPart);
        std::memcpy(t + 3 * kPart, f + 3 * kPart, kPart);
        std::memcpy(t + 4 * kPart, f + 4 * kPart, kPart);
        return;
    }
    for (uint32_t k = 0; k < n; ++k)
        std::memcpy(t + k * sizeof(double), f + k * sizeof(double), sizeof(double));
}
} // namespace

// ---------------------------------------------------------------------------
// CRisk

CRisk::CRisk(ITblFactory* factory) : CRiskBase(factory)
{
    FillZero();
}

double CRisk::GetRisk(uint8_t slot) const
{
    if (slot >= kRowSize)
        throw tq4base::CArgumentException("CRisk::GetRisk index is out of range");
    return GetRiskValue(m_rec, slot);
}

void CRisk::PutRisk(uint8_t slot, const double& v)
{
    if (slot >= kRowSize)
        throw tq4base::CArgumentException("CRisk::PutRisk index is out of range");
    SetRiskValue(m_rec, slot, v);
}

void CRisk::FillZero()
{
    std::memcpy(m_rec.Risk, ZeroTemplate().bytes, sizeof(m_rec.Risk));
}

void CRisk::FillNaN()
{
    std::memcpy(m_rec.Risk, NaNTemplate().bytes, sizeof(m_rec.Risk));
}

void CRisk::FillMax()
{
    std::memcpy(m_rec.Risk, MaxTemplate().bytes, sizeof(m_rec.Risk));
}

void CRisk::Save()
{
    if (m_rec.replID != 0)
        Update(IDXRisk_ID_U);
    else
        Insert();
}

// ---------------------------------------------------------------------------
// CRiskList

CRiskList& CRiskList::operator=(const CRiskList& other)
{
    static OnlineTimer timer("CRiskList::operator=");
    OnlineTimerGuard guard(timer);
    if (this != &other)
    {
        m_items = other.m_items;
        m_count = other.m_count;
        m_ownerID = other.m_ownerID;
        m_type = other.m_type;
    }
    return *this;
}

void CRiskList::Load(ITblFactory* factory, int64_t owner, uint8_t type, uint8_t count)
{
    m_ownerID = owner;
    m_type = type;
    m_count = count;
    SRiskStruct low;
    SRiskStruct high;
    low.OwnerID = owner;
    low.Type = type;
    low.RowNum = 0;
    high.OwnerID = owner;
    high.Type = type;
    high.RowNum = 255;
    LoadRange(factory, IDXRisk_OwnerIDTypeRowNum, low, high, 10);
    if (m_items.size() * CRisk::kRowSize < count)
        m_count = 0;
}

namespace
{
// Walks the rows of owners lowOwner .. highOwner and types firstType ..
// lastType, every row number, on IDXRisk_OwnerIDTypeRowNum of `table` with
// the callback. The rows of the owners between the two of other types (the
// ids of point risks and option risks overlap) are passed over by the table
// on their keys alone.
void WalkArrays(Q9TblTable* risks, int64_t lowOwner, int64_t highOwner, uint8_t firstType, uint8_t lastType,
                Q9TBLEnumCallback callback, void* context)
{
    SRiskStruct low;
    SRiskStruct high;
    low.OwnerID = lowOwner;
    low.Type = firstType;
    low.RowNum = 0;
    high.OwnerID = highOwner;
    high.Type = lastType;
    high.RowNum = 255;
    const uint32_t flag = lowOwner == highOwner ? Q9TBL_ENUM_ASC : Q9TBL_ENUM_ASC | Q9TBL_ENUM_EACH_COLUMN;
    tq4tbl::detail::EnumRecs(risks, IDXRisk_OwnerIDTypeRowNum, flag, &low, &high, callback, context);
}

// The walk of CRiskList::LoadArrays: each row goes to the list of its type,
// as an entity bound to the table (the factory's table Risk, asked once).
struct SArraysContext
{
    Q9TblTable* table;
    CRiskList* const* lists;
    uint8_t firstType;
    size_t count;
};

// As CObjectList<CRisk>::enum_cb, for several lists at once.
uint32_t ArraysCallback(void* /*platformArgument*/, const void* record, void* context)
{
    return GuardedEnumStep([&]() -> uint32_t {
        SArraysContext* ctx = static_cast<SArraysContext*>(context);
        uint8_t type;
        std::memcpy(&type, static_cast<const uint8_t*>(record) + offsetof(SRiskStruct, Type), sizeof(type));
        const size_t k = size_t(type) - ctx->firstType;
        if (type < ctx->firstType || k >= ctx->count)
            return 0; // outside the types asked for: the range holds none
        ctx->lists[k]->Items().emplace_back(ctx->table, SRecordBytes{record});
        return 0;
    });
}
} // namespace

void CRiskList::LoadArrays(ITblFactory* factory, int64_t owner, uint8_t firstType, CRiskList* const* lists,
                           const uint8_t* counts, size_t n)
{
    if (n == 0)
        return;
    for (size_t k = 0; k < n; ++k)
    {
        CRiskList* list = lists[k];
        list->m_ownerID = owner;
        list->m_type = static_cast<uint8_t>(firstType + k);
        list->m_count = counts[k];
        list->Clear();
        // Room for the rows an array of that count occupies (one more than
        // its values need when they fill their last row): a list kept as
        // loaded holds no storage beyond them.
        list->Reserve(counts[k] / CRisk::kRowSize + 1);
    }
    SArraysContext ctx{ModelTableOf(factory, TBL_RISK), lists, firstType, n};
    WalkArrays(ctx.table, owner, owner, firstType, static_cast<uint8_t>(firstType + n - 1), &ArraysCallback, &ctx);
    for (size_t k = 0; k < n; ++k)
        if (lists[k]->m_items.size() * CRisk::kRowSize < lists[k]->m_count)
            lists[k]->m_count = 0;
}

namespace
{
// The walk of CRiskList::LoadArraysOfOwners: each row of an owner asked for
// goes to the list of its owner and type; other rows are passed over.
struct SOwnersContext
{
    Q9TblTable* table;
    const int64_t* owners;
    size_t ownerCount;
    uint8_t firstType;
    size_t types;
    CRiskList* const* lists;
};

uint32_t OwnersCallback(void* /*platformArgument*/, const void* record, void* context)
{
    return GuardedEnumStep([&]() -> uint32_t {
        SOwnersContext* ctx = static_cast<SOwnersContext*>(context);
        int64_t owner;
        uint8_t type;
        std::memcpy(&owner, static_cast<const uint8_t*>(record) + offsetof(SRiskStruct, OwnerID), sizeof(owner));
        std::memcpy(&type, static_cast<const uint8_t*>(record) + offsetof(SRiskStruct, Type), sizeof(type));
        const size_t t = size_t(type) - ctx->firstType;
        if (type < ctx->firstType || t >= ctx->types)
            return 0;
        for (size_t o = 0; o < ctx->ownerCount; ++o)
        {
            if (ctx->owners[o] != owner)
                continue;
            ctx->lists[o * ctx->types + t]->Items().emplace_back(ctx->table, SRecordBytes{record});
            break;
        }
        return 0;
    });
}
} // namespace

void CRiskList::LoadArraysOfOwners(ITblFactory* factory, const int64_t* owners, size_t ownerCount, uint8_t firstType,
                                   size_t types, CRiskList* const* lists, const uint8_t* counts)
{
    if (ownerCount == 0 || types == 0)
        return;
    int64_t low = owners[0];
    int64_t high = owners[0];
    for (size_t o = 1; o < ownerCount; ++o)
    {
        low = owners[o] < low ? owners[o] : low;
        high = owners[o] > high ? owners[o] : high;
    }
    // Ids close together (the option risks of one option are stored one
    // after the other): one walk. Other ids in the span belong to rows of
    // other owners, a few for each id.
    const bool together = high - low < int64_t(4 * ownerCount);
    if (!together)
    {
        for (size_t o = 0; o < ownerCount; ++o)
            LoadArrays(factory, owners[o], firstType, lists + o * types, counts + o * types, types);
        return;
    }
    for (size_t o = 0; o < ownerCount; ++o)
        for (size_t t = 0; t < types; ++t)
        {
            CRiskList* list = lists[o * types + t];
            const uint8_t count = counts[o * types + t];
            list->m_ownerID = owners[o];
            list->m_type = static_cast<uint8_t>(firstType + t);
            list->m_count = count;
            list->Clear();
            list->Reserve(count / CRisk::kRowSize + 1);
        }
    SOwnersContext ctx{ModelTableOf(factory, TBL_RISK), owners, ownerCount, firstType, types, lists};
    WalkArrays(ctx.table, low, high, firstType, static_cast<uint8_t>(firstType + types - 1), &OwnersCallback, &ctx);
    for (size_t k = 0; k < ownerCount * types; ++k)
        if (lists[k]->m_items.size() * CRisk::kRowSize < lists[k]->m_count)
            lists[k]->m_count = 0;
}

void CRiskList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory, 1000);
}

double CRiskList::GetRisk(uint8_t i) const
{
    static OnlineTimer timer("CRiskList::GetRisk");
    OnlineTimerGuard guard(timer);
    const size_t row = i / CRisk::kRowSize;
    if (row >= m_items.size())
        throw tq4base::CArgumentException("CRiskList::GetRisk index is out of range");
    return m_items[row].GetRisk(static_cast<uint8_t>(i % CRisk::kRowSize));
}

void CRiskList::PutRisk(ITblFactory* factory, uint8_t i, const double& v)
{
    const size_t row = i / CRisk::kRowSize;
    while (m_items.size() <= row)
    {
        CRisk r(factory);
        r.SetOwnerID(m_ownerID);
        r.SetRowNum(static_cast<uint8_t>(m_items.size()));
        r.SetType(m_type);
        m_items.push_back(r);
    }
    m_items[row].PutRisk(static_cast<uint8_t>(i % CRisk::kRowSize), v);
}

void CRiskList::GetValues(uint32_t first, uint32_t count, double* out) const
{
    size_t row = first / CRisk::kRowSize;
    uint32_t slot = first % CRisk::kRowSize;
    const size_t rows = m_items.size();
    while (count > 0)
    {
        if (row >= rows)
            throw tq4base::CArgumentException("CRiskList::GetRisk index is out of range");
        const uint32_t run = count < CRisk::kRowSize - slot ? count : CRisk::kRowSize - slot;
        CopyRun(out, m_items[row].GetRecord().Risk + slot * sizeof(double), run);
        out += run;
        count -= run;
        ++row;
        slot = 0;
    }
}

void CRiskList::PutValues(ITblFactory* factory, uint32_t first, uint32_t count, const double* values)
{
    size_t row = first / CRisk::kRowSize;
    uint32_t slot = first % CRisk::kRowSize;
    while (count > 0)
    {
        while (m_items.size() <= row)
        {
            CRisk r(factory);
            r.SetOwnerID(m_ownerID);
            r.SetRowNum(static_cast<uint8_t>(m_items.size()));
            r.SetType(m_type);
            m_items.push_back(r);
        }
        const uint32_t run = count < CRisk::kRowSize - slot ? count : CRisk::kRowSize - slot;
        CopyRun(m_items[row].GetRecord().Risk + slot * sizeof(double), values, run);
        values += run;
        count -= run;
        ++row;
        slot = 0;
    }
}

void CRiskList::SetCount(ITblFactory* factory, int64_t owner, uint32_t type, uint8_t n)
{
    m_ownerID = owner;
    m_type = static_cast<uint8_t>(type);
    const size_t rows = n / CRisk::kRowSize + 1;
    for (size_t r = m_items.size(); r < rows; ++r)
    {
        CRisk row(factory);
        row.SetOwnerID(owner);
        row.SetRowNum(static_cast<uint8_t>(r));
        row.SetType(type);
        m_items.push_back(row);
    }
    m_count = n;
}

void CRiskList::FillZero()
{
    for (CRisk& r : m_items)
        r.FillZero();
}

void CRiskList::FillNaN()
{
    for (CRisk& r : m_items)
        r.FillNaN();
}

void CRiskList::FillMax()
{
    for (CRisk& r : m_items)
        r.FillMax();
}

void CRiskList::Insert(int64_t owner)
{
    for (CRisk& r : m_items)
    {
        r.SetOwnerID(owner);
        r.Insert();
    }
}

void CRiskList::Update(int64_t owner, uint8_t n)
{
    const size_t keep = n / CRisk::kRowSize + 1;
    for (size_t r = 0; r < m_items.size(); ++r)
    {
        CRisk& row = m_items[r];
        if (r < keep)
        {
            row.SetOwnerID(owner);
            row.Save();
        }
        else
        {
            row.Delete(IDXRisk_ID_U);
            row.SetReplID(0);
            row.SetReplRev(0);
        }
    }
}

void CRiskList::Delete(ITblFactory* factory)
{
    DeleteArray(factory, m_ownerID, m_type);
    for (CRisk& r : m_items)
    {
        r.SetReplID(0);
        r.SetReplRev(0);
    }
}

size_t CRiskList::DeleteArray(ITblFactory* factory, int64_t owner, uint8_t type)
{
    SRiskStruct low;
    SRiskStruct high;
    low.OwnerID = owner;
    low.Type = type;
    low.RowNum = 0;
    high.OwnerID = owner;
    high.Type = type;
    high.RowNum = 255;
    return DeleteRowsInRange<SRiskStruct>(factory, TBL_RISK, IDXRisk_OwnerIDTypeRowNum, low, high);
}

void CRiskList::Dump(const std::string& prefix) const
{
    std::string values;
    char buf[512];
    for (uint32_t i = 0; i < m_count; ++i)
    {
        const size_t row = i / CRisk::kRowSize;
        if (row >= m_items.size())
            break;
        const double v = m_items[row].GetRisk(static_cast<uint8_t>(i % CRisk::kRowSize));
        Q9Format(buf, sizeof(buf), "%f", v);
        if (i)
            values += "; ";
        values += buf;
    }
    TQ4_LOG_INFO_2("%sCRiskList[%s]", prefix.c_str(), values.c_str());
}
