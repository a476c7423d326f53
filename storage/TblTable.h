// Typed tables: the system's view of one open table of the table library.
//
// tq4tbl::CQ9TblTable<S> holds the handle of an open table whose records are
// S (a record struct of storage/Records.h). It never owns the handle: the
// table factories (storage/TblFactory.h) open, load and close tables, and any
// number of typed tables may hold the same handle. Destroying or re-attaching
// a typed table leaves the table open.
//
// Record operations address an index by its number, the position of its entry
// in the table's index list (0: unique on replID, 1: unique on replRev). A key
// record is a record whose fields of that index hold the key.
//
// Results of the table library: 0 success; 0x8006 (unique index) and 0x8010
// (non-unique index) no record with the key; 12 an enumeration stopped by its
// callback. Every other non-zero result is thrown as tq4base::CQ9Error
// carrying the library's code and its description. A typed table without a
// handle reaches the library all the same, which answers with a status
// (0x8001), so the operation throws rather than crashes; callers test the
// binding themselves first.
//
// Enumeration callbacks must not let an exception out: they catch everything
// and return a code instead (0 to go on, 12 to stop, anything else to stop
// and fail the enumeration with that code).
#pragma once

#include <cstdint>

#include "base/Handle.h"
#include "platform/q9tbl/Q9Tbl.h"
#include "storage/Records.h"

namespace tq4tbl
{

// Result codes the record operations read.
constexpr uint32_t kTblOk = 0;
constexpr uint32_t kTblNotFound = 0x8006; // no record with the key (unique index)
constexpr uint32_t kTblNoRecord = 0x8010; // no record with the key (non-unique index)
constexpr uint32_t kTblEnumStop = 12;     // callback stopped the enumeration

// The untyped operations shared by every CQ9TblTable<S>.
namespace detail
{
bool GetRec(Q9TblTable* table, uint32_t index, void* record);
void InsertRecord(Q9TblTable* table, void* record);
void UpdateRecord(Q9TblTable* table, uint32_t index, const void* record);
void DeleteRecord(Q9TblTable* table, uint32_t index, const void* record);
void EnumRecs(Q9TblTable* table, uint32_t index, uint32_t flag, const void* low, const void* high,
              Q9TBLEnumCallback callback, void* context);
int64_t GetMaxReplID(Q9TblTable* table);
} // namespace detail

template <class S>
class CQ9TblTable : public tq4base::CKeeper<Q9TblTable*, Q9TBLCloseTable>
{
public:
    typedef S Record;

    CQ9TblTable() {}
    explicit CQ9TblTable(Q9TblTable* table) : tq4base::CKeeper<Q9TblTable*, Q9TBLCloseTable>(table) {}
    CQ9TblTable(const CQ9TblTable&) = default;
    CQ9TblTable& operator=(const CQ9TblTable&) = default;
    // Leaves the table open.
    ~CQ9TblTable() override {}

    // Reads the record whose key on `index` is the key in *record into
    // *record. False when no record has the key (record left as it was).
    bool GetRec(uint32_t index, S* record) const { return detail::GetRec(m_handle, index, record); }

    // Inserts *record. A replID of 0 gets the table's next id; every insert
    // gets a fresh replRev. Both are written back into *record.
    void InsertRecord(S* record) const { detail::InsertRecord(m_handle, record); }

    // Replaces the stored record whose key on `index` equals the key in
    // *record. The stored replID is kept; replRev is stamped anew. Throws
    // with code 0x8006/0x8010 when no record has the key.
    void UpdateRecord(uint32_t index, const S* record) const { detail::UpdateRecord(m_handle, index, record); }

    // Deletes the record whose key on `index` equals the key in *record; a
    // missing record is no error.
    void DeleteRecord(uint32_t index, const S* record) const { detail::DeleteRecord(m_handle, index, record); }

    // Every record in ascending order of `index`.
    void EnumRecs(uint32_t index, Q9TBLEnumCallback callback, void* context) const
    {
        detail::EnumRecs(m_handle, index, Q9TBL_ENUM_ASC, nullptr, nullptr, callback, context);
    }

    // The records whose key on `index` lies between the keys of *low and
    // *high, both included, in ascending order.
    void EnumRecsInRange(uint32_t index, const S* low, const S* high, Q9TBLEnumCallback callback, void* context) const
    {
        detail::EnumRecs(m_handle, index, Q9TBL_ENUM_ASC, low, high, callback, context);
    }

    // The largest replID in the table, 0 when it is empty.
    int64_t GetMaxReplID() const { return detail::GetMaxReplID(m_handle); }
};

} // namespace tq4tbl

// One instantiation per table of the two schemes, built once in TblTable.cpp.
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) extern template class tq4tbl::CQ9TblTable<S##table##Struct>;
#include "storage/tables/Tq4db.h"
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) extern template class tq4tbl::CQ9TblTable<S##table##Struct>;
#include "storage/tables/Tq4dbEx1.h"
