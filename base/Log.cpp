#include "base/Log.h"

#include "base/Except.h"
#include "base/Lock.h"
#include "platform/q9sys/Q9Err.h"

namespace tq4base
{

namespace
{

CQ9Log* g_log = nullptr;
CQ9DefaultLog* g_defaultLog = nullptr;
CNoLock g_logLock;
CNoLock g_defaultLogLock;

// The check rule of a statement's first execution on one log handle.
uint32_t Check(Q9LogImpl* h, uint32_t level, const char* format, va_list args)
{
    uint32_t* cell = trcheckEx_Q9LogCustExv_(h, level, "", format);
    if (!cell)
        return 1;
    if (*cell == 0)
        return 0;
    Q9LogCustExv(h, level, "", format, args);
    *cell = 1;
    return 1;
}

} // namespace

uint32_t Q9LogCustCloseHelper(Q9LogImpl* handle)
{
    Q9LogCustClose(handle);
    return 0;
}

void CQ9Log::Open(const CQ9Ini& ini, const std::string& section)
{
    Q9LogImpl* h = nullptr;
    uint32_t st = Q9LogCustOpenEx(&h, section.c_str(), ini.Get());
    if (st != 0 && st != Q9LOG_S_NOTE)
        throw CQ9Error("Open log file (file name '" + ini.GetFileName() + "', section'" + section + "') failed", st);
    Attach(h);
}

void CQ9DefaultLog::Open(const CQ9Ini& ini, const std::string& section)
{
    uint32_t st = Q9LogOpenEx(section.c_str(), ini.Get());
    if (st != 0 && st != Q9LOG_S_NOTE)
        throw CQ9Error(st);
    // The default handle stands for the default log: attaching it again must
    // not close the log that was just opened.
    if (m_handle != Q9LOG_DEFAULT_HANDLE)
        Attach(Q9LOG_DEFAULT_HANDLE);
}

uint32_t CQ9Log::CheckV(uint32_t level, const char* format, va_list args)
{
    return Check(m_handle, level, format, args);
}

void CQ9Log::WriteV(uint32_t level, const char* format, va_list args)
{
    Q9LogCustExv(m_handle, level, "", format, args);
}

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
    uint32_t st = Q9LogCustFlush(m_handle);
    if (st)
        throw CQ9Error(st);
}

CQ9Log* GetLog()
{
    if (g_log)
        return g_log;
    CGuard guard(g_logLock);
    if (!g_log)
        g_log = new CQ9Log;
    return g_log;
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
    delete g_defaultLog;
    g_defaultLog = nullptr;
    delete g_log;
    g_log = nullptr;
}

uint32_t CheckQ9LogInfoEx(const char* category, const char* format, ...)
{
    uint32_t* cell = trcheckEx_Q9LogInfoEx_(category, format);
    if (!cell)
        return 1;
    if (*cell == 0)
        return 0;
    va_list ap;
    va_start(ap, format);
    Q9LogCustExv(Q9LOG_DEFAULT_HANDLE, 0, category, format, ap);
    va_end(ap);
    *cell = 1;
    return 1;
}

namespace
{
// Closes both logs when the library is unloaded (the default log first).
struct LogsAtExit
{
    ~LogsAtExit() { DestroyLogs(); }
} g_logsAtExit;
} // namespace

} // namespace tq4base
