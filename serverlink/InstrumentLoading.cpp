// The instrument request: the server's base contracts, futures, virtual
// futures and options replace the contents of the four instrument tables in
// one storage transaction.
//
// Order of work: the refusals first (no connection, not logged in, loaded
// already on this connection); the request and its reply; then, unless the
// reply's document element is empty, the transaction is begun (refused
// inside the caller's transaction), the four tables are emptied and each
// element is inserted through the holder. A reply that cannot be read rolls
// the transaction back, so the instruments held before survive, and so does
// a commit the storage refuses (the load then fails with the holder's error);
// an insert the dispatcher refuses leaves its error in the holder and the
// load goes on.
#include <string.h>

#include "base/BCD.h"
#include "base/Except.h"
#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "dispatcher/GoDispHolder.h"
#include "model/RecordText.h"
#include "platform/q9sys/Q9Time.h"
#include "serverlink/ReplyValues.h"
#include "serverlink/ServerRequests.h"
#include "xml_dom/xml_dom.h"

namespace
{

// The value of one attribute of the current element, converted into a field.
class CAttributeReader
{
public:
    explicit CAttributeReader(const xml_dom::XmlReader& reader) : m_reader(reader) {}

    // The first 25 characters (a code field holds no more).
    template <size_t N>
    void Text(const char* name, char (&field)[N])
    {
        SetTextField(field, Value(name));
    }
    // atol on a 32-bit long; the caller stores it in the field's width (its
    // low bits). Numbers are returned, not written through references: the
    // packed records hold doubles at addresses that are not 8-aligned.
    int32_t Integer(const char* name) const { return AttributeToLong(Value(name).c_str()); }
    double Real(const char* name) const { return AttributeToReal(Value(name).c_str()); }
    // Read as a real, made a 16.5 decimal and assigned in the field's own
    // format; a value the decimal cannot hold raises CQ9Error.
    void Decimal(const char* name, Q9BCDII& field)
    {
        BCDAssign(field, BCDFromDouble16_5(AttributeToReal(Value(name).c_str())));
    }
    // Parsed into the field; a text that does not parse leaves the zero
    // date-time the parser writes.
    void DateTime(const char* name, CQ9DateTime& field) { Q9TimeGetFromStr(&field, Value(name).c_str()); }

private:
    std::string Value(const char* name) const { return GetXmlAttribute(m_reader, name); }

    const xml_dom::XmlReader& m_reader;
};

SBaseContractStruct ReadBaseContract(const xml_dom::XmlReader& reader)
{
    SBaseContractStruct r;
    r.Clear();
    CAttributeReader a(reader);
    a.Text("Code", r.Code);
    a.Text("CodeMCS", r.CodeMCS);
    r.VolatNum = static_cast<decltype(r.VolatNum)>(a.Integer("VolatNum"));
    r.PointsNum = static_cast<decltype(r.PointsNum)>(a.Integer("PointsNum"));
    r.SubRiskStep = a.Real("SubRiskStep");
    r.Is_pct = static_cast<decltype(r.Is_pct)>(a.Integer("Is_pct"));
    a.Decimal("Rate", r.Rate);
    a.Decimal("CurrVolat", r.CurrVolat);
    r.IsUSDContract = static_cast<decltype(r.IsUSDContract)>(a.Integer("MSPType"));
    r.USDRateCurvatureRadius = a.Real("CurrencyRateCurvatureRadius");
    r.ShortOptionMinimumCharge = a.Real("ShortOptionMinimumCharge");
    r.EdgeCoeff = a.Real("EdgeCoeff");
    // Missing or 0 (minus zero included): the exchange's default.
    if (r.EdgeCoeff == 0.0)
        r.EdgeCoeff = 0.25;
    return r;
}

SFuturesStruct ReadFutures(const xml_dom::XmlReader& reader)
{
    SFuturesStruct r;
    r.Clear();
    CAttributeReader a(reader);
    a.Text("Code", r.Code);
    r.Isin = static_cast<decltype(r.Isin)>(a.Integer("Isin"));
    a.Text("CodeBC", r.CodeBC);
    r.Limit = a.Real("Limit");
    a.Decimal("CalcFutPrice", r.CalcFutPrice);
    r.SpreadAspect = static_cast<decltype(r.SpreadAspect)>(a.Integer("SpreadAspect"));
    r.MinStepPrice = a.Real("MinStepPrice");
    a.DateTime("ExpiredDate", r.ExpiredDate);
    r.Days_to_exp = static_cast<decltype(r.Days_to_exp)>(a.Integer("Days_to_exp"));
    r.MinStep = a.Real("MinStep");
    r.Spot = static_cast<decltype(r.Spot)>(a.Integer("Spot"));
    a.Decimal("RealCalcPrice", r.RealCalcPrice);
    r.SubRisk = static_cast<decltype(r.SubRisk)>(a.Integer("SubRisk"));
    r.Lot = static_cast<decltype(r.Lot)>(a.Integer("Lot"));
    // A missing lot is 1 for a futures, 0 for a spot instrument.
    if (r.Lot == 0 && r.Spot == 0)
        r.Lot = 1;
    return r;
}

SVirtFuturesStruct ReadVirtFutures(const xml_dom::XmlReader& reader)
{
    SVirtFuturesStruct r;
    r.Clear();
    CAttributeReader a(reader);
    a.Text("Code", r.Code);
    a.Text("CodeRF", r.CodeRF);
    r.NetPositive = static_cast<decltype(r.NetPositive)>(a.Integer("NetPositive"));
    r.VolatRange = a.Real("VolatRange");
    r.SqrtT = a.Real("SqrtT");
    r.MaxAddRisk = a.Real("MaxAddRisk");
    r.A = a.Real("A");
    r.B = a.Real("B");
    r.C = a.Real("C");
    r.D = a.Real("D");
    r.E = a.Real("E");
    r.S = a.Real("S");
    a.DateTime("ExpiredDate", r.ExpiredDate);
    r.Days_to_exp = static_cast<decltype(r.Days_to_exp)>(a.Integer("Days_to_exp"));
    r.UseNullVolat = static_cast<decltype(r.UseNullVolat)>(a.Integer("UseNullVolat"));
    r.FuturesType = static_cast<decltype(r.FuturesType)>(a.Integer("FuturesType"));
    return r;
}

SOptionStruct ReadOption(const xml_dom::XmlReader& reader)
{
    SOptionStruct r;
    r.Clear();
    CAttributeReader a(reader);
    a.Text("Code", r.Code);
    r.Isin = static_cast<decltype(r.Isin)>(a.Integer("Isin"));
    a.Text("CodeVF", r.CodeVF);
    a.Decimal("Strike", r.Strike);
    r.OptType = static_cast<decltype(r.OptType)>(a.Integer("OptType"));
    a.Decimal("CalcOptPrice", r.CalcOptPrice);
    return r;
}

// Inserts one reply element through the holder when its name is one of the
// four instrument tables; the insert's own failure is the holder's.
void InsertElement(CGoDispHolder& holder, const xml_dom::XmlReader& reader)
{
    if (reader.GetNodeType() != xml_dom::XNT_ELEMENT)
        return;
    const char* name = reader.GetName();
    if (EqualsNoCase(name, "BaseContract"))
    {
        const SBaseContractStruct r = ReadBaseContract(reader);
        holder.InsertBaseContract(&r);
    }
    else if (EqualsNoCase(name, "Futures"))
    {
        const SFuturesStruct r = ReadFutures(reader);
        holder.InsertFutures(&r);
    }
    else if (EqualsNoCase(name, "VirtFutures"))
    {
        const SVirtFuturesStruct r = ReadVirtFutures(reader);
        holder.InsertVirtFutures(&r);
    }
    else if (EqualsNoCase(name, "Option"))
    {
        const SOptionStruct r = ReadOption(reader);
        holder.InsertOption(&r);
    }
}

const char* const kInstrumentTables[] = {"BaseContract", "Futures", "VirtFutures", "Option"};

} // namespace

bool CGoMQClient::RequestInstruments(const CQ9DateTime* at)
{
    CClientBusyScope busy(*this);
    // Named like the facade's method, whose request this is.
    static OnlineTimer requestTimer("COleKavel::GetInstrumentParameters");
    static OnlineTimer sendTimer("Q9MQSendMsg in COleKavel::GetInstrumentParameters");
    OnlineTimerGuard measure(requestTimer);
    try
    {
        Exchange ex;
        ex.type = kTypeInstruments;
        ex.replyType = kTypeInstrumentsReply;
        ex.packedReply = true;
        ex.element = "RequestInstruments";
        ex.attributes = {{"msg_type", "103"}};
        if (at)
            ex.attributes.emplace_back("datetime", FormatRequestDateTime(*at));
        ex.codeNotLogged = kCodeGeneral;
        ex.codeWrongType = 0;
        ex.refuseWhenLoaded = true;
        ex.sendTimer = &sendTimer;
        ex.onElementMade = [at] {
            if (at)
                TQ4_LOG_INFO("RequestInstruments with datetime: %04u/%02u/%02u %02u:%02u:%02u",
                             static_cast<unsigned>(at->year), static_cast<unsigned>(at->month),
                             static_cast<unsigned>(at->day), static_cast<unsigned>(at->hour),
                             static_cast<unsigned>(at->min), static_cast<unsigned>(at->sec));
            else
                TQ4_LOG_INFO("RequestInstruments without datetime");
        };
        if (!SendRequest(ex) || !UnpackReply(ex))
            return false;
        if (ex.unpacked)
        {
            TQ4_LOG_INFO("COleKavel::GetInstrumentParameters::decompressedSize - %d",
                         static_cast<int>(ex.decompressedSize));
            TQ4_LOG_INFO("COleKavel::GetInstrumentParameters::compressedSize - %d",
                         static_cast<int>(ex.compressedSize));
        }
        return LoadInstruments(ex);
    }
    catch (const std::exception& e)
    {
        SetLastError(e.what(), kCodeUnpack);
        return false;
    }
}

bool CGoMQClient::LoadInstruments(Exchange& ex)
{
    bool inTransaction = false;
    try
    {
        CReplyReader replyReader(ex.xml);
        if (xml_dom::XmlReader* reader = replyReader.get())
        {
            reader->MoveToContent();
            if (!reader->IsEmptyElement())
            {
                if (!m_holder || !m_holder->BeginTrans())
                {
                    SetLastError("GetInstrumentParameters could not be call inside transaction", kCodeGeneral);
                    return false;
                }
                inTransaction = true;
                // Emptied inside the transaction: a rollback brings them back.
                for (const char* table : kInstrumentTables)
                    m_holder->Clear(table, 1, 0);
                CGoDispHolder& holder = *m_holder;
                ForEachChild(*reader, [&holder](xml_dom::XmlReader& r) { InsertElement(holder, r); });
                if (!m_holder->Commit())
                {
                    // Nothing of the load is kept: the refused commit leaves
                    // the transaction open, and its rollback brings the old
                    // instruments back.
                    const std::string error = m_holder->m_lastError;
                    const uint32_t code = m_holder->m_lastErrorCode;
                    m_holder->Rollback();
                    SetLastError(error.c_str(), code);
                    return false;
                }
                inTransaction = false;
            }
        }
        m_instrumentsLoaded = 1;
        return true;
    }
    catch (const xml_dom::DOMException& e)
    {
        if (inTransaction)
            m_holder->Rollback();
        TQ4_LOG_INFO("XMLReader: Exception: %s", e.GetMessage());
        SetLastError((std::string("Could not parse message from server. ") + e.GetMessage()).c_str(), kCodeGeneral);
        return false;
    }
    catch (const tq4base::CQ9Error& e)
    {
        if (inTransaction)
            m_holder->Rollback();
        SetLastError(e.what(), e.code);
        return false;
    }
    catch (const std::exception& e)
    {
        if (inTransaction)
            m_holder->Rollback();
        SetLastError(e.what(), kCodeUnpack);
        return false;
    }
}
