/*
 * Exercises the log API through its C calls: each test writes an ini into a temp file, opens a log
 * from it and writes through the variadic helper. It then compares the log file's lines after
 * Bodies strips their date, time and thread id. The fixture keeps every ini handle it opened and
 * closes them in its destructor, which gtest runs after TearDown has reset the log and ini test
 * state. Besides the written text, the tests pin the status codes of open, write and close on
 * good, missing and bogus handles. They also pin the per-call-site cells that the trcheckEx_
 * functions hand out.
 */
#include "platform/q9sys/Q9Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Ini.h"
#include "tests/support/TempFile.h"

namespace
{

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Packs the arguments into a va_list for Q9LogCustExv, so tests call the log like printf and get
// its status back.
uint32_t Write(Q9LogImpl* h, uint32_t level, const char* cat, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    uint32_t st = Q9LogCustExv(h, level, cat, fmt, ap);
    va_end(ap);
    return st;
}

// Lines of a file without their date, time and thread id.
std::vector<std::string> Bodies(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        // The prefix fills indices 0 to 23, so the search starts at the thread id and the first
        // space found ends it; "0 [] x" is what stays of a logged level-0 line. A line with no
        // space from there on is kept whole.
        size_t p = line.find(' ', 24); // after "YYYY-MM-DD hh:mm:ss.mmm "
        out.push_back(p == std::string::npos ? line : line.substr(p + 1));
    }
    return out;
}

class Q9LogTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Q9LogTestReset();
        Q9IniTestReset();
    }
    void* OpenIni(const TempFile& f)
    {
        void* h = nullptr;
        // A failed open does not stop the test: the handle is still stored, and the destructor
        // closes whatever was stored.
        EXPECT_EQ(Q9IniCustOpen(&h, f.path().c_str()), 0u);
        inis_.push_back(h);
        return h;
    }
    ~Q9LogTest() override
    {
        for (void* h : inis_)
            Q9IniCustClose(h);
    }

private:
    std::vector<void*> inis_;
};

} // namespace

TEST_F(Q9LogTest, WritesLevelsAboveTheThresholdWithCategory)
{
    TempFile out("old line\n", ".log");
    // level=1 is the threshold: the level-0 line below is dropped while levels 1 and 2 are
    // written, and append=0 replaces "old line".
    TempFile ini("[main]\nfile=" + out.path() + "\nlevel=1\nappend=0\n");
    Q9LogImpl* h = nullptr;
    ASSERT_EQ(Q9LogCustOpenEx(&h, "main", OpenIni(ini)), 0u);
    EXPECT_EQ(Write(h, 0, "", "progress %d", 1), 0u);
    // 1 << 40 is 1099511627776, the digits the expected body shows for %I64d.
    EXPECT_EQ(Write(h, 1, "PRICE", "warning %I64d", int64_t(1) << 40), 0u);
    EXPECT_EQ(Write(h, 2, "", "error %s", "x"), 0u);
    EXPECT_EQ(Q9LogCustClose(h), 0u);
    EXPECT_EQ(Bodies(ReadAll(out.path())),
              (std::vector<std::string>{"1 [PRICE] warning 1099511627776", "2 [] error x"}));
}

TEST_F(Q9LogTest, AppendsByDefaultAndWritesEachLineThrough)
{
    TempFile out("old line\n", ".log");
    TempFile ini("file=" + out.path() + "\n");
    Q9LogImpl* h = nullptr;
    ASSERT_EQ(Q9LogCustOpenEx(&h, "", OpenIni(ini)), 0u);
    // Each line is in the file as soon as it is logged, long before the log
    // closes: a host that crashes keeps everything it logged.
    for (int i = 1; i <= 3; ++i)
    {
        Write(h, 0, "", "line %d", i);
        const std::string text = ReadAll(out.path());
        // With no append key the log appends, so the old content stays first.
        EXPECT_EQ(text.substr(0, 9), "old line\n");
        // One body per logged line plus the old line: after line i the file holds i + 1.
        EXPECT_EQ(Bodies(text).size(), static_cast<size_t>(i + 1)) << text;
        EXPECT_NE(text.find("0 [] line " + std::to_string(i) + "\n"), std::string::npos) << text;
    }
    Q9LogCustClose(h);
}

TEST_F(Q9LogTest, OpenStatuses)
{
    TempFile noFile("[a]\nlevel=0\n");
    TempFile badFile("[a]\nfile=/nonexistent/dir/x.log\n");
    Q9LogImpl* h = nullptr;
    // With no file key the open reports a note yet hands out a handle, whose writes succeed and
    // are dropped.
    EXPECT_EQ(Q9LogCustOpenEx(&h, "a", OpenIni(noFile)), static_cast<uint32_t>(Q9LOG_S_NOTE));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Write(h, 0, "", "discarded"), 0u);
    EXPECT_EQ(Q9LogCustClose(h), 0u);

    Q9LogImpl* h2 = nullptr;
    EXPECT_EQ(Q9LogCustOpenEx(&h2, "a", OpenIni(badFile)), static_cast<uint32_t>(Q9LOG_E_OPEN));
    EXPECT_EQ(h2, nullptr);
    // Neither a null ini nor the default ini handle, with no default ini opened in this test, is
    // accepted.
    EXPECT_EQ(Q9LogCustOpenEx(&h2, "a", nullptr), static_cast<uint32_t>(Q9LOG_E_BAD_INI));
    EXPECT_EQ(Q9LogCustOpenEx(&h2, "a", Q9INI_DEFAULT_HANDLE), static_cast<uint32_t>(Q9LOG_E_BAD_INI));
    EXPECT_EQ(Q9LogCustOpenEx(nullptr, "a", OpenIni(noFile)), static_cast<uint32_t>(Q9LOG_E_BAD_ARG));
}

TEST_F(Q9LogTest, ClosedOrUnknownHandlesWriteNothing)
{
    int notALog = 0;
    Q9LogImpl* bogus = reinterpret_cast<Q9LogImpl*>(&notALog);
    EXPECT_EQ(Write(nullptr, 0, "", "x"), static_cast<uint32_t>(Q9LOG_E_BAD_HANDLE));
    EXPECT_EQ(Write(bogus, 0, "", "x"), static_cast<uint32_t>(Q9LOG_E_BAD_HANDLE));
    EXPECT_EQ(Write(Q9LOG_DEFAULT_HANDLE, 0, "", "x"), static_cast<uint32_t>(Q9LOG_E_BAD_HANDLE));
    // Closing a null handle or a never-opened default handle succeeds; only an unknown pointer is
    // refused.
    EXPECT_EQ(Q9LogCustClose(nullptr), 0u);
    EXPECT_EQ(Q9LogCustClose(bogus), static_cast<uint32_t>(Q9LOG_E_BAD_HANDLE));
    EXPECT_EQ(Q9LogCustClose(Q9LOG_DEFAULT_HANDLE), 0u);
    EXPECT_EQ(trcheckEx_Q9LogCustExv_(nullptr, 0, "", "x"), nullptr);
    EXPECT_EQ(trcheckEx_Q9LogError_("TIMER", "x"), nullptr);
}

TEST_F(Q9LogTest, CellsFollowTheThresholdAndStayAtTheirAddress)
{
    TempFile ini("level=1\n");
    Q9LogImpl* h = nullptr;
    ASSERT_EQ(Q9LogCustOpenEx(&h, "", OpenIni(ini)), static_cast<uint32_t>(Q9LOG_S_NOTE));
    uint32_t* info = trcheckEx_Q9LogCustExv_(h, 0, "", "fmt %d");
    uint32_t* err = trcheckEx_Q9LogCustExv_(h, 2, "", "fmt %d");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(info, err);
    EXPECT_EQ(*info, 0u);
    // Below the threshold of 1 the cell reads 0; at or above it, the cell reads 1.
    EXPECT_EQ(*err, 1u);
    *info = 1; // a caller may store 1
    for (int i = 0; i < 1000; ++i)
        trcheckEx_Q9LogCustExv_(h, 0, "", std::to_string(i).c_str());
    // A thousand other format strings later, the same level and format still map to the same cell.
    EXPECT_EQ(trcheckEx_Q9LogCustExv_(h, 0, "", "fmt %d"), info);
    EXPECT_EQ(*info, 1u);
    Q9LogCustClose(h);
    EXPECT_EQ(*info, 1u); // still valid memory after close
}

TEST_F(Q9LogTest, TestHookAnswersNullZeroAndOne)
{
    TempFile ini("level=0\n");
    Q9LogImpl* h = nullptr;
    Q9LogCustOpenEx(&h, "", OpenIni(ini));
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_NULL);
    EXPECT_EQ(trcheckEx_Q9LogCustExv_(h, 0, "", "a"), nullptr);
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ZERO);
    uint32_t* c = trcheckEx_Q9LogCustExv_(h, 0, "", "a");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c, 0u);
    Q9LogTestSetCellAnswer(Q9LOG_TEST_CELL_ONE);
    EXPECT_EQ(*trcheckEx_Q9LogCustExv_(h, 0, "", "a"), 1u);
    // The set answer also overrides the null that a missing handle gets without the hook.
    EXPECT_NE(trcheckEx_Q9LogCustExv_(nullptr, 0, "", "a"), nullptr); // even for a closed log
    Q9LogCustClose(h);
}

TEST_F(Q9LogTest, DefaultLogFromTheDefaultIni)
{
    TempFile out("", ".log");
    TempFile ini("[log]\nfile=" + out.path() + "\nappend=0\n");
    ASSERT_EQ(Q9IniOpen(ini.path().c_str()), 0u);
    ASSERT_EQ(Q9LogOpenEx("log", Q9INI_DEFAULT_HANDLE), 0u);
    uint32_t* cell = trcheckEx_Q9LogInfoEx_("OleGoDisp", "Init GoDispatcher.");
    ASSERT_NE(cell, nullptr);
    // With no level key, a level-0 info line passes, so its cell is 1.
    EXPECT_EQ(*cell, 1u);
    EXPECT_EQ(Q9LogInfoEx("OleGoDisp", "Init GoDispatcher."), 0u);
    EXPECT_EQ(Q9LogError("TIMER", "failed %d", 5), 0u);
    // Flushed before the file is read, since the log is still open.
    EXPECT_EQ(Q9LogCustFlush(Q9LOG_DEFAULT_HANDLE), 0u);
    EXPECT_EQ(Bodies(ReadAll(out.path())),
              (std::vector<std::string>{"0 [OleGoDisp] Init GoDispatcher.", "2 [TIMER] failed 5"}));
    EXPECT_EQ(Q9LogCustClose(Q9LOG_DEFAULT_HANDLE), 0u);
    // Unlike closing a never-opened default, writing after this close reports a bad handle.
    EXPECT_EQ(Q9LogInfoEx("OleGoDisp", "after"), static_cast<uint32_t>(Q9LOG_E_BAD_HANDLE));
}
