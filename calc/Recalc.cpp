// Recalculation of the clients' point risks and GO rows. The stored points
// and GO rows are running totals of every client calculation; here the rows
// of the codes concerned are deleted and every client position is fed
// through the GO engine again, from no position to the stored one.

#include <cinttypes>
#include <string>

#include "calc/CalcFail.h"
#include "calc/CalcGO.h"
#include "calc/CalcTargets.h"
#include "calc/Instrument.h"
#include "calc/PreCalc.h"
#include "calc/StageRows.h"
#include "model/Part.h"
#include "model/PartGO.h"
#include "platform/q9sys/Q9Printable.h"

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
// Point rows: one CStageRows, kept from position to position, so that a
// row the next position wants in the same role is not looked up again.
//
// The engine: one, kept from position to position.
class CRecalcWorkspace
{
public:
    explicit CRecalcWorkspace(ITblFactory* factory)
        : m_factory(factory), m_view(factory), m_viewReusable(false), m_oldPos(factory), m_newPos(factory),
          m_rows(factory)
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
    ITblFactory* m_factory;
    CInstrument m_view;
    std::string m_viewCode;
    bool m_viewReusable;
    // The old position stays cleared (the engine only reads it); the new one
    // is read by its key for every position, which replaces its record.
    CPosition m_oldPos;
    CPosition m_newPos;
    CStageRows m_rows;
    // The engine, kept with its scratch sets and buffers: each calculation
    // fills every set before it reads it and builds its order levels and
    // prices anew.
    CCalcGO m_engine;
};

void CRecalcWorkspace::RecalcPosition(CPart& client, const std::string& instr)
{
    ITblFactory* factory = m_factory;
    CInstrument& view = View(instr);
    const std::string& code = *view.GetCode();

    const int64_t clientId = client.GetReplID();
    const int64_t firmId = client.GetFirmID();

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
        TQ4_CALC_FAIL("Position [%s / %s] is absent.", Q9PrintableText(code).c_str(),
                      Q9PrintableText(client.GetCodeString()).c_str());

    CMoneyCalcOrderList sell;
    CMoneyCalcOrderList buy;
    sell.Clear();
    buy.Clear();
    sell.LoadByClientDirIsin(factory, uint32_t(view.GetIsin()), clientId, 2);
    buy.LoadByClientDirIsin(factory, uint32_t(view.GetIsin()), clientId, 1);

    m_rows.Prepare(clientId, firmId, view);

    // The total stage carries no sub-points: the engine folds them before it
    // carries the change up. A firm's own position makes its highest stage
    // and the firm's total stage one and the same row; under the futures
    // code with sub-points that row cannot serve both, and a total row left
    // with sub-points by such a position cannot serve the firm's clients.
    CPartRisk& totalStage = m_rows.TotalStage();
    const bool sameRow = totalStage.GetReplID() == m_rows.HighestStage().GetReplID();
    if (totalStage.GetSubPointsCount() != 0 ||
        (sameRow && m_rows.HighestKind() == kPointKindInstrument && view.GetSubPointsCount() != 0))
        TQ4_CALC_FAIL("Firm [%s], instrument [%s]: the point row [%s] of the firm is both an instrument stage with "
                      "sub-points and the firm's total stage; it cannot serve both.",
                      Q9PrintableText(client.GetFirmString()).c_str(), Q9PrintableText(code).c_str(),
                      Q9PrintableText(totalStage.GetInstr()).c_str());

    SCalcGOJob job =
        m_rows.Job(client.GetNoFutDiscount() != 0 ? 1 : 0, &view, &clientGO, &firmGO, &oldPos, &newPos, &sell, &buy);

    m_engine.CalcGO(&job);

    clientGO.Update(IDXPartGO_ID_U);
    firmGO.Update(IDXPartGO_ID_U);
    m_rows.Save();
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
            TQ4_LOG_INFO("CalcBC: MCS group [%s] is calculated instead of instrument [%s]",
                         Q9PrintableText(mcs).c_str(), Q9PrintableText(bc.GetCodeString()).c_str());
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
    TQ4_LOG_INFO("CalcBC: Instr[%s]", Q9PrintableText(bc.GetCodeString()).c_str());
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
        // The client of the position's record number: the row keeps the
        // code it was stored with, which a rename leaves behind and another
        // participant may take since.
        if (!client.FindByID(pos.GetClientID()))
            TQ4_CALC_FAIL("PreCalcRisks::Client [%s] is absent.", Q9PrintableText(pos.GetCodeString()).c_str());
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
