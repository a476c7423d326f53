// The client GO calculation through the holder: the rows it writes for each
// grouping of the futures and for an option's curves, the totals it
// replaces, the positions it compares, and what it takes out of the pending
// lists.
//
// Expected risks follow the futures value of StoredMarket.h: a long of q at
// 100 is worth [-10, -5, 0, 5, 10] * q at the points 90 .. 110; a client
// stage takes the change of value, the firm's stage the change of its
// negative part, and a GO is minus the lowest value (never below 0).
#include <functional>
#include <map>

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

// What a calculation of CL1 in C1 leaves: its success, the totals, and the
// values (not the ids and revisions) of every point row and GO row.
struct SCalcOutcome
{
    bool ok = false;
    std::string clientGO;
    std::string firmGO;
    std::map<std::tuple<int64_t, std::string, int>, std::vector<double>> points;
    std::map<std::pair<int64_t, std::string>, std::vector<double>> gos;
    bool operator==(const SCalcOutcome&) const = default;
};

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
        SCalcOutcome out;
        out.ok = holder.CalcGO("CL1", "C1");
        out.clientGO = Text(holder.GetClientGO());
        out.firmGO = Text(holder.GetFirmGO());
        CPartRiskList points;
        points.LoadAll(Factory());
        for (const CPartRisk& row : points)
        {
            CPartRisk p = Point(row.GetOwnerID(), row.GetInstr(), row.GetCurve());
            std::vector<double> v{p.GetNULLRisk(),
                                  p.GetUpRisk(),
                                  p.GetDownRisk(),
                                  p.GetLoOverRiskSum(),
                                  p.GetHiOverRiskSum(),
                                  double(p.GetCount()),
                                  double(p.GetSubPointsCount())};
            // Every stored value of both arrays (rows may be missing).
            for (const CRiskList* list : {&p.GetRiskList(), &p.GetSubRiskList()})
            {
                v.push_back(double(list->Count()));
                for (const CRisk& row : list->Items())
                    for (uint8_t slot = 0; slot < CRisk::kRowSize; ++slot)
                        v.push_back(row.GetRisk(slot));
            }
            out.points[{p.GetOwnerID(), p.GetInstr(), p.GetCurve()}] = v;
        }
        CPartGOList gos;
        gos.LoadAll(Factory());
        for (const CPartGO& go : gos)
            out.gos[{go.GetPartID(), go.GetInstr()}] = {go.GetGO(), go.GetRezervOrdPrem(), go.GetRezervOrdPremUSD(),
                                                        go.GetRezervOrdVM(), go.GetRezervOrdVMUSD()};
        return out;
    };
    auto futures = [&](double limit) {
        CFutures f(Factory());
        ASSERT_TRUE(f.FindByCode("F1"));
        f.GetRecord().Limit = limit;
        f.Update(IDX_ID_U);
    };
    // Every stored value of the option risks of C1 scaled.
    auto scaleOptionRisk = [&](double k) {
        for (uint8_t curve = 0; curve < 3; ++curve)
        {
            COptionRisk risk(Factory());
            ASSERT_TRUE(risk.FindRecord("C1", curve));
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
        const SCalcOutcome kept = calc();
        ASSERT_TRUE(holder.Rollback());
        COleGoDispTestAccess::DropCalcWorkspace(Disp());
        ASSERT_TRUE(holder.BeginTrans());
        const SCalcOutcome fresh = calc();
        ASSERT_TRUE(holder.Commit());
        EXPECT_TRUE(fresh.ok) << holder.m_lastError;
        EXPECT_TRUE(kept == fresh);
    }
}

TEST_F(ClientGOTest, TheOldPositionIsTheCountedOneElseThePendingEntryElseEmpty)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 3);
    AddPendingPosition(cl2, "F1", 7); // another client's entry is not the old position
    AddPendingPosition(cl1, "F1", 1);
    AddPendingPosition(cl1, "F1", 2); // a later entry of the same key does not count

    // From 1 to 3: two units change.
    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointRisks(cl1, "F1"), (Risks{-20, -10, 0, 10, 20}));

    // Both entries of the client were consumed; a calculation right after
    // takes the position it counted, 3, and counts nothing more, whatever
    // the pending list says.
    AddPendingPosition(cl1, "F1", 0);
    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointRisks(cl1, "F1"), (Risks{-20, -10, 0, 10, 20}));

    // A position this dispatcher never counted still takes its pending
    // entry: from 7 to 2.
    StorePosition("CL2", cl2, "F1", 1, 2);
    ASSERT_TRUE(holder.CalcGO("CL2", "F1")) << holder.m_lastError;
    EXPECT_EQ(PointRisks(cl2, "F1"), (Risks{50, 25, 0, -25, -50}));
}

TEST_F(ClientGOTest, TheNewPositionIsFoundByTheClientsIdThenByItsCode)
{
    struct Case
    {
        const char* storedCode;
        bool withId;
    };
    // Stored without a code (an insert by id allows it), and stored by code
    // without the id.
    for (const Case c : {Case{"", true}, Case{"CL1", false}})
    {
        Create();
        StoreMarket({});
        StorePosition(c.storedCode, c.withId ? cl1 : 0, "F1", 1, 2);
        ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
        EXPECT_EQ(StoredGO(cl1, "F1"), 20) << c.storedCode;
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

TEST_F(ClientGOTest, OnlyTheCalculatedClientsEntriesOfTheInstrumentLeaveThePendingLists)
{
    Create();
    StoreMarket({});
    StorePosition("CL1", cl1, "F1", 1, 1);
    const int64_t buy99 = StoreCalcOrder(cl1, 1, 1, 99, 0);
    const int64_t sell101 = StoreCalcOrder(cl1, 2, 1, 101, 4);
    const int64_t otherIsin = StoreCalcOrder(cl1, 1, 5, 99, 0);
    const int64_t otherClient = StoreCalcOrder(cl2, 1, 1, 98, 0);
    ASSERT_TRUE(holder.BeginTrans());
    AddPendingPosition(cl1, "F1", 1);
    AddPendingPosition(cl2, "F1", 0);
    AddPendingPosition(cl1, "F2", 0);
    AddDelta(cl1, 1, 1, 99, 2, 0);  // a new buy order of 2
    AddDelta(cl1, 2, 1, 101, 0, 4); // the sell order of 4 withdrawn
    AddDelta(cl1, 1, 5, 99, 3, 0);  // another instrument
    AddDelta(cl2, 1, 1, 98, 1, 0);  // another client

    ASSERT_TRUE(holder.CalcGO("CL1", "F1")) << holder.m_lastError;
    EXPECT_EQ(CalcOrderQuantity(buy99), 2);
    EXPECT_EQ(CalcOrderQuantity(sell101), -1); // merged to 0 and deleted
    EXPECT_EQ(CalcOrderQuantity(otherIsin), 0);
    EXPECT_EQ(CalcOrderQuantity(otherClient), 0);

    const CPositionList& positions = PendingPositions();
    ASSERT_EQ(positions.Count(), 2u);
    EXPECT_EQ(positions.At(0).GetClientID(), cl2);
    EXPECT_EQ(positions.At(1).GetInstr(), "F2");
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
        // CL1 has no position of its own: its code finds CL2's row.
        {"another client's position found by code", "CL1", 1, "CL1"},
        // CL2's own calculation, with an order of a direction that is
        // neither a buy (1) nor a sell (2).
        {"a direction the engine does not load", "CL2", 3, "CL2"},
    };
    for (const Case& c : cases)
    {
        Create();
        StoreMarket({});
        SPositionStruct position = dispatcher_test::PositionRecord(c.positionCode, "F1", 0);
        position.ClientID = cl2;
        ASSERT_TRUE(holder.InsertPosition(&position)) << holder.m_lastError;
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
    AddPendingPosition(cl1, "F1", 1);
    AddDelta(cl1, 1, 1, 99, 2, 0); // merged and consumed by the calculation
    ASSERT_TRUE(holder.CalcGO("CL1", "F1"));
    ASSERT_EQ(PendingDeltas().Count(), 0u);
    AddPendingPosition(cl1, "F1", 1);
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
    EXPECT_EQ(PendingPositions().Count(), 1u);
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

} // namespace
