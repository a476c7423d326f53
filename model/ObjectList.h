// Entity lists: the entities of several rows of one table, held by value in
// the order in which the table enumeration delivered their records.
//
// A loader empties the list, binds a temporary typed table to the table of
// its entity through the factory and enumerates either the whole table on
// IDX_ID_U (ascending replID) or one key range of one index (both bounds
// included, rows in index order). The enumeration callback builds one entity
// per record, T(factory, record), and appends it.
//
// Callbacks never let an exception reach the table engine. A failure while
// building one entity is written to the program's own log at error level and
// ends the enumeration with a code: the CQ9Error's own code, 1 (no memory)
// for std::bad_alloc, 3 for any other exception; a CQ9Error whose code is 0
// or 12 (which the engine would read as "go on" or "stopped on purpose")
// also gives 3, so the load fails instead of silently missing the record.
// Want of memory keeps a code of its own so that the caller tells it from a
// fault of the book: a call that failed for it is a failure of the machine. The loader then throws CQ9Error with that
// code; the entities appended before the failing record stay in the list.
//
// Two hooks, IsLimitReached and IsExcluded (false here), serve the filtered
// loading of order lists (enum_cb_ex): an excluded record is skipped, and a
// record after which the limit is reached is the last one taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "base/Except.h"
#include "base/Log.h"
#include "model/Entity.h"
#include "platform/q9sys/Q9Err.h"
#include "storage/TblFactory.h"
#include "storage/TblTable.h"

// The result a callback returns for a CQ9Error with `code`: the code itself,
// except 0 and 12, which would not fail the enumeration, give 3.
inline uint32_t EnumFailureCode(uint32_t code)
{
    return (code == 0 || code == tq4tbl::kTblEnumStop) ? 3u : code;
}

// Runs step(), the work of an enumeration callback on one record, and returns
// its result; when it throws, the error is logged and the code that fails the
// enumeration returned (the texts are CObjectList<T>::enum_cb's). Every
// callback passes a lambda of its own, so each is a separate instantiation
// with its own log statements.
template <class Step>
uint32_t GuardedEnumStep(Step&& step)
{
    try
    {
        return step();
    }
    catch (const tq4base::CQ9Error& e)
    {
        TQ4_LOG_ERROR("%s", e.what());
        return EnumFailureCode(e.code);
    }
    catch (const std::bad_alloc& e)
    {
        TQ4_LOG_ERROR("%s", e.what());
        return Q9ERR_NO_MEMORY;
    }
    catch (const std::exception& e)
    {
        TQ4_LOG_ERROR("%s", e.what());
        return 3;
    }
    catch (...)
    {
        TQ4_LOG_ERROR("Oops! 'catch(...)' occured in CObjectList<T>::enum_cb :(");
        return 3;
    }
}

// Index-out-of-range exception of a list element access.
[[noreturn]] void ThrowListIndexOutOfRange();

template <class T>
class CObjectList
{
public:
    typedef T Entity;
    typedef typename T::Record Record;

    // The context of one enumeration: built on the loader's stack, owns
    // nothing.
    struct EnumContext
    {
        ITblFactory* factory;
        CObjectList<T>* list;
    };

    CObjectList() {}
    CObjectList(const CObjectList&) = default;
    CObjectList& operator=(const CObjectList&) = default;
    virtual ~CObjectList() {}

    // Hooks of the filtered loading.
    virtual bool IsLimitReached(const Record&) { return false; }
    virtual bool IsExcluded(const Record&) { return false; }

    size_t Count() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.empty(); }
    T& At(size_t i)
    {
        if (i >= m_items.size())
            ThrowListIndexOutOfRange();
        return m_items[i];
    }
    const T& At(size_t i) const
    {
        if (i >= m_items.size())
            ThrowListIndexOutOfRange();
        return m_items[i];
    }
    // Removes every element.
    void Clear() { m_items.clear(); }

    void Add(const T& item) { m_items.push_back(item); }
    // Inserts before element `pos` (pos == Count() appends).
    void InsertAt(size_t pos, const T& item)
    {
        if (pos > m_items.size())
            ThrowListIndexOutOfRange();
        m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(pos), item);
    }
    void RemoveAt(size_t pos)
    {
        if (pos >= m_items.size())
            ThrowListIndexOutOfRange();
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(pos));
    }
    void Reserve(size_t n) { m_items.reserve(n); }

    std::vector<T>& Items() { return m_items; }
    const std::vector<T>& Items() const { return m_items; }
    typename std::vector<T>::iterator begin() { return m_items.begin(); }
    typename std::vector<T>::iterator end() { return m_items.end(); }
    typename std::vector<T>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_items.end(); }

    // Appends T(context.factory, record); 0 to go on, an error code to fail.
    static uint32_t enum_cb(void* /*platformArgument*/, const void* record, void* context)
    {
        return GuardedEnumStep([&]() -> uint32_t {
            EnumContext* ctx = static_cast<EnumContext*>(context);
            Record rec;
            std::memcpy(static_cast<void*>(&rec), record, sizeof(Record));
            ctx->list->m_items.push_back(T(ctx->factory, rec));
            return 0;
        });
    }

    // The filtered form: an excluded record is skipped; after appending a
    // record, a reached limit stops the enumeration (12, accepted).
    static uint32_t enum_cb_ex(void* /*platformArgument*/, const void* record, void* context)
    {
        try
        {
            EnumContext* ctx = static_cast<EnumContext*>(context);
            Record rec;
            std::memcpy(static_cast<void*>(&rec), record, sizeof(Record));
            if (ctx->list->IsExcluded(rec))
                return 0;
            ctx->list->m_items.push_back(T(ctx->factory, rec));
            return ctx->list->IsLimitReached(rec) ? tq4tbl::kTblEnumStop : 0u;
        }
        catch (const tq4base::CQ9Error& e)
        {
            TQ4_LOG_ERROR("%s", e.what());
            return EnumFailureCode(e.code);
        }
        catch (const std::bad_alloc& e)
        {
            TQ4_LOG_ERROR("%s", e.what());
            return Q9ERR_NO_MEMORY;
        }
        catch (const std::exception& e)
        {
            TQ4_LOG_ERROR("%s", e.what());
            return 3;
        }
        catch (...)
        {
            TQ4_LOG_ERROR("Oops! 'catch(...)' occured in CObjectList<T>::enum_cb_ex :(");
            return 3;
        }
    }

    // Counts the records of an enumeration into the size_t at context.
    static uint32_t count_cb(void* /*platformArgument*/, const void* /*record*/, void* context)
    {
        ++*static_cast<size_t*>(context);
        return 0;
    }

protected:
    // Every row of the table, in replID order.
    void LoadAllRecords(ITblFactory* factory, size_t reserve = 0)
    {
        tq4tbl::CQ9TblTable<Record> table;
        Clear();
        if (reserve)
            m_items.reserve(reserve);
        table.Attach(ModelTableOf(factory, T::TableId));
        EnumContext ctx{factory, this};
        table.EnumRecs(IDX_ID_U, &CObjectList<T>::enum_cb, &ctx);
        table.Detach();
    }

    // The rows whose key on `index` lies between the keys of `low` and
    // `high` (both included), in index order.
    void LoadRange(ITblFactory* factory, uint32_t index, const Record& low, const Record& high, size_t reserve = 0)
    {
        tq4tbl::CQ9TblTable<Record> table;
        Clear();
        if (reserve)
            m_items.reserve(reserve);
        table.Attach(ModelTableOf(factory, T::TableId));
        EnumContext ctx{factory, this};
        table.EnumRecsInRange(index, &low, &high, &CObjectList<T>::enum_cb, &ctx);
        table.Detach();
    }

    // The rows whose key on `index` equals the key in `key`.
    void LoadKey(ITblFactory* factory, uint32_t index, const Record& key, size_t reserve = 0)
    {
        LoadRange(factory, index, key, key, reserve);
    }

    // As LoadRange, after counting the range once to reserve exactly that
    // many elements (the count is a size hint only). An empty range ends the
    // load after the count: nothing runs between the two walks that could
    // add a row to it.
    void LoadRangeCounted(ITblFactory* factory, uint32_t index, const Record& low, const Record& high)
    {
        tq4tbl::CQ9TblTable<Record> table;
        Clear();
        table.Attach(ModelTableOf(factory, T::TableId));
        size_t count = 0;
        table.EnumRecsInRange(index, &low, &high, &CObjectList<T>::count_cb, &count);
        if (count == 0)
        {
            table.Detach();
            return;
        }
        m_items.reserve(count);
        EnumContext ctx{factory, this};
        table.EnumRecsInRange(index, &low, &high, &CObjectList<T>::enum_cb, &ctx);
        table.Detach();
    }

    // As LoadRange with the filtered callback and the hooks.
    void LoadRangeFiltered(ITblFactory* factory, uint32_t index, const Record& low, const Record& high)
    {
        tq4tbl::CQ9TblTable<Record> table;
        Clear();
        table.Attach(ModelTableOf(factory, T::TableId));
        EnumContext ctx{factory, this};
        table.EnumRecsInRange(index, &low, &high, &CObjectList<T>::enum_cb_ex, &ctx);
        table.Detach();
    }

    std::vector<T> m_items;
};
