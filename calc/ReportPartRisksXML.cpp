/*
 * Holds the participant-risk report as SectionCount sections, each a map from participant code to
 * SPart. Each SPart holds its own code-keyed maps of instruments, base contracts and MCS base
 * contracts. The FindOrAdd operations create an entry with its code on first request and return
 * the existing one afterwards, and the calculation fills in the values. Compose writes
 * InitialMargin with three parts. InitialMarginBefore comes from the client virtual-futures
 * section and InitialMarginIntermediate from the client futures section. InitialMarginAfter holds
 * the clearing members followed by the clients. A section index outside 0 to SectionCount - 1
 * throws tq4base::CArgumentException.
 */
#include "calc/ReportPartRisksXML.h"

#include "base/BCD.h"
#include "base/Except.h"
#include "calc/ReportFormat.h"
#include "xml_dom/XmlWriter.h"

namespace
{

using SRisk = CReportPartRisksXML::SRisk;
using SInstrument = CReportPartRisksXML::SInstrument;
using SPart = CReportPartRisksXML::SPart;

// One risk entry. The number m is written as "Type" and "Desc": 0 is the
// minimal-step point, 1 the lower edge, n + 2 the upper edge; above n + 2 a
// sub-point where the element has sub-points, otherwise (and for every other
// m) the price point m - 1.
void WriteRisk(xml_dom::XmlWriter& writer, const char* name, const SRisk& risk, uint32_t pointsNum, bool withSubPoints,
               bool withPrice)
{
    const int64_t m = risk.m;
    // Done in 64 bits, so a pointsNum near the 32-bit maximum does not wrap when 2 is added.
    const int64_t upper = static_cast<int64_t>(pointsNum) + 2;
    // Both "   Point" and "SubPoint" are 8 characters long.
    std::string type = "   Point";
    std::string desc;
    // With pointsNum 10 the upper edge is 12. Then m 5 gives Desc "4", and m 14 gives SubPoint "1"
    // with sub-points, or Point "13" without them.
    if (m == 0)
        desc = "MinStep";
    else if (m == 1)
        desc = "ZL";
    else if (m == upper)
        desc = "ZR";
    else if (withSubPoints && m > upper)
    {
        type = "SubPoint";
        desc = IntToString(static_cast<int32_t>(m - upper - 1));
    }
    else
        desc = IntToString(static_cast<int32_t>(m - 1));

    writer.WriteStartElement(name);
    writer.WriteAttributeString("Type", type);
    writer.WriteAttributeString("Desc", desc);
    // X, when written, comes before Value.
    if (withPrice)
        writer.WriteAttributeString("X", DoubleToString5(risk.X));
    writer.WriteAttributeString("Value", DoubleToString5(risk.Value));
    writer.WriteEndElement();
}

// An instrument element with its code and SOMC risks, holding its risks.
void WriteInstrument(xml_dom::XmlWriter& writer, const char* name, const char* riskName, const SInstrument& instr,
                     bool withSubPoints, bool withPrice)
{
    writer.WriteStartElement(name);
    writer.WriteAttributeString("Code", instr.Code);
    writer.WriteAttributeString("NegUpRiskSOMC", DoubleToString5(instr.NegUpRiskSOMC));
    writer.WriteAttributeString("NegDownRiskSOMC", DoubleToString5(instr.NegDownRiskSOMC));
    for (const SRisk& risk : instr.Risks)
        WriteRisk(writer, riskName, risk, instr.PointsNum, withSubPoints, withPrice);
    writer.WriteEndElement();
}

// A virtual futures' risk list: one "Volatility" per run of entries of the
// same curve, carrying the curve value of the run's first entry.
void WriteNetPositive(xml_dom::XmlWriter& writer, bool flag, const SInstrument& vf, const std::vector<SRisk>& risks)
{
    writer.WriteStartElement("NetPositive");
    writer.WriteAttributeString("Flag", flag ? "1" : "0");
    // A new Volatility starts whenever Curve differs from the entry before it, compared exactly as
    // doubles. So curves 1, 1, 2, 1 give three Volatility elements, two of them for curve 1.
    bool open = false;
    double curve = 0.0;
    for (const SRisk& risk : risks)
    {
        if (!open || risk.Curve != curve)
        {
            if (open)
                writer.WriteEndElement();
            curve = risk.Curve;
            writer.WriteStartElement("Volatility");
            writer.WriteAttributeString("Value", DoubleToString5(curve));
            open = true;
        }
        // Virtual-futures entries are always written with sub-points and prices.
        WriteRisk(writer, "VF_Risk", risk, vf.PointsNum, true, true);
    }
    // An empty list still gives a NetPositive element, but with no Volatility inside.
    if (open)
        writer.WriteEndElement();
    writer.WriteEndElement();
}

void WriteParticipantTotals(xml_dom::XmlWriter& writer, const SPart& part)
{
    writer.WriteAttributeString("Code", part.Code);
    writer.WriteAttributeString("GO_value", DoubleToString5(part.GO_value));
    writer.WriteAttributeString("PossibleBlockedPledge", DoubleToString5(part.PossibleBlockedPledge));
    writer.WriteAttributeString("RezVMOrd", DoubleToString5(part.RezVMOrd));
    writer.WriteAttributeString("RezVMOrdUSD", DoubleToString5(part.RezVMOrdUSD));
    writer.WriteAttributeString("RezPremOrd", DoubleToString5(part.RezPremOrd));
    writer.WriteAttributeString("RezPremOrdUSD", DoubleToString5(part.RezPremOrdUSD));
}

void CheckSection(int section, const char* operation)
{
    if (section < 0 || section >= CReportPartRisksXML::SectionCount)
        throw tq4base::CArgumentException("CReportPartRisksXML::%s index is out of range", operation);
}

SInstrument& FindOrAdd(CReportPartRisksXML::InstrumentMap& map, const std::string& code)
{
    // try_emplace only builds an entry when the code is absent. The code is set only then, and an
    // existing entry is returned untouched.
    auto [it, inserted] = map.try_emplace(code);
    if (inserted)
        it->second.Code = code;
    return it->second;
}

} // namespace

CReportPartRisksXML::~CReportPartRisksXML()
{
    for (PartMap& section : m_sections)
        section.clear();
    ClearFileName();
}

void CReportPartRisksXML::Clear()
{
    for (PartMap& section : m_sections)
        section.clear();
    ClearFileName();
}

CReportPartRisksXML::SPart& CReportPartRisksXML::FindOrAddRecord(const std::string& code, int section)
{
    CheckSection(section, "FindOrAddRecord");
    // The section index is checked before the array is indexed.
    auto [it, inserted] = m_sections[static_cast<size_t>(section)].try_emplace(code);
    if (inserted)
        it->second.Code = code;
    return it->second;
}

CReportPartRisksXML::SInstrument& CReportPartRisksXML::FindOrAddInstrument(SPart& part, const std::string& code)
{
    return FindOrAdd(part.Instruments, code);
}

CReportPartRisksXML::SInstrument& CReportPartRisksXML::FindOrAddBaseContract(SPart& part, const std::string& code)
{
    return FindOrAdd(part.BaseContracts, code);
}

CReportPartRisksXML::SInstrument& CReportPartRisksXML::FindOrAddMCSBaseContract(SPart& part, const std::string& code)
{
    return FindOrAdd(part.MCSBaseContracts, code);
}

const CReportPartRisksXML::PartMap& CReportPartRisksXML::GetSection(int section) const
{
    CheckSection(section, "GetSection");
    return m_sections[static_cast<size_t>(section)];
}

std::string CReportPartRisksXML::Compose()
{
    return ComposeXml([this](xml_dom::XmlWriter& writer) {
        writer.WriteStartElement("InitialMargin");

        writer.WriteStartElement("InitialMarginBefore");
        // Participants come out in ascending code order, as the maps keep them.
        for (const auto& [code, client] : m_sections[SectionClientVirtFutures])
        {
            writer.WriteStartElement("Client-VF");
            writer.WriteAttributeString("Code", client.Code);
            for (const auto& [vfCode, vf] : client.Instruments)
            {
                writer.WriteStartElement("VirtualFutures");
                writer.WriteAttributeString("Code", vf.Code);
                // The first list carries the instrument's own NetPositive flag. SecondRisks is
                // written only when it is not empty, and always with Flag 1.
                WriteNetPositive(writer, vf.NetPositive, vf, vf.Risks);
                if (!vf.SecondRisks.empty())
                    WriteNetPositive(writer, true, vf, vf.SecondRisks);
                writer.WriteEndElement();
            }
            writer.WriteEndElement();
        }
        writer.WriteEndElement();

        writer.WriteStartElement("InitialMarginIntermediate");
        for (const auto& [code, client] : m_sections[SectionClientFutures])
        {
            writer.WriteStartElement("Client-Fut");
            writer.WriteAttributeString("Code", client.Code);
            for (const auto& [futCode, fut] : client.Instruments)
                WriteInstrument(writer, "Futures", "Fut_Risk", fut, true, true);
            writer.WriteEndElement();
        }
        writer.WriteEndElement();

        writer.WriteStartElement("InitialMarginAfter");
        // Every clearing member is written before any client, each group in code order.
        for (const auto& [code, member] : m_sections[SectionClearingMembers])
        {
            writer.WriteStartElement("ClearingMember");
            WriteParticipantTotals(writer, member);
            for (const auto& [instrCode, instr] : member.Instruments)
                WriteInstrument(writer, "Instrument", "INSTR_Risk", instr, false, false);
            writer.WriteEndElement();
        }
        for (const auto& [code, client] : m_sections[SectionClients])
        {
            writer.WriteStartElement("Client");
            WriteParticipantTotals(writer, client);
            // Within a client, MCS base contracts come first, then base contracts, then futures.
            // The contracts are written with neither prices nor sub-points.
            for (const auto& [bcCode, bc] : client.MCSBaseContracts)
                WriteInstrument(writer, "MCSBaseContract", "MCSBC_Risk", bc, false, false);
            for (const auto& [bcCode, bc] : client.BaseContracts)
                WriteInstrument(writer, "BaseContract", "BC_Risk", bc, false, false);
            for (const auto& [futCode, fut] : client.Instruments)
                WriteInstrument(writer, "Futures", "Fut_Risk", fut, false, true);
            writer.WriteEndElement();
        }
        writer.WriteEndElement();

        writer.WriteEndElement();
    });
}
