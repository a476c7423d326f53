/*
 * Holds platform log handles and routes printf-style lines to them at levels 0 to 3, with or
 * without a category or a code. CQ9Log owns a log opened from an ini section; CQ9DefaultLog
 * attaches the platform's default log. The Check family first asks the platform for an enable cell
 * and writes only when the cell is non-zero. That cell is tied to a statement, or only to a level
 * and category for the variants ending in 0. GetLog and GetDefaultLog create the process-wide
 * instances on first use, and a static object destroys them at unload.
 */
#include "base/Log.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "base/Except.h"
#include "base/Lock.h"
#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Ini.h"

namespace tq4base
{

namespace
{

// What a check answers when the statement's cell could not be looked up for
// want of memory: the statement's word stays unasked.
constexpr uint32_t kLogWordUnasked = 0xFFFFFFFFu;

// Both made on first use by GetLog and GetDefaultLog, and deleted and cleared by DestroyLogs.
CQ9Log* g_log = nullptr;
CQ9DefaultLog* g_defaultLog = nullptr;
// CNoLock guards do nothing. These only mark the spots where creation would need a real lock.
CNoLock g_logLock;
CNoLock g_defaultLogLock;

// The log file a section names (its key "file"), for the text of a log that
// cannot be opened.
std::string LogFileOf(const CQ9Ini& ini, const std::string& section)
{
    char probe[1];
    // A one-byte probe only learns the size. That size counts the terminator, so 1 or less means
    // the key is missing or empty.
    const uint32_t size = Q9IniCustGetStr(ini.Get(), probe, sizeof probe, section.c_str(), "file", "");
    if (size <= 1)
        return std::string();
    std::string file(size, '\0');
    Q9IniCustGetStr(ini.Get(), file.data(), size, section.c_str(), "file", "");
    // Reading "a.log" needs size 6: the string of 6 is filled, then cut to 5 so the terminator is
    // dropped.
    file.resize(size - 1);
    return file;
}

// Why a log file could not be opened, after the text of the failure:
// ": <file> (<the system's reason>)"; empty for another failure.
std::string OpenFailure(uint32_t status, int error, const CQ9Ini& ini, const std::string& section)
{
    if (status != Q9LOG_E_OPEN)
        return std::string();
    // errno 0 is reported as EIO, so the text always names some reason.
    return ": " + LogFileOf(ini, section) + " (" + std::strerror(error != 0 ? error : EIO) + ")";
}

} // namespace

uint32_t Q9LogCustCloseHelper(Q9LogImpl* handle)
{
    // The close's own outcome is not looked at; 0 is always returned.
    Q9LogCustClose(handle);
    return 0;
}

void CQ9Log::Open(const CQ9Ini& ini, const std::string& section)
{
    Q9LogImpl* h = nullptr;
    // errno is cleared so OpenFailure sees only what this open set.
    errno = 0;
    uint32_t st = Q9LogCustOpenEx(&h, section.c_str(), ini.Get());
    // Q9LOG_S_NOTE counts as success. A handle is attached only after success, so a failed open
    // leaves the handle held before.
    if (st != 0 && st != Q9LOG_S_NOTE)
        throw CQ9Error("Open log file (file name '" + ini.GetFileName() + "', section'" + section + "') failed" +
                           OpenFailure(st, errno, ini, section),
                       st);
    Attach(h);
}

void CQ9DefaultLog::Open(const CQ9Ini& ini, const std::string& section)
{
    errno = 0;
    uint32_t st = Q9LogOpenEx(section.c_str(), ini.Get());
    if (st != 0 && st != Q9LOG_S_NOTE)
    {
        // Computed before the error is built so errno is read right after the open. The message is
        // the platform description of st with the file reason after it.
        const std::string failure = OpenFailure(st, errno, ini, section);
        CQ9Error error(st);
        error.message += failure;
        throw error;
    }
    // The default handle stands for the default log: attaching it again must
    // not close the log that was just opened.
    if (m_handle != Q9LOG_DEFAULT_HANDLE)
        Attach(Q9LOG_DEFAULT_HANDLE);
}

uint32_t CQ9Log::CheckV(uint32_t level, const char* format, va_list args)
{
    // The cell is looked up by handle, level, empty category and this format.
    return CheckCell(trcheckEx_Q9LogCustExv_(m_handle, level, "", format), level, "", false, 0, format, args);
}

void CQ9Log::WriteV(uint32_t level, const char* format, va_list args)
{
    Q9LogCustExv(m_handle, level, "", format, args);
}

// Each writer made by this macro forwards its arguments to WriteV at a fixed level. The check
// macro below forwards to CheckV the same way.
#define TQ4_LOG_WRITER_(NAME, LEVEL)                                                                                   \
    void CQ9Log::NAME(const char* format, ...)                                                                         \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        WriteV(LEVEL, format, ap);                                                                                     \
        va_end(ap);                                                                                                    \
    }
#define TQ4_LOG_CHECK_(NAME, LEVEL)                                                                                    \
    uint32_t CQ9Log::NAME(const char* format, ...)                                                                     \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        uint32_t r = CheckV(LEVEL, format, ap);                                                                        \
        va_end(ap);                                                                                                    \
        return r;                                                                                                      \
    }

// Info and Info_2 both write at level 0, and so do their check forms.
TQ4_LOG_WRITER_(Info, 0)
TQ4_LOG_WRITER_(Info_2, 0)
TQ4_LOG_WRITER_(Warning, 1)
TQ4_LOG_WRITER_(Error, 2)
TQ4_LOG_CHECK_(CheckInfo, 0)
TQ4_LOG_CHECK_(CheckInfo_2, 0)
TQ4_LOG_CHECK_(CheckWarning, 1)
TQ4_LOG_CHECK_(CheckError, 2)

void CQ9Log::Flush()
{
    // A failed flush throws with the platform status as code and its description as message.
    uint32_t st = Q9LogCustFlush(m_handle);
    if (st)
        throw CQ9Error(st);
}

uint32_t CQ9Log::CheckCell(uint32_t* cell, uint32_t level, const char* category, bool withCode, uint32_t code,
                           const char* format, va_list args)
{
    // Without a cell, 1 is returned and nothing is written.
    if (!cell)
        return 1;
    // No cell for want of memory: off this time, asked again next time.
    if (Q9LogCellUnavailable(cell))
        return kLogWordUnasked;
    // A zero cell means disabled: nothing is written and 0 is returned.
    if (*cell == 0)
        return 0;
    // withCode picks the writer that also records code; the code check macros below pass true.
    if (withCode)
        Q9LogCustWithCodeExv(m_handle, code, level, category, format, args);
    else
        Q9LogCustExv(m_handle, level, category, format, args);
    *cell = 1;
    return 1;
}

uint32_t CQ9Log::Write(uint32_t level, const char* category, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Unlike the void writers, this returns the platform's status for the line.
    uint32_t st = Q9LogCustExv(m_handle, level, category, format, ap);
    va_end(ap);
    return st;
}

void CQ9Log::ErrorV(const char* format, va_list args)
{
    // Same as Error, but for a caller that already holds a va_list.
    WriteV(2, format, args);
}

// Writers with a category, or with a code, at a fixed level.
#define TQ4_LOG_WRITER_CAT_(NAME, LEVEL)                                                                               \
    void CQ9Log::NAME(const char* category, const char* format, ...)                                                   \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        Q9LogCustExv(m_handle, LEVEL, category, format, ap);                                                           \
        va_end(ap);                                                                                                    \
    }
// These writers always use the empty category, and the _CAT_ form below takes one. The level is 2
// or 3 according to the name.
#define TQ4_LOG_WRITER_CODE_(NAME, LEVEL)                                                                              \
    void CQ9Log::NAME(uint32_t code, const char* format, ...)                                                          \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        Q9LogCustWithCodeExv(m_handle, code, LEVEL, "", format, ap);                                                   \
        va_end(ap);                                                                                                    \
    }
#define TQ4_LOG_WRITER_CODE_CAT_(NAME, LEVEL)                                                                          \
    void CQ9Log::NAME(uint32_t code, const char* category, const char* format, ...)                                    \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        Q9LogCustWithCodeExv(m_handle, code, LEVEL, category, format, ap);                                             \
        va_end(ap);                                                                                                    \
    }

// Level-3 writers, without or with category and code, alongside the level-2 ones.
TQ4_LOG_WRITER_(Level3, 3)
TQ4_LOG_WRITER_CAT_(InfoEx, 0)
TQ4_LOG_WRITER_CAT_(WarningEx, 1)
TQ4_LOG_WRITER_CAT_(ErrorEx, 2)
TQ4_LOG_WRITER_CAT_(Level3Ex, 3)
TQ4_LOG_WRITER_CODE_(ErrorCode, 2)
TQ4_LOG_WRITER_CODE_(Level3Code, 3)
TQ4_LOG_WRITER_CODE_CAT_(ErrorCodeEx, 2)
TQ4_LOG_WRITER_CODE_CAT_(Level3CodeEx, 3)

// Checks: CELL is the expression that asks for the cell, with level,
// category and format in scope.
#define TQ4_LOG_CHECK_LEVEL_CAT_(NAME, CELL)                                                                           \
    uint32_t CQ9Log::NAME(uint32_t level, const char* category, const char* format, ...)                               \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        uint32_t r = CheckCell(CELL, level, category, false, 0, format, ap);                                           \
        va_end(ap);                                                                                                    \
        return r;                                                                                                      \
    }
#define TQ4_LOG_CHECK_CAT_(NAME, LEVEL, CELL)                                                                          \
    uint32_t CQ9Log::NAME(const char* category, const char* format, ...)                                               \
    {                                                                                                                  \
        const uint32_t level = LEVEL;                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        uint32_t r = CheckCell(CELL, level, category, false, 0, format, ap);                                           \
        va_end(ap);                                                                                                    \
        return r;                                                                                                      \
    }
#define TQ4_LOG_CHECK_PLAIN_(NAME, LEVEL, CELL)                                                                        \
    uint32_t CQ9Log::NAME(const char* format, ...)                                                                     \
    {                                                                                                                  \
        const uint32_t level = LEVEL;                                                                                  \
        const char* category = "";                                                                                     \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        uint32_t r = CheckCell(CELL, level, category, false, 0, format, ap);                                           \
        va_end(ap);                                                                                                    \
        return r;                                                                                                      \
    }
#define TQ4_LOG_CHECK_CODE_(NAME, CELL)                                                                                \
    uint32_t CQ9Log::NAME(uint32_t code, const char* format, ...)                                                      \
    {                                                                                                                  \
        const uint32_t level = 2;                                                                                      \
        const char* category = "";                                                                                     \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        uint32_t r = CheckCell(CELL, level, category, true, code, format, ap);                                         \
        va_end(ap);                                                                                                    \
        return r;                                                                                                      \
    }
#define TQ4_LOG_CHECK_CODE_CAT_(NAME, CELL)                                                                            \
    uint32_t CQ9Log::NAME(uint32_t code, const char* category, const char* format, ...)                                \
    {                                                                                                                  \
        const uint32_t level = 2;                                                                                      \
        va_list ap;                                                                                                    \
        va_start(ap, format);                                                                                          \
        uint32_t r = CheckCell(CELL, level, category, true, code, format, ap);                                         \
        va_end(ap);                                                                                                    \
        return r;                                                                                                      \
    }

#define TQ4_STATEMENT_CELL_ trcheckEx_Q9LogCustExv_(m_handle, level, category, format)
#define TQ4_CATEGORY_CELL_ trcheckEx_Q9LogCustExv_0(m_handle, level, category)

TQ4_LOG_CHECK_LEVEL_CAT_(Check, TQ4_STATEMENT_CELL_)
TQ4_LOG_CHECK_CAT_(CheckInfoEx, 0, TQ4_STATEMENT_CELL_)
TQ4_LOG_CHECK_CAT_(CheckWarningEx, 1, TQ4_STATEMENT_CELL_)
TQ4_LOG_CHECK_CAT_(CheckErrorEx, 2, TQ4_STATEMENT_CELL_)
TQ4_LOG_CHECK_CODE_(CheckErrorCode, TQ4_STATEMENT_CELL_)
TQ4_LOG_CHECK_CODE_CAT_(CheckErrorCodeEx, TQ4_STATEMENT_CELL_)

TQ4_LOG_CHECK_LEVEL_CAT_(Check0, TQ4_CATEGORY_CELL_)
TQ4_LOG_CHECK_PLAIN_(CheckInfo0, 0, TQ4_CATEGORY_CELL_)
TQ4_LOG_CHECK_PLAIN_(CheckWarning0, 1, TQ4_CATEGORY_CELL_)
TQ4_LOG_CHECK_PLAIN_(CheckError0, 2, TQ4_CATEGORY_CELL_)
TQ4_LOG_CHECK_CAT_(CheckInfoEx0, 0, TQ4_CATEGORY_CELL_)
TQ4_LOG_CHECK_CAT_(CheckWarningEx0, 1, TQ4_CATEGORY_CELL_)
TQ4_LOG_CHECK_CAT_(CheckErrorEx0, 2, TQ4_CATEGORY_CELL_)
TQ4_LOG_CHECK_CODE_(CheckErrorCode0, TQ4_CATEGORY_CELL_)
TQ4_LOG_CHECK_CODE_CAT_(CheckErrorCodeEx0, TQ4_CATEGORY_CELL_)

uint32_t CQ9Log::CheckErrorV(const char* format, va_list args)
{
    // Same as CheckError, for a caller that already holds a va_list.
    return CheckCell(trcheckEx_Q9LogCustExv_(m_handle, 2, "", format), 2, "", false, 0, format, args);
}

uint32_t CQ9Log::CheckErrorV0(const char* format, va_list args)
{
    // Like CheckErrorV, but the cell is looked up without the format.
    return CheckCell(trcheckEx_Q9LogCustExv_0(m_handle, 2, ""), 2, "", false, 0, format, args);
}

namespace
{
// The log a statement writes through while the process-wide one cannot be
// made for want of memory: closed (handle 0), so it writes nothing; made in
// static storage without memory, and never destroyed.
CQ9Log* ClosedLog() noexcept
{
    alignas(CQ9Log) static unsigned char storage[sizeof(CQ9Log)];
    // The CQ9Log is built once in static storage with placement new and never deleted, so no
    // allocation is needed at any point.
    static CQ9Log* const log = ::new (storage) CQ9Log;
    return log;
}
} // namespace

CQ9Log* GetLog() noexcept
{
    // The pointer is read without the guard once it is set.
    if (g_log)
        return g_log;
    CGuard guard(g_logLock);
    if (!g_log)
        g_log = new (std::nothrow) CQ9Log;
    // On failure the closed log is returned, so callers never get null.
    return g_log ? g_log : ClosedLog();
}

CQ9DefaultLog* GetDefaultLog()
{
    if (g_defaultLog)
        return g_defaultLog;
    CGuard guard(g_defaultLogLock);
    if (!g_defaultLog)
        g_defaultLog = new CQ9DefaultLog;
    return g_defaultLog;
}

void DestroyLogs()
{
    // The default log is deleted first. Both pointers are cleared so a later GetLog or
    // GetDefaultLog makes new ones. ClosedLog's object is not touched.
    delete g_defaultLog;
    g_defaultLog = nullptr;
    delete g_log;
    g_log = nullptr;
}

namespace
{
// A line of the default log through the enable cell of its statement: none
// (no log) lets the caller go on, a disabled one writes nothing.
uint32_t CheckedDefaultLine(uint32_t* cell, uint32_t level, const char* category, const char* format, va_list ap)
{
    // Same rules and results as CheckCell, but it always writes to Q9LOG_DEFAULT_HANDLE and never
    // writes a code.
    if (!cell)
        return 1;
    if (Q9LogCellUnavailable(cell))
        return kLogWordUnasked;
    if (*cell == 0)
        return 0;
    Q9LogCustExv(Q9LOG_DEFAULT_HANDLE, level, category, format, ap);
    *cell = 1;
    return 1;
}
} // namespace

uint32_t CheckQ9LogInfoEx(const char* category, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Level 0: the cell comes from the Info check, asked with category and format.
    const uint32_t r = CheckedDefaultLine(trcheckEx_Q9LogInfoEx_(category, format), 0, category, format, ap);
    va_end(ap);
    return r;
}

uint32_t CheckQ9LogErrorEx(const char* category, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Level 2: the cell comes from the generic check with the level passed explicitly.
    const uint32_t r = CheckedDefaultLine(trcheckEx_Q9Log_(2, category, format), 2, category, format, ap);
    va_end(ap);
    return r;
}

namespace
{
// Closes both logs when the library is unloaded (the default log first).
struct LogsAtExit
{
    // Runs when static objects are destroyed, so both process-wide logs are deleted at the end.
    ~LogsAtExit() { DestroyLogs(); }
} g_logsAtExit;
} // namespace

} // namespace tq4base
