/*
 * Composes the instruments report as XML through the base's composing frame. Compose opens an
 * "Instruments" root with four group elements and hands each map entry, in key order, to a helper
 * that writes one element: "BC" for base contracts, "Fut" with a nested "FuturesRisk" for futures,
 * "VF" for virtual futures, and "Opt" with one "Volatility" per curve for options. Risk vectors
 * become bracketed, comma-separated lists built by one shared helper. Constructors give new
 * entries' decimal fields their zero, and Clear and the destructor empty the four maps together
 * with the file name.
 */
#include "calc/ReportRisksXML.h"

#include <algorithm>

#include "base/BCD.h"
#include "calc/OptionPricing.h"
#include "calc/ReportFormat.h"
#include "xml_dom/XmlWriter.h"

namespace
{

// Sets the decimal to format 16.5 first, then to zero; the constructors below use this for each
// decimal field.
Q9BCDII Zero16_5()
{
    Q9BCDII value;
    Q9BCDIIInit(&value, Q9BCD_FMT_16_5);
    Q9BCDIISetZero(&value);
    return value;
}

// "[" then the values joined by ", " then "]".
template <typename T, typename Format>
std::string ListToString(const std::vector<T>& values, size_t count, Format format)
{
    // Only the first count values are written, so count must not exceed values.size(). Example:
    // values {1.5, 2} with count 2 give "[" + format(1.5) + ", " + format(2) + "]", and count 0
    // gives "[]".
    std::string text = "[";
    for (size_t i = 0; i < count; ++i)
    {
        if (i != 0)
            text += ", ";
        text += format(values[i]);
    }
    text += "]";
    return text;
}

void WriteBaseContract(xml_dom::XmlWriter& writer, const CReportRisksXML::SBaseContract& bc)
{
    // The base contract's fields become attributes of one "BC" element with no children, written
    // in this fixed order.
    writer.WriteStartElement("BC");
    writer.WriteAttributeString("Code", bc.Code);
    writer.WriteAttributeString("CodeMCS", bc.CodeMCS);
    writer.WriteAttributeString("CurrVolat", BCDToString5(bc.CurrVolat));
    writer.WriteAttributeString("EdgeCoeff", DoubleToString5(bc.EdgeCoeff));
    writer.WriteAttributeString("IsUSDContract", IntToString(bc.IsUSDContract));
    writer.WriteAttributeString("Is_pct", IntToString(bc.Is_pct));
    writer.WriteAttributeString("PointsNum", UIntToString(bc.PointsNum));
    writer.WriteAttributeString("Rate", BCDToString5(bc.Rate));
    writer.WriteAttributeString("SOMC", DoubleToString5(bc.SOMC));
    writer.WriteAttributeString("SubRiskStep", DoubleToString5(bc.SubRiskStep));
    writer.WriteAttributeString("USDRateCurvatureRadius", DoubleToString5(bc.USDRateCurvatureRadius));
    writer.WriteAttributeString("VolatNum", UIntToString(bc.VolatNum));
    writer.WriteEndElement();
}

void WriteFutures(xml_dom::XmlWriter& writer, const CReportRisksXML::SFutures& fut)
{
    // "Fut" stays open until the end so that its "FuturesRisk" child is nested inside it.
    writer.WriteStartElement("Fut");
    writer.WriteAttributeString("CalcPrice", BCDToString5(fut.CalcPrice));
    writer.WriteAttributeString("Code", fut.Code);
    writer.WriteAttributeString("CodeBC", fut.CodeBC);
    writer.WriteAttributeString("CoverZL", DoubleToString12(fut.CoverZL));
    writer.WriteAttributeString("CoverZR", DoubleToString12(fut.CoverZR));
    writer.WriteAttributeString("ExpireDate", DateToString(fut.ExpireDate));
    writer.WriteAttributeString("Limit", DoubleToString5(fut.Limit));
    writer.WriteAttributeString("Lot", IntToString(fut.Lot));
    writer.WriteAttributeString("MinStep", DoubleToString5(fut.MinStep));
    writer.WriteAttributeString("MinStepPrice", DoubleToString5(fut.MinStepPrice));
    writer.WriteAttributeString("RealCalcPrice", BCDToString5(fut.RealCalcPrice));
    if (fut.Spot == 0)
        writer.WriteAttributeString("Spot", "");
    else if (fut.Spot == 1)
        writer.WriteAttributeString("Spot", "Spot");
    else if (fut.Spot == 3)
        writer.WriteAttributeString("Spot", "MainSpot");
    writer.WriteAttributeString("SpreadAspect", IntToString(fut.SpreadAspect));
    writer.WriteAttributeString("SubRisk", IntToString(fut.SubRisk));
    writer.WriteAttributeString("ZL", DoubleToString12(fut.ZL));
    writer.WriteAttributeString("ZR", DoubleToString12(fut.ZR));

    // The point risks with their indexes 0, 1, 2 ..., followed, when the
    // futures has sub-risk, by the sub-point risks with their own indexes.
    std::vector<double> risks = fut.PointRisks;
    // Example: PointRisks {a, b, c}, SubRisk 1, SubPointRisks {d, e} and SubPointIndexes {7, 9}
    // give Ft "[a, b, c, d, e]" and SubPointRiskInd "[0, 1, 2, 7, 9]"; with SubRisk 0 both lists
    // stop after c and 2.
    std::vector<int32_t> indexes;
    for (size_t i = 0; i < fut.PointRisks.size(); ++i)
        indexes.push_back(static_cast<int32_t>(i));
    // Sub-point values are appended only when both conditions hold, so an empty SubPointRisks adds
    // no indexes either, even with SubRisk set.
    if (fut.SubRisk != 0 && !fut.SubPointRisks.empty())
    {
        risks.insert(risks.end(), fut.SubPointRisks.begin(), fut.SubPointRisks.end());
        indexes.insert(indexes.end(), fut.SubPointIndexes.begin(), fut.SubPointIndexes.end());
    }
    writer.WriteStartElement("FuturesRisk");
    writer.WriteAttributeString("Ft", ListToString(risks, risks.size(), DoubleToString12));
    writer.WriteAttributeString("SubPointRiskInd",
                                ListToString(indexes, indexes.size(), [](int32_t n) { return IntToString(n); }));
    // SubRisk is written twice, once on "Fut" and again on its "FuturesRisk" child.
    writer.WriteAttributeString("SubRisk", IntToString(fut.SubRisk));
    writer.WriteEndElement();
    writer.WriteEndElement();
}

void WriteVirtFutures(xml_dom::XmlWriter& writer, const CReportRisksXML::SVirtFutures& vf)
{
    writer.WriteStartElement("VF");
    writer.WriteAttributeString("A", DoubleToString5(vf.A));
    writer.WriteAttributeString("B", DoubleToString5(vf.B));
    writer.WriteAttributeString("C", DoubleToString5(vf.C));
    writer.WriteAttributeString("Code", vf.Code);
    writer.WriteAttributeString("CodeRF", vf.CodeRF);
    writer.WriteAttributeString("D", DoubleToString5(vf.D));
    writer.WriteAttributeString("E", DoubleToString5(vf.E));
    writer.WriteAttributeString("ExpireDate", DateToString(vf.ExpireDate));
    writer.WriteAttributeString("FuturesType", IntToString(vf.FuturesType));
    writer.WriteAttributeString("MaxAddRisk", DoubleToString5(vf.MaxAddRisk));
    writer.WriteAttributeString("NetPositive", IntToString(vf.NetPositive));
    writer.WriteAttributeString("S", DoubleToString5(vf.S));
    writer.WriteAttributeString("SqrtT", DoubleToString5(vf.SqrtT));
    writer.WriteAttributeString("UseNullVolat", IntToString(vf.UseNullVolat));
    writer.WriteAttributeString("VolatRange", DoubleToString5(vf.VolatRange));
    writer.WriteEndElement();
}

void WriteOption(xml_dom::XmlWriter& writer, const CReportRisksXML::SOption& opt)
{
    writer.WriteStartElement("Opt");
    writer.WriteAttributeString("CalcOptPrice", BCDToString5(opt.CalcOptPrice));
    writer.WriteAttributeString("Code", opt.Code);
    writer.WriteAttributeString("CodeVF", opt.CodeVF);
    // OptionTypeOf decides the name: only a result equal to kOptionPut writes "Put", and every
    // other value writes "Call".
    writer.WriteAttributeString("OptType", OptionTypeOf(opt.OptType) == kOptionPut ? "Put" : "Call");
    writer.WriteAttributeString("Strike", BCDToString5(opt.Strike));
    // One "Volatility" child is written per curve, in the order the vector holds them; an option
    // with no curves gives an "Opt" without children.
    for (const CReportRisksXML::SOptionCurve& curve : opt.Volatilities)
    {
        writer.WriteStartElement("Volatility");
        writer.WriteAttributeString("AddRiskArray",
                                    ListToString(curve.AddRisk, curve.AddRisk.size(), DoubleToString12));
        // As many prices as extra risks, never more than the curve holds.
        const size_t prices = std::min(curve.AddRisk.size(), curve.OptPrice.size());
        // Example: 3 extra risks and 5 prices write all 3 risks and the first 3 prices; 4 risks
        // and 2 prices write 4 risks and both prices.
        writer.WriteAttributeString("OptPriceArray", ListToString(curve.OptPrice, prices, DoubleToString12));
        writer.WriteAttributeString("k", DoubleToString5(curve.k));
        writer.WriteEndElement();
    }
    writer.WriteEndElement();
}

} // namespace

// Only the entry kinds with decimal fields have constructors; SVirtFutures relies on its in-class
// defaults alone.
CReportRisksXML::SBaseContract::SBaseContract() : CurrVolat(Zero16_5()), Rate(Zero16_5()) {}

CReportRisksXML::SFutures::SFutures() : CalcPrice(Zero16_5()), RealCalcPrice(Zero16_5()) {}

CReportRisksXML::SOption::SOption() : CalcOptPrice(Zero16_5()), Strike(Zero16_5()) {}

// Performs the same steps as Clear, written out here instead of going through the virtual call.
CReportRisksXML::~CReportRisksXML()
{
    baseContracts.clear();
    futures.clear();
    virtFutures.clear();
    options.clear();
    ClearFileName();
}

// Leaves the report disabled: with the file name empty, IsEnabled is false and Save writes nothing
// until SetFileName, which itself runs Clear before keeping the new name.
void CReportRisksXML::Clear()
{
    baseContracts.clear();
    futures.clear();
    virtFutures.clear();
    options.clear();
    ClearFileName();
}

std::string CReportRisksXML::Compose()
{
    // The four group elements are always written, so empty maps still compose to the root with
    // four empty groups. A writer exception thrown inside is caught by ComposeXml, which then
    // gives an empty text.
    return ComposeXml([this](xml_dom::XmlWriter& writer) {
        writer.WriteStartElement("Instruments");
        writer.WriteStartElement("BaseContracts");
        // The map key is not written; the "Code" attribute comes from the entry's own Code field.
        for (const auto& [code, bc] : baseContracts)
            WriteBaseContract(writer, bc);
        writer.WriteEndElement();
        writer.WriteStartElement("Futures");
        for (const auto& [code, fut] : futures)
            WriteFutures(writer, fut);
        writer.WriteEndElement();
        writer.WriteStartElement("VirtFutures");
        for (const auto& [code, vf] : virtFutures)
            WriteVirtFutures(writer, vf);
        writer.WriteEndElement();
        writer.WriteStartElement("Options");
        for (const auto& [code, opt] : options)
            WriteOption(writer, opt);
        writer.WriteEndElement();
        writer.WriteEndElement();
    });
}
