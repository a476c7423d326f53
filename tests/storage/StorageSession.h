// Test helpers: the dispatcher's way of opening the storage of both schemes
// (build the schemes, connect, drop and re-create every table, open every
// table through the factories, set the options), and a reader that counts the
// rows a database file holds for one table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/Except.h"
#include "platform/q9tbl/Q9DB.h"
#include "platform/q9tbl/Q9Tbl.h"
#include "storage/DbConnection.h"
#include "storage/Scheme.h"
#include "storage/SchemeDescriptors.h"
#include "storage/TblConnection.h"
#include "storage/TblFactory.h"

namespace storage_test
{

constexpr const char* kMemoryDb = "q9dbsqlite64.dll;;:memory:";

// Drops and creates every table of the scheme in the database behind the
// connection; a failing drop is ignored, a failing create ends it.
inline void CreateTables(const tq4db::CQ9Scheme& scheme, tq4tbl::CQ9TblConnection& connection)
{
    tq4db::CQ9SQLiteConnection db(connection.GetDBConnection());
    const uint32_t n = scheme.GetTableCount();
    tq4db::CQ9TableScheme table;
    for (uint32_t i = 0; i < n; ++i)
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

// Both schemes opened on one database, as the dispatcher opens them.
class StorageSession
{
public:
    explicit StorageSession(const std::string& backend = "q9isam64.dll") : conn(backend), connEx1(backend) {}
    ~StorageSession()
    {
        factory.CloseAll();
        factoryEx1.CloseAll();
    }

    void Open(const std::string& connectionString, uint32_t options = 0)
    {
        Q9DBScheme* raw = nullptr;
        const uint32_t rcMain = CreateMainScheme(&raw);
        tq4db::CQ9Scheme main(raw);
        raw = nullptr;
        const uint32_t rcEx1 = CreateEx1Scheme(&raw);
        tq4db::CQ9Scheme ex1(raw);
        if (rcMain != 0)
            throw tq4base::CQ9Error(rcMain);
        if (rcEx1 != 0)
            throw tq4base::CQ9Error(rcEx1);
        conn.Connect(main, connectionString);
        connEx1.Connect(ex1, connectionString);
        CreateTables(main, conn);
        CreateTables(ex1, connEx1);
        factory.Init(&conn);
        factoryEx1.Init(&connEx1);
        conn.SetOptions(options);
        connEx1.SetOptions(options);
    }

    void Close()
    {
        factory.CloseAll();
        factoryEx1.CloseAll();
        conn.Disconnect();
        connEx1.Disconnect();
    }

    tq4tbl::CQ9TblConnection conn;
    tq4tbl::CQ9TblConnection connEx1;
    CTblFactory factory;
    CTblFactoryEx1 factoryEx1;
};

// Starts both libraries for a test and stops them after it.
class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetStorageTypes();
        ASSERT_EQ(Q9TBLStartup(), 0u);
        ASSERT_EQ(Q9DBStartup(), 0u);
    }
    void TearDown() override
    {
        EXPECT_EQ(Q9DBCleanup(), 0u);
        EXPECT_EQ(Q9TBLCleanup(), 0u);
        ResetStorageTypes();
    }
};

// A database file of its own per test, removed afterwards.
class TempDbFile
{
public:
    TempDbFile()
    {
        std::string templ = ::testing::TempDir() + "q9storage_XXXXXX";
        const int fd = mkstemp(templ.data());
        if (fd >= 0)
            close(fd);
        m_path = templ;
        std::remove(m_path.c_str());
    }
    ~TempDbFile()
    {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            std::remove((m_path + suffix).c_str());
    }
    const std::string& Path() const { return m_path; }
    std::string ConnectionString() const { return "q9dbsqlite64.dll;;" + m_path; }

private:
    std::string m_path;
};

// Counts the rows the database file holds for one table of a scheme, through
// a separate connection whose copy of that table reads the database
// ("NoCache" is loaded from it whatever the table's own setting).
inline uint64_t StoredRows(const std::string& connectionString, const SchemeDescriptor* descriptor,
                           const std::string& scheme, const std::string& tableName)
{
    const std::string sectionName = "table:" + scheme + ":" + tableName;
    std::vector<SchemeEntry> entries;
    for (const SchemeSection* s = descriptor->sections; s->name != nullptr; ++s)
        if (sectionName == s->name)
            for (const SchemeEntry* e = s->entries; e->key != nullptr; ++e)
                entries.push_back(e->value && std::string(e->key) == "cache_type" ? SchemeEntry{e->key, "NoCache"}
                                                                                  : *e);
    EXPECT_FALSE(entries.empty()) << sectionName;
    entries.push_back({nullptr, nullptr});
    const std::string schemeSection = "dbscheme:" + scheme;
    const SchemeEntry list[] = {{"table", tableName.c_str()}, {nullptr, nullptr}};
    const SchemeSection sections[] = {
        {schemeSection.c_str(), list}, {sectionName.c_str(), entries.data()}, {nullptr, nullptr}};
    const SchemeDescriptor reader = {sections};

    Q9DBScheme* raw = nullptr;
    EXPECT_EQ(Q9SchemeCreateSchemeFromStruct(&raw, &reader, scheme.c_str()), 0u);
    tq4db::CQ9Scheme readerScheme(raw);
    tq4tbl::CQ9TblConnection conn("q9isam64.dll");
    conn.Connect(readerScheme, connectionString);
    Q9TblTable* table = conn.OpenTableByIndex(0);
    uint64_t count = 0;
    EXPECT_EQ(Q9TBLLoadTable(table), 0u);
    EXPECT_EQ(Q9TBLGetRecordCount(table, &count), 0u);
    Q9TBLCloseTable(table);
    conn.Disconnect();
    return count;
}

} // namespace storage_test
