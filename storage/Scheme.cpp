/*
 * Wraps the scheme library's C calls in three handle holders. Each method passes the held m_handle
 * to one library function, turns a nonzero return code into tq4base::CQ9Error, and returns the
 * value the call wrote out. Name getters read into a zeroed 64-byte buffer and cache the text in a
 * member, which Attach clears so a new handle's name is fetched again. Builders create into a
 * local pointer and attach it only after success. Table and index handles are returned as raw
 * pointers without being attached here.
 */
#include "storage/Scheme.h"

#include <cstdlib>

#include "base/Except.h"
#include "platform/q9sys/Q9Err.h"

namespace tq4db
{

namespace
{

// Each name and storage-type getter passes this as the buffer capacity to the library.
constexpr uint32_t kNameBufferSize = 64;

// Zero is the library's success code; any other code becomes the exception as it stands, with no
// text of its own.
void Check(uint32_t rc)
{
    if (rc != 0)
        throw tq4base::CQ9Error(rc);
}

} // namespace

void CQ9Scheme::Attach(Q9DBScheme* scheme)
{
    CHandle::Attach(scheme);
    // The cached name described the previous handle; clearing it makes the next GetName query the
    // new one.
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
    // Done without Check so the error can name the table; "%.*s" with 255 prints at most 255
    // characters of it.
    const uint32_t rc = Q9SchemeGetTableByName(m_handle, name.c_str(), &table);
    if (rc != 0)
        throw tq4base::CQ9Error(rc, "Get table failed (table name '%.*s')", 255, name.c_str());
    return table;
}

std::string CQ9Scheme::GetName()
{
    // Empty means not fetched yet, so a scheme whose name really is empty is queried again on
    // every call.
    if (m_name.empty())
    {
        char buffer[kNameBufferSize] = {};
        Check(Q9SchemeGetSchemeName(m_handle, buffer, sizeof(buffer)));
        m_name = buffer;
    }
    return m_name;
}

void CQ9Scheme::CreateFromIni(const std::string& section)
{
    Q9DBScheme* scheme = nullptr;
    // The scheme is built into a local pointer and attached only after success, so a throw leaves
    // the held scheme untouched.
    const uint32_t rc = Q9SchemeCreateSchemeFromIni(&scheme, section.c_str());
    if (rc != 0)
        throw tq4base::CQ9Error(rc, "Error creating scheme (section '%.*s')", 255, section.c_str());
    Attach(scheme);
}

void CQ9Scheme::CreateFromIni2(const std::string& iniFile, const std::string& section)
{
    Q9DBScheme* scheme = nullptr;
    const uint32_t rc = Q9SchemeCreateSchemeFromIni2(&scheme, iniFile.c_str(), section.c_str());
    if (rc != 0)
        throw tq4base::CQ9Error(rc, "Error creating scheme (ini file '%.*s', section '%.*s')", 255, iniFile.c_str(),
                                255, section.c_str());
    Attach(scheme);
}

void CQ9Scheme::CreateFromBlock(const void* block, uint32_t size)
{
    Q9DBScheme* scheme = nullptr;
    Check(Q9SchemeCreateSchemeFromBlock(&scheme, block, size));
    Attach(scheme);
}

void CQ9Scheme::GetSchemeScheme(const std::string& name, const std::string& tableName)
{
    Q9DBScheme* scheme = nullptr;
    const uint32_t rc = Q9SchemeGetSchemeScheme(&scheme, name.c_str(), tableName.c_str());
    if (rc != 0)
        throw tq4base::CQ9Error(rc, "Get scheme failed (table name '%.*s')", 255, tableName.c_str());
    Attach(scheme);
}

void CQ9Scheme::SaveToBlock(void** block, uint32_t* size) const
{
    if (block == nullptr)
        throw tq4base::CArgumentNullException("block");
    if (size == nullptr)
        throw tq4base::CArgumentNullException("size");
    uint32_t needed = 0;
    // The first call, with a null buffer, only reports the size needed; the second call fills a
    // buffer of that size.
    Check(Q9SchemeSaveSchemeToBlock(m_handle, nullptr, &needed));
    // For needed == 0 this allocates 1 byte, because malloc(0) may return null, which would be
    // misreported as out of memory.
    void* buffer = std::malloc(needed ? needed : 1);
    if (buffer == nullptr)
        throw tq4base::CQ9Error(Q9ERR_NO_MEMORY);
    // needed is passed again, and its value after this call is what *size receives.
    const uint32_t rc = Q9SchemeSaveSchemeToBlock(m_handle, buffer, &needed);
    if (rc != 0)
    {
        // The block is freed before the throw, and *block and *size stay unwritten.
        std::free(buffer);
        throw tq4base::CQ9Error(rc);
    }
    *block = buffer;
    *size = needed;
}

uint32_t CQ9Scheme::GetLifeNum() const
{
    uint32_t n = 0;
    Check(Q9SchemeGetLifeNum(m_handle, &n));
    return n;
}

void CQ9Scheme::SetLifeNum(uint32_t lifeNum)
{
    Check(Q9SchemeSetLifeNum(m_handle, lifeNum));
}

void CQ9Scheme::SetLifeNum(const std::string& iniFile, uint32_t lifeNum)
{
    // The in-memory number is set first; if the ini write then fails, the held scheme keeps the
    // new number while the exception reports the ini failure.
    Check(Q9SchemeSetLifeNum(m_handle, lifeNum));
    Check(Q9SchemeSetLifeNumToIni2(m_handle, iniFile.c_str(), lifeNum));
}

Q9DBTableScheme* CQ9Scheme::CreateRecordsetSchemeFromIni(const std::string& text) const
{
    Q9DBTableScheme* table = nullptr;
    Check(Q9SchemeCreateRecordsetSchemeFromIni(m_handle, text.c_str(), &table));
    return table;
}

void CQ9TableScheme::Attach(Q9DBTableScheme* table)
{
    CHandle::Attach(table);
    // Both cached names belong to the old handle, so both are cleared.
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
    // Unlike the names, the storage types are not cached: every call queries the library again.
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

Q9DBIndexScheme* CQ9TableScheme::GetIndexByIndex(uint32_t i) const
{
    Q9DBIndexScheme* index = nullptr;
    Check(Q9SchemeGetIndexByIndex(m_handle, i, &index));
    return index;
}

Q9DBIndexScheme* CQ9TableScheme::GetPrimaryKey() const
{
    Q9DBIndexScheme* index = nullptr;
    Check(Q9SchemeGetPrimaryKey(m_handle, &index));
    // The primary key is asked for by its own call, not through GetIndexByIndex(0).
    return index;
}

void CQ9IndexScheme::Attach(Q9DBIndexScheme* index)
{
    CHandle::Attach(index);
    // Both cached names belong to the old index handle, so both are cleared.
    m_name.clear();
    m_tableName.clear();
}

std::string CQ9IndexScheme::GetName()
{
    if (m_name.empty())
    {
        char buffer[kNameBufferSize] = {};
        Check(Q9SchemeGetIndexName(m_handle, buffer, sizeof(buffer)));
        m_name = buffer;
    }
    return m_name;
}

std::string CQ9IndexScheme::GetTableName()
{
    // As with the other names, an empty result is queried again on the next call.
    if (m_tableName.empty())
    {
        char buffer[kNameBufferSize] = {};
        Check(Q9SchemeGetIndexTableName(m_handle, buffer, sizeof(buffer)));
        m_tableName = buffer;
    }
    return m_tableName;
}

uint32_t CQ9IndexScheme::GetFieldCount() const
{
    uint32_t n = 0;
    Check(Q9SchemeGetIndexFieldCount(m_handle, &n));
    return n;
}

Q9SchemeIndexFieldInfo CQ9IndexScheme::GetFieldInfo(uint32_t i) const
{
    Q9SchemeIndexFieldInfo info = {};
    Check(Q9SchemeGetIndexFieldInfo(m_handle, i, &info));
    return info;
}

} // namespace tq4db
