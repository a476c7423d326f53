// The floating-point guard: traps of division by zero and overflow become
// tq4base::CQ9Error, every other exception stays masked, any other SIGFPE
// (and a trap outside a guarded call) goes to the handler that was there
// before, the trap mask after a guarded call is the one before it, and the
// handler installed by the first guarded call stays.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cfenv>
#include <limits>
#include <stdexcept>
#include <utility>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "DispatcherFixture.h"
#include "dispatcher/FpGuard.h"

namespace
{

using dispatcher_test::DispatcherTest;

struct Handler
{
    void* function;
    int flags;
};

Handler CurrentHandler()
{
    struct sigaction act = {};
    sigaction(SIGFPE, nullptr, &act);
    return {(act.sa_flags & SA_SIGINFO) ? reinterpret_cast<void*>(act.sa_sigaction)
                                        : reinterpret_cast<void*>(act.sa_handler),
            act.sa_flags};
}

// The C library marks every handler it installs with SA_RESTORER; that bit
// says nothing about the handler.
bool operator==(const Handler& a, const Handler& b)
{
    const int restorer = 0x04000000;
    return a.function == b.function && (a.flags & ~restorer) == (b.flags & ~restorer);
}

// The traps enabled in the unit the guard arms: on x86-64 the SSE unit,
// which does every double operation (fegetexcept reads the x87 unit there).
int ArmedTraps()
{
#if defined(__x86_64__)
    return static_cast<int>(~(_mm_getcsr() >> 7) & FE_ALL_EXCEPT);
#else
    return fegetexcept();
#endif
}

// Code inside a guarded call that unmasks a trap of the armed unit itself.
void EnableInArmedUnit(int traps)
{
#if defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() & ~(static_cast<unsigned>(traps) << 7));
#else
    feenableexcept(traps);
#endif
}

// The trap masks of the thread, as fegetexcept gives them and as the
// armed unit has them: a guarded call must leave both as it found them.
std::pair<int, int> TrapMasks()
{
    return {fegetexcept(), ArmedTraps()};
}
const std::pair<int, int> kNoTraps = {0, 0};

// The handler every guarded call leaves in force once the first one has
// installed it.
Handler Translator()
{
    return {reinterpret_cast<void*>(FloatSETranslator), SA_SIGINFO | SA_NODEFER};
}

struct sigaction SigInfoAction(void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction act = {};
    act.sa_sigaction = handler;
    act.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&act.sa_mask);
    return act;
}

// A process that dies of a signal on purpose leaves no core file.
void NoCoreFile()
{
    const struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// The text of the CQ9Error that `work` throws ("" when it throws none),
// with the code it carries.
template <class Work>
std::string ErrorOf(Work work, uint32_t* code = nullptr)
{
    try
    {
        work();
    }
    catch (const tq4base::CQ9Error& e)
    {
        if (code)
            *code = e.code;
        return e.what();
    }
    return "";
}

volatile double g_zero = 0.0;
volatile double g_one = 1.0;
volatile double g_huge = 1e308;
volatile double g_tiny = 1e-308;
volatile double g_sink = 0.0;

// A handler that was installed before any guard: integer divisions must
// reach it. It leaves by an exception, as a handler of the host might.
struct IntegerDivision : std::runtime_error
{
    explicit IntegerDivision(int c) : std::runtime_error("integer division"), code(c) {}
    int code;
};
void PreviousHandler(int, siginfo_t* info, void*)
{
    throw IntegerDivision(info ? info->si_code : 0);
}

volatile int g_intOne = 1;
volatile int g_intZero = 0;

// A real integer division by zero (not the sanitizer's check of it).
__attribute__((no_sanitize_undefined, noinline)) int DivideOneByZero()
{
    return g_intOne / g_intZero;
}

// A handler that was installed before any guard and ends the process with
// a status of its own, so that a death test can tell it was reached.
void ExitingHandler(int, siginfo_t* info, void*)
{
    _exit(info && info->si_code == FPE_FLTDIV ? 7 : 8);
}

// A host handler installed after the translator, chaining to it as the
// guard's header asks: it takes integer divisions and passes the rest on.
struct sigaction g_chained;
void ChainingHostHandler(int signal, siginfo_t* info, void* context)
{
    if (info && info->si_code == FPE_INTDIV)
        throw IntegerDivision(info->si_code);
    g_chained.sa_sigaction(signal, info, context);
}

TEST(FloatExceptionGuard, DivisionByZeroAndOverflowBecomeErrorsWithCode0)
{
    const std::pair<int, int> maskBefore = TrapMasks();
    uint32_t code = 99;
    EXPECT_EQ(ErrorOf(
                  [] {
                      FloatExceptionGuard guard;
                      g_sink = g_one / g_zero;
                  },
                  &code),
              "Float: Divide by zero.");
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ErrorOf([] {
                  FloatExceptionGuard guard;
                  g_sink = g_huge * g_huge;
              }),
              "Float: Overflow.");
    EXPECT_EQ(TrapMasks(), maskBefore);
    // The first guarded call installed the handler; it stays.
    EXPECT_TRUE(CurrentHandler() == Translator());
    // Outside the guard the same operations give infinities silently.
    g_sink = g_one / g_zero;
    EXPECT_EQ(g_sink, std::numeric_limits<double>::infinity());
    feclearexcept(FE_ALL_EXCEPT);
}

// Arming and disarming are inlined into the guarded code: operations on
// values that sit in registers, with no memory access beside them, run
// armed all the same (they may throw, so they stay inside the guard's
// stretch), and the caller's unit is as it was after them.
TEST(FloatExceptionGuard, OperationsOnValuesInRegistersRunArmed)
{
    const std::pair<int, int> maskBefore = TrapMasks();
    const double one = g_one;
    const double zero = g_zero;
    const double huge = g_huge;
    double result = 0;
    EXPECT_EQ(ErrorOf([&result, one, zero] {
                  FloatExceptionGuard guard;
                  result = one / zero;
              }),
              "Float: Divide by zero.");
    EXPECT_EQ(ErrorOf([&result, huge] {
                  FloatExceptionGuard guard;
                  result = huge * huge;
              }),
              "Float: Overflow.");
    EXPECT_EQ(result, 0.0);
    EXPECT_EQ(TrapMasks(), maskBefore);
    EXPECT_EQ(fetestexcept(FE_DIVBYZERO | FE_OVERFLOW), 0);
    // The same without the guard: infinities, silently.
    result = one / zero;
    EXPECT_EQ(result, std::numeric_limits<double>::infinity());
    feclearexcept(FE_ALL_EXCEPT);
}

// The caller's rounding and its flags, stale ones of the guard's traps
// included, are as they were after a guarded call; inside it the rounding is
// the caller's and the traps' stale flags are cleared, so they cannot trap.
TEST(FloatExceptionGuard, TheCallersRoundingAndFlagsAreAsTheyWere)
{
    feclearexcept(FE_ALL_EXCEPT);
    ASSERT_EQ(fesetround(FE_UPWARD), 0);
    feraiseexcept(FE_INVALID | FE_DIVBYZERO);
    const int flagsBefore = fetestexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__)
    const unsigned mxcsrBefore = _mm_getcsr();
#endif
    int roundInside = -1, flagsInside = -1;
    EXPECT_EQ(ErrorOf([&] {
                  FloatExceptionGuard guard;
                  roundInside = fegetround();
                  flagsInside = fetestexcept(FE_DIVBYZERO | FE_OVERFLOW);
                  g_sink = g_tiny * g_tiny; // underflow and inexact, masked
              }),
              "");
    EXPECT_EQ(roundInside, FE_UPWARD);
    EXPECT_EQ(flagsInside, 0);
    EXPECT_EQ(fegetround(), FE_UPWARD);
    EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), flagsBefore);
#if defined(__x86_64__)
    EXPECT_EQ(_mm_getcsr(), mxcsrBefore);
#endif
    fesetround(FE_TONEAREST);
    feclearexcept(FE_ALL_EXCEPT);
}

TEST(FloatExceptionGuard, OtherExceptionsStayMaskedAndUnderflowTrapsOnlyWhenUnmaskedInside)
{
    EXPECT_EQ(ErrorOf([] {
                  FloatExceptionGuard guard;
                  g_sink = g_tiny * g_tiny; // underflow and inexact
                  g_sink = g_zero / g_zero; // invalid
              }),
              "");
    EXPECT_EQ(ErrorOf([] {
                  FloatExceptionGuard guard;
                  EnableInArmedUnit(FE_UNDERFLOW);
                  g_sink = g_tiny * g_tiny;
              }),
              "Float: Underflow.");
    EXPECT_EQ(TrapMasks(), kNoTraps);
    feclearexcept(FE_ALL_EXCEPT);
}

TEST(FloatExceptionGuard, AfterATrapTheRestOfTheGuardedCallRunsMasked)
{
    FloatExceptionGuard guard;
    EXPECT_EQ(ErrorOf([] { g_sink = g_one / g_zero; }), "Float: Divide by zero.");
    EXPECT_EQ(TrapMasks(), kNoTraps);
    EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
    g_sink = g_one / g_zero;
    EXPECT_EQ(g_sink, std::numeric_limits<double>::infinity());
}

TEST(FloatExceptionGuard, NestedGuardsRestoreTheOuterStateAndTheOriginalOne)
{
    feenableexcept(FE_INVALID);
    {
        FloatExceptionGuard outer;
        EXPECT_EQ(ArmedTraps(), FloatExceptionGuard::kTraps);
        const Handler guarded = CurrentHandler();
        EXPECT_EQ(guarded.function, reinterpret_cast<void*>(FloatSETranslator));
        EXPECT_EQ(guarded.flags & (SA_SIGINFO | SA_NODEFER), SA_SIGINFO | SA_NODEFER);
        EXPECT_EQ(ErrorOf([] {
                      FloatExceptionGuard inner;
                      g_sink = g_one / g_zero;
                  }),
                  "Float: Divide by zero.");
        // The inner guard put back the outer guard's mask and left it armed.
        EXPECT_EQ(ArmedTraps(), FloatExceptionGuard::kTraps);
        EXPECT_TRUE(CurrentHandler() == guarded);
        EXPECT_EQ(ErrorOf([] { g_sink = g_huge * g_huge; }), "Float: Overflow.");
    }
    EXPECT_EQ(TrapMasks(), std::make_pair(FE_INVALID, FE_INVALID));
    EXPECT_TRUE(CurrentHandler() == Translator());
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
}

// The handler that was there before the first guarded call must be in
// force when the translator is installed, so these cases run in a process
// of their own (a re-executed test program, where no guard has run yet).
TEST(FloatExceptionGuard, AnIntegerDivisionGoesToThePreviousHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction mine = SigInfoAction(PreviousHandler);
            sigaction(SIGFPE, &mine, nullptr);
            int code = 0;
            try
            {
                FloatExceptionGuard guard;
                g_sink = DivideOneByZero();
            }
            catch (const IntegerDivision& e)
            {
                code = e.code;
            }
            const bool maskBack = TrapMasks() == kNoTraps;
            const bool translatorStays = CurrentHandler() == Translator();
            // A floating-point trap still becomes the error.
            const bool floatTraps = ErrorOf([] {
                                        FloatExceptionGuard guard;
                                        g_sink = g_one / g_zero;
                                    }) == "Float: Divide by zero.";
            _exit(code == FPE_INTDIV && maskBack && translatorStays && floatTraps ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FloatExceptionGuard, ATrapOutsideAGuardedCallEndsTheProcessWithoutAPreviousHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            NoCoreFile();
            signal(SIGFPE, SIG_DFL);
            const bool guarded = ErrorOf([] {
                                     FloatExceptionGuard guard;
                                     g_sink = g_one / g_zero;
                                 }) == "Float: Divide by zero.";
            if (!guarded || !(CurrentHandler() == Translator()))
                _exit(1);
            // The host's own trap, outside any guarded call.
            feenableexcept(FE_DIVBYZERO);
            g_sink = g_one / g_zero;
            _exit(2);
        },
        ::testing::KilledBySignal(SIGFPE), "");
}

TEST(FloatExceptionGuard, ATrapOutsideAGuardedCallGoesToThePreviousHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct sigaction mine = SigInfoAction(ExitingHandler);
            sigaction(SIGFPE, &mine, nullptr);
            const bool guarded = ErrorOf([] {
                                     FloatExceptionGuard guard;
                                     g_sink = g_one / g_zero;
                                 }) == "Float: Divide by zero.";
            if (!guarded || !(CurrentHandler() == Translator()))
                _exit(1);
            feenableexcept(FE_DIVBYZERO);
            g_sink = g_one / g_zero;
            _exit(2);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(FloatExceptionGuard, AHostHandlerInstalledLaterChainsToTheTranslator)
{
    FloatExceptionGuard::InstallTranslator();
    struct sigaction host = SigInfoAction(ChainingHostHandler);
    ASSERT_EQ(sigaction(SIGFPE, &host, &g_chained), 0);
    ASSERT_EQ(reinterpret_cast<void*>(g_chained.sa_sigaction), reinterpret_cast<void*>(FloatSETranslator));
    EXPECT_EQ(ErrorOf([] {
                  FloatExceptionGuard guard;
                  g_sink = g_huge * g_huge;
              }),
              "Float: Overflow.");
    int code = 0;
    try
    {
        FloatExceptionGuard guard;
        g_sink = DivideOneByZero();
    }
    catch (const IntegerDivision& e)
    {
        code = e.code;
    }
    EXPECT_EQ(code, FPE_INTDIV);
    EXPECT_EQ(TrapMasks(), kNoTraps);
    sigaction(SIGFPE, &g_chained, nullptr);
    feclearexcept(FE_ALL_EXCEPT);
}

// ---- Through the holder ------------------------------------------------------

class FloatGuardThroughHolder : public DispatcherTest
{
protected:
    // A base contract whose futures has MinStep 0: the instrument view
    // divides MinStepPrice by it when it prepares the step price.
    void StoreMarketWithZeroMinStep()
    {
        SBaseContractStruct bc = dispatcher_test::BaseContractRecord("BC1");
        bc.HasOptions = 0;
        StoreBaseContract(bc);
        SFuturesStruct f = dispatcher_test::FuturesRecord("F1", "BC1");
        f.MinStep = 0;
        f.Isin = 1;
        StoreFutures(f);
    }
};

TEST_F(FloatGuardThroughHolder, ADivisionByZeroInsideACalculationFailsItWithCode21)
{
    Create();
    StoreMarketWithZeroMinStep();
    feenableexcept(FE_INVALID);
    const std::pair<int, int> maskBefore = TrapMasks();

    EXPECT_FALSE(holder.PreCalcBC("BC1"));
    EXPECT_EQ(holder.m_lastError, "Float: Divide by zero.");
    EXPECT_EQ(holder.m_lastErrorCode, 21u);

    EXPECT_EQ(TrapMasks(), maskBefore);
    EXPECT_TRUE(CurrentHandler() == Translator());
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);

    const std::vector<std::string> errors = OwnLogTexts(2);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[errors.size() - 2], "Float: Divide by zero.");
    EXPECT_EQ(errors.back(), "Error code: 0x0");

    // Unguarded, the same division gives an infinity that only fails later,
    // as a value that is not a decimal: the guard stopped it at the division.
    std::string unguarded;
    try
    {
        Disp().PreCalcBC("BC1");
    }
    catch (const std::exception& e)
    {
        unguarded = e.what();
    }
    EXPECT_NE(unguarded, "Float: Divide by zero.");
    feclearexcept(FE_ALL_EXCEPT);
}

// The client calculation loads the instrument view before it writes
// anything, and preparing the view divides MinStepPrice by MinStep: with a
// MinStep of 0 that is a real floating-point division by zero inside CalcGO.
// (A CalcFutPrice of 0 would not do: the futures checks it and throws the
// same text itself, without a division.) The trap must end the call with the
// error, before any row is touched or anything is counted, and leave the caller's
// trap mask and SIGFPE handler as they were.
TEST_F(FloatGuardThroughHolder, ADivisionByZeroInsideCalcGOFailsItBeforeAnythingIsWritten)
{
    Create();
    StoreMarketWithZeroMinStep();
    SPartStruct client = dispatcher_test::ClientRecord("CL1", "FIRM");
    client.FirmID = StorePart(dispatcher_test::FirmRecord("FIRM"));
    SPositionStruct position;
    SetTextField(position.Instr, "F1");
    position.ClientID = StorePart(client);
    position.FirmID = client.FirmID;
    position.Quantity = 2;
    CPosition(Factory(), position).Insert();
    feenableexcept(FE_INVALID);
    const std::pair<int, int> maskBefore = TrapMasks();

    EXPECT_FALSE(holder.CalcGO("CL1", "F1"));
    EXPECT_EQ(holder.m_lastError, "Float: Divide by zero.");
    EXPECT_EQ(holder.m_lastErrorCode, 21u);
    EXPECT_EQ(TrapMasks(), maskBefore);
    EXPECT_TRUE(CurrentHandler() == Translator());
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);

    EXPECT_EQ(Rows(TBL_PARTRISK), 0u);
    EXPECT_EQ(Rows(TBL_PARTGO), 0u);
    // Nothing is recorded as counted: the next calculation still counts the
    // position whole.
    EXPECT_EQ(Access::CountedPosition(Disp(), position.ClientID, "F1"), nullptr);
    EXPECT_EQ(BCDToString(holder.GetClientGO(), -1), "0.00");
}

TEST_F(FloatGuardThroughHolder, OperationsWithoutTheGuardKeepTheCallersMask)
{
    Create();
    // ClearPoints runs without the guard: a division by zero inside such an
    // operation is not trapped.
    EXPECT_EQ(holder.Guarded(false,
                             [](COleGoDisp&) {
                                 g_sink = g_one / g_zero;
                                 return true;
                             }),
              true);
    EXPECT_EQ(holder.GuardedFloat(false,
                                  [](COleGoDisp&) {
                                      g_sink = g_zero / g_zero; // invalid stays masked
                                      g_sink = g_tiny * g_tiny; // underflow stays masked
                                      return true;
                                  }),
              true);
    EXPECT_EQ(holder.m_lastErrorCode, 0u);
    EXPECT_FALSE(holder.GuardedFloat(false, [](COleGoDisp&) {
        g_sink = g_huge * g_huge;
        return true;
    }));
    EXPECT_EQ(holder.m_lastError, "Float: Overflow.");
    EXPECT_EQ(holder.m_lastErrorCode, 21u);
    feclearexcept(FE_ALL_EXCEPT);
}

} // namespace
