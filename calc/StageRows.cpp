// The point rows of one client calculation: prepared, handed to the engine
// and saved in one place for the dispatcher's client calculation and the
// recalculation.

#include "calc/StageRows.h"

#include <cstring>
#include <iterator>

#include "calc/CalcTargets.h"
#include "calc/Instrument.h"
#include "model/RecordText.h"

CStageRows::CStageRows(ITblFactory* factory)
    : m_factory(factory), m_instrumentStage(factory), m_spreadStage(factory), m_mcsStage(factory),
      m_totalStage(factory), m_curveCount(0), m_spreadUsed(false), m_mcsUsed(false),
      m_highestKind(kPointKindInstrument), m_highestStage(&m_instrumentStage.point)
{
}

void CStageRows::Target(SPointSlot& slot, bool wasStored, CInstrument& view, const int64_t& owner, uint32_t kind,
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

void CStageRows::Prepare(const int64_t& clientId, const int64_t& firmId, CInstrument& view)
{
    // What the last calculation left; nothing holds as stored again until
    // this one has saved its rows.
    std::vector<bool> curveWasStored;
    for (auto& slot : m_curves)
    {
        curveWasStored.push_back(slot->stored);
        slot->stored = false;
    }
    SPointSlot* const stages[] = {&m_instrumentStage, &m_spreadStage, &m_mcsStage, &m_totalStage};
    bool stageWasStored[std::size(stages)];
    for (size_t k = 0; k < std::size(stages); ++k)
    {
        stageWasStored[k] = stages[k]->stored;
        stages[k]->stored = false;
    }
    m_used.clear();

    // The per-curve rows of an option; every object is there before the
    // first is handed out.
    m_curveCount = view.IsFutures() ? 0 : view.GetVolatNum();
    while (m_curves.size() < m_curveCount)
    {
        m_curves.push_back(std::make_unique<SPointSlot>(m_factory));
        curveWasStored.push_back(false);
    }
    m_curveRisks.clear();
    for (unsigned c = 0; c < m_curveCount; ++c)
    {
        SPointSlot& slot = *m_curves[c];
        Target(slot, curveWasStored[c], view, clientId, kPointKindCurve, uint8_t(c), false);
        m_curveRisks.push_back(&slot.point);
        m_used.push_back(&slot);
    }

    // The stages, as the stage rule has them.
    Target(m_instrumentStage, stageWasStored[0], view, clientId, kPointKindInstrument, 0, false);
    m_used.push_back(&m_instrumentStage);
    m_highestStage = &m_instrumentStage.point;
    m_highestKind = kPointKindInstrument;
    m_spreadUsed = UsesSpreadStage(&view);
    m_mcsUsed = m_spreadUsed && UsesMCSStage(&view, m_codeMCS);
    if (m_spreadUsed)
    {
        Target(m_spreadStage, stageWasStored[1], view, clientId, kPointKindSpread, 0, false);
        m_used.push_back(&m_spreadStage);
        m_highestStage = &m_spreadStage.point;
        m_highestKind = kPointKindSpread;
    }
    else
        m_spreadStage.point.Reset();
    if (m_mcsUsed)
    {
        Target(m_mcsStage, stageWasStored[2], view, clientId, kPointKindMCS, 0, false);
        m_used.push_back(&m_mcsStage);
        m_highestStage = &m_mcsStage.point;
        m_highestKind = kPointKindMCS;
    }
    else
        m_mcsStage.point.Reset();
    Target(m_totalStage, stageWasStored[3], view, firmId, m_highestKind, 0, true);
    m_used.push_back(&m_totalStage);
}

SCalcGOJob CStageRows::Job(uint8_t noFutDiscount, CInstrument* view, IGO* clientGO, IGO* firmGO, IPosition* oldPosition,
                           IPosition* newPosition, IOrderList* sellOrders, IOrderList* buyOrders)
{
    return MakeCalcGOJob(noFutDiscount, view, clientGO, firmGO, oldPosition, newPosition, sellOrders, buyOrders,
                         &m_curveRisks, &m_instrumentStage.point, &m_spreadStage.point, &m_mcsStage.point,
                         &m_totalStage.point);
}

void CStageRows::Save()
{
    for (unsigned c = 0; c < m_curveCount; ++c)
        m_curves[c]->point.Save();
    m_instrumentStage.point.Save();
    if (m_spreadUsed)
        m_spreadStage.point.Save();
    if (m_mcsUsed)
        m_mcsStage.point.Save();
    m_totalStage.point.Save();
    MarkStored();
}

void CStageRows::MarkStored()
{
    for (SPointSlot* slot : m_used)
    {
        const CPartRisk& p = slot->point;
        // Rows beyond those the save kept are in memory only.
        bool stored = p.GetRiskList().Count() <= size_t(p.GetRecord().Count) / CRisk::kRowSize + 1 &&
                      p.GetSubRiskList().Count() <= size_t(p.GetRecord().SubPointsCount) / CRisk::kRowSize + 1;
        for (SPointSlot* other : m_used)
            if (other != slot && other->point.GetOwnerID() == p.GetOwnerID() &&
                other->point.GetCurve() == p.GetCurve() &&
                std::strcmp(other->point.GetRecord().Instr, p.GetRecord().Instr) == 0)
                stored = false; // two objects saved one row: the table holds the last one
        slot->stored = stored;
    }
}
