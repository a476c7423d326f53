// Instrument record maintenance through the holder: defaults, numbering,
// the -1 resets down the tree, and the deletes that are not provided.
#include <cmath>
#include <functional>
#include <limits>

#include "BookFixture.h"

namespace
{

using namespace dispatcher_test;

class InstrumentsTest : public BookTest
{
protected:
    // Gives every option a computed base GO, stored straight into the table.
    void MarkOptionsComputed()
    {
        COptionList options;
        options.LoadAll(Factory());
        for (COption& o : options)
        {
            BCDAssign(o.GetRecord().BaseGOSell, Dec(5));
            BCDAssign(o.GetRecord().BaseGOBuy, Dec(6));
            o.Update(IDXOption_ID_U);
        }
    }
};

TEST_F(InstrumentsTest, InsertBaseContractDefaultsEdgeCoeffAndSetsHasOptions)
{
    Create();
    const struct
    {
        const char* code;
        double given;
        double stored;
    } cases[] = {{"B0", 0.0, 0.75}, {"B1", -3.0, 0.75}, {"B2", 1.5, 1.5}};
    for (const auto& c : cases)
    {
        SBaseContractStruct r = BaseContractRecord(c.code);
        r.EdgeCoeff = c.given;
        r.HasOptions = 0;
        AddBaseContract(r);
        EXPECT_EQ(+BaseContractRow(c.code).EdgeCoeff, c.stored) << c.code;
        EXPECT_EQ(BaseContractRow(c.code).HasOptions, 1) << c.code;
    }
    // A NaN is no value "0 or below": it is kept (and passes validation).
    SBaseContractStruct r = BaseContractRecord("BN");
    r.EdgeCoeff = std::numeric_limits<double>::quiet_NaN();
    AddBaseContract(r);
    EXPECT_TRUE(std::isnan(BaseContractRow("BN").EdgeCoeff));
}

TEST_F(InstrumentsTest, InsertBaseContractValidatesAndRefusesADuplicateCode)
{
    Create();
    SBaseContractStruct bad = BaseContractRecord("B1");
    bad.VolatNum = 1;
    EXPECT_FALSE(holder.InsertBaseContract(&bad));
    EXPECT_EQ(holder.m_lastError, "CBaseContract::Validate - VolatNum should be greather then 1 - ");
    EXPECT_EQ(holder.m_lastErrorCode, 2u);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 0u);

    AddBaseContract(BaseContractRecord("B1"));
    const SBaseContractStruct again = BaseContractRecord("B1");
    EXPECT_FALSE(holder.InsertBaseContract(&again));
    EXPECT_NE(holder.m_lastErrorCode, 0u);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);
}

TEST_F(InstrumentsTest, UpdateBaseContractKeepsTheStoredHasOptions)
{
    Create();
    SBaseContractStruct stored = BaseContractRecord("B1");
    stored.HasOptions = 0;
    const int64_t id = StoreBaseContract(stored);

    // Found by Code (replID 0) and by replID: HasOptions stays 0 both times.
    SBaseContractStruct r = BaseContractRecord("B1");
    r.HasOptions = 1;
    r.USDRateCurvatureRadius = 7;
    EXPECT_TRUE(holder.UpdateBaseContract(&r)) << holder.m_lastError;
    EXPECT_EQ(BaseContractRow("B1").HasOptions, 0);
    EXPECT_EQ(+BaseContractRow("B1").USDRateCurvatureRadius, 7);

    r.replID = id;
    r.USDRateCurvatureRadius = 8;
    EXPECT_TRUE(holder.UpdateBaseContract(&r)) << holder.m_lastError;
    EXPECT_EQ(BaseContractRow("B1").HasOptions, 0);
    EXPECT_EQ(+BaseContractRow("B1").USDRateCurvatureRadius, 8);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);
}

TEST_F(InstrumentsTest, UpdateBaseContractOfAnAbsentCodeInsertsItWithoutTheEdgeCoeffDefault)
{
    Create();
    SBaseContractStruct r = BaseContractRecord("B1");
    r.HasOptions = 0;
    EXPECT_TRUE(holder.UpdateBaseContract(&r)) << holder.m_lastError;
    EXPECT_EQ(BaseContractRow("B1").HasOptions, 1);

    SBaseContractStruct zero = BaseContractRecord("B2");
    zero.EdgeCoeff = 0;
    EXPECT_FALSE(holder.UpdateBaseContract(&zero));
    EXPECT_EQ(holder.m_lastError, "CBaseContract::Validate - EdgeCoeff should be positive - ");
    EXPECT_EQ(holder.m_lastErrorCode, 2u);
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);
}

TEST_F(InstrumentsTest, InsertFuturesSetsOpenPriceAndBaseGO)
{
    Create();
    AddBaseContract(BaseContractRecord("BC1"));
    SFuturesStruct r = FuturesRecord("F1", "BC1", 12345.5);
    BCDAssign(r.OpenPrice, Dec(1));
    BCDAssign(r.BaseGO, Dec(77));
    r.Isin = 40;
    AddFutures(r);
    const SFuturesStruct row = FuturesRow("F1");
    EXPECT_EQ(DecText(row.OpenPrice), "12345.50000");
    EXPECT_EQ(DecText(row.BaseGO), "-1.00");
    EXPECT_EQ(row.Isin, 1);
}

// A futures refused by its validation takes its number back with the rest
// of the failed call: the next instrument gets it.
TEST_F(InstrumentsTest, FuturesAndOptionsShareOneNumberingAndARefusedFuturesKeepsNone)
{
    Create();
    AddBaseContract(BaseContractRecord("BC1"));
    AddFutures(FuturesRecord("F1", "BC1"));
    AddVirtFutures(VirtFuturesRecord("VF1", "F1"));
    AddOption(OptionRecord("O1", "VF1"));
    AddFutures(FuturesRecord("F2", "BC1"));
    EXPECT_EQ(FuturesRow("F1").Isin, 1);
    EXPECT_EQ(OptionRow("O1").Isin, 2);
    EXPECT_EQ(FuturesRow("F2").Isin, 3);

    SFuturesStruct bad = FuturesRecord("F3", "BC1");
    bad.MinStep = 0;
    EXPECT_FALSE(holder.InsertFutures(&bad));
    EXPECT_EQ(holder.m_lastError, "CFutures::Validate - MinStep should be positive - ");
    EXPECT_EQ(holder.m_lastErrorCode, 2u);
    EXPECT_EQ(Rows(TBL_FUTURES), 2u);
    AddFutures(FuturesRecord("F4", "BC1"));
    EXPECT_EQ(FuturesRow("F4").Isin, 4);
}

// A futures without a price range (Limit 0 or below) is refused on insert
// and on update, as a MinStep of 0 is; the stored futures keeps its Limit.
TEST_F(InstrumentsTest, AFuturesLimitNotAboveZeroFailsValidation)
{
    CreateBook();
    for (const double limit : {0.0, -0.0, -5.0})
    {
        SCOPED_TRACE(limit);
        SFuturesStruct insert = FuturesRecord("F9", "BC1");
        insert.Limit = limit;
        EXPECT_FALSE(holder.InsertFutures(&insert));
        EXPECT_EQ(holder.m_lastError, "CFutures::Validate - Limit should be positive - ");
        EXPECT_EQ(holder.m_lastErrorCode, 2u);
        EXPECT_EQ(Rows(TBL_FUTURES), 1u);

        SFuturesStruct update = FuturesRecord("F1", "BC1");
        update.Limit = limit;
        EXPECT_FALSE(holder.UpdateFutures(&update));
        EXPECT_EQ(holder.m_lastError, "CFutures::Validate - Limit should be positive - ");
        EXPECT_EQ(holder.m_lastErrorCode, 2u);
        EXPECT_EQ(+FuturesRow("F1").Limit, 5.0);
    }
    SFuturesStruct small = FuturesRecord("F9", "BC1");
    small.Limit = 0.01;
    EXPECT_TRUE(holder.InsertFutures(&small)) << holder.m_lastError;
    EXPECT_EQ(+FuturesRow("F9").Limit, 0.01);
}

// A futures with which every calculation of it and of its options fails is
// refused on insert and on update: a CalcFutPrice of 0 (the edge prices
// divide by it), a Limit so large that the edge prices overflow or so small
// that an edge price is the price itself (an edge coefficient divides by
// their distance), a MinStepPrice / MinStep that overflows. The same record
// stored straight into the table fails the whole-market calculations.
TEST_F(InstrumentsTest, AFuturesThatNoCalculationCanTakeFailsValidation)
{
    const struct
    {
        const char* name;
        std::function<void(SFuturesStruct&)> spoil;
        const char* refusal;
        const char* calcFailure;
    } cases[] = {
        {"a price of 0", [](SFuturesStruct& r) { BCDAssign(r.CalcFutPrice, Dec(0)); },
         "CFutures::Validate - CalcFutPrice should be not zero - ", "Float: Divide by zero."},
        {"edge prices beyond the double", [](SFuturesStruct& r) { r.Limit = 1e300; },
         "CFutures::Validate - Limit is too large for CalcFutPrice - ", "Float: Overflow."},
        {"a limit against a price of 0.00001",
         [](SFuturesStruct& r) {
             BCDAssign(r.CalcFutPrice, Dec(0.00001));
             r.Limit = 1e100;
         },
         "CFutures::Validate - Limit is too large for CalcFutPrice - ", "Float: Overflow."},
        {"edge prices that are the price", [](SFuturesStruct& r) { r.Limit = 5e-15; },
         "CFutures::Validate - Limit is too small for CalcFutPrice - ", "Float: Divide by zero."},
        {"a step's money beyond the double",
         [](SFuturesStruct& r) {
             r.MinStepPrice = 1e300;
             r.MinStep = 1e-300;
         },
         "CFutures::Validate - MinStepPrice is too large for MinStep - ", "Float: Overflow."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CreateBook();
        SFuturesStruct insert = FuturesRecord("F9", "BC1");
        c.spoil(insert);
        EXPECT_FALSE(holder.InsertFutures(&insert));
        EXPECT_EQ(holder.m_lastError, c.refusal);
        EXPECT_EQ(holder.m_lastErrorCode, 2u);
        EXPECT_EQ(Rows(TBL_FUTURES), 1u);

        SFuturesStruct update = FuturesRecord("F1", "BC1");
        c.spoil(update);
        EXPECT_FALSE(holder.UpdateFutures(&update));
        EXPECT_EQ(holder.m_lastError, c.refusal);
        EXPECT_EQ(DecText(FuturesRow("F1").CalcFutPrice), "100.00000");
        EXPECT_EQ(+FuturesRow("F1").Limit, 5.0);
        EXPECT_EQ(+FuturesRow("F1").MinStepPrice, 1.0);
        ASSERT_TRUE(holder.PreCalcBCAll()) << holder.m_lastError;

        // Why: stored without the validation, no calculation takes it.
        StoreFutures(insert);
        AddPosition(PositionRecord("C01", "F9", 2));
        EXPECT_FALSE(holder.PreCalcBCAll());
        EXPECT_EQ(holder.m_lastError, c.calcFailure);
        EXPECT_FALSE(holder.FastCalcBCAll());
        EXPECT_EQ(holder.m_lastError, c.calcFailure);
        EXPECT_FALSE(holder.CalcGO("C01", "F9"));
        EXPECT_EQ(holder.m_lastError, c.calcFailure);
    }
}

// The validation works out the overflow it refuses with the floating-point
// traps held, under a guard too: the refusal is the rule's, and the guard's
// traps are armed again after it.
TEST_F(InstrumentsTest, AFuturesValidatedUnderArmedTrapsIsRefusedByItsRule)
{
    CFutures f(nullptr, FuturesRecord("F9", "BC1"));
    f.GetRecord().Limit = 1e300;
    std::string error;
    std::string trapped;
    {
        FloatExceptionGuard guard;
        try
        {
            f.Validate();
        }
        catch (const tq4base::CQ9Error& e)
        {
            error = e.what();
        }
        // Armed again: an overflow after it traps.
        try
        {
            volatile double huge = 1e300;
            volatile double product = huge * huge;
            (void)product;
        }
        catch (const tq4base::CQ9Error& e)
        {
            trapped = e.what();
        }
    }
    EXPECT_EQ(error, "CFutures::Validate - Limit is too large for CalcFutPrice - ");
    EXPECT_EQ(trapped, "Float: Overflow.");
}

TEST_F(InstrumentsTest, UpdateFuturesKeepsTheStoredIsin)
{
    CreateBook();
    SFuturesStruct r = FuturesRecord("F1", "BC1", 200);
    r.Isin = 99;
    BCDAssign(r.BaseGO, Dec(5));
    EXPECT_TRUE(holder.UpdateFutures(&r)) << holder.m_lastError;
    SFuturesStruct row = FuturesRow("F1");
    EXPECT_EQ(row.Isin, 1);
    EXPECT_EQ(DecText(row.BaseGO), "-1.00");
    EXPECT_EQ(DecText(row.CalcFutPrice), "200.00000");

    // Renamed through its replID, the futures keeps its number: positions
    // and orders are keyed by it.
    r = row;
    SetTextField(r.Code, "F1NEW");
    r.Isin = 0;
    EXPECT_TRUE(holder.UpdateFutures(&r)) << holder.m_lastError;
    EXPECT_EQ(FuturesRow("F1NEW").Isin, 1);
    EXPECT_EQ(Rows(TBL_FUTURES), 1u);
}

TEST_F(InstrumentsTest, UpdateFuturesNeverInserts)
{
    CreateBook();
    const SFuturesStruct r = FuturesRecord("F9", "BC1");
    EXPECT_FALSE(holder.UpdateFutures(&r));
    EXPECT_EQ(holder.m_lastErrorCode, tq4tbl::kTblNotFound);
    EXPECT_EQ(Rows(TBL_FUTURES), 1u);

    SFuturesStruct invalid = FuturesRow("F1");
    invalid.MinStepPrice = 0;
    EXPECT_FALSE(holder.UpdateFutures(&invalid));
    EXPECT_EQ(holder.m_lastErrorCode, 2u);
    EXPECT_EQ(+FuturesRow("F1").MinStepPrice, 1);
}

TEST_F(InstrumentsTest, ChangesResetTheBaseGOOfTheDependentOptions)
{
    // BC1: F1 -> VF1 -> O1, O2; F2 -> VF2 -> O3. BC2: F3 -> VF3 -> O4.
    Create();
    AddBaseContract(BaseContractRecord("BC1"));
    AddBaseContract(BaseContractRecord("BC2"));
    AddFutures(FuturesRecord("F1", "BC1"));
    AddFutures(FuturesRecord("F2", "BC1"));
    AddFutures(FuturesRecord("F3", "BC2"));
    AddVirtFutures(VirtFuturesRecord("VF1", "F1"));
    AddVirtFutures(VirtFuturesRecord("VF2", "F2"));
    AddVirtFutures(VirtFuturesRecord("VF3", "F3"));
    AddOption(OptionRecord("O1", "VF1"));
    AddOption(OptionRecord("O2", "VF1", 110));
    AddOption(OptionRecord("O3", "VF2"));
    AddOption(OptionRecord("O4", "VF3"));

    const auto reset = [&](const char* code) { return DecText(OptionRow(code).BaseGOSell) == "-1.00"; };
    const auto resetBuy = [&](const char* code) { return DecText(OptionRow(code).BaseGOBuy) == "-1.00"; };

    // A base contract: every option below it, its futures rows untouched,
    // its virtual futures written back.
    MarkOptionsComputed();
    const int64_t futuresRev = FuturesRow("F1").replRev;
    const int64_t vfRev = VirtFuturesRow("VF1").replRev;
    const SBaseContractStruct bc = BaseContractRecord("BC1");
    EXPECT_TRUE(holder.UpdateBaseContract(&bc)) << holder.m_lastError;
    for (const char* code : {"O1", "O2", "O3"})
    {
        EXPECT_TRUE(reset(code)) << code;
        EXPECT_TRUE(resetBuy(code)) << code;
    }
    EXPECT_FALSE(reset("O4"));
    EXPECT_EQ(+FuturesRow("F1").replRev, futuresRev);
    EXPECT_NE(+VirtFuturesRow("VF1").replRev, vfRev);

    // A futures: the options of its virtual futures only.
    MarkOptionsComputed();
    SFuturesStruct f2 = FuturesRow("F2");
    EXPECT_TRUE(holder.UpdateFutures(&f2)) << holder.m_lastError;
    EXPECT_TRUE(reset("O3"));
    EXPECT_FALSE(reset("O1"));

    // A virtual futures, inserted or updated: its own options.
    MarkOptionsComputed();
    SVirtFuturesStruct vf1 = VirtFuturesRow("VF1");
    EXPECT_TRUE(holder.UpdateVirtFutures(&vf1)) << holder.m_lastError;
    EXPECT_TRUE(reset("O1"));
    EXPECT_TRUE(reset("O2"));
    EXPECT_FALSE(reset("O3"));

    // A new futures finds the virtual futures already naming it.
    MarkOptionsComputed();
    AddVirtFutures(VirtFuturesRecord("VF5", "F5"));
    AddOption(OptionRecord("O5", "VF5"));
    MarkOptionsComputed();
    AddFutures(FuturesRecord("F5", "BC2"));
    EXPECT_TRUE(reset("O5"));
    EXPECT_FALSE(reset("O4"));
}

TEST_F(InstrumentsTest, UpdateVirtFuturesSkipsValidationThatInsertApplies)
{
    CreateBook();
    SVirtFuturesStruct r = VirtFuturesRecord("VF1", "F1");
    r.VolatRange = 0;
    EXPECT_TRUE(holder.UpdateVirtFutures(&r)) << holder.m_lastError;
    EXPECT_EQ(+VirtFuturesRow("VF1").VolatRange, 0);

    SVirtFuturesStruct fresh = VirtFuturesRecord("VF2", "F1");
    fresh.VolatRange = 0;
    EXPECT_FALSE(holder.InsertVirtFutures(&fresh));
    EXPECT_EQ(holder.m_lastError, "CVirtFutures::Validate - VolatRange should be positive - ");
    EXPECT_EQ(Rows(TBL_VIRTFUTURES), 1u);
}

TEST_F(InstrumentsTest, InsertOptionResetsBaseGOAndKeepsSynthBaseGO)
{
    CreateBook();
    SOptionStruct r = OptionRecord("O2", "VF1");
    BCDAssign(r.BaseGOSell, Dec(3));
    BCDAssign(r.BaseGOBuy, Dec(4));
    BCDAssign(r.SynthBaseGO, Dec(12.5));
    AddOption(r);
    const SOptionStruct row = OptionRow("O2");
    EXPECT_EQ(DecText(row.BaseGOSell), "-1.00");
    EXPECT_EQ(DecText(row.BaseGOBuy), "-1.00");
    EXPECT_EQ(DecText(row.SynthBaseGO), "12.50");
    EXPECT_EQ(row.Isin, 3);
}

TEST_F(InstrumentsTest, UpdateOptionLocatesByReplIDAndKeepsTheNumber)
{
    CreateBook();
    SOptionStruct r = OptionRow("O1");
    BCDAssign(r.Strike, Dec(120));
    r.Isin = 50;
    EXPECT_TRUE(holder.UpdateOption(&r)) << holder.m_lastError;
    EXPECT_EQ(OptionRow("O1").Isin, 2);
    EXPECT_EQ(DecText(OptionRow("O1").Strike), "120.00000");

    // Renamed: still its number.
    SetTextField(r.Code, "O1NEW");
    EXPECT_TRUE(holder.UpdateOption(&r)) << holder.m_lastError;
    EXPECT_EQ(OptionRow("O1NEW").Isin, 2);

    // replID 0 locates no row, whatever the code.
    SOptionStruct byCode = OptionRow("O1NEW");
    byCode.replID = 0;
    EXPECT_FALSE(holder.UpdateOption(&byCode));
    EXPECT_EQ(holder.m_lastErrorCode, tq4tbl::kTblNotFound);
}

TEST_F(InstrumentsTest, DeleteOptionByReplID)
{
    CreateBook();
    SOptionStruct r = OptionRecord("O1", "VF1");
    r.replID = 999;
    EXPECT_TRUE(holder.DeleteOption(&r)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_OPTION), 1u);
    r.replID = OptionRow("O1").replID;
    EXPECT_TRUE(holder.DeleteOption(&r)) << holder.m_lastError;
    EXPECT_EQ(Rows(TBL_OPTION), 0u);
}

TEST_F(InstrumentsTest, DeletesNotProvidedFailAndChangeNothing)
{
    CreateBook();
    const SBaseContractStruct bc = BaseContractRow("BC1");
    const SFuturesStruct f = FuturesRow("F1");
    const SVirtFuturesStruct vf = VirtFuturesRow("VF1");
    const SPartStruct part = PartRow("C01");
    const SPositionStruct position;
    const bool results[] = {holder.DeleteBaseContract(&bc), holder.DeleteFutures(&f), holder.DeleteVirtFutures(&vf),
                            holder.DeletePart(&part), holder.DeletePosition(&position)};
    for (const bool result : results)
        EXPECT_FALSE(result);
    ExpectOwnError("Procedure is not implement.");
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);
    EXPECT_EQ(Rows(TBL_FUTURES), 1u);
    EXPECT_EQ(Rows(TBL_VIRTFUTURES), 1u);
    EXPECT_EQ(Rows(TBL_PART), 3u);
}

} // namespace
