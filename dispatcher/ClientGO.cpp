// The client GO calculation: one client in one instrument after its position
// or its orders changed, and with it the GO of the client's firm.
//
// The dispatcher gathers one engine job from the stored rows, its registers
// of what the rows reflect (the position and the order levels before the
// change) and its pending order deltas, runs the engine, saves the point
// rows and the two participant-GO rows, keeps the client's and the firm's GO
// as its two totals, records the new position and levels as counted and
// removes from the pending deltas what the calculation consumed. It opens no
// transaction: its writes go into the caller's.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/BCD.h"
#include "calc/CalcGO.h"
#include "calc/Instrument.h"
#include "calc/PreCalc.h"
#include "calc/StageRows.h"
#include "dispatcher/GoDisp.h"

namespace
{

// The 26.2 value of the last double GO converted, for the next GO of the
// same bits: the conversions depend on the double alone. And the bytes the
// total took when it was last assigned that value: a total that still holds
// them would take them again.
struct SGOValue
{
    bool known = false;
    uint64_t bits = 0;
    Q9BCDII value;
    bool assigned = false;
    unsigned char assignedBytes[sizeof(Q9BCDII::m_data)] = {};
};

// A double GO as the 26.2 total: through a 16.5 decimal, as every GO total
// of the system is kept.
void StoreTotal(Q9BCDII& total, double go, SGOValue& last)
{
    uint64_t bits;
    std::memcpy(&bits, &go, sizeof(bits));
    if (!last.known || last.bits != bits)
    {
        last.known = false;
        last.assigned = false;
        const Q9BCDII go16_5 = BCDFromDouble16_5(go);
        last.value = BCDCopy26_2(go16_5);
        last.bits = bits;
        last.known = true;
    }
    if (last.assigned && std::memcmp(total.m_data, last.assignedBytes, sizeof(last.assignedBytes)) == 0)
        return;
    last.assigned = false;
    BCDAssign(total, last.value);
    std::memcpy(last.assignedBytes, total.m_data, sizeof(last.assignedBytes));
    last.assigned = true;
}

// The width of a position's instrument code.
constexpr size_t kInstrWidth = sizeof(SPositionStruct::Instr) - 1;

// At most n characters of the text, as a record's text field keeps it.
std::string Cut(const std::string& text, size_t n)
{
    return std::string(text.c_str(), ::strnlen(text.c_str(), n));
}

// True when the order preparation merged the delta: the client's loaded
// money calc-orders of its direction (1 the buys, any other value the sells)
// hold one of the delta's ClientID, Isin, Direction, Status and Price.
bool Merged(const CMoneyCalcOrder& delta, const CMoneyCalcOrderList& buyOrders, const CMoneyCalcOrderList& sellOrders)
{
    const CMoneyCalcOrderList& orders = delta.GetDirection() == 1 ? buyOrders : sellOrders;
    for (const CMoneyCalcOrder& order : orders)
        if (order.GetClientID() == delta.GetClientID() && order.GetIsin() == delta.GetIsin() &&
            order.GetDirection() == delta.GetDirection() && order.GetStatus() == delta.GetStatus() &&
            Q9BCDIICmp(&order.GetPrice(), &delta.GetPrice()) == 0)
            return true;
    return false;
}

// Takes out of the pending deltas what one calculation consumed: the deltas
// it selected (those of deltaClientId) that the order preparation merged
// into the stored money calc-orders. Every other delta stays for its own
// calculation, or for Commit or a recalculation, which would otherwise never
// apply it: a delta that this calculation could not merge (one of a
// direction the engine does not load) is one of them. A consumed delta whose
// stored money calc-order the merge left at quantity 0 takes that row with
// it.
[[gnu::noinline]] void ConsumePending(ITblFactory* factory, CMoneyCalcOrderList& pendingDeltas, int64_t deltaClientId,
                                      const CMoneyCalcOrderList& buyOrders, const CMoneyCalcOrderList& sellOrders)
{
    // One pass over the list: it can be long (every order change since
    // BeginTrans), and an element removed one at a time would move the rest
    // of the list each time.
    std::vector<CMoneyCalcOrder>& deltas = pendingDeltas.Items();
    auto consumed = [&](const CMoneyCalcOrder& delta) {
        return delta.GetRecord().ClientID == deltaClientId && Merged(delta, buyOrders, sellOrders);
    };
    for (const CMoneyCalcOrder& delta : deltas)
    {
        if (!consumed(delta))
            continue;
        CMoneyCalcOrder probe(factory);
        probe.SetClientID(delta.GetClientID());
        probe.SetDirection(delta.GetDirection());
        probe.SetIsin(delta.GetIsin());
        probe.SetPrice(delta.GetPrice());
        probe.SetStatus(delta.GetStatus());
        if (probe.Get(IDXMoneyCalcOrder_ClientIDDirIsinPriceStatus) && probe.GetQuantity() == 0)
            probe.Delete(IDXMoneyCalcOrder_ID_U);
    }
    deltas.erase(std::remove_if(deltas.begin(), deltas.end(), consumed), deltas.end());
}

// The position before the change: the one the client's stored rows of the
// instrument reflect, as this process last counted it there (by a client
// calculation or a recalculation); an empty position when the rows reflect
// nothing of the pair (never counted, or their rows went since), whatever
// transactions and commits came between.
//
// Returns the entry of the register it took, or null.
const SPositionStruct* OldPosition(const CCountedPositions& counted, int64_t clientId, const std::string& instr,
                                   CPosition& oldPosition)
{
    oldPosition.Clear();
    const SPositionStruct* known = counted.Find(clientId, instr);
    if (known != nullptr)
        oldPosition.SetRecord(*known);
    return known;
}

} // namespace

namespace
{

// The change stamps of some tables of the factory, as a part of the
// calculation left them. Unknown (never equal) until noted. The words of
// the tables' stamps are asked of the factory's tables once: they stay valid
// as long as the workspace that holds these stamps (the workspace goes
// before the factory closes its tables), and read 0 for a table whose
// connection is gone, when its stamp cannot be read.
template <size_t N>
class CTableStamps
{
public:
    explicit CTableStamps(const std::array<int, N>& tables) : m_tables(tables) {}

    // Notes the tables' stamps as they stand.
    void Note(ITblFactory* factory) { m_known = Read(factory, m_stamps); }
    void Forget() { m_known = false; }
    // True when the stamps were noted and no row of those tables changed
    // since.
    bool Unchanged() const
    {
        if (!m_known)
            return false;
        for (size_t k = 0; k < N; ++k)
            if (*m_words[k] != m_stamps[k])
                return false; // a noted stamp is never 0
        return true;
    }

private:
    bool Read(ITblFactory* factory, std::array<uint64_t, N>& out)
    {
        if (!m_wordsKnown)
        {
            for (size_t k = 0; k < N; ++k)
            {
                Q9TblTable* table = factory->GetTable(m_tables[k]);
                if (table == nullptr || Q9TBLGetChangeStampWord(table, &m_words[k]) != 0)
                    return false;
            }
            m_wordsKnown = true;
        }
        for (size_t k = 0; k < N; ++k)
            if ((out[k] = *m_words[k]) == 0)
                return false;
        return true;
    }

    std::array<int, N> m_tables;
    std::array<const uint64_t*, N> m_words{};
    bool m_wordsKnown = false;
    std::array<uint64_t, N> m_stamps{};
    bool m_known = false;
};

} // namespace

// What one calculation loads into storage of its own, kept for the next
// calculation: the instrument view (with its option risks), the point rows
// and the two participant-GO rows. Each part is reused as it stands only
// when the tables it was read from did not change since the last completed
// calculation noted them, so that its look-ups would find exactly what it
// holds; else it is looked up again in the storage it keeps.
struct COleGoDisp::SCalcWorkspace
{
    explicit SCalcWorkspace(ITblFactory* factory)
        : client(factory), oldPosition(factory), newPosition(factory), view(factory), rows(factory), clientGO(factory),
          firmGO(factory), clientStamps({TBL_PART}), positionStamps({TBL_POSITION}),
          viewStamps({TBL_FUTURES, TBL_OPTION, TBL_VIRTFUTURES, TBL_BASECONTRACT, TBL_OPTIONRISK, TBL_RISK}),
          ordersStamps({TBL_MONEYCALCORDER}), rowsStamps({TBL_PARTRISK, TBL_RISK}), goStamps({TBL_PARTGO})
    {
    }
    CPart client;
    // Set anew by every calculation; kept for its construction alone.
    CPosition oldPosition;
    CPosition newPosition;
    CInstrument view;
    CMoneyCalcOrderList buyOrders;
    CMoneyCalcOrderList sellOrders;
    CStageRows rows;
    CPartGO clientGO;
    CPartGO firmGO;
    // The engine, kept with its scratch sets and buffers: each calculation
    // fills every set before it reads it and builds its order levels and
    // prices anew.
    CCalcGO engine;

    // The participant found by clientCode; noted right after the look-up.
    std::string clientCode;
    CTableStamps<1> clientStamps;
    // The stored position found for positionClient and positionInstr (or
    // none); noted right after the look-up.
    int64_t positionClient = 0;
    std::string positionInstr;
    CTableStamps<1> positionStamps;
    // The view as loaded for viewCode, without an effect of its load (no
    // option risk computed and stored). Noted at the end of the
    // calculation: what the calculation writes after the load into those
    // tables (the point rows' arrays of types 1 and 2 in table Risk) is no
    // row the view read (the option risks' arrays are of types 3 to 6).
    std::string viewCode;
    CTableStamps<6> viewStamps;
    // The client's stored money calc-orders of ordersIsin as loaded for
    // ordersClient with no delta to merge (nothing written); noted right
    // after the load.
    uint32_t ordersIsin = 0;
    int64_t ordersClient = 0;
    CTableStamps<1> ordersStamps;
    // The point rows as the last save left them (the rows hold themselves
    // as stored, see CStageRows): noted right after the save.
    CTableStamps<2> rowsStamps;
    // The GO rows of goClient and goFirm under goCode as the last update
    // left them (two rows: one participant's row saved twice would hold
    // only the second object's values). Noted right after the updates.
    int64_t goClient = 0;
    int64_t goFirm = 0;
    std::string goCode;
    CTableStamps<1> goStamps;
    // The last conversions of the two totals.
    SGOValue clientTotal;
    SGOValue firmTotal;

    // The look-ups and loads a calculation makes only when the part of the
    // workspace they fill cannot be reused, kept out of line: the path of a
    // calculation that reuses them all stays short.
    [[gnu::noinline]] bool FindClient(ITblFactory* factory, const std::string& code);
    [[gnu::noinline]] void FindPosition(ITblFactory* factory, int64_t clientId, const std::string& instrumentCode);
    [[gnu::noinline]] void LoadOrders(ITblFactory* factory, const CMoneyCalcOrderList& pendingDeltas,
                                      int64_t deltaClientId, uint32_t isin, int64_t clientId);
    [[gnu::noinline]] void InitGO(int64_t clientId, int64_t firmId, CInstrument& gView);
    [[gnu::noinline]] void NoteGO(ITblFactory* factory, int64_t clientId, int64_t firmId, const std::string& code);
};

bool COleGoDisp::SCalcWorkspace::FindClient(ITblFactory* factory, const std::string& code)
{
    clientStamps.Forget();
    client.Clear();
    if (!client.FindByCode(code))
        return false;
    clientCode = code;
    clientStamps.Note(factory);
    return true;
}

void COleGoDisp::SCalcWorkspace::FindPosition(ITblFactory* factory, int64_t clientId, const std::string& instrumentCode)
{
    positionStamps.Forget();
    newPosition.Clear();
    newPosition.SetClientID(clientId);
    newPosition.SetInstr(instrumentCode);
    if (!newPosition.Get(IDXPosition_ClientID_Instr))
        newPosition.Clear();
    positionClient = clientId;
    positionInstr = instrumentCode;
    positionStamps.Note(factory);
}

void COleGoDisp::SCalcWorkspace::LoadOrders(ITblFactory* factory, const CMoneyCalcOrderList& pendingDeltas,
                                            int64_t deltaClientId, uint32_t isin, int64_t clientId)
{
    CMoneyCalcOrderList deltas;
    for (const CMoneyCalcOrder& delta : pendingDeltas)
        if (delta.GetClientID() == deltaClientId)
            deltas.Add(delta);
    ordersStamps.Forget();
    CPreCalc::PrepareCalcOrders(factory, isin, clientId, deltas, buyOrders, sellOrders, false);
    if (deltas.Items().empty())
    {
        ordersIsin = isin;
        ordersClient = clientId;
        ordersStamps.Note(factory);
    }
}

void COleGoDisp::SCalcWorkspace::InitGO(int64_t clientId, int64_t firmId, CInstrument& gView)
{
    clientGO.Clear();
    firmGO.Clear();
    clientGO.Init(clientId, &gView);
    firmGO.Init(firmId, &gView);
}

void COleGoDisp::SCalcWorkspace::NoteGO(ITblFactory* factory, int64_t clientId, int64_t firmId, const std::string& code)
{
    goClient = clientId;
    goFirm = firmId;
    if (goCode != code)
        goCode = code;
    goStamps.Note(factory);
}

void COleGoDisp::SCalcWorkspaceDeleter::operator()(SCalcWorkspace* workspace) const
{
    delete workspace;
}

void COleGoDisp::CalcGO(const std::string& clientCode, const std::string& instrumentCode)
{
    if (!m_calcWorkspace)
        m_calcWorkspace.reset(new SCalcWorkspace(&m_factory));
    SCalcWorkspace& ws = *m_calcWorkspace;

    // The client; a code that no participant has ends the call without
    // effect.
    CPart& client = ws.client;
    if ((!ws.clientStamps.Unchanged() || ws.clientCode != clientCode) && !ws.FindClient(&m_factory, clientCode))
        return;
    const int64_t clientId = client.GetReplID();
    const int64_t firmId = client.GetFirmID();

    // The instrument code as a position's Instr field holds it.
    const std::string instr = Cut(instrumentCode, kInstrWidth);
    CPosition& oldPosition = ws.oldPosition;
    // The register's entry stays where it is until the calculation records
    // the new position: nothing in between changes the register.
    const SPositionStruct* counted = OldPosition(m_countedPositions, clientId, instr, oldPosition);

    // Each part of the workspace is checked right before the look-ups it
    // stands for, and is not reusable again until the calculation has
    // noted it anew.
    CInstrument& view = ws.view;
    const bool viewKept = ws.viewStamps.Unchanged() && ws.viewCode == instrumentCode;
    if (!viewKept)
    {
        ws.viewStamps.Forget();
        view.Load(instrumentCode);
    }
    ws.viewStamps.Forget();

    // The position after the change: the stored row of the client's record
    // number in the instrument, as the position and order operations keep
    // it, whatever code the row was stored with (a rename leaves the old one
    // there, and another participant may take that code since). No row: an
    // empty position.
    CPosition& newPosition = ws.newPosition;
    if (!ws.positionStamps.Unchanged() || ws.positionClient != clientId || ws.positionInstr != instrumentCode)
        ws.FindPosition(&m_factory, clientId, instrumentCode);

    // The pending order deltas of the stored position's client, merged into
    // the client's stored money calc-orders of the instrument (a delta of
    // another instrument finds no order there, is left out and stays
    // pending).
    const int64_t deltaClientId = newPosition.GetClientID();
    bool anyDelta = false;
    for (const CMoneyCalcOrder& delta : m_pendingMoneyCalcOrders)
        if (delta.GetClientID() == deltaClientId)
        {
            anyDelta = true;
            break;
        }
    const int32_t isin = view.GetIsin();
    CMoneyCalcOrderList& buyOrders = ws.buyOrders;
    CMoneyCalcOrderList& sellOrders = ws.sellOrders;
    // Loaded again unless nothing is to be merged and the last load, of the
    // same client and Isin, merged nothing either and still stands.
    if (anyDelta || !ws.ordersStamps.Unchanged() || ws.ordersIsin != static_cast<uint32_t>(isin) ||
        ws.ordersClient != clientId)
        ws.LoadOrders(&m_factory, m_pendingMoneyCalcOrders, deltaClientId, static_cast<uint32_t>(isin), clientId);
    // The levels before the change are those the rows reflect: the
    // quantities counted last (whatever Commit applied since), none when
    // nothing is counted. A counted level whose row went takes its place
    // in the lists at quantity 0 for this calculation alone; the lists so
    // changed are not kept for the next one.
    const SCountedLevels* countedLevels = m_countedOrderLevels.Find(clientId, instr);
    const bool uncountedRows = TakeCountedLevels(countedLevels, &m_factory, clientId, isin, sellOrders, buyOrders);
    if (uncountedRows)
        ws.ordersStamps.Forget();

    CPartGO& clientGO = ws.clientGO;
    CPartGO& firmGO = ws.firmGO;
    const std::string goCode = view.GetGOCode();
    if (!ws.goStamps.Unchanged() || ws.goClient != clientId || ws.goFirm != firmId || ws.goCode != goCode)
        ws.InitGO(clientId, firmId, view);
    ws.goStamps.Forget();

    // The point rows of every stage. When any other call may have changed
    // them since the last calculation, every row is looked up again. A kept
    // view is the one the last calculation (the last to prepare these rows)
    // left.
    CStageRows& rows = ws.rows;
    if (!ws.rowsStamps.Unchanged())
        rows.ForgetStored();
    ws.rowsStamps.Forget();
    rows.Prepare(clientId, firmId, view, viewKept);

    SCalcGOJob job = rows.Job(client.GetNoFutDiscount() != 0 ? 1 : 0, &view, &clientGO, &firmGO, &oldPosition,
                              &newPosition, &sellOrders, &buyOrders);
    ws.engine.CalcGO(&job);
    if (uncountedRows)
        DropUncountedRows(sellOrders, buyOrders);

    rows.Save();
    ws.rowsStamps.Note(&m_factory);

    // The totals are this calculation's GO, never sums.
    StoreTotal(m_clientGO, clientGO.GetGO(), ws.clientTotal);
    StoreTotal(m_firmGO, firmGO.GetGO(), ws.firmTotal);

    clientGO.Update(IDX_ID_U);
    firmGO.Update(IDX_ID_U);
    if (clientGO.GetReplID() != firmGO.GetReplID())
        ws.NoteGO(&m_factory, clientId, firmId, goCode);

    // The rows now reflect the new position. The same bytes counted already
    // (a repeated calculation of an unchanged position) are not recorded
    // again: that would change nothing, neither now nor for a rollback.
    if (counted == nullptr || std::memcmp(counted, &newPosition.GetRecord(), sizeof(SPositionStruct)) != 0)
        m_countedPositions.Record(clientId, instr, newPosition.GetRecord());
    if (countedLevels == nullptr || !SameLevels(*countedLevels, sellOrders, buyOrders))
    {
        SCountedLevels levels;
        CountedLevelsOf(sellOrders, buyOrders, levels);
        m_countedOrderLevels.Record(clientId, instr, levels);
    }
    if (!m_pendingMoneyCalcOrders.Items().empty())
        ConsumePending(&m_factory, m_pendingMoneyCalcOrders, deltaClientId, buyOrders, sellOrders);

    if (!view.ComputedOptionRisks())
    {
        // A kept view was kept for this very code.
        if (!viewKept)
            ws.viewCode = instrumentCode;
        ws.viewStamps.Note(&m_factory);
    }
}
