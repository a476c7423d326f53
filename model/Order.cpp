#include "model/Order.h"

#include <cstring>
#include <limits>

#include "base/BCD.h"

namespace
{

// Reads the OrdNum of the first record delivered and stops.
uint32_t FirstOrdNum(void* /*platformArgument*/, const void* record, void* context)
{
    std::memcpy(context, static_cast<const unsigned char*>(record) + offsetof(SOrderStruct, OrdNum), sizeof(int64_t));
    return tq4tbl::kTblEnumStop;
}

constexpr int64_t kMinId = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxId = std::numeric_limits<int64_t>::max();

} // namespace

int64_t COrder::GetMaxOrdNum(ITblFactory* factory)
{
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
    LoadIdRange(factory, IDXOrder_ClientIDFID, false, client);
}

void COrderList::LoadByFirm(ITblFactory* factory, int64_t firm)
{
    LoadIdRange(factory, IDXOrder_FirmIDFID, true, firm);
}

void COrderList::LoadBookSide(ITblFactory* factory, int32_t isin, uint8_t direction, bool descending, uint32_t limit,
                              bool excludeWithBroker, const std::string& client, const std::string& broker)
{
    m_totalQuantity = 0;
    m_limit = limit;
    m_excludeWithBroker = excludeWithBroker ? 1 : 0;
    m_client = client;
    m_broker = broker;
    SOrderStruct low;
    SOrderStruct high;
    low.Isin = isin;
    low.Direction = direction;
    Q9BCDIISetMin(&low.Price);
    low.OrdNum = kMinId;
    high.Isin = isin;
    high.Direction = direction;
    Q9BCDIISetMax(&high.Price);
    high.OrdNum = kMaxId;
    LoadRangeFiltered(factory, descending ? IDXOrder_IsinDirPrice_desc_ID : IDXOrder_IsinDirPrice_asc_ID, low, high);
}

uint64_t COrderList::FindByOrdNum(int64_t ordNum) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].GetOrdNum() == ordNum)
            return i;
    return kNotFound;
}

bool COrderList::IsLimitReached(const SOrderStruct& record)
{
    m_totalQuantity += static_cast<uint32_t>(record.Quantity);
    return m_totalQuantity > m_limit;
}

namespace
{
// The first four bytes of a text field equal those of a text (compared up to
// four bytes, both taken as zero-padded).
bool SameFirstFour(const char* field, size_t fieldSize, const std::string& text)
{
    char a[4] = {};
    char b[4] = {};
    std::memcpy(a, field, fieldSize < 4 ? fieldSize : 4);
    std::memcpy(b, text.data(), text.size() < 4 ? text.size() : 4);
    return std::memcmp(a, b, 4) == 0;
}
} // namespace

bool COrderList::IsExcluded(const SOrderStruct& record)
{
    if (m_excludeWithBroker)
        return record.ContraBroker[0] != 0;
    const bool same = SameFirstFour(record.Client, sizeof(record.Client), m_client) &&
                      SameFirstFour(record.ContraBroker, sizeof(record.ContraBroker), m_broker);
    return !same;
}
