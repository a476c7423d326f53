#include "model/Part.h"

bool CPart::FindByID(int64_t id)
{
    m_rec.replID = id;
    return Get(0);
}

bool CPart::FindByCode(const std::string& code)
{
    SetTextField(m_rec.Code, code);
    return Get(2);
}

bool CPart::FindByFirmCode(const std::string& firm, const std::string& code)
{
    SetTextField(m_rec.Firm, firm);
    SetTextField(m_rec.Code, code);
    return Get(4);
}

void CPartList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CPartList::LoadByFirmID(ITblFactory* factory, int64_t firmId)
{
    SPartStruct key;
    key.FirmID = firmId;
    LoadKey(factory, 3, key);
}

void CPartList::LoadByFirm(ITblFactory* factory, const std::string& firm)
{
    SPartStruct low;
    SPartStruct high;
    SetTextField(low.Firm, firm);
    SetTextField(low.Code, MinKeyString);
    SetTextField(high.Firm, firm);
    SetTextField(high.Code, MaxKeyString7);
    LoadRange(factory, 4, low, high);
}

void CPartList::LoadByFirmCode(ITblFactory* factory, const std::string& firm, const std::string& code)
{
    SPartStruct key;
    SetTextField(key.Firm, firm);
    SetTextField(key.Code, code);
    LoadKey(factory, 4, key);
}
