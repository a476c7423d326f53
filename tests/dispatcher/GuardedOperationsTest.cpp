// The guarded pattern of every holder operation: the failure value without
// a dispatcher (no error) and when the worker fails (its text and code, code
// 0 and other exceptions becoming 21), literal logging of the failure text,
// and the deletes the system does not provide.
#include <functional>
#include <stdexcept>

#include "DispatcherFixture.h"

namespace
{

using dispatcher_test::DispatcherTest;

// Compares the decimal's full-precision text (scale -1) with "0.00", the form the zero failure
// value of GetGoSum, GetClientGO and GetFirmGO takes, so any other value or scale counts as a
// result.
bool IsZero26_2(const Q9BCDII& value)
{
    return BCDToString(value, -1) == "0.00";
}

// One holder operation, called with harmless arguments; true when it gave
// its failure value (false, 0, a zero decimal, no box).
struct Operation
{
    // Printed with each failed expectation, and compared with "BeginTrans" by the closed-storage
    // test to pick the one step that needs a transaction opened first.
    const char* name;
    // Gets the holder and the test's folder; only ExportToCSV uses the folder, as the place to
    // write to.
    std::function<bool(CGoDispHolder&, const std::string& folder)> failed;
};

// Releases any box a call did return, so a call that succeeds leaks nothing, then reports whether
// there was none; the pointer is only compared after the release, never read through.
template <class Box>
bool NoBox(Box* box)
{
    if (box)
        CListHolder::Release(box);
    return box == nullptr;
}

// The lambdas capture nothing, so the records they pass are function-local statics, built once on
// the first call and shared by every list this returns.
std::vector<Operation> AllOperations()
{
    static SBaseContractStruct bc = dispatcher_test::BaseContractRecord("BC1");
    static SFuturesStruct fut = dispatcher_test::FuturesRecord("F1", "BC1");
    static SVirtFuturesStruct vf = dispatcher_test::VirtFuturesRecord("VF1", "F1");
    static SOptionStruct opt = dispatcher_test::OptionRecord("C1", "VF1");
    static SPartStruct firm = dispatcher_test::FirmRecord("FIRM");
    static SPositionStruct pos;
    static SOrderStruct order;
    // Run on every call, with the same values each time, so each list passes a position and an
    // order for client CL1 on F1; every other field stays zero from static initialisation.
    SetTextField(pos.Code, "CL1");
    SetTextField(pos.Instr, "F1");
    SetTextField(order.Client, "CL1");
    SetTextField(order.Instr, "F1");
    // Order number 5 gives UpdateOrder and DeleteOrder a key that a zeroed record would not have.
    order.OrdNum = 5;
    // Shared out-parameters for the getters; what they receive is never checked.
    static double value;
    static uint32_t flag;
    // BeginTrans comes before Commit and Rollback, so in the closed-storage test these two run
    // while the transaction opened just before BeginTrans is still in place.
    return {
        {"Clear", [](CGoDispHolder& h, const std::string&) { return !h.Clear("Part", 0, 0); }},
        {"InsertBaseContract", [](CGoDispHolder& h, const std::string&) { return !h.InsertBaseContract(&bc); }},
        {"UpdateBaseContract", [](CGoDispHolder& h, const std::string&) { return !h.UpdateBaseContract(&bc); }},
        {"InsertFutures", [](CGoDispHolder& h, const std::string&) { return !h.InsertFutures(&fut); }},
        {"UpdateFutures", [](CGoDispHolder& h, const std::string&) { return !h.UpdateFutures(&fut); }},
        {"InsertVirtFutures", [](CGoDispHolder& h, const std::string&) { return !h.InsertVirtFutures(&vf); }},
        {"UpdateVirtFutures", [](CGoDispHolder& h, const std::string&) { return !h.UpdateVirtFutures(&vf); }},
        {"InsertOption", [](CGoDispHolder& h, const std::string&) { return !h.InsertOption(&opt); }},
        {"UpdateOption", [](CGoDispHolder& h, const std::string&) { return !h.UpdateOption(&opt); }},
        {"DeleteOption", [](CGoDispHolder& h, const std::string&) { return !h.DeleteOption(&opt); }},
        {"DeleteBaseContract", [](CGoDispHolder& h, const std::string&) { return !h.DeleteBaseContract(&bc); }},
        {"DeleteFutures", [](CGoDispHolder& h, const std::string&) { return !h.DeleteFutures(&fut); }},
        {"DeleteVirtFutures", [](CGoDispHolder& h, const std::string&) { return !h.DeleteVirtFutures(&vf); }},
        {"DeletePart", [](CGoDispHolder& h, const std::string&) { return !h.DeletePart(&firm); }},
        {"DeletePosition", [](CGoDispHolder& h, const std::string&) { return !h.DeletePosition(&pos); }},
        {"InsertPart", [](CGoDispHolder& h, const std::string&) { return !h.InsertPart(&firm); }},
        {"UpdatePart", [](CGoDispHolder& h, const std::string&) { return !h.UpdatePart(&firm); }},
        {"SetFutDiscount", [](CGoDispHolder& h, const std::string&) { return !h.SetFutDiscount("CL1", 0); }},
        {"GetFutDiscount", [](CGoDispHolder& h, const std::string&) { return !h.GetFutDiscount("CL1", &flag); }},
        {"GetShortOptionMinimumCharge",
         [](CGoDispHolder& h, const std::string&) { return !h.GetShortOptionMinimumCharge("BC1", &value); }},
        {"InsertOrder", [](CGoDispHolder& h, const std::string&) { return !h.InsertOrder(&order); }},
        {"UpdateOrder", [](CGoDispHolder& h, const std::string&) { return !h.UpdateOrder(&order); }},
        {"DeleteOrder", [](CGoDispHolder& h, const std::string&) { return !h.DeleteOrder(&order); }},
        {"InsertPosition", [](CGoDispHolder& h, const std::string&) { return !h.InsertPosition(&pos); }},
        {"UpdatePosition", [](CGoDispHolder& h, const std::string&) { return !h.UpdatePosition(&pos); }},
        {"CalcGO", [](CGoDispHolder& h, const std::string&) { return !h.CalcGO("CL1", "F1"); }},
        {"CalcBC", [](CGoDispHolder& h, const std::string&) { return !h.CalcBC("BC1"); }},
        {"PreCalcBC", [](CGoDispHolder& h, const std::string&) { return !h.PreCalcBC("BC1"); }},
        {"PreCalcBCAll", [](CGoDispHolder& h, const std::string&) { return !h.PreCalcBCAll(); }},
        {"PreCalcBCAllLite", [](CGoDispHolder& h, const std::string&) { return !h.PreCalcBCAllLite(); }},
        {"FastCalcBCAll", [](CGoDispHolder& h, const std::string&) { return !h.FastCalcBCAll(); }},
        {"ClearPoints", [](CGoDispHolder& h, const std::string&) { return !h.ClearPoints("F1"); }},
        {"GetUSDRateRadius", [](CGoDispHolder& h, const std::string&) { return !h.GetUSDRateRadius(&value); }},
        {"GetEdgeCoeff", [](CGoDispHolder& h, const std::string&) { return !h.GetEdgeCoeff(&value); }},
        {"GetClientId", [](CGoDispHolder& h, const std::string&) { return h.GetClientId("CL1") == 0; }},
        {"GetGoSum", [](CGoDispHolder& h, const std::string&) { return IsZero26_2(h.GetGoSum("CL1")); }},
        {"GetRisks", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetRisks(1, 1)); }},
        {"GetRisksAll", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetRisksAll()); }},
        {"GetBaseContracts", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetBaseContracts()); }},
        {"GetFutures", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetFutures()); }},
        {"GetVirtFutures", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetVirtFutures()); }},
        {"GetOptions", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetOptions()); }},
        {"GetExtraRisksAll", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetExtraRisksAll()); }},
        {"GetPartsAll", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetPartsAll()); }},
        {"GetOrdersAll", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetOrdersAll()); }},
        {"GetPositionsAll", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetPositionsAll()); }},
        {"GetPointsAll", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetPointsAll()); }},
        {"GetPartGOsAll", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetPartGOsAll()); }},
        {"GetExtraRisks", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetExtraRisks("C1", 0)); }},
        {"GetParts", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetParts("FIRM")); }},
        {"GetPartsByFirmClient",
         [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetPartsByFirmClient("FIRM", "CL1")); }},
        {"GetPartGOs", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetPartGOs("FIRM", "CL1")); }},
        {"GetPositions",
         [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetPositions("FIRM", "CL1", "F1")); }},
        {"GetPoints", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetPoints("FIRM", "CL1", "F1")); }},
        {"GetOrders", [](CGoDispHolder& h, const std::string&) { return NoBox(h.GetOrders("F1", "FIRM", "CL1", 1)); }},
        {"ExportToCSV", [](CGoDispHolder& h, const std::string& folder) { return !h.ExportToCSV(folder.c_str()); }},
        {"BeginTrans", [](CGoDispHolder& h, const std::string&) { return !h.BeginTrans(); }},
        {"Commit", [](CGoDispHolder& h, const std::string&) { return !h.Commit(); }},
        {"Rollback", [](CGoDispHolder& h, const std::string&) { return !h.Rollback(); }},
    };
}

// Adds nothing; the holder, the folder, the captured log lines and Create come from
// DispatcherTest.
class GuardedOperationsTest : public DispatcherTest
{
};

// Without Create the holder has no dispatcher; each operation must give its failure value and also
// wipe an error left from before.
TEST_F(GuardedOperationsTest, WithoutADispatcherEveryOperationGivesItsFailureValueAndNoError)
{
    for (const Operation& op : AllOperations())
    {
        // Planted before each call so that an empty text and a zero code afterwards show this call
        // cleared them.
        holder.m_lastError = "left over";
        holder.m_lastErrorCode = 99;
        EXPECT_TRUE(op.failed(holder, dir.Path())) << op.name;
        EXPECT_EQ(holder.m_lastError, "") << op.name;
        EXPECT_EQ(holder.m_lastErrorCode, 0u) << op.name;
    }
    // The two forwards give zero and leave the last error alone.
    holder.m_lastError = "left over";
    // Checked apart from the list because they leave the last error as it was; the planted text
    // must survive both calls.
    EXPECT_TRUE(IsZero26_2(holder.GetClientGO()));
    EXPECT_TRUE(IsZero26_2(holder.GetFirmGO()));
    EXPECT_EQ(holder.m_lastError, "left over");
}

TEST_F(GuardedOperationsTest, OnClosedStorageEveryOperationFailsWithTheWorkersErrorLogged)
{
    // Builds the dispatcher from the fixture's default ini file, so the storage is connected
    // before its tables are closed.
    Create();
    // Tables are out of reach: every worker meets a storage failure. The
    // connections stay connected, so the transactions are set up to fail
    // on their own rules instead: one is open already on "tq4db".
    Access::Factory(Disp()).CloseAll();
    // Closing the extra scheme's tables too means operations on either scheme meet a storage
    // failure.
    Access::FactoryEx1(Disp()).CloseAll();
    for (const Operation& op : AllOperations())
    {
        // Opens a transaction straight on the "tq4db" connection so the holder's BeginTrans fails
        // by the connection's rules, not because tables are closed.
        if (std::string(op.name) == "BeginTrans")
            Connection().BeginTransaction();
        // Cleared per operation so the level-2 own-log lines read below belong to this call only.
        logged.clear();
        EXPECT_TRUE(op.failed(holder, dir.Path())) << op.name;
        EXPECT_NE(holder.m_lastError, "") << op.name;
        EXPECT_NE(holder.m_lastErrorCode, 0u) << op.name;
        const std::vector<std::string> errors = OwnLogTexts(2);
        // The holder's error text must appear among those lines unchanged.
        EXPECT_NE(std::find(errors.begin(), errors.end(), holder.m_lastError), errors.end()) << op.name;
    }
}

TEST_F(GuardedOperationsTest, TheDeletesTheSystemDoesNotProvideFailWithCode21)
{
    Create();
    const SBaseContractStruct bc = dispatcher_test::BaseContractRecord("BC1");
    const SFuturesStruct fut = dispatcher_test::FuturesRecord("F1", "BC1");
    const SVirtFuturesStruct vf = dispatcher_test::VirtFuturesRecord("VF1", "F1");
    const SPartStruct part = dispatcher_test::FirmRecord("FIRM");
    const SPositionStruct pos;
    // Each delete runs in a fresh lambda so the loop can check the error of every one separately.
    const std::function<bool()> deletes[] = {
        [&] { return holder.DeleteBaseContract(&bc); }, [&] { return holder.DeleteFutures(&fut); },
        [&] { return holder.DeleteVirtFutures(&vf); },  [&] { return holder.DeletePart(&part); },
        [&] { return holder.DeletePosition(&pos); },
    };
    // A real row gives DeleteBaseContract something to remove; the count checked after the loop
    // shows it survived all five refusals.
    StoreBaseContract(bc);
    for (const auto& del : deletes)
    {
        logged.clear();
        EXPECT_FALSE(del());
        EXPECT_EQ(holder.m_lastError, "Procedure is not implement.");
        // The exception carries code 0, which the holder turns into 21, while the logged code line
        // keeps the 0.
        EXPECT_EQ(holder.m_lastErrorCode, 21u);
        // The code line carries the exception's own code, 0.
        EXPECT_EQ(OwnLogTexts(2), (std::vector<std::string>{"Procedure is not implement.", "Error code: 0x0"}));
    }
    EXPECT_EQ(Rows(TBL_BASECONTRACT), 1u);
}

TEST_F(GuardedOperationsTest, FailureTextsAreLoggedLiterallyAndOtherExceptionsGetCode21)
{
    Create();
    // A code with printf directives: the driver's message carries it, and
    // the log must show it as it is.
    EXPECT_FALSE(holder.PreCalcBC("B%s%n%d"));
    EXPECT_EQ(holder.m_lastError, "Base contract [B%s%n%d] is absent.");
    // The absent-contract error carries code 0, so the holder reports 21 here as well.
    EXPECT_EQ(holder.m_lastErrorCode, 21u);
    std::vector<std::string> errors = OwnLogTexts(2);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], "Base contract [B%s%n%d] is absent.");
    EXPECT_EQ(errors.back(), "Error code: 0x0");

    // A std::exception that is not a CQ9Error: code 21 and no code line.
    logged.clear();
    // Guarded returns its first argument, 7, when the worker throws; a std::runtime_error has no
    // code, so only its text is logged, without a code line.
    EXPECT_EQ(holder.Guarded(7, [](COleGoDisp&) -> int { throw std::runtime_error("bad %s %n value"); }), 7);
    EXPECT_EQ(holder.m_lastError, "bad %s %n value");
    EXPECT_EQ(holder.m_lastErrorCode, 21u);
    EXPECT_EQ(OwnLogTexts(2), std::vector<std::string>{"bad %s %n value"});

    // A CQ9Error's own non-zero code is kept, and shown in the code line.
    logged.clear();
    // A CQ9Error with a non-zero code keeps that code as the holder's last code, and the code line
    // shows it in hexadecimal.
    EXPECT_FALSE(holder.Guarded(false, [](COleGoDisp&) -> bool { throw tq4base::CQ9Error("storage", 0x8006u); }));
    EXPECT_EQ(holder.m_lastErrorCode, 0x8006u);
    EXPECT_EQ(OwnLogTexts(2), (std::vector<std::string>{"storage", "Error code: 0x8006"}));

    // The next operation starts with a clear last error.
    EXPECT_TRUE(holder.BeginTrans());
    EXPECT_EQ(holder.m_lastError, "");
    EXPECT_EQ(holder.m_lastErrorCode, 0u);
}

// A null pointer, whether a record, an out-parameter or a code, is reported with code 2 while a
// dispatcher exists.
TEST_F(GuardedOperationsTest, NullArgumentsFailAsArgumentErrors)
{
    Create();
    double value = 0;
    EXPECT_FALSE(holder.InsertBaseContract(nullptr));
    EXPECT_EQ(holder.m_lastErrorCode, 2u);
    EXPECT_FALSE(holder.GetEdgeCoeff(nullptr));
    EXPECT_EQ(holder.m_lastErrorCode, 2u);
    EXPECT_FALSE(holder.PreCalcBC(nullptr));
    EXPECT_EQ(holder.m_lastErrorCode, 2u);
    // GetClientId has no boolean result; 0 is its failure value.
    EXPECT_EQ(holder.GetClientId(nullptr), 0);
    EXPECT_EQ(holder.m_lastErrorCode, 2u);
    EXPECT_FALSE(holder.GetShortOptionMinimumCharge(nullptr, &value));
    EXPECT_EQ(holder.m_lastErrorCode, 2u);
}

} // namespace
