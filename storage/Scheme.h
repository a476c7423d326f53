// Holders of scheme handles: tq4db::CQ9Scheme owns a built scheme (freed with
// Q9SchemeFreeScheme), tq4db::CQ9TableScheme the scheme of one table (freed
// with Q9SchemeFreeTableScheme), tq4db::CQ9IndexScheme one index of a table
// (freed with Q9SchemeFreeIndex). Failures are tq4base::CQ9Error with the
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

    // Build a scheme and hold it (a scheme held before is freed): from the
    // scheme section "dbscheme:<name>" of the default ini, or of an ini
    // file; from a block written by SaveToBlock; the scheme `name` of one
    // table `tableName` that stores schemes as blocks. Failures throw
    // "Error creating scheme (section '<section>')", "Error creating scheme
    // (ini file '<file>', section '<section>')" (the section and file names
    // cut to 255 characters), the library's text, or "Get scheme failed
    // (table name '<table>')", with the library's code, and keep the scheme
    // held before.
    void CreateFromIni(const std::string& section);
    void CreateFromIni2(const std::string& iniFile, const std::string& section);
    void CreateFromBlock(const void* block, uint32_t size);
    void GetSchemeScheme(const std::string& name, const std::string& tableName);
    // The held scheme in ini form, in a new block of *size bytes that the
    // caller frees with free(). Null pointers throw CArgumentNullException
    // naming "block" or "size".
    void SaveToBlock(void** block, uint32_t* size) const;

    // The scheme's generation number; the second setter also writes it into
    // the scheme section of an ini file.
    uint32_t GetLifeNum() const;
    void SetLifeNum(uint32_t lifeNum);
    void SetLifeNum(const std::string& iniFile, uint32_t lifeNum);

    // The table scheme of a record set described by an ini text (see
    // Q9SchemeCreateRecordsetSchemeFromIni); the caller owns it.
    Q9DBTableScheme* CreateRecordsetSchemeFromIni(const std::string& text) const;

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
    // Index i, or the primary key (index 0); the caller owns the handle
    // (normally by attaching it to a CQ9IndexScheme).
    Q9DBIndexScheme* GetIndexByIndex(uint32_t i) const;
    Q9DBIndexScheme* GetPrimaryKey() const;

private:
    std::string m_tableName;
    std::string m_primaryTableName;
};

class CQ9IndexScheme : public tq4base::CHandle<Q9DBIndexScheme*, Q9SchemeFreeIndex>
{
public:
    CQ9IndexScheme() {}
    explicit CQ9IndexScheme(Q9DBIndexScheme* index) : CHandle(index) {}
    ~CQ9IndexScheme() override {}

    // Frees a held index, holds the new one and forgets both cached names.
    void Attach(Q9DBIndexScheme* index) override;

    // The index's name and its table's name, asked of the library once and
    // cached.
    std::string GetName();
    std::string GetTableName();
    // The key columns in order, each with its field name and direction.
    uint32_t GetFieldCount() const;
    Q9SchemeIndexFieldInfo GetFieldInfo(uint32_t i) const;

private:
    std::string m_name;
    std::string m_tableName;
};

} // namespace tq4db
