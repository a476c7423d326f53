// Holders of scheme handles: tq4db::CQ9Scheme owns a built scheme (freed with
// Q9SchemeFreeScheme), tq4db::CQ9TableScheme the scheme of one table (freed
// with Q9SchemeFreeTableScheme). Failures are tq4base::CQ9Error with the
// library's code.
#pragma once

#include <cstdint>
#include <string>

#include "base/Handle.h"
#include "platform/q9sys/Q9Scheme.h"

namespace tq4db
{

class CQ9Scheme : public tq4base::CHandle<Q9DBScheme*, Q9SchemeFreeScheme>
{
public:
    CQ9Scheme() {}
    explicit CQ9Scheme(Q9DBScheme* scheme) : CHandle(scheme) {}
    ~CQ9Scheme() override {}

    // Frees a held scheme, holds the new one and forgets the cached name.
    void Attach(Q9DBScheme* scheme) override;

    uint32_t GetTableCount() const;
    // The table scheme of table id i; the caller owns it (normally by
    // attaching it to a CQ9TableScheme).
    Q9DBTableScheme* GetTableByIndex(uint32_t i) const;
    // The table scheme of the table named exactly `name`; throws "Get table
    // failed (table name '<name>')".
    Q9DBTableScheme* GetTableByName(const std::string& name) const;
    // The scheme name, asked of the library once and cached.
    std::string GetName();

private:
    std::string m_name;
};

class CQ9TableScheme : public tq4base::CHandle<Q9DBTableScheme*, Q9SchemeFreeTableScheme>
{
public:
    CQ9TableScheme() {}
    explicit CQ9TableScheme(Q9DBTableScheme* table) : CHandle(table) {}
    ~CQ9TableScheme() override {}

    // Frees a held table scheme, holds the new one and forgets both cached
    // names.
    void Attach(Q9DBTableScheme* table) override;

    // Names, asked of the library once and cached.
    std::string GetName();
    std::string GetPrimaryTableName();
    uint32_t GetFieldCount() const;
    uint32_t GetIndexCount() const;
    uint32_t GetRecordSize() const;
    Q9SchemeFieldInfo GetFieldInfoByIndex(uint32_t i) const;
    Q9SchemeFieldInfo GetFieldInfoByName(const std::string& name) const;
    uint32_t GetFieldIndexByName(const std::string& name) const;
    // The storage settings the table was built with.
    std::string GetCacheType() const;
    std::string GetIsamsmType() const;

private:
    std::string m_tableName;
    std::string m_primaryTableName;
};

} // namespace tq4db
