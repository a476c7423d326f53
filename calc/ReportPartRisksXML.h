#pragma once

// The margin report: initial margin per clearing member and client before,
// during and after a calculation. No operation of the system fills it, so an
// enabled report is written as its skeleton; the composer still writes every
// entry found in its sections in the full format.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "calc/ReportXML.h"

class CReportPartRisksXML : public CReportXML
{
public:
    // Sections, each keyed by participant code.
    enum ESection : int
    {
        SectionClearingMembers = 0,   // "InitialMarginAfter", "ClearingMember"
        SectionClients = 1,           // "InitialMarginAfter", "Client"
        SectionClientFutures = 2,     // "InitialMarginIntermediate", "Client-Fut"
        SectionUnused = 3,            // never written
        SectionClientVirtFutures = 4, // "InitialMarginBefore", "Client-VF"
        SectionCount = 5
    };

    // One risk value: its number m (0 the minimal-step point, 1 the lower
    // edge, 2 .. n + 1 the price points, n + 2 the upper edge, above that the
    // sub-points; n being the PointsNum of the instrument), the price, the
    // value and the value of its volatility curve.
    struct SRisk
    {
        int32_t m = 0;
        double X = 0.0;
        double Value = 0.0;
        double Curve = 0.0;
    };

    // One instrument of a participant. A virtual futures writes its risks as
    // one "Volatility" per run of entries with the same curve value.
    struct SInstrument
    {
        std::string Code;
        uint32_t PointsNum = 0;
        double NegUpRiskSOMC = 0.0;
        double NegDownRiskSOMC = 0.0;
        bool NetPositive = false; // virtual futures only
        std::vector<SRisk> Risks;
        std::vector<SRisk> SecondRisks; // virtual futures only, net-positive list
    };
    using InstrumentMap = std::map<std::string, SInstrument>;

    // One clearing member or client. Instruments holds the "Instrument"
    // entries of a clearing member, the "Futures" of a client and the
    // "VirtualFutures" of a client in the before section; BaseContracts and
    // MCSBaseContracts the "BaseContract" and "MCSBaseContract" of a client.
    struct SPart
    {
        std::string Code;
        double GO_value = 0.0;
        double PossibleBlockedPledge = 0.0;
        double RezVMOrd = 0.0;
        double RezVMOrdUSD = 0.0;
        double RezPremOrd = 0.0;
        double RezPremOrdUSD = 0.0;
        InstrumentMap Instruments;
        InstrumentMap BaseContracts;
        InstrumentMap MCSBaseContracts;
    };
    using PartMap = std::map<std::string, SPart>;

    CReportPartRisksXML() = default;
    ~CReportPartRisksXML() override;

    void Clear() override;
    std::string Compose() override;

    // The section's entry of the code, made empty (with the code) when
    // absent. A section outside 0..4 raises tq4base::CArgumentException.
    SPart& FindOrAddRecord(const std::string& code, int section);
    // The participant's sub-entry of the instrument code, made empty (with
    // the code) when absent.
    static SInstrument& FindOrAddInstrument(SPart& part, const std::string& code);
    static SInstrument& FindOrAddBaseContract(SPart& part, const std::string& code);
    static SInstrument& FindOrAddMCSBaseContract(SPart& part, const std::string& code);

    // A section's entries; outside 0..4 raises tq4base::CArgumentException.
    const PartMap& GetSection(int section) const;

private:
    std::array<PartMap, SectionCount> m_sections;
};
