/*
 * Checks CQ9Log and CQ9DefaultLog. This covers the enable cell each log macro statement looks up,
 * the log's level threshold, and the GetLog and GetDefaultLog singletons. It also covers Open
 * failures that throw a CQ9Error yet keep the earlier handle, dated lines in a file, and every
 * writer and check method with its level, category and code. Most tests run under LogCapture,
 * which records each written line, and steer the platform's cell lookup through
 * Q9LogTestSetCellAnswer.
 */
#include "base/Log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "LogCapture.h"
#include "base/Except.h"
#include "platform/q9sys/Q9Err.h"

using tq4base::CQ9DefaultLog;
using tq4base::CQ9Error;
using tq4base::CQ9Ini;
using tq4base::CQ9Log;
using tq4base::GetDefaultLog;
using tq4base::GetLog;

namespace
{

// Each helper is one log statement with its own enable word; every test
// uses its own statements, so the words of one test never reach another.
int g_evaluated = 0;
// Counts how often a statement's arguments are evaluated, so a test can see that a silenced
// statement skips them.
int Arg()
{
    return ++g_evaluated;
}

void EnabledStatement()
{
    TQ4_LOG_INFO("enabled %d", Arg());
}
void ZeroStatement()
{
    TQ4_LOG_WARNING("zero %d", Arg());
}
void NullStatement()
{
    TQ4_LOG_ERROR("null %d", Arg());
}
void Info2Statement()
{
    TQ4_LOG_INFO_2("second writer %s", "x");
}
void ThresholdStatement()
{
    TQ4_LOG_INFO("below threshold");
}
void ErrorAboveThreshold()
{
    TQ4_LOG_ERROR("above threshold");
}
void BeforeOpenStatement()
{
    TQ4_LOG_INFO("before open");
}

} // namespace

TEST(Log, CellOfOneWritesAtFirstExecutionAndEveryLaterOne)
{
    LogCapture log;
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ONE);
    g_evaluated = 0;
    EnabledStatement();
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ZERO); // never asked again
    EnabledStatement();
    EnabledStatement();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"enabled 1", "enabled 2", "enabled 3"}));
    // TQ4_LOG_INFO writes at level 0.
    EXPECT_EQ(log.lines[0].level, 0u);
}

TEST(Log, CellOfZeroSilencesTheStatementForGood)
{
    LogCapture log;
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ZERO);
    g_evaluated = 0;
    ZeroStatement();
    // The new answer has no effect: the zero learned at the first execution keeps the statement
    // silent.
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ONE);
    ZeroStatement();
    ZeroStatement();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(g_evaluated, 1); // later executions evaluate nothing
}

TEST(Log, NoCellWritesNothingFirstThenEveryTime)
{
    LogCapture log;
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_NULL);
    g_evaluated = 0;
    // With no cell the first execution writes nothing, but the statement stays enabled and later
    // executions write.
    NullStatement();
    EXPECT_TRUE(log.lines.empty());
    NullStatement();
    NullStatement();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"null 2", "null 3"}));
    // TQ4_LOG_ERROR writes at level 2.
    EXPECT_EQ(log.lines[0].level, 2u);
}

TEST(Log, SecondLevelZeroWriterHasItsOwnStatement)
{
    LogCapture log;
    Info2Statement();
    // Each call of the _2 variant is written, with its format argument applied.
    Info2Statement();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"second writer x", "second writer x"}));
}

TEST(Log, ThresholdOfTheLogDecidesTheCell)
{
    // A threshold of 1 silences the level-0 info statement, while the level-2 error passes.
    LogCapture log(1);
    ThresholdStatement();
    ThresholdStatement();
    ErrorAboveThreshold();
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"above threshold"});
}

TEST(Log, StatementsBeforeTheLogIsOpenStayEnabled)
{
    // Starts with closed logs so the statement's first execution finds no open log.
    tq4base::DestroyLogs();
    Q9LogTestReset();
    BeforeOpenStatement(); // the closed log has no cell: nothing written, word 1
    LogCapture log;
    BeforeOpenStatement();
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"before open"});
}

TEST(Log, SingletonsAreCreatedOnceAndClosed)
{
    // Destroying first makes GetLog create a fresh, unopened log whose handle is null.
    tq4base::DestroyLogs();
    CQ9Log* a = GetLog();
    EXPECT_EQ(a, GetLog());
    EXPECT_EQ(a->Get(), nullptr);
    CQ9DefaultLog* d = GetDefaultLog();
    EXPECT_EQ(d, GetDefaultLog());
    // The default log is a separate object from the main log.
    EXPECT_NE(static_cast<CQ9Log*>(d), a);
    // Destroyed again so later tests get fresh singletons.
    tq4base::DestroyLogs();
}

TEST(Log, OpenFailureThrowsAndKeepsTheHandleHeldBefore)
{
    TempFile good("level=0\n");
    // Points the section at a file in a directory that does not exist, so opening it fails with
    // ENOENT.
    TempFile bad("[main]\nfile=/nonexistent-dir/x/y.log\n");
    CQ9Ini goodIni, badIni;
    goodIni.Open(good.path());
    badIni.Open(bad.path());
    CQ9Log log;
    log.Open(goodIni, ""); // no file: status 0x5000 counts as success
    Q9LogImpl* held = log.Get();
    ASSERT_NE(held, nullptr);
    try
    {
        log.Open(badIni, "main");
        FAIL() << "no exception";
    }
    catch (const CQ9Error& e)
    {
        EXPECT_EQ(e.code, static_cast<uint32_t>(Q9LOG_E_OPEN));
        // The file the section names and why follow.
        EXPECT_EQ(e.Message(), "Open log file (file name '" + bad.path() +
                                   "', section'main') failed: /nonexistent-dir/x/y.log (" + std::strerror(ENOENT) +
                                   ")");
    }
    // The failed reopen leaves the handle from the first open in place.
    EXPECT_EQ(log.Get(), held);
}

TEST(Log, WritesDatedLinesToTheFileOfTheIniSection)
{
    TempFile out("", ".log");
    TempFile iniFile("[mainlog]\nfile=" + out.path() + "\nappend=0\nflush=1\n");
    CQ9Ini ini;
    ini.Open(iniFile.path());
    CQ9Log log;
    log.Open(ini, "mainlog");
    log.Info("value %I64d", int64_t(12345678901LL));
    log.Error("failed");
    // Lines are read back only after Flush.
    log.Flush();
    std::ifstream in(out.path());
    std::string l1, l2;
    std::getline(in, l1);
    std::getline(in, l2);
    // "YYYY-MM-DD hh:mm:ss.mmm <tid> <level> [<category>] <text>"
    EXPECT_TRUE(
        std::regex_match(l1, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \d+ 0 \[\] value 12345678901)")))
        << l1;
    // The error line carries level 2 and an empty bracketed category.
    EXPECT_NE(l2.find(" 2 [] failed"), std::string::npos) << l2;
}

TEST(Log, DefaultLogHoldsTheAllBitsHandle)
{
    TempFile iniFile("[log]\nlevel=0\n");
    CQ9Ini ini;
    ini.Open(iniFile.path());
    // Clears earlier test state, then installs a sink that keeps only lines sent to the default
    // handle, as "category:text".
    Q9LogTestReset();
    std::vector<std::string> got;
    Q9LogTestSetSink(
        [](void* ctx, Q9LogImpl* h, uint32_t, const char* cat, const char* text) {
            if (h == Q9LOG_DEFAULT_HANDLE)
                static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(cat) + ":" + text);
        },
        &got);
    {
        CQ9DefaultLog log;
        log.Open(ini, "log");
        EXPECT_EQ(log.Get(), Q9LOG_DEFAULT_HANDLE);
        log.Open(ini, "log"); // reopening keeps the default log open
        EXPECT_EQ(log.Get(), Q9LOG_DEFAULT_HANDLE);
        TQ4_DEFAULT_LOG_INFO_EX("OleGoDisp", "Init GoDispatcher.");
        // Writing through the holder uses an empty category, recorded as ":through the holder".
        log.Info("through the holder");
    }
    // The holder closed the default log: nothing more is written.
    Q9LogInfoEx("OleGoDisp", "after close");
    // The sink is removed before got is compared; the line written after close must be absent.
    Q9LogTestReset();
    EXPECT_EQ(got, (std::vector<std::string>{"OleGoDisp:Init GoDispatcher.", ":through the holder"}));
}

TEST(Log, DefaultLogOpenFailureCarriesThePlatformText)
{
    CQ9Ini closed;
    CQ9DefaultLog log;
    try
    {
        // A never-opened ini makes the default log refuse with Q9LOG_E_BAD_INI, whose platform
        // description is the message.
        log.Open(closed, "log");
        FAIL() << "no exception";
    }
    catch (const CQ9Error& e)
    {
        EXPECT_EQ(e.code, static_cast<uint32_t>(Q9LOG_E_BAD_INI));
        EXPECT_STREQ(e.what(), Q9ErrGetDescrStr(Q9LOG_E_BAD_INI));
    }
    // The failed open leaves the holder without a handle.
    EXPECT_EQ(log.Get(), nullptr);

    // A file that cannot be opened: the platform's text, the file and why.
    TempFile bad("[log]\nfile=/nonexistent-dir/x/default.log\n");
    CQ9Ini badIni;
    badIni.Open(bad.path());
    try
    {
        log.Open(badIni, "log");
        FAIL() << "no exception";
    }
    catch (const CQ9Error& e)
    {
        EXPECT_EQ(e.code, static_cast<uint32_t>(Q9LOG_E_OPEN));
        // The message joins the platform text, the file path, and in brackets the strerror text
        // for ENOENT.
        EXPECT_EQ(e.Message(), std::string(Q9ErrGetDescrStr(Q9LOG_E_OPEN)) + ": /nonexistent-dir/x/default.log (" +
                                   std::strerror(ENOENT) + ")");
    }
    EXPECT_EQ(log.Get(), nullptr);
}

namespace
{

// A va_list writer or check called through a variadic front.
void ErrorVFront(CQ9Log* log, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Hands the collected arguments to the va_list writer; va_end runs only after it returns.
    log->ErrorV(format, ap);
    va_end(ap);
}
uint32_t CheckErrorVFront(CQ9Log* log, bool category, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // true selects CheckErrorV0, false CheckErrorV.
    uint32_t r = category ? log->CheckErrorV0(format, ap) : log->CheckErrorV(format, ap);
    va_end(ap);
    return r;
}

std::string Line(const LoggedLine& l)
{
    // Joins level, category and text as "level|category|text" so each row needs one comparison.
    return std::to_string(l.level) + "|" + l.category + "|" + l.text;
}

} // namespace

TEST(Log, FurtherWritersCarryLevelCategoryAndCode)
{
    LogCapture log;
    CQ9Log* g = GetLog();
    // Each row calls one writer and gives the single line it must produce. The code variants
    // append " (code N)" in decimal, so 0x8006 shows as 32774.
    struct Case
    {
        std::function<void()> write;
        std::string line;
    } cases[] = {
        {[&] { EXPECT_EQ(g->Write(1, "Cat", "w %d", 1), 0u); }, "1|Cat|w 1"},
        {[&] { ErrorVFront(g, "v %s", "x"); }, "2||v x"},
        {[&] { g->Level3("l3 %d", 3); }, "3||l3 3"},
        {[&] { g->InfoEx("A", "i"); }, "0|A|i"},
        {[&] { g->WarningEx("B", "w"); }, "1|B|w"},
        {[&] { g->ErrorEx("C", "e"); }, "2|C|e"},
        {[&] { g->Level3Ex("D", "x"); }, "3|D|x"},
        {[&] { g->ErrorCode(14, "div %s", "0"); }, "2||div 0 (code 14)"},
        {[&] { g->Level3Code(0x8006, "nf"); }, "3||nf (code 32774)"},
        {[&] { g->ErrorCodeEx(2, "E", "arg"); }, "2|E|arg (code 2)"},
        {[&] { g->Level3CodeEx(3, "F", "int"); }, "3|F|int (code 3)"},
    };
    for (const Case& c : cases)
    {
        // Cleared per row so each row's line is checked alone.
        log.lines.clear();
        c.write();
        ASSERT_EQ(log.lines.size(), 1u) << c.line;
        EXPECT_EQ(Line(log.lines[0]), c.line);
    }
    g->Flush();
    CQ9Log closed;
    // A never-opened log returns Q9LOG_E_BAD_HANDLE from Write instead of throwing, while Flush
    // throws.
    EXPECT_EQ(closed.Write(0, "", "lost"), static_cast<uint32_t>(Q9LOG_E_BAD_HANDLE));
    EXPECT_THROW(closed.Flush(), CQ9Error);
}

TEST(Log, FurtherChecksFollowTheCellRule)
{
    LogCapture log;
    CQ9Log* g = GetLog();
    struct Case
    {
        // A check answers 1 when its statement is enabled, whether written or lacking a cell, and
        // 0 when its cell is zero.
        std::function<uint32_t()> check;
        std::string line;
    } cases[] = {
        {[&] { return g->Check(1, "K", "c %d", 1); }, "1|K|c 1"},
        {[&] { return g->CheckInfoEx("K", "i"); }, "0|K|i"},
        {[&] { return g->CheckWarningEx("K", "w"); }, "1|K|w"},
        {[&] { return g->CheckErrorEx("K", "e"); }, "2|K|e"},
        {[&] { return CheckErrorVFront(g, false, "v %d", 2); }, "2||v 2"},
        {[&] { return g->CheckErrorCode(7, "c"); }, "2||c (code 7)"},
        {[&] { return g->CheckErrorCodeEx(7, "K", "c"); }, "2|K|c (code 7)"},
        {[&] { return g->Check0(3, "K", "z"); }, "3|K|z"},
        {[&] { return g->CheckInfo0("i0"); }, "0||i0"},
        {[&] { return g->CheckWarning0("w0"); }, "1||w0"},
        {[&] { return g->CheckError0("e0"); }, "2||e0"},
        {[&] { return g->CheckInfoEx0("K", "i0"); }, "0|K|i0"},
        {[&] { return g->CheckWarningEx0("K", "w0"); }, "1|K|w0"},
        {[&] { return g->CheckErrorEx0("K", "e0"); }, "2|K|e0"},
        {[&] { return CheckErrorVFront(g, true, "v0 %d", 3); }, "2||v0 3"},
        {[&] { return g->CheckErrorCode0(9, "c0"); }, "2||c0 (code 9)"},
        {[&] { return g->CheckErrorCodeEx0(9, "K", "c0"); }, "2|K|c0 (code 9)"},
    };
    for (const Case& c : cases)
    {
        // A cell of 1: the line is written and the answer is 1.
        Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ONE);
        log.lines.clear();
        EXPECT_EQ(c.check(), 1u) << c.line;
        ASSERT_EQ(log.lines.size(), 1u) << c.line;
        EXPECT_EQ(Line(log.lines[0]), c.line);
        // A cell of 0: nothing, answer 0.
        Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ZERO);
        EXPECT_EQ(c.check(), 0u) << c.line;
        // No cell: nothing, answer 1.
        Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_NULL);
        EXPECT_EQ(c.check(), 1u) << c.line;
        // Neither the zero-cell call nor the no-cell call added a line.
        EXPECT_EQ(log.lines.size(), 1u) << c.line;
    }
}

TEST(Log, ACategoryCellSwitchesEveryStatementOfTheCategory)
{
    LogCapture log;
    CQ9Log* g = GetLog();
    // Looks up the cell shared by level 1 of category Pricing, which the methods ending in 0
    // consult.
    uint32_t* cell = trcheckEx_Q9LogCustExv_0(g->Get(), 1, "Pricing");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, 1u); // level 1 passes the log's threshold 0
    *cell = 0;
    // With that category cell at zero, every level-1 Pricing check that uses it answers 0 and
    // writes nothing, whatever its text.
    EXPECT_EQ(g->CheckWarningEx0("Pricing", "strike %d", 1), 0u);
    EXPECT_EQ(g->Check0(1, "Pricing", "any other text"), 0u);
    // The statements' own cells are apart from the category's.
    EXPECT_EQ(g->CheckWarningEx("Pricing", "strike %d", 2), 1u);
    // Another category has its own cell, still at one.
    EXPECT_EQ(g->CheckWarningEx0("Other", "strike %d", 3), 1u);
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"strike 2", "strike 3"}));
    // The lookup returns the same cell each time, so the zero written through the pointer stays in
    // force.
    EXPECT_EQ(trcheckEx_Q9LogCustExv_0(g->Get(), 1, "Pricing"), cell);
}
