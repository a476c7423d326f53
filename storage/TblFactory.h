// Table factories: the open, loaded tables of one scheme by table id.
//
// CTblFactory serves scheme "tq4db" (ids 0..18) and CTblFactoryEx1 scheme
// "tq4db_ex1" (ids 0..8). Init binds a factory to the table connection of its
// scheme and opens and loads every table; GetTable then answers from the
// cache: an array by id beside the ordered map, so the look-up that every
// entity construction makes is one load. The factory alone closes its tables, all
// together, in CloseAll (or when destroyed while bound); a handle it gave out
// stays valid until then. CloseAll neither disconnects nor frees the
// connection.
//
// GetTable on an unbound factory throws tq4base::CQ9Error "Object is not
// initialized" with code 3. Open and load failures are tq4base::CQ9Error with
// the library's code; a table whose load failed is closed at once and not
// cached.
#pragma once

#include <map>

#include "platform/q9tbl/Q9Tbl.h"
#include "storage/TblConnection.h"

// Table ids of scheme "tq4db": positions in its table list (from the table
// catalogue, storage/tables/Tq4db.h).
enum ETq4dbTable : int
{
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) id,
#include "storage/tables/Tq4db.h"
    TBL_MAIN_COUNT
};

// Table ids of scheme "tq4db_ex1" (storage/tables/Tq4dbEx1.h).
enum ETq4dbEx1Table : int
{
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) id,
#include "storage/tables/Tq4dbEx1.h"
    TBL_EX1_COUNT
};

class ITblFactory
{
public:
    virtual ~ITblFactory() {}
    // The bound connection, or null.
    virtual tq4tbl::CQ9TblConnection* GetConnection() = 0;
    // The open, loaded table of the id (opened and loaded on first use).
    virtual Q9TblTable* GetTable(int id) = 0;
};

// The part both factories share; N is the number of tables of the scheme.
template <int N>
class CTblFactoryBase : public ITblFactory
{
public:
    CTblFactoryBase() {}
    CTblFactoryBase(const CTblFactoryBase&) = delete;
    CTblFactoryBase& operator=(const CTblFactoryBase&) = delete;
    // Closes the tables when still bound.
    ~CTblFactoryBase() override;

    tq4tbl::CQ9TblConnection* GetConnection() override { return m_connection; }
    Q9TblTable* GetTable(int id) override;

    // Binds the connection and opens and loads tables 0..N-1 in order; the
    // first failure passes on (the tables loaded before it stay cached).
    void Init(tq4tbl::CQ9TblConnection* connection);
    // Closes every cached table (results ignored), empties the cache and
    // unbinds the connection. Never throws.
    void CloseAll() noexcept;

private:
    tq4tbl::CQ9TblConnection* m_connection = nullptr;
    std::map<int, Q9TblTable*> m_tables;
    // The cached handles again, by id (null: not cached).
    Q9TblTable* m_byId[N] = {};
};

class CTblFactory : public CTblFactoryBase<TBL_MAIN_COUNT>
{
public:
    // The id of the table named exactly `name` (case-sensitive), 19 for any
    // other text (a null one included).
    static int IdFromName(const char* name);
};

class CTblFactoryEx1 : public CTblFactoryBase<TBL_EX1_COUNT>
{
public:
    // The id of the table named exactly `name`, 9 for any other text.
    static int IdFromName(const char* name);
};

extern template class CTblFactoryBase<TBL_MAIN_COUNT>;
extern template class CTblFactoryBase<TBL_EX1_COUNT>;
