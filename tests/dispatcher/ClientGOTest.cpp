// The client GO calculation through the holder: the rows it writes for each
// grouping of the futures and for an option's curves, the totals it
// replaces, the positions it compares, and what it takes out of the pending
// deltas.
//
// Expected risks follow the futures value of StoredMarket.h: a long of q at
// 100 is worth [-10, -5, 0, 5, 10] * q at the points 90 .. 110; a client
// stage takes the change of value, the firm's stage the change of its
// negative part, and a GO is minus the lowest value (never below 0).
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "BookFixture.h"
#include "StoredMarket.h"

namespace
{

using dispatcher_test::StoredMarketTest;
using Risks = std::vector<double>;
using Keys = std::set<std::tuple<int64_t, std::string, int>>;

class ClientGOTest : public StoredMarketTest
{
protected:
    // Sets the quantity of the stored position row of that id.
    void SetQuantity(int64_t position, int32_t quantity)
    {
        CPosition p(Factory());
        p.SetReplID(position);
        ASSERT_TRUE(p.Get(IDXPosition_ID_U));
        p.GetRecord().Quantity = quantity;
        p.Update(IDXPosition_ID_U);
    }

    void SetFuturesLimit(const std::string& code, double limit)
    {
        CFutures f(Factory());
        ASSERT_TRUE(f.FindByCode(code));
        f.GetRecord().Limit = limit;
        f.Update(IDX_ID_U);
    }

    // Every stored value of the option risks of the option scaled (k v + 1).
    void ScaleOptionRisk(const std::string& code, double k)
    {
        COptionRiskList risks;
        risks.LoadByCode(Factory(), code);
        for (const COptionRisk& risk : risks)
            for (uint8_t type = RISK_TYPE_ERISK; type <= RISK_TYPE_SUBTPRICE; ++type)
            {
                CRiskList values;
                values.Load(Factory(), risk.GetReplID(), type, 0);
                for (CRisk& row : values.Items())
                {
                    for (uint8_t slot = 0; slot < CRisk::kRowSize; ++slot)
                        row.PutRisk(slot, row.GetRisk(slot) * k + 1);
                    row.Save();
                }
            }
    }
};

TEST_F(ClientGOTest, AFuturesCalculationWritesItsRowsAndReplacesTheTotals)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 2);

    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointKeys(), (Keys{{cl1, "F1", 0}, {firmId, "F1", 0}}));
    EXPECT_EQ(PointRisks(cl1, "F1"), (Risks{-20, -10, 0, 10, 20}));
    EXPECT_EQ(PointRisks(firmId, "F1"), (Risks{-20, -10, 0, 0, 0}));
    EXPECT_EQ(StoredGO(cl1, "F1"), 20);
    EXPECT_EQ(StoredGO(firmId, "F1"), 20);
    EXPECT_EQ(Text(holder.GetClientGO()), "20.00");
    EXPECT_EQ(Text(holder.GetFirmGO()), "20.00");

    // A short of 3 for the second client: its GO is 30, and the firm's stage
    // takes the change of its negative part, [0, 0, 0, -15, -30]. Both totals
    // are this calculation's, not sums with the first.
    StorePosition("CL2", cl2, "F1", 1, -3);
    ASSERT_TRUE(holder.CalcGO("CL2", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointRisks(firmId, "F1"), (Risks{-20, -10, 0, -15, -30}));
    EXPECT_EQ(Text(holder.GetClientGO()), "30.00");
    EXPECT_EQ(Text(holder.GetFirmGO()), "30.00");
    EXPECT_EQ(StoredGO(cl1, "F1"), 20);
    EXPECT_EQ(Text(holder.GetGoSum("CL1")), "20.00");
    EXPECT_EQ(Text(holder.GetGoSum("FIRM")), "30.00");
}

TEST_F(ClientGOTest, TheStagesAndTheGOCodeFollowTheSpreadAspectAndTheMCSCode)
{
    struct Case
    {
        uint8_t spreadAspect;
        const char* codeMCS;
        std::vector<std::string> clientCodes; // codes of the client's rows
        std::string firmCode;                 // code of the firm's row
        std::string goCode;
    };
    const Case cases[] = {
        {0, "", {"F1"}, "F1", "F1"},
        {1, "", {"F1"}, "F1", ""}, // no spread bit: no GO code
        {2, "", {"F1", "BC1"}, "BC1", "BC1"},
        {3, "MCS1", {"F1", "BC1", "MCS1"}, "MCS1", "MCS1"},
    };
    for (const Case& c : cases)
    {
        Create();
        StoreMarket({c.spreadAspect, c.codeMCS});
        StorePosition("CL1", cl1, "F1", 1, 2);
        ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;

        Keys expected{{firmId, c.firmCode, 0}};
        for (const std::string& code : c.clientCodes)
            expected.insert({cl1, code, 0});
        EXPECT_EQ(PointKeys(), expected) << int(c.spreadAspect);
        // Every stage above the instrument carries the negative part.
        for (size_t i = 1; i < c.clientCodes.size(); ++i)
            EXPECT_EQ(PointRisks(cl1, c.clientCodes[i]), (Risks{-20, -10, 0, 0, 0})) << c.clientCodes[i];
        EXPECT_EQ(StoredGO(cl1, c.goCode), 20) << int(c.spreadAspect);
        EXPECT_EQ(StoredGO(firmId, c.goCode), 20) << int(c.spreadAspect);
        EXPECT_EQ(Rows(TBL_PARTGO), 2u);
    }
}

TEST_F(ClientGOTest, AnOptionWritesOneRowPerCurveUnderItsVirtualFutures)
{
    Create();
    StoreMarket({0, "", true});
    StorePosition("CL1", cl1, "C1", 2, -1, 4);

    ASSERT_TRUE(holder.CalcGO("CL1", "C1")) << holder.m_lastError;
    EXPECT_EQ(PointKeys(),
              (Keys{{cl1, "VF1", 0}, {cl1, "VF1", 1}, {cl1, "VF1", 2}, {cl1, "F1", 0}, {firmId, "F1", 0}}));
    // A short call loses when the price rises.
    const double go = StoredGO(cl1, "F1");
    EXPECT_GT(go, 0);
    EXPECT_EQ(StoredGO(firmId, "F1"), go);
    EXPECT_EQ(Text(holder.GetClientGO()), BCDToString(BCDCopy26_2(BCDFromDouble16_5(go)), -1));
}

// The dispatcher keeps the objects of a calculation for the next one; each
// calculation still starts from the point rows stored at its time. The same
// change calculated again after a rollback of the first gives the same rows;
// with a curve row deleted, that curve is prepared anew while the others are
// found and give what they gave before.
TEST_F(ClientGOTest, EachCalculationStartsFromThePointRowsStoredAtItsTime)
{
    Create();
    StoreMarket({0, "", true});
    const int64_t position = StorePosition("CL1", cl1, "C1", 2, -1, 4);
    auto curves = [&] {
        std::vector<Risks> risks;
        for (uint8_t c = 0; c < 3; ++c)
            risks.push_back(PointRisks(cl1, "VF1", c));
        return risks;
    };

    ASSERT_TRUE(holder.CalcGO("CL1", "C1")) << holder.m_lastError;
    const std::vector<Risks> stored = curves();

    // Three sold instead of one, calculated and rolled back, then again.
    ASSERT_TRUE(holder.BeginTrans());
    SetQuantity(position, -3);
    ASSERT_TRUE(holder.CalcGO("CL1", "C1")) << holder.m_lastError;
    const std::vector<Risks> changed = curves();
    const Risks instrumentChanged = PointRisks(cl1, "F1");
    ASSERT_NE(changed, stored);
    ASSERT_TRUE(holder.Rollback());
    ASSERT_EQ(curves(), stored);

    ASSERT_TRUE(holder.BeginTrans());
    SetQuantity(position, -3);
    ASSERT_TRUE(holder.CalcGO("CL1", "C1")) << holder.m_lastError;
    EXPECT_EQ(curves(), changed);
    EXPECT_EQ(PointRisks(cl1, "F1"), instrumentChanged);
    ASSERT_TRUE(holder.Rollback());

    // The same once more with the row of curve 1 gone.
    const int64_t goneId = Point(cl1, "VF1", 1).GetReplID();
    CPartRisk gone = Point(cl1, "VF1", 1);
    gone.Delete();
    ASSERT_TRUE(holder.BeginTrans());
    SetQuantity(position, -3);
    ASSERT_TRUE(holder.CalcGO("CL1", "C1")) << holder.m_lastError;
    EXPECT_EQ(PointKeys(),
              (Keys{{cl1, "VF1", 0}, {cl1, "VF1", 1}, {cl1, "VF1", 2}, {cl1, "F1", 0}, {firmId, "F1", 0}}));
    const std::vector<Risks> after = curves();
    EXPECT_EQ(after[0], changed[0]);
    EXPECT_EQ(after[2], changed[2]);
    EXPECT_NE(after[1], changed[1]);
    EXPECT_GT(Point(cl1, "VF1", 1).GetReplID(), goneId);
    EXPECT_EQ(PointRisks(cl1, "F1"), instrumentChanged);
    ASSERT_TRUE(holder.Commit());
}

// Every stored value a client calculation writes or consumes, one line per
// row (the doubles as their bits, so that outcomes compare bit for bit):
// the totals, every point row with both arrays (rows may be missing), every
// GO row, every option risk with its arrays, every money calc-order and the
// pending lists. Ids and revisions are left out: a calculation that finds a
// row unchanged need not write it.
std::vector<std::string> StoredOutcome(ITblFactory* factory, COleGoDisp& disp)
{
    std::vector<std::string> lines;
    auto bits = [](std::string& line, double v) {
        char text[48];
        std::snprintf(text, sizeof(text), " %.17g/%016" PRIx64, v, std::bit_cast<uint64_t>(v));
        line += text;
    };
    auto bytes = [](const Q9BCDII& v) {
        std::string text;
        for (const unsigned char b : v.m_data)
            text += "0123456789abcdef"[b >> 4], text += "0123456789abcdef"[b & 15];
        return text;
    };
    lines.push_back("totals " + bytes(disp.GetClientGO()) + " " + bytes(disp.GetFirmGO()));
    CPartRiskList points;
    points.LoadAll(factory);
    for (const CPartRisk& row : points)
    {
        CPartRisk p(factory);
        if (!p.FindByOwnerInstrCurve(row.GetOwnerID(), row.GetInstr(), row.GetCurve()))
            continue;
        std::string line = "point " + std::to_string(p.GetOwnerID()) + " " + p.GetInstr() + " " +
                           std::to_string(p.GetCurve()) + " " + std::to_string(p.GetCount()) + " " +
                           std::to_string(p.GetSubPointsCount()) + ":";
        for (const double v :
             {p.GetNULLRisk(), p.GetUpRisk(), p.GetDownRisk(), p.GetLoOverRiskSum(), p.GetHiOverRiskSum()})
            bits(line, v);
        for (const CRiskList* list : {&p.GetRiskList(), &p.GetSubRiskList()})
        {
            line += " |" + std::to_string(list->Count());
            for (const CRisk& risk : list->Items())
                for (uint8_t slot = 0; slot < CRisk::kRowSize; ++slot)
                    bits(line, risk.GetRisk(slot));
        }
        lines.push_back(line);
    }
    CPartGOList gos;
    gos.LoadAll(factory);
    for (const CPartGO& go : gos)
    {
        std::string line = "go " + std::to_string(go.GetPartID()) + " " + go.GetInstr() + ":";
        for (const double v :
             {go.GetGO(), go.GetRezervOrdPrem(), go.GetRezervOrdPremUSD(), go.GetRezervOrdVM(), go.GetRezervOrdVMUSD()})
            bits(line, v);
        lines.push_back(line);
    }
    COptionRiskList optionRisks;
    optionRisks.LoadAll(factory);
    for (const COptionRisk& risk : optionRisks)
    {
        std::string line = "option risk " + risk.GetCodeString() + " " + std::to_string(risk.GetCurve()) + ":";
        for (uint8_t type = RISK_TYPE_ERISK; type <= RISK_TYPE_SUBTPRICE; ++type)
        {
            CRiskList values;
            values.Load(factory, risk.GetReplID(), type, 0);
            line += " |" + std::to_string(values.Count());
            for (const CRisk& row : values.Items())
                for (uint8_t slot = 0; slot < CRisk::kRowSize; ++slot)
                    bits(line, row.GetRisk(slot));
        }
        lines.push_back(line);
    }
    auto order = [&](const char* what, const CMoneyCalcOrder& o) {
        return std::string(what) + " " + std::to_string(o.GetClientID()) + " " + std::to_string(o.GetDirection()) +
               " " + std::to_string(o.GetIsin()) + " " + BCDToString(o.GetPrice(), -1) + " " +
               std::to_string(o.GetStatus()) + ": " + std::to_string(o.GetQuantity()) + " " +
               std::to_string(int32_t(o.m_prevQuantity));
    };
    CMoneyCalcOrderList orders;
    orders.LoadAll(factory);
    for (const CMoneyCalcOrder& o : orders)
        lines.push_back(order("calc-order", o));
    for (const CMoneyCalcOrder& o : COleGoDispTestAccess::PendingDeltas(disp))
        lines.push_back(order("pending delta", o));
    return lines;
}

// The dispatcher keeps what a calculation read (the client, the position,
// the instrument view with its option risks, the calc-orders, the point and
// GO rows) for the next one while the tables show no change. Whatever road
// changes those tables between two calculations (a write by another
// caller, a rollback, a delete, a clear), the calculation gives what it
// gives with nothing kept.
TEST_F(ClientGOTest, ACalculationAfterAnyChangeOfItsTablesGivesWhatOneWithNothingKeptGives)
{
    Create();
    StoreMarket({0, "", true});
    const int64_t position = StorePosition("CL1", cl1, "C1", 2, -1, 4);
    StorePosition("CL1", cl1, "F1", 1, 2);

    auto calc = [&] {
        const bool ok = holder.CalcGO("CL1", "C1");
        std::vector<std::string> out = StoredOutcome(Factory(), Disp());
        out.push_back(ok ? "ok" : "failed");
        return out;
    };
    auto futures = [&](double limit) { SetFuturesLimit("F1", limit); };
    auto scaleOptionRisk = [&](double k) { ScaleOptionRisk("C1", k); };
    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"the futures' Limit written into its table", [&] { futures(6); }},
        {"a change of the futures calculated and rolled back",
         [&] {
             ASSERT_TRUE(holder.BeginTrans());
             futures(7);
             ASSERT_TRUE(holder.CalcGO("CL1", "C1")) << holder.m_lastError;
             ASSERT_TRUE(holder.Rollback());
         }},
        {"the stored position's quantity", [&] { SetQuantity(position, -3); }},
        // The option risks price a change of the position only.
        {"the stored option risks' values, and the quantity",
         [&] {
             scaleOptionRisk(2);
             SetQuantity(position, -5);
         }},
        {"the option risks cleared, and the quantity",
         [&] {
             ASSERT_TRUE(holder.Clear("ExtraRisk", 1, 0)) << holder.m_lastError;
             SetQuantity(position, -2);
         }},
        {"a curve row deleted", [&] { Point(cl1, "VF1", 1).Delete(); }},
        {"the point rows cleared with their arrays",
         [&] { ASSERT_TRUE(holder.Clear("Point", 10, 0)) << holder.m_lastError; }},
        {"the point rows truncated", [&] { ASSERT_TRUE(holder.Clear("Point", 1, 0)) << holder.m_lastError; }},
        {"the client's GO row deleted",
         [&] {
             CPartGO go(Factory());
             ASSERT_TRUE(go.FindByPartInstr(cl1, "F1"));
             go.Delete(IDX_ID_U);
         }},
        {"a money calc-order of the client stored, and the quantity",
         [&] {
             StoreCalcOrder(cl1, 2, 2, 4, 5);
             SetQuantity(position, -1);
         }},
        // The stage rule: the spread stage taken on, the firm's row moving
        // to the base contract's code.
        {"the futures' spread aspect written into its table",
         [&] {
             CFutures f(Factory());
             ASSERT_TRUE(f.FindByCode("F1"));
             f.GetRecord().SpreadAspect = 2;
             f.Update(IDX_ID_U);
         }},
        {"the client moved to a firm of its own",
         [&] {
             const int64_t firm2 = StorePart(dispatcher_test::FirmRecord("FIRM2"));
             CPart client(Factory());
             ASSERT_TRUE(client.FindByCode("CL1"));
             client.GetRecord().FirmID = firm2;
             client.Update(IDX_ID_U);
         }},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.what);
        // Twice, so that the second calculation reuses what the first read.
        ASSERT_TRUE(holder.CalcGO("CL1", "C1")) << holder.m_lastError;
        ASSERT_TRUE(holder.CalcGO("CL1", "C1")) << holder.m_lastError;
        change.apply();

        ASSERT_TRUE(holder.BeginTrans());
        const std::vector<std::string> kept = calc();
        ASSERT_TRUE(holder.Rollback());
        COleGoDispTestAccess::DropCalcWorkspace(Disp());
        ASSERT_TRUE(holder.BeginTrans());
        const std::vector<std::string> fresh = calc();
        ASSERT_TRUE(holder.Commit());
        EXPECT_EQ(fresh.back(), "ok") << holder.m_lastError;
        EXPECT_EQ(kept, fresh);
    }
}

TEST_F(ClientGOTest, TheOldPositionIsTheCountedOneElseEmpty)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 3);

    // The rows reflect nothing of the pair: from no position to 3.
    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointRisks(cl1, "F1"), (Risks{-30, -15, 0, 15, 30}));

    // A calculation right after takes the position it counted, 3, and
    // counts nothing more.
    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointRisks(cl1, "F1"), (Risks{-30, -15, 0, 15, 30}));

    // A position this dispatcher never counted counts whole: from none to 2.
    StorePosition("CL2", cl2, "F1", 1, 2);
    ASSERT_TRUE(holder.CalcGO("CL2", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointRisks(cl2, "F1"), (Risks{-20, -10, 0, 10, 20}));
}

TEST_F(ClientGOTest, TheNewPositionIsFoundByTheClientsRecordNumber)
{
    struct Case
    {
        const char* storedCode;
        bool client;
        double go;
    };
    // The client's row, stored without a code (an insert by id allows it),
    // is its position; another participant's row stored with the client's
    // code (a rename leaves its old code there) is not.
    for (const Case c : {Case{"", true, 20}, Case{"CL1", false, 0}})
    {
        Create();
        StoreMarket({});
        StorePosition(c.storedCode, c.client ? cl1 : cl2, "F1", 1, 2);
        ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
        EXPECT_EQ(StoredGO(cl1, "F1"), c.go) << c.storedCode;
    }
}

TEST_F(ClientGOTest, TheReferencePriceFollowsTheClientsFuturesDiscountSetting)
{
    // A long of 1 at 95: valued from 95, the point 90 loses 5; valued from
    // the less favourable RealCalcPrice 100, it loses 10.
    for (const uint8_t noDiscount : {0, 1})
    {
        Create();
        StoreMarket({});
        CPart client(Factory());
        ASSERT_TRUE(client.FindByID(cl1));
        client.SetNoFutDiscount(noDiscount);
        client.Update(IDXPart_ID_U);
        StorePosition("CL1", cl1, "F1", 1, 1, 95);
        ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
        EXPECT_EQ(StoredGO(cl1, "F1"), noDiscount ? 10 : 5);
    }
}

TEST_F(ClientGOTest, OnlyTheCalculatedClientsDeltasOfTheInstrumentLeaveThePendingList)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 1);
    const int64_t buy99 = StoreCalcOrder(cl1, 1, 1, 99, 0);
    const int64_t sell101 = StoreCalcOrder(cl1, 2, 1, 101, 4);
    const int64_t otherIsin = StoreCalcOrder(cl1, 1, 5, 99, 0);
    const int64_t otherClient = StoreCalcOrder(cl2, 1, 1, 98, 0);
    ASSERT_TRUE(holder.BeginTrans());
    AddDelta(cl1, 1, 1, 99, 2, 0);  // a new buy order of 2
    AddDelta(cl1, 2, 1, 101, 0, 4); // the sell order of 4 withdrawn
    AddDelta(cl1, 1, 5, 99, 3, 0);  // another instrument
    AddDelta(cl2, 1, 1, 98, 1, 0);  // another client

    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(CalcOrderQuantity(buy99), 2);
    EXPECT_EQ(CalcOrderQuantity(sell101), -1); // merged to 0 and deleted
    EXPECT_EQ(CalcOrderQuantity(otherIsin), 0);
    EXPECT_EQ(CalcOrderQuantity(otherClient), 0);

    const CMoneyCalcOrderList& deltas = PendingDeltas();
    ASSERT_EQ(deltas.Count(), 2u);
    EXPECT_EQ(deltas.At(0).GetIsin(), 5);
    EXPECT_EQ(deltas.At(1).GetClientID(), cl2);

    // Commit applies what was left, once; the consumed deltas are not
    // applied a second time.
    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    EXPECT_EQ(CalcOrderQuantity(buy99), 2);
    EXPECT_EQ(CalcOrderQuantity(otherIsin), 3);
    EXPECT_EQ(CalcOrderQuantity(otherClient), 1);
}

TEST_F(ClientGOTest, TwoClientsOrdersInOneTransactionAreEachCountedOnce)
{
    Create();
    StoreMarket({});
    // What two order inserts leave: positions of 0, calc-order rows of 0
    // and one delta each.
    StorePosition("CL1", cl1, "F1", 1, 0);
    StorePosition("CL2", cl2, "F1", 1, 0);
    const int64_t row1 = StoreCalcOrder(cl1, 1, 1, 99, 0);
    const int64_t row2 = StoreCalcOrder(cl2, 1, 1, 98, 0);
    ASSERT_TRUE(holder.BeginTrans());
    AddDelta(cl1, 1, 1, 99, 2, 0);
    AddDelta(cl2, 1, 1, 98, 1, 0);

    // CL1 buys 2 at 99: at 90 each loses 9, at 95 each 4; nothing above.
    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointRisks(cl1, "F1"), (Risks{-18, -8, 0, 0, 0}));
    EXPECT_EQ(CalcOrderQuantity(row1), 2);
    EXPECT_EQ(CalcOrderQuantity(row2), 0); // still pending, not deleted

    // CL2's order is still there for its own calculation: 1 at 98.
    ASSERT_TRUE(holder.CalcGO("CL2", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointRisks(cl2, "F1"), (Risks{-8, -3, 0, 0, 0}));
    EXPECT_EQ(StoredGO(cl2, "F1"), 8);
    EXPECT_EQ(PointRisks(firmId, "F1"), (Risks{-26, -11, 0, 0, 0}));
    EXPECT_EQ(Text(holder.GetFirmGO()), "26.00");

    ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
    EXPECT_EQ(CalcOrderQuantity(row1), 2);
    EXPECT_EQ(CalcOrderQuantity(row2), 1);
}

TEST_F(ClientGOTest, ADeltaTheMergeDidNotTakeStaysPendingForCommit)
{
    // Each case leaves an order's delta that the calculation selects but
    // cannot merge into the calculated client's stored money calc-orders:
    // it must neither be dropped nor take its row, or Commit never applies
    // it and the order is lost.
    struct Case
    {
        const char* name;
        const char* positionCode; // Code of CL2's stored position in F1
        uint8_t direction;        // of CL2's order
        const char* calculated;   // the client calculated
    };
    const Case cases[] = {
        // CL1 has no position of its own: its code finds CL2's row (stored
        // straight: the position calls refuse another client's code).
        {"another client's position found by code", "CL1", 1, "CL1"},
        // CL2's own calculation, with an order of a direction that is
        // neither a buy (1) nor a sell (2).
        {"a direction the engine does not load", "CL2", 3, "CL2"},
    };
    for (const Case& c : cases)
    {
        Create();
        StoreMarket({});
        StorePosition(c.positionCode, cl2, "F1", 1, 0, 0);
        ASSERT_TRUE(holder.BeginTrans());
        SOrderStruct order = dispatcher_test::OrderRecord("CL2", "F1", c.direction, 4, 98);
        ASSERT_TRUE(holder.InsertOrder(&order)) << holder.m_lastError;
        CMoneyCalcOrderList rows;
        rows.LoadAll(Factory());
        ASSERT_EQ(rows.Count(), 1u) << c.name;
        const int64_t row = rows.At(0).GetReplID();

        ASSERT_TRUE(holder.CalcGO(c.calculated, "F1")) << holder.m_lastError;
        EXPECT_EQ(PendingDeltas().Count(), 1u) << c.name;
        EXPECT_EQ(CalcOrderQuantity(row), 0) << c.name;

        ASSERT_TRUE(holder.Commit()) << holder.m_lastError;
        EXPECT_EQ(CalcOrderQuantity(row), 4) << c.name;
    }
}

TEST_F(ClientGOTest, AnUnknownClientSucceedsWithoutEffectAndAMissingInstrumentFailsBeforeWriting)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 2);
    StoreCalcOrder(cl1, 1, 1, 99, 0);
    AddDelta(cl1, 1, 1, 99, 2, 0); // merged and consumed by the calculation
    ASSERT_TRUE(holder.CalcGO("CL1", "F1"));
    ASSERT_EQ(PendingDeltas().Count(), 0u);
    const SPositionStruct counted = *Access::CountedPosition(Disp(), cl1, "F1");
    AddDelta(cl1, 1, 1, 99, 2, 0);
    const uint64_t points = Rows(TBL_PARTRISK);
    const uint64_t gos = Rows(TBL_PARTGO);
    const std::string clientGO = Text(holder.GetClientGO());
    const std::string firmGO = Text(holder.GetFirmGO());

    EXPECT_TRUE(holder.CalcGO("NOBODY", "F1"));
    EXPECT_FALSE(holder.CalcGO("CL1", "NOPE"));
    EXPECT_EQ(holder.m_lastError, "Instrument [NOPE] is absent.");
    EXPECT_EQ(holder.m_lastErrorCode, 21u);

    EXPECT_EQ(Rows(TBL_PARTRISK), points);
    EXPECT_EQ(Rows(TBL_PARTGO), gos);
    // Nothing more is counted: the pair's counted position is the one the
    // first calculation recorded.
    ASSERT_NE(Access::CountedPosition(Disp(), cl1, "F1"), nullptr);
    EXPECT_EQ(std::memcmp(Access::CountedPosition(Disp(), cl1, "F1"), &counted, sizeof counted), 0);
    EXPECT_EQ(PendingDeltas().Count(), 1u);
    EXPECT_EQ(Text(holder.GetClientGO()), clientGO);
    EXPECT_EQ(Text(holder.GetFirmGO()), firmGO);
}

TEST_F(ClientGOTest, AClientCodeIsMatchedByItsFirstSevenCharacters)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 2);
    SPartStruct client = dispatcher_test::ClientRecord("CLIENT7", "FIRM");
    client.FirmID = firmId;
    const int64_t id = StorePart(client);
    StorePosition("CLIENT7", id, "F1", 1, -1);

    ASSERT_TRUE(holder.CalcGO("CLIENT7-AND-MORE", "F1")) << holder.m_lastError;
    EXPECT_EQ(StoredGO(id, "F1"), 10);
    EXPECT_EQ(holder.GetClientId("CLIENT7-AND-MORE"), id);
}

// ---- Random sequences ---------------------------------------------------------

// One step of a random sequence: what it does (with the values drawn for
// it) and the work; its result is the holder's (true for a write straight
// into a table). client and instr name a client calculation.
struct SStep
{
    SStep(std::string w, std::function<bool()> a, std::string c = "", std::string i = "")
        : what(std::move(w)), apply(std::move(a)), client(std::move(c)), instr(std::move(i))
    {
    }
    std::string what;
    std::function<bool()> apply;
    std::string client;
    std::string instr;
};

// Long random sequences of calculations and changes run on two dispatchers
// alike: the fixture's, which keeps its work from calculation to
// calculation, and a twin that drops it before each one. (Calculations
// inside a transaction cannot be rolled back alone to be done again, so the
// one with nothing kept runs beside.) After every step both give the same
// result, and after every calculation the same stored values, bit for bit.
//
// The market is StoredMarket's with options, and F2 (Isin 3, CalcFutPrice
// 102) beside F1, C2 (Isin 4, a put struck at 95) beside C1 on VF1, FIRM2
// with its client CL3; CL1 holds C1 and F1, CL2 F1, CL3 F2.
class ClientGOSequenceTest : public ClientGOTest
{
protected:
    void TearDown() override
    {
        twin.ReleaseDispatcher();
        ClientGOTest::TearDown();
    }

    // f() run with the twin's dispatcher in the fixture's holder.
    template <class F>
    auto OnTwin(F&& f)
    {
        struct SSwap
        {
            ClientGOSequenceTest* t;
            explicit SSwap(ClientGOSequenceTest* test) : t(test) { std::swap(t->holder.m_disp, t->twin.m_disp); }
            ~SSwap() { std::swap(t->holder.m_disp, t->twin.m_disp); }
        } swap(this);
        return f();
    }

    void StoreSequenceMarket()
    {
        StoreMarket({0, "", true});
        SFuturesStruct f2 = dispatcher_test::FuturesRecord("F2", "BC1", 102);
        f2.Isin = 3;
        StoreFutures(f2);
        SOptionStruct c2 = dispatcher_test::OptionRecord("C2", "VF1", 95, 1);
        c2.Isin = 4;
        StoreOption(c2);
        StoreSecondFirm();
        for (const auto& [client, instr, quantity] :
             {std::tuple{"CL1", "C1", -1}, {"CL1", "F1", 2}, {"CL2", "F1", -3}, {"CL3", "F2", 1}})
        {
            const SPositionStruct r = PositionAt(client, instr, quantity, 100);
            EXPECT_TRUE(holder.InsertPosition(&r)) << holder.m_lastError;
        }
    }

    void StoreSecondFirm()
    {
        SPartStruct firm2 = dispatcher_test::FirmRecord("FIRM2");
        firm2.replID = firm2Id = StorePart(firm2);
        firm2.FirmID = firm2Id;
        CPart(Factory(), firm2).Update(IDXPart_ID_U);
        SPartStruct cl3Record = dispatcher_test::ClientRecord("CL3", "FIRM2");
        cl3Record.FirmID = firm2Id;
        cl3 = StorePart(cl3Record);
    }

    // Clears the table (named as Clear takes it) in the mode; in mode 2
    // only the rows up to `part` quarters of its latest revision when part
    // is 1 to 3. Participants cleared are stored again, with new ids (the
    // positions keep the old ones).
    bool ClearTable(const std::string& name, uint32_t mode, uint32_t part)
    {
        int64_t revision = 0;
        if (mode == 2 && part != 0 && name != "Part")
        {
            const std::string table = name == "Point"       ? "PartRisk"
                                      : name == "GroupGO"   ? "PartGO"
                                      : name == "ExtraRisk" ? "OptionRisk"
                                                            : name;
            int64_t latest = 0;
            EXPECT_EQ(
                Q9TBLGetLatestTableIdRevision(Factory()->GetTable(CTblFactory::IdFromName(table.c_str())), 0, &latest),
                0u);
            revision = latest * part / 4;
        }
        const bool ok = holder.Clear(name.c_str(), mode, revision);
        if (name == "Part")
        {
            StoreParticipants();
            StoreSecondFirm();
        }
        return ok;
    }

    static SPositionStruct PositionAt(const std::string& client, const std::string& instr, int32_t quantity,
                                      double waPrice)
    {
        SPositionStruct r = dispatcher_test::PositionRecord(client, instr, quantity);
        BCDAssign(r.WAPrice, dispatcher_test::Dec(waPrice));
        return r;
    }

    // Both dispatchers created anew with the market stored.
    void NewPair()
    {
        Create();
        StoreSequenceMarket();
        const std::vector<int64_t> ids{cl1, cl2, cl3, firmId, firm2Id};
        ASSERT_TRUE(twin.CreateDispatcher(iniPath.c_str())) << twin.m_lastError;
        OnTwin([&] { StoreSequenceMarket(); });
        ASSERT_EQ((std::vector<int64_t>{cl1, cl2, cl3, firmId, firm2Id}), ids);
    }

    // The row at place `pick` (modulo their count) of a loaded list, or null.
    template <class List>
    static auto* Pick(List& list, uint32_t pick)
    {
        return list.Count() == 0 ? nullptr : &list.At(pick % list.Count());
    }

    // The stored row of the code rewritten with `edit`: straight into its
    // table, or through the holder's update. A code not stored: nothing.
    template <class Entity, class Record, class Edit>
    bool Rewrite(const std::string& code, Edit edit, bool (CGoDispHolder::*update)(const Record*))
    {
        Entity e(Factory());
        if (!e.FindByCode(code))
            return true;
        edit(e.GetRecord());
        if (update != nullptr)
            return (holder.*update)(&e.GetRecord());
        e.Update(IDX_ID_U);
        return true;
    }

    std::vector<SStep> MakeSteps(uint32_t seed, size_t count);

    // The step on the fixture's dispatcher (dropping what it kept first,
    // when asked): its result, the last error, and after a calculation every
    // stored value.
    std::vector<std::string> Apply(const SStep& step, bool dropKept)
    {
        if (dropKept && !step.client.empty())
            COleGoDispTestAccess::DropCalcWorkspace(Disp());
        std::vector<std::string> out;
        try
        {
            out.push_back(step.apply() ? "ok" : "failed: " + holder.m_lastError);
        }
        catch (const std::exception& e)
        {
            out.push_back(std::string("threw: ") + e.what());
        }
        if (!step.client.empty())
        {
            const std::vector<std::string> stored = StoredOutcome(Factory(), Disp());
            out.insert(out.end(), stored.begin(), stored.end());
        }
        return out;
    }

    // Runs the steps not left out on a new pair of dispatchers; the first
    // difference (the step's index and the two lines), or none.
    std::optional<std::pair<size_t, std::string>> Run(const std::vector<SStep>& steps, const std::vector<bool>& left)
    {
        NewPair();
        if (HasFatalFailure())
            return std::pair<size_t, std::string>{0, "the market could not be stored"};
        for (size_t i = 0; i < steps.size(); ++i)
        {
            if (left[i])
                continue;
            const std::vector<std::string> kept = Apply(steps[i], false);
            const std::vector<std::string> fresh = OnTwin([&] { return Apply(steps[i], true); });
            if (kept == fresh)
                continue;
            size_t line = 0;
            while (line < kept.size() && line < fresh.size() && kept[line] == fresh[line])
                ++line;
            auto at = [line](const std::vector<std::string>& v) { return line < v.size() ? v[line] : "(none)"; };
            return std::pair{i, "kept:    " + at(kept) + "\nnothing: " + at(fresh)};
        }
        return std::nullopt;
    }

    // The steps of a failing run down to those that still show a difference
    // when any one of them is left out.
    std::string Shrink(const std::vector<SStep>& steps, size_t failing)
    {
        std::vector<SStep> head(steps.begin(), steps.begin() + ptrdiff_t(failing) + 1);
        std::vector<bool> left(head.size(), false);
        for (bool shorter = true; shorter;)
        {
            shorter = false;
            for (size_t i = head.size() - 1; i-- > 0;)
            {
                if (left[i])
                    continue;
                left[i] = true;
                if (Run(head, left))
                    shorter = true;
                else
                    left[i] = false;
            }
        }
        std::string text;
        for (size_t i = 0; i < head.size(); ++i)
            if (!left[i])
                text += "  " + std::to_string(i) + ": " + head[i].what + "\n";
        const auto difference = Run(head, left);
        return text + (difference ? difference->second : "(the shrunk run shows none)");
    }

    CGoDispHolder twin;
    int64_t firm2Id = 0;
    int64_t cl3 = 0;
};

std::vector<SStep> ClientGOSequenceTest::MakeSteps(uint32_t seed, size_t count)
{
    std::mt19937 rng(seed);
    // The same values from every standard library.
    auto draw = [&](uint32_t n) { return uint32_t(rng() % n); };
    auto of = [&](std::initializer_list<const char*> texts) {
        return std::string(texts.begin()[draw(uint32_t(texts.size()))]);
    };
    auto client = [&] { return draw(20) == 0 ? of({"FIRM", "NOBODY"}) : of({"CL1", "CL2", "CL3"}); };
    auto instr = [&] { return draw(30) == 0 ? std::string("NOPE") : of({"F1", "F2", "C1", "C2"}); };
    auto n = [](double v) {
        char text[32];
        std::snprintf(text, sizeof(text), " %g", v);
        return std::string(text);
    };
    // The holder's update, or a write straight into the table.
    auto road = [&](auto update) { return draw(2) ? update : nullptr; };

    bool inTransaction = false;
    std::string lastClient = "CL1";
    std::string lastInstr = "C1";
    std::vector<std::pair<uint32_t, std::function<SStep()>>> makers = {
        {30,
         [&] {
             // Often the calculation before once more: what it kept is
             // reused.
             if (draw(2) != 0)
             {
                 lastClient = client();
                 lastInstr = instr();
             }
             const std::string c = lastClient;
             const std::string i = lastInstr;
             return SStep{"CalcGO " + c + " " + i, [this, c, i] { return holder.CalcGO(c.c_str(), i.c_str()); }, c, i};
         }},
        {5,
         [&] {
             if (!inTransaction)
             {
                 inTransaction = true;
                 return SStep{"BeginTrans", [this] { return holder.BeginTrans(); }};
             }
             inTransaction = false;
             if (draw(2))
                 return SStep{"Commit", [this] { return holder.Commit(); }};
             return SStep{"Rollback", [this] { return holder.Rollback(); }};
         }},
        // Positions.
        {6,
         [&] {
             const uint32_t pick = rng();
             const int32_t q = int32_t(draw(11)) - 5;
             const double wa = draw(3) ? 0 : 95 + draw(11);
             return SStep{"position #" + std::to_string(pick % 8) + " quantity" + n(q) + (wa ? " WAPrice" + n(wa) : ""),
                          [this, pick, q, wa] {
                              CPositionList list;
                              list.LoadAll(Factory());
                              if (CPosition* p = Pick(list, pick))
                              {
                                  p->GetRecord().Quantity = q;
                                  if (wa != 0)
                                      BCDAssign(p->GetRecord().WAPrice, dispatcher_test::Dec(wa));
                                  p->Update(IDX_ID_U);
                              }
                              return true;
                          }};
         }},
        {6,
         [&] {
             const std::string c = client();
             const std::string i = instr();
             const int32_t q = int32_t(draw(11)) - 5;
             const double wa = 95 + draw(11);
             const uint32_t way = draw(5);
             const char* names[] = {"InsertPosition ", "UpdatePosition ", "position stored by code alone: "};
             return SStep{names[way / 2] + c + " " + i + n(q) + n(wa), [this, c, i, q, wa, way] {
                              SPositionStruct r = PositionAt(c, i, q, wa);
                              if (way < 2)
                                  return holder.InsertPosition(&r);
                              if (way < 4)
                                  return holder.UpdatePosition(&r);
                              // No ClientID: found by the client's code.
                              CPosition(Factory(), r).Insert();
                              return true;
                          }};
         }},
        {2,
         [&] {
             const uint32_t pick = rng();
             return SStep{"position row #" + std::to_string(pick % 8) + " deleted", [this, pick] {
                              CPositionList list;
                              list.LoadAll(Factory());
                              if (CPosition* p = Pick(list, pick))
                                  p->Delete(IDX_ID_U);
                              return true;
                          }};
         }},
        // Orders and money calc-orders.
        {6,
         [&] {
             const std::string c = client();
             const std::string i = instr();
             // Now and then a direction the engine does not load (3).
             const uint8_t direction = uint8_t(draw(10) == 0 ? 3 : 1 + draw(2));
             const int32_t q = int32_t(1 + draw(4));
             const double price = 96 + draw(9);
             return SStep{"InsertOrder " + c + " " + i + n(int(direction)) + n(q) + n(price),
                          [this, c, i, direction, q, price] {
                              SOrderStruct r = dispatcher_test::OrderRecord(c, i, direction, q, price);
                              return holder.InsertOrder(&r);
                          }};
         }},
        {4,
         [&] {
             const uint32_t pick = rng();
             const int32_t q = int32_t(draw(6));
             return SStep{"order #" + std::to_string(pick % 8) + (q ? " UpdateOrder" + n(q) : " DeleteOrder"),
                          [this, pick, q] {
                              COrderList list;
                              list.LoadAll(FactoryEx1());
                              COrder* o = Pick(list, pick);
                              if (o == nullptr)
                                  return true;
                              SOrderStruct r = o->GetRecord();
                              r.Quantity = q;
                              return q ? holder.UpdateOrder(&r) : holder.DeleteOrder(&r);
                          }};
         }},
        {4,
         [&] {
             const uint32_t pick = rng();
             const int32_t q = int32_t(draw(5));
             const uint8_t direction = uint8_t(1 + draw(2));
             const int32_t isin = int32_t(1 + draw(4));
             const double price = 96 + draw(9);
             if (draw(2))
                 return SStep{"money calc-order #" + std::to_string(pick % 8) + (q ? " quantity" + n(q) : " deleted"),
                              [this, pick, q] {
                                  CMoneyCalcOrderList list;
                                  list.LoadAll(Factory());
                                  if (CMoneyCalcOrder* o = Pick(list, pick))
                                  {
                                      o->SetQuantity(q);
                                      q ? o->Update(IDX_ID_U) : o->Delete(IDX_ID_U);
                                  }
                                  return true;
                              }};
             const uint32_t owner = draw(3);
             return SStep{"money calc-order stored: client " + std::to_string(owner) + n(int(direction)) + n(isin) +
                              n(price) + n(q),
                          [this, owner, direction, isin, price, q] {
                              StoreCalcOrder(std::vector<int64_t>{cl1, cl2, cl3}[owner], direction, isin, price, q);
                              return true;
                          }};
         }},
        // Instruments.
        {5,
         [&] {
             const std::string f = of({"F1", "F2"});
             // Now and then a Limit of 0: degenerate edge coefficients (NaN values).
             const double limit = draw(10) == 0 ? 0 : 4 + draw(3);
             const double price = 98 + draw(5);
             const uint8_t aspect = uint8_t(draw(4));
             const uint32_t what = draw(3);
             const auto update = road(&CGoDispHolder::UpdateFutures);
             const char* names[] = {" Limit", " CalcFutPrice", " SpreadAspect"};
             return SStep{f + names[what] +
                              n(what == 0   ? limit
                                : what == 1 ? price
                                            : aspect) +
                              (update ? " (UpdateFutures)" : ""),
                          [this, f, limit, price, aspect, what, update] {
                              return Rewrite<CFutures>(
                                  f,
                                  [&](SFuturesStruct& r) {
                                      if (what == 0)
                                          r.Limit = limit;
                                      else if (what == 1)
                                          BCDAssign(r.CalcFutPrice, dispatcher_test::Dec(price));
                                      else
                                          r.SpreadAspect = aspect;
                                  },
                                  update);
                          }};
         }},
        {3,
         [&] {
             const uint32_t what = draw(5) == 0 ? 3 + draw(2) : draw(3); // the shape less often
             const double edge = 1 + 0.25 * draw(3);
             const uint8_t points = uint8_t(5 + 2 * draw(2));
             const uint8_t usd = uint8_t(draw(2));
             const auto update = road(&CGoDispHolder::UpdateBaseContract);
             const char* names[] = {" CodeMCS MCS1", " CodeMCS empty", " EdgeCoeff", " PointsNum", " IsUSDContract"};
             return SStep{std::string("BC1") + names[what] +
                              (what == 2   ? n(edge)
                               : what == 3 ? n(int(points))
                               : what == 4 ? n(usd) + " USDRateCurvatureRadius 20"
                                           : "") +
                              (update ? " (UpdateBaseContract)" : ""),
                          [this, what, edge, points, usd, update] {
                              return Rewrite<CBaseContract>(
                                  "BC1",
                                  [&](SBaseContractStruct& r) {
                                      if (what < 2)
                                          SetTextField(r.CodeMCS, what == 0 ? "MCS1" : "");
                                      else if (what == 2)
                                          r.EdgeCoeff = edge;
                                      else if (what == 3)
                                          r.PointsNum = points;
                                      else
                                      {
                                          r.IsUSDContract = usd;
                                          r.USDRateCurvatureRadius = 20;
                                      }
                                  },
                                  update);
                          }};
         }},
        {3,
         [&] {
             const double range = 0.25 + 0.25 * draw(3);
             const auto update = road(&CGoDispHolder::UpdateVirtFutures);
             return SStep{"VF1 VolatRange" + n(range) + (update ? " (UpdateVirtFutures)" : ""), [this, range, update] {
                              return Rewrite<CVirtFutures>(
                                  "VF1", [&](SVirtFuturesStruct& r) { r.VolatRange = range; }, update);
                          }};
         }},
        {3,
         [&] {
             const std::string o = of({"C1", "C2"});
             const double strike = 95 + 5 * draw(3);
             const auto update = road(&CGoDispHolder::UpdateOption);
             return SStep{o + " Strike" + n(strike) + (update ? " (UpdateOption)" : ""), [this, o, strike, update] {
                              return Rewrite<COption>(
                                  o, [&](SOptionStruct& r) { BCDAssign(r.Strike, dispatcher_test::Dec(strike)); },
                                  update);
                          }};
         }},
        {2,
         [&] {
             if (draw(2))
                 return SStep{"C2 deleted (DeleteOption)", [this] {
                                  COption o(Factory());
                                  return !o.FindByCode("C2") || holder.DeleteOption(&o.GetRecord());
                              }};
             return SStep{"C2 inserted (InsertOption)", [this] {
                              SOptionStruct r = dispatcher_test::OptionRecord("C2", "VF1", 95, 1);
                              return holder.InsertOption(&r);
                          }};
         }},
        // Option risks.
        {5,
         [&] {
             const std::string o = of({"C1", "C2"});
             const uint32_t what = draw(5);
             const uint8_t curve = uint8_t(draw(3));
             switch (what)
             {
             case 0:
                 return SStep{o + " option risks scaled", [this, o] {
                                  ScaleOptionRisk(o, 1.5);
                                  return true;
                              }};
             case 1:
                 return SStep{o + " option risk of curve" + n(int(curve)) + " deleted", [this, o, curve] {
                                  COptionRisk risk(Factory());
                                  if (risk.FindRecord(o, curve))
                                      risk.Delete();
                                  return true;
                              }};
             case 2:
             case 3:
                 return SStep{"PreCalcBC BC1", [this] { return holder.PreCalcBC("BC1"); }};
             default: {
                 const bool lite = draw(2);
                 return SStep{lite ? "PreCalcBCAllLite" : "PreCalcBCAll",
                              [this, lite] { return lite ? holder.PreCalcBCAllLite() : holder.PreCalcBCAll(); }};
             }
             }
         }},
        // Point rows, their arrays and the GO rows.
        {6,
         [&] {
             const uint32_t pick = rng();
             const uint32_t what = draw(6);
             const uint32_t mode = std::vector<uint32_t>{0, 1, 2, 10}[draw(4)];
             const std::string i = instr();
             switch (what)
             {
             case 0:
                 return SStep{"point row #" + std::to_string(pick % 16) + " deleted", [this, pick] {
                                  CPartRiskList list;
                                  list.LoadAll(Factory());
                                  if (CPartRisk* p = Pick(list, pick))
                                      Point(p->GetOwnerID(), p->GetInstr(), p->GetCurve()).Delete();
                                  return true;
                              }};
             case 1:
                 return SStep{"risk row #" + std::to_string(pick % 64) + " deleted", [this, pick] {
                                  CRiskList list;
                                  list.LoadAll(Factory());
                                  if (CRisk* r = Pick(list, pick))
                                      r->Delete(IDX_ID_U);
                                  return true;
                              }};
             case 2:
             case 3: {
                 const std::string table = of({"Point", "Risk", "GroupGO", "ExtraRisk", "Position", "MoneyCalcOrder",
                                               "Point", "Risk", "GroupGO", "Part"});
                 const uint32_t part = draw(4);
                 return SStep{"Clear " + table + n(mode) +
                                  (mode == 2 && part ? " to" + n(part) + "/4 of its revisions" : ""),
                              [this, table, mode, part] { return ClearTable(table, mode, part); }};
             }
             case 5:
                 return SStep{"GO row #" + std::to_string(pick % 8) + " deleted", [this, pick] {
                                  CPartGOList list;
                                  list.LoadAll(Factory());
                                  if (CPartGO* go = Pick(list, pick))
                                      go->Delete(IDX_ID_U);
                                  return true;
                              }};
             default:
                 return SStep{"ClearPoints " + i, [this, i] { return holder.ClearPoints(i.c_str()); }};
             }
         }},
        // Participants.
        {3,
         [&] {
             const std::string c = of({"CL1", "CL2", "CL3"});
             const uint32_t what = draw(3);
             const std::string firm = of({"FIRM", "FIRM2"});
             const auto update = road(&CGoDispHolder::UpdatePart);
             if (what == 2)
                 return SStep{"SetFutDiscount " + c, [this, c] { return holder.SetFutDiscount(c.c_str(), 0); }};
             return SStep{c + (what ? " moved to " + firm : std::string(" No_FutDiscount cleared")) +
                              (update ? " (UpdatePart)" : ""),
                          [this, c, what, firm, update] {
                              const int64_t firmOf = firm == "FIRM" ? firmId : firm2Id;
                              return Rewrite<CPart>(
                                  c,
                                  [&](SPartStruct& r) {
                                      if (what == 0)
                                          r.No_FutDiscount = 0;
                                      else
                                      {
                                          SetTextField(r.Firm, firm);
                                          r.FirmID = firmOf;
                                      }
                                  },
                                  update);
                          }};
         }},
        // The recalculations of the book.
        {2,
         [&] {
             if (draw(2))
                 return SStep{"CalcBC BC1", [this] { return holder.CalcBC("BC1"); }};
             return SStep{"FastCalcBCAll", [this] { return holder.FastCalcBCAll(); }};
         }},
    };
    uint32_t total = 0;
    for (const auto& maker : makers)
        total += maker.first;
    std::vector<SStep> steps;
    while (steps.size() < count)
    {
        uint32_t r = draw(total);
        size_t k = 0;
        while (r >= makers[k].first)
            r -= makers[k++].first;
        steps.push_back(makers[k].second());
    }
    return steps;
}

// Ten seeds of 200 steps; for a long run by hand, Q9_SOAK_SEEDS=N runs N
// seeds from Q9_SOAK_SEED (default 1), of Q9_SOAK_STEPS steps each. A
// difference is reported with its seed and the steps shrunk to those that
// still show it.
TEST_F(ClientGOSequenceTest, RandomSequencesOfCalculationsAndChangesGiveWhatCalculationsWithNothingKeptGive)
{
    auto env = [](const char* name, uint32_t otherwise) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != 0 ? uint32_t(std::strtoul(v, nullptr, 10)) : otherwise;
    };
    const uint32_t seeds = env("Q9_SOAK_SEEDS", 10);
    const uint32_t first = env("Q9_SOAK_SEED", 1);
    const uint32_t count = env("Q9_SOAK_STEPS", 200);
    for (uint32_t seed = first; seed < first + seeds; ++seed)
    {
        const std::vector<SStep> steps = MakeSteps(seed, count);
        const auto difference = Run(steps, std::vector<bool>(steps.size(), false));
        if (!difference)
            continue;
        ADD_FAILURE() << "seed " << seed << ", step " << difference->first << " (" << steps[difference->first].what
                      << "):\n"
                      << difference->second << "\nshrunk:\n"
                      << Shrink(steps, difference->first);
        return;
    }
}

} // namespace
