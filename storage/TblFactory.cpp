/*
 * Keeps one loaded table handle per id for each scheme, opened through the bound connection.
 * GetTable fills both the id array used for fast look-ups and the map that CloseAll walks. A
 * handle enters the array only after the map insert succeeds, so the two agree. The name arrays
 * come from the same catalogue lists as the id enums, so a name's position is its id.
 */
#include "storage/TblFactory.h"

#include <cstring>

#include "base/Except.h"

namespace
{

// The tables' names by id.
const char* const kMainNames[TBL_MAIN_COUNT] = {
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) #table,
#include "storage/tables/Tq4db.h"
};
const char* const kEx1Names[TBL_EX1_COUNT] = {
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) #table,
#include "storage/tables/Tq4dbEx1.h"
};

// A linear search that returns n as the not-found value; for example, Find(kMainNames, 19, "Nope")
// gives 19.
int Find(const char* const* names, int n, const char* name)
{
    if (name != nullptr)
        for (int i = 0; i < n; ++i)
            if (std::strcmp(names[i], name) == 0)
                return i;
    return n;
}

} // namespace

template <int N>
CTblFactoryBase<N>::~CTblFactoryBase()
{
    if (m_connection != nullptr)
        CloseAll();
}

template <int N>
Q9TblTable* CTblFactoryBase<N>::GetTable(int id)
{
    // Only ids 0..N-1 are ever cached.
    if (id >= 0 && id < N && m_byId[id] != nullptr)
        return m_byId[id];
    if (m_connection == nullptr)
        throw tq4base::CQ9Error("Object is not initialized", 3);
    // A negative id reaches the library as a huge one, which it refuses.
    Q9TblTable* table = m_connection->OpenTableByIndex(static_cast<uint32_t>(id));
    // A handle for an id outside 0..N-1 is returned as opened: it is not loaded, not cached, and
    // never closed by the factory.
    if (table == nullptr || id < 0 || id >= N)
        return table;
    const uint32_t rc = Q9TBLLoadTable(table);
    if (rc != 0)
    {
        Q9TBLCloseTable(table);
        throw tq4base::CQ9Error(rc);
    }
    try
    {
        m_tables.emplace(id, table);
    }
    catch (...)
    {
        // Not noted, the table would never be closed.
        Q9TBLCloseTable(table);
        throw;
    }
    m_byId[id] = table;
    return table;
}

template <int N>
void CTblFactoryBase<N>::Init(tq4tbl::CQ9TblConnection* connection)
{
    m_connection = connection;
    // A failure stops the loop with the connection still bound, so the destructor still closes the
    // tables loaded so far.
    for (int id = 0; id < N; ++id)
        GetTable(id);
}

template <int N>
void CTblFactoryBase<N>::CloseAll() noexcept
{
    for (const auto& entry : m_tables)
        if (entry.first >= 0 && entry.first < N && entry.second != nullptr)
            Q9TBLCloseTable(entry.second);
    m_tables.clear();
    for (Q9TblTable*& table : m_byId)
        table = nullptr;
    m_connection = nullptr;
}

template class CTblFactoryBase<TBL_MAIN_COUNT>;
template class CTblFactoryBase<TBL_EX1_COUNT>;

int CTblFactory::IdFromName(const char* name)
{
    return Find(kMainNames, TBL_MAIN_COUNT, name);
}

int CTblFactoryEx1::IdFromName(const char* name)
{
    return Find(kEx1Names, TBL_EX1_COUNT, name);
}
