/*
 * Finds a participant's GO row by participant and code, loads rows by participant or by code, and
 * deletes rows by code. Lookups fill the record's key fields and call Get; list loads and deletes
 * use keys or low and high bounds on the PartGO indexes.
 */
#include "model/PartGO.h"

#include <vector>

#include "model/RowDelete.h"

bool CPartGO::FindByPartInstr(int64_t partId, const std::string& code)
{
    m_rec.PartID = partId;
    SetTextField(m_rec.Instr, code);
    return Get(IDXPartGO_PartIDInstr);
}

void CPartGOList::LoadAll(ITblFactory* factory)
{
    LoadAllRecords(factory);
}

void CPartGOList::LoadByPartID(ITblFactory* factory, int64_t partId)
{
    SPartGOStruct low;
    SPartGOStruct high;
    low.PartID = partId;
    // Instr runs from MinKeyString to MaxKeyString25 under one PartID, covering every code of that
    // participant.
    SetTextField(low.Instr, MinKeyString);
    high.PartID = partId;
    SetTextField(high.Instr, MaxKeyString25);
    LoadRange(factory, IDXPartGO_PartIDInstr, low, high);
}

void CPartGOList::LoadByInstr(ITblFactory* factory, const std::string& instr)
{
    SPartGOStruct key;
    SetTextField(key.Instr, instr);
    LoadKey(factory, IDXPartGO_Instr, key);
}

void CPartGOList::DeleteByInstr(ITblFactory* factory, const std::string& instr)
{
    SPartGOStruct key;
    SetTextField(key.Instr, instr);
    // Equal low and high bounds make the range exactly the rows whose Instr is instr.
    DeleteRowsInRange<SPartGOStruct>(factory, TBL_PARTGO, IDXPartGO_Instr, key, key);
}
