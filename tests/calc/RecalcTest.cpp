// Recalculation of the clients' point risks and GO rows on the small market:
// by base contract, by MCS group, for an unknown code, over a list of
// positions, and the clearing of points, GO rows and extra risks.

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DriversMarket.h"
#include "calc/CalcTargets.h"
#include "calc/Instrument.h"
#include "tests/base/LogCapture.h"

namespace drivers_test
{
namespace
{

class Recalc : public DriversMarket
{
protected:
    std::vector<double> Points(int64_t owner, const std::string& code, uint8_t curve = 0)
    {
        CPartRisk point(F());
        EXPECT_TRUE(point.FindByOwnerInstrCurve(owner, code, curve)) << owner << " " << code;
        std::vector<double> v;
        for (uint64_t i = 0; i < point.GetCount(); ++i)
            v.push_back(point.GetRisk(i));
        return v;
    }
    std::vector<double> SubPoints(int64_t owner, const std::string& code)
    {
        CPartRisk point(F());
        EXPECT_TRUE(point.FindByOwnerInstrCurve(owner, code, 0));
        std::vector<double> v;
        for (uint64_t j = 0; j < point.GetSubPointsCount(); ++j)
            v.push_back(point.GetSubRisk(j));
        return v;
    }
    bool HasPoint(int64_t owner, const std::string& code, uint8_t curve = 0)
    {
        CPartRisk point(F());
        return point.FindByOwnerInstrCurve(owner, code, curve);
    }
    size_t PointsUnder(const std::string& code)
    {
        CPartRiskList l;
        l.LoadByInstr(F(), code);
        return l.Count();
    }
    size_t GOsUnder(const std::string& code)
    {
        CPartGOList l;
        l.LoadByInstr(F(), code);
        return l.Count();
    }
    // Risk rows of the given types.
    size_t RiskRowsOfTypes(uint8_t lo, uint8_t hi)
    {
        CRiskList rows;
        rows.LoadAll(F());
        size_t n = 0;
        for (const CRisk& r : rows)
            n += (r.GetType() >= lo && r.GetType() <= hi) ? 1 : 0;
        return n;
    }
    template <class Fn>
    std::string Failure(Fn fn)
    {
        try
        {
            fn();
        }
        catch (const tq4base::CQ9Error& e)
        {
            EXPECT_EQ(e.Code(), 0u);
            return e.what();
        }
        return std::string();
    }
    void LongShortFutures()
    {
        AddDefaultMarket();
        AddPosition("CL1", cl1, firm, "F1", 2, 100);
        AddPosition("CL2", cl2, firm, "F1", -1, 100);
    }
};

TEST_F(Recalc, ClientsAndFirmOfAFutures)
{
    LongShortFutures();
    CPreCalc::CalcBC(F(), "BC1");

    // Two bought contracts at 100 over the points 90 .. 110 and the
    // sub-points 93 .. 108; the stored instrument point keeps both.
    EXPECT_EQ(Points(cl1, "F1"), (std::vector<double>{-20, -10, 0, 10, 20}));
    EXPECT_EQ(SubPoints(cl1, "F1"), (std::vector<double>{-14, -8, -2, 4, 10, 16}));
    EXPECT_EQ(StoredGO(cl1, "F1"), 20.0);
    EXPECT_EQ(StoredGO(cl2, "F1"), 10.0);

    // The firm's total point sums the negative parts of its clients'
    // instrument points after folding the sub-points into them:
    // CL1 (-20, -14, -2, 0, 0) and CL2 (0, 0, -2, -5, -10).
    EXPECT_EQ(Points(firm, "F1"), (std::vector<double>{-20, -14, -4, -5, -10}));
    EXPECT_TRUE(SubPoints(firm, "F1").empty());
    EXPECT_EQ(StoredGO(firm, "F1"), 20.0);

    // A second recalculation starts from scratch and gives the same.
    CPreCalc::CalcBC(F(), "BC1");
    EXPECT_EQ(Points(firm, "F1"), (std::vector<double>{-20, -14, -4, -5, -10}));
    EXPECT_EQ(StoredGO(cl1, "F1"), 20.0);
    EXPECT_EQ(PointsUnder("F1"), 3u);
    EXPECT_EQ(OrphanRiskRows(), 0u);
}

TEST_F(Recalc, OptionPositionsGetOnePointPerCurve)
{
    AddDefaultMarket();
    AddPosition("CL1", cl1, firm, "C1", -1, 4);
    AddPosition("CL2", cl2, firm, "P1", 1, 4);
    CPreCalc::CalcBC(F(), "BC1");

    for (uint8_t k = 0; k < 3; ++k)
    {
        EXPECT_TRUE(HasPoint(cl1, "VF1", k));
        EXPECT_TRUE(HasPoint(cl2, "VF1", k));
    }
    EXPECT_FALSE(HasPoint(cl1, "VF1", 3));
    EXPECT_EQ(PointsUnder("VF1"), 6u);
    // Sold call: its worst curve is its instrument point; a bought put
    // loses nothing.
    EXPECT_GT(StoredGO(cl1, "F1"), 0.0);
    EXPECT_EQ(StoredGO(cl2, "F1"), 0.0);
    EXPECT_EQ(GOsUnder("VF1"), 0u);
}

TEST_F(Recalc, ByMCSCodeAndByAMemberOfTheGroup)
{
    AddDefaultMarket();
    AddPosition("CL1", cl1, firm, "F1", 1, 100);
    AddPosition("CL2", cl2, firm, "F2", -1, 100);

    // The group's code recalculates both of its base contracts.
    CPreCalc::CalcBC(F(), "MCS1");
    EXPECT_EQ(StoredGO(cl1, "F1"), 10.0);
    EXPECT_EQ(StoredGO(cl2, "F2"), 10.0);

    // So does the code of either member: BC2's recalculation rebuilds BC1's
    // rows too (a row added by hand under F1 is gone).
    CPartGO stray(F());
    stray.SetPartID(cl2);
    stray.SetInstr("F1");
    stray.PutGO(99);
    stray.Insert();
    CPreCalc::CalcBC(F(), "BC2");
    EXPECT_EQ(GOsUnder("F1"), 2u);
    EXPECT_EQ(StoredGO(cl1, "F1"), 10.0);
    EXPECT_EQ(StoredGO(cl2, "F2"), 10.0);
}

TEST_F(Recalc, UnknownCodeOnlyClearsItsOwnRows)
{
    LongShortFutures();
    CPreCalc::CalcBC(F(), "BC1");
    const size_t points = PartRiskRows();
    const size_t gos = PartGORows();

    CInstrument view(F());
    view.Load("F1");
    CPartRisk odd(F());
    odd.Init(cl1, &view, 9, 0, true);
    odd.SetInstr("NOPE");
    odd.Update(IDXPartRisk_ID_U);
    CPartGO oddGO(F());
    oddGO.SetPartID(cl1);
    oddGO.SetInstr("NOPE");
    oddGO.Insert();

    EXPECT_EQ(Failure([&] { CPreCalc::CalcBC(F(), "NOPE"); }), "");
    EXPECT_EQ(PartRiskRows(), points);
    EXPECT_EQ(PartGORows(), gos);
    EXPECT_EQ(OrphanRiskRows(), 0u);
}

TEST_F(Recalc, ClosedPositionsLeaveNoPoints)
{
    LongShortFutures();
    CInstrument view(F());
    view.Load("C1");
    // Rows of an earlier calculation of a client who holds nothing now.
    const int64_t cl3 = AddClient("CL3", "FIRM", firm);
    for (uint8_t k = 0; k < 3; ++k)
    {
        CPartRisk curve(F());
        curve.Init(cl3, &view, kPointKindCurve, k, false);
    }
    CPartRisk old(F());
    old.Init(cl3, &view, kPointKindInstrument, 0, false);
    CPartGO oldGO(F());
    oldGO.Init(cl3, &view);

    CPreCalc::CalcBC(F(), "BC1");
    EXPECT_FALSE(HasPoint(cl3, "F1"));
    EXPECT_FALSE(HasPoint(cl3, "VF1", 1));
    EXPECT_TRUE(std::isnan(StoredGO(cl3, "F1")));
    EXPECT_TRUE(HasPoint(cl1, "F1"));
    EXPECT_EQ(OrphanRiskRows(), 0u);
}

TEST_F(Recalc, FirmTotalKindFollowsTheStages)
{
    AddDefaultMarket();
    AddBC({"BCS", ""});
    AddBC({"BCM", "GROUP"});
    struct Case
    {
        std::string futures;
        std::string bc;
        uint8_t aspect;
        std::string totalCode;
        std::vector<std::string> clientCodes;
    };
    const std::vector<Case> cases = {
        {"FA", "BCS", 0, "FA", {"FA"}},
        {"FB", "BCS", 2, "BCS", {"FB", "BCS"}},
        {"FC", "BCM", 2, "GROUP", {"FC", "BCM", "GROUP"}},
    };
    CPositionList positions;
    int32_t isin = 40;
    for (const Case& c : cases)
    {
        FuturesSpec spec{c.futures, ++isin, c.bc};
        spec.subRisk = 0;
        spec.spreadAspect = c.aspect;
        AddFutures(spec);
        AddPosition("CL1", cl1, firm, c.futures, 1, 100);
    }
    positions.LoadAll(F());
    CPreCalc::FastCalcBCAll(F(), positions);
    for (const Case& c : cases)
    {
        EXPECT_TRUE(HasPoint(firm, c.totalCode)) << c.futures;
        for (const std::string& code : c.clientCodes)
            EXPECT_TRUE(HasPoint(cl1, code)) << c.futures << " " << code;
        EXPECT_EQ(Points(firm, c.totalCode), (std::vector<double>{-10, -5, 0, 0, 0})) << c.futures;
    }
    EXPECT_FALSE(HasPoint(firm, "FB"));
    EXPECT_FALSE(HasPoint(firm, "FC"));
    EXPECT_FALSE(HasPoint(firm, "BCM"));
}

TEST_F(Recalc, FirmsOwnPositionSkippedByCalcBCCalculatedByFastCalc)
{
    AddDefaultMarket();
    AddPosition("FIRM", firm, firm, "F2", 1, 100);
    CPreCalc::CalcBC(F(), "BC2");
    EXPECT_EQ(PointsUnder("F2"), 0u);

    // F2 has no sub-points: the firm's own instrument point is its total
    // point as well. The engine adds the position into one copy of the row
    // and its negative part into the other; the total is saved last, so the
    // row holds the negative parts, and the GO row the firm's total GO.
    CPositionList positions;
    positions.LoadAll(F());
    CPreCalc::FastCalcBCAll(F(), positions);
    EXPECT_EQ(PointsUnder("F2"), 1u);
    EXPECT_EQ(Points(firm, "F2"), (std::vector<double>{-10, -5, 0, 0, 0}));
    EXPECT_EQ(StoredGO(firm, "F2"), 10.0);
}

TEST_F(Recalc, FirmsOwnPositionWithSubPointsIsRefused)
{
    // Under F1 (sub-points) the firm's own instrument point would have to be
    // its total point too, which carries none: refused, in either order.
    for (bool firmFirst : {true, false})
    {
        TearDown();
        SetUp();
        AddDefaultMarket();
        if (firmFirst)
            AddPosition("FIRM", firm, firm, "F1", 1, 100);
        AddPosition("CL1", cl1, firm, "F1", 1, 100);
        if (!firmFirst)
            AddPosition("FIRM", firm, firm, "F1", 1, 100);
        CPositionList positions;
        positions.LoadAll(F());
        LogCapture log;
        EXPECT_EQ(Failure([&] { CPreCalc::FastCalcBCAll(F(), positions); }),
                  "Firm [FIRM], instrument [F1]: the point row [F1] of the firm is both an instrument stage with "
                  "sub-points and the firm's total stage; it cannot serve both.")
            << firmFirst;
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back().level, 2u);
    }
}

TEST_F(Recalc, FastCalcMatchesCalcBC)
{
    LongShortFutures();
    AddPosition("CL1", cl1, firm, "C1", -1, 4);
    AddPosition("CL2", cl2, firm, "F2", 3, 100);
    CPreCalc::CalcBC(F(), "MCS1");
    const double go1 = StoredGO(cl1, "F1");
    const double goFirm = StoredGO(firm, "F1");
    const std::vector<double> firmPoints = Points(firm, "F1");

    CPreCalc::ClearAllPoints(F());
    CPreCalc::ClearAllClientGOs(F());
    EXPECT_EQ(PartRiskRows(), 0u);
    EXPECT_EQ(PartGORows(), 0u);
    EXPECT_EQ(RiskRowsOfTypes(1, 2), 0u);

    CPositionList positions;
    positions.LoadAll(F());
    CPreCalc::FastCalcBCAll(F(), positions);
    EXPECT_EQ(StoredGO(cl1, "F1"), go1);
    EXPECT_EQ(StoredGO(firm, "F1"), goFirm);
    EXPECT_EQ(Points(firm, "F1"), firmPoints);
    EXPECT_EQ(StoredGO(cl2, "F2"), 30.0);
}

TEST_F(Recalc, MissingParticipantOrPosition)
{
    AddDefaultMarket();
    // FastCalcBCAll by ClientID.
    {
        CPosition ghost(F());
        ghost.SetCode("CL1");
        ghost.SetClientID(999);
        ghost.SetFirmID(firm);
        ghost.SetInstr("F1");
        ghost.SetQuantity(1);
        CPositionList list;
        list.Add(ghost);
        LogCapture log;
        EXPECT_EQ(Failure([&] { CPreCalc::FastCalcBCAll(F(), list); }), "FastCalcBCAll::Client [999] is absent.");
        EXPECT_EQ(PartRiskRows(), 0u);
        EXPECT_EQ(PartGORows(), 0u);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, 2u);
    }
    // CalcBC by the position's client code.
    AddPosition("GHOST", 998, firm, "F1", 1, 100);
    EXPECT_EQ(Failure([&] { CPreCalc::CalcBC(F(), "BC1"); }), "PreCalcRisks::Client [GHOST] is absent.");

    TearDown();
    SetUp();
    AddDefaultMarket();
    // A position whose client id names no participant, stored with the code
    // of one: the participant is that of its record number, never of the
    // code its row was stored with.
    AddPosition("CL1", 997, firm, "F1", 1, 100);
    EXPECT_EQ(Failure([&] { CPreCalc::CalcBC(F(), "BC1"); }), "PreCalcRisks::Client [CL1] is absent.");

    TearDown();
    SetUp();
    AddDefaultMarket();
    // A position of the list that is not stored.
    {
        CPosition missing(F());
        missing.SetCode("CL1");
        missing.SetClientID(cl1);
        missing.SetFirmID(firm);
        missing.SetInstr("F1");
        CPositionList list;
        list.Add(missing);
        EXPECT_EQ(Failure([&] { CPreCalc::FastCalcBCAll(F(), list); }), "Position [F1 / CL1] is absent.");
    }
}

TEST_F(Recalc, ClearingRemovesRowsWithTheirArrays)
{
    LongShortFutures();
    AddPosition("CL2", cl2, firm, "P1", -2, 4);
    CPreCalc::CalcBC(F(), "BC1");
    ASSERT_GT(PointsUnder("F1"), 0u);
    ASSERT_GT(PointsUnder("VF1"), 0u);
    const size_t vfPoints = PointsUnder("VF1");

    // Every owner's points under the code, with their Risk and SubRisk rows.
    CPreCalc::ClearPoints(F(), "F1");
    EXPECT_EQ(PointsUnder("F1"), 0u);
    EXPECT_EQ(PointsUnder("VF1"), vfPoints);
    EXPECT_EQ(OrphanRiskRows(), 0u);
    CPreCalc::ClearClientGOs(F(), "F1");
    EXPECT_EQ(GOsUnder("F1"), 0u);

    // A point whose stored rows do not cover its count still leaves no row.
    CPartRisk short1(F());
    ASSERT_TRUE(short1.FindByOwnerInstrCurve(cl2, "VF1", 0));
    short1.GetRecord().Count = 200;
    short1.CPartRiskBase::Update(IDXPartRisk_ID_U);
    CPreCalc::ClearAllPoints(F());
    EXPECT_EQ(PartRiskRows(), 0u);
    EXPECT_EQ(RiskRowsOfTypes(1, 2), 0u);

    // Extra risks with their four arrays (the call's are stored by loading
    // its view; the put's by its recalculation).
    {
        CInstrument view(F());
        view.Load("C1");
    }
    ASSERT_EQ(OptionRiskRows(), 6u);
    COptionRiskList calls;
    calls.LoadByCode(F(), "C1");
    CPreCalc::DeleteExtraRisks(F(), calls);
    EXPECT_EQ(OptionRiskRows(), 3u);
    EXPECT_EQ(OrphanRiskRows(), 0u);
    CPreCalc::ClearAllExtraRisks(F());
    EXPECT_EQ(OptionRiskRows(), 0u);
    EXPECT_EQ(RiskRows(), 0u);
}

TEST_F(Recalc, FuturesAndOptionRecordsWrittenBack)
{
    LongShortFutures();
    AddPosition("CL1", cl1, firm, "C1", 1, 4);
    CFutures before(F());
    ASSERT_TRUE(before.FindByCode("F1"));
    COption optBefore(F());
    ASSERT_TRUE(optBefore.FindByCode("C1"));
    CPreCalc::CalcBC(F(), "BC1");
    // Rewritten unchanged: the same record, a new revision.
    CFutures after(F());
    ASSERT_TRUE(after.FindByCode("F1"));
    EXPECT_EQ(after.GetReplID(), before.GetReplID());
    EXPECT_NE(after.GetReplRev(), before.GetReplRev());
    COption optAfter(F());
    ASSERT_TRUE(optAfter.FindByCode("C1"));
    EXPECT_NE(optAfter.GetReplRev(), optBefore.GetReplRev());
}

} // namespace
} // namespace drivers_test

namespace drivers_test
{
namespace
{
// Every point row (by owner, code and curve: counts, every value and the
// record's scalars, as bits) and every GO row (by participant and code).
std::map<std::string, std::vector<uint64_t>> StoredResults(ITblFactory* f)
{
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof(b));
        return b;
    };
    std::map<std::string, std::vector<uint64_t>> out;
    CPartRiskList points;
    points.LoadAll(f);
    for (CPartRisk& listed : points)
    {
        CPartRisk p(f);
        EXPECT_TRUE(p.LoadByID(listed.GetReplID()));
        std::vector<uint64_t>& v =
            out["point " + std::to_string(p.GetOwnerID()) + " " + p.GetInstr() + " " + std::to_string(p.GetCurve())];
        v = {p.GetCount(), p.GetSubPointsCount()};
        for (uint64_t i = 0; i < p.GetCount(); ++i)
            v.push_back(bits(p.GetRisk(i)));
        for (uint64_t j = 0; j < p.GetSubPointsCount(); ++j)
            v.push_back(bits(p.GetSubRisk(j)));
        for (double x : {p.GetNULLRisk(), p.GetLoOverRiskSum(), p.GetHiOverRiskSum(), p.GetLoOverRiskFut(),
                         p.GetHiOverRiskFut(), p.GetLoOverRiskOpt(), p.GetHiOverRiskOpt(), p.GetUpRisk(),
                         p.GetDownRisk(), p.GetPremiumOrdReserv(), p.GetNegVMReserv()})
            v.push_back(bits(x));
    }
    CPartGOList gos;
    gos.LoadAll(f);
    for (CPartGO& go : gos)
    {
        const SPartGOStruct& r = go.GetRecord();
        out["go " + std::to_string(r.PartID) + " " + GetTextField(r.Instr)] = {
            bits(r.GO), bits(r.RezervOrdPrem), bits(r.RezervOrdPremUSD), bits(r.RezervOrdVM), bits(r.RezervOrdVMUSD)};
    }
    return out;
}
} // namespace

// A list of positions in a few instruments, calculated in one call (the
// view and the row objects kept from position to position, the view loaded
// once for positions in a row in one instrument, rows kept where the next
// position wants them in the same role), leaves the same rows as the same
// positions calculated one call each. The options' extra risks are not
// stored beforehand: the first view of each option computes them. The
// firm's own position makes its instrument and total stage one row.
TEST_F(Recalc, OneCallOverAListLeavesWhatOneCallPerPositionLeaves)
{
    AddDefaultMarket();
    const int64_t cl3 = AddClient("CL3", "FIRM", firm, 1);
    const struct
    {
        const char* code;
        int64_t id;
        const char* instr;
        int32_t q;
        double price;
    } positions[] = {{"CL1", cl1, "C1", -2, 4},    {"CL2", cl2, "C1", 4, 4},   {"CL3", cl3, "C1", -1, 4},
                     {"CL2", cl2, "F1", 3, 101},   {"CL1", cl1, "F1", -1, 99}, {"CL3", cl3, "P1", 1, 4},
                     {"CL1", cl1, "P1", 2, 4},     {"CL3", cl3, "F2", 2, 100}, {"CL2", cl2, "F2", -2, 100},
                     {"FIRM", firm, "F2", 1, 100}, {"CL1", cl1, "F2", 1, 100}};
    for (const auto& p : positions)
        AddPosition(p.code, p.id, firm, p.instr, p.q, p.price);
    AddMoneyCalcOrder(cl1, 2, 21, 3, 5);
    AddMoneyCalcOrder(cl2, 1, 11, 2, 98);
    ASSERT_EQ(OptionRiskRows(), 0u);

    CPositionList all;
    all.LoadAll(F());
    CPreCalc::FastCalcBCAll(F(), all);
    EXPECT_EQ(OptionRiskRows(), 6u); // two options, three curves
    const auto together = StoredResults(F());
    EXPECT_GT(together.size(), 10u);

    CPreCalc::ClearAllPoints(F());
    CPreCalc::ClearAllClientGOs(F());
    for (CPosition& p : all)
    {
        CPositionList one;
        one.Add(p);
        CPreCalc::FastCalcBCAll(F(), one);
    }
    EXPECT_EQ(StoredResults(F()), together);
    EXPECT_EQ(OrphanRiskRows(), 0u);
}
} // namespace drivers_test
