// Test helpers: both table schemes opened on an in-memory database as the
// dispatcher opens them (schemes built, tables dropped and created, every
// table opened and loaded through the factories), and small utilities.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/Except.h"
#include "platform/q9tbl/Q9DB.h"
#include "platform/q9tbl/Q9Tbl.h"
#include "storage/DbConnection.h"
#include "storage/Scheme.h"
#include "storage/SchemeDescriptors.h"
#include "storage/TblConnection.h"
#include "storage/TblFactory.h"

namespace model_test
{

inline void CreateTables(const tq4db::CQ9Scheme& scheme, tq4tbl::CQ9TblConnection& connection)
{
    tq4db::CQ9SQLiteConnection db(connection.GetDBConnection());
    tq4db::CQ9TableScheme table;
    for (uint32_t i = 0; i < scheme.GetTableCount(); ++i)
    {
        table.Attach(scheme.GetTableByIndex(i));
        try
        {
            db.DeleteTable(table);
        }
        catch (const tq4base::CQ9Error&)
        {
        }
        db.CreateTable(table);
    }
}

// Starts the table and database libraries, opens both schemes on one
// in-memory database, and closes everything after the test.
class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetStorageTypes();
        ASSERT_EQ(Q9TBLStartup(), 0u);
        ASSERT_EQ(Q9DBStartup(), 0u);
        Q9DBScheme* raw = nullptr;
        ASSERT_EQ(CreateMainScheme(&raw), 0u);
        tq4db::CQ9Scheme main(raw);
        raw = nullptr;
        ASSERT_EQ(CreateEx1Scheme(&raw), 0u);
        tq4db::CQ9Scheme ex1(raw);
        conn.Create("q9isam64.dll");
        connEx1.Create("q9isam64.dll");
        conn.Connect(main, "q9dbsqlite64.dll;;:memory:");
        connEx1.Connect(ex1, "q9dbsqlite64.dll;;:memory:");
        CreateTables(main, conn);
        CreateTables(ex1, connEx1);
        factory.Init(&conn);
        factoryEx1.Init(&connEx1);
        f = &factory;
        fx = &factoryEx1;
    }

    void TearDown() override
    {
        factory.CloseAll();
        factoryEx1.CloseAll();
        conn.Disconnect();
        connEx1.Disconnect();
        conn.Attach(nullptr);
        connEx1.Attach(nullptr);
        EXPECT_EQ(Q9DBCleanup(), 0u);
        EXPECT_EQ(Q9TBLCleanup(), 0u);
        ResetStorageTypes();
    }

    // Rows of table `id` of scheme "tq4db".
    uint64_t RowCount(int id)
    {
        uint64_t n = 0;
        EXPECT_EQ(Q9TBLGetRecordCount(factory.GetTable(id), &n), 0u);
        return n;
    }

    tq4tbl::CQ9TblConnection conn;
    tq4tbl::CQ9TblConnection connEx1;
    CTblFactory factory;
    CTblFactoryEx1 factoryEx1;
    ITblFactory* f = nullptr;  // scheme "tq4db"
    ITblFactory* fx = nullptr; // scheme "tq4db_ex1"
};

// The text and code of the CQ9Error that `fn` throws ({"", 0xFFFFFFFF} when
// it throws none).
inline std::pair<std::string, uint32_t> ErrorOf(const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const tq4base::CQ9Error& e)
    {
        return {e.what(), e.code};
    }
    return {"", 0xFFFFFFFFu};
}

// A factory over another one that gives no table for one id (as a factory
// that could not open it).
class CFactoryWithoutTable : public ITblFactory
{
public:
    CFactoryWithoutTable(ITblFactory* inner, int missing) : m_inner(inner), m_missing(missing) {}
    tq4tbl::CQ9TblConnection* GetConnection() override { return m_inner->GetConnection(); }
    Q9TblTable* GetTable(int id) override { return id == m_missing ? nullptr : m_inner->GetTable(id); }

private:
    ITblFactory* m_inner;
    int m_missing;
};

// A factory over another one that, after `okCalls` calls, throws on every
// call: a CQ9Error with `code`, or (code < 0) a std::exception, or (code ==
// -2) an int, or (code == -3) std::bad_alloc.
class CFailingFactory : public ITblFactory
{
public:
    CFailingFactory(ITblFactory* inner, int okCalls, int64_t code) : m_inner(inner), m_ok(okCalls), m_code(code) {}
    tq4tbl::CQ9TblConnection* GetConnection() override { return m_inner->GetConnection(); }
    Q9TblTable* GetTable(int id) override
    {
        if (m_ok > 0)
        {
            --m_ok;
            return m_inner->GetTable(id);
        }
        if (m_code == -3)
            throw std::bad_alloc();
        if (m_code == -2)
            throw 42;
        if (m_code < 0)
            throw std::runtime_error("no table today");
        throw tq4base::CQ9Error("failed to give the table", static_cast<unsigned>(m_code));
    }

private:
    ITblFactory* m_inner;
    int m_ok;
    int64_t m_code;
};

} // namespace model_test
