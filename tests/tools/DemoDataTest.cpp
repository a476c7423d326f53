// The demo's bundled data: the market as the stand-in server sends it, read
// back with the XML reader and checked against the reply format and the
// instruments' validation rules; the book journal checked line by line
// against the journal's line forms and record field lists; the session
// script parsed by kavelctl's own parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "DemoData.h"
#include "platform/q9sys/Q9Time.h"
#include "tests/platform/q9mq/MQFixture.h"
#include "tools/kavelctl/KavelScript.h"
#include "xml_dom/DOMException.h"
#include "xml_dom/XmlReader.h"

namespace
{

using namespace demo_data;

// The attributes of each reply element and how the server link converts them.
enum Conversion
{
    // CheckFormat checks TEXT by length, INTEGER with strtol, REAL and DECIMAL with strtod, and
    // DATETIME with Q9TimeGetFromStr.
    TEXT,
    INTEGER,
    REAL,
    DECIMAL,
    DATETIME
};
// For each element kind, the attributes a reply element must carry, with the conversion each gets;
// CheckFormat also refuses any attribute not listed. These lists differ from the journal's record
// lists: BaseContract here has MSPType and CurrencyRateCurvatureRadius.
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

// at() throws on a missing attribute, and text with no leading number reads as 0; callers run
// after CheckFormat has passed, so each attribute they read is present and whole.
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
    // ASSERT failures inside this void helper return only from the helper, so the caller has to
    // check HasFatalFailure itself.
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
                // The end pointer must reach the terminating NUL for the whole value to count:
                // "12" passes, "12a" stops at 'a'. An empty value also leaves end at the NUL, so
                // emptiness is checked on its own.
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
                // The date must be accepted by the same time parser, with 0 expected as its
                // result.
                EXPECT_EQ(Q9TimeGetFromStr(&t, v.c_str()), 0u) << e.name << "." << name << "=" << v;
                break;
            }
            }
        }
        // The reverse check: every attribute present must be one the format lists.
        for (const auto& [name, value] : e.attributes)
            EXPECT_TRUE(known.count(name)) << e.name << " has an attribute the server link does not read: " << name;
    }
}

// The instruments' chains, the validation rules of their inserts, and the
// shape the demo needs: two base contracts, one in an MCS group, futures, and
// a virtual futures with calls and puts across strikes, of modest grids.
void CheckMarket(const std::vector<Element>& elements)
{
    // Holds pointers into elements, so elements must outlive this function. Codes must be unique
    // across all kinds, not just within one kind.
    std::map<std::string, std::vector<const Attributes*>> byKind;
    std::set<std::string> codes;
    for (const Element& e : elements)
    {
        byKind[e.name].push_back(&e.attributes);
        EXPECT_TRUE(codes.insert(e.attributes.at("Code")).second) << "code twice: " << e.attributes.at("Code");
    }
    // byKind[kind] adds an empty entry for an absent kind, so such a kind gives an empty set
    // instead of throwing.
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
        // Only the low byte is compared against 1, since the journal carries VolatNum and
        // PointsNum as u8: 257 masks to 1 and fails. The upper bounds are checked on the full
        // value.
        EXPECT_GT(Integer(*bc, "VolatNum") & 0xFF, 1) << "VolatNum should be greater than 1";
        EXPECT_LE(Integer(*bc, "VolatNum"), 10) << "a modest number of curves";
        EXPECT_GT(Integer(*bc, "PointsNum") & 0xFF, 1) << "PointsNum should be greater than 1";
        EXPECT_LE(Integer(*bc, "PointsNum"), 41) << "a modest grid";
        EXPECT_GT(Real(*bc, "SubRiskStep"), 0.0);
        EXPECT_GT(Real(*bc, "EdgeCoeff"), 0.0);
        // A non-empty CodeMCS marks the base contract as a member of an MCS group; exactly one
        // such contract is expected.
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
        // Requires the price minus four limits to stay above zero: price 100 with Limit 20 passes
        // (80 < 100), with Limit 30 it fails (120 > 100).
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
        // An option whose virtual futures is missing ends CheckMarket at once, so its code is
        // never counted.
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

// Loads the market file into the router (an empty result means it loaded), asks for instruments
// with message type 109 and expects a type 110 reply whose body is the file itself.
TEST_F(DemoMarketTest, StandInServerSendsItAndItReadsBack)
{
    const std::string path = std::string(DEMO_DIR) + "/market.xml";
    ASSERT_EQ(router.LoadInstrumentsFile(path), "");
    LogIn();
    Msg request = Request(109);
    const std::string body = "<root><RequestInstruments msg_type=\"103\"/></root>";
    // The size includes the terminating NUL, and the reply body is compared with the file plus one
    // NUL character.
    ASSERT_EQ(Q9MsgSetBody(request.get(), body.c_str(), body.size() + 1), 0u);
    Msg reply = Send(request.get());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(U32(reply.get(), "Q9_Type"), 110u);
    const std::string text = Body(reply.get());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text, ReadFile("market.xml") + std::string(1, '\0'));

    std::string root, error;
    std::vector<Element> elements;
    // text.c_str() builds a new string that stops at the body's NUL, so the reader sees exactly
    // the file.
    ASSERT_TRUE(ReadInstruments(text.c_str(), &root, &elements, &error)) << error;
    EXPECT_EQ(root, "Instruments");
    ASSERT_FALSE(elements.empty());
    CheckFormat(elements);
    // Stops here when CheckFormat failed fatally, since CheckMarket reads attributes with at() and
    // would throw on a missing one.
    if (HasFatalFailure())
        return;
    CheckMarket(elements);
}

// Each bad line must fail with an error containing the given text. "[InsertPart]=replID:0;" reads
// as a Part record, so after replID the replRev field is expected; "[Clear]" fails because Clear
// takes a parameter.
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
    // The same CalcGO form, now complete, must parse and keep its values by field name.
    EXPECT_TRUE(ParseJournalLine("[CalcGO]=code:C1;instr:F1;", &ok, &error)) << error;
    EXPECT_EQ(ok.values["instr"], "F1");
}

// The book: every line in its form, and the day it records consistent with
// itself and with the market. Participants and instruments get their record
// numbers 1, 2, 3, ... in the order of insertion after Init, so a position
// written back by UpdatePosition carries the numbers the session gave it, and
// the open order quantities its orders left.
TEST(DemoJournalTest, BookFollowsTheLineFormsAndRecordsASoundDay)
{
    const std::string text = ReadFile("book.xplog");
    ASSERT_FALSE(text.empty());
    // Checks only the last line end here; the loop below finds each line by its CR LF.
    ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "every line ends with CR LF";

    // The instruments of the bundled market and their record numbers.
    std::string root, error;
    std::vector<Element> elements;
    ASSERT_TRUE(ReadInstruments(ReadFile("market.xml"), &root, &elements, &error)) << error;
    // Record numbers run from 1 in file order, separately per kind. In C++17 the right side of the
    // assignment is evaluated before n[code] inserts the code, so the first Futures gets 1 and the
    // second 2.
    std::map<std::string, std::map<std::string, int>> number; // kind -> code -> record number
    std::map<std::string, std::string> parentOf;              // code -> code of its parent instrument
    for (const Element& e : elements)
    {
        auto& n = number[e.name];
        const std::string& code = e.attributes.at("Code");
        n[code] = static_cast<int>(n.size()) + 1;
        // An instrument's parent is whichever of these attributes it carries.
        for (const char* parent : {"CodeBC", "CodeRF", "CodeVF"})
            if (e.attributes.count(parent))
                parentOf[code] = e.attributes.at(parent);
    }
    auto tradable = [&](const std::string& code) {
        return number["Futures"].count(code) || number["Option"].count(code);
    };
    // BCID, FID and VFID of an instrument.
    auto ids = [&](const std::string& code) {
        std::string vf, futures = code;
        if (number["Option"].count(code))
        {
            vf = parentOf[code];
            futures = parentOf[vf];
        }
        return std::vector<std::string>{std::to_string(number["BaseContract"][parentOf[futures]]),
                                        std::to_string(number["Futures"][futures]),
                                        vf.empty() ? "0" : std::to_string(number["VirtFutures"][vf])};
    };

    // Per client and instrument: the quantity last written by UpdatePosition and the quantities of
    // buy and sell orders still open.
    struct Position
    {
        int quantity = 0, buying = 0, selling = 0;
    };
    std::map<std::string, int> partNumber;
    std::map<std::string, std::string> firmOf;
    std::map<std::string, JournalLine> openOrders;
    std::set<std::string> orderNumbers;
    std::map<std::pair<std::string, std::string>, Position> positions;
    // Client and instrument pairs changed since their last CalcGO; every one must be recalculated
    // before Commit.
    std::set<std::pair<std::string, std::string>> uncalculated;
    bool inTransaction = false;
    int lineNo = 0, calcs = 0, fills = 0;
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
        const std::string where = "line " + std::to_string(lineNo) + " " + l.method;
        if (l.method == "BeginTrans")
        {
            EXPECT_FALSE(inTransaction) << where << ": transactions do not nest";
            inTransaction = true;
        }
        else if (l.method == "Commit")
        {
            EXPECT_TRUE(inTransaction) << where;
            EXPECT_TRUE(uncalculated.empty()) << where << ": a change without its CalcGO";
            inTransaction = false;
        }
        else if (l.method == "InsertPart")
        {
            // Participants get numbers 1, 2, 3 in insertion order. Firm equal to Code marks a
            // firm, stored with an empty firm; a client's firm must already be inserted and be a
            // firm itself.
            const int n = static_cast<int>(partNumber.size()) + 1;
            EXPECT_TRUE(partNumber.emplace(v["Code"], n).second) << where << ": twice";
            if (v["Firm"] == v["Code"])
            {
                firmOf[v["Code"]] = ""; // a firm
            }
            else
            {
                EXPECT_TRUE(partNumber.count(v["Firm"]) && firmOf[v["Firm"]].empty()) << where << ": no firm yet";
                firmOf[v["Code"]] = v["Firm"];
            }
        }
        else if (l.method == "SetFutDiscount")
        {
            // An unknown client reads as an empty firm through operator[], so it fails here like a
            // firm would.
            EXPECT_FALSE(firmOf[v["client"]].empty()) << where << ": a client's setting";
        }
        else if (l.method == "InsertOrder" || l.method == "DeleteOrder")
        {
            const std::pair<std::string, std::string> key{v["Client"], v["Instr"]};
            EXPECT_FALSE(firmOf[v["Client"]].empty()) << where << ": no such client";
            EXPECT_EQ(firmOf[v["Client"]], v["Firm"]) << where;
            EXPECT_TRUE(tradable(v["Instr"])) << where;
            EXPECT_TRUE(v["Direction"] == "1" || v["Direction"] == "2") << where;
            const int q = std::atoi(v["Quantity"].c_str());
            Position& p = positions[key];
            // Direction "1" adds to the buy total and any other value to the sell total; other
            // directions were already flagged above.
            int& open = v["Direction"] == "1" ? p.buying : p.selling;
            if (l.method == "InsertOrder")
            {
                EXPECT_TRUE(orderNumbers.insert(v["OrdNum"]).second) << where << ": an order number twice";
                EXPECT_GT(q, 0) << where;
                // Keeps the whole placed line so a DeleteOrder must repeat every field
                // identically, Quantity included; the delete then removes exactly the quantity its
                // insert added.
                openOrders[v["OrdNum"]] = l;
                open += q;
            }
            else
            {
                ASSERT_TRUE(openOrders.count(v["OrdNum"])) << where << ": no such order";
                EXPECT_EQ(openOrders[v["OrdNum"]].values, v) << where << ": the order as it was placed";
                openOrders.erase(v["OrdNum"]);
                open -= q;
            }
            // Any order change leaves the pair waiting for its CalcGO.
            uncalculated.insert(key);
        }
        else if (l.method == "UpdatePosition")
        {
            const std::pair<std::string, std::string> key{v["Code"], v["Instr"]};
            ASSERT_TRUE(positions.count(key)) << where << ": a position that no order opened";
            Position& p = positions[key];
            EXPECT_EQ(v["ClientID"], std::to_string(partNumber[v["Code"]])) << where;
            EXPECT_EQ(v["FirmID"], std::to_string(partNumber[firmOf[v["Code"]]])) << where;
            EXPECT_EQ((std::vector<std::string>{v["BCID"], v["FID"], v["VFID"]}), ids(v["Instr"])) << where;
            // BuyingOrdNum and SellingOrdNum are compared with the open quantities, not with order
            // counts: buying 5 and 3 and then deleting the 5 leaves 3.
            EXPECT_EQ(std::atoi(v["BuyingOrdNum"].c_str()), p.buying) << where;
            EXPECT_EQ(std::atoi(v["SellingOrdNum"].c_str()), p.selling) << where;
            // Each UpdatePosition must change the quantity and counts as one trade.
            EXPECT_NE(std::atoi(v["Quantity"].c_str()), p.quantity) << where << ": a trade changes the quantity";
            p.quantity = std::atoi(v["Quantity"].c_str());
            uncalculated.insert(key);
            ++fills;
        }
        else if (l.method == "CalcGO")
        {
            // erase returns 1 only for a pending pair, so a second CalcGO for the same change, or
            // one with no change before it, fails.
            EXPECT_EQ(uncalculated.erase({v["code"], v["instr"]}), 1u) << where << ": a CalcGO without a change";
            ++calcs;
        }
        else
            ADD_FAILURE() << where << ": the book holds no such call";
    }
    EXPECT_FALSE(inTransaction) << "the last transaction is committed";
    // Exactly two participants are firms; the rest, at least three, are clients.
    EXPECT_EQ(std::count_if(firmOf.begin(), firmOf.end(), [](const auto& f) { return f.second.empty(); }), 2);
    EXPECT_GE(firmOf.size() - 2, 3u) << "clients";
    EXPECT_GE(fills, 5) << "trades";
    EXPECT_FALSE(openOrders.empty()) << "orders left in the book";
    EXPECT_GE(calcs, 10);
}

TEST(DemoSessionTest, ScriptParsesAndRunsTheMainJob)
{
    std::vector<kavelctl::Statement> statements;
    std::vector<kavelctl::ScriptError> errors;
    // errors[0] is read only in the failure message.
    ASSERT_TRUE(kavelctl::ParseScript(ReadFile("session.kavel"), &statements, &errors))
        << errors[0].line << ": " << errors[0].message;
    std::vector<std::string> calls;
    bool password = false;
    for (const auto& s : statements)
    {
        // Only calls with no object count as steps of the main job.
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
        // Scans forward only, so each step must come after the one before it; a step that appears
        // only earlier leaves at at the end and fails, and every later step then fails too.
        while (at < calls.size() && calls[at] != step)
            ++at;
        EXPECT_LT(at, calls.size()) << step << " missing or out of order";
    }
    EXPECT_EQ(calls.back(), "DeInit");
}

} // namespace
