// Participant GO rows (table PartGO of scheme "tq4db"): the GO of one participant
// for one GO code (an instrument code, or the code of a group of base
// contracts margined together) with the four order reserves. CPartGO is the
// stored receiver of the GO engine's results (IGO): the engine puts values
// into the record, the caller writes the row back.
#pragma once

#include <cstdint>
#include <string>

#include "model/Entity.h"
#include "model/ObjectList.h"
#include "model/interfaces/IGO.h"

class CInstrument;

class CPartGOBase : public CEntity<SPartGOStruct, TBL_PARTGO>
{
public:
    using CEntity::CEntity;

    int64_t GetPartID() const { return m_rec.PartID; }
    void SetPartID(int64_t id) { m_rec.PartID = id; }
    std::string GetInstr() const { return GetTextField(m_rec.Instr); }
    void SetInstr(const std::string& instr) { SetTextField(m_rec.Instr, instr); }
    double GetRezervOrdPrem() const { return m_rec.RezervOrdPrem; }
    double GetRezervOrdPremUSD() const { return m_rec.RezervOrdPremUSD; }
    double GetRezervOrdVM() const { return m_rec.RezervOrdVM; }
    double GetRezervOrdVMUSD() const { return m_rec.RezervOrdVMUSD; }
};

// The interface comes first: the engine calls it without an adjusting thunk.
class CPartGO : public IGO, public CPartGOBase
{
public:
    using CPartGOBase::CPartGOBase;
    CPartGO(const CPartGO& other) : IGO(), CPartGOBase(other) {}
    CPartGO& operator=(const CPartGO& other)
    {
        CPartGOBase::operator=(other);
        return *this;
    }
    ~CPartGO() override {}

    // PartID = partId and Instr = code (25 characters), IDXPartGO_PartIDInstr.
    bool FindByPartInstr(int64_t partId, const std::string& code);

    // Finds the GO row of the participant for the view's GO code, or
    // prepares and inserts it. A member of a model class that needs the
    // instrument view, so it is declared in model/ and defined together with
    // the others like it in calc/ (calc/CalcTargets.cpp).
    void Init(int64_t partId, CInstrument* view);

    virtual double GetGO() const { return m_rec.GO; }

    // IGO: each value goes into the record only.
    void PutGO(double v) override { m_rec.GO = v; }
    void PutRezervOrdPrem(double v) override { m_rec.RezervOrdPrem = v; }
    void PutRezervOrdPremUSD(double v) override { m_rec.RezervOrdPremUSD = v; }
    void PutRezervOrdVM(double v) override { m_rec.RezervOrdVM = v; }
    void PutRezervOrdVMUSD(double v) override { m_rec.RezervOrdVMUSD = v; }
};

class CPartGOList : public CObjectList<CPartGO>
{
public:
    void LoadAll(ITblFactory* factory);
    // The participant's rows in Instr order: IDXPartGO_PartIDInstr from {partId, ""} to
    // {partId, 25 bytes 0xFF}.
    void LoadByPartID(ITblFactory* factory, int64_t partId);
    // Instr = instr (25 characters), IDXPartGO_Instr.
    void LoadByInstr(ITblFactory* factory, const std::string& instr);

    // Deletes every row whose Instr is instr (25 characters); loads nothing.
    static void DeleteByInstr(ITblFactory* factory, const std::string& instr);
};
