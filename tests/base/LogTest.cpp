#include "base/Log.h"

#include <gtest/gtest.h>

#include <fstream>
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
    EXPECT_EQ(log.lines[0].level, 0u);
}

TEST(Log, CellOfZeroSilencesTheStatementForGood)
{
    LogCapture log;
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ZERO);
    g_evaluated = 0;
    ZeroStatement();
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
    NullStatement();
    EXPECT_TRUE(log.lines.empty());
    NullStatement();
    NullStatement();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"null 2", "null 3"}));
    EXPECT_EQ(log.lines[0].level, 2u);
}

TEST(Log, SecondLevelZeroWriterHasItsOwnStatement)
{
    LogCapture log;
    Info2Statement();
    Info2Statement();
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"second writer x", "second writer x"}));
}

TEST(Log, ThresholdOfTheLogDecidesTheCell)
{
    LogCapture log(1);
    ThresholdStatement();
    ThresholdStatement();
    ErrorAboveThreshold();
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"above threshold"});
}

TEST(Log, StatementsBeforeTheLogIsOpenStayEnabled)
{
    tq4base::DestroyLogs();
    Q9LogTestReset();
    BeforeOpenStatement(); // the closed log has no cell: nothing written, word 1
    LogCapture log;
    BeforeOpenStatement();
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"before open"});
}

TEST(Log, SingletonsAreCreatedOnceAndClosed)
{
    tq4base::DestroyLogs();
    CQ9Log* a = GetLog();
    EXPECT_EQ(a, GetLog());
    EXPECT_EQ(a->Get(), nullptr);
    CQ9DefaultLog* d = GetDefaultLog();
    EXPECT_EQ(d, GetDefaultLog());
    EXPECT_NE(static_cast<CQ9Log*>(d), a);
    tq4base::DestroyLogs();
}

TEST(Log, OpenFailureThrowsAndKeepsTheHandleHeldBefore)
{
    TempFile good("level=0\n");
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
        EXPECT_EQ(e.Message(), "Open log file (file name '" + bad.path() + "', section'main') failed");
    }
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
    log.Flush();
    std::ifstream in(out.path());
    std::string l1, l2;
    std::getline(in, l1);
    std::getline(in, l2);
    // "YYYY-MM-DD hh:mm:ss.mmm <tid> <level> [<category>] <text>"
    EXPECT_TRUE(
        std::regex_match(l1, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \d+ 0 \[\] value 12345678901)")))
        << l1;
    EXPECT_NE(l2.find(" 2 [] failed"), std::string::npos) << l2;
}

TEST(Log, DefaultLogHoldsTheAllBitsHandle)
{
    TempFile iniFile("[log]\nlevel=0\n");
    CQ9Ini ini;
    ini.Open(iniFile.path());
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
        log.Info("through the holder");
    }
    // The holder closed the default log: nothing more is written.
    Q9LogInfoEx("OleGoDisp", "after close");
    Q9LogTestReset();
    EXPECT_EQ(got, (std::vector<std::string>{"OleGoDisp:Init GoDispatcher.", ":through the holder"}));
}

TEST(Log, DefaultLogOpenFailureCarriesThePlatformText)
{
    CQ9Ini closed;
    CQ9DefaultLog log;
    try
    {
        log.Open(closed, "log");
        FAIL() << "no exception";
    }
    catch (const CQ9Error& e)
    {
        EXPECT_EQ(e.code, static_cast<uint32_t>(Q9LOG_E_BAD_INI));
        EXPECT_STREQ(e.what(), Q9ErrGetDescrStr(Q9LOG_E_BAD_INI));
    }
    EXPECT_EQ(log.Get(), nullptr);
}
