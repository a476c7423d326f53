#include "storage/Scheme.h"

#include "base/Except.h"

namespace tq4db
{

namespace
{

constexpr uint32_t kNameBufferSize = 64;

void Check(uint32_t rc)
{
    if (rc != 0)
        throw tq4base::CQ9Error(rc);
}

} // namespace

void CQ9Scheme::Attach(Q9DBScheme* scheme)
{
    CHandle::Attach(scheme);
    m_name.clear();
}

uint32_t CQ9Scheme::GetTableCount() const
{
    uint32_t n = 0;
    Check(Q9SchemeGetTableCount(m_handle, &n));
    return n;
}

Q9DBTableScheme* CQ9Scheme::GetTableByIndex(uint32_t i) const
{
    Q9DBTableScheme* table = nullptr;
    Check(Q9SchemeGetTableByIndex(m_handle, i, &table));
    return table;
}

Q9DBTableScheme* CQ9Scheme::GetTableByName(const std::string& name) const
{
    Q9DBTableScheme* table = nullptr;
    const uint32_t rc = Q9SchemeGetTableByName(m_handle, name.c_str(), &table);
    if (rc != 0)
        throw tq4base::CQ9Error(rc, "Get table failed (table name '%.*s')", 255, name.c_str());
    return table;
}

std::string CQ9Scheme::GetName()
{
    if (m_name.empty())
    {
        char buffer[kNameBufferSize] = {};
        Check(Q9SchemeGetSchemeName(m_handle, buffer, sizeof(buffer)));
        m_name = buffer;
    }
    return m_name;
}

void CQ9TableScheme::Attach(Q9DBTableScheme* table)
{
    CHandle::Attach(table);
    m_tableName.clear();
    m_primaryTableName.clear();
}

std::string CQ9TableScheme::GetName()
{
    if (m_tableName.empty())
    {
        char buffer[kNameBufferSize] = {};
        Check(Q9SchemeGetTableName(m_handle, buffer, sizeof(buffer)));
        m_tableName = buffer;
    }
    return m_tableName;
}

std::string CQ9TableScheme::GetPrimaryTableName()
{
    if (m_primaryTableName.empty())
    {
        char buffer[kNameBufferSize] = {};
        Check(Q9SchemeGetPrimaryTableName(m_handle, buffer, sizeof(buffer)));
        m_primaryTableName = buffer;
    }
    return m_primaryTableName;
}

uint32_t CQ9TableScheme::GetFieldCount() const
{
    uint32_t n = 0;
    Check(Q9SchemeGetFieldCount(m_handle, &n));
    return n;
}

uint32_t CQ9TableScheme::GetIndexCount() const
{
    uint32_t n = 0;
    Check(Q9SchemeGetIndexCount(m_handle, &n));
    return n;
}

uint32_t CQ9TableScheme::GetRecordSize() const
{
    uint32_t n = 0;
    Check(Q9SchemeGetRecordSize(m_handle, &n));
    return n;
}

Q9SchemeFieldInfo CQ9TableScheme::GetFieldInfoByIndex(uint32_t i) const
{
    Q9SchemeFieldInfo info = {};
    Check(Q9SchemeGetFieldInfoByIndex(m_handle, i, &info));
    return info;
}

Q9SchemeFieldInfo CQ9TableScheme::GetFieldInfoByName(const std::string& name) const
{
    Q9SchemeFieldInfo info = {};
    Check(Q9SchemeGetFieldInfoByName(m_handle, name.c_str(), &info));
    return info;
}

uint32_t CQ9TableScheme::GetFieldIndexByName(const std::string& name) const
{
    uint32_t i = 0;
    Check(Q9SchemeGetFieldIndexByName(m_handle, name.c_str(), &i));
    return i;
}

std::string CQ9TableScheme::GetCacheType() const
{
    char buffer[kNameBufferSize] = {};
    Check(Q9SchemeGetCacheType(m_handle, buffer, sizeof(buffer)));
    return buffer;
}

std::string CQ9TableScheme::GetIsamsmType() const
{
    char buffer[kNameBufferSize] = {};
    Check(Q9SchemeGetIsamsmType(m_handle, buffer, sizeof(buffer)));
    return buffer;
}

} // namespace tq4db
