// Calc-orders: the calculation copies of orders.
//
// A money calc-order (table MoneyCalcOrder of scheme "tq4db") holds, per client, side,
// instrument number, price and status, what the GO calculation needs of the
// orders: Client, ClientID, Direction (1 buy, 2 sell), Isin, Quantity, Price
// (decimal 16.5), Status. One built from an order carries the order's own
// replID, replRev and replAct. Beside its record a CMoneyCalcOrder carries
// three counters that are not stored: m_prevQuantity (the quantity before the
// pending change, which IOrderList::GetPrevQuantity answers) and m_pairFirst,
// m_pairSecond; all three are 0 when it is made from a factory or loaded, and
// are copied from the order it is built from.
//
// CMoneyCalcOrderList is the IOrderList the GO engine reads: the client's
// orders of one instrument and side in ascending price.
//
// The GO calc-orders (table GOCalcOrder) have their entity and list too; no operation
// of the system uses them.
#pragma once

#include <cstdint>
#include <string>

#include "model/Entity.h"
#include "model/ObjectList.h"
#include "model/interfaces/IOrderList.h"
#include "platform/q9sys/Q9BCDII.h"

class COrder;

class CMoneyCalcOrderBase : public CEntity<SMoneyCalcOrderStruct, TBL_MONEYCALCORDER>
{
public:
    using CEntity::CEntity;

    // The Client code.
    std::string GetCodeString() const { return ::GetCodeString(m_rec); }
    void SetClient(const std::string& client) { SetTextField(m_rec.Client, client); }
    void SetClientID(int64_t id) { m_rec.ClientID = id; }
    uint8_t GetDirection() const { return m_rec.Direction; }
    void SetDirection(uint8_t d) { m_rec.Direction = d; }
    int32_t GetIsin() const { return m_rec.Isin; }
    void SetIsin(int32_t isin) { m_rec.Isin = isin; }
    int32_t GetQuantity() const { return m_rec.Quantity; }
    void SetQuantity(int32_t q) { m_rec.Quantity = q; }
    const Q9BCDII& GetPrice() const { return m_rec.Price; }
    // Assigns into Price, keeping its 16.5 format (BCDAssign: a value that
    // does not fit leaves NaN; another bad status throws CQ9Error).
    void SetPrice(const Q9BCDII& price);
    uint32_t GetStatus() const { return m_rec.Status; }
    void SetStatus(uint32_t s) { m_rec.Status = s; }
};

class CMoneyCalcOrder : public CMoneyCalcOrderBase
{
public:
    explicit CMoneyCalcOrder(ITblFactory* factory) : CMoneyCalcOrderBase(factory) {}
    CMoneyCalcOrder(ITblFactory* factory, const SMoneyCalcOrderStruct& record) : CMoneyCalcOrderBase(factory, record) {}
    // From an order: replID, replRev, replAct, Client (7 characters),
    // ClientID, Direction, Isin, Price, Quantity, Status and the three
    // counters.
    CMoneyCalcOrder(ITblFactory* factory, const COrder& order);
    // A copy of a record whose previous quantity comes from an order.
    CMoneyCalcOrder(ITblFactory* factory, const SMoneyCalcOrderStruct& record, const COrder& prevFrom);
    // Field by field from another calc-order (replID, replRev, replAct,
    // Client, ClientID, Direction, Isin, Price, Quantity, Status and the
    // three counters), bound to the money calc-order table of the factory.
    CMoneyCalcOrder(ITblFactory* factory, const CMoneyCalcOrder& other);
    CMoneyCalcOrder(const CMoneyCalcOrder& other) = default;
    CMoneyCalcOrder& operator=(const CMoneyCalcOrder& other) = default;
    ~CMoneyCalcOrder() override {}

    virtual int64_t GetClientID() const { return m_rec.ClientID; }

    // Quantity differs from m_prevQuantity.
    bool IsModified() const { return static_cast<uint32_t>(m_rec.Quantity) != m_prevQuantity; }

    uint32_t m_prevQuantity = 0;
    uint32_t m_pairFirst = 0;
    uint32_t m_pairSecond = 0;

private:
    // The fields the two field-by-field constructors copy from an order or
    // another calc-order.
    template <class Source>
    void CopyFields(const Source& source);
};

// The interface comes first: the engine calls it without an adjusting thunk.
class CMoneyCalcOrderList : public IOrderList, public CObjectList<CMoneyCalcOrder>
{
public:
    static constexpr uint64_t kNotFound = 0xFFFFFFFFu;

    CMoneyCalcOrderList() {}
    CMoneyCalcOrderList(const CMoneyCalcOrderList& other) = default;
    CMoneyCalcOrderList& operator=(const CMoneyCalcOrderList& other) = default;
    ~CMoneyCalcOrderList() override {}

    void LoadAll(ITblFactory* factory);
    // The client's orders of one instrument and side in ascending Price
    // (IDXMoneyCalcOrder_ClientIDDirIsinPrice, every price), counted first to reserve exactly that room.
    void LoadByClientDirIsin(ITblFactory* factory, uint32_t isin, int64_t client, uint8_t direction);
    // The client's orders (IDXMoneyCalcOrder_ClientIDIsin, every Isin).
    void LoadByClient(ITblFactory* factory, int64_t client);
    // The client's orders of one Isin (IDXMoneyCalcOrder_ClientIDIsin).
    void LoadByClientIsin(ITblFactory* factory, int64_t client, int32_t isin);

    // IOrderList. Indexes at or above the count throw CArgumentException.
    uint64_t GetCount() override { return m_items.size(); }
    int32_t GetQuantity(uint64_t i) override { return At(i).GetQuantity(); }
    uint32_t GetPrevQuantity(uint64_t i) override { return At(i).m_prevQuantity; }
    // Price as a double; a bad decimal throws CQ9Error.
    double GetPrice(uint64_t i) override;

    // Element i's Direction is 1.
    bool IsBuy(uint64_t i) { return At(i).GetDirection() == 1; }
    uint32_t GetPairFirst(uint64_t i) { return At(i).m_pairFirst; }
    uint32_t GetPairSecond(uint64_t i) { return At(i).m_pairSecond; }

    // By Price (decimal comparison), ascending or descending; ties in no
    // defined order.
    void SortByPriceAsc();
    void SortByPriceDesc();
    // True when Price never decreases from one element to the next.
    bool IsPriceAscending() const;
    // Index of the first element equal to `order` in ClientID, Isin,
    // Direction, Status and Price, or kNotFound.
    uint64_t Find(const CMoneyCalcOrder& order) const;

    // Hooks: the running quantity exceeds the limit; never excluded.
    bool IsLimitReached(const SMoneyCalcOrderStruct& record) override;
    bool IsExcluded(const SMoneyCalcOrderStruct&) override { return false; }
    void SetLimit(uint32_t limit)
    {
        m_limit = limit;
        m_totalQuantity = 0;
    }

private:
    uint32_t m_totalQuantity = 0;
    uint32_t m_limit = 0;
};

// ---------------------------------------------------------------------------
// GO calc-orders

class CGOCalcOrderBase : public CEntity<SGOCalcOrderStruct, TBL_GOCALCORDER>
{
public:
    using CEntity::CEntity;

    uint8_t GetDirection() const { return m_rec.Direction; }
    int32_t GetIsin() const { return m_rec.Isin; }
    int32_t GetQuantity() const { return m_rec.Quantity; }
    const Q9BCDII& GetPrice() const { return m_rec.Price; }
};

class CGOCalcOrder : public CGOCalcOrderBase
{
public:
    explicit CGOCalcOrder(ITblFactory* factory) : CGOCalcOrderBase(factory) {}
    CGOCalcOrder(ITblFactory* factory, const SGOCalcOrderStruct& record) : CGOCalcOrderBase(factory, record) {}
    CGOCalcOrder(const CGOCalcOrder& other) = default;
    CGOCalcOrder& operator=(const CGOCalcOrder& other) = default;
    ~CGOCalcOrder() override {}

    virtual int64_t GetClientID() const { return m_rec.ClientID; }

    uint32_t m_prevQuantity = 0;
};

class CGOCalcOrderList : public CObjectList<CGOCalcOrder>, public IOrderList
{
public:
    CGOCalcOrderList() {}
    ~CGOCalcOrderList() override {}

    void LoadAll(ITblFactory* factory);

    uint64_t GetCount() override { return m_items.size(); }
    int32_t GetQuantity(uint64_t i) override { return At(i).GetQuantity(); }
    uint32_t GetPrevQuantity(uint64_t i) override { return At(i).m_prevQuantity; }
    double GetPrice(uint64_t i) override;
};
