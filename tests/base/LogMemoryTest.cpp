// The log when memory runs out: nothing it does throws; a statement whose
// enable cell cannot be looked up writes nothing and asks again at its next
// execution; a line that cannot be formatted is skipped and the next one
// written.
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "base/Log.h"
#include "tests/support/FailingAllocator.h"

namespace
{

// Each helper is one log statement with its own enable word.
void LookedUpStatement(int n)
{
    TQ4_LOG_INFO("a statement whose cell is looked up with no memory, execution %d", n);
}
void FormattedStatement(const char* text)
{
    TQ4_LOG_WARNING("a statement formatted with no memory: %s", text);
}
void DefaultLogStatement(int n)
{
    TQ4_DEFAULT_LOG_INFO_EX("MEMORY", "a default-log statement looked up with no memory, execution %d", n);
}

TEST(LogMemory, AStatementWhoseCellCannotBeLookedUpIsSkippedThenAskedAgain)
{
    LogCapture capture;
    {
        q9test::FailingAllocation failing(q9test::kEveryAllocation);
        LookedUpStatement(1);
        EXPECT_TRUE(failing.Reached());
    }
    LookedUpStatement(2);
    LookedUpStatement(3);
    EXPECT_EQ(capture.Texts(),
              (std::vector<std::string>{"a statement whose cell is looked up with no memory, execution 2",
                                        "a statement whose cell is looked up with no memory, execution 3"}));
}

TEST(LogMemory, ALineThatCannotBeFormattedIsSkippedAndTheNextWritten)
{
    LogCapture capture;
    const std::string longText(600, 'x');
    FormattedStatement("first");
    {
        q9test::FailingAllocation failing(q9test::kEveryAllocation);
        FormattedStatement(longText.c_str());
        FormattedStatement("short, yet its line is longer than a string holds in place");
        EXPECT_TRUE(failing.Reached());
    }
    FormattedStatement(longText.c_str());
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"a statement formatted with no memory: first",
                                                         "a statement formatted with no memory: " + longText}));
}

// Every allocation of the first execution fails in turn: it writes its
// line whole or nothing, and the next execution writes it.
TEST(LogMemory, EachAllocationOfAFirstExecutionFailingInTurn)
{
    const std::string tail(40, 'y');
    for (uint64_t n = 1;; ++n)
    {
        ASSERT_LT(n, 1000u);
        LogCapture capture;
        bool reached = false;
        {
            q9test::FailingAllocation failing(n);
            tq4base::GetLog()->Info("a line made with allocation %d failing: %s", static_cast<int>(n), tail.c_str());
            reached = failing.Reached();
        }
        const std::string line =
            "a line made with allocation " + std::to_string(n) + " failing: " + std::string(40, 'y');
        if (!reached)
        {
            EXPECT_EQ(capture.Texts(), std::vector<std::string>{line});
            break;
        }
        EXPECT_TRUE(capture.Texts().empty() || capture.Texts() == std::vector<std::string>{line}) << n;
    }
}

TEST(LogMemory, ADefaultLogStatementIsAskedAgainToo)
{
    LogCapture capture;
    TempFile ini("level=0\n");
    tq4base::CQ9Ini opened;
    opened.Open(ini.path());
    tq4base::GetDefaultLog()->Open(opened, "");
    {
        q9test::FailingAllocation failing(q9test::kEveryAllocation);
        DefaultLogStatement(1);
    }
    DefaultLogStatement(2);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].text, "a default-log statement looked up with no memory, execution 2");
    EXPECT_EQ(capture.lines[0].category, "MEMORY");
}

} // namespace
