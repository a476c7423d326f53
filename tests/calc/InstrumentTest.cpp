// The instrument view on stored records: the chain, the scenario grid, the
// GO codes, the option risks and the errors of a missing link.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DriversMarket.h"
#include "calc/Instrument.h"
#include "tests/base/LogCapture.h"

namespace drivers_test
{
namespace
{

// Empty fixture: every test gets the record helpers of DriversMarket, and gtest builds a new
// fixture object for each TEST_F, so records added in one test are not seen by another.
class InstrumentView : public DriversMarket
{
};

TEST_F(InstrumentView, FuturesChainAndGrid)
{
    AddBC({"BC", "", 3, 21, 3});
    AddFutures({"FUT", 7, "BC"});

    CInstrument view(F());
    view.Load("FUT");
    EXPECT_TRUE(view.IsFutures());
    EXPECT_EQ(*view.GetCode(), "FUT");
    EXPECT_EQ(view.GetBaseContract().GetCodeString(), "BC");
    EXPECT_EQ(view.GetIsin(), 7);
    EXPECT_EQ(view.GetOptType(), 0);
    EXPECT_EQ(view.GetOptionRiskCount(), 0u);

    // CalcFutPrice 100, Limit 5, 21 points: step 1 from 90 to 110.
    EXPECT_DOUBLE_EQ(view.GetPointStep(), 1.0);
    // The grid spans two limits on each side of the price: 100 − 2·5 = 90 up to 100 + 2·5 = 110,
    // and 21 points leave 20 intervals, so the step is 20 / 20 = 1.
    EXPECT_DOUBLE_EQ(view.GetZL(), 90.0);
    EXPECT_DOUBLE_EQ(view.GetZR(), 110.0);
    EXPECT_DOUBLE_EQ(view.GetPointPrice(0), 90.0);
    EXPECT_DOUBLE_EQ(view.GetPointPrice(20), 110.0);
    // The negative double limit is the offset of ZL from the price: 90 − 100 = −(2·5) = −10.
    EXPECT_DOUBLE_EQ(view.GetNegDoubleLimit(), -10.0);
    EXPECT_DOUBLE_EQ(view.GetStepPrice(), 1.0);

    // SubRiskStep 3: the multiples of 3 above 90 up to 110, an independent
    // grid from the points.
    ASSERT_EQ(view.GetSubPointsCount(), 6);
    // The 90 end is itself a multiple of 3 but is not listed. The sub-grid runs from the multiple
    // after the low end (31·3 = 93) to the last one not above 110 (36·3 = 108), which gives 36 −
    // 30 = 6 prices.
    std::vector<double> subPrices;
    for (uint32_t j = 0; j < 6; ++j)
        subPrices.push_back(view.GetSubPointPrice(j));
    EXPECT_EQ(subPrices, (std::vector<double>{93, 96, 99, 102, 105, 108}));

    // Points computed from the records, and the band of a price.
    EXPECT_DOUBLE_EQ(view.CalcPointPrice(20), 110.0);
    // CalcPointPrice rebuilds the price from the stored records instead of reading the grid: 90 +
    // 3·1 = 93.
    EXPECT_DOUBLE_EQ(view.CalcPointPrice(3), 93.0);
    // 93.4 lies between point 3 (93) and point 4 (94) and maps to 3. The price 50 is below ZL 90
    // and maps to 0 rather than raising an error.
    EXPECT_EQ(view.FindPointIndex(93.4), 3u);
    EXPECT_EQ(view.FindPointIndex(50.0), 0u);
}

TEST_F(InstrumentView, EdgePricesAndCoefficientsNeedOptions)
{
    // The two base contracts differ only in the sixth field, 1 for BCO and 0 for BCN. The last
    // field, 2.0, is the EdgeCoeff that the coefficient checks below multiply by.
    AddBC({"BCO", "", 3, 5, 3, 1, 2.0});
    AddFutures({"FO", 1, "BCO"});
    AddBC({"BCN", "", 3, 5, 3, 0, 2.0});
    AddFutures({"FN", 2, "BCN"});

    CInstrument withOptions(F());
    withOptions.Load("FO");
    // CalcFutPrice 100, Limit 5: r = 0.1, lower 100 * 0.9^3, upper 100 * 1.1^3.
    EXPECT_NEAR(withOptions.GetLowerEdgePrice(), 72.9, 1e-9);
    // The edges lie 100 − 72.9 = 27.1 below and 133.1 − 100 = 33.1 above the price; these
    // distances are the denominators of the two coefficients.
    EXPECT_NEAR(withOptions.GetUpperEdgePrice(), 133.1, 1e-9);
    // EdgeCoeff 2 times two limits over the distance to the edge.
    EXPECT_NEAR(withOptions.GetLoEdgeCoeff(), 2.0 * 10.0 / 27.1, 1e-12);
    EXPECT_NEAR(withOptions.GetHiEdgeCoeff(), 2.0 * 10.0 / 33.1, 1e-12);

    CInstrument without(F());
    without.Load("FN");
    // When the sixth field is 0, both edges read as exactly zero instead of being computed from
    // the price.
    EXPECT_EQ(without.GetLowerEdgePrice(), 0.0);
    EXPECT_EQ(without.GetUpperEdgePrice(), 0.0);
}

TEST_F(InstrumentView, OptionChainAndRisksComputedOnce)
{
    // The default market supplies the chain C1 → VF1 → F1 → BC1, with isin 21 for C1, and also the
    // put P1 (isin 22) and the futures F1 (isin 11) that later tests load.
    AddDefaultMarket();
    // Enabled: the extra-risk calculation records into the options report.
    CPreCalc::SetOptionRiskReportFile(::testing::TempDir() + "instrument_view_options.xml");

    CInstrument view(F());
    view.Load("C1");
    EXPECT_FALSE(view.IsFutures());
    EXPECT_EQ(view.GetIsin(), 21);
    EXPECT_EQ(view.GetOptType(), 2);
    EXPECT_DOUBLE_EQ(view.GetStrike(), 100.0);
    EXPECT_EQ(view.GetVirtFutures().GetCodeString(), "VF1");
    EXPECT_EQ(view.GetFutures().GetCodeString(), "F1");
    EXPECT_EQ(view.GetBaseContract().GetCodeString(), "BC1");
    EXPECT_DOUBLE_EQ(view.GetSqrtT(), 0.5);
    EXPECT_DOUBLE_EQ(view.GetA(), 20.0);

    // One stored extra risk per curve, with its arrays.
    ASSERT_EQ(view.GetOptionRiskCount(), 3u);
    // The stored row count equals the risk count, so loading C1 inserted exactly one row per
    // curve.
    EXPECT_EQ(OptionRiskRows(), 3u);
    std::vector<int64_t> ids;
    std::vector<double> prices;
    for (uint64_t k = 0; k < 3; ++k)
    {
        // FindOptionRisk returns a reference and GetOptionRisk returns a pointer, and both take
        // the curve number as their index.
        COptionRisk& risk = view.FindOptionRisk(k);
        EXPECT_EQ(risk.GetCurve(), k);
        EXPECT_EQ(risk.GetCount(), 5);
        EXPECT_EQ(risk.GetSubPointsCount(), 6);
        ids.push_back(risk.GetReplID());
        prices.push_back(view.GetOptionRisk(k)->GetTPrice(2));
    }
    // Index 3 equals the count, and both accessors reject it with CArgumentException instead of
    // reading past the end.
    EXPECT_THROW(view.GetOptionRisk(3), tq4base::CArgumentException);
    EXPECT_THROW(view.FindOptionRisk(3), tq4base::CArgumentException);
    // A wider curve prices the at-the-money call higher.
    EXPECT_LT(prices[0], prices[1]);
    EXPECT_LT(prices[1], prices[2]);
    // The report file set above received 5 price points for the first volatility of C1. The check
    // after the second load expects the same size, so the second load wrote nothing new to the
    // report.
    const size_t reported = GetOptionRiskReport().GetOptions().at("C1").volatilities.at(0).OptPriceArray.Points.size();
    EXPECT_EQ(reported, 5u);

    // A second load finds them in the table and computes nothing.
    CInstrument again(F());
    again.Load("C1");
    // The row count is still 3, and the ids below match the first load, so the second view read
    // the stored rows instead of inserting new ones.
    EXPECT_EQ(OptionRiskRows(), 3u);
    for (uint64_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(again.FindOptionRisk(k).GetReplID(), ids[k]);
        EXPECT_EQ(again.GetOptionRisk(k)->GetTPrice(2), prices[k]);
    }
    EXPECT_EQ(GetOptionRiskReport().GetOptions().at("C1").volatilities.at(0).OptPriceArray.Points.size(), reported);
}

TEST_F(InstrumentView, LoadByIsinFindsEitherKind)
{
    AddDefaultMarket();
    CInstrument view(F());
    view.LoadByIsin(22);
    EXPECT_EQ(*view.GetCode(), "P1");
    EXPECT_EQ(view.GetOptType(), 1);
    // The same view is reloaded with a futures isin. Its risk count falls to 0, so a load clears
    // the option risks of the previous instrument.
    view.LoadByIsin(11);
    EXPECT_EQ(*view.GetCode(), "F1");
    EXPECT_TRUE(view.IsFutures());
    EXPECT_EQ(view.GetOptionRiskCount(), 0u);
}

TEST_F(InstrumentView, GOCodeBySpreadAspect)
{
    AddBC({"BCM", "GROUP"});
    AddBC({"BCS", ""});
    struct Case
    {
        std::string futures;
        std::string bc;
        uint8_t aspect;
        std::string goCode;
    };
    // The GO code follows the spread aspect. Aspect 0 gives the futures code. Aspects 2 and 6 give
    // the base contract's group code, or the base contract's own code when the group is empty, as
    // with BCS. Aspects 1 and 4 give an empty string.
    const std::vector<Case> cases = {
        {"FA0", "BCM", 0, "FA0"}, {"FA2", "BCM", 2, "GROUP"}, {"FB2", "BCS", 2, "BCS"},
        {"FA1", "BCM", 1, ""},    {"FA6", "BCM", 6, "GROUP"}, {"FB4", "BCS", 4, ""},
    };
    // The isin is pre-incremented, so the futures get the unique isins 101 to 106.
    int32_t isin = 100;
    for (const Case& c : cases)
    {
        FuturesSpec spec{c.futures, ++isin, c.bc};
        spec.spreadAspect = c.aspect;
        AddFutures(spec);
        CInstrument view(F());
        view.Load(c.futures);
        EXPECT_EQ(view.GetGOCode(), c.goCode) << c.futures;
        // The "stale" value passed in never appears in the result. GetCodeMCS yields the base
        // contract's group code, "GROUP" or empty, whatever the aspect.
        std::string mcs = "stale";
        EXPECT_EQ(view.GetCodeMCS(mcs), c.bc == "BCM" ? "GROUP" : "");
    }
}

TEST_F(InstrumentView, MissingLinksAreLoggedAndThrown)
{
    AddBC({"BC", ""});
    // Each broken record points at a link that was never added: FNOBC at base contract NOBC, ONOVF
    // at VF NOVF, and ONOF through VFNOF at futures NOF.
    AddFutures({"FNOBC", 1, "NOBC"});
    AddFutures({"FOK", 2, "BC"});
    AddOption({"ONOVF", 3, "NOVF"});
    AddVF({"VFNOF", "NOF"});
    AddOption({"ONOF", 4, "VFNOF"});

    struct Case
    {
        std::string code;
        int32_t isin;
        std::string byCode;
        std::string byIsin;
    };
    // Each message names the first link of the chain option → VF → futures → BC that is missing.
    // The instrument is named by its code or by its isin, matching how it was loaded.
    const std::vector<Case> cases = {
        {"NOTHING", 99, "Instrument [NOTHING] is absent.", "Instrument [99] is absent."},
        {"FNOBC", 1, "BC for instrument [FNOBC] is absent.", "BC for instrument [1] is absent."},
        {"ONOVF", 3, "VF for instrument [ONOVF] is absent.", "VF for instrument [3] is absent."},
        {"ONOF", 4, "Futures for instrument [ONOF] is absent.", "Futures for instrument [4] is absent."},
    };
    for (const Case& c : cases)
    {
        // The capture is scoped to one case, so its lines count only the two failed loads of that
        // case.
        LogCapture log;
        CInstrument view(F());
        try
        {
            view.Load(c.code);
            ADD_FAILURE() << c.code;
        }
        catch (const tq4base::CQ9Error& e)
        {
            EXPECT_EQ(std::string(e.what()), c.byCode);
            EXPECT_EQ(e.Code(), 0u);
        }
        try
        {
            view.LoadByIsin(c.isin);
            ADD_FAILURE() << c.isin;
        }
        catch (const tq4base::CQ9Error& e)
        {
            EXPECT_EQ(std::string(e.what()), c.byIsin);
        }
        // Each failure is logged once, before the throw, with the same text as the exception; the
        // first line is checked to be at level 2.
        ASSERT_EQ(log.lines.size(), 2u) << c.code;
        EXPECT_EQ(log.lines[0].level, 2u);
        EXPECT_EQ(log.lines[0].text, c.byCode);
        EXPECT_EQ(log.lines[1].text, c.byIsin);
    }
}

TEST_F(InstrumentView, DegenerateSubPointGridsAreErrors)
{
    // Step 1/16 over two limits of 5 gives 320 sub-points; step 1e-9 puts
    // the grid's ends beyond 32-bit step counts; step 0 divides by zero.
    struct Case
    {
        std::string code;
        double step;
        std::string text;
    };
    // The grid of ±10 around 100 is 20 wide. A step of 0.0625 gives 20 / 0.0625 = 320 sub-points,
    // which is over the limit of 255. At a step of 1e-9, the high end 110 alone is 1.1e11 steps,
    // which is beyond the 32-bit range of about 2.1e9. The six-decimal format prints both tiny
    // steps and zero as 0.000000.
    const std::vector<Case> cases = {
        {"FA", 0.0625, "Instrument [FA] has 320 sub-points, the count must be 0 to 255."},
        {"FB", 1e-9, "Instrument [FB]: price 110.000000 is out of the sub-point grid of step 0.000000."},
        {"FC", 0.0, "Instrument [FC]: price 110.000000 is out of the sub-point grid of step 0.000000."},
    };
    // Each case gets its own base contract, "BC" + code, and its own isin, so the three records do
    // not collide.
    int32_t isin = 0;
    for (const Case& c : cases)
    {
        AddBC({"BC" + c.code, "", 3, 5, c.step});
        AddFutures({c.code, ++isin, "BC" + c.code});
        CInstrument view(F());
        view.Load(c.code);
        try
        {
            // The error appears only when the sub-point count is asked for, because Load itself
            // succeeded on the line above.
            view.GetSubPointsCount();
            ADD_FAILURE() << c.code;
        }
        catch (const tq4base::CQ9Error& e)
        {
            EXPECT_EQ(std::string(e.what()), c.text);
            EXPECT_EQ(e.Code(), 0u);
        }
    }
    // The sub-point prices of the grids whose low end does not fit either.
    CInstrument view(F());
    view.Load("FB");
    EXPECT_THROW(view.GetSubPointPrice(0), tq4base::CQ9Error);
    // One view is reloaded from FB to FC, and the second grid fails as a new view would.
    view.Load("FC");
    EXPECT_THROW(view.GetSubPointPrice(0), tq4base::CQ9Error);
}

TEST_F(InstrumentView, SubPointsOnlyWithSubRisk)
{
    AddBC({"BC", "", 3, 5, 3});
    FuturesSpec spec{"F", 1, "BC"};
    spec.subRisk = 0;
    AddFutures(spec);
    CInstrument view(F());
    view.Load("F");
    // The base contract has step 3 and the default limit 5, which gave 6 sub-points in the first
    // test; with subRisk 0 the count is 0 instead.
    EXPECT_FALSE(view.GetSubRisk());
    EXPECT_EQ(view.GetSubPointsCount(), 0);
}

TEST_F(InstrumentView, NegativeLowEndKeepsSignedSubPoints)
{
    // A limit wider than half the price puts the low end below zero; the
    // sub-point grid stays signed: t(-20 / 3) = -6 and t(220 / 3) = 73, so
    // 79 sub-points from -15 to 219.
    AddBC({"BC", "", 3, 5, 3, 0});
    FuturesSpec spec{"F", 1, "BC"};
    // A limit of 60 makes the range 100 − 120 = −20 to 100 + 120 = 220.
    spec.limit = 60;
    AddFutures(spec);
    CInstrument view(F());
    view.Load("F");
    // The count is t(hi) − t(lo) = 73 − (−6) = 79. The first index is t(lo) + 1 = −5, which gives
    // −15, and the last index 73 gives 219. The same rule gives 36 − 30 = 6 in the first test.
    EXPECT_EQ(view.GetSubPointsCount(), 79);
    EXPECT_DOUBLE_EQ(view.GetSubPointPrice(0), -15.0);
    EXPECT_DOUBLE_EQ(view.GetSubPointPrice(78), 219.0);
}

TEST_F(InstrumentView, CompleteIdsFromParticipantAndInstrument)
{
    AddDefaultMarket();
    FuturesSpec spotSpec{"FS", 13, "BC1"};
    spotSpec.spot = 3;
    // AddFutures returns the new record's id, which the FS case expects as its FID.
    int64_t fs = AddFutures(spotSpec);

    struct Case
    {
        std::string instr;
        int32_t isin;
        int64_t fid;
        int64_t vfid;
        uint8_t optType;
        uint8_t spot;
    };
    // The ids f1, vf1, cl2, firm and bc1 come from the default market. Only the option P1 gets a
    // VF id, and only FS carries a non-zero spot.
    const std::vector<Case> cases = {
        {"F1", 11, f1, 0, 0, 0},
        {"P1", 22, f1, vf1, 1, 0},
        {"FS", 13, fs, 0, 0, 3},
    };
    for (const Case& c : cases)
    {
        CPosition pos(F());
        pos.SetCode("CL2");
        pos.SetInstr(c.instr);
        // The VFID preset to 12345 is not kept. The futures cases expect 0, so CompleteIds
        // overwrites it from the instrument.
        pos.SetVFID(12345);
        pos.CompleteIds(F());
        EXPECT_EQ(pos.GetClientID(), cl2);
        EXPECT_EQ(pos.GetFirmID(), firm);
        EXPECT_EQ(pos.GetIsin(), c.isin);
        EXPECT_EQ(pos.GetBCID(), bc1);
        EXPECT_EQ(pos.GetFID(), c.fid);
        EXPECT_EQ(pos.GetVFID(), c.vfid);
        EXPECT_EQ(pos.GetOptType(), c.optType);
        EXPECT_EQ(pos.GetSpot(), c.spot);
    }

    CPosition stranger(F());
    stranger.SetCode("NOBODY");
    stranger.SetInstr("F1");
    // The participant code is looked up as well as the instrument, and an unknown code throws even
    // though the instrument F1 exists.
    EXPECT_THROW(stranger.CompleteIds(F()), tq4base::CQ9Error);
}

// The option risks of an option found in one walk are the records a look-up
// of each curve finds: the first row by id of a curve stored twice, nothing
// for a missing curve (the risk keeps code and curve as its key), nothing
// from the neighbouring codes; and the same error without a table.
TEST_F(InstrumentView, OptionRiskRecordsOfOneWalkAreThoseOfEachLookUp)
{
    // NULLRisk is set from the count, so the stored rows differ in more than one field that the
    // memcmp below compares.
    auto store = [&](const char* code, uint8_t curve, uint8_t count) {
        COptionRisk risk(F());
        risk.SetCode(code);
        risk.SetCurve(curve);
        risk.GetRecord().Count = count;
        risk.GetRecord().NULLRisk = count * 0.5;
        static_cast<COptionRiskBase&>(risk).Insert();
    };
    store("OPT", 3, 30);
    store("OPT", 0, 1);
    store("OPT", 1, 10);
    store("OPT", 1, 11); // a second row of curve 1, with the higher id
    store("OPT1", 2, 99);
    store("OP", 2, 98);
    // Curve 5 is found only for n = 6 and n = 255. For n = 255 most curves have no row at all.
    store("OPT", 5, 50); // beyond the curves asked for but the widest

    for (size_t n : {size_t{0}, size_t{1}, size_t{4}, size_t{6}, size_t{255}})
    {
        SCOPED_TRACE(n);
        std::vector<COptionRisk> walked(n, COptionRisk(F()));
        std::vector<COptionRisk*> risks;
        for (COptionRisk& r : walked)
            risks.push_back(&r);
        std::unique_ptr<bool[]> found(new bool[n + 1]);
        // The walk fills n risks and n flags in a single call, one per curve from 0 to n − 1.
        COptionRisk::FindRecords(F(), "OPT", risks.data(), n, found.get());
        for (size_t k = 0; k < n; ++k)
        {
            COptionRisk looked(F());
            EXPECT_EQ(found[k], looked.FindRecord("OPT", uint8_t(k))) << k;
            // The whole struct is compared. A curve that is not found must therefore leave the
            // same bytes as a fresh look-up that also found nothing.
            EXPECT_EQ(std::memcmp(&walked[k].GetRecord(), &looked.GetRecord(), sizeof(SOptionRiskStruct)), 0) << k;
        }
        if (n >= 4)
        {
            // Curves 0, 1 and 3 exist under "OPT". Curve 2 exists only under "OPT1" and "OP", and
            // these do not match by prefix.
            EXPECT_EQ(std::vector<bool>(found.get(), found.get() + 4), (std::vector<bool>{true, true, false, true}));
            // A count of 10 and not 11 shows that the first row by id of curve 1 wins.
            EXPECT_EQ(walked[1].GetCount(), 10);
            EXPECT_EQ(walked[2].GetCodeString(), "OPT");
            EXPECT_EQ(walked[2].GetCurve(), 2);
            // A curve that is not found still carries code and curve as its key, but its ReplID is
            // 0.
            EXPECT_EQ(walked[2].GetReplID(), 0);
        }
    }

    // Without a table: the look-up's error.
    auto codeOf = [](auto&& f) {
        try
        {
            f();
        }
        catch (const tq4base::CQ9Error& e)
        {
            return std::make_pair(std::string(e.what()), e.Code());
        }
        return std::make_pair(std::string("no error"), 0u);
    };
    // The risks are default-constructed with no table, and the walk is also given a null table.
    std::vector<COptionRisk> unbound(2);
    COptionRisk* unboundRisks[] = {&unbound[0], &unbound[1]};
    bool found[2];
    COptionRisk looked;
    const auto walkError = codeOf([&] { COptionRisk::FindRecords(nullptr, "OPT", unboundRisks, 2, found); });
    const auto lookError = codeOf([&] { looked.FindRecord("OPT", 0); });
    EXPECT_EQ(walkError, lookError);
    // Both paths report code 3.
    EXPECT_EQ(walkError.second, 3u);
}
} // namespace
} // namespace drivers_test

namespace drivers_test
{
// A view loaded again and again: each load tells whether it computed an
// option risk, and a reloaded view reads as a new one does.
TEST_F(InstrumentView, ReloadedViewTellsWhetherItsLoadComputedAndReadsAsANewOne)
{
    AddDefaultMarket();
    CInstrument view(F());
    view.Load("C1");
    // C1 and P1 are each computed on their first load. On the third load C1 is found stored, and
    // the futures F1 never computes option risks.
    EXPECT_TRUE(view.ComputedOptionRisks());
    view.Load("P1");
    EXPECT_TRUE(view.ComputedOptionRisks());
    view.Load("C1");
    EXPECT_FALSE(view.ComputedOptionRisks());
    view.Load("F1");
    EXPECT_FALSE(view.ComputedOptionRisks());
    EXPECT_EQ(view.GetOptionRiskCount(), 0u);
    EXPECT_THROW(view.GetOptionRisk(0), tq4base::CArgumentException);

    // The view has been reloaded several times and is compared with a new view of the same code:
    // same count, same ids, and byte-identical list records.
    for (const char* code : {"P1", "C1"})
    {
        view.Load(code);
        CInstrument fresh(F());
        fresh.Load(code);
        ASSERT_EQ(view.GetOptionRiskCount(), fresh.GetOptionRiskCount());
        for (uint64_t k = 0; k < fresh.GetOptionRiskCount(); ++k)
        {
            COptionRisk& a = view.FindOptionRisk(k);
            COptionRisk& b = fresh.FindOptionRisk(k);
            EXPECT_EQ(a.GetReplID(), b.GetReplID());
            EXPECT_EQ(a.GetCodeString(), code);
            EXPECT_EQ(a.GetCurve(), k);
            for (const auto& lists : {std::make_pair(&a.GetERiskList(), &b.GetERiskList()),
                                      std::make_pair(&a.GetESubRiskList(), &b.GetESubRiskList()),
                                      std::make_pair(&a.GetTPriceList(), &b.GetTPriceList()),
                                      std::make_pair(&a.GetSubTPriceList(), &b.GetSubTPriceList())})
            {
                // Count() bounds the record loop below, and GetCount() is compared separately.
                ASSERT_EQ(lists.first->Count(), lists.second->Count());
                EXPECT_EQ(lists.first->GetCount(), lists.second->GetCount());
                EXPECT_EQ(lists.first->GetOwnerID(), lists.second->GetOwnerID());
                for (size_t r = 0; r < lists.first->Count(); ++r)
                    EXPECT_EQ(0, std::memcmp(&lists.first->At(r).GetRecord(), &lists.second->At(r).GetRecord(),
                                             sizeof(SRiskStruct)));
            }
        }
        // This check needs at least three curves and five prices per curve.
        EXPECT_EQ(view.GetOptionRisk(2)->GetTPrice(4), fresh.GetOptionRisk(2)->GetTPrice(4));
    }
}

// The option risks of all curves are found together; a curve whose record is
// gone is computed and stored again under a new id while the others are
// read as stored, with the same values as before.
TEST_F(InstrumentView, AMissingCurveIsComputedAgainAndTheOthersAreReadAsStored)
{
    AddDefaultMarket();
    CInstrument first(F());
    first.Load("C1");
    const uint64_t curves = first.GetOptionRiskCount();
    ASSERT_GE(curves, 3u);
    std::vector<int64_t> ids;
    for (uint64_t k = 0; k < curves; ++k)
        ids.push_back(first.FindOptionRisk(k).GetReplID());

    COptionRisk gone(F());
    ASSERT_TRUE(gone.Load("C1", 1));
    // Only the row of curve 1 is removed; the rows of the other curves stay in the table.
    gone.Delete();

    CInstrument view(F());
    view.Load("C1");
    EXPECT_TRUE(view.ComputedOptionRisks());
    ASSERT_EQ(view.GetOptionRiskCount(), curves);
    for (uint64_t k = 0; k < curves; ++k)
    {
        COptionRisk& a = view.FindOptionRisk(k);
        COptionRisk& b = first.FindOptionRisk(k);
        EXPECT_EQ(a.GetCurve(), k);
        EXPECT_EQ(a.GetCodeString(), "C1");
        if (k == 1)
            EXPECT_GT(a.GetReplID(), ids.back());
        else
            EXPECT_EQ(a.GetReplID(), ids[k]);
        // The recomputed values equal the values first computed, so nothing in the result depends
        // on whether a curve came from the table or was computed again.
        ASSERT_EQ(a.GetERiskList().GetCount(), b.GetERiskList().GetCount());
        for (uint64_t i = 0; i < a.GetERiskList().GetCount(); ++i)
        {
            EXPECT_EQ(a.GetERisk(i), b.GetERisk(i)) << k << " " << i;
            EXPECT_EQ(a.GetTPrice(i), b.GetTPrice(i)) << k << " " << i;
        }
    }

    CInstrument again(F());
    again.Load("C1");
    // After the recomputation all curves are stored again, so a third load computes nothing and
    // sees the new id of curve 1.
    EXPECT_FALSE(again.ComputedOptionRisks());
    EXPECT_EQ(again.FindOptionRisk(1).GetReplID(), view.FindOptionRisk(1).GetReplID());
}
} // namespace drivers_test
