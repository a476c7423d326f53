/*
 * Checks the exception types: each constructor of CQ9Error and of its derived argument and reply
 * exceptions must set the numeric code, the text returned by both Message() and what(), and the
 * formatted flag. It also checks that printf-style constructors cut their text at 1023 characters
 * and that a plain CExcept is caught only as a std::exception. Argument exceptions must write one
 * log line at each construction while the log service answers with a cell of one.
 */
#include "base/Except.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <stdexcept>
#include <string>

#include "LogCapture.h"
#include "platform/q9sys/Q9Err.h"

using tq4base::CArgumentException;
using tq4base::CArgumentNullException;
using tq4base::CExcept;
using tq4base::CQ9Error;
using tq4base::CReplyException;

namespace
{
// The argument-exception rows expect messages built on this description of code 2, for example
// kCode2 + " - block".
const std::string kCode2 = Q9ErrGetDescrStr(2);
}

TEST(Except, CodesMessagesAndFormattedFlagOfEachConstructor)
{
    // One row per constructor: the exception as built, then the code, message and formatted flag
    // it must carry.
    struct Case
    {
        CQ9Error e;
        unsigned code;
        std::string message;
        bool formatted;
    } cases[] = {
        {CQ9Error("Commit failed", 32785), 32785, "Commit failed", false},
        {CQ9Error(std::string("Open ini file 'x' failed"), 0x4001), 0x4001, "Open ini file 'x' failed", false},
        {CQ9Error(2u), 2, kCode2, false},
        {CQ9Error(0xFFFFFFF0u), 0xFFFFFFF0u, "", false},
        {CQ9Error(0, "Instrument [%s] is absent.", "FUT1-6.24"), 0, "Instrument [FUT1-6.24] is absent.", true},
        {CQ9Error(0, "replID %I64d", int64_t(-5000000000LL)), 0, "replID -5000000000", true},
        {CQ9Error(std::runtime_error("boom")), 3, "boom", false},
        {CReplyException(), 2, "", false},
        {CReplyException("bad reply"), 2, "bad reply", false},
        {CArgumentException(), 2, kCode2, false},
        {CArgumentException(std::string("block")), 2, kCode2 + " - block", false},
        {CArgumentNullException(), 2, " - ", true},
        {CArgumentNullException(std::string("p")), 2, kCode2 + " - p", false},
    };
    for (const Case& c : cases)
    {
        // Several rows share a code, so the message tags the failure output to tell them apart.
        EXPECT_EQ(c.e.code, c.code) << c.message;
        EXPECT_EQ(c.e.Message(), c.message);
        EXPECT_STREQ(c.e.what(), c.message.c_str());
        EXPECT_EQ(c.e.formatted, c.formatted) << c.message;
    }
}

// A single const char* is taken as a format, unlike the std::string overload. The text becomes the
// message with " - " appended, no parameter is stored and formatted is set.
TEST(Except, ArgumentExceptionFromFormat)
{
    CArgumentException e("sec");
    EXPECT_EQ(e.code, 2u);
    EXPECT_EQ(e.Message(), "sec - ");
    EXPECT_TRUE(e.parameter.empty());
    EXPECT_TRUE(e.formatted);
    CArgumentException f("%s index is out of range", "CRisk::GetRisk");
    EXPECT_STREQ(f.what(), "CRisk::GetRisk index is out of range - ");
}

// formatted is set by hand after construction, so the copy must carry a value the constructor did
// not give it.
TEST(Except, CopyKeepsEveryField)
{
    CArgumentException a(std::string("param"));
    a.formatted = true;
    CArgumentException b(a);
    EXPECT_EQ(b.code, 2u);
    EXPECT_TRUE(b.formatted);
    EXPECT_EQ(b.Message(), a.Message());
    EXPECT_EQ(b.parameter, "param");
}

// With a 5000-character argument, the formatted text keeps its first 1023 characters. For the
// argument exception, " - " is added after the cut, giving 1026 characters.
TEST(Except, FormattedTextIsCutAt1023Characters)
{
    std::string big(5000, 'a');
    CQ9Error e(0, "%s", big.c_str());
    EXPECT_EQ(e.Message(), std::string(1023, 'a'));
    CArgumentException a("%s", big.c_str());
    EXPECT_EQ(a.Message(), std::string(1023, 'a') + " - ");
}

// A bare CExcept must pass the CQ9Error handler and reach the std::exception one, while an
// argument exception is caught as a CQ9Error.
TEST(Except, CatchRules)
{
    auto throwBare = [] { throw CExcept("bare"); };
    auto throwArg = [] { throw CArgumentException("month"); };
    bool caughtStd = false;
    try
    {
        throwBare();
    }
    catch (const CQ9Error&)
    {
        FAIL() << "a bare CExcept is not a CQ9Error";
    }
    catch (const std::exception& e)
    {
        caughtStd = true;
        EXPECT_STREQ(e.what(), "bare");
    }
    // Fails if the bare exception reached neither handler.
    EXPECT_TRUE(caughtStd);
    try
    {
        throwArg();
    }
    catch (const CQ9Error& e)
    {
        EXPECT_EQ(e.code, 2u);
        EXPECT_EQ(e.Message(), "month - ");
    }
}

TEST(Except, ThrowQ9ErrorFromStdCarriesCode3)
{
    try
    {
        tq4base::ThrowQ9ErrorFromStd(std::logic_error("why"));
    }
    catch (const CQ9Error& e)
    {
        EXPECT_EQ(e.code, 3u);
        EXPECT_EQ(e.Message(), "why");
    }
}

TEST(Except, ArgumentExceptionLogsEveryConstructionWhenEnabled)
{
    LogCapture log;
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ONE);
    // Two identical constructions must each write their own line: level 2, empty category, and the
    // formatted message as text.
    CArgumentException("%s out of range", "csec");
    CArgumentException("%s out of range", "csec");
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].level, 2u);
    EXPECT_EQ(log.lines[0].category, "");
    EXPECT_EQ(log.lines[0].text, "csec out of range - ");
}

TEST(Except, ArgumentExceptionSilentWithoutCellOrWithZeroCell)
{
    LogCapture log;
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_NULL);
    // Neither a null cell nor a zero cell lets the construction log anything.
    CArgumentException("day");
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ZERO);
    CArgumentException("day");
    EXPECT_TRUE(log.lines.empty());
    // The service is asked again at every construction.
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ONE);
    CArgumentException("day");
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"day - "});
}
