// A rehearsal of the demo session on the dispatcher alone: the bundled market
// inserted the way the server link loads a reply, pre-calculated, and the
// book journal's calls run through the holder one by one. Every operation
// must succeed and the book must carry margin, so that the session, once the
// main object exists, fails only for reasons of its own.
#include <cmath>
#include <cstdio>

#include "DemoData.h"
#include "platform/q9sys/Q9Time.h"
#include "tests/dispatcher/DispatcherFixture.h"

namespace
{

using namespace demo_data;

// Parses the named attribute as a base-10 integer. A missing attribute makes at() throw
// std::out_of_range. Text that does not parse gives 0 and raises no error.
long Int(const Attributes& a, const std::string& name)
{
    return std::strtol(a.at(name).c_str(), nullptr, 10);
}
// Parses the named attribute as a double in the same way. A missing attribute throws, and
// unparseable text gives 0.0.
double Real(const Attributes& a, const std::string& name)
{
    return std::strtod(a.at(name).c_str(), nullptr);
}
// The text passes through a double before it becomes the BCD value, so the decimal keeps only the
// precision a double can hold.
Q9BCDII Decimal(const std::string& text)
{
    return BCDFromDouble16_5(std::strtod(text.c_str(), nullptr));
}
// Writes the parsed time straight into the memory at field. Callers pass the address of the
// record's own date member.
void Date(void* field, const Attributes& a, const std::string& name)
{
    Q9TimeGetFromStr(field, a.at(name).c_str());
}

// The records of the reply elements, attribute by attribute as the server
// link converts them.
SBaseContractStruct BaseContract(const Attributes& a)
{
    SBaseContractStruct r;
    SetTextField(r.Code, a.at("Code"));
    SetTextField(r.CodeMCS, a.at("CodeMCS"));
    r.VolatNum = static_cast<uint8_t>(Int(a, "VolatNum"));
    r.PointsNum = static_cast<uint8_t>(Int(a, "PointsNum"));
    r.SubRiskStep = Real(a, "SubRiskStep");
    r.Is_pct = static_cast<int8_t>(Int(a, "Is_pct"));
    BCDAssign(r.Rate, Decimal(a.at("Rate")));
    BCDAssign(r.CurrVolat, Decimal(a.at("CurrVolat")));
    // The reply's attribute names differ from the record's here: IsUSDContract takes MSPType, and
    // USDRateCurvatureRadius takes CurrencyRateCurvatureRadius.
    r.IsUSDContract = static_cast<uint8_t>(Int(a, "MSPType"));
    r.USDRateCurvatureRadius = Real(a, "CurrencyRateCurvatureRadius");
    r.ShortOptionMinimumCharge = Real(a, "ShortOptionMinimumCharge");
    // A zero coefficient falls back to 0.25. For example EdgeCoeff="0" stores 0.25 and "0.4"
    // stores 0.4. Unparseable text also reads as 0 and so becomes 0.25, but a missing attribute
    // throws.
    r.EdgeCoeff = Real(a, "EdgeCoeff") == 0 ? 0.25 : Real(a, "EdgeCoeff");
    return r;
}

SFuturesStruct Futures(const Attributes& a)
{
    SFuturesStruct r;
    SetTextField(r.Code, a.at("Code"));
    r.Isin = static_cast<int32_t>(Int(a, "Isin"));
    SetTextField(r.CodeBC, a.at("CodeBC"));
    r.Limit = Real(a, "Limit");
    BCDAssign(r.CalcFutPrice, Decimal(a.at("CalcFutPrice")));
    r.SpreadAspect = static_cast<uint8_t>(Int(a, "SpreadAspect"));
    r.MinStepPrice = Real(a, "MinStepPrice");
    Date(&r.ExpiredDate, a, "ExpiredDate");
    r.Days_to_exp = static_cast<int32_t>(Int(a, "Days_to_exp"));
    r.MinStep = Real(a, "MinStep");
    r.Spot = static_cast<uint8_t>(Int(a, "Spot"));
    BCDAssign(r.RealCalcPrice, Decimal(a.at("RealCalcPrice")));
    r.SubRisk = static_cast<uint8_t>(Int(a, "SubRisk"));
    r.Lot = static_cast<int32_t>(Int(a, "Lot"));
    // Only a non-spot futures gets the default lot. Lot="0" with Spot="0" stores 1, while Lot="0"
    // with Spot="1" keeps 0.
    if (r.Lot == 0 && r.Spot == 0)
        r.Lot = 1;
    return r;
}

SVirtFuturesStruct VirtFutures(const Attributes& a)
{
    SVirtFuturesStruct r;
    SetTextField(r.Code, a.at("Code"));
    SetTextField(r.CodeRF, a.at("CodeRF"));
    r.NetPositive = static_cast<uint8_t>(Int(a, "NetPositive"));
    r.VolatRange = Real(a, "VolatRange");
    r.SqrtT = Real(a, "SqrtT");
    r.MaxAddRisk = Real(a, "MaxAddRisk");
    r.A = Real(a, "A");
    r.B = Real(a, "B");
    r.C = Real(a, "C");
    r.D = Real(a, "D");
    r.E = Real(a, "E");
    r.S = Real(a, "S");
    Date(&r.ExpiredDate, a, "ExpiredDate");
    r.Days_to_exp = static_cast<int32_t>(Int(a, "Days_to_exp"));
    r.UseNullVolat = static_cast<int8_t>(Int(a, "UseNullVolat"));
    r.FuturesType = static_cast<uint8_t>(Int(a, "FuturesType"));
    return r;
}

SOptionStruct Option(const Attributes& a)
{
    SOptionStruct r;
    SetTextField(r.Code, a.at("Code"));
    r.Isin = static_cast<int32_t>(Int(a, "Isin"));
    SetTextField(r.CodeVF, a.at("CodeVF"));
    BCDAssign(r.Strike, Decimal(a.at("Strike")));
    r.OptType = static_cast<uint8_t>(Int(a, "OptType"));
    BCDAssign(r.CalcOptPrice, Decimal(a.at("CalcOptPrice")));
    return r;
}

class DemoRehearsalTest : public dispatcher_test::DispatcherTest
{
protected:
    // Every record of market.xml is inserted inside one transaction that is committed at the end.
    // The ASSERTs here return only from this helper, so the caller must check HasFatalFailure.
    void LoadMarket()
    {
        std::string root, error;
        std::vector<Element> elements;
        // The root name is read but not used. A read error stops the load before any transaction
        // begins.
        ASSERT_TRUE(ReadInstruments(ReadFile("market.xml"), &root, &elements, &error)) << error;
        ASSERT_TRUE(holder.BeginTrans()) << holder.m_lastError;
        for (const Element& e : elements)
        {
            bool ok = false;
            // An element with any other name leaves ok false, so the EXPECT below reports it as a
            // failed insert.
            if (e.name == "BaseContract")
            {
                const SBaseContractStruct r = BaseContract(e.attributes);
                ok = holder.InsertBaseContract(&r);
            }
            else if (e.name == "Futures")
            {
                const SFuturesStruct r = Futures(e.attributes);
                ok = holder.InsertFutures(&r);
            }
            else if (e.name == "VirtFutures")
            {
                const SVirtFuturesStruct r = VirtFutures(e.attributes);
                ok = holder.InsertVirtFutures(&r);
            }
            else if (e.name == "Option")
            {
                const SOptionStruct r = Option(e.attributes);
                ok = holder.InsertOption(&r);
            }
            // EXPECT rather than ASSERT, so every refused record is listed and the commit is still
            // attempted. An element without a Code attribute throws here.
            EXPECT_TRUE(ok) << e.name << " " << e.attributes.at("Code") << ": " << holder.m_lastError;
        }
        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    }

    // One call of the book, with the fields its journal line carries.
    bool Replay(const JournalLine& l)
    {
        // v holds the fields of the journal line, and at() throws when a field the method needs is
        // absent. The holder's own result is returned, so the caller can show m_lastError next to
        // the line.
        const auto& v = l.values;
        if (l.method == "BeginTrans")
            return holder.BeginTrans();
        if (l.method == "Commit")
            return holder.Commit();
        if (l.method == "SetFutDiscount")
            return holder.SetFutDiscount(v.at("client").c_str(), std::atoi(v.at("Flag").c_str()));
        if (l.method == "CalcGO")
            return holder.CalcGO(v.at("code").c_str(), v.at("instr").c_str());
        if (l.method == "InsertPart")
        {
            SPartStruct r;
            SetTextField(r.Firm, v.at("Firm"));
            SetTextField(r.Code, v.at("Code"));
            return holder.InsertPart(&r);
        }
        if (l.method == "InsertPosition")
        {
            SPositionStruct r;
            SetTextField(r.Code, v.at("Code"));
            SetTextField(r.Instr, v.at("Instr"));
            r.Quantity = std::atoi(v.at("Quantity").c_str());
            BCDAssign(r.WAPrice, Decimal(v.at("WAPrice")));
            return holder.InsertPosition(&r);
        }
        if (l.method == "UpdatePosition")
        {
            // The numbers the journal carries are those this session gave.
            EXPECT_EQ(holder.GetClientId(v.at("Code").c_str()), std::strtoll(v.at("ClientID").c_str(), nullptr, 10));
            SPositionStruct r;
            SetTextField(r.Code, v.at("Code"));
            r.ClientID = std::strtoll(v.at("ClientID").c_str(), nullptr, 10);
            r.FirmID = std::strtoll(v.at("FirmID").c_str(), nullptr, 10);
            SetTextField(r.Instr, v.at("Instr"));
            r.BCID = std::strtoll(v.at("BCID").c_str(), nullptr, 10);
            r.FID = std::strtoll(v.at("FID").c_str(), nullptr, 10);
            r.VFID = std::strtoll(v.at("VFID").c_str(), nullptr, 10);
            r.Quantity = std::atoi(v.at("Quantity").c_str());
            r.BuyingOrdNum = std::atoi(v.at("BuyingOrdNum").c_str());
            r.SellingOrdNum = std::atoi(v.at("SellingOrdNum").c_str());
            BCDAssign(r.WAPrice, Decimal(v.at("WAPrice")));
            // A failed update returns at once, and the stored positions are not checked.
            if (!holder.UpdatePosition(&r))
                return false;
            // The stored position is the one the session made, now with the trade.
            CPositionList stored;
            // The positions are read back afresh through Factory(), so the check sees what was
            // stored rather than the record just passed in.
            stored.LoadAll(Factory());
            // Matches are counted by client and instrument. Exactly one is expected, so a missing
            // row and a duplicate both fail.
            int found = 0;
            for (const CPosition& p : stored)
                if (p.GetRecord().ClientID == r.ClientID && std::string(p.GetRecord().Instr) == v.at("Instr"))
                {
                    ++found;
                    EXPECT_EQ(p.GetRecord().Quantity, r.Quantity);
                    EXPECT_EQ(p.GetRecord().BCID, r.BCID);
                    EXPECT_EQ(p.GetRecord().FID, r.FID);
                    EXPECT_EQ(p.GetRecord().VFID, r.VFID);
                }
            EXPECT_EQ(found, 1) << v.at("Code") << " " << v.at("Instr");
            // The result is true even when a field check above failed. Those EXPECTs report the
            // failure on their own.
            return true;
        }
        if (l.method == "InsertOrder" || l.method == "DeleteOrder")
        {
            // Insert and delete build the same order record, and only the holder call differs.
            SOrderStruct r;
            r.OrdNum = std::strtoll(v.at("OrdNum").c_str(), nullptr, 10);
            SetTextField(r.Firm, v.at("Firm"));
            SetTextField(r.Client, v.at("Client"));
            r.Direction = static_cast<uint8_t>(std::atoi(v.at("Direction").c_str()));
            SetTextField(r.Instr, v.at("Instr"));
            r.Quantity = std::atoi(v.at("Quantity").c_str());
            BCDAssign(r.Price, Decimal(v.at("Price")));
            return l.method == "InsertOrder" ? holder.InsertOrder(&r) : holder.DeleteOrder(&r);
        }
        // A method with no branch fails the test and the line.
        ADD_FAILURE() << "no rehearsal of " << l.method;
        return false;
    }
};

TEST_F(DemoRehearsalTest, MarketPreCalculatesAndTheBookCarriesMargin)
{
    Create();
    LoadMarket();
    // LoadMarket's fatal failures return only from LoadMarket, so the test stops here instead of
    // pre-calculating a partial market.
    if (HasFatalFailure())
        return;
    // The reference margins read below are filled in by this pre-calculation.
    ASSERT_TRUE(holder.PreCalcBCAll()) << holder.m_lastError;

    // Every reference margin is computed and positive.
    CFuturesList futures;
    futures.LoadAll(Factory());
    ASSERT_FALSE(futures.IsEmpty());
    for (const CFutures& f : futures)
        EXPECT_GT(BCDToDouble(f.GetRecord().BaseGO), 0.0) << f.GetRecord().Code;
    COptionList options;
    options.LoadAll(Factory());
    ASSERT_FALSE(options.IsEmpty());
    for (const COption& o : options)
    {
        // A bought option may carry zero margin. The sell and synthetic margins must be positive.
        EXPECT_GE(BCDToDouble(o.GetRecord().BaseGOBuy), 0.0) << o.GetRecord().Code;
        EXPECT_GT(BCDToDouble(o.GetRecord().BaseGOSell), 0.0) << o.GetRecord().Code;
        EXPECT_GT(BCDToDouble(o.GetRecord().SynthBaseGO), 0.0) << o.GetRecord().Code;
    }

    // Lines are split on CRLF, so the journal must end with one. In "A\r\nB" the final "B" has no
    // terminator and the ASSERT_NE fails. An empty journal runs no lines, and the check that
    // clients is not empty then fails.
    const std::string text = ReadFile("book.xplog");
    std::set<std::string> clients;
    std::string trace; // the GO after each CalcGO, shown when a check fails
    int lineNo = 0;
    for (size_t at = 0; at < text.size();)
    {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        // Skips the two characters of the CRLF.
        at = end + 2;
        ++lineNo;
        JournalLine l;
        std::string error;
        // A line that does not parse stops the test, while a replay that fails only records a
        // failure and continues.
        ASSERT_TRUE(ParseJournalLine(line, &l, &error)) << "line " << lineNo << ": " << error;
        EXPECT_TRUE(Replay(l)) << "line " << lineNo << " " << l.method << ": " << holder.m_lastError;
        if (l.method == "CalcGO")
        {
            // The set keeps each client code once, however many CalcGO lines name it.
            clients.insert(l.values.at("code"));
            // The client and firm figures are those of the CalcGO just replayed, and the next
            // CalcGO replaces them.
            const double client = BCDToDouble(holder.GetClientGO());
            const double firm = BCDToDouble(holder.GetFirmGO());
            EXPECT_TRUE(std::isfinite(client) && client >= 0) << "line " << lineNo;
            // snprintf truncates a trace line longer than the buffer instead of overrunning it.
            char buf[160];
            std::snprintf(buf, sizeof buf, "line %d: CalcGO %s %s: client %.2f, firm %.2f\n", lineNo,
                          l.values.at("code").c_str(), l.values.at("instr").c_str(), client, firm);
            trace += buf;
            EXPECT_TRUE(std::isfinite(firm) && firm >= 0) << "line " << lineNo;
        }
    }
    ASSERT_FALSE(clients.empty());
    // Every client that had a CalcGO must end with a positive margin sum, and the trace of all
    // CalcGO results is shown when one does not.
    for (const std::string& c : clients)
    {
        EXPECT_GT(BCDToDouble(holder.GetGoSum(c.c_str())), 0.0) << c << " carries margin\n" << trace;
        // The error code is read right after GetGoSum, so it reflects that call.
        EXPECT_EQ(holder.m_lastErrorCode, 0u) << holder.m_lastError;
    }
}

} // namespace
