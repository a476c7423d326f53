#include "platform/q9sys/Q9Scheme.h"

#include <cstring>
#include <new>
#include <string_view>

#include "platform/q9sys/Q9BCDII.h"
#include "platform/q9sys/Q9SchemeImpl.h"

using namespace q9scheme;

// Type tags that tell handles apart from each other and from foreign pointers.
namespace
{
constexpr uint32_t kSchemeTag = 0x51395343;      // "Q9SC"
constexpr uint32_t kTableSchemeTag = 0x51395354; // "Q9ST"
} // namespace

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

namespace q9scheme
{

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
    return !name.empty() && name.size() <= Q9SCHEME_MAX_NAME;
}

// A decimal number of 1 to 6 digits, no sign.
bool ParseCount(std::string_view text, uint32_t* value)
{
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
    f->decimalFormat = 0;
    const char kind = code[0];
    const std::string_view rest = code.substr(1);
    uint32_t n = 0;
    switch (kind)
    {
    case 'i':
    case 'u':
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
    uint32_t offset = 0;
    if (!t->fields.empty())
    {
        const FieldDef& last = t->fields.back();
        offset = last.offset + last.size;
    }
    offset = (offset + f.align - 1) / f.align * f.align;
    if (offset > (1u << 24))
        return false;
    f.offset = offset;
    t->fields.push_back(std::move(f));
    return true;
}

bool ParseIndex(std::string_view value, TableDef* t)
{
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
        uint32_t field = 0;
        for (; field < t->fields.size(); ++field)
            if (t->fields[field].name == p)
                break;
        if (field == t->fields.size())
            return false;
        ix.columns.push_back(IndexColumn{field, false});
        directionGiven = false;
    }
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
    for (const SchemeSection* s = d->sections; s->name != nullptr || s->entries != nullptr; ++s)
        if (s->name != nullptr && name == s->name)
            return s;
    return nullptr;
}

// Reads one table section. Entry order: fields, indexes, cache_type, isamsm_type.
uint32_t ParseTable(const SchemeSection* section, TableDef* t)
{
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
            if (stage > Indexes || t->fields.empty() || !ParseIndex(e->value, t))
                return Q9SCHEME_E_BAD_DESCRIPTOR;
            stage = Indexes;
        }
        else if (key == "cache_type")
        {
            if (stage > Indexes)
                return Q9SCHEME_E_BAD_DESCRIPTOR;
            t->cacheType = e->value;
            stage = Isamsm;
        }
        else if (key == "isamsm_type")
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
    if (stage != Done || t->fields.size() < 3)
        return Q9SCHEME_E_BAD_DESCRIPTOR;
    static const char* const kFirst[3] = {"replID", "replRev", "replAct"};
    for (int i = 0; i < 3; ++i)
        if (t->fields[i].name != kFirst[i] || t->fields[i].typeCode != "i8")
            return Q9SCHEME_E_BAD_DESCRIPTOR;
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
    for (const SchemeEntry* e = list->entries; e->key != nullptr || e->value != nullptr; ++e)
    {
        if (e->key == nullptr || e->value == nullptr || std::strcmp(e->key, "table") != 0 || !ValidName(e->value))
            return Q9SCHEME_E_BAD_DESCRIPTOR;
        for (const auto& other : scheme->tables)
            if (other->name == e->value)
                return Q9SCHEME_E_BAD_DESCRIPTOR;
        auto t = std::make_shared<TableDef>();
        t->schemeName = scheme->name;
        t->name = e->value;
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
    if (!ValidName(name))
        return Q9SCHEME_E_NO_SCHEME;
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
