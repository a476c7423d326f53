// Risk rows and risk arrays.
//
// Every stored array of risk values lives in table Risk (scheme "tq4db") as
// rows of 40 doubles keyed by (OwnerID, Type, RowNum) (IDXRisk_OwnerIDTypeRowNum):
// OwnerID is the replID of the owning PartRisk or OptionRisk record, Type the
// array's RiskType, RowNum the row's place in the array. Value i lies in row
// i / 40, slot i % 40. OwnerID alone does not name the owner's table (ids
// are per table), so rows are always addressed by owner and type together.
//
// CRiskList is one array: its rows in row order, its number of values
// (Count, 0..255), its owner and its type. An array of n values occupies
// n / 40 + 1 rows (one row for 0 values); a reader accepts any number of
// rows that covers the count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Entity.h"
#include "model/ObjectList.h"

// RiskType: the arrays of a point risk (1, 2) and of an option risk (3..6).
enum ERiskType : uint8_t
{
    RISK_TYPE_RISK = 1,      // point risks
    RISK_TYPE_SUBRISK = 2,   // sub-point risks
    RISK_TYPE_ERISK = 3,     // extra risk per point
    RISK_TYPE_ESUBRISK = 4,  // extra risk per sub-point
    RISK_TYPE_TPRICE = 5,    // theoretical price per point
    RISK_TYPE_SUBTPRICE = 6, // theoretical price per sub-point
};

class CRiskBase : public CEntity<SRiskStruct, TBL_RISK>
{
public:
    using CEntity::CEntity;

    int64_t GetOwnerID() const { return m_rec.OwnerID; }
    void SetOwnerID(int64_t id) { m_rec.OwnerID = id; }
    uint8_t GetRowNum() const { return m_rec.RowNum; }
    void SetRowNum(uint8_t row) { m_rec.RowNum = row; }
    uint8_t GetType() const { return m_rec.Type; }
    // Keeps the low byte.
    void SetType(uint32_t type) { m_rec.Type = static_cast<uint8_t>(type); }
};

// One row of 40 values.
class CRisk : public CRiskBase
{
public:
    static constexpr uint32_t kRowSize = 40;

    // An empty row, all 40 values 0.0.
    explicit CRisk(ITblFactory* factory);
    CRisk(ITblFactory* factory, const SRiskStruct& record) : CRiskBase(factory, record) {}
    CRisk(Q9TblTable* table, SRecordBytes stored) : CRiskBase(table, stored) {}
    CRisk(const CRisk& other) = default;
    CRisk& operator=(const CRisk& other) = default;
    ~CRisk() override {}

    // The value in that slot (by value: the values are not aligned in the
    // record). slot >= 40 throws CArgumentException.
    double GetRisk(uint8_t slot) const;
    void PutRisk(uint8_t slot, const double& v);

    // All 40 values 0.0, the quiet NaN 0x7FFFFFFFFFFFFFFF, or the largest
    // finite double, each copied from a template row built once.
    void FillZero();
    void FillNaN();
    void FillMax();

    // Update by replID when the row has one, else Insert.
    void Save();
};

class CRiskList : public CObjectList<CRisk>
{
public:
    CRiskList() {}
    CRiskList(const CRiskList& other) : CObjectList<CRisk>() { *this = other; }
    // Copies the rows, then Count, OwnerID and Type.
    CRiskList& operator=(const CRiskList& other);
    ~CRiskList() override {}

    // Loads the rows of (owner, type), RowNum 0..255 in row order,
    // keeping owner, type and count; Count becomes 0 when the rows hold
    // fewer than count values (the rows stay loaded).
    void Load(ITblFactory* factory, int64_t owner, uint8_t type, uint8_t count);
    // Every row of the table, of every owner and type, in replID order;
    // Count, OwnerID and Type are left as they were.
    void LoadAll(ITblFactory* factory);
    // The arrays of one owner whose types follow each other: lists[k] is
    // loaded as Load(factory, owner, firstType + k, counts[k]) loads it, all
    // of them in one walk of IDXRisk_OwnerIDTypeRowNum (the rows of those
    // types lie together on it, type by type in row order). Each list
    // reserves the rows its count occupies rather than Load's ten.
    static void LoadArrays(ITblFactory* factory, int64_t owner, uint8_t firstType, CRiskList* const* lists,
                           const uint8_t* counts, size_t n);
    // The same for several owners: lists[o * types + t] (counts likewise) is
    // owner o's array of type firstType + t. Owners whose ids lie close
    // together are loaded in one walk over the span of their keys, which
    // passes over the rows of other owners and types in it; otherwise owner
    // by owner.
    static void LoadArraysOfOwners(ITblFactory* factory, const int64_t* owners, size_t ownerCount, uint8_t firstType,
                                   size_t types, CRiskList* const* lists, const uint8_t* counts);
    // LoadArraysOfOwners for n entities that each own kTypes arrays:
    // describe(entity, lists, counts) gives an entity's kTypes lists and
    // their counts, and the entity's owner id is owner(entity). The scratch
    // lies on the stack for up to 16 entities, else on the heap.
    template <size_t kTypes, class Entity, class Owner, class Describe>
    static void LoadArraysOfEntities(ITblFactory* factory, Entity* const* entities, size_t n, uint8_t firstType,
                                     Owner owner, Describe describe)
    {
        constexpr size_t kOnStack = 16;
        int64_t ownersOnStack[kOnStack];
        CRiskList* listsOnStack[kTypes * kOnStack];
        uint8_t countsOnStack[kTypes * kOnStack];
        std::vector<int64_t> ownersOnHeap;
        std::vector<CRiskList*> listsOnHeap;
        std::vector<uint8_t> countsOnHeap;
        int64_t* owners = ownersOnStack;
        CRiskList** lists = listsOnStack;
        uint8_t* counts = countsOnStack;
        if (n > kOnStack)
        {
            ownersOnHeap.resize(n);
            listsOnHeap.resize(kTypes * n);
            countsOnHeap.resize(kTypes * n);
            owners = ownersOnHeap.data();
            lists = listsOnHeap.data();
            counts = countsOnHeap.data();
        }
        for (size_t k = 0; k < n; ++k)
        {
            owners[k] = owner(*entities[k]);
            describe(*entities[k], lists + kTypes * k, counts + kTypes * k);
        }
        LoadArraysOfOwners(factory, owners, n, firstType, kTypes, lists, counts);
    }

    // Value i: row i / 40, slot i % 40. A row the list does not hold throws
    // CArgumentException "CRiskList::GetRisk index is out of range".
    double GetRisk(uint8_t i) const;
    // Stores value i, appending rows (values 0.0, the list's owner and type,
    // their own row numbers) until row i / 40 exists. Count is unchanged.
    void PutRisk(ITblFactory* factory, uint8_t i, const double& v);
    // Values first .. first + count - 1 (first + count <= 256) as GetRisk
    // reads them one by one, copied row by row; a row the list does not hold
    // throws as GetRisk does. Not timed: the copy of a whole run stands for
    // no single GetRisk.
    void GetValues(uint32_t first, uint32_t count, double* out) const;
    // The same run stored as PutRisk stores it value by value.
    void PutValues(ITblFactory* factory, uint32_t first, uint32_t count, const double* values);
    // Sizes the array for n values: records owner and type, appends the
    // missing rows of n / 40 + 1 (values 0.0); rows present are kept, values
    // included; Count = n.
    void SetCount(ITblFactory* factory, int64_t owner, uint32_t type, uint8_t n);
    uint8_t GetCount() const { return m_count; }
    int64_t GetOwnerID() const { return m_ownerID; }
    uint8_t GetType() const { return m_type; }
    // The owner and type of an array that is not loaded yet (its owner sets
    // them so that rows it appends are stored under the right key).
    void SetOwnerID(int64_t owner) { m_ownerID = owner; }
    void SetType(uint8_t type) { m_type = type; }

    // Back to the state of a new list (no rows, Count, OwnerID and Type 0),
    // keeping the storage of the rows for the next load.
    void Reset()
    {
        m_items.clear();
        m_count = 0;
        m_ownerID = 0;
        m_type = 0;
    }

    // Sets every value of every row.
    void FillZero();
    void FillNaN();
    void FillMax();

    // Stores every row as a new row of owner.
    void Insert(int64_t owner);
    // Saves rows 0 .. n / 40 under owner and deletes the rows beyond from the
    // table (they stay in memory, without a replID, so a later save inserts
    // them anew).
    void Update(int64_t owner, uint8_t n);
    // Deletes every stored row of the list's owner and type, whatever the
    // list holds; the rows in memory lose their replID.
    void Delete(ITblFactory* factory);
    // Deletes every stored row of (owner, type), RowNum 0..255; returns how
    // many were deleted.
    static size_t DeleteArray(ITblFactory* factory, int64_t owner, uint8_t type);

    // One line at level 0: prefix, "CRiskList[", the Count values as "%f"
    // separated by "; ", "]".
    void Dump(const std::string& prefix) const;

private:
    uint8_t m_count = 0;
    int64_t m_ownerID = 0;
    uint8_t m_type = 0;
};
