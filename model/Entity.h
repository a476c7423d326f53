// The entity pattern: one copy of a table record together with a binding to
// the open table it belongs to.
//
// Every record class XBase of the model is a CEntity<S, Id> over the record
// S of table Id; the behaviour class X derives from XBase. Entities are plain
// values: a copy copies the record and shares the table handle, destroying
// one never closes the table (the table factory that gave the handle opens,
// loads and closes the tables, and must outlive every entity bound to them).
//
// Record operations: Get(index) reads the row whose key on that index is the
// key in the record (false when there is none, the record then keeps the key
// values), Insert writes the record as a new row (replID 0 gets the table's
// next id; replID and replRev come back into the record), Update(index)
// replaces the row the index locates (a missing row throws), Delete(index)
// removes it (a missing row is no error). Without a bound table each throws
// tq4base::CQ9Error "Object is not initialized" with code 3 before touching
// any table; table errors pass on as the CQ9Error of the storage layer.
//
// Index numbers are positions in the table's index list; 0 is always the
// unique index on replID, 1 the one on replRev.
#pragma once

#include <cstdint>

#include "base/Except.h"
#include "model/RecordText.h"
#include "storage/Records.h"
#include "storage/TblFactory.h"
#include "storage/TblTable.h"

// Code of "Object is not initialized".
constexpr unsigned kModelNotInitialized = 3;

// The table `id` of the factory, or null without a factory.
inline Q9TblTable* ModelTableOf(ITblFactory* factory, int id)
{
    return factory ? factory->GetTable(id) : nullptr;
}

[[noreturn]] void ThrowObjectNotInitialized();

template <class S, int Id>
class CEntity
{
public:
    typedef S Record;
    static constexpr int TableId = Id;

    // An empty record (its initial state) bound to no table.
    CEntity() {}
    // An empty record bound to table Id of the factory (handle 0 when the
    // factory is null or gives none).
    explicit CEntity(ITblFactory* factory) { m_table.Attach(ModelTableOf(factory, Id)); }
    // A copy of `record` bound to table Id of the factory.
    CEntity(ITblFactory* factory, const S& record) : m_rec(record) { m_table.Attach(ModelTableOf(factory, Id)); }
    // A copy of a stored record bound to `table`, the factory's table Id
    // (asked once by a walk that builds an entity per row).
    CEntity(Q9TblTable* table, SRecordBytes stored) : m_rec(stored) { m_table.Attach(table); }
    // Copies the record and shares the table handle (no factory call).
    CEntity(const CEntity& other) : m_rec(other.m_rec) { m_table.Attach(other.m_table.Get()); }
    CEntity& operator=(const CEntity& other)
    {
        m_rec = other.m_rec;
        m_table.Attach(other.m_table.Get());
        return *this;
    }
    // Forgets the handle; the table stays open.
    virtual ~CEntity() { m_table.Detach(); }

    // The record back in its initial state; no table access.
    void Clear() { m_rec.Clear(); }

    bool Get(uint32_t index)
    {
        CheckBound();
        return m_table.GetRec(index, &m_rec);
    }
    void Insert()
    {
        CheckBound();
        m_table.InsertRecord(&m_rec);
    }
    void Update(uint32_t index)
    {
        CheckBound();
        m_table.UpdateRecord(index, &m_rec);
    }
    void Delete(uint32_t index)
    {
        CheckBound();
        m_table.DeleteRecord(index, &m_rec);
    }

    // The record as it stands (the COM layer and the dispatcher read and
    // fill it directly).
    S& GetRecord() { return m_rec; }
    const S& GetRecord() const { return m_rec; }
    void SetRecord(const S& record) { m_rec = record; }

    bool IsBound() const { return !m_table.IsNull(); }
    Q9TblTable* GetTableHandle() const { return m_table.Get(); }

    int64_t GetReplID() const { return m_rec.replID; }
    void SetReplID(int64_t v) { m_rec.replID = v; }
    int64_t GetReplRev() const { return m_rec.replRev; }
    void SetReplRev(int64_t v) { m_rec.replRev = v; }
    int64_t GetReplAct() const { return m_rec.replAct; }
    void SetReplAct(int64_t v) { m_rec.replAct = v; }

protected:
    void CheckBound() const
    {
        if (m_table.IsNull())
            ThrowObjectNotInitialized();
    }

    S m_rec;
    tq4tbl::CQ9TblTable<S> m_table;
};
