// Registry counters (table Registry of scheme "tq4db_ex1"): one row per
// counter, found by Param (unique, IDXRegistry_Param). Param 1 is the largest order number
// (which also numbers new futures and options), 2 the largest deal number,
// 3 the largest OrdersLog record number. A counter's row is created with
// Value 0 and its description on first use.
//
// Reading, adding and writing back are separate table operations; they are
// atomic only inside the caller's table transaction.
//
// CPos (table Pos of the same scheme: one Pos value per Isin, unique on
// IDXPos_Isin) has get, insert and update, no delete.
#pragma once

#include <cstdint>
#include <string>

#include "model/Entity.h"

class CRegistryBase : public CEntity<SRegistryStruct, TBL_EX1_REGISTRY>
{
public:
    using CEntity::CEntity;

    int32_t GetParam() const { return m_rec.Param; }
    void SetParam(int32_t param) { m_rec.Param = param; }
    // The record's Value as it stands.
    int64_t GetStoredValue() const { return m_rec.Value; }
    void SetValue(int64_t value) { m_rec.Value = value; }
    std::string GetDescr() const { return GetTextField(m_rec.Descr); }
    void SetDescr(const std::string& descr) { SetTextField(m_rec.Descr, descr); }
};

class CRegistry : public CRegistryBase
{
public:
    enum : uint32_t
    {
        kOrderNum = 1,
        kDealNum = 2,
        kOrdersLogNum = 3,
    };

    // Built over the factory of scheme "tq4db_ex1".
    using CRegistryBase::CRegistryBase;

    // The counter's current value, creating its row (Value 0) when absent.
    int64_t GetValue(uint32_t param);
    // Counter + n, stored and returned.
    int64_t NextOrderNum(int64_t n);
    int64_t NextDealNum(int64_t n);
    int64_t NextOrdersLogNum(int64_t n);
    // The counter becomes value when value is greater; else nothing is
    // written.
    void RaiseOrderNum(const int64_t& value);
    void RaiseDealNum(const int64_t& value);

    // The description a counter's row is created with (windows-1251), or
    // null for another param.
    static const char* CounterDescr(uint32_t param);

private:
    int64_t Next(uint32_t param, int64_t n);
    void Raise(uint32_t param, int64_t value);
};

class CPosBase : public CEntity<SPosStruct, TBL_EX1_POS>
{
public:
    using CEntity::CEntity;

    // Pos rows are never deleted.
    void Delete(uint32_t index) = delete;

    int32_t GetIsin() const { return m_rec.Isin; }
    void SetIsin(int32_t isin) { m_rec.Isin = isin; }
    int32_t GetPos() const { return m_rec.Pos; }
    void SetPos(int32_t pos) { m_rec.Pos = pos; }
};

class CPos : public CPosBase
{
public:
    using CPosBase::CPosBase;

    // Isin = isin, IDXPos_Isin.
    bool FindByIsin(int32_t isin);
};
