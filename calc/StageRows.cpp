// The point rows of one client calculation: prepared, handed to the engine
// and saved in one place for the dispatcher's client calculation and the
// recalculation.

#include "calc/StageRows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "calc/CalcTargets.h"
#include "calc/Instrument.h"
#include "model/ObjectList.h"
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

namespace
{
// The walk of CStageRows::TargetCurves over the point records of one owner
// and code: the first record of each curve asked for goes into that curve's
// object.
struct SCurveRecordsContext
{
    CPartRisk* const* points;  // by curve
    std::vector<char>* wanted; // 1: to look up, 2: found
};

uint32_t CurveRecordsCallback(void* /*platformArgument*/, const void* record, void* context)
{
    return GuardedEnumStep([&]() -> uint32_t {
        SCurveRecordsContext* ctx = static_cast<SCurveRecordsContext*>(context);
        uint8_t curve;
        std::memcpy(&curve, static_cast<const uint8_t*>(record) + offsetof(SPartRiskStruct, Curve), sizeof(curve));
        if (curve >= ctx->wanted->size() || (*ctx->wanted)[curve] != 1)
            return 0; // not asked for, or a later record of a curve already found
        (*ctx->wanted)[curve] = 2;
        *ctx->points[curve] = SPartRiskStruct(SRecordBytes{record});
        return 0;
    });
}
} // namespace

void CStageRows::TargetCurves(const std::vector<bool>& wasStored, CInstrument& view, const int64_t& owner)
{
    if (m_curveCount == 0)
        return; // a futures: no curve rows
    const std::string code = PointCodeOfKind(&view, kPointKindCurve);
    decltype(SPartRiskStruct::Instr) instr;
    SetTextField(instr, code);

    // The curves whose objects do not hold their rows as stored.
    m_lookupCurves.clear();
    m_curveFound.assign(m_curveCount, 0);
    m_curvePoints.clear();
    for (unsigned c = 0; c < m_curveCount; ++c)
        m_curvePoints.push_back(&m_curves[c]->point);
    for (unsigned c = 0; c < m_curveCount; ++c)
    {
        CPartRisk& p = *m_curvePoints[c];
        if (wasStored[c] && p.GetOwnerID() == owner && p.GetCurve() == c &&
            std::strcmp(instr, p.GetRecord().Instr) == 0)
            continue;
        p.Reset();
        m_lookupCurves.push_back(uint8_t(c));
        m_curveFound[c] = 1;
    }
    if (m_lookupCurves.empty())
        return;

    // Their records, in one walk from the first to the last of them.
    SPartRiskStruct low;
    SPartRiskStruct high;
    low.OwnerID = owner;
    SetTextField(low.Instr, code);
    low.Curve = m_lookupCurves.front();
    high.OwnerID = owner;
    SetTextField(high.Instr, code);
    high.Curve = m_lookupCurves.back();
    {
        tq4tbl::CQ9TblTable<SPartRiskStruct> table;
        table.Attach(ModelTableOf(m_factory, TBL_PARTRISK));
        SCurveRecordsContext ctx{m_curvePoints.data(), &m_curveFound};
        table.EnumRecsInRange(IDXPartRisk_OwnerIDInstrCurve, &low, &high, &CurveRecordsCallback, &ctx);
        table.Detach();
    }

    // The arrays of those found, in one walk.
    m_foundPoints.clear();
    for (uint8_t c : m_lookupCurves)
        if (m_curveFound[c] == 2)
            m_foundPoints.push_back(m_curvePoints[c]);
    CPartRisk::LoadArraysOf(m_factory, m_foundPoints.data(), m_foundPoints.size());

    // The missing ones prepared and inserted, in curve order.
    for (uint8_t c : m_lookupCurves)
        if (m_curveFound[c] != 2)
            m_curvePoints[c]->Init(owner, &view, kPointKindCurve, c, false);
}

void CStageRows::Prepare(const int64_t& clientId, const int64_t& firmId, CInstrument& view, bool viewAsBefore)
{
    // The same view and owners, and every row still stored as the last save
    // left it: each Target below would keep its row, and the stage rule and
    // the codes, read from the same view, would choose the same roles.
    if (viewAsBefore && m_prepared && clientId == m_preparedClient && firmId == m_preparedFirm &&
        std::all_of(m_used.begin(), m_used.end(), [](const SPointSlot* slot) { return slot->stored; }))
    {
        for (SPointSlot* slot : m_used)
            slot->stored = false;
        return;
    }
    m_prepared = false;

    // What the last calculation left; nothing holds as stored again until
    // this one has saved its rows.
    std::vector<bool>& curveWasStored = m_curveWasStored;
    curveWasStored.clear();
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
    TargetCurves(curveWasStored, view, clientId);
    for (unsigned c = 0; c < m_curveCount; ++c)
    {
        SPointSlot& slot = *m_curves[c];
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
    m_prepared = true;
    m_preparedClient = clientId;
    m_preparedFirm = firmId;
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

void CStageRows::ForgetStored()
{
    for (auto& slot : m_curves)
        slot->stored = false;
    for (SPointSlot* slot : {&m_instrumentStage, &m_spreadStage, &m_mcsStage, &m_totalStage})
        slot->stored = false;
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
