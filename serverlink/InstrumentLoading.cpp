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
// load goes on. An insert or an emptying of a table that fails for a cause
// of the machine (no memory, the database behind the tables) refuses no
// record: the load cannot hold what the server sent, and fails whole, rolled
// back, with the holder's error.
//
// Values are converted as the server's other clients convert them (atol,
// atof, the first 25 characters of a code). A record is refused whole, not
// stored, when a value it holds is not wholly a number or a date or lies
// beyond its field, or when it lacks a value that its validation or the
// margin needs (its code and the code that links it, the prices, Limit,
// MinStep, MinStepPrice, the strike, the option type, the expiry, and what
// the dispatcher validates); an instrument the tables held before keeps its
// old values then. Each refusal is written to the program's own log with
// the element, the code and the attribute. What is only worth a warning (an
// optional value missing, a code cut to its field, an element of another
// name, a futures, virtual futures or option whose base contract, futures or
// virtual futures is not loaded) is written there too, one line each, and
// the load ends with a line counting the records loaded and refused and the
// warnings. The refusals, the warnings and the lines of instruments that
// keep their old values are written at level 1 (warning), so that a log
// that keeps warnings alone has them; so is the last line when it counts a
// refused record, and it stays at level 0 when none was refused.
#include <string.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "base/BCD.h"
#include "base/Except.h"
#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "dispatcher/GoDispHolder.h"
#include "model/Instruments.h"
#include "model/RecordText.h"
#include "platform/q9sys/Q9Printable.h"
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

// What a missing attribute does to its record.
enum class Need
{
    Required,  // refuses the record: its validation or the margin needs it
    Warned,    // read as its conversion gives it (0, ""), with a warning
    Defaulted, // has its own rule (EdgeCoeff, Lot): no warning
    NotKept,   // the dispatcher replaces the value (Isin): nothing is checked
};

// The value of one attribute of the current element, converted into a field
// by the rules of the server's other clients. A value that is not wholly a
// number or a date, or lies beyond its field, refuses the record, and so
// does a required value that is missing: each writes one line to the
// program's own log naming the element, its code, the attribute and the
// text, and the record is not stored. A missing value that is not required
// is read as its conversion gives it, with a warning unless it has a rule of
// its own.
class CAttributeReader
{
public:
    CAttributeReader(const xml_dom::XmlReader& reader, const char* element, CLoadTally& tally)
        : m_reader(reader), m_element(element), m_tally(tally)
    {
    }

    // The element's code, read first: the lines about it name it.
    template <size_t N>
    void Code(char (&field)[N])
    {
        Text("Code", field, Need::Required, true);
    }
    // The first 25 characters (a code field holds no more). A required text
    // may not be empty either.
    template <size_t N>
    void Text(const char* name, char (&field)[N], Need need, bool isCode = false)
    {
        const char* value = m_reader.GetAttribute(name);
        SetTextField(field, value ? value : "");
        if (isCode)
            m_code = GetTextField(field);
        if (!value)
            Missing(name, need, "\"\"");
        else if (need == Need::Required && *value == '\0')
            Refuse(name, value, "is empty");
        else if (std::strlen(value) > N - 1)
            Warn(name, value, "is longer than " + NumberText(static_cast<int64_t>(N - 1)) + " characters",
                 "\"" + Q9PrintableText(GetTextField(field)) + "\"");
    }
    // atol on a 32-bit long, kept in the field's width.
    // Numbers are returned, not written through references: the packed
    // records hold fields at addresses that are not aligned.
    template <class T>
    T Integer(const char* name, Need need)
    {
        const char* value = m_reader.GetAttribute(name);
        const T result = static_cast<T>(AttributeToLong(value));
        if (need == Need::NotKept)
            return result;
        if (!value)
            Missing(name, need, NumberText(static_cast<int64_t>(result)));
        else if (!IsWholeInteger(value))
            Refuse(name, value, "is not a number");
        else if (!IntegerInRange(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
            Refuse(name, value, "is out of range");
        return result;
    }
    // atof.
    double Real(const char* name, Need need)
    {
        const char* value = m_reader.GetAttribute(name);
        const double result = AttributeToReal(value);
        if (!value)
            Missing(name, need, NumberText(result));
        else if (!IsWholeReal(value))
            Refuse(name, value, "is not a number");
        else if (!std::isfinite(result))
            Refuse(name, value, "is out of range");
        return result;
    }
    // Read as a real, made a 16.5 decimal and assigned in the field's own
    // format. A text that is not wholly a number, or a number the decimal
    // cannot hold, refuses the record; the field is not written then.
    void Decimal(const char* name, Q9BCDII& field, Need need)
    {
        const char* value = m_reader.GetAttribute(name);
        const double result = AttributeToReal(value);
        if (!value)
            Missing(name, need, NumberText(result));
        else if (!IsWholeReal(value))
        {
            Refuse(name, value, "is not a number");
            return;
        }
        try
        {
            BCDAssign(field, BCDFromDouble16_5(result));
        }
        catch (const tq4base::CQ9Error&)
        {
            Refuse(name, value, "is out of range");
        }
    }
    // Parsed into the field; a text that does not parse refuses the record.
    void DateTime(const char* name, CQ9DateTime& field, Need need)
    {
        const char* value = m_reader.GetAttribute(name);
        const uint32_t parsed = Q9TimeGetFromStr(&field, value ? value : "");
        if (!value)
            Missing(name, need, DateTimeText(field));
        else if (parsed != 0)
            Refuse(name, value, "is no valid date");
    }

    const std::string& CodeText() const { return m_code; }
    // Whether a value refused the record.
    bool Refused() const { return m_refused; }

private:
    void Missing(const char* name, Need need, const std::string& readAs)
    {
        if (need == Need::Required)
        {
            m_refused = true;
            TQ4_LOG_WARNING("Instrument load: %s [%s] has no %s; record refused", m_element,
                            Q9PrintableText(m_code).c_str(), name);
        }
        else if (need == Need::Warned)
        {
            ++m_tally.warnings;
            TQ4_LOG_WARNING("Instrument load: %s [%s] has no %s; read as %s", m_element,
                            Q9PrintableText(m_code).c_str(), name, readAs.c_str());
        }
    }
    void Refuse(const char* name, const char* text, const char* what)
    {
        m_refused = true;
        TQ4_LOG_WARNING("Instrument load: %s [%s] %s \"%s\" %s; record refused", m_element,
                        Q9PrintableText(m_code).c_str(), name, Q9PrintableText(text).c_str(), what);
    }
    void Warn(const char* name, const char* text, const std::string& what, const std::string& readAs)
    {
        ++m_tally.warnings;
        TQ4_LOG_WARNING("Instrument load: %s [%s] %s \"%s\" %s; read as %s", m_element, Q9PrintableText(m_code).c_str(),
                        name, Q9PrintableText(text).c_str(), what.c_str(), readAs.c_str());
    }

    const xml_dom::XmlReader& m_reader;
    const char* m_element;
    CLoadTally& m_tally;
    std::string m_code;
    bool m_refused = false;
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

// A holder operation that failed for a cause of the machine (the holder's
// m_lastFailureTransient) fails the whole load with the holder's error.
void FailOnMachineFailure(const CGoDispHolder& holder)
{
    if (holder.m_lastFailureTransient)
        throw tq4base::CQ9Error(holder.m_lastError, holder.m_lastErrorCode);
}

// One instrument load: reads each reply element into its record, inserts it
// through the holder and keeps what the final checks and counts need.
class CInstrumentLoad
{
public:
    explicit CInstrumentLoad(CGoDispHolder& holder) : m_holder(holder) {}

    // Inserts one reply element when its name is one of the four instrument
    // tables and none of its values refused it; the insert's own failure is
    // the holder's. An element of another name is skipped with a warning.
    void Element(const xml_dom::XmlReader& reader)
    {
        if (reader.GetNodeType() != xml_dom::XNT_ELEMENT)
            return;
        const char* name = reader.GetName();
        if (EqualsNoCase(name, "BaseContract"))
        {
            CAttributeReader a(reader, "BaseContract", m_tally);
            const SBaseContractStruct r = ReadBaseContract(a);
            if (Store(a, "BaseContract", kBaseContract, [&] { return m_holder.InsertBaseContract(&r); }))
                m_baseContracts.insert(a.CodeText());
        }
        else if (EqualsNoCase(name, "Futures"))
        {
            CAttributeReader a(reader, "Futures", m_tally);
            const SFuturesStruct r = ReadFutures(a);
            if (Store(a, "Futures", kFutures, [&] { return m_holder.InsertFutures(&r); }))
            {
                m_futures.insert(a.CodeText());
                m_links.push_back({"Futures", a.CodeText(), "CodeBC", GetTextField(r.CodeBC), CLink::BaseContract});
            }
        }
        else if (EqualsNoCase(name, "VirtFutures"))
        {
            CAttributeReader a(reader, "VirtFutures", m_tally);
            const SVirtFuturesStruct r = ReadVirtFutures(a);
            if (Store(a, "VirtFutures", kVirtFutures, [&] { return m_holder.InsertVirtFutures(&r); }))
            {
                m_virtFutures.insert(a.CodeText());
                m_links.push_back({"VirtFutures", a.CodeText(), "CodeRF", GetTextField(r.CodeRF), CLink::Futures});
            }
        }
        else if (EqualsNoCase(name, "Option"))
        {
            CAttributeReader a(reader, "Option", m_tally);
            const SOptionStruct r = ReadOption(a);
            if (Store(a, "Option", kOption, [&] { return m_holder.InsertOption(&r); }))
            {
                m_options.insert(a.CodeText());
                m_links.push_back({"Option", a.CodeText(), "CodeVF", GetTextField(r.CodeVF), CLink::VirtFutures});
            }
        }
        else
        {
            // A misspelt instrument element would otherwise drop its record
            // without a word.
            ++m_tally.warnings;
            TQ4_LOG_WARNING("Instrument load: element %s [%s] is no instrument element; skipped",
                            Q9PrintableText(name).c_str(), Q9PrintableText(GetXmlAttribute(reader, "Code")).c_str());
        }
    }

    // The instruments the tables hold before the load empties them, by code.
    void ReadHeld(ITblFactory* factory)
    {
        Read<CBaseContractList>(factory, m_heldBaseContracts);
        Read<CFuturesList>(factory, m_heldFutures);
        Read<CVirtFuturesList>(factory, m_heldVirtFutures);
        Read<COptionList>(factory, m_heldOptions);
    }

    // A record the load refused does not take its instrument away: an
    // instrument of that code held before the load, and not loaded again by
    // another element, is stored again with its old values. Its base GO is
    // marked "not computed", as every insert of the dispatcher marks it: the
    // instruments around it are new. Rows get new replIDs; the Isin stays.
    void KeepRefused(ITblFactory* factory)
    {
        Keep<CBaseContract>(
            factory, "BaseContract", m_heldBaseContracts, kBaseContract, m_baseContracts, [](SBaseContractStruct&) {},
            [](const SBaseContractStruct&) {});
        Keep<CFutures>(
            factory, "Futures", m_heldFutures, kFutures, m_futures,
            [](SFuturesStruct& r) { BCDAssign(r.BaseGO, BCDFromInt(-1)); },
            [this](const SFuturesStruct& r) {
                m_links.push_back(
                    {"Futures", GetTextField(r.Code), "CodeBC", GetTextField(r.CodeBC), CLink::BaseContract});
            });
        Keep<CVirtFutures>(
            factory, "VirtFutures", m_heldVirtFutures, kVirtFutures, m_virtFutures, [](SVirtFuturesStruct&) {},
            [this](const SVirtFuturesStruct& r) {
                m_links.push_back(
                    {"VirtFutures", GetTextField(r.Code), "CodeRF", GetTextField(r.CodeRF), CLink::Futures});
            });
        Keep<COption>(
            factory, "Option", m_heldOptions, kOption, m_options,
            [](SOptionStruct& r) {
                BCDAssign(r.BaseGOSell, BCDFromInt(-1));
                BCDAssign(r.BaseGOBuy, BCDFromInt(-1));
            },
            [this](const SOptionStruct& r) {
                m_links.push_back(
                    {"Option", GetTextField(r.Code), "CodeVF", GetTextField(r.CodeVF), CLink::VirtFutures});
            });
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
            TQ4_LOG_WARNING("Instrument load: %s [%s] %s \"%s\" names no %s loaded", link.element,
                            Q9PrintableText(link.code).c_str(), link.attribute, Q9PrintableText(link.target).c_str(),
                            kNames[link.kind]);
        }
    }

    // The last line: a warning when a record was refused, progress
    // otherwise (the warnings' own lines stand before it, and a value read
    // as 0 leaves its record stored). One statement for each level.
    void LogTally() const
    {
        static constexpr char kTally[] = "Instrument load: %u records loaded, %u refused, %u warnings";
        if (m_tally.refused)
            TQ4_LOG_WARNING(kTally, m_tally.loaded, m_tally.refused, m_tally.warnings);
        else
            TQ4_LOG_INFO(kTally, m_tally.loaded, m_tally.refused, m_tally.warnings);
    }

private:
    enum Kind
    {
        kBaseContract,
        kFutures,
        kVirtFutures,
        kOption,
    };

    template <class List, class Record>
    static void Read(ITblFactory* factory, std::map<std::string, Record>& held)
    {
        List list;
        list.LoadAll(factory);
        for (const auto& entity : list)
            held[GetTextField(entity.GetRecord().Code)] = entity.GetRecord();
    }

    // mark(record) changes the entity's record before its insert (the
    // dispatcher marks fields there too); kept(record) follows the insert.
    template <class Entity, class Record, class Mark, class Kept>
    void Keep(ITblFactory* factory, const char* element, const std::map<std::string, Record>& held, Kind kind,
              std::set<std::string>& stored, Mark&& mark, Kept&& kept)
    {
        for (const std::string& code : m_refused[kind])
        {
            const auto old = held.find(code);
            if (old == held.end() || stored.count(code) != 0)
                continue;
            Record r = old->second;
            r.replID = 0;
            r.replRev = 0;
            try
            {
                Entity entity(factory, r);
                mark(entity.GetRecord());
                entity.Insert();
            }
            catch (const tq4base::CQ9Error& e)
            {
                ++m_tally.warnings;
                TQ4_LOG_WARNING("Instrument load: %s [%s] could not keep the values held before the load: %s", element,
                                Q9PrintableText(code).c_str(), e.what());
                continue;
            }
            kept(r);
            stored.insert(code);
            TQ4_LOG_WARNING("Instrument load: %s [%s] keeps the values held before the load", element,
                            Q9PrintableText(code).c_str());
        }
    }

    // Counts the record as loaded or refused: refused by its own values
    // (their lines are written), else stored by insert() or refused by the
    // dispatcher, whose error is logged with the record.
    template <class Insert>
    bool Store(const CAttributeReader& a, const char* element, Kind kind, Insert&& insert)
    {
        if (a.Refused())
        {
            ++m_tally.refused;
            m_refused[kind].insert(a.CodeText());
            return false;
        }
        if (insert())
        {
            ++m_tally.loaded;
            return true;
        }
        FailOnMachineFailure(m_holder);
        ++m_tally.refused;
        m_refused[kind].insert(a.CodeText());
        // The validation's texts end in " - ", which says nothing here. The
        // holder's text is the system's own, any outside text in it made
        // printable where it went in: it is shown as it stands, whole.
        std::string error = m_holder.m_lastError;
        if (error.size() >= 3 && error.compare(error.size() - 3, 3, " - ") == 0)
            error.resize(error.size() - 3);
        TQ4_LOG_WARNING("Instrument load: %s [%s] refused: %s", element, Q9PrintableText(a.CodeText()).c_str(),
                        error.c_str());
        return false;
    }

    // Required: the code, the link, and the values the validation and the
    // margin need. Warned: the flags and the values with a meaning at 0.
    static SBaseContractStruct ReadBaseContract(CAttributeReader& a)
    {
        SBaseContractStruct r;
        r.Clear();
        a.Code(r.Code);
        a.Text("CodeMCS", r.CodeMCS, Need::Warned); // empty: no MCS group
        r.VolatNum = a.Integer<decltype(r.VolatNum)>("VolatNum", Need::Required);
        r.PointsNum = a.Integer<decltype(r.PointsNum)>("PointsNum", Need::Required);
        r.SubRiskStep = a.Real("SubRiskStep", Need::Required);
        r.Is_pct = a.Integer<decltype(r.Is_pct)>("Is_pct", Need::Warned);
        a.Decimal("Rate", r.Rate, Need::Warned);
        a.Decimal("CurrVolat", r.CurrVolat, Need::Warned);
        r.IsUSDContract = a.Integer<decltype(r.IsUSDContract)>("MSPType", Need::Warned);
        r.USDRateCurvatureRadius = a.Real("CurrencyRateCurvatureRadius", Need::Warned);
        r.ShortOptionMinimumCharge = a.Real("ShortOptionMinimumCharge", Need::Warned);
        r.EdgeCoeff = a.Real("EdgeCoeff", Need::Defaulted);
        // Missing or 0 (minus zero included): the exchange's default.
        if (r.EdgeCoeff == 0.0)
            r.EdgeCoeff = 0.25;
        return r;
    }

    static SFuturesStruct ReadFutures(CAttributeReader& a)
    {
        SFuturesStruct r;
        r.Clear();
        a.Code(r.Code);
        r.Isin = a.Integer<decltype(r.Isin)>("Isin", Need::NotKept);
        a.Text("CodeBC", r.CodeBC, Need::Required);
        r.Limit = a.Real("Limit", Need::Required);
        a.Decimal("CalcFutPrice", r.CalcFutPrice, Need::Required);
        r.SpreadAspect = a.Integer<decltype(r.SpreadAspect)>("SpreadAspect", Need::Warned);
        r.MinStepPrice = a.Real("MinStepPrice", Need::Required);
        a.DateTime("ExpiredDate", r.ExpiredDate, Need::Required);
        r.Days_to_exp = a.Integer<decltype(r.Days_to_exp)>("Days_to_exp", Need::Warned);
        r.MinStep = a.Real("MinStep", Need::Required);
        r.Spot = a.Integer<decltype(r.Spot)>("Spot", Need::Warned);
        a.Decimal("RealCalcPrice", r.RealCalcPrice, Need::Required);
        r.SubRisk = a.Integer<decltype(r.SubRisk)>("SubRisk", Need::Warned);
        r.Lot = a.Integer<decltype(r.Lot)>("Lot", Need::Defaulted);
        // A missing lot is 1 for a futures, 0 for a spot instrument.
        if (r.Lot == 0 && r.Spot == 0)
            r.Lot = 1;
        return r;
    }

    static SVirtFuturesStruct ReadVirtFutures(CAttributeReader& a)
    {
        SVirtFuturesStruct r;
        r.Clear();
        a.Code(r.Code);
        a.Text("CodeRF", r.CodeRF, Need::Required);
        r.NetPositive = a.Integer<decltype(r.NetPositive)>("NetPositive", Need::Warned);
        r.VolatRange = a.Real("VolatRange", Need::Required);
        r.SqrtT = a.Real("SqrtT", Need::Required);
        r.MaxAddRisk = a.Real("MaxAddRisk", Need::Warned);
        r.A = a.Real("A", Need::Required);
        r.B = a.Real("B", Need::Warned);
        r.C = a.Real("C", Need::Warned);
        r.D = a.Real("D", Need::Warned);
        r.E = a.Real("E", Need::Warned);
        r.S = a.Real("S", Need::Warned);
        a.DateTime("ExpiredDate", r.ExpiredDate, Need::Required);
        r.Days_to_exp = a.Integer<decltype(r.Days_to_exp)>("Days_to_exp", Need::Warned);
        r.UseNullVolat = a.Integer<decltype(r.UseNullVolat)>("UseNullVolat", Need::Warned);
        r.FuturesType = a.Integer<decltype(r.FuturesType)>("FuturesType", Need::Warned);
        return r;
    }

    static SOptionStruct ReadOption(CAttributeReader& a)
    {
        SOptionStruct r;
        r.Clear();
        a.Code(r.Code);
        r.Isin = a.Integer<decltype(r.Isin)>("Isin", Need::NotKept);
        a.Text("CodeVF", r.CodeVF, Need::Required);
        a.Decimal("Strike", r.Strike, Need::Required);
        r.OptType = a.Integer<decltype(r.OptType)>("OptType", Need::Required);
        a.Decimal("CalcOptPrice", r.CalcOptPrice, Need::Required);
        return r;
    }

    CGoDispHolder& m_holder;
    CLoadTally m_tally;
    std::set<std::string> m_baseContracts, m_futures, m_virtFutures, m_options;
    // The codes of the records refused, by kind.
    std::set<std::string> m_refused[4];
    std::map<std::string, SBaseContractStruct> m_heldBaseContracts;
    std::map<std::string, SFuturesStruct> m_heldFutures;
    std::map<std::string, SVirtFuturesStruct> m_heldVirtFutures;
    std::map<std::string, SOptionStruct> m_heldOptions;
    std::vector<CLink> m_links;
};

const char* const kInstrumentTables[] = {"BaseContract", "Futures", "VirtFutures", "Option"};

// The XML library's code of no memory.
constexpr unsigned short kXmlNoMemory = 501;

} // namespace

bool CGoMQClient::RequestInstruments(const CQ9DateTime* at)
{
    CClientBusyScope busy(*this);
    // Named like the facade's method, whose request this is.
    static OnlineTimer requestTimer("COleKavel::GetInstrumentParameters");
    static OnlineTimer sendTimer("Q9MQSendMsg in COleKavel::GetInstrumentParameters");
    OnlineTimerGuard measure(requestTimer);
    m_lastFailureTransient = false;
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
    catch (const std::bad_alloc& e)
    {
        m_lastFailureTransient = true;
        SetLastError(e.what(), kCodeUnpack);
        return false;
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
        // A reader is made unless memory runs out: a load that cannot read
        // the reply fails, rather than answer as a load of nothing.
        if (!replyReader.get())
            throw std::bad_alloc();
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
                CInstrumentLoad load(*m_holder);
                ITblFactory* const factory = m_holder->m_disp->GetFactory();
                load.ReadHeld(factory);
                // Emptied inside the transaction: a rollback brings them back.
                for (const char* table : kInstrumentTables)
                {
                    if (!m_holder->Clear(table, 1, 0))
                        FailOnMachineFailure(*m_holder);
                }
                ForEachChild(*reader, [&load](xml_dom::XmlReader& r) { load.Element(r); });
                load.KeepRefused(factory);
                load.CheckLinks();
                if (!m_holder->Commit())
                {
                    // Nothing of the load is kept: the refused commit leaves
                    // the transaction open, and its rollback brings the old
                    // instruments back.
                    const std::string error = m_holder->m_lastError;
                    const uint32_t code = m_holder->m_lastErrorCode;
                    m_lastFailureTransient = m_holder->m_lastFailureTransient;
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
        // 501: the reader ran out of memory, a failure of the machine.
        m_lastFailureTransient = e.GetCode() == kXmlNoMemory;
        if (inTransaction)
            m_holder->Rollback();
        TQ4_LOG_INFO("XMLReader: Exception: %s", e.GetMessage());
        SetLastError((std::string("Could not parse message from server. ") + e.GetMessage()).c_str(), kCodeGeneral);
        return false;
    }
    catch (const tq4base::CQ9Error& e)
    {
        // The holder's failure of the machine (FailOnMachineFailure) is
        // known before the rollback clears it; the tables read straight
        // through the factory throw their own codes.
        m_lastFailureTransient =
            (m_holder && m_holder->m_lastFailureTransient) || CGoDispHolder::IsTransientCode(e.code);
        if (inTransaction)
            m_holder->Rollback();
        SetLastError(e.what(), e.code);
        return false;
    }
    catch (const std::bad_alloc& e)
    {
        m_lastFailureTransient = true;
        if (inTransaction)
            m_holder->Rollback();
        SetLastError(e.what(), kCodeUnpack);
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
