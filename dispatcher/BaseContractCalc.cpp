// Base-contract calculations, the engine's drivers over the dispatcher's
// "tq4db" tables, and the queries of GO results and risk rows.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/BCD.h"
#include "base/Except.h"
#include "calc/PreCalc.h"
#include "dispatcher/GoDisp.h"
#include "model/Part.h"
#include "model/PartGO.h"
#include "model/Risk.h"
#include "platform/q9sys/Q9Printable.h"

namespace
{

// A copy of a 26.2 total: a 26.2 zero with the total's bytes over it.
Q9BCDII CopyTotal(const Q9BCDII& total)
{
    Q9BCDII copy;
    BCDInit26_2(copy);
    std::memcpy(copy.m_data, total.m_data, Q9BCDFormatBytes(Q9BCDMakeFormat(26, 2)));
    return copy;
}

// The codes of the futures and options whose client positions a
// recalculation of the base contract or MCS group `code` recalculates: the
// futures of the base contract, or of every base contract of its MCS group
// (of the group named `code` when no base contract has that code), and the
// options under their virtual futures.
std::vector<std::string> RecalculatedInstruments(ITblFactory* factory, const std::string& code)
{
    CBaseContractList group;
    CBaseContract bc(factory);
    if (bc.FindByCode(code))
    {
        const std::string mcs = bc.GetCodeMCSOrCodeRF();
        if (mcs.empty())
            group.Add(bc);
        else
            group.LoadByCodeMCS(factory, mcs);
    }
    else
        group.LoadByCodeMCS(factory, code);

    std::vector<std::string> instruments;
    for (const CBaseContract& member : group)
    {
        CFuturesList futures;
        futures.LoadByCodeBC(factory, member.GetCodeString());
        for (const CFutures& fut : futures)
        {
            instruments.push_back(fut.GetCodeString());
            CVirtFuturesList vfs;
            vfs.LoadByCodeRF(factory, fut.GetCodeString());
            for (const CVirtFutures& vf : vfs)
            {
                COptionList options;
                options.LoadByCodeVF(factory, vf.GetCodeString());
                for (const COption& option : options)
                    instruments.push_back(option.GetCodeString());
            }
        }
    }
    return instruments;
}

// The futures and options whose client rows include rows stored under
// `code`: the options of a virtual futures of that code; a futures of that
// code with its options; the futures of a base contract of that code, or of
// the base contracts of an MCS group of that code, with their options. A
// code may name several of these.
std::vector<std::string> InstrumentsUnder(ITblFactory* factory, const std::string& code)
{
    std::vector<std::string> instruments;
    // No row is stored under an empty code, and the base contracts of no
    // MCS group are no group.
    if (code.empty())
        return instruments;
    auto addOptions = [&](const std::string& vfCode) {
        COptionList options;
        options.LoadByCodeVF(factory, vfCode);
        for (const COption& option : options)
            instruments.push_back(option.GetCodeString());
    };
    auto addFutures = [&](const CFutures& fut) {
        instruments.push_back(fut.GetCodeString());
        CVirtFuturesList vfs;
        vfs.LoadByCodeRF(factory, fut.GetCodeString());
        for (const CVirtFutures& vf : vfs)
            addOptions(vf.GetCodeString());
    };
    auto addBaseContract = [&](const std::string& bcCode) {
        CFuturesList futures;
        futures.LoadByCodeBC(factory, bcCode);
        for (const CFutures& fut : futures)
            addFutures(fut);
    };

    CVirtFutures vf(factory);
    if (vf.FindByCode(code))
        addOptions(code);
    CFutures fut(factory);
    if (fut.FindByCode(code))
        addFutures(fut);
    CBaseContract bc(factory);
    if (bc.FindByCode(code))
        addBaseContract(code);
    CBaseContractList group;
    group.LoadByCodeMCS(factory, code);
    for (const CBaseContract& member : group)
        addBaseContract(member.GetCodeString());
    return instruments;
}

} // namespace

void COleGoDisp::PreCalcBC(const std::string& baseContractCode)
{
    CPreCalc::PreCalcBC(&m_factory, baseContractCode, false);
}

void COleGoDisp::PreCalcBCAll()
{
    CPreCalc::PreCalcBCAll(&m_factory);
}

void COleGoDisp::PreCalcBCAllLite()
{
    CPreCalc::PreCalcBCAllLite(&m_factory);
}

void COleGoDisp::ClearPoints(const std::string& instrumentCode)
{
    // The point rows of a code go: what the rows of the instruments under
    // that code reflect is no longer known. The rows of every other
    // instrument stay as they were, and so does what they reflect: a pair
    // forgotten there would have its position counted again on them.
    for (const std::string& instr : InstrumentsUnder(&m_factory, instrumentCode))
    {
        m_countedPositions.ForgetInstrument(instr);
        m_countedOrderLevels.ForgetInstrument(instr);
    }
    CPreCalc::ClearPoints(&m_factory, instrumentCode);
}

void COleGoDisp::CalcBC(const std::string& code)
{
    // An empty code names no base contract and would be taken as the MCS
    // group of every base contract without one: their points and GO rows
    // would be wiped and recalculated. Nothing asks for that.
    if (code.empty())
        throw tq4base::CQ9Error("CalcBC: the base contract or MCS group code is empty.", 0u);
    // Every stored order counts: the pending deltas reach table
    // MoneyCalcOrder first, every client's as at a Commit. A pair outside the
    // group then counts its change at its next calculation, from the levels
    // its rows were last brought to.
    ApplyPendingMoneyCalcOrders("CalcBC");
    // The point rows of the group's codes are wiped and the clients'
    // positions in its instruments recalculated (firms' own positions are
    // not): their rows reflect their stored positions then. (A failure
    // leaves nothing known of the group's instruments.)
    const std::vector<std::string> instruments = RecalculatedInstruments(&m_factory, code);
    for (const std::string& instr : instruments)
    {
        m_countedPositions.ForgetInstrument(instr);
        m_countedOrderLevels.ForgetInstrument(instr);
    }
    CPreCalc::CalcBC(&m_factory, code);
    for (const std::string& instr : instruments)
    {
        CPositionList positions;
        positions.LoadByInstr(&m_factory, instr);
        for (const CPosition& position : positions)
            if (position.GetClientID() != position.GetFirmID())
                RecordStored(position);
    }
}

void COleGoDisp::FastCalcBCAll()
{
    // Every stored order counts: the pending deltas reach table
    // MoneyCalcOrder first, as at a Commit.
    ApplyPendingMoneyCalcOrders("FastCalcBCAll");
    // Every point row goes; once the recalculation is done, the rows of
    // each client and instrument reflect its stored position and orders. (A
    // failure leaves nothing known: the rows are those of a part of the
    // book.)
    m_countedPositions.ForgetAll();
    m_countedOrderLevels.ForgetAll();
    CPreCalc::ClearAllPoints(&m_factory);
    CPreCalc::ClearAllClientGOs(&m_factory);
    CPositionList positions;
    positions.LoadAll(&m_factory);
    CPreCalc::FastCalcBCAll(&m_factory, positions);
    for (const CPosition& position : positions)
        RecordStored(position);
}

void COleGoDisp::RecordStored(const CPosition& position)
{
    m_countedPositions.Record(position.GetClientID(), position.GetInstr(), position.GetRecord());
    // The recalculation loaded the client's stored levels of the instrument
    // as they stand, every pending delta applied to them before.
    CMoneyCalcOrderList sells;
    CMoneyCalcOrderList buys;
    sells.LoadByClientDirIsin(&m_factory, static_cast<uint32_t>(position.GetIsin()), position.GetClientID(), 2);
    buys.LoadByClientDirIsin(&m_factory, static_cast<uint32_t>(position.GetIsin()), position.GetClientID(), 1);
    SCountedLevels levels;
    CountedLevelsOf(sells, buys, levels);
    m_countedOrderLevels.Record(position.GetClientID(), position.GetInstr(), levels);
}

Q9BCDII COleGoDisp::GetGoSum(const std::string& clientCode)
{
    CPart client(&m_factory);
    if (!client.FindByCode(clientCode))
        throw tq4base::CQ9Error(0u, "Client [%s] is absent.", Q9PrintableText(clientCode).c_str());

    CPartGOList rows;
    rows.LoadByPartID(&m_factory, client.GetReplID());
    Q9BCDII sum;
    BCDInit26_2(sum);
    for (const CPartGO& row : rows)
    {
        // Each GO as the totals keep it: through 16.5 into 26.2.
        const Q9BCDII go = BCDCopy26_2(BCDFromDouble16_5(row.GetGO()));
        BCDAssign(sum, BCDAdd26_2(sum, go));
    }
    return sum;
}

int64_t COleGoDisp::GetClientId(const std::string& clientCode)
{
    CPart client(&m_factory);
    return client.FindByCode(clientCode) ? client.GetReplID() : 0;
}

Q9BCDII COleGoDisp::GetClientGO()
{
    return CopyTotal(m_clientGO);
}

Q9BCDII COleGoDisp::GetFirmGO()
{
    return CopyTotal(m_firmGO);
}

void COleGoDisp::GetUSDRateRadius(double* value)
{
    *value = 0;
    CBaseContractList contracts;
    contracts.LoadAll(&m_factory);
    if (!contracts.IsEmpty())
        *value = contracts.At(0).GetUSDRateCurvatureRadius();
}

void COleGoDisp::GetEdgeCoeff(double* value)
{
    *value = 0;
    CBaseContractList contracts;
    contracts.LoadAll(&m_factory);
    if (!contracts.IsEmpty())
        *value = contracts.At(0).GetEdgeCoeff();
}

CListHolder* COleGoDisp::GetRisks(int64_t ownerId, uint8_t type)
{
    auto risks = std::make_unique<CRiskList>();
    risks->Load(&m_factory, ownerId, type, 0);
    return CListHolder::Create(std::move(risks));
}

CListHolder* COleGoDisp::GetRisksAll()
{
    auto risks = std::make_unique<CRiskList>();
    risks->LoadAll(&m_factory);
    return CListHolder::Create(std::move(risks));
}
