// Positions: the caller keeps the system's copy of each client's position in
// each instrument (table Position); positions are never deleted.
//
// A client calculation takes the position before the change from the
// register of counted positions (CCountedPositions): the position the
// client's stored point rows reflect. The position operations here only
// keep the table.
#include <cinttypes>

#include "base/BCD.h"
#include "base/Except.h"
#include "calc/Instrument.h"
#include "dispatcher/GoDisp.h"
#include "dispatcher/PartNaming.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{

enum class PositionCall
{
    Insert,
    Update
};

const char* OperationName(PositionCall call)
{
    return call == PositionCall::Insert ? "InsertPosition" : "UpdatePosition";
}

// The client a position record is for, into `part`: the participant of its
// ClientID when it has one, else the one of its Code. False when there is
// none.
bool FindPositionClient(const SPositionStruct& position, CPart& part)
{
    if (position.ClientID != 0)
        return part.FindByID(position.ClientID);
    return part.FindByCode(GetTextField(position.Code));
}

// Reads the client's stored position in the record's instrument into the
// probe. A participant's row is found by its record number (the record's
// ClientID, or that of the participant of its Code), whatever code the row
// was stored with: a rename leaves the old code in the row, and a new
// participant may take it. Only a code that no participant has finds the row
// stored with that code.
bool FindStoredPosition(const SPositionStruct& position, const CPart* client, CPosition& probe)
{
    probe.SetInstr(GetTextField(position.Instr));
    const int64_t clientId = position.ClientID != 0 ? position.ClientID : client != nullptr ? client->GetReplID() : 0;
    if (clientId != 0)
    {
        probe.SetClientID(clientId);
        return probe.Get(IDXPosition_ClientID_Instr);
    }
    probe.SetCode(GetTextField(position.Code));
    return probe.Get(IDXPosition_Code_Instr);
}

// Refuses a record whose codes and numbers do not name one client: a Code
// given beside its ClientID that is neither the participant's code nor the
// one its stored row (`row`, null when none) holds, and a FirmID that is not
// the client's firm. An insert for a ClientID of no participant is refused
// with its own text afterwards.
void RefuseOtherClient(PositionCall call, const SPositionStruct& position, const CPart* client, const CPosition* row,
                       ITblFactory* factory)
{
    const char* operation = OperationName(call);
    if (position.ClientID != 0 && (client != nullptr || call == PositionCall::Update))
        RefuseCodeOfAnother(factory, operation, EPartRole::Part, position.ClientID, GetTextField(position.Code),
                            row != nullptr ? row->GetCodeString() : std::string());
    if (client != nullptr)
        RefuseNumberOfAnother(factory, operation, EPartRole::Firm, client->GetFirmID(), position.FirmID);
}

// The fields a position takes from its instrument: its number, the record
// numbers of its base contract, futures and virtual futures (0 for a
// futures), an option's type and the futures' Spot. A host cannot set the
// record numbers through the interface, so they are never the caller's.
void FillFromInstrument(SPositionStruct& r, CInstrument& instrument)
{
    r.Isin = instrument.GetIsin();
    r.BCID = instrument.GetBaseContract().GetReplID();
    r.FID = instrument.GetFutures().GetReplID();
    r.VFID = instrument.IsFutures() ? 0 : instrument.GetVirtFutures().GetReplID();
    if (!instrument.IsFutures())
        r.OptType = instrument.GetOption().GetOptType();
    r.Spot = instrument.GetFutures().GetSpot();
}

// The fields a position takes from its participant and its instrument.
void FillFromClientAndInstrument(SPositionStruct& r, const CPart& part, CInstrument& instrument)
{
    FillFromInstrument(r, instrument);
    r.ClientID = part.GetReplID();
    r.FirmID = part.GetFirmID();
    SetTextField(r.Instr, *instrument.GetCode());
}

// True when the decimal is a number equal to 0, in any format (a NaN, or
// bytes that are not a decimal, compare below every number).
bool IsDecimalZero(const Q9BCDII& value)
{
    Q9BCDII zero;
    BCDInit26_2(zero);
    return Q9BCDIICmp(&value, &zero) == 0;
}

} // namespace

void COleGoDisp::InsertPosition(const SPositionStruct& position)
{
    // A client id, when given, decides; the code is then the stored row's
    // Code, and must be the participant's.
    CPart part(&m_factory);
    const bool known = FindPositionClient(position, part);

    CPosition existing(&m_factory);
    const bool exists = FindStoredPosition(position, known ? &part : nullptr, existing);
    RefuseOtherClient(PositionCall::Insert, position, known ? &part : nullptr, exists ? &existing : nullptr,
                      &m_factory);
    if (exists)
        throw tq4base::CQ9Error("InsertPosition::Position is already exist.", 0u);

    if (!known)
    {
        if (position.ClientID != 0)
            throw tq4base::CQ9Error(0u, "InsertPosition::Part [%" PRId64 "] is absent.", position.ClientID);
        throw tq4base::CQ9Error(0u, "InsertPosition::Part [%s] is absent.",
                                Q9PrintableText(GetTextField(position.Code)).c_str());
    }

    CInstrument instrument(&m_factory);
    instrument.Load(GetTextField(position.Instr));

    CPosition row(&m_factory, position);
    FillFromClientAndInstrument(row.GetRecord(), part, instrument);
    row.GetRecord().OpenQuantity = position.Quantity;
    row.Insert();
}

void COleGoDisp::UpdatePosition(const SPositionStruct& position)
{
    CPart part(&m_factory);
    const bool known = FindPositionClient(position, part);

    CPosition stored(&m_factory);
    const bool found = FindStoredPosition(position, known ? &part : nullptr, stored);
    RefuseOtherClient(PositionCall::Update, position, known ? &part : nullptr, found ? &stored : nullptr, &m_factory);

    // The instrument must exist even when no position is stored.
    CInstrument instrument(&m_factory);
    instrument.Load(GetTextField(stored.GetRecord().Instr));
    if (!found)
        return;

    const SPositionStruct& before = stored.GetRecord();
    CPosition row(&m_factory, position);
    SPositionStruct& r = row.GetRecord();
    r.replID = before.replID;
    r.replRev = before.replRev;
    r.replAct = before.replAct;
    // The instrument's fields as an insert fills them; the rest is the
    // caller's.
    FillFromInstrument(r, instrument);
    // A position addressed by code alone (or without its firm) stays linked
    // to its client and firm. The client and the instrument of a row never
    // change here: the row is found by the given client id (or, without
    // one, by the record number of the participant of the given code, or by
    // the code alone when it names none; the id then kept) and the given
    // instrument code, which are what the row is written with.
    if (r.ClientID == 0)
        r.ClientID = before.ClientID;
    if (r.FirmID == 0)
        r.FirmID = before.FirmID;
    // The open order quantities and the system buy volume are the order
    // calls' to keep: a host's fresh record carries 0 in them, and writing
    // that over the stored counts would take the later withdrawals of the
    // open orders below 0. A 0 keeps the stored value; any other value is
    // stored as given.
    if (r.BuyingOrdNum == 0)
        r.BuyingOrdNum = before.BuyingOrdNum;
    if (r.SellingOrdNum == 0)
        r.SellingOrdNum = before.SellingOrdNum;
    if (IsDecimalZero(r.BuySysVolRur))
        BCDAssign(r.BuySysVolRur, before.BuySysVolRur);
    row.Update(IDXPosition_ID_U);
}
