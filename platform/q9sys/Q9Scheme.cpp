/*
 * Builds read-only scheme definitions (tables, their fields, indexes, cache and isamsm types) and
 * hands them to callers as tagged C handles. Definitions come from a static descriptor of sections
 * with key/value entries, from an ini file or memory block, or from a fixed template. The ini
 * sources are first copied into an OwnedDescriptor and then go through the same
 * Q9SchemeCreateSchemeFromStruct parse. Handles hold shared_ptrs to const definitions, so
 * duplicates, table handles and index handles share data and outlive the handle they came from.
 * Setters swap in a modified copy, and IniText writes a scheme back as block text. Every entry
 * point returns 0 or a Q9SCHEME_E_* code.
 */
#include "platform/q9sys/Q9Scheme.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/q9sys/Q9BCDII.h"
#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Ini.h"
#include "platform/q9sys/Q9SchemeImpl.h"

using namespace q9scheme;

// Type tags that tell handles apart from each other and from foreign pointers.
namespace
{
constexpr uint32_t kSchemeTag = 0x51395343;      // "Q9SC"
constexpr uint32_t kTableSchemeTag = 0x51395354; // "Q9ST"
constexpr uint32_t kIndexSchemeTag = 0x51395349; // "Q9SI"
} // namespace

// Caller-owned handle, released with Q9SchemeFreeScheme. The tag is checked by SchemeOf before def
// is used, and it is zeroed on free.
struct Q9DBScheme
{
    uint32_t tag = kSchemeTag;
    std::shared_ptr<const SchemeDef> def;
};

struct Q9DBTableScheme
{
    uint32_t tag = kTableSchemeTag;
    std::shared_ptr<const TableDef> def;
};

// Keeps the whole table alive and names the index by its position, because the IndexDef lives
// inside the table's indexes vector.
struct Q9DBIndexScheme
{
    uint32_t tag = kIndexSchemeTag;
    std::shared_ptr<const TableDef> table;
    uint32_t index = 0;
};

namespace q9scheme
{

// Returns null both for a null pointer and for a pointer whose tag is not the scheme tag, such as
// a table handle passed by mistake. Callers turn null into Q9SCHEME_E_BAD_HANDLE.
std::shared_ptr<const SchemeDef> SchemeOf(const Q9DBScheme* scheme)
{
    if (scheme == nullptr || scheme->tag != kSchemeTag)
        return nullptr;
    return scheme->def;
}

std::shared_ptr<const TableDef> TableOf(const Q9DBTableScheme* table)
{
    if (table == nullptr || table->tag != kTableSchemeTag)
        return nullptr;
    return table->def;
}

// Uses nothrow new so allocation failure gives null, which callers report as Q9SCHEME_E_NO_MEMORY
// instead of throwing through the C interface.
Q9DBScheme* NewSchemeHandle(std::shared_ptr<const SchemeDef> def)
{
    Q9DBScheme* h = new (std::nothrow) Q9DBScheme;
    if (h != nullptr)
        h->def = std::move(def);
    return h;
}

} // namespace q9scheme

namespace
{

// Splits a text at commas; empty parts are kept (and refused by the callers).
std::vector<std::string_view> SplitCommas(std::string_view text)
{
    // The result never has zero parts. "x," gives {"x", ""}, and an empty text gives one empty
    // part.
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

bool ValidName(std::string_view name)
{
    // Checks length only; any bytes are accepted.
    return !name.empty() && name.size() <= Q9SCHEME_MAX_NAME;
}

// A decimal number of 1 to 6 digits, no sign.
bool ParseCount(std::string_view text, uint32_t* value)
{
    // Six digits cap the value at 999999, so v cannot overflow. Leading zeros pass here; the 'c'
    // and 'b' cases reject them themselves.
    if (text.empty() || text.size() > 6)
        return false;
    uint32_t v = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    *value = v;
    return true;
}

// Fills type, size, align and decimal format of a field from its type code.
bool ParseType(std::string_view code, FieldDef* f)
{
    if (code.empty())
        return false;
    // Reset first so that every non-decimal field reports format 0.
    f->decimalFormat = 0;
    const char kind = code[0];
    const std::string_view rest = code.substr(1);
    uint32_t n = 0;
    switch (kind)
    {
    case 'i':
    case 'u':
        // The one-digit check refuses forms like "i04". Alignment is capped at 4, so "i8" gives
        // size 8, align 4, while "i2" gives size 2, align 2.
        if (!ParseCount(rest, &n) || rest.size() != 1 || (n != 1 && n != 2 && n != 4 && n != 8))
            return false;
        f->type = kind == 'i' ? FieldType::Int : FieldType::UInt;
        f->size = n;
        f->align = n < 4 ? n : 4;
        return true;
    case 'f':
        if (!rest.empty())
            return false;
        f->type = FieldType::Double;
        f->size = 8;
        f->align = 4;
        return true;
    case 't':
        if (!rest.empty())
            return false;
        f->type = FieldType::DateTime;
        f->size = 10;
        f->align = 2;
        return true;
    case 'c':
        // "c63" gives size 64, which leaves room for a terminating byte. "c0" and "c063" are
        // refused.
        if (!ParseCount(rest, &n) || n == 0 || rest[0] == '0')
            return false;
        f->type = FieldType::Text;
        f->size = n + 1;
        f->align = 1;
        return true;
    case 'b':
        if (!ParseCount(rest, &n) || n == 0 || rest[0] == '0')
            return false;
        f->type = FieldType::Bytes;
        f->size = n;
        f->align = 1;
        return true;
    case 'd': {
        // "d10.2" splits at the dot into precision 10 and scale 2. A missing dot, an empty side,
        // or a side above 255 is refused. The byte size comes from Q9BCDFormatBytes.
        const size_t dot = rest.find('.');
        uint32_t p = 0;
        uint32_t s = 0;
        if (dot == std::string_view::npos || !ParseCount(rest.substr(0, dot), &p) ||
            !ParseCount(rest.substr(dot + 1), &s) || p > 255 || s > 255)
            return false;
        const uint16_t format = Q9BCDMakeFormat(static_cast<int>(p), static_cast<int>(s));
        if (!Q9BCDFormatSupported(format))
            return false;
        f->type = FieldType::Decimal;
        f->size = static_cast<uint32_t>(Q9BCDFormatBytes(format));
        f->align = 1;
        f->decimalFormat = format;
        return true;
    }
    default:
        return false;
    }
}

bool ParseField(std::string_view value, TableDef* t)
{
    // The value must be exactly "name,typecode", and the name must be new in this table.
    const std::vector<std::string_view> parts = SplitCommas(value);
    if (parts.size() != 2 || !ValidName(parts[0]))
        return false;
    for (const FieldDef& other : t->fields)
        if (other.name == parts[0])
            return false;
    FieldDef f;
    f.name = std::string(parts[0]);
    f.typeCode = std::string(parts[1]);
    if (!ParseType(parts[1], &f))
        return false;
    // Fields are laid out in declaration order. Each offset is the end of the previous field
    // rounded up to this field's alignment: a u4 after a field ending at 89 goes to 92.
    uint32_t offset = 0;
    if (!t->fields.empty())
    {
        const FieldDef& last = t->fields.back();
        offset = last.offset + last.size;
    }
    offset = (offset + f.align - 1) / f.align * f.align;
    // Bounds every offset to 2^24, so later offset + size sums stay small.
    if (offset > (1u << 24))
        return false;
    f.offset = offset;
    t->fields.push_back(std::move(f));
    return true;
}

bool ParseIndex(std::string_view value, TableDef* t)
{
    // Syntax is "name[,unique],field[,asc|desc],...". A direction token applies to the column just
    // before it, at most once. "IX,unique,Name,desc,Part" gives a unique index on Name descending,
    // then Part ascending.
    const std::vector<std::string_view> parts = SplitCommas(value);
    if (parts.size() < 2 || !ValidName(parts[0]))
        return false;
    for (const IndexDef& other : t->indexes)
        if (other.name == parts[0])
            return false;
    IndexDef ix;
    ix.name = std::string(parts[0]);
    ix.unique = false;
    size_t i = 1;
    // "unique" is recognised only in the first position after the name.
    if (parts[1] == "unique")
    {
        ix.unique = true;
        i = 2;
    }
    bool directionGiven = false;
    for (; i < parts.size(); ++i)
    {
        const std::string_view p = parts[i];
        if (p == "asc" || p == "desc")
        {
            if (ix.columns.empty() || directionGiven)
                return false;
            ix.columns.back().desc = p == "desc";
            directionGiven = true;
            continue;
        }
        // Columns store the field's position, so they resolve only against fields already parsed.
        uint32_t field = 0;
        for (; field < t->fields.size(); ++field)
            if (t->fields[field].name == p)
                break;
        if (field == t->fields.size())
            return false;
        ix.columns.push_back(IndexColumn{field, false});
        directionGiven = false;
    }
    // Refuses an index that is only a name and "unique".
    if (ix.columns.empty())
        return false;
    t->indexes.push_back(std::move(ix));
    return true;
}

// The index is the unique ascending index on the one field `field`.
bool IsUniqueOn(const IndexDef& ix, uint32_t field)
{
    return ix.unique && ix.columns.size() == 1 && ix.columns[0].field == field && !ix.columns[0].desc;
}

const SchemeSection* FindSection(const SchemeDescriptor* d, std::string_view name)
{
    // The list ends at an element whose name and entries are both null. An element with a null
    // name but entries is skipped. Matching is exact and case-sensitive.
    for (const SchemeSection* s = d->sections; s->name != nullptr || s->entries != nullptr; ++s)
        if (s->name != nullptr && name == s->name)
            return s;
    return nullptr;
}

// Reads one table section. Entry order: fields, indexes, cache_type,
// isamsm_type. A record set has fields and indexes only, and none of the
// rules of a stored table's first fields and indexes.
uint32_t ParseTable(const SchemeSection* section, TableDef* t, bool recordset = false)
{
    // The stage only moves forward. Fields come first; the first index closes fields; cache_type
    // closes indexes; isamsm_type must follow cache_type. A stored table must reach Done, start
    // with replID, replRev and replAct all typed "i8", and have unique ascending indexes on replID
    // and replRev as its first two indexes. For a record set, cache_type and isamsm_type fall
    // through to the error branch.
    if (section->entries == nullptr)
        return Q9SCHEME_E_BAD_DESCRIPTOR;
    enum
    {
        Fields,
        Indexes,
        Cache,
        Isamsm,
        Done
    } stage = Fields;
    for (const SchemeEntry* e = section->entries; e->key != nullptr || e->value != nullptr; ++e)
    {
        // An element with just one of key or value null is malformed; only both null ends the
        // list.
        if (e->key == nullptr || e->value == nullptr)
            return Q9SCHEME_E_BAD_DESCRIPTOR;
        const std::string_view key = e->key;
        if (key == "field")
        {
            if (stage != Fields || !ParseField(e->value, t))
                return Q9SCHEME_E_BAD_DESCRIPTOR;
        }
        else if (key == "index")
        {
            // An index needs at least one field so that its column names can resolve.
            if (stage > Indexes || t->fields.empty() || !ParseIndex(e->value, t))
                return Q9SCHEME_E_BAD_DESCRIPTOR;
            stage = Indexes;
        }
        else if (key == "cache_type" && !recordset)
        {
            if (stage > Indexes)
                return Q9SCHEME_E_BAD_DESCRIPTOR;
            t->cacheType = e->value;
            stage = Isamsm;
        }
        else if (key == "isamsm_type" && !recordset)
        {
            if (stage != Isamsm)
                return Q9SCHEME_E_BAD_DESCRIPTOR;
            t->isamsmType = e->value;
            stage = Done;
        }
        else
        {
            return Q9SCHEME_E_BAD_DESCRIPTOR;
        }
    }
    if (recordset)
    {
        if (t->fields.empty())
            return Q9SCHEME_E_BAD_DESCRIPTOR;
        const FieldDef& last = t->fields.back();
        // The record size is the end of the last field rounded up to a multiple of 4: a field
        // ending at 418 gives 420.
        t->recordSize = (last.offset + last.size + 3) / 4 * 4;
        return 0;
    }
    if (stage != Done || t->fields.size() < 3)
        return Q9SCHEME_E_BAD_DESCRIPTOR;
    static const char* const kFirst[3] = {"replID", "replRev", "replAct"};
    for (int i = 0; i < 3; ++i)
        if (t->fields[i].name != kFirst[i] || t->fields[i].typeCode != "i8")
            return Q9SCHEME_E_BAD_DESCRIPTOR;
    // Together with the type check above, this makes index 0 the unique key on replID, which
    // Q9SchemeGetPrimaryKey relies on.
    if (t->indexes.size() < 2 || !IsUniqueOn(t->indexes[0], 0) || !IsUniqueOn(t->indexes[1], 1))
        return Q9SCHEME_E_BAD_DESCRIPTOR;
    const FieldDef& last = t->fields.back();
    t->recordSize = (last.offset + last.size + 3) / 4 * 4;
    return 0;
}

uint32_t BuildScheme(const SchemeDescriptor* descriptor, std::string_view name, SchemeDef* scheme)
{
    if (descriptor->sections == nullptr)
        return Q9SCHEME_E_BAD_DESCRIPTOR;
    const std::string schemeSection = "dbscheme:" + std::string(name);
    const SchemeSection* list = FindSection(descriptor, schemeSection);
    if (list == nullptr)
        return Q9SCHEME_E_NO_SCHEME;
    if (list->entries == nullptr)
        return Q9SCHEME_E_BAD_DESCRIPTOR;
    scheme->name = std::string(name);
    bool lifeNumSeen = false;
    for (const SchemeEntry* e = list->entries; e->key != nullptr || e->value != nullptr; ++e)
    {
        if (e->key != nullptr && e->value != nullptr && std::strcmp(e->key, "lifenum") == 0)
        {
            uint64_t n = 0;
            const std::string_view v = e->value;
            // Up to 10 digits are summed in 64 bits, so "9999999999" cannot overflow before the
            // UINT32_MAX check. "4294967296" is refused.
            if (lifeNumSeen || v.empty() || v.size() > 10)
                return Q9SCHEME_E_BAD_DESCRIPTOR;
            for (char c : v)
            {
                if (c < '0' || c > '9')
                    return Q9SCHEME_E_BAD_DESCRIPTOR;
                n = n * 10 + static_cast<uint64_t>(c - '0');
            }
            if (n > UINT32_MAX)
                return Q9SCHEME_E_BAD_DESCRIPTOR;
            scheme->lifeNum = static_cast<uint32_t>(n);
            lifeNumSeen = true;
            continue;
        }
        if (e->key == nullptr || e->value == nullptr || std::strcmp(e->key, "table") != 0 || !ValidName(e->value))
            return Q9SCHEME_E_BAD_DESCRIPTOR;
        for (const auto& other : scheme->tables)
            if (other->name == e->value)
                return Q9SCHEME_E_BAD_DESCRIPTOR;
        auto t = std::make_shared<TableDef>();
        t->schemeName = scheme->name;
        t->name = e->value;
        // The id is read before push_back, so ids are 0, 1, 2, … in listing order.
        t->id = static_cast<uint32_t>(scheme->tables.size());
        const SchemeSection* section = FindSection(descriptor, "table:" + scheme->name + ":" + t->name);
        if (section == nullptr)
            return Q9SCHEME_E_BAD_DESCRIPTOR;
        const uint32_t st = ParseTable(section, t.get());
        if (st != 0)
            return st;
        scheme->tables.push_back(std::move(t));
    }
    return 0;
}

uint32_t CopyText(const std::string& text, char* buffer, uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return Q9SCHEME_E_BAD_ARG;
    if (text.size() >= size)
    {
        buffer[0] = '\0';
        return Q9SCHEME_E_BUFFER;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

Q9DBTableScheme* NewTableHandle(std::shared_ptr<const TableDef> def)
{
    Q9DBTableScheme* h = new (std::nothrow) Q9DBTableScheme;
    if (h != nullptr)
        h->def = std::move(def);
    return h;
}

void FillFieldInfo(const FieldDef& f, Q9SchemeFieldInfo* info)
{
    // Zeroing first leaves a terminator after the type code, which is cut to sizeof(type) - 1
    // bytes when longer.
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->name, f.name.c_str(), f.name.size() + 1);
    const size_t n = f.typeCode.size() < sizeof(info->type) - 1 ? f.typeCode.size() : sizeof(info->type) - 1;
    std::memcpy(info->type, f.typeCode.data(), n);
    info->offset = f.offset;
    info->size = f.size;
    info->align = f.align;
}

} // namespace

uint32_t Q9SchemeCreateSchemeFromStruct(Q9DBScheme** out, const SchemeDescriptor* descriptor, const char* name)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    if (descriptor == nullptr || name == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    // A name of the wrong length is reported as no such scheme rather than a bad argument.
    if (!ValidName(name))
        return Q9SCHEME_E_NO_SCHEME;
    // Parsing allocates throughout; bad_alloc is turned into a status, and the partly built
    // definition is simply dropped.
    try
    {
        auto def = std::make_shared<SchemeDef>();
        const uint32_t st = BuildScheme(descriptor, name, def.get());
        if (st != 0)
            return st;
        Q9DBScheme* h = NewSchemeHandle(std::move(def));
        if (h == nullptr)
            return Q9SCHEME_E_NO_MEMORY;
        *out = h;
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return Q9SCHEME_E_NO_MEMORY;
    }
}

uint32_t Q9SchemeFreeScheme(Q9DBScheme* scheme)
{
    if (scheme == nullptr)
        return 0;
    if (scheme->tag != kSchemeTag)
        return Q9SCHEME_E_BAD_HANDLE;
    scheme->tag = 0;
    delete scheme;
    return 0;
}

uint32_t Q9SchemeDuplicateScheme(Q9DBScheme* scheme, Q9DBScheme** out)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    *out = NewSchemeHandle(std::move(def));
    return *out != nullptr ? 0u : static_cast<uint32_t>(Q9SCHEME_E_NO_MEMORY);
}

uint32_t Q9SchemeGetTableCount(Q9DBScheme* scheme, uint32_t* count)
{
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (count == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *count = static_cast<uint32_t>(def->tables.size());
    return 0;
}

uint32_t Q9SchemeGetTableByIndex(Q9DBScheme* scheme, uint32_t i, Q9DBTableScheme** out)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (i >= def->tables.size())
        return Q9SCHEME_E_NO_TABLE;
    *out = NewTableHandle(def->tables[i]);
    return *out != nullptr ? 0u : static_cast<uint32_t>(Q9SCHEME_E_NO_MEMORY);
}

uint32_t Q9SchemeGetTableByName(Q9DBScheme* scheme, const char* name, Q9DBTableScheme** out)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (name == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    for (const auto& t : def->tables)
    {
        if (t->name == name)
        {
            *out = NewTableHandle(t);
            return *out != nullptr ? 0u : static_cast<uint32_t>(Q9SCHEME_E_NO_MEMORY);
        }
    }
    return Q9SCHEME_E_NO_TABLE;
}

uint32_t Q9SchemeGetSchemeName(Q9DBScheme* scheme, char* buffer, uint32_t size)
{
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    return CopyText(def->name, buffer, size);
}

uint32_t Q9SchemeFreeTableScheme(Q9DBTableScheme* table)
{
    if (table == nullptr)
        return 0;
    if (table->tag != kTableSchemeTag)
        return Q9SCHEME_E_BAD_HANDLE;
    table->tag = 0;
    delete table;
    return 0;
}

uint32_t Q9SchemeGetTableName(Q9DBTableScheme* table, char* buffer, uint32_t size)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    return CopyText(def->name, buffer, size);
}

uint32_t Q9SchemeGetPrimaryTableName(Q9DBTableScheme* table, char* buffer, uint32_t size)
{
    return Q9SchemeGetTableName(table, buffer, size);
}

uint32_t Q9SchemeGetTableSchemeName(Q9DBTableScheme* table, char* buffer, uint32_t size)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    return CopyText(def->schemeName, buffer, size);
}

uint32_t Q9SchemeGetTableId(Q9DBTableScheme* table, uint32_t* id)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (id == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *id = def->id;
    return 0;
}

uint32_t Q9SchemeGetRecordSize(Q9DBTableScheme* table, uint32_t* size)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (size == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *size = def->recordSize;
    return 0;
}

uint32_t Q9SchemeGetFieldCount(Q9DBTableScheme* table, uint32_t* count)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (count == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *count = static_cast<uint32_t>(def->fields.size());
    return 0;
}

uint32_t Q9SchemeGetIndexCount(Q9DBTableScheme* table, uint32_t* count)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (count == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *count = static_cast<uint32_t>(def->indexes.size());
    return 0;
}

uint32_t Q9SchemeGetCacheType(Q9DBTableScheme* table, char* buffer, uint32_t size)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    return CopyText(def->cacheType, buffer, size);
}

uint32_t Q9SchemeGetIsamsmType(Q9DBTableScheme* table, char* buffer, uint32_t size)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    return CopyText(def->isamsmType, buffer, size);
}

uint32_t Q9SchemeGetFieldInfoByIndex(Q9DBTableScheme* table, uint32_t i, Q9SchemeFieldInfo* info)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (info == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    if (i >= def->fields.size())
        return Q9SCHEME_E_NO_TABLE;
    FillFieldInfo(def->fields[i], info);
    return 0;
}

uint32_t Q9SchemeGetFieldIndexByName(Q9DBTableScheme* table, const char* name, uint32_t* i)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (name == nullptr || i == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    for (uint32_t k = 0; k < def->fields.size(); ++k)
    {
        if (def->fields[k].name == name)
        {
            *i = k;
            return 0;
        }
    }
    return Q9SCHEME_E_NO_TABLE;
}

uint32_t Q9SchemeGetFieldInfoByName(Q9DBTableScheme* table, const char* name, Q9SchemeFieldInfo* info)
{
    uint32_t i = 0;
    const uint32_t st = Q9SchemeGetFieldIndexByName(table, name, &i);
    if (st != 0)
        return st;
    return Q9SchemeGetFieldInfoByIndex(table, i, info);
}

uint32_t Q9SchemeGetIndexInfo(Q9DBTableScheme* table, uint32_t i, Q9SchemeIndexInfo* info)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (info == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    if (i >= def->indexes.size())
        return Q9SCHEME_E_NO_TABLE;
    const IndexDef& ix = def->indexes[i];
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->name, ix.name.c_str(), ix.name.size() + 1);
    info->unique = ix.unique ? 1 : 0;
    info->columnCount = static_cast<uint32_t>(ix.columns.size());
    return 0;
}

uint32_t Q9SchemeGetIndexColumn(Q9DBTableScheme* table, uint32_t i, uint32_t c, uint32_t* field, uint32_t* descending)
{
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (field == nullptr || descending == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    if (i >= def->indexes.size() || c >= def->indexes[i].columns.size())
        return Q9SCHEME_E_NO_TABLE;
    *field = def->indexes[i].columns[c].field;
    *descending = def->indexes[i].columns[c].desc ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Ini form and blocks

namespace
{

// IniText writes this as the first line of every block, and Q9SchemeCreateSchemeFromBlock requires
// these exact bytes at the start.
const char kBlockSignature[] = "; q9scheme block\n";

// A descriptor built at run time: the texts and arrays it points into.
struct OwnedDescriptor
{
    std::vector<std::vector<std::string>> texts; // per section: name, then key, value pairs
    std::vector<std::vector<SchemeEntry>> entries;
    std::vector<SchemeSection> sections;
    SchemeDescriptor descriptor{nullptr};

    void Add(std::vector<std::string> section) { texts.push_back(std::move(section)); }
    // Points the structures at the texts (after every Add).
    const SchemeDescriptor* Finish()
    {
        for (const auto& t : texts)
        {
            std::vector<SchemeEntry> list;
            // Index 0 is the section name, and pairs start at index 1. {"dbscheme:x", "table",
            // "t"} gives one entry (table, t); an unpaired last string is ignored.
            for (size_t i = 1; i + 1 < t.size(); i += 2)
                list.push_back(SchemeEntry{t[i].c_str(), t[i + 1].c_str()});
            list.push_back(SchemeEntry{nullptr, nullptr});
            entries.push_back(std::move(list));
        }
        // A separate pass, so entries has stopped growing before data() pointers into it are
        // taken.
        for (size_t i = 0; i < texts.size(); ++i)
            sections.push_back(SchemeSection{texts[i][0].c_str(), entries[i].data()});
        sections.push_back(SchemeSection{nullptr, nullptr});
        descriptor.sections = sections.data();
        return &descriptor;
    }
};

// Only 'A' to 'Z' change; bytes 0x80 and up stay as they are.
std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

uint32_t CollectEntry(const char* key, const char* value, void* context)
{
    auto* section = static_cast<std::vector<std::string>*>(context);
    section->push_back(LowerAscii(key)); // ini keys compare case-insensitively
    // Values are kept verbatim; only keys are lowered to match ParseTable's literal key names.
    section->push_back(value);
    return 0;
}

uint32_t SectionOf(void* ini, const std::string& name, std::vector<std::string>& section)
{
    // Builds the layout OwnedDescriptor::Add expects: the section name, then key, value, key,
    // value… The enumeration's status is returned.
    section.assign(1, name);
    return Q9IniCustEnumEntries(ini, name.c_str(), CollectEntry, &section);
}

const char kSchemePrefix[] = "dbscheme:";

// Builds the scheme of the scheme section `section` of an open ini.
uint32_t SchemeFromIni(void* ini, const char* section, Q9DBScheme** out)
{
    // The prefix matches case-insensitively, and the rest of the name is kept as it stands.
    // "DBScheme:Main" gives the name "Main".
    const std::string sectionName = section;
    if (LowerAscii(sectionName.substr(0, sizeof kSchemePrefix - 1)) != kSchemePrefix)
        return Q9SCHEME_E_NO_SCHEME;
    const std::string name = sectionName.substr(sizeof kSchemePrefix - 1);
    if (!ValidName(name))
        return Q9SCHEME_E_NO_SCHEME;
    OwnedDescriptor owned;
    std::vector<std::string> list;
    uint32_t st = SectionOf(ini, sectionName, list);
    if (st != 0)
        return st;
    // At least one key/value pair is required.
    if (list.size() < 3)
        return Q9SCHEME_E_NO_SCHEME;
    // Rewritten with the lower-case prefix, because BuildScheme looks for the exact text
    // "dbscheme:" + name.
    list[0] = kSchemePrefix + name;
    for (size_t i = 1; i + 1 < list.size(); i += 2)
    {
        // Non-table keys such as lifenum are skipped here but remain in list for BuildScheme.
        if (list[i] != "table")
            continue;
        std::vector<std::string> table;
        st = SectionOf(ini, "table:" + name + ":" + list[i + 1], table);
        if (st != 0)
            return st;
        // The section name is set to the exact text BuildScheme searches for.
        table[0] = "table:" + name + ":" + list[i + 1];
        owned.Add(std::move(table));
    }
    // Section order does not matter, because FindSection searches the whole list.
    owned.Add(std::move(list));
    return Q9SchemeCreateSchemeFromStruct(out, owned.Finish(), name.c_str());
}

struct SectionFinder
{
    // Must be lower-case, since it is compared against the lowered start of each name.
    const char* prefix;
    std::string found;
};

uint32_t FindSectionByPrefix(const char* section, void* context)
{
    auto* f = static_cast<SectionFinder*>(context);
    const std::string name = section;
    if (LowerAscii(name.substr(0, std::strlen(f->prefix))) != f->prefix)
        return 0;
    f->found = name;
    return 1; // stop: the first one
}

// Whether a text can stand in the ini form as a name (section part or key
// value that is compared as it stands).
bool Representable(const std::string& text)
{
    // Scheme and table names go inside "[...]" headers and are compared as they stand. So they
    // must be non-empty, single-line, free of ']', and without blanks at either end.
    return text.find_first_of("\r\n]") == std::string::npos && !text.empty() && text.front() != ' ' &&
           text.front() != '\t' && text.back() != ' ' && text.back() != '\t';
}

// A value line of the ini form; values with surrounding blanks or quotes are
// quoted so they read back as they are.
bool AppendEntry(std::string& out, const char* key, const std::string& value)
{
    // A value with a line break cannot sit on one ini line. An empty value is written as "key=".
    if (value.find_first_of("\r\n") != std::string::npos)
        return false;
    const bool quote = !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                                          value.back() == '\t' || (value.front() == '"' && value.back() == '"'));
    out += key;
    out += '=';
    out += quote ? "\"" + value + "\"" : value;
    out += '\n';
    return true;
}

// The scheme in ini form, or false when it cannot be written so.
bool IniText(const SchemeDef& def, std::string& out)
{
    // The signature comes first so the block passes Q9SchemeCreateSchemeFromBlock's check. out
    // holds partial text when false is returned.
    out = kBlockSignature;
    if (!Representable(def.name))
        return false;
    out += "[dbscheme:" + def.name + "]\n";
    out += "lifenum=" + std::to_string(def.lifeNum) + "\n";
    for (const auto& t : def.tables)
        if (!Representable(t->name) || !AppendEntry(out, "table", t->name))
            return false;
    // Entries are written in the order ParseTable accepts: fields, indexes, cache_type,
    // isamsm_type.
    for (const auto& t : def.tables)
    {
        out += "[table:" + def.name + ":" + t->name + "]\n";
        for (const FieldDef& f : t->fields)
            if (!AppendEntry(out, "field", f.name + "," + f.typeCode))
                return false;
        for (const IndexDef& ix : t->indexes)
        {
            std::string v = ix.name + (ix.unique ? ",unique" : "");
            for (const IndexColumn& c : ix.columns)
                v += "," + t->fields[c.field].name + (c.desc ? ",desc" : "");
            if (!AppendEntry(out, "index", v))
                return false;
        }
        if (!AppendEntry(out, "cache_type", t->cacheType) || !AppendEntry(out, "isamsm_type", t->isamsmType))
            return false;
    }
    return true;
}

// Copies a definition so that this handle alone changes.
uint32_t Reassign(Q9DBScheme* scheme, const std::function<void(SchemeDef&)>& change)
{
    // Copy-on-write. If the copy or the change throws bad_alloc, scheme->def is untouched, and
    // other handles sharing the old definition never see the change.
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    try
    {
        auto copy = std::make_shared<SchemeDef>(*def);
        change(*copy);
        scheme->def = std::move(copy);
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return Q9SCHEME_E_NO_MEMORY;
    }
}

} // namespace

uint32_t Q9SchemeCreateSchemeFromIni(Q9DBScheme** out, const char* section)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    if (section == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    try
    {
        // Reads from the default ini handle, which is neither opened nor closed here.
        return SchemeFromIni(Q9INI_DEFAULT_HANDLE, section, out);
    }
    catch (const std::bad_alloc&)
    {
        return Q9SCHEME_E_NO_MEMORY;
    }
}

uint32_t Q9SchemeCreateSchemeFromIni2(Q9DBScheme** out, const char* iniFile, const char* section)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    if (iniFile == nullptr || section == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    void* ini = nullptr;
    // The ini is closed on every path after a successful open, including after bad_alloc.
    uint32_t st = Q9IniCustOpen(&ini, iniFile);
    if (st != 0)
        return st;
    try
    {
        st = SchemeFromIni(ini, section, out);
    }
    catch (const std::bad_alloc&)
    {
        st = Q9SCHEME_E_NO_MEMORY;
    }
    Q9IniCustClose(ini);
    return st;
}

uint32_t Q9SchemeSaveSchemeToBlock(Q9DBScheme* scheme, void* block, uint32_t* size)
{
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (size == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    try
    {
        std::string text;
        if (!IniText(*def, text))
            return Q9SCHEME_E_BAD_DESCRIPTOR;
        // The size has to fit the uint32_t out-parameter.
        if (text.size() > UINT32_MAX)
            return Q9SCHEME_E_NO_MEMORY;
        const uint32_t needed = static_cast<uint32_t>(text.size());
        if (block == nullptr)
        {
            *size = needed;
            return 0;
        }
        if (*size < needed)
        {
            *size = needed;
            return Q9SCHEME_E_BUFFER;
        }
        std::memcpy(block, text.data(), needed);
        *size = needed;
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return Q9SCHEME_E_NO_MEMORY;
    }
}

uint32_t Q9SchemeCreateSchemeFromBlock(Q9DBScheme** out, const void* block, uint32_t size)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    if (block == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    const size_t signature = sizeof kBlockSignature - 1;
    // Raw bytes are checked before any ini parsing.
    if (size < signature || std::memcmp(block, kBlockSignature, signature) != 0)
        return Q9SCHEME_E_BAD_DESCRIPTOR;
    void* ini = nullptr;
    uint32_t st = Q9IniCustOpenFromMemory(&ini, block, size);
    if (st != 0)
        return st;
    try
    {
        SectionFinder finder{kSchemePrefix, std::string()};
        Q9IniCustEnumSections(ini, FindSectionByPrefix, &finder);
        // Only the first section whose name starts with "dbscheme:" (any case) is built; other
        // scheme sections in the block are ignored.
        st = finder.found.empty() ? static_cast<uint32_t>(Q9SCHEME_E_BAD_DESCRIPTOR)
                                  : SchemeFromIni(ini, finder.found.c_str(), out);
    }
    catch (const std::bad_alloc&)
    {
        st = Q9SCHEME_E_NO_MEMORY;
    }
    Q9IniCustClose(ini);
    return st;
}

uint32_t Q9SchemeGetSchemeScheme(Q9DBScheme** out, const char* name, const char* tableName)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    if (name == nullptr || tableName == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    if (!ValidName(name))
        return Q9SCHEME_E_NO_SCHEME;
    const std::string t = tableName;
    // The longest derived index name must pass ValidName, which also bounds the table name's
    // length. A ':' in the table name is refused.
    if (!ValidName("IDX" + t + "_NamePart") || t.find(':') != std::string::npos)
        return Q9SCHEME_E_BAD_DESCRIPTOR;
    try
    {
        const std::string n = name;
        OwnedDescriptor owned;
        owned.Add({kSchemePrefix + n, "table", t});
        owned.Add({"table:" + n + ":" + t,
                   "field",
                   "replID,i8",
                   "field",
                   "replRev,i8",
                   "field",
                   "replAct,i8",
                   "field",
                   "Name,c63",
                   "field",
                   "LifeNum,u4",
                   "field",
                   "Part,i4",
                   "field",
                   "Size,u4",
                   "field",
                   "Data,b320",
                   "index",
                   "IDX" + t + "_ID_U,unique,replID",
                   "index",
                   "IDX" + t + "_REV_U,unique,replRev",
                   "index",
                   "IDX" + t + "_NamePart,unique,Name,Part",
                   "cache_type",
                   "NoCache",
                   "isamsm_type",
                   "Common"});
        return Q9SchemeCreateSchemeFromStruct(out, owned.Finish(), name);
    }
    catch (const std::bad_alloc&)
    {
        return Q9SCHEME_E_NO_MEMORY;
    }
}

uint32_t Q9SchemeGetLifeNum(Q9DBScheme* scheme, uint32_t* lifeNum)
{
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (lifeNum == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *lifeNum = def->lifeNum;
    return 0;
}

uint32_t Q9SchemeSetLifeNum(Q9DBScheme* scheme, uint32_t lifeNum)
{
    return Reassign(scheme, [lifeNum](SchemeDef& def) { def.lifeNum = lifeNum; });
}

uint32_t Q9SchemeSetLifeNumToIni2(Q9DBScheme* scheme, const char* iniFile, uint32_t lifeNum)
{
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (iniFile == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    void* ini = nullptr;
    uint32_t st = Q9IniCustOpen(&ini, iniFile);
    if (st != 0)
        return st;
    st = Q9IniCustWriteStr(ini, (kSchemePrefix + def->name).c_str(), "lifenum", std::to_string(lifeNum).c_str());
    Q9IniCustClose(ini);
    return st;
}

uint32_t Q9SchemeCreateRecordsetSchemeFromIni(Q9DBScheme* scheme, const char* text, Q9DBTableScheme** out)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    auto def = SchemeOf(scheme);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (text == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    void* ini = nullptr;
    uint32_t st = Q9IniCustOpenFromMemory(&ini, text, static_cast<uint32_t>(std::strlen(text)));
    if (st != 0)
        return st;
    try
    {
        SectionFinder finder{"recordset:", std::string()};
        Q9IniCustEnumSections(ini, FindSectionByPrefix, &finder);
        // With no matching section the name is empty, ValidName fails, and the result stays
        // Q9SCHEME_E_BAD_DESCRIPTOR. "[RecordSet:Rows]" gives "Rows".
        const std::string name = finder.found.substr(finder.found.empty() ? 0 : sizeof "recordset:" - 1);
        st = Q9SCHEME_E_BAD_DESCRIPTOR;
        if (ValidName(name))
        {
            OwnedDescriptor owned;
            std::vector<std::string> section;
            SectionOf(ini, finder.found, section);
            owned.Add(std::move(section));
            const SchemeDescriptor* d = owned.Finish();
            auto t = std::make_shared<TableDef>();
            t->schemeName = def->name;
            t->name = name;
            // Set to 0xFFFFFFFF rather than a position in the scheme's table list.
            t->id = 0xFFFFFFFFu;
            st = ParseTable(&d->sections[0], t.get(), true);
            if (st == 0)
            {
                *out = NewTableHandle(std::move(t));
                st = *out != nullptr ? 0u : static_cast<uint32_t>(Q9SCHEME_E_NO_MEMORY);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        st = Q9SCHEME_E_NO_MEMORY;
    }
    Q9IniCustClose(ini);
    return st;
}

// ---------------------------------------------------------------------------
// Index schemes

namespace
{

std::shared_ptr<const TableDef> IndexOf(const Q9DBIndexScheme* index, const IndexDef** ix)
{
    if (index == nullptr || index->tag != kIndexSchemeTag)
        return nullptr;
    *ix = &index->table->indexes[index->index];
    return index->table;
}

} // namespace

uint32_t Q9SchemeGetIndexByIndex(Q9DBTableScheme* table, uint32_t i, Q9DBIndexScheme** out)
{
    if (out == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *out = nullptr;
    auto def = TableOf(table);
    if (!def)
        return Q9SCHEME_E_BAD_HANDLE;
    if (i >= def->indexes.size())
        return Q9SCHEME_E_NO_TABLE;
    Q9DBIndexScheme* h = new (std::nothrow) Q9DBIndexScheme;
    if (h == nullptr)
        return Q9SCHEME_E_NO_MEMORY;
    h->table = std::move(def);
    h->index = i;
    *out = h;
    return 0;
}

uint32_t Q9SchemeGetPrimaryKey(Q9DBTableScheme* table, Q9DBIndexScheme** out)
{
    return Q9SchemeGetIndexByIndex(table, 0, out);
}

uint32_t Q9SchemeFreeIndex(Q9DBIndexScheme* index)
{
    if (index == nullptr)
        return 0;
    if (index->tag != kIndexSchemeTag)
        return Q9SCHEME_E_BAD_HANDLE;
    index->tag = 0;
    delete index;
    return 0;
}

uint32_t Q9SchemeGetIndexName(Q9DBIndexScheme* index, char* buffer, uint32_t size)
{
    const IndexDef* ix = nullptr;
    if (!IndexOf(index, &ix))
        return Q9SCHEME_E_BAD_HANDLE;
    return CopyText(ix->name, buffer, size);
}

uint32_t Q9SchemeGetIndexTableName(Q9DBIndexScheme* index, char* buffer, uint32_t size)
{
    const IndexDef* ix = nullptr;
    auto table = IndexOf(index, &ix);
    if (!table)
        return Q9SCHEME_E_BAD_HANDLE;
    return CopyText(table->name, buffer, size);
}

uint32_t Q9SchemeGetIndexFieldCount(Q9DBIndexScheme* index, uint32_t* count)
{
    const IndexDef* ix = nullptr;
    if (!IndexOf(index, &ix))
        return Q9SCHEME_E_BAD_HANDLE;
    if (count == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    *count = static_cast<uint32_t>(ix->columns.size());
    return 0;
}

uint32_t Q9SchemeGetIndexFieldInfo(Q9DBIndexScheme* index, uint32_t i, Q9SchemeIndexFieldInfo* info)
{
    const IndexDef* ix = nullptr;
    auto table = IndexOf(index, &ix);
    if (!table)
        return Q9SCHEME_E_BAD_HANDLE;
    if (info == nullptr)
        return Q9SCHEME_E_BAD_ARG;
    if (i >= ix->columns.size())
        return Q9SCHEME_E_NO_TABLE;
    std::memset(info, 0, sizeof(*info));
    const std::string& name = table->fields[ix->columns[i].field].name;
    std::memcpy(info->name, name.c_str(), name.size() + 1);
    info->descending = ix->columns[i].desc ? 1 : 0;
    return 0;
}
