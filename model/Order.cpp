/*
 * Copies one leg of a two-leg order into an order record, finds the largest stored OrdNum, and
 * loads order lists from the order table through its indexes. Point loads fill only the key fields
 * of one index and call LoadKey. Whole-client or whole-firm loads and book sides call LoadRange or
 * LoadRangeFiltered with low and high records. LoadByPartInstr first resolves the participant and
 * the kind of instrument code, then picks one of those loads. LoadBookSide stores the limit, the
 * running total and the exclusion settings before loading, because the filtered load reads them
 * through IsLimitReached and IsExcluded.
 */
#include "model/Order.h"

#include <cstring>
#include <limits>

#include "base/BCD.h"
#include "base/Log.h"
#include "model/Instruments.h"
#include "model/Part.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{

// Reads the OrdNum of the first record delivered and stops.
uint32_t FirstOrdNum(void* /*platformArgument*/, const void* record, void* context)
{
    // Copies eight bytes from the record's OrdNum offset into context, which GetMaxOrdNum points
    // at its int64_t result; memcpy reads the field without depending on the raw record's
    // alignment.
    std::memcpy(context, static_cast<const unsigned char*>(record) + offsetof(SOrderStruct, OrdNum), sizeof(int64_t));
    // Stopping after the first record means a descending walk reads only the largest OrdNum.
    return tq4tbl::kTblEnumStop;
}

// The smallest and largest int64_t serve as the open ends of a range's last key field, so the
// range spans every value of that field.
constexpr int64_t kMinId = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxId = std::numeric_limits<int64_t>::max();

} // namespace

// Fields are copied one by one between the two record layouts. Text goes through GetTextField and
// SetTextField rather than a byte copy, so each value is fitted to the order record's own field.
COrder::COrder(ITblFactory* factory, const CREPOOrder& repo, bool direct) : COrderBase(factory)
{
    const SREPOOrderStruct& r = repo.GetRecord();
    SOrderStruct& o = m_rec;
    o.replID = r.replID;
    o.replRev = r.replRev;
    o.replAct = r.replAct;
    o.OrdNum = r.OrdNum;
    SetTextField(o.Firm, GetTextField(r.Firm));
    o.FirmID = r.FirmID;
    SetTextField(o.Client, GetTextField(r.Client));
    SetTextField(o.ClientMevoCode, GetTextField(r.ClientMevoCode));
    o.ClientID = r.ClientID;
    SetTextField(o.Inn, GetTextField(r.Inn));
    o.BCID = r.BCID;
    o.FID = r.FID;
    o.Quantity = r.Quantity;
    o.Type = r.Type;
    o.Is_system = r.Is_system;
    SetTextField(o.Login, GetTextField(r.Login));
    o.IsGate = r.IsGate;
    SetTextField(o.Comment, GetTextField(r.Comment));
    o.IsHedge = r.IsHedge;
    SetTextField(o.ContraBroker, GetTextField(r.ContraBroker));
    SetTextField(o.ContraMevoCode, GetTextField(r.ContraMevoCode));
    o.ExtId = r.ExtId;
    o.IsTrust = r.IsTrust;
    // Dates are copied as they stand (the assignment of CQ9DateTime checks
    // its fields; a leg carries what its two-leg order holds).
    std::memcpy(static_cast<void*>(&o.DateExp), &r.DateExp, sizeof o.DateExp);
    o.IsCheckLimit = r.IsCheckLimit;
    o.OrigId = r.OrigId;
    o.SessId = r.SessId;
    o.OptType = r.OptType;
    std::memcpy(static_cast<void*>(&o.OrderTime), &r.OrderTime, sizeof o.OrderTime);
    // The direct leg keeps the two-leg order's side, instrument, price and status unchanged.
    if (direct)
    {
        o.Direction = r.Direction;
        SetTextField(o.Instr, GetTextField(r.Instr));
        o.Isin = r.Isin;
        BCDAssign(o.Price, r.Price);
        o.Status = r.Status;
    }
    else
    {
        o.Direction = r.Direction == 1 ? 2 : 1;
        SetTextField(o.Instr, GetTextField(r.InstrBack));
        o.Isin = r.IsinBack;
        // The back leg's price is the sum, e.g. Price 100.50 with Swap 0.25 gives 100.75.
        BCDAssign(o.Price, BCDAdd(r.Price, r.Swap));
        // OR keeps every other status bit of the two-leg order.
        o.Status = r.Status | 0x4000u;
    }
    // Both legs take the two-leg order's previous quantity, so IsModified compares each leg's
    // Quantity with that one value.
    m_prevQuantity = repo.m_prevQuantity;
}

int64_t COrder::GetMaxOrdNum(ITblFactory* factory)
{
    // Remains 0 when the callback never runs, which happens when no record is delivered.
    int64_t result = 0;
    tq4tbl::detail::EnumRecs(ModelTableOf(factory, TBL_EX1_ORDER), IDXOrder_OrdNum, Q9TBL_ENUM_DESC, nullptr, nullptr,
                             &FirstOrdNum, &result);
    return result;
}

void COrderList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void COrderList::LoadByClientDirInstr(ITblFactory* factory, const std::string& instr, int64_t client, uint8_t direction)
{
    // Only the three fields of IDXOrder_ClientIDDirInstr are filled; LoadKey matches on that
    // index.
    SOrderStruct key;
    key.ClientID = client;
    key.Direction = direction;
    SetTextField(key.Instr, instr);
    LoadKey(factory, IDXOrder_ClientIDDirInstr, key);
}

void COrderList::LoadByClientFID(ITblFactory* factory, int64_t client, int64_t fid)
{
    SOrderStruct key;
    key.ClientID = client;
    key.FID = fid;
    LoadKey(factory, IDXOrder_ClientIDFID, key);
}

void COrderList::LoadByClientBCID(ITblFactory* factory, int64_t client, int64_t bcid)
{
    SOrderStruct key;
    key.ClientID = client;
    key.BCID = bcid;
    LoadKey(factory, IDXOrder_ClientIDBCID, key);
}

void COrderList::LoadByClientInstr(ITblFactory* factory, int64_t client, const std::string& instr)
{
    SOrderStruct key;
    key.ClientID = client;
    SetTextField(key.Instr, instr);
    LoadKey(factory, IDXOrder_ClientIDInstr, key);
}

void COrderList::LoadByFirmFID(ITblFactory* factory, int64_t firm, int64_t fid)
{
    SOrderStruct key;
    key.FirmID = firm;
    key.FID = fid;
    LoadKey(factory, IDXOrder_FirmIDFID, key);
}

void COrderList::LoadByFirmBCID(ITblFactory* factory, int64_t firm, int64_t bcid)
{
    SOrderStruct key;
    key.FirmID = firm;
    key.BCID = bcid;
    LoadKey(factory, IDXOrder_FirmIDBCID, key);
}

void COrderList::LoadByFirmInstr(ITblFactory* factory, int64_t firm, const std::string& instr)
{
    SOrderStruct key;
    key.FirmID = firm;
    SetTextField(key.Instr, instr);
    LoadKey(factory, IDXOrder_FirmIDInstr, key);
}

// Both bounds carry the same id and differ only in FID. On an index led by the id and then FID,
// the range therefore covers every FID of that one firm or client: client 42 gives {42, INT64_MIN}
// to {42, INT64_MAX}.
void COrderList::LoadIdRange(ITblFactory* factory, uint32_t index, bool byFirm, int64_t id)
{
    SOrderStruct low;
    SOrderStruct high;
    if (byFirm)
    {
        low.FirmID = id;
        high.FirmID = id;
    }
    else
    {
        low.ClientID = id;
        high.ClientID = id;
    }
    low.FID = kMinId;
    high.FID = kMaxId;
    LoadRange(factory, index, low, high);
}

void COrderList::LoadByClient(ITblFactory* factory, int64_t client)
{
    // A range over the ClientID+FID index with all FIDs, rather than a key lookup on ClientID
    // alone.
    LoadIdRange(factory, IDXOrder_ClientIDFID, false, client);
}

void COrderList::LoadByFirm(ITblFactory* factory, int64_t firm)
{
    LoadIdRange(factory, IDXOrder_FirmIDFID, true, firm);
}

void COrderList::LoadByPartInstr(ITblFactory* factory, ITblFactory* factoryEx1, const std::string& part,
                                 const std::string& instr)
{
    // The participant is looked up through factory; every order load below goes to factoryEx1.
    CPart p(factory);
    if (!p.FindByCode(part))
    {
        const std::string shown = Q9PrintableText(part);
        TQ4_LOG_ERROR("Part [%s] is absent.", shown.c_str());
        throw tq4base::CQ9Error(0, "Part [%s] is absent.", shown.c_str());
    }
    // A participant whose Firm and Code texts are equal is treated as a firm.
    const bool firm = GetTextField(p.GetRecord().Firm) == GetTextField(p.GetRecord().Code);
    // A firm is matched by its FirmID, a client by its own replID, against the orders' FirmID or
    // ClientID.
    const int64_t id = firm ? p.GetFirmID() : p.GetReplID();
    if (instr.empty())
    {
        firm ? LoadByFirm(factoryEx1, id) : LoadByClient(factoryEx1, id);
        return;
    }
    // Codes are tried as futures, then base contract, then option; the first kind that finds the
    // code decides the load.
    CFutures futures(factory);
    if (futures.FindByCode(instr))
    {
        // Futures orders match on FID equal to the futures' replID.
        firm ? LoadByFirmFID(factoryEx1, id, futures.GetReplID())
             : LoadByClientFID(factoryEx1, id, futures.GetReplID());
        return;
    }
    CBaseContract bc(factory);
    if (bc.FindByCode(instr))
    {
        firm ? LoadByFirmBCID(factoryEx1, id, bc.GetReplID()) : LoadByClientBCID(factoryEx1, id, bc.GetReplID());
        return;
    }
    COption option(factory);
    if (option.FindByCode(instr))
    {
        // Option orders match on the Instr text itself rather than on an id.
        firm ? LoadByFirmInstr(factoryEx1, id, instr) : LoadByClientInstr(factoryEx1, id, instr);
        return;
    }
    // Reached only when the code is not empty and matches none of the three kinds.
    const std::string shown = Q9PrintableText(instr);
    TQ4_LOG_ERROR("Invalid instr parameter [%s]", shown.c_str());
    throw tq4base::CQ9Error(0, "Invalid instr parameter [%s]", shown.c_str());
}

void COrderList::LoadBookSide(ITblFactory* factory, int32_t isin, uint8_t direction, bool descending, uint32_t limit,
                              bool excludeWithBroker, const std::string& client, const std::string& broker)
{
    // Reset on each call because IsLimitReached adds into m_totalQuantity; without it a second
    // load would start from the previous side's total.
    m_totalQuantity = 0;
    m_limit = limit;
    m_excludeWithBroker = excludeWithBroker ? 1 : 0;
    m_client = client;
    m_broker = broker;
    SOrderStruct low;
    SOrderStruct high;
    low.Isin = isin;
    low.Direction = direction;
    // Price and OrdNum run from their minimum to their maximum, so the range holds every order of
    // this Isin and Direction.
    Q9BCDIISetMin(&low.Price);
    low.OrdNum = kMinId;
    high.Isin = isin;
    high.Direction = direction;
    Q9BCDIISetMax(&high.Price);
    high.OrdNum = kMaxId;
    // The index alone sets the order of the walk.
    LoadRangeFiltered(factory, descending ? IDXOrder_IsinDirPrice_desc_ID : IDXOrder_IsinDirPrice_asc_ID, low, high);
}

uint64_t COrderList::FindByOrdNum(int64_t ordNum) const
{
    // Linear scan that returns the first match, so with duplicate OrdNums the lowest index wins.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].GetOrdNum() == ordNum)
            return i;
    return kNotFound;
}

bool COrderList::IsLimitReached(const SOrderStruct& record)
{
    // Example with limit 10 and quantities 4, 5, 3: totals 4, 9, 12, so only the third call
    // returns true. A negative Quantity becomes a large unsigned addend through the cast.
    m_totalQuantity += static_cast<uint32_t>(record.Quantity);
    return m_totalQuantity > m_limit;
}

namespace
{
// The first four bytes of a text field equal those of a text (compared up to
// four bytes, both taken as zero-padded).
bool SameFirstFour(const char* field, size_t fieldSize, const std::string& text)
{
    // Zeroed buffers pad shorter inputs, so text "AB" equals a field holding "AB" followed by
    // zeros.
    char a[4] = {};
    char b[4] = {};
    std::memcpy(a, field, fieldSize < 4 ? fieldSize : 4);
    std::memcpy(b, text.data(), text.size() < 4 ? text.size() : 4);
    return std::memcmp(a, b, 4) == 0;
}
} // namespace

bool COrderList::IsExcluded(const SOrderStruct& record)
{
    // With broker exclusion set, Client and ContraBroker are not compared at all; only an empty
    // ContraBroker (first byte 0) keeps the order.
    if (m_excludeWithBroker)
        return record.ContraBroker[0] != 0;
    // The order is kept only when both Client and ContraBroker match on their first four bytes.
    const bool same = SameFirstFour(record.Client, sizeof(record.Client), m_client) &&
                      SameFirstFour(record.ContraBroker, sizeof(record.ContraBroker), m_broker);
    return !same;
}
