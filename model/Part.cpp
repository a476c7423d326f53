/*
 * Finds one participant by replID, by Code, or by Firm and Code, and loads participant lists by
 * FirmID, by firm, or by firm and code. Find methods write the lookup fields into the object's own
 * record and call Get on the matching index. List methods build a key for LoadKey or low and high
 * records for LoadRange.
 */
#include "model/Part.h"

bool CPart::FindByID(int64_t id)
{
    m_rec.replID = id;
    return Get(IDXPart_ID_U);
}

bool CPart::FindByCode(const std::string& code)
{
    SetTextField(m_rec.Code, code);
    return Get(IDXPart_Code);
}

bool CPart::FindByFirmCode(const std::string& firm, const std::string& code)
{
    SetTextField(m_rec.Firm, firm);
    SetTextField(m_rec.Code, code);
    return Get(IDXPart_FirmCode);
}

void CPartList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CPartList::LoadByFirmID(ITblFactory* factory, int64_t firmId)
{
    SPartStruct key;
    key.FirmID = firmId;
    LoadKey(factory, IDXPart_FirmID, key);
}

void CPartList::LoadByFirm(ITblFactory* factory, const std::string& firm)
{
    // Code runs from MinKeyString to MaxKeyString7 under the same Firm, so the range covers every
    // Code the firm has.
    SPartStruct low;
    SPartStruct high;
    SetTextField(low.Firm, firm);
    SetTextField(low.Code, MinKeyString);
    SetTextField(high.Firm, firm);
    SetTextField(high.Code, MaxKeyString7);
    LoadRange(factory, IDXPart_FirmCode, low, high);
}

void CPartList::LoadByFirmCode(ITblFactory* factory, const std::string& firm, const std::string& code)
{
    SPartStruct key;
    SetTextField(key.Firm, firm);
    SetTextField(key.Code, code);
    LoadKey(factory, IDXPart_FirmCode, key);
}
