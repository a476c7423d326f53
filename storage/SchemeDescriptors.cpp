// The static descriptors of schemes "tq4db" and "tq4db_ex1", the table
// description "REPOOrder", the storage-type setters and the scheme builders,
// all generated from the table catalogue (storage/tables/Tables.h).
#include "storage/SchemeDescriptors.h"

#include <cstring>
#include <iterator>

#include "storage/tables/Kinds.h"

namespace
{

// One slot per table (and storage-type setter): the table's entries, its
// built-in settings and the setter's two override buffers (zero at load).
struct StorageTypeSlot
{
    SchemeEntry* entries;
    const char* defaultCacheType;
    const char* defaultIsamsmType;
    char cacheType[kStorageTypeBufferSize];
    char isamsmType[kStorageTypeBufferSize];
};

// The entries of a table section (field entries in record order, index
// entries in index-number order, then the two storage settings), and the
// table's slot.
#define TQ4_INDEX_TEXT_unique ",unique,"
#define TQ4_INDEX_TEXT_nonunique ","
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    constexpr const char* k##table##Settings[] = {cache, isamsm};                                                      \
    SchemeEntry g_##table[] = {
#define TQ4_FIELD(name, kind, offset) {"field", #name "," TQ4_KIND_TEXT_##kind},
#define TQ4_INDEX(name, uniqueness, columns) {"index", #name TQ4_INDEX_TEXT_##uniqueness columns},
#define TQ4_END_TABLE(table)                                                                                           \
    {"cache_type", k##table##Settings[0]}, {"isamsm_type", k##table##Settings[1]}, {nullptr, nullptr},                 \
    }                                                                                                                  \
    ;                                                                                                                  \
    StorageTypeSlot g_##table##Slot = {g_##table, k##table##Settings[0], k##table##Settings[1], {}, {}};
#include "storage/tables/Tables.h"

StorageTypeSlot* const g_slots[] = {
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) &g_##table##Slot,
#include "storage/tables/Tables.h"
};
static_assert(std::size(g_slots) == 29);

// Scheme "tq4db": its table list in id order, then its table sections.
SchemeEntry g_MainTableList[] = {
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) {"table", #table},
#include "storage/tables/Tq4db.h"
    {nullptr, nullptr},
};
SchemeSection g_MainSections[] = {
    {"dbscheme:tq4db", g_MainTableList},
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) {"table:tq4db:" #table, g_##table},
#include "storage/tables/Tq4db.h"
    {nullptr, nullptr},
};

// Scheme "tq4db_ex1" likewise.
SchemeEntry g_Ex1TableList[] = {
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) {"table", #table},
#include "storage/tables/Tq4dbEx1.h"
    {nullptr, nullptr},
};
SchemeSection g_Ex1Sections[] = {
    {"dbscheme:tq4db_ex1", g_Ex1TableList},
#define TQ4_TABLE(table, id, recordSize, cache, isamsm) {"table:tq4db_ex1:" #table, g_##table},
#include "storage/tables/Tq4dbEx1.h"
    {nullptr, nullptr},
};

SchemeDescriptor g_mainDescriptor = {g_MainSections};
SchemeDescriptor g_ex1Descriptor = {g_Ex1Sections};

SchemeEntry* FindEntry(SchemeEntry* entries, const char* key)
{
    for (SchemeEntry* e = entries; e->key != nullptr || e->value != nullptr; ++e)
        if (e->key != nullptr && std::strcmp(e->key, key) == 0)
            return e;
    return nullptr;
}

// Copies at most kStorageTypeBufferSize - 1 characters of text into the
// buffer and points the entry at it; a longer ini text is cut, never
// overflows.
void Override(SchemeEntry* entries, const char* key, char* buffer, const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    const size_t n = strnlen(text, kStorageTypeBufferSize - 1);
    std::memmove(buffer, text, n);
    buffer[n] = '\0';
    if (SchemeEntry* e = FindEntry(entries, key))
        e->value = buffer;
}

void SetStorageTypes(StorageTypeSlot& s, const char* cacheType, const char* isamsmType)
{
    Override(s.entries, "cache_type", s.cacheType, cacheType);
    Override(s.entries, "isamsm_type", s.isamsmType, isamsmType);
}

} // namespace

const SchemeDescriptor* GetMainSchemeDescriptor()
{
    return &g_mainDescriptor;
}
const SchemeDescriptor* GetEx1SchemeDescriptor()
{
    return &g_ex1Descriptor;
}
const SchemeEntry* GetREPOOrderDescription()
{
    return g_REPOOrder;
}

void ResetStorageTypes()
{
    for (StorageTypeSlot* s : g_slots)
    {
        std::memset(s->cacheType, 0, sizeof(s->cacheType));
        std::memset(s->isamsmType, 0, sizeof(s->isamsmType));
        FindEntry(s->entries, "cache_type")->value = s->defaultCacheType;
        FindEntry(s->entries, "isamsm_type")->value = s->defaultIsamsmType;
    }
}

uint32_t CreateMainScheme(Q9DBScheme** out)
{
    return Q9SchemeCreateSchemeFromStruct(out, &g_mainDescriptor, "tq4db");
}

uint32_t CreateEx1Scheme(Q9DBScheme** out)
{
    return Q9SchemeCreateSchemeFromStruct(out, &g_ex1Descriptor, "tq4db_ex1");
}

// Set<Table>StorageTypes, one per table (the header declares them in the
// order the dispatcher calls them).
#define TQ4_TABLE(table, id, recordSize, cache, isamsm)                                                                \
    void Set##table##StorageTypes(const char* cacheType, const char* isamsmType)                                       \
    {                                                                                                                  \
        SetStorageTypes(g_##table##Slot, cacheType, isamsmType);                                                       \
    }
#include "storage/tables/Tables.h"

// Kept by hand: the dispatcher's order interleaves the tables of both schemes
// (and REPOOrder) and follows neither list of the catalogue. A table added to
// the catalogue gets its setter here as well.
namespace
{
constexpr StorageTypeSetter kStorageTypeSetters[] = {
    {"GOCalcOrder", SetGOCalcOrderStorageTypes},
    {"MoneyCalcOrder", SetMoneyCalcOrderStorageTypes},
    {"Order", SetOrderStorageTypes},
    {"Trade", SetTradeStorageTypes},
    {"BaseContract", SetBaseContractStorageTypes},
    {"Pos", SetPosStorageTypes},
    {"Futures", SetFuturesStorageTypes},
    {"VirtFutures", SetVirtFuturesStorageTypes},
    {"Option", SetOptionStorageTypes},
    {"OptionRisk", SetOptionRiskStorageTypes},
    {"PartRisk", SetPartRiskStorageTypes},
    {"Risk", SetRiskStorageTypes},
    {"PartGO", SetPartGOStorageTypes},
    {"Part", SetPartStorageTypes},
    {"Position", SetPositionStorageTypes},
    {"RF", SetRFStorageTypes},
    {"BrokerMoneyParams", SetBrokerMoneyParamsStorageTypes},
    {"ClientMoneyParams", SetClientMoneyParamsStorageTypes},
    {"OptFee", SetOptFeeStorageTypes},
    {"OptFeeType3Reserve", SetOptFeeType3ReserveStorageTypes},
    {"OrdersLog", SetOrdersLogStorageTypes},
    {"REPOOrdersLog", SetREPOOrdersLogStorageTypes},
    {"Registry", SetRegistryStorageTypes},
    {"REPOOrder", SetREPOOrderStorageTypes},
    {"HeartBeat", SetHeartBeatStorageTypes},
    {"REPOTrade", SetREPOTradeStorageTypes},
    {"TodaLaVida", SetTodaLaVidaStorageTypes},
    {"SynchroEvent", SetSynchroEventStorageTypes},
    {"SynchroEventEx1", SetSynchroEventEx1StorageTypes},
};
static_assert(std::size(kStorageTypeSetters) == std::size(g_slots));
} // namespace

std::span<const StorageTypeSetter> GetStorageTypeSetters()
{
    return kStorageTypeSetters;
}
