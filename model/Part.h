// Participants (table Part of scheme "tq4db"): firms and the clients of
// firms, with their money accounts. A participant is addressed by replID
// (IDXPart_ID_U), by Code alone (unique, IDXPart_Code) or by Firm and Code
// together (IDXPart_FirmCode); both codes are 7 characters.
//
// The shared code accessor of the records, the free GetCodeString(record),
// gives a participant's Firm; CPartBase::GetCodeString gives its Code.
#pragma once

#include <cstdint>
#include <string>

#include "model/Entity.h"
#include "model/ObjectList.h"

class CPartBase : public CEntity<SPartStruct, TBL_PART>
{
public:
    using CEntity::CEntity;

    // The participant's Code.
    std::string GetCodeString() const { return GetTextField(m_rec.Code); }
    // The participant's Firm.
    std::string GetFirmString() const { return GetTextField(m_rec.Firm); }
    void SetCode(const std::string& code) { SetTextField(m_rec.Code, code); }
    void SetFirm(const std::string& firm) { SetTextField(m_rec.Firm, firm); }
    int64_t GetFirmID() const { return m_rec.FirmID; }
    void SetFirmID(int64_t id) { m_rec.FirmID = id; }
    uint8_t GetNoFutDiscount() const { return m_rec.No_FutDiscount; }
    void SetNoFutDiscount(uint8_t v) { m_rec.No_FutDiscount = v; }
};

class CPart : public CPartBase
{
public:
    using CPartBase::CPartBase;

    // replID = id, IDXPart_ID_U.
    bool FindByID(int64_t id);
    // Code = code (7 characters), IDXPart_Code.
    bool FindByCode(const std::string& code);
    // Firm = firm and Code = code (7 characters each), IDXPart_FirmCode.
    bool FindByFirmCode(const std::string& firm, const std::string& code);
};

class CPartList : public CObjectList<CPart>
{
public:
    void LoadAll(ITblFactory* factory);
    // FirmID = firmId, IDXPart_FirmID.
    void LoadByFirmID(ITblFactory* factory, int64_t firmId);
    // Every participant of the firm (7 characters), in Code order,
    // IDXPart_FirmCode.
    void LoadByFirm(ITblFactory* factory, const std::string& firm);
    // Firm and Code (7 characters each), IDXPart_FirmCode: at most one.
    void LoadByFirmCode(ITblFactory* factory, const std::string& firm, const std::string& code);
};
