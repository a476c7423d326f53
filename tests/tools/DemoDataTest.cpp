// The demo's bundled data: the market as the stand-in server sends it, read
// back with the XML reader and checked against the reply format and the
// instruments' validation rules; the book journal checked line by line
// against the journal's line forms and record field lists; the session
// script parsed by kavelctl's own parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "platform/q9sys/Q9Time.h"
#include "tests/platform/q9mq/MQFixture.h"
#include "tools/kavelctl/KavelScript.h"
#include "xml_dom/DOMException.h"
#include "xml_dom/XmlReader.h"

namespace
{

std::string ReadFile(const std::string& name)
{
    std::ifstream f(std::string(DEMO_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

using Attributes = std::map<std::string, std::string>;

struct Element
{
    std::string name;
    Attributes attributes;
};

// The children of the document element, read with the pull reader.
bool ReadInstruments(const std::string& text, std::string* root, std::vector<Element>* elements, std::string* error)
{
    xml_dom::XmlReader* r = CreateXmlReader(text.c_str());
    if (!r)
    {
        *error = "no reader";
        return false;
    }
    bool ok = true;
    try
    {
        if (r->MoveToContent() != xml_dom::XNT_ELEMENT)
            throw std::runtime_error("no document element");
        *root = r->GetName();
        const unsigned depth = r->GetDepth();
        while (r->Read())
        {
            if (r->GetNodeType() != xml_dom::XNT_ELEMENT || r->GetDepth() != depth + 1)
                continue;
            Element e;
            e.name = r->GetName();
            for (bool more = r->MoveToFirstAttribute(); more; more = r->MoveToNextAttribute())
                e.attributes[r->GetName()] = r->GetValue();
            r->MoveToElement();
            elements->push_back(e);
        }
    }
    catch (const xml_dom::DOMException& e)
    {
        *error = "XML error " + std::to_string(e.GetCode()) + " at line " + std::to_string(e.GetLine());
        ok = false;
    }
    catch (const std::exception& e)
    {
        *error = e.what();
        ok = false;
    }
    r->Release();
    return ok;
}

// The attributes of each reply element and how the server link converts them.
enum Conversion
{
    TEXT,
    INTEGER,
    REAL,
    DECIMAL,
    DATETIME
};
const std::map<std::string, std::vector<std::pair<std::string, Conversion>>> kReplyFormat = {
    {"BaseContract",
     {{"Code", TEXT},
      {"CodeMCS", TEXT},
      {"VolatNum", INTEGER},
      {"PointsNum", INTEGER},
      {"SubRiskStep", REAL},
      {"Is_pct", INTEGER},
      {"Rate", DECIMAL},
      {"CurrVolat", DECIMAL},
      {"MSPType", INTEGER},
      {"CurrencyRateCurvatureRadius", REAL},
      {"ShortOptionMinimumCharge", REAL},
      {"EdgeCoeff", REAL}}},
    {"Futures",
     {{"Code", TEXT},
      {"Isin", INTEGER},
      {"CodeBC", TEXT},
      {"Limit", REAL},
      {"CalcFutPrice", DECIMAL},
      {"SpreadAspect", INTEGER},
      {"MinStepPrice", REAL},
      {"ExpiredDate", DATETIME},
      {"Days_to_exp", INTEGER},
      {"MinStep", REAL},
      {"Spot", INTEGER},
      {"RealCalcPrice", DECIMAL},
      {"SubRisk", INTEGER},
      {"Lot", INTEGER}}},
    {"VirtFutures",
     {{"Code", TEXT},
      {"CodeRF", TEXT},
      {"NetPositive", INTEGER},
      {"VolatRange", REAL},
      {"SqrtT", REAL},
      {"MaxAddRisk", REAL},
      {"A", REAL},
      {"B", REAL},
      {"C", REAL},
      {"D", REAL},
      {"E", REAL},
      {"S", REAL},
      {"ExpiredDate", DATETIME},
      {"Days_to_exp", INTEGER},
      {"UseNullVolat", INTEGER},
      {"FuturesType", INTEGER}}},
    {"Option",
     {{"Code", TEXT},
      {"Isin", INTEGER},
      {"CodeVF", TEXT},
      {"Strike", DECIMAL},
      {"OptType", INTEGER},
      {"CalcOptPrice", DECIMAL}}},
};

double Real(const Attributes& a, const std::string& name)
{
    return std::strtod(a.at(name).c_str(), nullptr);
}

long Integer(const Attributes& a, const std::string& name)
{
    return std::strtol(a.at(name).c_str(), nullptr, 10);
}

// Every element in the reply format, every value whole in its conversion.
void CheckFormat(const std::vector<Element>& elements)
{
    for (const Element& e : elements)
    {
        auto format = kReplyFormat.find(e.name);
        ASSERT_NE(format, kReplyFormat.end()) << "an element the server link skips: " << e.name;
        std::set<std::string> known;
        for (const auto& [name, conversion] : format->second)
        {
            known.insert(name);
            auto it = e.attributes.find(name);
            ASSERT_NE(it, e.attributes.end()) << e.name << " without " << name;
            const std::string& v = it->second;
            char* end = nullptr;
            switch (conversion)
            {
            case TEXT:
                EXPECT_LE(v.size(), 25u) << e.name << "." << name << " is cut to 25 characters";
                break;
            case INTEGER:
                std::strtol(v.c_str(), &end, 10);
                EXPECT_TRUE(!v.empty() && *end == '\0') << e.name << "." << name << "=" << v;
                break;
            case REAL:
            case DECIMAL:
                std::strtod(v.c_str(), &end);
                EXPECT_TRUE(!v.empty() && *end == '\0') << e.name << "." << name << "=" << v;
                break;
            case DATETIME: {
                Q9TIME t;
                EXPECT_EQ(Q9TimeGetFromStr(&t, v.c_str()), 0u) << e.name << "." << name << "=" << v;
                break;
            }
            }
        }
        for (const auto& [name, value] : e.attributes)
            EXPECT_TRUE(known.count(name)) << e.name << " has an attribute the server link does not read: " << name;
    }
}

// The instruments' chains, the validation rules of their inserts, and the
// shape the demo needs: two base contracts, one in an MCS group, futures, and
// a virtual futures with calls and puts across strikes, of modest grids.
void CheckMarket(const std::vector<Element>& elements)
{
    std::map<std::string, std::vector<const Attributes*>> byKind;
    std::set<std::string> codes;
    for (const Element& e : elements)
    {
        byKind[e.name].push_back(&e.attributes);
        EXPECT_TRUE(codes.insert(e.attributes.at("Code")).second) << "code twice: " << e.attributes.at("Code");
    }
    auto codesOf = [&](const std::string& kind) {
        std::set<std::string> s;
        for (const Attributes* a : byKind[kind])
            s.insert(a->at("Code"));
        return s;
    };
    const std::set<std::string> bcs = codesOf("BaseContract"), futures = codesOf("Futures"),
                                vfs = codesOf("VirtFutures");

    ASSERT_EQ(byKind["BaseContract"].size(), 2u);
    int inGroup = 0;
    std::set<std::string> groupBCs;
    for (const Attributes* bc : byKind["BaseContract"])
    {
        EXPECT_GT(Integer(*bc, "VolatNum") & 0xFF, 1) << "VolatNum should be greater than 1";
        EXPECT_LE(Integer(*bc, "VolatNum"), 10) << "a modest number of curves";
        EXPECT_GT(Integer(*bc, "PointsNum") & 0xFF, 1) << "PointsNum should be greater than 1";
        EXPECT_LE(Integer(*bc, "PointsNum"), 41) << "a modest grid";
        EXPECT_GT(Real(*bc, "SubRiskStep"), 0.0);
        EXPECT_GT(Real(*bc, "EdgeCoeff"), 0.0);
        if (!bc->at("CodeMCS").empty())
        {
            ++inGroup;
            groupBCs.insert(bc->at("Code"));
        }
    }
    EXPECT_EQ(inGroup, 1) << "one base contract in an MCS group";

    std::map<std::string, std::string> bcOfFutures;
    for (const Attributes* f : byKind["Futures"])
    {
        EXPECT_TRUE(bcs.count(f->at("CodeBC"))) << f->at("Code") << ": no base contract " << f->at("CodeBC");
        bcOfFutures[f->at("Code")] = f->at("CodeBC");
        EXPECT_GT(Real(*f, "MinStepPrice"), 0.0);
        EXPECT_GT(Real(*f, "MinStep"), 0.0);
        EXPECT_GT(Real(*f, "Limit"), 0.0);
        EXPECT_GT(Real(*f, "CalcFutPrice"), 4.0 * Real(*f, "Limit")) << "the lowest price point stays positive";
        // The GO of a group's futures is carried through the spread and MCS stages.
        EXPECT_EQ((Integer(*f, "SpreadAspect") & 2) != 0, groupBCs.count(f->at("CodeBC")) == 1) << f->at("Code");
    }
    EXPECT_GE(byKind["Futures"].size(), 3u);

    ASSERT_GE(byKind["VirtFutures"].size(), 1u);
    for (const Attributes* vf : byKind["VirtFutures"])
    {
        EXPECT_TRUE(futures.count(vf->at("CodeRF"))) << vf->at("Code");
        EXPECT_GT(Real(*vf, "VolatRange"), 0.0);
        EXPECT_GE(Real(*vf, "A"), 0.0);
        EXPECT_GT(Real(*vf, "SqrtT"), 0.0);
        EXPECT_NE(Real(*vf, "E"), 0.0) << "the smile divides by E";
        EXPECT_GT(Real(*vf, "A"), 1.0) << "A is in percent of volatility";
    }

    std::map<std::string, std::set<double>> calls, puts;
    for (const Attributes* o : byKind["Option"])
    {
        ASSERT_TRUE(vfs.count(o->at("CodeVF"))) << o->at("Code");
        const long type = Integer(*o, "OptType");
        EXPECT_TRUE(type == 1 || type == 2) << o->at("Code");
        (type == 2 ? calls : puts)[o->at("CodeVF")].insert(Real(*o, "Strike"));
        EXPECT_GT(Real(*o, "CalcOptPrice"), 0.0) << o->at("Code");
    }
    for (const Attributes* vf : byKind["VirtFutures"])
    {
        EXPECT_GE(calls[vf->at("Code")].size(), 3u) << "calls across strikes";
        EXPECT_GE(puts[vf->at("Code")].size(), 3u) << "puts across strikes";
        // A series outside an MCS group must have options (the pre-calculation checks it).
        const std::string bc = bcOfFutures[vf->at("CodeRF")];
        if (!groupBCs.count(bc))
        {
            EXPECT_FALSE(calls[vf->at("Code")].empty() && puts[vf->at("Code")].empty());
        }
    }
}

class DemoMarketTest : public MQTest
{
};

TEST_F(DemoMarketTest, StandInServerSendsItAndItReadsBack)
{
    const std::string path = std::string(DEMO_DIR) + "/market.xml";
    ASSERT_EQ(router.LoadInstrumentsFile(path), "");
    LogIn();
    Msg request = Request(109);
    const std::string body = "<root><RequestInstruments msg_type=\"103\"/></root>";
    ASSERT_EQ(Q9MsgSetBody(request.get(), body.c_str(), body.size() + 1), 0u);
    Msg reply = Send(request.get());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(U32(reply.get(), "Q9_Type"), 110u);
    const std::string text = Body(reply.get());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, ReadFile("market.xml") + std::string(1, '\0'));

    std::string root, error;
    std::vector<Element> elements;
    ASSERT_TRUE(ReadInstruments(text.c_str(), &root, &elements, &error)) << error;
    EXPECT_EQ(root, "Instruments");
    ASSERT_FALSE(elements.empty());
    CheckFormat(elements);
    if (HasFatalFailure())
        return;
    CheckMarket(elements);
}

// ---- The journal -----------------------------------------------------------

enum Kind
{
    INT64,
    TXT,
    DATE,
    U8,
    I8,
    U32,
    I32,
    DBL,
    DEC5,
    DEC2
};

std::vector<std::pair<std::string, Kind>> Fields(const std::string& list)
{
    static const std::map<std::string, Kind> kinds = {{"int64", INT64}, {"text", TXT}, {"date", DATE}, {"u8", U8},
                                                      {"i8", I8},       {"u32", U32},  {"i32", I32},   {"double", DBL},
                                                      {"dec5", DEC5},   {"dec2", DEC2}};
    std::vector<std::pair<std::string, Kind>> out = {{"replID", INT64}, {"replRev", INT64}, {"replAct", INT64}};
    std::istringstream s(list);
    std::string item;
    while (std::getline(s, item, ';'))
    {
        const size_t colon = item.find(':');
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
const std::map<std::string, std::vector<std::pair<std::string, Kind>>>& RecordLists()
{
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
size_t TextWidth(const std::string& field)
{
    static const std::map<std::string, size_t> widths = {{"Firm", 7},     {"Client", 7},       {"ClientMevoCode", 7},
                                                         {"MevoCode", 7}, {"ContraBroker", 7}, {"ContraMevoCode", 7},
                                                         {"Inn", 50},     {"Login", 20},       {"Comment", 20}};
    auto it = widths.find(field);
    return it == widths.end() ? 25 : it->second;
}

bool ValueFits(Kind kind, const std::string& v)
{
    static const std::map<Kind, std::regex> forms = {
        {INT64, std::regex("-?[0-9]+")},
        {DATE, std::regex("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")},
        {U8, std::regex("[0-9]{1,3}")},
        {I8, std::regex("-?[0-9]{1,3}")},
        {U32, std::regex("[0-9]+")},
        {I32, std::regex("-?[0-9]+")},
        {DBL, std::regex("-?[0-9]+\\.[0-9]{6}")},
        {DEC5, std::regex("-?[0-9]+\\.[0-9]{5}")},
        {DEC2, std::regex("-?[0-9]+\\.[0-9]{2}")}};
    if (kind == TXT)
        return v.find_first_of(";\r\n") == std::string::npos;
    if (!std::regex_match(v, forms.at(kind)))
        return false;
    const long long n = std::strtoll(v.c_str(), nullptr, 10);
    switch (kind)
    {
    case U8:
        return n <= 255;
    case I8:
        return n >= -128 && n <= 127;
    case U32:
        return n <= 0xFFFFFFFFll;
    case I32:
        return n >= INT32_MIN && n <= INT32_MAX;
    default:
        return true;
    }
}

// Reads "Name:value;" fields in the given order from text at *pos.
bool ReadFields(const std::string& text, size_t* pos, const std::vector<std::pair<std::string, Kind>>& fields,
                std::map<std::string, std::string>* values, std::string* error)
{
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
        if (!ValueFits(kind, v) || (kind == TXT && v.size() > TextWidth(name)))
        {
            *error = name + " holds a value of the wrong form: '" + v + "'";
            return false;
        }
        (*values)[name] = v;
        *pos = end + 1;
    }
    return true;
}

struct JournalLine
{
    std::string method;
    std::string record; // the record kind of a record line
    std::map<std::string, std::string> values;
};

bool ParseJournalLine(const std::string& line, JournalLine* out, std::string* error)
{
    static const std::set<std::string> plain = {
        "BeginTrans",   "Commit",        "Rollback",        "GetInstrumentParameters",
        "PreCalcBCAll", "FastCalcBCAll", "PreCalcBCAllLite"};
    static const std::map<std::string, std::vector<std::pair<std::string, Kind>>> literal = {
        {"CalcGO", {{"code", TXT}, {"instr", TXT}}},
        {"Clear", {{"TblName", TXT}}},
        {"PreCalcBC", {{"bc_code", TXT}}},
        {"CalcBC", {{"bc_code", TXT}}},
        {"ClearPoints", {{"Instr", TXT}}},
        {"SetFutDiscount", {{"client", TXT}, {"Flag", I32}}},
        {"GetInstrumentParametersEx", {{"Datetime", DATE}}}};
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
        const std::regex recordMethod("(Insert|Update|Delete)(BaseContract|Futures|VirtFutures|Option|Part|Order|"
                                      "Position)|InsertOrder_AsString");
        if (!std::regex_match(out->method, recordMethod))
        {
            *error = out->method + " is no journaled method";
            return false;
        }
        for (const auto& [record, fields] : RecordLists())
            if (out->method.size() > record.size() &&
                out->method.compare(out->method.size() - record.size(), record.size(), record) == 0)
                out->record = record;
        if (out->method == "InsertOrder_AsString")
            out->record = "Order";
        if (!ReadFields(line, &pos, RecordLists().at(out->record), &out->values, error))
            return false;
    }
    if (pos != line.size())
    {
        *error = "text after the last field: " + line.substr(pos);
        return false;
    }
    return true;
}

TEST(DemoJournalTest, CheckerRefusesWhatTheJournalNeverHolds)
{
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"Commit", "starts with '['"},
        {"[Commit]=", "is no journaled method"},
        {"[Clear]", "no method without parameters"},
        {"[CalcGO]=code:C1;", "expected the field instr"},
        {"[CalcGO]=code:C1;instr:F1;x", "text after the last field"},
        {"[SetFutDiscount]=client:C1;Flag:x;", "wrong form"},
        {"[InsertPart]=replID:0;", "expected the field replRev"},
        {"[Explode]=a:1;", "is no journaled method"},
    };
    for (const auto& c : cases)
    {
        JournalLine l;
        std::string error;
        EXPECT_FALSE(ParseJournalLine(c.line, &l, &error)) << c.line;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
    }
    JournalLine ok;
    std::string error;
    EXPECT_TRUE(ParseJournalLine("[CalcGO]=code:C1;instr:F1;", &ok, &error)) << error;
    EXPECT_EQ(ok.values["instr"], "F1");
}

TEST(DemoJournalTest, BookFollowsTheLineFormsAndReplaysSoundly)
{
    const std::string text = ReadFile("book.xplog");
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "every line ends with CR LF";

    // The instruments of the bundled market.
    std::string root, error;
    std::vector<Element> elements;
    ASSERT_TRUE(ReadInstruments(ReadFile("market.xml"), &root, &elements, &error)) << error;
    std::set<std::string> instruments;
    for (const Element& e : elements)
        if (e.name == "Futures" || e.name == "Option")
            instruments.insert(e.attributes.at("Code"));

    std::set<std::string> firms, clients, orders;
    std::map<std::string, std::string> firmOf;
    std::set<std::pair<std::string, std::string>> positions, uncalculated;
    bool inTransaction = false;
    int lineNo = 0, calcs = 0, changes = 0;
    for (size_t at = 0; at < text.size();)
    {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        ++lineNo;
        JournalLine l;
        ASSERT_TRUE(ParseJournalLine(line, &l, &error)) << "line " << lineNo << ": " << error;
        auto& v = l.values;
        if (l.method == "BeginTrans")
        {
            EXPECT_FALSE(inTransaction) << "line " << lineNo << ": transactions do not nest";
            inTransaction = true;
        }
        else if (l.method == "Commit" || l.method == "Rollback")
        {
            EXPECT_TRUE(inTransaction) << "line " << lineNo;
            EXPECT_TRUE(uncalculated.empty()) << "line " << lineNo << ": a change without its CalcGO";
            inTransaction = false;
        }
        else if (l.method == "InsertPart")
        {
            if (v["Firm"] == v["Code"])
                firms.insert(v["Code"]);
            else
            {
                EXPECT_TRUE(firms.count(v["Firm"])) << "line " << lineNo << ": a client before its firm";
                clients.insert(v["Code"]);
                firmOf[v["Code"]] = v["Firm"];
            }
        }
        else if (l.method == "SetFutDiscount")
        {
            EXPECT_TRUE(clients.count(v["client"])) << "line " << lineNo;
        }
        else if (l.method == "InsertPosition")
        {
            EXPECT_TRUE(clients.count(v["Code"])) << "line " << lineNo;
            EXPECT_TRUE(instruments.count(v["Instr"])) << "line " << lineNo;
            EXPECT_TRUE(positions.insert({v["Code"], v["Instr"]}).second) << "line " << lineNo << ": twice";
            uncalculated.insert({v["Code"], v["Instr"]});
            ++changes;
        }
        else if (l.method == "InsertOrder" || l.method == "DeleteOrder")
        {
            EXPECT_TRUE(clients.count(v["Client"])) << "line " << lineNo;
            EXPECT_EQ(firmOf[v["Client"]], v["Firm"]) << "line " << lineNo;
            EXPECT_TRUE(instruments.count(v["Instr"])) << "line " << lineNo;
            EXPECT_TRUE(v["Direction"] == "1" || v["Direction"] == "2") << "line " << lineNo;
            if (l.method == "InsertOrder")
            {
                EXPECT_TRUE(orders.insert(v["OrdNum"]).second) << "line " << lineNo << ": an order number twice";
            }
            else
            {
                EXPECT_EQ(orders.erase(v["OrdNum"]), 1u) << "line " << lineNo << ": no such order";
            }
            uncalculated.insert({v["Client"], v["Instr"]});
            ++changes;
        }
        else if (l.method == "CalcGO")
        {
            EXPECT_TRUE(clients.count(v["code"])) << "line " << lineNo;
            EXPECT_TRUE(instruments.count(v["instr"])) << "line " << lineNo;
            uncalculated.erase({v["code"], v["instr"]});
            ++calcs;
        }
        else
            ADD_FAILURE() << "line " << lineNo << ": the book holds no " << l.method;
    }
    EXPECT_FALSE(inTransaction) << "the last transaction is committed";
    EXPECT_EQ(firms.size(), 2u);
    EXPECT_GE(clients.size(), 3u);
    EXPECT_GE(changes, 6);
    EXPECT_EQ(calcs, changes) << "one CalcGO per change";
}

TEST(DemoSessionTest, ScriptParsesAndRunsTheMainJob)
{
    std::vector<kavelctl::Statement> statements;
    std::vector<kavelctl::ScriptError> errors;
    ASSERT_TRUE(kavelctl::ParseScript(ReadFile("session.kavel"), &statements, &errors))
        << errors[0].line << ": " << errors[0].message;
    std::vector<std::string> calls;
    bool password = false;
    for (const auto& s : statements)
    {
        if (s.kind == kavelctl::Statement::Call && s.object.empty())
            calls.push_back(s.member);
        password = password || s.usesPassword;
    }
    EXPECT_TRUE(password) << "Init logs in with $PASSWORD";
    // The main job, in its order.
    const std::vector<std::string> road = {
        "Init",      "GetInstrumentParameters", "PreCalcBCAll", "Serialize",   "CalcGO", "GetClientGO",
        "GetFirmGO", "GetClientGOsAll",         "GetPoints",    "ExportToCSV", "DeInit"};
    size_t at = 0;
    for (const std::string& step : road)
    {
        while (at < calls.size() && calls[at] != step)
            ++at;
        EXPECT_LT(at, calls.size()) << step << " missing or out of order";
    }
    EXPECT_EQ(calls.back(), "DeInit");
}

} // namespace
