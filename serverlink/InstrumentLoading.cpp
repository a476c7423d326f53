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
//
// Values are converted as the server's other clients convert them (atol,
// atof, the first 25 characters of a code), whatever the text; what that
// conversion hides (a value missing or garbled, beyond its field, a date
// that does not exist, a futures, virtual futures or option whose base
// contract, futures or virtual futures is not loaded) is written to the
// program's own log, one line each, and the load ends with a line counting
// the records loaded and refused and the warnings.
#include <string.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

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

// What a load did: records the holder stored and refused, warnings written.
struct CLoadTally
{
    unsigned loaded = 0;
    unsigned refused = 0;
    unsigned warnings = 0;
};

// A text from the reply, fit for a log line: control bytes replaced, cut.
std::string Printable(const std::string& text)
{
    constexpr size_t kMaxShown = 64;
    std::string out;
    for (size_t i = 0; i < text.size() && i < kMaxShown; ++i)
    {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        out.push_back(ch < 0x20 || ch == 0x7F ? '?' : text[i]);
    }
    if (text.size() > kMaxShown)
        out += "...";
    return out;
}

// A number as the log shows it: the shortest text that reads back the same,
// with a decimal point whatever the locale.
std::string NumberText(double value)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, r.ec == std::errc() ? r.ptr : text);
}
std::string NumberText(int64_t value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, r.ec == std::errc() ? r.ptr : text);
}

std::string DateTimeText(const CQ9DateTime& t)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%04u/%02u/%02u/%02u/%02u/%02u/%03u", static_cast<unsigned>(t.year),
                  static_cast<unsigned>(t.month), static_cast<unsigned>(t.day), static_cast<unsigned>(t.hour),
                  static_cast<unsigned>(t.min), static_cast<unsigned>(t.sec), static_cast<unsigned>(t.csec));
    return text;
}

// Whether a missing attribute is worth a warning: the record needs its
// value, has a default for it, or does not keep it at all.
enum class Need
{
    Needed,
    Defaulted, // a missing value has its own rule (EdgeCoeff, Lot)
    NotKept,   // the dispatcher replaces the value (Isin): nothing is checked
};

// The value of one attribute of the current element, converted into a field
// by the rules of the server's other clients. A value that is missing where
// the record needs it, not wholly a number, beyond its field, or no valid
// date is still converted so, and writes one line to the program's own log
// naming the element, its code, the attribute and the text: the load
// changes nothing, but nobody is left to find a wrong margin on their own.
class CAttributeReader
{
public:
    CAttributeReader(const xml_dom::XmlReader& reader, const char* element, CLoadTally& tally)
        : m_reader(reader), m_element(element), m_tally(tally)
    {
    }

    // The element's code, read first: the warnings name it.
    template <size_t N>
    void Code(char (&field)[N])
    {
        Text("Code", field, true);
    }
    // The first 25 characters (a code field holds no more). Returns whether
    // the attribute was there.
    template <size_t N>
    bool Text(const char* name, char (&field)[N], bool isCode = false)
    {
        const char* value = m_reader.GetAttribute(name);
        SetTextField(field, value ? value : "");
        if (isCode)
            m_code = GetTextField(field);
        if (!value)
            Absent(name, "\"\"");
        else if (std::strlen(value) > N - 1)
            Warn(name, value, "is longer than " + NumberText(static_cast<int64_t>(N - 1)) + " characters",
                 "\"" + Printable(GetTextField(field)) + "\"");
        return value != nullptr;
    }
    // atol on a 32-bit long, kept in the field's width (its low bits).
    // Numbers are returned, not written through references: the packed
    // records hold fields at addresses that are not aligned.
    template <class T>
    T Integer(const char* name, Need need = Need::Needed)
    {
        const char* value = m_reader.GetAttribute(name);
        const T result = static_cast<T>(AttributeToLong(value));
        if (need == Need::NotKept)
            return result;
        const std::string readAs = NumberText(static_cast<int64_t>(result));
        if (!value)
        {
            if (need == Need::Needed)
                Absent(name, readAs);
        }
        else if (!IsWholeInteger(value))
            Warn(name, value, "is not a number", readAs);
        else if (!IntegerInRange(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
            Warn(name, value, "is out of range", readAs);
        return result;
    }
    // atof.
    double Real(const char* name, Need need = Need::Needed)
    {
        const char* value = m_reader.GetAttribute(name);
        const double result = AttributeToReal(value);
        if (!value)
        {
            if (need == Need::Needed)
                Absent(name, NumberText(result));
        }
        else if (!IsWholeReal(value))
            Warn(name, value, "is not a number", NumberText(result));
        else if (!std::isfinite(result))
            Warn(name, value, "is out of range", NumberText(result));
        return result;
    }
    // Read as a real, made a 16.5 decimal and assigned in the field's own
    // format; a value the decimal cannot hold raises CQ9Error.
    void Decimal(const char* name, Q9BCDII& field)
    {
        const char* value = m_reader.GetAttribute(name);
        const double result = AttributeToReal(value);
        if (!value)
            Absent(name, NumberText(result));
        else if (!IsWholeReal(value))
            Warn(name, value, "is not a number", NumberText(result));
        BCDAssign(field, BCDFromDouble16_5(result));
    }
    // Parsed into the field; a text that does not parse leaves the zero
    // date-time the parser writes.
    void DateTime(const char* name, CQ9DateTime& field)
    {
        const char* value = m_reader.GetAttribute(name);
        const uint32_t parsed = Q9TimeGetFromStr(&field, value ? value : "");
        if (!value)
            Absent(name, DateTimeText(field));
        else if (parsed != 0)
            Warn(name, value, "is no valid date", DateTimeText(field));
    }

    const std::string& CodeText() const { return m_code; }

private:
    void Absent(const char* name, const std::string& readAs)
    {
        ++m_tally.warnings;
        TQ4_LOG_INFO("Instrument load: %s [%s] has no %s; read as %s", m_element, Printable(m_code).c_str(), name,
                     readAs.c_str());
    }
    void Warn(const char* name, const char* text, const std::string& what, const std::string& readAs)
    {
        ++m_tally.warnings;
        TQ4_LOG_INFO("Instrument load: %s [%s] %s \"%s\" %s; read as %s", m_element, Printable(m_code).c_str(), name,
                     Printable(text).c_str(), what.c_str(), readAs.c_str());
    }

    const xml_dom::XmlReader& m_reader;
    const char* m_element;
    CLoadTally& m_tally;
    std::string m_code;
};

// A record's link to the instrument it belongs to, checked when every
// element has been read.
struct CLink
{
    enum Target
    {
        BaseContract,
        Futures,
        VirtFutures,
    };
    const char* element;   // "Futures", "VirtFutures", "Option"
    std::string code;      // the record's code, as stored
    const char* attribute; // "CodeBC", "CodeRF", "CodeVF"
    std::string target;    // the code it names, as stored
    Target kind;           // what it names
};

// One instrument load: reads each reply element into its record, inserts it
// through the holder and keeps what the final checks and counts need.
class CInstrumentLoad
{
public:
    explicit CInstrumentLoad(CGoDispHolder& holder) : m_holder(holder) {}

    // Inserts one reply element when its name is one of the four instrument
    // tables; the insert's own failure is the holder's.
    void Element(const xml_dom::XmlReader& reader)
    {
        if (reader.GetNodeType() != xml_dom::XNT_ELEMENT)
            return;
        const char* name = reader.GetName();
        if (EqualsNoCase(name, "BaseContract"))
        {
            CAttributeReader a(reader, "BaseContract", m_tally);
            const SBaseContractStruct r = ReadBaseContract(a);
            if (Count(m_holder.InsertBaseContract(&r)))
                m_baseContracts.insert(a.CodeText());
        }
        else if (EqualsNoCase(name, "Futures"))
        {
            CAttributeReader a(reader, "Futures", m_tally);
            bool linked = false;
            const SFuturesStruct r = ReadFutures(a, linked);
            if (Count(m_holder.InsertFutures(&r)))
            {
                m_futures.insert(a.CodeText());
                if (linked)
                    m_links.push_back({"Futures", a.CodeText(), "CodeBC", GetTextField(r.CodeBC), CLink::BaseContract});
            }
        }
        else if (EqualsNoCase(name, "VirtFutures"))
        {
            CAttributeReader a(reader, "VirtFutures", m_tally);
            bool linked = false;
            const SVirtFuturesStruct r = ReadVirtFutures(a, linked);
            if (Count(m_holder.InsertVirtFutures(&r)))
            {
                m_virtFutures.insert(a.CodeText());
                if (linked)
                    m_links.push_back({"VirtFutures", a.CodeText(), "CodeRF", GetTextField(r.CodeRF), CLink::Futures});
            }
        }
        else if (EqualsNoCase(name, "Option"))
        {
            CAttributeReader a(reader, "Option", m_tally);
            bool linked = false;
            const SOptionStruct r = ReadOption(a, linked);
            if (Count(m_holder.InsertOption(&r)))
            {
                if (linked)
                    m_links.push_back({"Option", a.CodeText(), "CodeVF", GetTextField(r.CodeVF), CLink::VirtFutures});
            }
        }
    }

    // A futures, virtual futures or option stored without the instrument it
    // names: its margin cannot be computed (base GO -1, orders refused).
    void CheckLinks()
    {
        for (const CLink& link : m_links)
        {
            static const char* const kNames[] = {"base contract", "futures", "virtual futures"};
            const std::set<std::string>* const sets[] = {&m_baseContracts, &m_futures, &m_virtFutures};
            if (sets[link.kind]->count(link.target) != 0)
                continue;
            ++m_tally.warnings;
            TQ4_LOG_INFO("Instrument load: %s [%s] %s \"%s\" names no %s loaded", link.element,
                         Printable(link.code).c_str(), link.attribute, Printable(link.target).c_str(),
                         kNames[link.kind]);
        }
    }

    void LogTally() const
    {
        TQ4_LOG_INFO("Instrument load: %u records loaded, %u refused, %u warnings", m_tally.loaded, m_tally.refused,
                     m_tally.warnings);
    }

private:
    bool Count(bool inserted)
    {
        ++(inserted ? m_tally.loaded : m_tally.refused);
        return inserted;
    }

    static SBaseContractStruct ReadBaseContract(CAttributeReader& a)
    {
        SBaseContractStruct r;
        r.Clear();
        a.Code(r.Code);
        a.Text("CodeMCS", r.CodeMCS);
        r.VolatNum = a.Integer<decltype(r.VolatNum)>("VolatNum");
        r.PointsNum = a.Integer<decltype(r.PointsNum)>("PointsNum");
        r.SubRiskStep = a.Real("SubRiskStep");
        r.Is_pct = a.Integer<decltype(r.Is_pct)>("Is_pct");
        a.Decimal("Rate", r.Rate);
        a.Decimal("CurrVolat", r.CurrVolat);
        r.IsUSDContract = a.Integer<decltype(r.IsUSDContract)>("MSPType");
        r.USDRateCurvatureRadius = a.Real("CurrencyRateCurvatureRadius");
        r.ShortOptionMinimumCharge = a.Real("ShortOptionMinimumCharge");
        r.EdgeCoeff = a.Real("EdgeCoeff", Need::Defaulted);
        // Missing or 0 (minus zero included): the exchange's default.
        if (r.EdgeCoeff == 0.0)
            r.EdgeCoeff = 0.25;
        return r;
    }

    static SFuturesStruct ReadFutures(CAttributeReader& a, bool& linked)
    {
        SFuturesStruct r;
        r.Clear();
        a.Code(r.Code);
        r.Isin = a.Integer<decltype(r.Isin)>("Isin", Need::NotKept);
        linked = a.Text("CodeBC", r.CodeBC);
        r.Limit = a.Real("Limit");
        a.Decimal("CalcFutPrice", r.CalcFutPrice);
        r.SpreadAspect = a.Integer<decltype(r.SpreadAspect)>("SpreadAspect");
        r.MinStepPrice = a.Real("MinStepPrice");
        a.DateTime("ExpiredDate", r.ExpiredDate);
        r.Days_to_exp = a.Integer<decltype(r.Days_to_exp)>("Days_to_exp");
        r.MinStep = a.Real("MinStep");
        r.Spot = a.Integer<decltype(r.Spot)>("Spot");
        a.Decimal("RealCalcPrice", r.RealCalcPrice);
        r.SubRisk = a.Integer<decltype(r.SubRisk)>("SubRisk");
        r.Lot = a.Integer<decltype(r.Lot)>("Lot", Need::Defaulted);
        // A missing lot is 1 for a futures, 0 for a spot instrument.
        if (r.Lot == 0 && r.Spot == 0)
            r.Lot = 1;
        return r;
    }

    static SVirtFuturesStruct ReadVirtFutures(CAttributeReader& a, bool& linked)
    {
        SVirtFuturesStruct r;
        r.Clear();
        a.Code(r.Code);
        linked = a.Text("CodeRF", r.CodeRF);
        r.NetPositive = a.Integer<decltype(r.NetPositive)>("NetPositive");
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
        r.Days_to_exp = a.Integer<decltype(r.Days_to_exp)>("Days_to_exp");
        r.UseNullVolat = a.Integer<decltype(r.UseNullVolat)>("UseNullVolat");
        r.FuturesType = a.Integer<decltype(r.FuturesType)>("FuturesType");
        return r;
    }

    static SOptionStruct ReadOption(CAttributeReader& a, bool& linked)
    {
        SOptionStruct r;
        r.Clear();
        a.Code(r.Code);
        r.Isin = a.Integer<decltype(r.Isin)>("Isin", Need::NotKept);
        linked = a.Text("CodeVF", r.CodeVF);
        a.Decimal("Strike", r.Strike);
        r.OptType = a.Integer<decltype(r.OptType)>("OptType");
        a.Decimal("CalcOptPrice", r.CalcOptPrice);
        return r;
    }

    CGoDispHolder& m_holder;
    CLoadTally m_tally;
    std::set<std::string> m_baseContracts, m_futures, m_virtFutures;
    std::vector<CLink> m_links;
};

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
            // An empty document element changes no table; what follows it
            // is read all the same.
            if (reader->IsEmptyElement())
                ReadPastDocumentElement(*reader);
            else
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
                CInstrumentLoad load(*m_holder);
                ForEachChild(*reader, [&load](xml_dom::XmlReader& r) { load.Element(r); });
                load.CheckLinks();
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
                load.LogTally();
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
