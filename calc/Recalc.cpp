// Recalculation of the clients' point risks and GO rows. The stored points
// and GO rows are running totals of every client calculation; here the rows
// of the codes concerned are deleted and every client position is fed
// through the GO engine again, from no position to the stored one.

#include <cinttypes>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calc/CalcFail.h"
#include "calc/CalcGO.h"
#include "calc/CalcTargets.h"
#include "calc/Instrument.h"
#include "calc/PreCalc.h"
#include "model/Part.h"
#include "model/PartGO.h"

namespace
{
// What a recalculation keeps from one position to the next.
//
// The view: one object, loaded for each position; its option risks keep
// the storage of their rows from load to load. When the next position is in
// the same instrument and the last load had no effect (every option risk
// was found stored), the view as loaded stands for that load: nothing a
// recalculation writes (points, GO rows) is read by a view. A load that
// computed and stored a missing option risk (and filled the options report)
// runs again for the next position, as before, and finds them stored then.
// Views of other instruments are not kept: on a market of many instruments
// they would take more memory, and fresh memory costs more than a load.
//
// Point rows: each role of a position (curve k, instrument, spread, MCS and
// total stage) has its object, kept from position to position with the
// storage of its arrays' rows. When the next position wants the same row
// (owner, code and curve) in that role, and the object holds it exactly as
// the last position saved it, the object stands for Init's look-up (which
// would find that row and load it unchanged): no other object of the last
// position held the row, and the object holds no array rows beyond those
// stored. Otherwise the object starts as a new one and runs Init.
class CRecalcWorkspace
{
public:
    explicit CRecalcWorkspace(ITblFactory* factory)
        : m_factory(factory), m_view(factory), m_viewReusable(false), m_oldPos(factory), m_newPos(factory),
          m_instrumentStage(factory), m_spreadStage(factory), m_mcsStage(factory), m_totalStage(factory)
    {
    }

    // The view of the instrument `code`.
    CInstrument& View(const std::string& code)
    {
        if (m_viewReusable && code == m_viewCode)
            return m_view;
        m_viewReusable = false;
        m_view.Load(code);
        m_viewCode = code;
        m_viewReusable = !m_view.ComputedOptionRisks();
        return m_view;
    }

    // Runs one stored position of the client in the instrument `instr`
    // through the engine on the stored rows and saves them.
    void RecalcPosition(CPart& client, const std::string& instr);

private:
    // The object of one role and whether it holds its row as stored.
    struct SPointSlot
    {
        explicit SPointSlot(ITblFactory* factory) : point(factory) {}
        CPartRisk point;
        bool stored = false;
    };

    // The row (owner, the code of the kind, curve) into the slot: kept when
    // the slot held it as stored, else found or prepared by Init.
    void Target(SPointSlot& slot, bool wasStored, CInstrument& view, const int64_t& owner, uint32_t kind, uint8_t curve,
                bool noSub);
    // After the saves of a position: which of its slots hold their rows as
    // stored.
    void MarkStored(const std::vector<SPointSlot*>& used);

    ITblFactory* m_factory;
    CInstrument m_view;
    std::string m_viewCode;
    bool m_viewReusable;
    // The old position stays cleared (the engine only reads it); the new one
    // is read by its key for every position, which replaces its record.
    CPosition m_oldPos;
    CPosition m_newPos;
    std::vector<std::unique_ptr<SPointSlot>> m_curves;
    std::vector<IRisks*> m_curveRisks;
    SPointSlot m_instrumentStage;
    SPointSlot m_spreadStage;
    SPointSlot m_mcsStage;
    SPointSlot m_totalStage;
};

void CRecalcWorkspace::Target(SPointSlot& slot, bool wasStored, CInstrument& view, const int64_t& owner, uint32_t kind,
                              uint8_t curve, bool noSub)
{
    CPartRisk& p = slot.point;
    if (wasStored && p.GetOwnerID() == owner && p.GetCurve() == curve)
    {
        // The code as Init would store it (cut to the field).
        decltype(SPartRiskStruct::Instr) instr;
        SetTextField(instr, PointCodeOfKind(&view, kind));
        if (std::strcmp(instr, p.GetRecord().Instr) == 0)
            return;
    }
    p.Reset();
    p.Init(owner, &view, kind, curve, noSub);
}

void CRecalcWorkspace::MarkStored(const std::vector<SPointSlot*>& used)
{
    for (SPointSlot* slot : used)
    {
        const CPartRisk& p = slot->point;
        // Rows beyond those the save kept are in memory only.
        bool stored = p.GetRiskList().Count() <= size_t(p.GetRecord().Count) / CRisk::kRowSize + 1 &&
                      p.GetSubRiskList().Count() <= size_t(p.GetRecord().SubPointsCount) / CRisk::kRowSize + 1;
        for (SPointSlot* other : used)
            if (other != slot && other->point.GetOwnerID() == p.GetOwnerID() &&
                other->point.GetCurve() == p.GetCurve() &&
                std::strcmp(other->point.GetRecord().Instr, p.GetRecord().Instr) == 0)
                stored = false; // two objects saved one row: the table holds the last one
        slot->stored = stored;
    }
}

void CRecalcWorkspace::RecalcPosition(CPart& client, const std::string& instr)
{
    ITblFactory* factory = m_factory;
    CInstrument& view = View(instr);
    const std::string& code = *view.GetCode();

    const int64_t clientId = client.GetReplID();
    const int64_t firmId = client.GetFirmID();

    // What the last position left; nothing holds as stored again until this
    // position has saved its rows.
    std::vector<bool> curveWasStored;
    for (auto& slot : m_curves)
    {
        curveWasStored.push_back(slot->stored);
        slot->stored = false;
    }
    bool stageWasStored[4];
    SPointSlot* stages[4] = {&m_instrumentStage, &m_spreadStage, &m_mcsStage, &m_totalStage};
    for (int k = 0; k < 4; ++k)
    {
        stageWasStored[k] = stages[k]->stored;
        stages[k]->stored = false;
    }

    CPartGO clientGO(factory);
    CPartGO firmGO(factory);
    clientGO.Init(clientId, &view);
    firmGO.Init(firmId, &view);

    // From no position to the stored one.
    CPosition& oldPos = m_oldPos;
    CPosition& newPos = m_newPos;
    newPos.SetInstr(code);
    newPos.SetClientID(clientId);
    if (!newPos.Get(IDXPosition_ClientID_Instr))
        TQ4_CALC_FAIL("Position [%s / %s] is absent.", code.c_str(), client.GetCodeString().c_str());

    CMoneyCalcOrderList sell;
    CMoneyCalcOrderList buy;
    sell.Clear();
    buy.Clear();
    sell.LoadByClientDirIsin(factory, uint32_t(view.GetIsin()), clientId, 2);
    buy.LoadByClientDirIsin(factory, uint32_t(view.GetIsin()), clientId, 1);

    // The per-curve points of an option; every object there is before the
    // first is handed out, so that the addresses given to the engine stay
    // valid.
    std::vector<SPointSlot*> used;
    unsigned volatNum = view.IsFutures() ? 0 : view.GetVolatNum();
    while (m_curves.size() < volatNum)
    {
        m_curves.push_back(std::make_unique<SPointSlot>(factory));
        curveWasStored.push_back(false);
    }
    m_curveRisks.clear();
    for (unsigned c = 0; c < volatNum; ++c)
    {
        SPointSlot& slot = *m_curves[c];
        Target(slot, curveWasStored[c], view, clientId, kPointKindCurve, uint8_t(c), false);
        m_curveRisks.push_back(&slot.point);
        used.push_back(&slot);
    }

    // The stage points; a stage that is not used stays an empty point that
    // is neither read nor saved.
    CPartRisk& instrumentStage = m_instrumentStage.point;
    CPartRisk& spreadStage = m_spreadStage.point;
    CPartRisk& mcsStage = m_mcsStage.point;
    CPartRisk& totalStage = m_totalStage.point;
    Target(m_instrumentStage, stageWasStored[0], view, clientId, kPointKindInstrument, 0, false);
    used.push_back(&m_instrumentStage);
    CPartRisk* highestStage = &instrumentStage;
    uint32_t highest = kPointKindInstrument;
    bool spreadUsed = false;
    bool mcsUsed = false;
    if (view.GetFutures().GetSpreadAspect() & 2)
    {
        Target(m_spreadStage, stageWasStored[1], view, clientId, kPointKindSpread, 0, false);
        used.push_back(&m_spreadStage);
        spreadUsed = true;
        highestStage = &spreadStage;
        highest = kPointKindSpread;
        if (!view.GetBaseContract().GetCodeMCSOrCodeRF().empty())
        {
            Target(m_mcsStage, stageWasStored[2], view, clientId, kPointKindMCS, 0, false);
            used.push_back(&m_mcsStage);
            mcsUsed = true;
            highestStage = &mcsStage;
            highest = kPointKindMCS;
        }
    }
    if (!spreadUsed)
        spreadStage.Reset();
    if (!mcsUsed)
        mcsStage.Reset();
    Target(m_totalStage, stageWasStored[3], view, firmId, highest, 0, true);
    used.push_back(&m_totalStage);

    // The total stage carries no sub-points: the engine folds them before it
    // carries the change up. A firm's own position makes its highest stage
    // and the firm's total stage one and the same row; under the futures
    // code with sub-points that row cannot serve both, and a total row left
    // with sub-points by such a position cannot serve the firm's clients.
    const bool sameRow = totalStage.GetReplID() == highestStage->GetReplID();
    if (totalStage.GetSubPointsCount() != 0 ||
        (sameRow && highest == kPointKindInstrument && view.GetSubPointsCount() != 0))
        TQ4_CALC_FAIL("Firm [%s], instrument [%s]: the point row [%s] of the firm is both an instrument stage with "
                      "sub-points and the firm's total stage; it cannot serve both.",
                      client.GetFirmString().c_str(), code.c_str(), totalStage.GetInstr().c_str());

    SCalcGOJob job = MakeCalcGOJob(client.GetNoFutDiscount() != 0 ? 1 : 0, &view, &clientGO, &firmGO, &oldPos, &newPos,
                                   &sell, &buy, &m_curveRisks, &instrumentStage, &spreadStage, &mcsStage, &totalStage);

    CCalcGO engine;
    engine.CalcGO(&job);

    clientGO.Update(IDXPartGO_ID_U);
    firmGO.Update(IDXPartGO_ID_U);
    for (unsigned c = 0; c < volatNum; ++c)
        m_curves[c]->point.Save();
    instrumentStage.Save();
    if (spreadUsed)
        spreadStage.Save();
    if (mcsUsed)
        mcsStage.Save();
    totalStage.Save();
    MarkStored(used);
}
} // namespace

void CPreCalc::CalcBC(ITblFactory* factory, const std::string& code)
{
    CBaseContract bc(factory);
    if (bc.FindByCode(code))
    {
        std::string mcs = bc.GetCodeMCSOrCodeRF();
        if (!mcs.empty())
        {
            TQ4_LOG_INFO("CalcBC: MCS group [%s] is calculated instead of instrument [%s]", mcs.c_str(),
                         bc.GetCodeString().c_str());
            CalcMCS(factory, mcs);
        }
        else
        {
            CalcBCInstruments(factory, bc);
        }
    }
    else
    {
        // No such base contract: the code is taken as an MCS group code.
        CalcMCS(factory, code);
    }
}

void CPreCalc::CalcMCS(ITblFactory* factory, const std::string& mcsCode)
{
    ClearPoints(factory, mcsCode);
    ClearClientGOs(factory, mcsCode);
    CBaseContractList bcs;
    bcs.LoadByCodeMCS(factory, mcsCode);
    for (CBaseContract& bc : bcs)
        CalcBCInstruments(factory, bc);
}

void CPreCalc::CalcBCInstruments(ITblFactory* factory, CBaseContract& bc)
{
    TQ4_LOG_INFO("CalcBC: Instr[%s]", bc.GetCodeString().c_str());
    ClearPoints(factory, bc.GetCodeString());
    ClearClientGOs(factory, bc.GetCodeString());

    CFuturesList futures;
    futures.LoadByCodeBC(factory, bc.GetCodeString());
    for (CFutures& fut : futures)
    {
        ClearPoints(factory, fut.GetCodeString());
        ClearClientGOs(factory, fut.GetCodeString());
        PreCalcRisks(factory, bc, fut, nullptr, nullptr, true);

        CVirtFuturesList vfs;
        vfs.LoadByCodeRF(factory, fut.GetCodeString());
        for (CVirtFutures& vf : vfs)
        {
            // GO rows are never kept under a virtual futures code.
            ClearPoints(factory, vf.GetCodeString());
            COptionList options;
            options.LoadByCodeVF(factory, vf.GetCodeString());
            for (COption& option : options)
                PreCalcRisks(factory, bc, fut, &vf, &option, false);
        }
    }
}

void CPreCalc::PreCalcRisks(ITblFactory* factory, CBaseContract& /*bc*/, CFutures& futures, CVirtFutures* /*vf*/,
                            COption* option, bool isFutures)
{
    std::string instr = isFutures ? futures.GetCodeString() : option->GetCodeString();
    CPositionList positions;
    positions.LoadByInstr(factory, instr);
    CRecalcWorkspace workspace(factory);
    // Each look-up replaces the record (a failed one ends the calculation).
    CPart client(factory);
    for (CPosition& pos : positions)
    {
        // A firm's own position is not a client's.
        if (pos.GetClientID() == pos.GetFirmID())
            continue;
        if (!client.FindByCode(pos.GetCodeString()))
            TQ4_CALC_FAIL("PreCalcRisks::Client [%s] is absent.", pos.GetCodeString().c_str());
        workspace.RecalcPosition(client, instr);
    }

    if (isFutures)
        futures.Update(IDXFutures_ID_U);
    else
        option->Update(IDXOption_ID_U);
}

void CPreCalc::FastCalcBCAll(ITblFactory* factory, CPositionList& positions)
{
    CRecalcWorkspace workspace(factory);
    // Each look-up replaces the record (a failed one ends the calculation).
    CPart client(factory);
    for (CPosition& pos : positions)
    {
        if (!client.FindByID(pos.GetClientID()))
            TQ4_CALC_FAIL("FastCalcBCAll::Client [%" PRId64 "] is absent.", pos.GetClientID());
        workspace.RecalcPosition(client, pos.GetInstr());
    }
}

void CPreCalc::DeletePoints(ITblFactory* factory, CPartRiskList& points)
{
    // The rows of both arrays first, one by one, read again with the point.
    for (CPartRisk& point : points)
    {
        CPartRisk stored(factory);
        if (!stored.LoadByID(point.GetReplID()))
            continue;
        for (CRisk row : stored.GetRiskList().Items())
            row.Delete(IDXRisk_ID_U);
        for (CRisk row : stored.GetSubRiskList().Items())
            row.Delete(IDXRisk_ID_U);
    }
    for (CPartRisk& point : points)
        point.Delete();
}

void CPreCalc::ClearPoints(ITblFactory* factory, const std::string& code)
{
    CPartRiskList points;
    points.LoadByInstr(factory, code);
    DeletePoints(factory, points);
}

void CPreCalc::ClearClientGOs(ITblFactory* factory, const std::string& code)
{
    CPartGOList gos;
    gos.LoadByInstr(factory, code);
    for (CPartGO& go : gos)
        go.Delete(IDXPartGO_ID_U);
}

void CPreCalc::ClearAllPoints(ITblFactory* factory)
{
    CPartRiskList points;
    points.LoadAll(factory);
    DeletePoints(factory, points);
}

void CPreCalc::ClearAllClientGOs(ITblFactory* factory)
{
    CPartGOList gos;
    gos.LoadAll(factory);
    for (CPartGO& go : gos)
        go.Delete(IDXPartGO_ID_U);
}

void CPreCalc::DeleteExtraRisks(ITblFactory* factory, COptionRiskList& risks)
{
    for (COptionRisk& risk : risks)
    {
        COptionRisk stored(factory);
        stored.SetReplID(risk.GetReplID());
        if (!stored.LoadByID())
            continue;
        for (const CRiskList* list :
             {&stored.GetERiskList(), &stored.GetESubRiskList(), &stored.GetTPriceList(), &stored.GetSubTPriceList()})
            for (CRisk row : list->Items())
                row.Delete(IDXRisk_ID_U);
    }
    for (COptionRisk& risk : risks)
        risk.COptionRiskBase::Delete(IDXOptionRisk_ID_U);
}

void CPreCalc::ClearAllExtraRisks(ITblFactory* factory)
{
    COptionRiskList risks;
    risks.LoadAll(factory);
    DeleteExtraRisks(factory, risks);
}
