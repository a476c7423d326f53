// The program's own log (GetLog) and the platform's default log
// (GetDefaultLog), and the per-statement log macros.
//
// Every log statement decides once per process whether it writes: it keeps
// a static enable word, 0xFFFFFFFF until its first execution. The first
// execution calls the Check... of its level, which asks the log service for
// the statement's enable cell (no cell: answer 1, write nothing; cell 0:
// answer 0; otherwise write the line, store 1 in the cell, answer 1), and
// the answer becomes the word. Later executions write when the word is not
// 0 and evaluate nothing otherwise.
//
// Nothing here throws. A line that cannot be formatted or kept for want of
// memory is skipped, the next one written; a statement whose cell cannot be
// looked up for want of memory writes nothing and answers 0xFFFFFFFF, so
// that its word stays unasked and its next execution asks again. Write a statement as
//   TQ4_LOG_INFO("COleGoDisp::Init GoDispatcher.");
//   TQ4_LOG_ERROR("COleKavel::CalcGO error - %s", e.what());
// Formats go through Q9Format (%I64d understood).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "base/Handle.h"
#include "base/Ini.h"
#include "platform/q9sys/Q9Log.h"

namespace tq4base
{

uint32_t Q9LogCustCloseHelper(Q9LogImpl* handle);

class CQ9Log : public CHandle<Q9LogImpl*, Q9LogCustCloseHelper>
{
public:
    CQ9Log() = default;
    ~CQ9Log() override = default;

    // Opens the log from a section of an open ini; status 0 and 0x5000 are
    // success (a handle held before is closed), any other throws CQ9Error
    // with the status and keeps the handle held before.
    virtual void Open(const CQ9Ini& ini, const std::string& section);
    static void VCallOpen(CQ9Log& log, const CQ9Ini& ini, const std::string& section) { log.Open(ini, section); }

    // Writers: one line at level 0 (Info, Info_2), 1 (Warning), 2 (Error).
    void Info(const char* format, ...);
    void Info_2(const char* format, ...);
    void Warning(const char* format, ...);
    void Error(const char* format, ...);

    // First execution of a statement of each level; see the top of this file.
    uint32_t CheckInfo(const char* format, ...);
    uint32_t CheckInfo_2(const char* format, ...);
    uint32_t CheckWarning(const char* format, ...);
    uint32_t CheckError(const char* format, ...);

    // The check and the writer of any level, with arguments as a va_list.
    uint32_t CheckV(uint32_t level, const char* format, va_list args);
    void WriteV(uint32_t level, const char* format, va_list args);

    // Flushes the log file; a non-zero status throws CQ9Error(status).
    void Flush();

    // Further writers, for statements that name their level, a category or
    // a code. Those that return a value return the platform's status.
    uint32_t Write(uint32_t level, const char* category, const char* format, ...);
    void ErrorV(const char* format, va_list args);
    void Level3(const char* format, ...);
    void InfoEx(const char* category, const char* format, ...);
    void WarningEx(const char* category, const char* format, ...);
    void ErrorEx(const char* category, const char* format, ...);
    void Level3Ex(const char* category, const char* format, ...);
    // A line that carries a code (Q9LogCustWithCodeExv).
    void ErrorCode(uint32_t code, const char* format, ...);
    void Level3Code(uint32_t code, const char* format, ...);
    void ErrorCodeEx(uint32_t code, const char* category, const char* format, ...);
    void Level3CodeEx(uint32_t code, const char* category, const char* format, ...);

    // Further checks for a statement's first execution, with the rule of the
    // top of this file.
    uint32_t Check(uint32_t level, const char* category, const char* format, ...);
    uint32_t CheckInfoEx(const char* category, const char* format, ...);
    uint32_t CheckWarningEx(const char* category, const char* format, ...);
    uint32_t CheckErrorEx(const char* category, const char* format, ...);
    uint32_t CheckErrorV(const char* format, va_list args);
    // Level 2 with a code: the statement's cell, the line written with its
    // code.
    uint32_t CheckErrorCode(uint32_t code, const char* format, ...);
    uint32_t CheckErrorCodeEx(uint32_t code, const char* category, const char* format, ...);

    // The same checks asking the category's cell (trcheckEx_Q9LogCustExv_0)
    // instead of the statement's, so that a whole category is enabled or
    // disabled at once.
    uint32_t Check0(uint32_t level, const char* category, const char* format, ...);
    uint32_t CheckInfo0(const char* format, ...);
    uint32_t CheckWarning0(const char* format, ...);
    uint32_t CheckError0(const char* format, ...);
    uint32_t CheckInfoEx0(const char* category, const char* format, ...);
    uint32_t CheckWarningEx0(const char* category, const char* format, ...);
    uint32_t CheckErrorEx0(const char* category, const char* format, ...);
    uint32_t CheckErrorV0(const char* format, va_list args);
    uint32_t CheckErrorCode0(uint32_t code, const char* format, ...);
    uint32_t CheckErrorCodeEx0(uint32_t code, const char* category, const char* format, ...);

private:
    // The check rule on a given cell: no cell answers 1 and writes nothing,
    // a cell of 0 answers 0, any other cell gets the line written (with the
    // code when withCode), is set to 1 and answers 1.
    uint32_t CheckCell(uint32_t* cell, uint32_t level, const char* category, bool withCode, uint32_t code,
                       const char* format, va_list args);
};

// The platform's default log: Open opens it (0 and 0x5000 are success,
// others throw CQ9Error(status)) and holds the all-bits-set handle.
class CQ9DefaultLog : public CQ9Log
{
public:
    CQ9DefaultLog() = default;
    ~CQ9DefaultLog() override = default;
    void Open(const CQ9Ini& ini, const std::string& section) override;
};

// The process-wide logs, created closed (handle 0) on first use. While the
// program's own log cannot be made for want of memory, GetLog answers a
// closed log of static storage that writes nothing.
CQ9Log* GetLog() noexcept;
CQ9DefaultLog* GetDefaultLog();

// Destroys both logs (the default log first), closing their handles; the
// next GetLog / GetDefaultLog creates them anew. Used at unload and by tests.
void DestroyLogs();

// First execution of a default-log progress statement (Q9LogInfoEx), with
// the same rule as the checks of CQ9Log.
uint32_t CheckQ9LogInfoEx(const char* category, const char* format, ...);
// The same for a default-log error statement (level 2, Q9Log).
uint32_t CheckQ9LogErrorEx(const char* category, const char* format, ...);

} // namespace tq4base

// One log statement with its own enable word (see the top of this file).
#define TQ4_LOG_STATEMENT_(CHECK, WRITE, ...)                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        static std::atomic<uint32_t> tq4_log_word_{0xFFFFFFFFu};                                                       \
        const uint32_t tq4_log_w_ = tq4_log_word_.load(std::memory_order_relaxed);                                     \
        if (tq4_log_w_ == 0xFFFFFFFFu)                                                                                 \
            tq4_log_word_.exchange(::tq4base::GetLog()->CHECK(__VA_ARGS__));                                           \
        else if (tq4_log_w_ != 0)                                                                                      \
            ::tq4base::GetLog()->WRITE(__VA_ARGS__);                                                                   \
    } while (0)

#define TQ4_LOG_INFO(...) TQ4_LOG_STATEMENT_(CheckInfo, Info, __VA_ARGS__)
#define TQ4_LOG_INFO_2(...) TQ4_LOG_STATEMENT_(CheckInfo_2, Info_2, __VA_ARGS__)
#define TQ4_LOG_WARNING(...) TQ4_LOG_STATEMENT_(CheckWarning, Warning, __VA_ARGS__)
#define TQ4_LOG_ERROR(...) TQ4_LOG_STATEMENT_(CheckError, Error, __VA_ARGS__)

// A progress line to the platform's default log in a category, e.g.
//   TQ4_DEFAULT_LOG_INFO_EX("OleGoDisp", "Init GoDispatcher.");
#define TQ4_DEFAULT_LOG_INFO_EX(CATEGORY, ...)                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        static std::atomic<uint32_t> tq4_log_word_{0xFFFFFFFFu};                                                       \
        const uint32_t tq4_log_w_ = tq4_log_word_.load(std::memory_order_relaxed);                                     \
        if (tq4_log_w_ == 0xFFFFFFFFu)                                                                                 \
            tq4_log_word_.exchange(::tq4base::CheckQ9LogInfoEx(CATEGORY, __VA_ARGS__));                                \
        else if (tq4_log_w_ != 0)                                                                                      \
            Q9LogInfoEx(CATEGORY, __VA_ARGS__);                                                                        \
    } while (0)

// An error line to the platform's default log in a category, with the same
// rule.
#define TQ4_DEFAULT_LOG_ERROR_EX(CATEGORY, ...)                                                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        static std::atomic<uint32_t> tq4_log_word_{0xFFFFFFFFu};                                                       \
        const uint32_t tq4_log_w_ = tq4_log_word_.load(std::memory_order_relaxed);                                     \
        if (tq4_log_w_ == 0xFFFFFFFFu)                                                                                 \
            tq4_log_word_.exchange(::tq4base::CheckQ9LogErrorEx(CATEGORY, __VA_ARGS__));                               \
        else if (tq4_log_w_ != 0)                                                                                      \
            Q9Log(2, CATEGORY, __VA_ARGS__);                                                                           \
    } while (0)
