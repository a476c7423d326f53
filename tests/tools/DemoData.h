// The demo's bundled data as the tests read it: the files, the instruments of
// the market file with the XML reader, and the lines of the book journal with
// their fields, checked against the journal's line forms and field lists.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "xml_dom/DOMException.h"
#include "xml_dom/XmlReader.h"

namespace demo_data
{

// Opens DEMO_DIR + "/" + name in binary mode so CR LF line ends reach the caller unchanged, and
// streams the whole file into one string; a file that cannot be opened gives an empty string,
// which the tests check for.
inline std::string ReadFile(const std::string& name)
{
    std::ifstream f(std::string(DEMO_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

using Attributes = std::map<std::string, std::string>;

// One child element of the document. Its attributes are keyed by name, so they come back sorted by
// name and not in document order.
struct Element
{
    std::string name;
    Attributes attributes;
};

// The children of the document element, read with the pull reader.
inline bool ReadInstruments(const std::string& text, std::string* root, std::vector<Element>* elements,
                            std::string* error)
{
    // The reader works on the C string, so the text ends at its first NUL character; a null reader
    // is reported as "no reader" with nothing else filled in.
    xml_dom::XmlReader* r = CreateXmlReader(text.c_str());
    if (!r)
    {
        *error = "no reader";
        return false;
    }
    bool ok = true;
    try
    {
        // MoveToContent skips to the first content node, which must be the document element;
        // anything else throws and is reported through the std::exception handler below.
        if (r->MoveToContent() != xml_dom::XNT_ELEMENT)
            throw std::runtime_error("no document element");
        *root = r->GetName();
        // Only elements exactly one level below the document element are collected: with the root
        // at depth 0, its children at depth 1 are kept, and their own children, text and closing
        // tags are skipped.
        const unsigned depth = r->GetDepth();
        while (r->Read())
        {
            if (r->GetNodeType() != xml_dom::XNT_ELEMENT || r->GetDepth() != depth + 1)
                continue;
            Element e;
            e.name = r->GetName();
            // Each attribute lands in the map under its name; the loop ends when
            // MoveToNextAttribute finds no more, and an element without attributes never enters
            // it.
            for (bool more = r->MoveToFirstAttribute(); more; more = r->MoveToNextAttribute())
                e.attributes[r->GetName()] = r->GetValue();
            // Moves back from the last attribute to the element, so the next Read advances from
            // the element itself.
            r->MoveToElement();
            elements->push_back(e);
        }
    }
    catch (const xml_dom::DOMException& e)
    {
        *error = "XML error " + std::to_string(e.GetCode()) + " at line " + std::to_string(e.GetLine());
        // A DOM error is reported with its code and source line, and the elements read before the
        // error stay in *elements.
        ok = false;
    }
    catch (const std::exception& e)
    {
        *error = e.what();
        ok = false;
    }
    // Both catch blocks fall through to here, so the reader is released once on the success path
    // and on each error path alike.
    r->Release();
    return ok;
}

// ---- The journal -----------------------------------------------------------

enum Kind
{
    // The value kinds of journal fields; ValueFits gives the text form each one must have.
    FIELD_INT64,
    FIELD_TXT,
    FIELD_DATE,
    FIELD_U8,
    FIELD_I8,
    FIELD_U32,
    FIELD_I32,
    FIELD_DBL,
    FIELD_DEC5,
    FIELD_DEC2
};

// Turns a "Name: kind; Name: kind" list into ordered (name, kind) pairs, always led by replID,
// replRev and replAct as int64, so every record list starts with these three. For "Code: text;
// Isin: i32" the result is replID, replRev, replAct, (Code, FIELD_TXT), (Isin, FIELD_I32). A kind
// name missing from the table makes at() throw std::out_of_range.
inline std::vector<std::pair<std::string, Kind>> Fields(const std::string& list)
{
    static const std::map<std::string, Kind> kinds = {
        {"int64", FIELD_INT64}, {"text", FIELD_TXT}, {"date", FIELD_DATE},  {"u8", FIELD_U8},     {"i8", FIELD_I8},
        {"u32", FIELD_U32},     {"i32", FIELD_I32},  {"double", FIELD_DBL}, {"dec5", FIELD_DEC5}, {"dec2", FIELD_DEC2}};
    std::vector<std::pair<std::string, Kind>> out = {
        {"replID", FIELD_INT64}, {"replRev", FIELD_INT64}, {"replAct", FIELD_INT64}};
    std::istringstream s(list);
    std::string item;
    while (std::getline(s, item, ';'))
    {
        const size_t colon = item.find(':');
        // Strips spaces only, not tabs; an all-space item becomes empty, since find_last_not_of
        // then returns npos and npos + 1 wraps to 0.
        auto trim = [](std::string t) {
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
            return t;
        };
        out.push_back({trim(item.substr(0, colon)), kinds.at(trim(item.substr(colon + 1)))});
    }
    return out;
}

// The record field lists of the journal, in codec order.
inline const std::map<std::string, std::vector<std::pair<std::string, Kind>>>& RecordLists()
{
    // Built once on first call. The key is the record kind that ParseJournalLine matches against
    // the end of a method name, and the field order is the order a journal line must carry them
    // in.
    static const std::map<std::string, std::vector<std::pair<std::string, Kind>>> lists = {
        {"BaseContract",
         Fields("Code: text; CodeMCS: text; VolatNum: u8; PointsNum: u8; SubRiskStep: double; Is_pct: i8; "
                "HasOptions: i8; Rate: dec5; Fut_nosys_feerate: dec5; Opt_nosys_feerate: dec5; Exp_feerate: dec2; "
                "Spot_nosys_feerate: dec5; Spot_internal_nosys_feerate: dec5; REPO_nosys_feerate: dec5; "
                "REPO_spot_nosys_feerate: dec5; REPO_spot_internal_nosys_feerate: dec5; CurrVolat: dec5; "
                "IsUSDContract: u8; USDRateCurvatureRadius: double; ShortOptionMinimumCharge: double; "
                "EdgeCoeff: double; Pair_spot_nosys_feerate: dec5; Pair_spot_internal_nosys_feerate: dec5; "
                "BigQuantity: int64; BigNoSysFeerate: dec5")},
        {"Futures", Fields("Code: text; Isin: i32; CodeBC: text; Limit: double; CalcFutPrice: dec5; "
                           "SpreadAspect: u8; SubRisk: u8; MinStepPrice: double; BaseGO: dec2; ExpiredDate: date; "
                           "Days_to_exp: i32; Spot: u8; RealCalcPrice: dec5; MinStep: double; OpenPrice: dec5; "
                           "RealCalcPrice_LimitUp: dec5; RealCalcPrice_LimitDown: dec5; Lot: i32; Attribute: u32")},
        {"VirtFutures",
         Fields("Code: text; CodeRF: text; NetPositive: u8; VolatRange: double; SqrtT: double; MaxAddRisk: double; "
                "A: double; B: double; C: double; D: double; E: double; ExpiredDate: date; FuturesType: u8; "
                "Days_to_exp: i32; UseNullVolat: i8; S: double")},
        {"Option", Fields("Code: text; Isin: i32; CodeVF: text; Strike: dec5; OptType: u8; CalcOptPrice: dec5; "
                          "BaseGOSell: dec2; SynthBaseGO: dec2; BaseGOBuy: dec2")},
        {"Part",
         Fields("Firm: text; Code: text; FirmID: int64; RF_id: int64; clgo_ratio: dec5; liquidity_ratio: dec5; "
                "Need_calcGo: i8; Free_money: dec2; Blocked_money: dec2; PossibleBlockedGO: double; Free_pledge: "
                "dec2; Blocked_pledge: dec2; PossibleBlockedPledge: double; Premium: dec2; PremiumUSD: dec2; VM: "
                "dec5; VMUSD: dec5; Reserve_VM: dec2; prclVM: dec2; prclVMUSD: dec2; Fee: dec2; Reserve_fee: dec2; "
                "Amount_money: dec2; Amount_pledge: dec2; Inn: text; BuySpotLimit: dec2; UsedBuySpotLimit: dec2; "
                "No_FutDiscount: u8; MevoCode: text; PremiumOrdReserv: double; PremiumOrdReservUSD: double; "
                "NegVMReserv: double; NegVMReservUSD: double; AmountMoneyOld: dec2; AmountPledgeOld: dec2; "
                "AutoUpdateLimit: u8; AutoUpdateSpotLimit: u8; NoDelivery: u8; BalanceMoney: dec2; BalancePledge: "
                "dec2; Status: i32; Time: date")},
        {"Order", Fields("OrdNum: int64; Firm: text; FirmID: int64; Client: text; ClientMevoCode: text; ClientID: "
                         "int64; Inn: text; Direction: u8; Instr: text; BCID: int64; FID: int64; InitialQuantity: "
                         "i32; Quantity: i32; Price: dec5; Type: u8; Is_system: i8; Login: text; Isin: i32; IsGate: "
                         "i8; Comment: text; IsHedge: i8; ContraBroker: text; ContraMevoCode: text; ExtId: i32; "
                         "IsTrust: i8; DateExp: date; IsCheckLimit: i8; OrigId: int64; SessId: i32; Status: u32; "
                         "OptType: u8; OrderTime: date")},
        {"Position",
         Fields("Code: text; ClientID: int64; FirmID: int64; Instr: text; Isin: i32; BCID: int64; FID: int64; VFID: "
                "int64; Quantity: i32; OptType: u8; BuyingOrdNum: i32; SellingOrdNum: i32; WAPrice: dec5; "
                "OpenQuantity: i32; Buy_quantity: i32; Sell_quantity: i32; Ref_buy_quantity: i32; "
                "Ref_sell_quantity: i32; Buy_sys_quantity: i32; Sell_sys_quantity: i32; BuySysOrdNum: i32; "
                "SellSysOrdNum: i32; VM: dec5; VMOrdReservSteps: double; PremiumSteps: double; PremiumMoney: "
                "double; Premium: double; NetVolumeRur: dec5; NetVolumeSteps: dec5; Spot: u8; BuySysVolRur: dec5; "
                "LastDealID: int64; LastClosePrice: dec5; NumCloseOrder: i32; NumNegVMCloseOrder: i32; "
                "NegVMReserve: double; LastOrderCloseQuantity: i32; ActiveOrderCount: i32")},
    };
    return lists;
}

// The widths of the record text fields that the journal's lines carry.
inline size_t TextWidth(const std::string& field)
{
    // Text fields listed here have their own width; any other text field, such as Code, gets 25.
    // For example Inn may hold 50 characters and Firm only 7.
    static const std::map<std::string, size_t> widths = {{"Firm", 7},     {"Client", 7},       {"ClientMevoCode", 7},
                                                         {"MevoCode", 7}, {"ContraBroker", 7}, {"ContraMevoCode", 7},
                                                         {"Inn", 50},     {"Login", 20},       {"Comment", 20}};
    auto it = widths.find(field);
    return it == widths.end() ? 25 : it->second;
}

// Text must hold no ';', CR or LF, since ';' ends a field and CR LF ends a line. Every other kind
// must match its pattern exactly and then its range: u8 "300" fits three digits but fails n <=
// 255. Double needs exactly six decimals, dec5 five and dec2 two, so "1.5" fails all three.
inline bool ValueFits(Kind kind, const std::string& v)
{
    static const std::map<Kind, std::regex> forms = {
        {FIELD_INT64, std::regex("-?[0-9]+")},
        {FIELD_DATE, std::regex("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")},
        {FIELD_U8, std::regex("[0-9]{1,3}")},
        {FIELD_I8, std::regex("-?[0-9]{1,3}")},
        {FIELD_U32, std::regex("[0-9]+")},
        {FIELD_I32, std::regex("-?[0-9]+")},
        {FIELD_DBL, std::regex("-?[0-9]+\\.[0-9]{6}")},
        {FIELD_DEC5, std::regex("-?[0-9]+\\.[0-9]{5}")},
        {FIELD_DEC2, std::regex("-?[0-9]+\\.[0-9]{2}")}};
    if (kind == FIELD_TXT)
        return v.find_first_of(";\r\n") == std::string::npos;
    if (!std::regex_match(v, forms.at(kind)))
        return false;
    // strtoll reads only the whole part, "12.50000" giving 12; the decimal kinds and int64 take
    // the default branch and need no range check. A digit run too long for long long saturates, so
    // an i32 or u32 of many digits still fails its range.
    const long long n = std::strtoll(v.c_str(), nullptr, 10);
    switch (kind)
    {
    case FIELD_U8:
        return n <= 255;
    case FIELD_I8:
        return n >= -128 && n <= 127;
    case FIELD_U32:
        return n <= 0xFFFFFFFFll;
    case FIELD_I32:
        return n >= INT32_MIN && n <= INT32_MAX;
    default:
        return true;
    }
}

// Reads "Name:value;" fields in the given order from text at *pos.
inline bool ReadFields(const std::string& text, size_t* pos, const std::vector<std::pair<std::string, Kind>>& fields,
                       std::map<std::string, std::string>* values, std::string* error)
{
    // Fields must appear in exactly the given order, each as "name:" then its value up to the next
    // ';'; there is no skipping, reordering or optional field. For "code:C1;instr:F1;" with fields
    // code and instr, *pos moves from 0 to 8 and ends at 17, the length of the text.
    for (const auto& [name, kind] : fields)
    {
        if (text.compare(*pos, name.size() + 1, name + ":") != 0)
        {
            *error = "expected the field " + name + " at: " + text.substr(*pos, 30);
            return false;
        }
        *pos += name.size() + 1;
        const size_t end = text.find(';', *pos);
        if (end == std::string::npos)
        {
            *error = "no ';' after " + name;
            return false;
        }
        const std::string v = text.substr(*pos, end - *pos);
        // The width limit applies only to text fields and is looked up by field name, so the same
        // width holds for that name in every record.
        if (!ValueFits(kind, v) || (kind == FIELD_TXT && v.size() > TextWidth(name)))
        {
            *error = name + " holds a value of the wrong form: '" + v + "'";
            return false;
        }
        (*values)[name] = v;
        *pos = end + 1;
    }
    return true;
}

// One parsed journal line: the method inside the brackets, the record kind only for record
// methods, and the field values by name.
struct JournalLine
{
    std::string method;
    std::string record; // the record kind of a record line
    std::map<std::string, std::string> values;
};

// A line is either "[Method]", allowed only for the plain methods, or "[Method]=" followed by
// fields. Methods in the literal table carry a fixed parameter list with no replication fields;
// every other method must be an insert, update or delete of a record kind and carries that
// record's full list. "[Commit]=" fails, since Commit is in neither the literal table nor the
// record pattern.
inline bool ParseJournalLine(const std::string& line, JournalLine* out, std::string* error)
{
    static const std::set<std::string> plain = {
        "BeginTrans",   "Commit",        "Rollback",        "GetInstrumentParameters",
        "PreCalcBCAll", "FastCalcBCAll", "PreCalcBCAllLite"};
    static const std::map<std::string, std::vector<std::pair<std::string, Kind>>> literal = {
        {"CalcGO", {{"code", FIELD_TXT}, {"instr", FIELD_TXT}}},
        {"Clear", {{"TblName", FIELD_TXT}}},
        {"PreCalcBC", {{"bc_code", FIELD_TXT}}},
        {"CalcBC", {{"bc_code", FIELD_TXT}}},
        {"ClearPoints", {{"Instr", FIELD_TXT}}},
        {"SetFutDiscount", {{"client", FIELD_TXT}, {"Flag", FIELD_I32}}},
        {"GetInstrumentParametersEx", {{"Datetime", FIELD_DATE}}}};
    if (line.empty() || line[0] != '[')
    {
        *error = "a line starts with '['";
        return false;
    }
    const size_t close = line.find(']');
    if (close == std::string::npos)
    {
        *error = "no ']'";
        return false;
    }
    // The method is everything between '[' and the first ']'.
    out->method = line.substr(1, close - 1);
    size_t pos = close + 1;
    if (pos == line.size())
    {
        if (!plain.count(out->method))
        {
            *error = out->method + " is no method without parameters";
            return false;
        }
        return true;
    }
    if (line[pos] != '=')
    {
        *error = "text after the method name";
        return false;
    }
    ++pos;
    auto lit = literal.find(out->method);
    if (lit != literal.end())
    {
        if (!ReadFields(line, &pos, lit->second, &out->values, error))
            return false;
    }
    else
    {
        // Matches the whole method name: Insert, Update or Delete joined to one of the seven
        // record kinds, or InsertOrder_AsString alone.
        const std::regex recordMethod("(Insert|Update|Delete)(BaseContract|Futures|VirtFutures|Option|Part|Order|"
                                      "Position)|InsertOrder_AsString");
        if (!std::regex_match(out->method, recordMethod))
        {
            *error = out->method + " is no journaled method";
            return false;
        }
        // Finds the record kind as a suffix of the method. The map runs in sorted order, so for
        // "InsertVirtFutures" the suffix "Futures" matches first and "VirtFutures", sorting last,
        // overwrites it. Requiring a longer method keeps a bare kind name from matching.
        for (const auto& [record, fields] : RecordLists())
            if (out->method.size() > record.size() &&
                out->method.compare(out->method.size() - record.size(), record.size(), record) == 0)
                out->record = record;
        // "InsertOrder_AsString" ends with no record kind, so the suffix loop leaves the record
        // empty; it reads as an Order record.
        if (out->method == "InsertOrder_AsString")
            out->record = "Order";
        if (!ReadFields(line, &pos, RecordLists().at(out->record), &out->values, error))
            return false;
    }
    // ReadFields consumes each field's closing ';', so anything left over, such as the "x" in
    // "[CalcGO]=code:C1;instr:F1;x", is refused.
    if (pos != line.size())
    {
        *error = "text after the last field: " + line.substr(pos);
        return false;
    }
    return true;
}

} // namespace demo_data
