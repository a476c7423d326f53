// Calculation targets: the point rows and participant-GO rows a calculation
// writes into are found in their tables or prepared and inserted.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DriversMarket.h"
#include "calc/CalcTargets.h"
#include "calc/Instrument.h"

namespace drivers_test
{
namespace
{

// Each test calls AddDefaultMarket itself; the fixture only supplies the in-memory storage and
// helpers of DriversMarket.
class CalcTargets : public DriversMarket
{
};

TEST_F(CalcTargets, PointRowsByKind)
{
    AddDefaultMarket();
    CInstrument view(F());
    // The view is loaded for the call C1, so the curve kind resolves to its virtual futures VF1,
    // the instrument kind to the futures F1 under it, and the spread and MCS kinds to BC1 and its
    // CodeMCS.
    view.Load("C1");

    struct Case
    {
        uint32_t kind;
        uint8_t curve;
        bool noSub;
        std::string code;
        uint64_t subPoints;
    };
    // F1 computes 6 sub-points; only the curve and instrument kinds take them.
    const std::vector<Case> cases = {
        {kPointKindCurve, 2, false, "VF1", 6},    {kPointKindInstrument, 0, false, "F1", 6},
        {kPointKindInstrument, 1, true, "F1", 0}, {kPointKindSpread, 0, false, "BC1", 0},
        {kPointKindMCS, 0, false, "MCS1", 0},     {7, 0, false, "", 0},
    };
    // Every case has a distinct (owner, code, curve) key, so each Init inserts one new row,
    // including the unknown kind 7 with its empty code.
    size_t rows = 0;
    for (const Case& c : cases)
    {
        CPartRisk point(F());
        point.Init(cl1, &view, c.kind, c.curve, c.noSub);
        EXPECT_NE(point.GetReplID(), 0) << c.kind;
        EXPECT_EQ(point.GetOwnerID(), cl1);
        EXPECT_EQ(point.GetInstr(), c.code);
        EXPECT_EQ(point.GetCurve(), c.curve);
        // Every kind, kind 7 included, gets 5 points, while the sub-point count depends on the
        // kind and on noSub.
        EXPECT_EQ(point.GetCount(), 5u);
        EXPECT_EQ(point.GetSubPointsCount(), c.subPoints) << c.kind;
        EXPECT_EQ(PartRiskRows(), ++rows);

        // Stored with zero values, arrays included.
        CPartRisk stored(F());
        // ASSERT ends the test at the first missing row, so the array reads below never run on a
        // record that was not found.
        ASSERT_TRUE(stored.FindByOwnerInstrCurve(cl1, c.code, c.curve));
        EXPECT_EQ(stored.GetReplID(), point.GetReplID());
        for (uint64_t i = 0; i < 5; ++i)
            EXPECT_EQ(stored.GetRisk(i), 0.0);
        for (uint64_t j = 0; j < c.subPoints; ++j)
            EXPECT_EQ(stored.GetSubRisk(j), 0.0);
        EXPECT_EQ(stored.GetNULLRisk(), 0.0);
        EXPECT_EQ(stored.GetUpRisk(), 0.0);
    }
}

TEST_F(CalcTargets, PointRowFoundAsStored)
{
    AddDefaultMarket();
    CInstrument view(F());
    view.Load("F1");

    CPartRisk first(F());
    // noSub true makes a row with 0 sub-points, and the saved risk -7.5 at index 1 marks it as the
    // stored row.
    first.Init(firm, &view, kPointKindInstrument, 0, true);
    ASSERT_EQ(first.GetSubPointsCount(), 0u);
    first.PutRisk(1, -7.5);
    first.Save();
    const size_t risks = RiskRows();

    // The same owner, code and curve: the stored row, not a new one, and its
    // counts are not adjusted to the instrument even when sub-points are
    // asked for now.
    CPartRisk second(F());
    second.Init(firm, &view, kPointKindInstrument, 0, false);
    EXPECT_EQ(second.GetReplID(), first.GetReplID());
    EXPECT_EQ(second.GetSubPointsCount(), 0u);
    EXPECT_EQ(second.GetRisk(1), -7.5);
    EXPECT_EQ(PartRiskRows(), 1u);
    // An unchanged risk-row count shows that the second Init added no risk rows for the existing
    // point.
    EXPECT_EQ(RiskRows(), risks);
}

TEST_F(CalcTargets, NoSubPointsWithoutSubRisk)
{
    AddDefaultMarket();
    CInstrument view(F());
    view.Load("F2");
    CPartRisk point(F());
    // F2 is built with subRisk 0, so asking for sub-points still yields none.
    point.Init(cl1, &view, kPointKindInstrument, 0, false);
    EXPECT_EQ(point.GetInstr(), "F2");
    EXPECT_EQ(point.GetSubPointsCount(), 0u);
}

TEST_F(CalcTargets, GORowsFoundOrCreated)
{
    AddDefaultMarket();
    // FX (aspect 1) and FM (aspect 2) join F1 (aspect 0) under BC1; per the cases, aspect 0 keeps
    // the futures code, 2 takes BC1's CodeMCS "MCS1" and 1 gives an empty code.
    FuturesSpec spec{"FX", 13, "BC1"};
    spec.spreadAspect = 1;
    AddFutures(spec);
    spec = {"FM", 14, "BC1"};
    spec.spreadAspect = 2;
    AddFutures(spec);

    struct Case
    {
        std::string instrument;
        std::string goCode;
    };
    const std::vector<Case> cases = {{"F1", "F1"}, {"FM", "MCS1"}, {"FX", ""}};
    size_t rows = 0;
    for (const Case& c : cases)
    {
        CInstrument view(F());
        view.Load(c.instrument);
        CPartGO go(F());
        go.Init(cl2, &view);
        EXPECT_NE(go.GetReplID(), 0);
        EXPECT_EQ(go.GetPartID(), cl2);
        EXPECT_EQ(go.GetInstr(), c.goCode);
        EXPECT_EQ(go.GetGO(), 0.0);
        EXPECT_EQ(PartGORows(), ++rows);

        go.PutGO(12.5);
        // The update stores 12.5, so the next Init for the same participant and view must return
        // this row with that value and insert none.
        go.Update(IDXPartGO_ID_U);
        CPartGO again(F());
        again.Init(cl2, &view);
        EXPECT_EQ(again.GetReplID(), go.GetReplID());
        EXPECT_EQ(again.GetGO(), 12.5);
        EXPECT_EQ(PartGORows(), rows);
    }
}

} // namespace
} // namespace drivers_test
