// Base-contract pre-calculation on the small market: the stored reference
// margins and extra risks, and the texts of the consistency checks.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DriversMarket.h"
#include "calc/BaseGOCalculator.h"
#include "calc/Instrument.h"
#include "tests/base/LogCapture.h"

namespace drivers_test
{
namespace
{

class PreCalc : public DriversMarket
{
protected:
    double BaseGO(const std::string& code)
    {
        CFutures fut(F());
        EXPECT_TRUE(fut.FindByCode(code));
        return BCDToDouble(fut.GetRecord().BaseGO);
    }
    COption Option(const std::string& code)
    {
        COption opt(F());
        EXPECT_TRUE(opt.FindByCode(code));
        return opt;
    }
    // The worst stored value of one sold option contract over the curves and
    // points: the largest theoretical price plus extra risk.
    double WorstShortPoint(const std::string& code, unsigned curves, unsigned points)
    {
        double worst = 0;
        for (unsigned k = 0; k < curves; ++k)
        {
            COptionRisk risk(F());
            EXPECT_TRUE(risk.Load(code, uint8_t(k)));
            for (unsigned i = 0; i < points; ++i)
                worst = std::max(worst, risk.GetTPrice(i) + risk.GetERisk(i));
        }
        return worst;
    }
    // What the message of a failed check is, or "" when it passes.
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
};

TEST_F(PreCalc, StoresBaseGOAndOptionValues)
{
    AddDefaultMarket();
    CPreCalc::PreCalcBCAll(F());

    // One bought futures contract at 100 loses the bounded two limits (10)
    // at the lowest point; the edge sums give no more.
    EXPECT_DOUBLE_EQ(BaseGO("F1"), 10.0);
    EXPECT_DOUBLE_EQ(BaseGO("F2"), 10.0);

    // Every option and curve stored with its arrays.
    EXPECT_EQ(OptionRiskRows(), 6u);
    for (const char* code : {"C1", "P1"})
        for (uint8_t k = 0; k < 3; ++k)
        {
            COptionRisk risk(F());
            ASSERT_TRUE(risk.Load(code, k)) << code << int(k);
            EXPECT_EQ(risk.GetCount(), 5);
            EXPECT_EQ(risk.GetSubPointsCount(), 6);
            EXPECT_GT(risk.GetHiOverTPrice() + risk.GetLoOverTPrice(), 0.0);
        }

    for (const char* code : {"C1", "P1"})
    {
        COption opt = Option(code);
        // A bought premium-paid option loses no more than it paid: no GO.
        EXPECT_EQ(BCDToDouble(opt.GetRecord().BaseGOBuy), 0.0) << code;
        // A sold one is charged at least its worst value at a point.
        double sell = BCDToDouble(opt.GetRecord().BaseGOSell);
        EXPECT_GE(sell + 0.005, WorstShortPoint(code, 3, 5)) << code;
        // The synthetic position is neither the futures alone nor the
        // option alone.
        double synth = BCDToDouble(opt.GetRecord().SynthBaseGO);
        EXPECT_NE(synth, 10.0) << code;
        EXPECT_NE(synth, sell) << code;
    }
    EXPECT_EQ(OrphanRiskRows(), 0u);
}

TEST_F(PreCalc, SynthBaseGOIsTheSoldOptionWithItsFutures)
{
    AddDefaultMarket();
    CPreCalc::PreCalcBCAll(F());

    // The same sums through the calculator: one sold option contract, then
    // one futures contract bought for a call and sold for a put.
    CPreCalc::BaseGOCalculator& calc = CPreCalc::GetBaseGOCalculator();
    for (const char* code : {"C1", "P1"})
    {
        CInstrument option(F());
        option.Load(code);
        CInstrument futures(F());
        futures.Load("F1");
        CPosition none(F());
        CPosition sold(F());
        sold.SetQuantity(-1);
        BCDAssign(sold.GetWAPriceDecimal(), Dec(4));
        CPosition fut(F());
        fut.SetQuantity(option.GetOptType() == 1 ? -1 : 1);
        BCDAssign(fut.GetWAPriceDecimal(), Dec(100));
        calc.Rebuild();
        calc.CalcGO(&option, &sold, &none);
        double together = calc.CalcGO(&futures, &fut, &none);
        calc.Rebuild();
        double alone = calc.CalcGO(&futures, &fut, &none);

        double stored = BCDToDouble(Option(code).GetRecord().SynthBaseGO);
        EXPECT_NEAR(stored, together, 0.005) << code;
        EXPECT_GT(std::fabs(stored - alone), 0.01) << code;
    }
}

TEST_F(PreCalc, SynthBaseGOMatchesARecalculatedClient)
{
    // A client with one sold call and one bought futures contract, no
    // orders, recalculated on the stored rows, carries the same GO as the
    // synthetic reference margin of the call.
    AddDefaultMarket();
    CPart client(F());
    ASSERT_TRUE(client.FindByID(cl1));
    client.SetNoFutDiscount(1);
    client.Update(IDXPart_ID_U);
    AddPosition("CL1", cl1, firm, "F1", 1, 100);
    AddPosition("CL1", cl1, firm, "C1", -1, 4);

    CPreCalc::PreCalcBCAll(F());
    CPreCalc::CalcBC(F(), "BC1");

    double synth = BCDToDouble(Option("C1").GetRecord().SynthBaseGO);
    EXPECT_NEAR(StoredGO(cl1, "F1"), synth, 0.005);
}

TEST_F(PreCalc, RerunUpdatesInPlace)
{
    AddDefaultMarket();
    CPreCalc::PreCalcBCAll(F());
    const size_t riskRows = RiskRows();
    const double sell = BCDToDouble(Option("P1").GetRecord().BaseGOSell);
    CPreCalc::PreCalcBCAll(F());
    EXPECT_EQ(OptionRiskRows(), 6u);
    EXPECT_EQ(RiskRows(), riskRows);
    EXPECT_EQ(BCDToDouble(Option("P1").GetRecord().BaseGOSell), sell);
}

TEST_F(PreCalc, FirstRunComputesEveryCurveTwice)
{
    // The option-set check loads every option view, which computes the
    // missing curves; the pre-calculation then recomputes every curve. An
    // enabled options report therefore holds each point twice.
    AddDefaultMarket();
    CPreCalc::SetOptionRiskReportFile(::testing::TempDir() + "precalc_twice.xml");
    CPreCalc::PreCalcBCAll(F());
    const CReportOptionsXML::SVolatility& curve = GetOptionRiskReport().GetOptions().at("C1").volatilities.at(1);
    ASSERT_EQ(curve.OptPriceArray.Points.size(), 10u);
    EXPECT_EQ(curve.OptPriceArray.Points[0].Num, 1);
    EXPECT_EQ(curve.OptPriceArray.Points[5].Num, 1);
    EXPECT_EQ(curve.OptPriceArray.Points[0].Value, curve.OptPriceArray.Points[5].Value);
}

TEST_F(PreCalc, LiteChecksAndWritesBackWithoutCalculating)
{
    AddDefaultMarket();
    CPreCalc::PreCalcBCAllLite(F());
    EXPECT_EQ(BaseGO("F1"), 0.0);
    EXPECT_EQ(BCDToDouble(Option("C1").GetRecord().BaseGOSell), 0.0);
    // The option-set check's views have stored the extra risks all the same.
    EXPECT_EQ(OptionRiskRows(), 6u);

    // Lite on its own touches nothing, even for an unknown code.
    CPreCalc::PreCalcBC(F(), "NO SUCH BASE CONTRACT", true);
}

TEST_F(PreCalc, UnknownBaseContractNamedAsGiven)
{
    AddDefaultMarket();
    LogCapture log;
    const std::string code(30, 'Z');
    EXPECT_EQ(Failure([&] { CPreCalc::PreCalcBC(F(), code, false); }), "Base contract [" + code + "] is absent.");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, 2u);
}

TEST_F(PreCalc, LongMessagesAreCutNotOverrun)
{
    // A code of any length is shown cut to 64 characters with a mark, in
    // the error and in its log line (the texts are formatted into 1024
    // bytes, which it can no longer fill).
    AddDefaultMarket();
    LogCapture log;
    const std::string code(3000, 'Q');
    const std::string text = Failure([&] { CPreCalc::PreCalcBC(F(), code, false); });
    EXPECT_EQ(text, "Base contract [" + std::string(64, 'Q') + "...] is absent.");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, text);
}

TEST_F(PreCalc, PartialChains)
{
    // A base contract without futures writes nothing; a futures without
    // virtual futures gets only its BaseGO.
    AddBC({"EMPTY", ""});
    AddBC({"LONE", ""});
    AddFutures({"FL", 1, "LONE"});
    CPreCalc::PreCalcBC(F(), "EMPTY", false);
    EXPECT_EQ(BaseGO("FL"), 0.0);
    CPreCalc::PreCalcBC(F(), "LONE", false);
    EXPECT_EQ(BaseGO("FL"), 10.0);
    EXPECT_EQ(OptionRiskRows(), 0u);
}

TEST_F(PreCalc, NoCurvesStillComputesTheMargins)
{
    AddBC({"B0", "", 0});
    AddFutures({"F0", 1, "B0"});
    AddVF({"V0", "F0"});
    AddOption({"O0", 2, "V0"});
    COption opt = Option("O0");
    BCDAssign(opt.GetRecord().BaseGOSell, Dec(99));
    BCDAssign(opt.GetRecord().SynthBaseGO, Dec(99));
    opt.Update(IDXOption_ID_U);

    CPreCalc::PreCalcBC(F(), "B0", false);
    EXPECT_EQ(OptionRiskRows(), 0u);
    opt = Option("O0");
    // Without curves the option has no value to lose; the synthetic margin
    // is that of the futures contract.
    EXPECT_EQ(BCDToDouble(opt.GetRecord().BaseGOSell), 0.0);
    EXPECT_EQ(BCDToDouble(opt.GetRecord().SynthBaseGO), 10.0);
}

TEST_F(PreCalc, OptionSetChecks)
{
    AddDefaultMarket();
    EXPECT_EQ(Failure([&] { CPreCalc::CheckOptionSets(F()); }), "");

    // A virtual futures without options under a base contract with options
    // passes inside an MCS group...
    AddBC({"BCG", "MCS2"});
    AddFutures({"FG", 31, "BCG"});
    AddVF({"VFG", "FG"});
    EXPECT_EQ(Failure([&] { CPreCalc::CheckOptionSets(F()); }), "");

    // ... and stops the check outside one.
    AddBC({"BCY", ""});
    AddFutures({"FY", 32, "BCY"});
    AddVF({"VFY", "FY"});
    {
        LogCapture log;
        EXPECT_EQ(Failure([&] { CPreCalc::CheckOptionSets(F()); }),
                  "BC BCY must have at least one option but it doesn't");
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, 2u);
    }
    AddOption({"OY", 33, "VFY"});
    EXPECT_EQ(Failure([&] { CPreCalc::CheckOptionSets(F()); }), "");

    // An option under a base contract without options.
    AddBC({"BCX", "", 3, 5, 3, 0});
    AddFutures({"FX", 34, "BCX"});
    AddVF({"VFX", "FX"});
    AddOption({"OX", 35, "VFX"});
    EXPECT_EQ(Failure([&] { CPreCalc::CheckOptionSets(F()); }),
              "There is no options can be set up for BC BCX but it has OX");
    EXPECT_EQ(Failure([&] { CPreCalc::PreCalcBCAll(F()); }),
              "There is no options can be set up for BC BCX but it has OX");
    // The check stopped the whole pre-calculation before any margin.
    EXPECT_EQ(BaseGO("F1"), 0.0);
}

TEST_F(PreCalc, MCSGroupChecks)
{
    AddDefaultMarket();
    EXPECT_EQ(Failure([&] { CPreCalc::CheckMCSGroups(F()); }), "");

    // Base contracts without an MCS code are never compared.
    AddBC({"SOLO", "", 3, 9, 3, 0});
    EXPECT_EQ(Failure([&] { CPreCalc::CheckMCSGroups(F()); }), "");

    // A PointsNum mismatch is reported before a HasOptions mismatch.
    AddBC({"BC3", "MCS1", 3, 7, 3, 0});
    EXPECT_EQ(Failure([&] { CPreCalc::CheckMCSGroups(F()); }),
              "Num points not match with Code1:BC3; PointsNum1:7; Code2:MCS1; PointsNum2:5");

    TearDown();
    SetUp();
    AddDefaultMarket();
    AddBC({"BC4", "MCS1", 3, 5, 3, 0});
    LogCapture log;
    EXPECT_EQ(Failure([&] { CPreCalc::CheckMCSGroups(F()); }),
              "'HasOptions' not match with Code1:BC4; HasOptions1:0; Code2:MCS1; HasOptions2:1");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, 2u);
}

TEST_F(PreCalc, UncalledCodeChecks)
{
    AddDefaultMarket();
    EXPECT_EQ(Failure([&] { CPreCalc::CheckInstrumentCodes(F()); }), "");
    EXPECT_EQ(Failure([&] { CPreCalc::CheckParticipantCodes(F()); }), "");
    AddVF({"BC2", "F1"});
    EXPECT_EQ(Failure([&] { CPreCalc::CheckInstrumentCodes(F()); }), "Instrument code not unique BC2");
}

} // namespace
} // namespace drivers_test
