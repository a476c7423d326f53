// Orders (table Order of scheme "tq4db_ex1"): a client's or firm's standing
// order. Every order change makes the dispatcher build a money calc-order
// (model/CalcOrder.h) from the COrder, which the GO calculation then uses.
//
// Besides its record a COrder carries three counters that are not stored:
// m_prevQuantity (the quantity before a pending change, handed on to the
// calc-order built from the order) and m_pairFirst, m_pairSecond (0 in every
// order the system makes); all three are 0 when an order is made or loaded
// and are copied with it.
#pragma once

#include <cstdint>
#include <string>

#include "model/Entity.h"
#include "model/ObjectList.h"
#include "platform/q9sys/Q9BCDII.h"

class CREPOOrder;

class COrderBase : public CEntity<SOrderStruct, TBL_EX1_ORDER>
{
public:
    using CEntity::CEntity;

    int64_t GetOrdNum() const { return m_rec.OrdNum; }
    void SetOrdNum(int64_t n) { m_rec.OrdNum = n; }
    std::string GetClient() const { return GetTextField(m_rec.Client); }
    void SetClient(const std::string& client) { SetTextField(m_rec.Client, client); }
    std::string GetFirm() const { return GetTextField(m_rec.Firm); }
    void SetFirm(const std::string& firm) { SetTextField(m_rec.Firm, firm); }
    void SetClientID(int64_t id) { m_rec.ClientID = id; }
    void SetFirmID(int64_t id) { m_rec.FirmID = id; }
    void SetInstr(const std::string& instr) { SetTextField(m_rec.Instr, instr); }
    uint8_t GetDirection() const { return m_rec.Direction; }
    void SetDirection(uint8_t d) { m_rec.Direction = d; }
    int32_t GetQuantity() const { return m_rec.Quantity; }
    void SetQuantity(int32_t q) { m_rec.Quantity = q; }
    const Q9BCDII& GetPrice() const { return m_rec.Price; }
    Q9BCDII& GetPrice() { return m_rec.Price; }
    int32_t GetIsin() const { return m_rec.Isin; }
    void SetIsin(int32_t isin) { m_rec.Isin = isin; }
    uint32_t GetStatus() const { return m_rec.Status; }
    void SetStatus(uint32_t s) { m_rec.Status = s; }
    std::string GetContraBroker() const { return GetTextField(m_rec.ContraBroker); }
};

class COrder : public COrderBase
{
public:
    // A zeroed record bound to the order table of the "tq4db_ex1" factory.
    explicit COrder(ITblFactory* factory) : COrderBase(factory) {}
    COrder(ITblFactory* factory, const SOrderStruct& record) : COrderBase(factory, record) {}
    COrder(const COrder& other) = default;
    COrder& operator=(const COrder& other) = default;
    ~COrder() override {}

    // The slots that orders share with positions.
    virtual int64_t GetClientID() const { return m_rec.ClientID; }
    virtual int64_t GetFirmID() const { return m_rec.FirmID; }
    virtual std::string GetInstr() const { return GetTextField(m_rec.Instr); }

    // One leg of a two-leg order, bound to the order table of the factory.
    // The direct leg (direct true) takes the two-leg order's fields as they
    // stand; the back leg reverses Direction (1 becomes 2, anything else 1)
    // and takes Instr from InstrBack, Isin from IsinBack, Price + Swap as its
    // price (16.5; NaN when the sum does not fit) and Status with bit 0x4000
    // set. Both take the other fields of the same names (InitialQuantity,
    // which the two-leg order lacks, stays 0), the Client text cut to 7
    // characters and the two-leg order's previous quantity.
    COrder(ITblFactory* factory, const CREPOOrder& repo, bool direct);

    // Quantity differs from m_prevQuantity.
    bool IsModified() const { return static_cast<uint32_t>(m_rec.Quantity) != m_prevQuantity; }

    // The largest OrdNum stored (IDXOrder_OrdNum walked downwards), 0 when
    // there is no order.
    static int64_t GetMaxOrdNum(ITblFactory* factory);

    uint32_t m_prevQuantity = 0;
    uint32_t m_pairFirst = 0;
    uint32_t m_pairSecond = 0;
};

// A two-leg (REPO) order: a record of the REPOOrder description (no table
// holds such records) and its own previous quantity. COrder builds either leg
// from it.
class CREPOOrder
{
public:
    CREPOOrder() {}
    explicit CREPOOrder(const SREPOOrderStruct& record, uint32_t prevQuantity = 0)
        : m_rec(record), m_prevQuantity(prevQuantity)
    {
    }

    const SREPOOrderStruct& GetRecord() const { return m_rec; }
    SREPOOrderStruct& GetRecord() { return m_rec; }

    SREPOOrderStruct m_rec;
    uint32_t m_prevQuantity = 0;
};

class COrderList : public CObjectList<COrder>
{
public:
    static constexpr uint64_t kNotFound = 0xFFFFFFFFu;

    COrderList() {}
    ~COrderList() override {}

    void LoadAll(ITblFactory* factory);
    // ClientID = client, Direction = direction, Instr = instr (25
    // characters), IDXOrder_ClientIDDirInstr.
    void LoadByClientDirInstr(ITblFactory* factory, const std::string& instr, int64_t client, uint8_t direction);
    // A client's orders: of one futures (IDXOrder_ClientIDFID), of one base
    // contract (IDXOrder_ClientIDBCID), of one instrument code
    // (IDXOrder_ClientIDInstr), all of them (IDXOrder_ClientIDFID).
    void LoadByClientFID(ITblFactory* factory, int64_t client, int64_t fid);
    void LoadByClientBCID(ITblFactory* factory, int64_t client, int64_t bcid);
    void LoadByClientInstr(ITblFactory* factory, int64_t client, const std::string& instr);
    void LoadByClient(ITblFactory* factory, int64_t client);
    // The same by firm (IDXOrder_FirmIDFID, IDXOrder_FirmIDBCID,
    // IDXOrder_FirmIDInstr, IDXOrder_FirmIDFID).
    void LoadByFirmFID(ITblFactory* factory, int64_t firm, int64_t fid);
    void LoadByFirmBCID(ITblFactory* factory, int64_t firm, int64_t bcid);
    void LoadByFirmInstr(ITblFactory* factory, int64_t firm, const std::string& instr);
    void LoadByFirm(ITblFactory* factory, int64_t firm);

    // The orders of the participant with Code `part` (looked up through the
    // factory of scheme "tq4db"; orders come from factoryEx1, of scheme
    // "tq4db_ex1"): by firm when the participant is a firm (its Firm and Code
    // are the same text), else by client, and by the kind of instr: empty,
    // all the participant's orders; a futures code, the orders of that
    // futures and of its options; a base-contract code, those of the base
    // contract; an option code, those of the option. Throws CQ9Error (code
    // 0, logged as an error line) "Part [<part>] is absent." or "Invalid
    // instr parameter [<instr>]" for a code of none of these kinds.
    void LoadByPartInstr(ITblFactory* factory, ITblFactory* factoryEx1, const std::string& part,
                         const std::string& instr);

    // One side of one Isin's order book in price order
    // (IDXOrder_IsinDirPrice_asc_ID ascending, IDXOrder_IsinDirPrice_desc_ID
    // descending), all prices: orders the exclusion rule rejects
    // are skipped, and loading stops after the order with which the running
    // quantity exceeds `limit`. With excludeWithBroker set, every order with
    // a ContraBroker is excluded; otherwise every order whose first four
    // bytes of Client and of ContraBroker differ from those of client and
    // broker.
    void LoadBookSide(ITblFactory* factory, int32_t isin, uint8_t direction, bool descending, uint32_t limit,
                      bool excludeWithBroker, const std::string& client, const std::string& broker);

    // Index of the first order with that OrdNum, or kNotFound.
    uint64_t FindByOrdNum(int64_t ordNum) const;

    // Hooks of the filtered loading.
    bool IsLimitReached(const SOrderStruct& record) override;
    bool IsExcluded(const SOrderStruct& record) override;

private:
    void LoadIdRange(ITblFactory* factory, uint32_t index, bool byFirm, int64_t id);

    uint32_t m_totalQuantity = 0;
    uint32_t m_limit = 0;
    uint8_t m_excludeWithBroker = 0;
    std::string m_broker;
    std::string m_client;
};
