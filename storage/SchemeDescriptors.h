// The static descriptors of the two table schemes and their storage settings.
//
// Scheme "tq4db" holds 19 tables (ids 0..18: GOCalcOrder ... SynchroEvent) and
// scheme "tq4db_ex1" 9 tables (ids 0..8: Order ... SynchroEventEx1). A table's
// id is its position in the scheme's "table" list; an index number is the
// position of the index among the table's "index" entries. The descriptors and
// the record layouts of storage/Records.h come from one source, the table
// catalogue (storage/tables/Tables.h).
//
// Every table carries two storage settings, "cache_type" and "isamsm_type".
// At start-up the dispatcher overrides them from its ini file through the 29
// setters below (one per table name, in its own order), and only then builds
// the schemes with CreateMainScheme and CreateEx1Scheme. A non-empty text is
// copied into the setter's own 64-byte buffer (at most 63 characters are kept;
// a longer text is cut) and the table's entry is pointed at it; a null or
// empty text leaves the entry as it is. Overrides hold for the rest of the
// process, across later initialisations; ResetStorageTypes restores the
// built-in settings (for tests). Texts are not checked here: an unknown
// storage type reaches the table engine, which refuses it when it connects.
//
// "REPOOrder" is a table description outside both schemes: its setter changes
// its entries and affects no table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/q9sys/Q9Scheme.h"

// Size of each override buffer, NUL included.
constexpr size_t kStorageTypeBufferSize = 64;

// The descriptors in their current state (overrides included).
const SchemeDescriptor* GetMainSchemeDescriptor();
const SchemeDescriptor* GetEx1SchemeDescriptor();
// The entries of the "REPOOrder" description (42 fields, no index), ending
// with a null key and value.
const SchemeEntry* GetREPOOrderDescription();

// Restores every table's built-in storage settings and empties the override
// buffers.
void ResetStorageTypes();

// Build scheme "tq4db" / "tq4db_ex1" from the current descriptor. Returns the
// scheme builder's result unchanged; on 0, *out holds a scheme the caller owns
// (free it with Q9SchemeFreeScheme, normally through tq4db::CQ9Scheme).
uint32_t CreateMainScheme(Q9DBScheme** out);
uint32_t CreateEx1Scheme(Q9DBScheme** out);

// Storage-type setters (cache type, isamsm type), in the dispatcher's order.
void SetGOCalcOrderStorageTypes(const char* cacheType, const char* isamsmType);
void SetMoneyCalcOrderStorageTypes(const char* cacheType, const char* isamsmType);
void SetOrderStorageTypes(const char* cacheType, const char* isamsmType);
void SetTradeStorageTypes(const char* cacheType, const char* isamsmType);
void SetBaseContractStorageTypes(const char* cacheType, const char* isamsmType);
void SetPosStorageTypes(const char* cacheType, const char* isamsmType);
void SetFuturesStorageTypes(const char* cacheType, const char* isamsmType);
void SetVirtFuturesStorageTypes(const char* cacheType, const char* isamsmType);
void SetOptionStorageTypes(const char* cacheType, const char* isamsmType);
void SetOptionRiskStorageTypes(const char* cacheType, const char* isamsmType);
void SetPartRiskStorageTypes(const char* cacheType, const char* isamsmType);
void SetRiskStorageTypes(const char* cacheType, const char* isamsmType);
void SetPartGOStorageTypes(const char* cacheType, const char* isamsmType);
void SetPartStorageTypes(const char* cacheType, const char* isamsmType);
void SetPositionStorageTypes(const char* cacheType, const char* isamsmType);
void SetRFStorageTypes(const char* cacheType, const char* isamsmType);
void SetBrokerMoneyParamsStorageTypes(const char* cacheType, const char* isamsmType);
void SetClientMoneyParamsStorageTypes(const char* cacheType, const char* isamsmType);
void SetOptFeeStorageTypes(const char* cacheType, const char* isamsmType);
void SetOptFeeType3ReserveStorageTypes(const char* cacheType, const char* isamsmType);
void SetOrdersLogStorageTypes(const char* cacheType, const char* isamsmType);
void SetREPOOrdersLogStorageTypes(const char* cacheType, const char* isamsmType);
void SetRegistryStorageTypes(const char* cacheType, const char* isamsmType);
void SetREPOOrderStorageTypes(const char* cacheType, const char* isamsmType);
void SetHeartBeatStorageTypes(const char* cacheType, const char* isamsmType);
void SetREPOTradeStorageTypes(const char* cacheType, const char* isamsmType);
void SetTodaLaVidaStorageTypes(const char* cacheType, const char* isamsmType);
void SetSynchroEventStorageTypes(const char* cacheType, const char* isamsmType);
void SetSynchroEventEx1StorageTypes(const char* cacheType, const char* isamsmType);

// A table's name, as the ini file's "cache_types" and "isamsm_types" keys
// give it, with its storage-type setter.
struct StorageTypeSetter
{
    const char* name;
    void (*set)(const char* cacheType, const char* isamsmType);
};

// The 29 setters above, in the same order: the order in which the dispatcher
// configures the tables at start-up, which is not the catalogue's.
std::span<const StorageTypeSetter> GetStorageTypeSetters();
