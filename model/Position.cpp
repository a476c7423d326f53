/*
 * Implements CPosition and CPositionList. The constructor clears the key fields, and the price
 * getters turn stored decimals into doubles, with a one-entry cache for WAPrice. Each loader fills
 * only the key columns of a record and loads the rows that match on one index. FindIndex does a
 * linear search over the loaded items, and Sort orders them by ClientID.
 */
#include "model/Position.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/BCD.h"

CPosition::CPosition(ITblFactory* factory) : CPositionBase(factory)
{
    SetClientID(0);
    SetCode(std::string());
    SetInstr(std::string());
}

double CPosition::GetWAPrice()
{
    const void* bytes = std::addressof(m_rec.WAPrice);
    // The cache is keyed on the raw bytes of WAPrice. Any change to the record's decimal, such as
    // a reload or an assignment, misses the cache and is converted again.
    if (m_waPriceKnown && std::memcmp(m_waPriceBytes, bytes, sizeof(m_waPriceBytes)) == 0)
        return m_waPrice;
    // The flag is cleared before converting, so if BCDToDouble throws, the cache stays marked
    // unknown.
    m_waPriceKnown = false;
    m_waPrice = BCDToDouble(m_rec.WAPrice);
    std::memcpy(m_waPriceBytes, bytes, sizeof(m_waPriceBytes));
    m_waPriceKnown = true;
    return m_waPrice;
}

double CPosition::GetLastClosePrice() const
{
    return BCDToDouble(m_rec.LastClosePrice);
}

void CPositionList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CPositionList::LoadByInstr(ITblFactory* factory, const std::string& instr)
{
    SPositionStruct key;
    SetTextField(key.Instr, instr);
    LoadKey(factory, IDXPosition_Instr, key);
}

void CPositionList::LoadByClientInstr(ITblFactory* factory, const std::string& instr, int64_t clientId)
{
    SPositionStruct key;
    SetTextField(key.Instr, instr);
    key.ClientID = clientId;
    LoadKey(factory, IDXPosition_ClientID_Instr, key);
}

void CPositionList::LoadByFIDClient(ITblFactory* factory, int64_t fid, int64_t clientId)
{
    SPositionStruct key;
    key.FID = fid;
    key.ClientID = clientId;
    LoadKey(factory, IDXPosition_ClientID_FirmID, key);
}

void CPositionList::LoadByClient(ITblFactory* factory, int64_t clientId)
{
    SPositionStruct key;
    key.ClientID = clientId;
    LoadKey(factory, IDXPosition_ClientID, key);
}

void CPositionList::LoadByClientBCSpot(ITblFactory* factory, int64_t clientId, int64_t bcid)
{
    SPositionStruct key;
    key.ClientID = clientId;
    key.BCID = bcid;
    // Spot is fixed at 3 in this loader and the other three spot loaders; the caller cannot choose
    // it.
    key.Spot = 3;
    LoadKey(factory, IDXPosition_ClientID_BCID_Spot, key);
}

void CPositionList::LoadByFirmBCSpot(ITblFactory* factory, int64_t firmId, int64_t bcid)
{
    SPositionStruct key;
    key.FirmID = firmId;
    key.BCID = bcid;
    key.Spot = 3;
    LoadKey(factory, IDXPosition_FirmID_BCID_Spot, key);
}

void CPositionList::LoadByClientSpot(ITblFactory* factory, int64_t clientId)
{
    SPositionStruct key;
    key.ClientID = clientId;
    key.Spot = 3;
    LoadKey(factory, IDXPosition_ClientID_Spot, key);
}

void CPositionList::LoadByFirmSpot(ITblFactory* factory, int64_t firmId)
{
    SPositionStruct key;
    key.FirmID = firmId;
    key.Spot = 3;
    LoadKey(factory, IDXPosition_FirmID_Spot, key);
}

uint64_t CPositionList::FindIndex(const CPosition& probe) const
{
    const int64_t clientId = probe.GetClientID();
    std::string instr;
    bool haveInstr = false;
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        if (m_items[i].GetClientID() != clientId)
            continue;
        // The probe's Instr is copied only once, at the first ClientID match, so a scan that finds
        // no row for the client never builds the string.
        if (!haveInstr)
        {
            instr = probe.GetInstr();
            haveInstr = true;
        }
        if (m_items[i].GetInstr() == instr)
            return i;
    }
    return kNotFound;
}

uint64_t CPositionList::FindIndexByClientInstr(ITblFactory* factory, int64_t clientId, const std::string& instr) const
{
    CPosition probe(factory);
    probe.SetClientID(clientId);
    probe.SetInstr(instr);
    return FindIndex(probe);
}

bool CPositionList::ClientIDGreater(const CPosition& a, const CPosition& b)
{
    return a.GetClientID() > b.GetClientID();
}

void CPositionList::Sort()
{
    // std::sort is not stable, so positions with equal ClientIDs end up in unspecified order. For
    // example, ClientIDs 5, -2, 9 become 9, 5, -2.
    std::sort(m_items.begin(), m_items.end(), &CPositionList::ClientIDGreater);
}
