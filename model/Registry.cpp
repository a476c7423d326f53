#include "model/Registry.h"

const char* CRegistry::CounterDescr(uint32_t param)
{
    switch (param)
    {
    case kOrderNum:
        // "Максимальный номер заявки"
        return "\xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xED\xEE\xEC\xE5\xF0 \xE7\xE0\xFF\xE2\xEA\xE8";
    case kDealNum:
        // "Максимальный номер сделки"
        return "\xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xED\xEE\xEC\xE5\xF0 \xF1\xE4\xE5\xEB\xEA\xE8";
    case kOrdersLogNum:
        // "Максимальный номер записи OrdersLog"
        return "\xCC\xE0\xEA\xF1\xE8\xEC\xE0\xEB\xFC\xED\xFB\xE9 \xED\xEE\xEC\xE5\xF0 \xE7\xE0\xEF\xE8\xF1\xE8 "
               "OrdersLog";
    default:
        return nullptr;
    }
}

int64_t CRegistry::GetValue(uint32_t param)
{
    m_rec.Param = static_cast<int32_t>(param);
    if (!Get(IDXRegistry_Param))
    {
        // A row read before (for another counter) must not lend the new row
        // its replID: the insert would collide with that row.
        m_rec.replID = 0;
        m_rec.replRev = 0;
        m_rec.Value = 0;
        if (const char* descr = CounterDescr(param))
            SetDescr(descr);
        // Insert leaves the new row's replID in the record, so the update of
        // Next finds it.
        Insert();
    }
    return m_rec.Value;
}

int64_t CRegistry::Next(uint32_t param, int64_t n)
{
    const int64_t v = GetValue(param);
    m_rec.Value = v + n;
    Update(IDXRegistry_ID_U);
    return v + n;
}

void CRegistry::Raise(uint32_t param, int64_t value)
{
    const int64_t v = GetValue(param);
    if (value > v)
    {
        m_rec.Value = value;
        Update(IDXRegistry_ID_U);
    }
}

int64_t CRegistry::NextOrderNum(int64_t n)
{
    return Next(kOrderNum, n);
}

int64_t CRegistry::NextDealNum(int64_t n)
{
    return Next(kDealNum, n);
}

int64_t CRegistry::NextOrdersLogNum(int64_t n)
{
    return Next(kOrdersLogNum, n);
}

void CRegistry::RaiseOrderNum(const int64_t& value)
{
    Raise(kOrderNum, value);
}

void CRegistry::RaiseDealNum(const int64_t& value)
{
    Raise(kDealNum, value);
}

bool CPos::FindByIsin(int32_t isin)
{
    m_rec.Isin = isin;
    return Get(IDXPos_Isin);
}
