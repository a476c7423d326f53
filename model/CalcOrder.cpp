/*
 * Builds money calc-orders from orders or other calc-orders and gives the GO engine its IOrderList
 * view of them. Constructors copy the record fields and the three unstored counters. Loaders turn
 * a client, side and instrument into key ranges or exact keys on the table indexes. The list then
 * answers by index, sorts and searches by decimal Price, and keeps a running quantity against a
 * limit. The GO calc-order list only loads every row and converts Price.
 */
#include "model/CalcOrder.h"

#include <algorithm>
#include <limits>

#include "base/BCD.h"
#include "model/Order.h"

void CMoneyCalcOrderBase::SetPrice(const Q9BCDII& price)
{
    BCDAssign(m_rec.Price, price);
}

template <class Source>
void CMoneyCalcOrder::CopyFields(const Source& source)
{
    // Source must offer GetRecord, GetClientID and the three public counters; ClientID comes from
    // the virtual getter, not from the record.
    const auto& o = source.GetRecord();
    m_rec.replID = o.replID;
    m_rec.replRev = o.replRev;
    m_rec.replAct = o.replAct;
    SetTextField(m_rec.Client, GetTextField(o.Client));
    m_rec.ClientID = source.GetClientID();
    m_rec.Direction = o.Direction;
    m_rec.Isin = o.Isin;
    BCDAssign(m_rec.Price, o.Price);
    m_rec.Quantity = o.Quantity;
    m_rec.Status = o.Status;
    m_prevQuantity = source.m_prevQuantity;
    m_pairFirst = source.m_pairFirst;
    m_pairSecond = source.m_pairSecond;
}

CMoneyCalcOrder::CMoneyCalcOrder(ITblFactory* factory, const COrder& order) : CMoneyCalcOrderBase(factory)
{
    CopyFields(order);
}

// Only m_prevQuantity comes from prevFrom; the pair counters keep their 0 initializers.
CMoneyCalcOrder::CMoneyCalcOrder(ITblFactory* factory, const SMoneyCalcOrderStruct& record, const COrder& prevFrom)
    : CMoneyCalcOrderBase(factory, record)
{
    m_prevQuantity = prevFrom.m_prevQuantity;
}

// Unlike the defaulted copy constructor, this binds to the factory's table instead of sharing the
// other entity's handle.
CMoneyCalcOrder::CMoneyCalcOrder(ITblFactory* factory, const CMoneyCalcOrder& other) : CMoneyCalcOrderBase(factory)
{
    CopyFields(other);
}

// ---------------------------------------------------------------------------
// CMoneyCalcOrderList

void CMoneyCalcOrderList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CMoneyCalcOrderList::LoadByClientDirIsin(ITblFactory* factory, uint32_t isin, int64_t client, uint8_t direction)
{
    // low and high differ only in Price, set to the smallest and largest decimal, so the range
    // holds every price of that client, side and Isin in index order.
    SMoneyCalcOrderStruct low;
    SMoneyCalcOrderStruct high;
    low.ClientID = client;
    low.Direction = direction;
    low.Isin = static_cast<int32_t>(isin);
    Q9BCDIISetMin(&low.Price);
    high.ClientID = client;
    high.Direction = direction;
    high.Isin = static_cast<int32_t>(isin);
    Q9BCDIISetMax(&high.Price);
    LoadRangeCounted(factory, IDXMoneyCalcOrder_ClientIDDirIsinPrice, low, high);
}

void CMoneyCalcOrderList::LoadByClient(ITblFactory* factory, int64_t client)
{
    SMoneyCalcOrderStruct low;
    SMoneyCalcOrderStruct high;
    low.ClientID = client;
    // Isin spans the full int32 range; fields not set here keep their initial values in both
    // bounds.
    low.Isin = std::numeric_limits<int32_t>::min();
    high.ClientID = client;
    high.Isin = std::numeric_limits<int32_t>::max();
    LoadRange(factory, IDXMoneyCalcOrder_ClientIDIsin, low, high);
}

void CMoneyCalcOrderList::LoadByClientIsin(ITblFactory* factory, int64_t client, int32_t isin)
{
    SMoneyCalcOrderStruct key;
    key.ClientID = client;
    key.Isin = isin;
    LoadKey(factory, IDXMoneyCalcOrder_ClientIDIsin, key);
}

double CMoneyCalcOrderList::GetPrice(uint64_t i)
{
    return BCDToDouble(At(i).GetPrice());
}

void CMoneyCalcOrderList::SortByPriceAsc()
{
    // stable_sort keeps elements with equal prices in their current relative order.
    std::stable_sort(m_items.begin(), m_items.end(), [](const CMoneyCalcOrder& a, const CMoneyCalcOrder& b) {
        return Q9BCDIICmp(&a.GetPrice(), &b.GetPrice()) < 0;
    });
}

void CMoneyCalcOrderList::SortByPriceDesc()
{
    std::stable_sort(m_items.begin(), m_items.end(), [](const CMoneyCalcOrder& a, const CMoneyCalcOrder& b) {
        return Q9BCDIICmp(&a.GetPrice(), &b.GetPrice()) > 0;
    });
}

bool CMoneyCalcOrderList::IsPriceAscending() const
{
    // An empty or one-element list passes the loop and counts as ascending.
    for (size_t i = 1; i < m_items.size(); ++i)
        if (Q9BCDIICmp(&m_items[i].GetPrice(), &m_items[i - 1].GetPrice()) < 0)
            return false;
    return true;
}

uint64_t CMoneyCalcOrderList::Find(const CMoneyCalcOrder& order) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        const CMoneyCalcOrder& e = m_items[i];
        // The first match wins; Quantity and the repl fields are not compared.
        if (e.GetClientID() == order.GetClientID() && e.GetIsin() == order.GetIsin() &&
            e.GetDirection() == order.GetDirection() && e.GetStatus() == order.GetStatus() &&
            Q9BCDIICmp(&e.GetPrice(), &order.GetPrice()) == 0)
            return i;
    }
    return kNotFound;
}

bool CMoneyCalcOrderList::IsLimitReached(const SMoneyCalcOrderStruct& record)
{
    // The total accumulates across calls until SetLimit resets it. Example: limit 100, quantities
    // 60 then 50 give false, then true at 110.
    m_totalQuantity += static_cast<uint32_t>(record.Quantity);
    return m_totalQuantity > m_limit;
}

// ---------------------------------------------------------------------------
// CGOCalcOrderList

void CGOCalcOrderList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

double CGOCalcOrderList::GetPrice(uint64_t i)
{
    return BCDToDouble(At(i).GetPrice());
}
