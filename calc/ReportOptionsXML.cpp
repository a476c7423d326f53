/*
 * Builds the options report in memory and turns it into XML. GetOption and GetVolatility find or
 * create entries in a map keyed by option code and, inside each option, by curve number; the two
 * Add operations append points to a curve's arrays, and the caller writes the remaining values
 * directly. Compose walks both maps in key order and writes Instruments, then one OptionRisk per
 * option, one Volatility per curve and its two point arrays. Clear and the destructor drop every
 * entry and the file name.
 */
#include "calc/ReportOptionsXML.h"

#include <cstring>

#include "base/BCD.h"
#include "calc/ReportFormat.h"
#include "xml_dom/XmlWriter.h"

CReportOptionsXML::~CReportOptionsXML()
{
    m_options.clear();
    ClearFileName();
}

void CReportOptionsXML::Clear()
{
    m_options.clear();
    ClearFileName();
}

CReportOptionsXML::SOption& CReportOptionsXML::GetOption(const std::string& code)
{
    auto found = m_options.find(code);
    if (found != m_options.end())
        return found->second;
    // The map key keeps the full code, so two codes that share their first 25 characters make two
    // entries that are written with the same Instr.
    SOption& option = m_options[code];
    // At most 25 characters, always zero-terminated (the array is zeroed).
    std::strncpy(option.Code, code.c_str(), CodeSize - 1);
    return option;
}

CReportOptionsXML::SVolatility& CReportOptionsXML::GetVolatility(SOption& option, int32_t curve)
{
    auto found = option.volatilities.find(curve);
    if (found != option.volatilities.end())
        return found->second;
    // The curve number is set only when the record is made; Value stays 0.0 until the caller
    // writes it.
    SVolatility& volatility = option.volatilities[curve];
    volatility.k = curve;
    return volatility;
}

void CReportOptionsXML::AddOptPricePoint(SVolatility& curve, const SPoint& point)
{
    // Points keep the order of the calls; Compose writes them in that order, not sorted by Num.
    curve.OptPriceArray.Points.push_back(point);
}

void CReportOptionsXML::AddAddRiskPoint(SVolatility& curve, const SPoint& point)
{
    curve.AddRiskArray.Points.push_back(point);
}

namespace
{

// One "Point" element; the price is written for the price array only.
void WritePoint(xml_dom::XmlWriter& writer, const std::string& desc, const CReportOptionsXML::SPoint& point,
                bool withPrice)
{
    writer.WriteStartElement("Point");
    writer.WriteAttributeString("Desc", desc);
    writer.WriteAttributeString("Value", DoubleToString5(point.Value));
    if (withPrice)
        writer.WriteAttributeString("X", DoubleToString5(point.X));
    writer.WriteEndElement();
}

void WritePointArray(xml_dom::XmlWriter& writer, const char* name, const CReportOptionsXML::SPointArray& array,
                     bool withPrice)
{
    writer.WriteStartElement(name);
    // LoOver and HiOver are written even when never set, as zeros from SPoint's defaults.
    WritePoint(writer, "ZL", array.LoOver, withPrice);
    for (const CReportOptionsXML::SPoint& point : array.Points)
        WritePoint(writer, IntToString(point.Num), point, withPrice);
    WritePoint(writer, "ZR", array.HiOver, withPrice);
    writer.WriteEndElement();
}

} // namespace

std::string CReportOptionsXML::Compose()
{
    return ComposeXml([this](xml_dom::XmlWriter& writer) {
        writer.WriteStartElement("Instruments");
        for (const auto& [code, option] : m_options)
        {
            writer.WriteStartElement("OptionRisk");
            // Instr is the truncated Code, not the map key.
            writer.WriteAttributeString("Instr", option.Code);
            for (const auto& [curve, volatility] : option.volatilities)
            {
                writer.WriteStartElement("Volatility");
                writer.WriteAttributeString("Value", DoubleToString5(volatility.Value));
                writer.WriteAttributeString("k", IntToString(volatility.k));
                WritePointArray(writer, "OptPriceArray", volatility.OptPriceArray, true);
                WritePointArray(writer, "AddRiskArray", volatility.AddRiskArray, false);
                writer.WriteEndElement();
            }
            writer.WriteEndElement();
        }
        writer.WriteEndElement();
    });
}
