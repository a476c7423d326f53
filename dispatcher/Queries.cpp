// List queries: each reads one table, or one key range of it, into a new
// entity list and hands it out in a new box that the caller owns. A query
// keeps nothing: every box is a snapshot of the tables at that moment.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "dispatcher/GoDisp.h"
#include "dispatcher/PartNaming.h"
#include "model/Model.h"

namespace
{

// The box around a list; a list whose loader threw never reaches it (the
// unique_ptr frees it on the way out).
template <class L>
CListHolder* Box(std::unique_ptr<L> list)
{
    return CListHolder::Create(std::move(list));
}

// A new list filled by LoadAll from the factory.
template <class L>
CListHolder* LoadAllBox(ITblFactory* factory)
{
    auto list = std::make_unique<L>();
    list->LoadAll(factory);
    return Box(std::move(list));
}

// The participant of client code `client` whose firm is `firm`: the code of
// the firm of its FirmID, or the Firm its row was stored with (a rename of
// the firm leaves its old code in its clients' rows). False when there is
// none.
bool FindParticipant(ITblFactory* factory, const std::string& firm, const std::string& client, CPart& part)
{
    return part.FindByCode(client) && IsCodeOfPart(factory, part.GetFirmID(), firm, part.GetFirmString());
}

// The record number of the participant of that firm and code, or 0 when
// there is none.
int64_t FindParticipantId(ITblFactory* factory, const std::string& firm, const std::string& client)
{
    CPart part(factory);
    return FindParticipant(factory, firm, client, part) ? part.GetReplID() : 0;
}

} // namespace

CListHolder* COleGoDisp::GetBaseContracts()
{
    return LoadAllBox<CBaseContractList>(&m_factory);
}

CListHolder* COleGoDisp::GetFutures()
{
    return LoadAllBox<CFuturesList>(&m_factory);
}

CListHolder* COleGoDisp::GetVirtFutures()
{
    return LoadAllBox<CVirtFuturesList>(&m_factory);
}

CListHolder* COleGoDisp::GetOptions()
{
    return LoadAllBox<COptionList>(&m_factory);
}

CListHolder* COleGoDisp::GetExtraRisksAll()
{
    return LoadAllBox<COptionRiskList>(&m_factory);
}

CListHolder* COleGoDisp::GetExtraRisks(const std::string& instrumentCode, uint8_t curve)
{
    auto list = std::make_unique<COptionRiskList>();
    list->LoadByCodeCurve(&m_factory, instrumentCode, curve);
    return Box(std::move(list));
}

CListHolder* COleGoDisp::GetOrdersAll()
{
    return LoadAllBox<COrderList>(&m_factoryEx1);
}

CListHolder* COleGoDisp::GetPositionsAll()
{
    return LoadAllBox<CPositionList>(&m_factory);
}

CListHolder* COleGoDisp::GetPartsAll()
{
    return LoadAllBox<CPartList>(&m_factory);
}

CListHolder* COleGoDisp::GetPartsByFirmClient(const std::string& firm, const std::string& client)
{
    auto list = std::make_unique<CPartList>();
    CPart part(&m_factory);
    if (FindParticipant(&m_factory, firm, client, part))
        list->Add(part);
    return Box(std::move(list));
}

CListHolder* COleGoDisp::GetParts(const std::string& firm)
{
    // The participants of the participant of that code are found through
    // its record number (their FirmID), whatever Firm their rows were stored
    // with: a rename of the firm leaves its old code there, and another
    // participant may take it since. Rows that name no firm by number
    // (FirmID 0) are its by their Firm. Only a code that no participant has
    // finds the rows stored with that Firm. In Code order either way.
    auto list = std::make_unique<CPartList>();
    CPart named(&m_factory);
    if (!named.FindByCode(firm))
    {
        list->LoadByFirm(&m_factory, firm);
        return Box(std::move(list));
    }
    list->LoadByFirmID(&m_factory, named.GetReplID());
    CPartList byFirm;
    byFirm.LoadByFirm(&m_factory, firm);
    for (const CPart& part : byFirm)
        if (part.GetFirmID() == 0)
            list->Add(part);
    std::vector<CPart>& parts = list->Items();
    std::sort(parts.begin(), parts.end(), [](const CPart& a, const CPart& b) {
        return std::memcmp(a.GetRecord().Code, b.GetRecord().Code, sizeof(a.GetRecord().Code)) < 0;
    });
    return Box(std::move(list));
}

CListHolder* COleGoDisp::GetPointsAll()
{
    return LoadAllBox<CPartRiskList>(&m_factory);
}

CListHolder* COleGoDisp::GetPartGOsAll()
{
    return LoadAllBox<CPartGOList>(&m_factory);
}

// The client-keyed queries find the participant by firm and code first, and
// its rows by its record number. A pair that no participant has gives an
// empty box: loading by the id 0 would hand out whatever rows carry no
// participant.

CListHolder* COleGoDisp::GetOrders(const std::string& instrumentCode, const std::string& firm,
                                   const std::string& client, uint8_t direction)
{
    auto list = std::make_unique<COrderList>();
    const int64_t id = FindParticipantId(&m_factory, firm, client);
    if (id != 0)
        list->LoadByClientDirInstr(&m_factoryEx1, instrumentCode, id, direction);
    return Box(std::move(list));
}

CListHolder* COleGoDisp::GetPositions(const std::string& firm, const std::string& client,
                                      const std::string& instrumentCode)
{
    auto list = std::make_unique<CPositionList>();
    const int64_t id = FindParticipantId(&m_factory, firm, client);
    if (id != 0)
        list->LoadByClientInstr(&m_factory, instrumentCode, id);
    return Box(std::move(list));
}

CListHolder* COleGoDisp::GetPoints(const std::string& firm, const std::string& client,
                                   const std::string& instrumentCode)
{
    auto list = std::make_unique<CPartRiskList>();
    const int64_t id = FindParticipantId(&m_factory, firm, client);
    if (id != 0)
        list->LoadByOwnerInstr(&m_factory, id, instrumentCode);
    return Box(std::move(list));
}

CListHolder* COleGoDisp::GetPartGOs(const std::string& firm, const std::string& client)
{
    auto list = std::make_unique<CPartGOList>();
    const int64_t id = FindParticipantId(&m_factory, firm, client);
    if (id != 0)
        list->LoadByPartID(&m_factory, id);
    return Box(std::move(list));
}
