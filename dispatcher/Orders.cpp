// Orders and the pending money calc-orders.
//
// An order is stored in table Order of "tq4db_ex1". Placing, changing and
// withdrawing one also
//   - moves the client's position in the instrument: the quantities in open
//     buy and sell orders (BuyingOrdNum, SellingOrdNum) and, for system buy
//     orders of a main spot futures, the money volume BuySysVolRur;
//   - turns the change of the order's quantity into a delta at the order's
//     price level (client, Isin, direction, price, status) and merges it into
//     m_pendingMoneyCalcOrders. Table MoneyCalcOrder itself only gets a row
//     of quantity 0 where a level has none yet; the deltas reach its
//     quantities through Commit, the recalculations (CalcBC, FastCalcBCAll)
//     or the client's GO calculation.
//
// A change or withdrawal books everything on the stored order: its client's
// position in its instrument, with its direction, price and system flag, the
// ones its placement was booked with; only the quantity can change, and the
// caller's record needs no more than the order's number (or replID), the new
// quantity and an instrument code that exists; a client or firm it gives
// besides must be the stored order's. A placement or change to a
// quantity below 0 is refused before anything is written. Quantities are
// signed 32-bit: sums are taken in 64 bits and a result outside 32 bits is
// refused.
//
// ApplyPendingMoneyCalcOrders brings the pending deltas to table
// MoneyCalcOrder: Commit calls it before it commits the tables, the
// recalculations before they read the table.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/BCD.h"
#include "base/Except.h"
#include "base/Log.h"
#include "calc/Instrument.h"
#include "dispatcher/GoDisp.h"
#include "dispatcher/PartNaming.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{

// The value as a 32-bit quantity; outside that range a clear error.
int32_t Quantity32(int64_t value, const char* operation, const char* what)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw tq4base::CQ9Error(0u, "COleGoDisp::%s: %s %" PRId64 " is out of range.", operation, what, value);
    return static_cast<int32_t>(value);
}

// A counter kept as uint32_t that holds a signed 32-bit quantity.
int64_t Signed(uint32_t counter)
{
    return static_cast<int32_t>(counter);
}

// The system buy volume of an order, when it applies (a system order in a
// futures whose Spot is 3): round2(Price * MinStepPrice / MinStep) *
// Quantity in decimal arithmetic. A failing step (a MinStep of 0) throws by
// the decimal status rule, whatever the direction of the order.
bool SystemBuyVolume(CInstrument& instrument, int8_t isSystem, const Q9BCDII& price, int32_t quantity, Q9BCDII& amount)
{
    CFutures& futures = instrument.GetFutures();
    if (futures.GetSpot() != 3 || isSystem == 0)
        return false;
    Q9BCDII perLot = BCDDiv(BCDMul(BCDConvert26_5(price), BCDFromDouble(futures.GetMinStepPrice())),
                            BCDFromDouble(futures.GetMinStep()));
    amount = BCDMulInt(BCDRound(perLot, 2), quantity);
    return true;
}

// Adds `quantity` to the position's buy or sell counter.
void AddOrderQuantity(SPositionStruct& position, uint8_t direction, int64_t quantity, const char* operation)
{
    if (direction == 1)
        position.BuyingOrdNum = Quantity32(position.BuyingOrdNum + quantity, operation, "BuyingOrdNum");
    else
        position.SellingOrdNum = Quantity32(position.SellingOrdNum + quantity, operation, "SellingOrdNum");
}

// Reads the stored money calc-order of the level (ClientID, Direction,
// Isin, Price, Status) of an order or of a pending delta into the probe.
template <class Level>
bool FindLevel(const Level& order, CMoneyCalcOrder& probe)
{
    probe.SetClientID(order.GetClientID());
    probe.SetDirection(order.GetDirection());
    probe.SetIsin(order.GetIsin());
    probe.SetPrice(order.GetPrice());
    probe.SetStatus(order.GetStatus());
    return probe.Get(IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus);
}

// The order of the sorted pending list: ClientID, Isin, Direction, Price,
// Status, the key of a level in table MoneyCalcOrder. Deltas of one price
// and another status are deltas of another row: one element for both would
// carry the second one's change to the first one's row, or, with that row
// gone, to none, and the order would never be counted.
bool LevelLess(const CMoneyCalcOrder& a, const CMoneyCalcOrder& b)
{
    if (a.GetClientID() != b.GetClientID())
        return a.GetClientID() < b.GetClientID();
    if (a.GetIsin() != b.GetIsin())
        return a.GetIsin() < b.GetIsin();
    if (a.GetDirection() != b.GetDirection())
        return a.GetDirection() < b.GetDirection();
    const int price = Q9BCDIICmp(&a.GetPrice(), &b.GetPrice());
    if (price != 0)
        return price < 0;
    return a.GetStatus() < b.GetStatus();
}

// An order's quantity is a number of lots: a placement or a change to less
// than 0 is refused before anything is written (0 stays allowed).
void RefuseNegativeQuantity(int32_t quantity)
{
    if (quantity < 0)
        throw tq4base::CQ9Error(0u, "Quantity [%d] is negative.", static_cast<int>(quantity));
}

enum class OrderOperation
{
    Update,
    Delete
};

// Reads the stored order the record addresses: by OrdNum when it has one,
// else by replID. An order that is not stored ends the operation before
// anything is changed: the miss is logged and the storage's not-found error
// raised.
void FindStoredOrder(const SOrderStruct& given, COrder& stored, OrderOperation operation)
{
    if (given.OrdNum != 0)
    {
        stored.SetOrdNum(given.OrdNum);
        if (stored.Get(IDXOrder_OrdNum))
            return;
        if (operation == OrderOperation::Update)
            TQ4_LOG_ERROR("COleGoDisp::UpdateOrder: Could not found OrdNum[%" PRId64 "]", given.OrdNum);
        else
            TQ4_LOG_ERROR("COleGoDisp::DeleteOrder: Could not found OrdNum[%" PRId64 "]", given.OrdNum);
    }
    else if (given.replID != 0)
    {
        stored.SetReplID(given.replID);
        if (stored.Get(IDXOrder_ID_U))
            return;
        if (operation == OrderOperation::Update)
            TQ4_LOG_ERROR("COleGoDisp::UpdateOrder: Could not found replID[%" PRId64 "]", given.replID);
        else
            TQ4_LOG_ERROR("COleGoDisp::DeleteOrder: Could not found replID[%" PRId64 "]", given.replID);
    }
    throw tq4base::CQ9Error(tq4tbl::kTblNotFound);
}

// The order's number decides which client's order it is: a record that also
// gives a client or firm, by code or by record number, that is not the
// stored order's is refused before anything is changed (a record number
// names a row of the session that gave it). A code is the stored order's
// when it is its client's (firm's) code or the one the order was stored
// with. What is not given is not asked.
void RefuseOtherParticipant(ITblFactory* factory, const SOrderStruct& given, const SOrderStruct& stored,
                            OrderOperation operation)
{
    const char* name = operation == OrderOperation::Update ? "UpdateOrder" : "DeleteOrder";
    RefuseCodeOfAnother(factory, name, EPartRole::Part, stored.ClientID, GetTextField(given.Client),
                        GetTextField(stored.Client));
    RefuseNumberOfAnother(factory, name, EPartRole::Part, stored.ClientID, given.ClientID);
    RefuseCodeOfAnother(factory, name, EPartRole::Firm, stored.FirmID, GetTextField(given.Firm),
                        GetTextField(stored.Firm));
    RefuseNumberOfAnother(factory, name, EPartRole::Firm, stored.FirmID, given.FirmID);
}

// The view of the stored order's instrument, the one its placement was booked
// with. The caller's record must still name an instrument that exists (its
// load fails before anything is written); when it names another one, the
// stored order's is loaded in its place.
void LoadOrderInstrument(CInstrument& instrument, const SOrderStruct& given, const SOrderStruct& stored)
{
    const std::string givenCode = GetTextField(given.Instr);
    instrument.Load(givenCode);
    const std::string storedCode = GetTextField(stored.Instr);
    if (storedCode != givenCode)
        instrument.Load(storedCode);
}

// Reads the position of the stored order's client in its instrument.
bool FindOrderPosition(const SOrderStruct& stored, CPosition& position)
{
    position.SetClientID(stored.ClientID);
    position.SetInstr(GetTextField(stored.Instr));
    return position.Get(IDXPosition_ClientID_Instr);
}

} // namespace

void MergeMoneyCalcOrder(const CMoneyCalcOrder& delta, CMoneyCalcOrderList& list)
{
    if (list.GetCount() == 0)
    {
        list.Add(delta);
        return;
    }
    std::vector<CMoneyCalcOrder>& items = list.Items();
    const auto first = std::lower_bound(items.begin(), items.end(), delta, LevelLess);
    const auto last = std::upper_bound(first, items.end(), delta, LevelLess);
    if (first == last)
    {
        list.InsertAt(static_cast<size_t>(first - items.begin()), delta);
        return;
    }

    // The first element of the level takes the delta's net change; its
    // quantity after never goes below 0, the shortfall moving into its
    // quantity before, so the net change stays exact.
    CMoneyCalcOrder& element = *first;
    int64_t after = int64_t(delta.GetQuantity()) - Signed(delta.m_prevQuantity) + element.GetQuantity();
    int64_t before = Signed(element.m_prevQuantity);
    if (after < 0)
    {
        before -= after;
        after = 0;
    }
    element.SetQuantity(Quantity32(after, "MergeMoneyCalcOrder", "quantity"));
    element.m_prevQuantity = static_cast<uint32_t>(Quantity32(before, "MergeMoneyCalcOrder", "previous quantity"));
}

void COleGoDisp::InsertOrder(SOrderStruct& order)
{
    RefuseNegativeQuantity(order.Quantity);
    const std::string client = GetTextField(order.Client);
    CPart part(&m_factory);
    if (!part.FindByCode(client) && !part.FindByFirmCode(GetTextField(order.Firm), client))
        throw tq4base::CQ9Error(0u, "Part [%s] is absent.", Q9PrintableText(client).c_str());

    CInstrument instrument(&m_factory);
    instrument.Load(GetTextField(order.Instr));
    const std::string instr = *instrument.GetCode();

    // The client's position in the instrument; a missing one is made empty
    // first.
    CPosition position(&m_factory);
    position.SetClientID(part.GetReplID());
    position.SetInstr(instr);
    if (!position.Get(IDXPosition_ClientID_Instr))
    {
        SPositionStruct empty;
        SetTextField(empty.Code, part.GetCodeString());
        SetTextField(empty.Instr, instr);
        InsertPosition(empty);
        position.Get(IDXPosition_ClientID_Instr);
    }

    SPositionStruct& p = position.GetRecord();
    AddOrderQuantity(p, order.Direction, order.Quantity, "InsertOrder");
    Q9BCDII amount;
    if (SystemBuyVolume(instrument, order.Is_system, order.Price, order.Quantity, amount) && order.Direction == 1)
        BCDAssign(p.BuySysVolRur, BCDAdd(p.BuySysVolRur, amount));
    position.Update(IDXPosition_ID_U);

    COrder stored(&m_factoryEx1, order);
    SOrderStruct& o = stored.GetRecord();
    if (o.OrdNum != 0)
    {
        if (o.OrdNum > m_lastOrderNum)
            m_lastOrderNum = o.OrdNum;
    }
    else
    {
        if (m_lastOrderNum >= std::numeric_limits<int64_t>::max() - 1)
            throw tq4base::CQ9Error(0u, "COleGoDisp::InsertOrder: order number %" PRId64 " is out of range.",
                                    m_lastOrderNum);
        ++m_lastOrderNum;
        const int64_t maxId = tq4tbl::CQ9TblTable<SOrderStruct>(m_factoryEx1.GetTable(TBL_EX1_ORDER)).GetMaxReplID();
        o.OrdNum = m_lastOrderNum > maxId ? m_lastOrderNum + 1 : maxId;
        m_lastOrderNum = o.OrdNum;
    }
    o.Isin = instrument.GetIsin();
    o.ClientID = part.GetReplID();
    SetTextField(o.Firm, part.GetFirmString());
    o.FirmID = part.GetFirmID();
    o.FID = instrument.GetFutures().GetReplID();
    stored.Insert();

    CMoneyCalcOrder level(&m_factory);
    CMoneyCalcOrder delta(&m_factory);
    if (FindLevel(stored, level))
    {
        delta = level;
        delta.SetQuantity(Quantity32(int64_t(level.GetQuantity()) + o.Quantity, "InsertOrder", "quantity"));
        delta.m_prevQuantity = static_cast<uint32_t>(level.GetQuantity());
    }
    else
    {
        // A new level: its row starts at 0 and takes the order's identity.
        CMoneyCalcOrder row(&m_factory, stored);
        row.SetQuantity(0);
        row.m_prevQuantity = 0;
        row.Insert();
        delta = row;
        delta.SetQuantity(o.Quantity);
    }
    MergeMoneyCalcOrder(delta, m_pendingMoneyCalcOrders);

    order = o;
}

void COleGoDisp::UpdateOrder(const SOrderStruct& order)
{
    RefuseNegativeQuantity(order.Quantity);
    COrder stored(&m_factoryEx1);
    FindStoredOrder(order, stored, OrderOperation::Update);
    RefuseOtherParticipant(&m_factory, order, stored.GetRecord(), OrderOperation::Update);

    CInstrument instrument(&m_factory);
    LoadOrderInstrument(instrument, order, stored.GetRecord());

    const int32_t previous = stored.GetQuantity();
    const uint8_t direction = stored.GetDirection();
    const int8_t isSystem = stored.GetRecord().Is_system;

    // The caller's ClientID may be 0 (a host's fresh order object), and any
    // other is the stored order's: the counters moved are those the
    // placement moved. No position: nothing of it changes.
    CPosition position(&m_factory);
    if (FindOrderPosition(stored.GetRecord(), position))
    {
        SPositionStruct& p = position.GetRecord();
        AddOrderQuantity(p, direction, int64_t(order.Quantity) - previous, "UpdateOrder");
        Q9BCDII oldAmount;
        Q9BCDII newAmount;
        if (SystemBuyVolume(instrument, isSystem, stored.GetPrice(), previous, oldAmount) && direction == 1)
        {
            SystemBuyVolume(instrument, isSystem, stored.GetPrice(), order.Quantity, newAmount);
            BCDAssign(p.BuySysVolRur, BCDAdd(BCDSub(p.BuySysVolRur, oldAmount), newAmount));
        }
        position.Update(IDXPosition_ID_U);
    }

    stored.SetQuantity(order.Quantity);
    stored.Update(IDXOrder_ID_U);

    CMoneyCalcOrder level(&m_factory);
    CMoneyCalcOrder delta(&m_factory);
    if (FindLevel(stored, level))
    {
        delta = level;
        delta.SetQuantity(
            Quantity32(int64_t(level.GetQuantity()) - previous + order.Quantity, "UpdateOrder", "quantity"));
        delta.m_prevQuantity = static_cast<uint32_t>(level.GetQuantity());
    }
    else
    {
        CMoneyCalcOrder row(&m_factory, stored);
        row.SetQuantity(0);
        row.m_prevQuantity = 0;
        row.Insert();
        delta = row;
        delta.SetQuantity(Quantity32(int64_t(order.Quantity) - previous, "UpdateOrder", "quantity"));
    }
    MergeMoneyCalcOrder(delta, m_pendingMoneyCalcOrders);
}

void COleGoDisp::DeleteOrder(const SOrderStruct& order)
{
    COrder stored(&m_factoryEx1);
    FindStoredOrder(order, stored, OrderOperation::Delete);
    RefuseOtherParticipant(&m_factory, order, stored.GetRecord(), OrderOperation::Delete);

    CInstrument instrument(&m_factory);
    LoadOrderInstrument(instrument, order, stored.GetRecord());

    const SOrderStruct& s = stored.GetRecord();
    CPosition position(&m_factory);
    if (!FindOrderPosition(s, position))
        TQ4_LOG_ERROR("COleGoDisp::DeleteOrder: Order [%" PRId64 "] without a position!", s.replID);
    else
    {
        SPositionStruct& p = position.GetRecord();
        AddOrderQuantity(p, s.Direction, -int64_t(s.Quantity), "DeleteOrder");
        Q9BCDII amount;
        if (SystemBuyVolume(instrument, s.Is_system, s.Price, s.Quantity, amount) && s.Direction == 1)
            BCDAssign(p.BuySysVolRur, BCDSub(p.BuySysVolRur, amount));
        position.Update(IDXPosition_ID_U);
    }

    stored.Delete(IDXOrder_ID_U);

    // No row is made for a level that has none: the delta is then 0.
    CMoneyCalcOrder level(&m_factory);
    CMoneyCalcOrder delta(&m_factory, stored);
    delta.m_prevQuantity = 0;
    if (FindLevel(stored, level))
    {
        delta = level;
        delta.SetQuantity(Quantity32(int64_t(level.GetQuantity()) - s.Quantity, "DeleteOrder", "quantity"));
        delta.m_prevQuantity = static_cast<uint32_t>(level.GetQuantity());
    }
    else
        delta.SetQuantity(0);
    MergeMoneyCalcOrder(delta, m_pendingMoneyCalcOrders);
}

void COleGoDisp::ApplyPendingMoneyCalcOrders(const char* operation)
{
    // Every new quantity is found and checked before any row is written: a
    // delta refused halfway would leave the rows before it applied and the
    // list kept, and with no transaction open to take them back, the next
    // apply would add those deltas a second time.
    struct SApplied
    {
        CMoneyCalcOrder row;
        int32_t quantity;
    };
    std::vector<SApplied> applied;
    applied.reserve(m_pendingMoneyCalcOrders.GetCount());
    for (const CMoneyCalcOrder& delta : m_pendingMoneyCalcOrders)
    {
        CMoneyCalcOrder probe(&m_factory);
        if (!FindLevel(delta, probe))
            continue;

        // Quantities are signed 32-bit; the sum is taken in 64 bits so that
        // a result outside that range is refused instead of wrapping.
        const int64_t quantity = int64_t(probe.GetQuantity()) + int64_t(delta.GetQuantity()) -
                                 int64_t(static_cast<int32_t>(delta.m_prevQuantity));
        if (quantity < INT32_MIN || quantity > INT32_MAX)
            throw tq4base::CQ9Error(
                0u, "COleGoDisp::%s: quantity %" PRId64 " of money calc-order [%" PRId64 "] is out of range.",
                operation, quantity, probe.GetReplID());
        applied.push_back(SApplied{probe, static_cast<int32_t>(quantity)});
    }
    for (SApplied& a : applied)
    {
        if (a.quantity == 0)
            a.row.Delete(IDXMoneyCalcOrder_ID_U);
        else
        {
            a.row.SetQuantity(a.quantity);
            a.row.Update(IDXMoneyCalcOrder_ID_U);
        }
    }
    m_pendingMoneyCalcOrders.Clear();
}
