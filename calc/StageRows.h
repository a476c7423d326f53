#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calc/CalcGO.h"
#include "model/PartRisk.h"

class CInstrument;

// The point rows one client calculation runs on: for an option one row per
// volatility curve (kind 1), the instrument stage (kind 2), the spread stage
// (kind 3) and the MCS stage (kind 4) when the stage rule uses them, all of
// the client, and the firm's total stage, kept without sub-points under the
// code of the client's highest stage. Prepare finds or inserts them, Job
// hands them to the engine, Save writes them back. Both the dispatcher's
// client calculation and the recalculation run on these rows, so the two
// always agree on which rows a calculation has.
//
// The dispatcher keeps one object from call to call and forgets which rows
// it held as stored whenever the tables of the point rows changed since its
// last save (their change stamps tell). The recalculation keeps
// one from position to position: each role (curve k, each stage) keeps its
// object and the storage of its arrays' rows, and when the next position
// wants the same row (owner, code and curve) in that role while the object
// still holds it exactly as the last position saved it, the object stands
// for Init's look-up, which would find that row and load it unchanged.
class CStageRows
{
public:
    explicit CStageRows(ITblFactory* factory);
    CStageRows(const CStageRows&) = delete;
    CStageRows& operator=(const CStageRows&) = delete;

    // Finds or prepares (CPartRisk::Init) the rows of the client (clientId)
    // and its firm (firmId) for the instrument, in this order: the curves,
    // the instrument stage, the spread and MCS stages when used, the total
    // stage. A stage that is not used stays an empty row that the engine
    // does not touch and Save does not write. Every curve row has its place
    // before the first is handed out, so the addresses the job holds stay
    // valid.
    //
    // viewAsBefore: the caller vouches that view is the object the last
    // Prepare ran on, neither loaded again nor changed since (none of the
    // tables it was loaded from changed). Then, when the owners are the same
    // as that Prepare's and every row it used is still held as stored, the
    // rows it targeted are the ones a look-up would target again, and they
    // are kept as they stand without being looked at.
    void Prepare(const int64_t& clientId, const int64_t& firmId, CInstrument& view, bool viewAsBefore = false);

    // The job of the calculation on these rows (MakeCalcGOJob): the client's
    // GO row receives the highest client stage, the firm's the total stage.
    SCalcGOJob Job(uint8_t noFutDiscount, CInstrument* view, IGO* clientGO, IGO* firmGO, IPosition* oldPosition,
                   IPosition* newPosition, IOrderList* sellOrders, IOrderList* buyOrders);

    // Writes the rows the last Prepare used (CPartRisk::Save): the curves in
    // curve order, the instrument stage, the spread and MCS stages when used,
    // the total stage.
    void Save();

    // Holds no row as stored any more: the next Prepare looks every row up
    // again, keeping only the storage of the objects and their arrays. For a
    // caller whose rows other calls may have changed between two of its
    // calculations.
    void ForgetStored();

    // The kind of the client's highest stage (the total stage's kind) and
    // the rows of that stage and of the total stage, as the last Prepare set
    // them.
    uint32_t HighestKind() const { return m_highestKind; }
    CPartRisk& HighestStage() { return *m_highestStage; }
    CPartRisk& TotalStage() { return m_totalStage.point; }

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
    // Target for curves 0 .. m_curveCount - 1 of the owner at once: the
    // records of the curves not kept are read in one walk of
    // IDXPartRisk_OwnerIDInstrCurve and their arrays in one walk of the risk
    // rows, as Init would find and load them one by one; then Init prepares
    // the missing ones in curve order.
    void TargetCurves(const std::vector<bool>& wasStored, CInstrument& view, const int64_t& owner);
    // After the saves: which of the used slots hold their rows as stored.
    void MarkStored();

    ITblFactory* m_factory;
    std::vector<std::unique_ptr<SPointSlot>> m_curves;
    std::vector<IRisks*> m_curveRisks;
    SPointSlot m_instrumentStage;
    SPointSlot m_spreadStage;
    SPointSlot m_mcsStage;
    SPointSlot m_totalStage;
    // What the last Prepare used, and for which owners (m_prepared: that
    // Prepare ran to its end).
    std::vector<SPointSlot*> m_used;
    bool m_prepared = false;
    int64_t m_preparedClient = 0;
    int64_t m_preparedFirm = 0;
    unsigned m_curveCount;
    bool m_spreadUsed;
    bool m_mcsUsed;
    uint32_t m_highestKind;
    CPartRisk* m_highestStage;
    // The CodeMCS the stage rule reads.
    std::string m_codeMCS;
    // Prepare's and TargetCurves' lists, kept for their storage.
    std::vector<bool> m_curveWasStored;
    std::vector<uint8_t> m_lookupCurves;
    std::vector<char> m_curveFound;
    std::vector<CPartRisk*> m_curvePoints;
    std::vector<CPartRisk*> m_foundPoints;
};
