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
#include "platform/q9sys/Q9Printable.h"

namespace
{

// Reads the client's stored position into the probe: by ClientID and Instr
// when the record has a client id, else by Code and Instr.
bool FindStoredPosition(const SPositionStruct& position, CPosition& probe)
{
    probe.SetInstr(GetTextField(position.Instr));
    if (position.ClientID != 0)
    {
        probe.SetClientID(position.ClientID);
        return probe.Get(IDXPosition_ClientID_Instr);
    }
    probe.SetCode(GetTextField(position.Code));
    return probe.Get(IDXPosition_Code_Instr);
}

enum class PositionCall
{
    Insert,
    Update
};

// The client a position record is for, into `part`: the participant of its
// ClientID when it has one, else the one of its Code. False when there is
// none. A record whose ClientID names one participant and whose Code another
// is refused, and so is a FirmID that is not its client's firm: a record
// number names a row of the session that gave it, and a record made with
// another session's numbers would otherwise land on another participant's
// row. A code that names no participant is no disagreement (it is only the
// stored row's Code).
bool FindPositionClient(PositionCall call, const SPositionStruct& position, CPart& part, ITblFactory* factory)
{
    const char* operation = call == PositionCall::Insert ? "InsertPosition" : "UpdatePosition";
    const std::string code = GetTextField(position.Code);
    bool found = false;
    if (position.ClientID != 0)
    {
        found = part.FindByID(position.ClientID);
        CPart named(factory);
        if (!code.empty() && named.FindByCode(code) && !(found && named.GetReplID() == part.GetReplID()))
        {
            if (found)
                throw tq4base::CQ9Error(0u, "%s::Part [%" PRId64 "] is %s, not %s.", operation, position.ClientID,
                                        Q9PrintableText(part.GetCodeString()).c_str(), Q9PrintableText(code).c_str());
            // An insert refuses the absent participant with its own text.
            if (call == PositionCall::Update)
                throw tq4base::CQ9Error(0u, "%s::Part [%" PRId64 "] is absent; %s is part [%" PRId64 "].", operation,
                                        position.ClientID, Q9PrintableText(code).c_str(), named.GetReplID());
        }
    }
    else
        found = part.FindByCode(code);
    if (found && position.FirmID != 0 && position.FirmID != part.GetFirmID())
        throw tq4base::CQ9Error(0u, "%s::Part [%" PRId64 "] is %s of firm [%" PRId64 "], not of firm [%" PRId64 "].",
                                operation, part.GetReplID(), Q9PrintableText(part.GetCodeString()).c_str(),
                                part.GetFirmID(), position.FirmID);
    return found;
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
    // Code, and may not name another participant.
    CPart part(&m_factory);
    const bool known = FindPositionClient(PositionCall::Insert, position, part, &m_factory);

    CPosition existing(&m_factory);
    if (FindStoredPosition(position, existing))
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

    // The look-up above goes by the code when no id is given, and a stored
    // row's Code need not be its client's (a position inserted by id keeps
    // the code it was given, an empty one too): the client's row in the
    // instrument is looked for by the client's record number as well. Two
    // rows of one client and instrument would both be counted by the
    // whole-book recalculation.
    CPosition same(&m_factory);
    same.SetClientID(part.GetReplID());
    same.SetInstr(*instrument.GetCode());
    if (same.Get(IDXPosition_ClientID_Instr))
        throw tq4base::CQ9Error("InsertPosition::Position is already exist.", 0u);

    CPosition row(&m_factory, position);
    FillFromClientAndInstrument(row.GetRecord(), part, instrument);
    row.GetRecord().OpenQuantity = position.Quantity;
    row.Insert();
}

void COleGoDisp::UpdatePosition(const SPositionStruct& position)
{
    CPart part(&m_factory);
    FindPositionClient(PositionCall::Update, position, part, &m_factory);

    CPosition stored(&m_factory);
    const bool found = FindStoredPosition(position, stored);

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
    // one, by the given code, the id then kept) and the given instrument
    // code, which are what the row is written with.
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
