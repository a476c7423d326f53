// Inside of the scheme handles, shared with the table library
// (platform/q9tbl). Not for the system's code: it uses Q9Scheme.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/q9sys/Q9Scheme.h"

namespace q9scheme
{

enum class FieldType : uint8_t
{
    Int,      // iN: signed little-endian
    UInt,     // uN: unsigned little-endian
    Double,   // f
    DateTime, // t
    Text,     // cN
    Decimal,  // dP.S
    Bytes,    // bN
};

struct FieldDef
{
    std::string name;
    std::string typeCode; // as written in the descriptor
    FieldType type;
    uint32_t offset;
    uint32_t size;
    uint32_t align;
    uint16_t decimalFormat; // format word of a dP.S field, else 0
};

struct IndexColumn
{
    uint32_t field; // position in TableDef::fields
    bool desc;
};

struct IndexDef
{
    std::string name;
    bool unique;
    std::vector<IndexColumn> columns;
};

struct TableDef
{
    std::string schemeName;
    std::string name;
    uint32_t id;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
    std::string cacheType;
    std::string isamsmType;
    uint32_t recordSize;
};

struct SchemeDef
{
    std::string name;
    uint32_t lifeNum = 0; // the scheme's generation number, kept with it
    std::vector<std::shared_ptr<const TableDef>> tables;
};

// The definition behind a handle; null for a null or foreign handle.
std::shared_ptr<const SchemeDef> SchemeOf(const Q9DBScheme* scheme);
std::shared_ptr<const TableDef> TableOf(const Q9DBTableScheme* table);
// A new handle on a definition (for Q9TBLGetSchemeFromConnection and friends).
Q9DBScheme* NewSchemeHandle(std::shared_ptr<const SchemeDef> def);

} // namespace q9scheme
