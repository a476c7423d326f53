/*
 * Keeps one process-wide state, guarded by one mutex, for every log and enable cell. Custom logs
 * are tracked in a set of live pointers and the default log in its own slot, and each handle is
 * resolved against them under the lock, so a handle that is not open gets an error instead of a
 * write. Statements get enable cells from a map keyed by log id, level, category and format. A
 * write formats the text, applies the level filter, passes the line to the optional test sink and
 * then appends a stamped line to the file.
 */
#include "platform/q9sys/Q9Log.h"

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Format.h"
#include "platform/q9sys/Q9Ini.h"

struct Q9LogImpl
{
    // Ids come from a counter that only grows, so a reopened default log gets a new id and fresh
    // cells computed from its new level, not the cells of the log it replaced.
    uint64_t id = 0; // distinguishes the cells of every opening
    FILE* file = nullptr;
    uint32_t level = 0;
    bool flush = true; // every line written through to the file
};

namespace
{

using CellKey = std::tuple<uint64_t, uint32_t, std::string, std::string>;

// Process-wide state; allocated once and never freed, so that cells and
// state outlive every static object that may still log at exit.
struct LogState
{
    std::mutex mutex;
    std::set<Q9LogImpl*> live;
    Q9LogImpl* defaultLog = nullptr;
    uint64_t nextId = 1;
    // Pointers to these values are handed out, and entries are never erased (not even by
    // Q9LogTestReset), so every cell stays valid for the whole process.
    std::map<CellKey, uint32_t> cells; // node-based: addresses stay stable
    Q9LogTestCell answer = Q9LOG_TEST_CELL_AUTO;
    Q9LogTestSink sink = nullptr;
    void* sinkContext = nullptr;
};

LogState& State()
{
    static LogState* s = new LogState;
    return *s;
}

// The open log behind a handle, or null; call under the lock.
Q9LogImpl* Resolve(LogState& s, Q9LogImpl* h)
{
    if (h == Q9LOG_DEFAULT_HANDLE)
        return s.defaultLog;
    // Only pointers still in the live set resolve, so a handle already closed through
    // Q9LogCustClose is rejected.
    return s.live.count(h) ? h : nullptr;
}

void CloseImpl(Q9LogImpl* log)
{
    if (log->file)
        std::fclose(log->file);
    delete log;
}

uint32_t Create(const char* section, void* ini, Q9LogImpl** out)
{
    if (!Q9IniCustIsOpen(ini))
        return Q9LOG_E_BAD_INI;
    char probe[1];
    // The code treats the result as counting the terminating zero: for "a.log" it is 6, so the
    // second call fills 6 bytes and the resize keeps 5.
    uint32_t n1 = Q9IniCustGetStr(ini, probe, sizeof probe, section, "file", "");
    std::string file(n1, '\0');
    Q9IniCustGetStr(ini, file.data(), n1, section, "file", "");
    file.resize(n1 - 1);

    auto* log = new Q9LogImpl;
    int32_t level = Q9IniCustGetInt(ini, section, "level", 0);
    // A negative level clamps to 0, so every level is written.
    log->level = level < 0 ? 0 : static_cast<uint32_t>(level);
    log->flush = Q9IniCustGetInt(ini, section, "flush", 1) != 0;
    bool append = Q9IniCustGetInt(ini, section, "append", 1) != 0;
    if (!file.empty())
    {
        log->file = std::fopen(file.c_str(), append ? "ab" : "wb");
        if (!log->file)
        {
            delete log;
            return Q9LOG_E_OPEN;
        }
    }
    *out = log;
    // Without a file the log is still created and returned, so callers test the log pointer, not
    // the status, to know whether one was made.
    return file.empty() ? static_cast<uint32_t>(Q9LOG_S_NOTE) : 0u;
}

void WriteLine(LogState& s, Q9LogImpl* handle, Q9LogImpl* log, uint32_t level, const char* category,
               const std::string& text)
{
    // The sink sees each line that passed the level filter, even for a log with no file, and runs
    // under the state's lock.
    if (s.sink)
        s.sink(s.sinkContext, handle, level, category ? category : "", text.c_str());
    if (!log->file)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    // For example "2024-03-05 14:07:09.042 1234 2 [net] text"; the milliseconds are the
    // nanoseconds divided by 1000000.
    std::fprintf(log->file, "%04d-%02d-%02d %02d:%02d:%02d.%03d %d %u [%s] %s\n", tm.tm_year + 1900, tm.tm_mon + 1,
                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000),
                 static_cast<int>(gettid()), level, category ? category : "", text.c_str());
    if (log->flush)
        std::fflush(log->file);
}

// Declared ahead so that the noexcept overload below can call the one that throws.
uint32_t* Cell(Q9LogImpl* h, uint32_t level, const char* category, const std::string& format);

// The cell answered while a statement's cell cannot be looked up for want
// of memory (Q9LogCellUnavailable).
uint32_t g_unavailableCell = 0;

// Any exception from building the key or the map node turns into the shared cell, whose 0 keeps
// the statement silent this time only.
uint32_t* Cell(Q9LogImpl* h, uint32_t level, const char* category, const char* format) noexcept
{
    try
    {
        return Cell(h, level, category, std::string(format ? format : ""));
    }
    catch (...)
    {
        return &g_unavailableCell;
    }
}

// Throws std::bad_alloc when the key or the cell cannot be made.
uint32_t* Cell(Q9LogImpl* h, uint32_t level, const char* category, const std::string& format)
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.answer == Q9LOG_TEST_CELL_NULL)
        return nullptr;
    Q9LogImpl* log = Resolve(s, h);
    // Under the AUTO answer a log that is not open yields no cell. Under ZERO or ONE it still
    // makes one, keyed with id 0.
    if (!log && s.answer == Q9LOG_TEST_CELL_AUTO)
        return nullptr;
    CellKey key{log ? log->id : 0, level, category ? category : "", format};
    auto [it, fresh] = s.cells.emplace(key, 0u);
    if (s.answer == Q9LOG_TEST_CELL_ZERO)
    {
        it->second = 0;
    }
    else if (s.answer == Q9LOG_TEST_CELL_ONE)
    {
        it->second = 1;
    }
    else if (fresh)
    {
        // Only a fresh cell is computed; an existing one keeps its value. With a log level of 1, a
        // level-0 statement gets 0 and a level-2 statement gets 1. The log is never null here,
        // because AUTO with no log has already returned.
        it->second = level >= log->level ? 1 : 0;
    }
    return &it->second;
}

// One line; a line that cannot be formatted or kept for want of memory is
// skipped (Q9LOG_E_NO_MEMORY). code: the line carries " (code <code>)".
uint32_t Write(Q9LogImpl* h, uint32_t level, const char* category, const char* format, va_list args,
               const uint32_t* code = nullptr) noexcept
{
    try
    {
        LogState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        Q9LogImpl* log = Resolve(s, h);
        if (!log)
            return Q9LOG_E_BAD_HANDLE;
        // The threshold check comes before formatting, so filtered lines cost no formatting.
        if (level < log->level)
            return 0;
        std::string text;
        if (!Q9FormatStrTo(text, format ? format : "", args))
            return Q9LOG_E_NO_MEMORY;
        if (code)
            text += " (code " + std::to_string(*code) + ")";
        WriteLine(s, h, log, level, category, text);
        return 0;
    }
    catch (...)
    {
        return Q9LOG_E_NO_MEMORY;
    }
}

} // namespace

uint32_t Q9LogCustOpenEx(Q9LogImpl** handle, const char* section, void* ini)
{
    if (!handle)
        return Q9LOG_E_BAD_ARG;
    Q9LogImpl* log = nullptr;
    uint32_t st = Create(section, ini, &log);
    // Create gives a log only on success; a success such as Q9LOG_S_NOTE still comes with a log.
    if (!log)
        return st;
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The id is taken under the lock, so two concurrent opens never share one.
    log->id = s.nextId++;
    s.live.insert(log);
    *handle = log;
    return st;
}

uint32_t Q9LogOpenEx(const char* section, void* ini)
{
    Q9LogImpl* log = nullptr;
    uint32_t st = Create(section, ini, &log);
    if (!log)
        return st;
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    log->id = s.nextId++;
    // Reopening closes the previous default log in place; its cells stay in the map under its old
    // id.
    if (s.defaultLog)
        CloseImpl(s.defaultLog);
    s.defaultLog = log;
    return st;
}

uint32_t* trcheckEx_Q9LogCustExv_(Q9LogImpl* handle, uint32_t level, const char* category, const char* format)
{
    return Cell(handle, level, category, format);
}

uint32_t Q9LogCustExv(Q9LogImpl* handle, uint32_t level, const char* category, const char* format, va_list args)
{
    return Write(handle, level, category, format, args);
}

uint32_t Q9LogCustFlush(Q9LogImpl* handle)
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Q9LogImpl* log = Resolve(s, handle);
    if (!log)
        return Q9LOG_E_BAD_HANDLE;
    if (log->file && std::fflush(log->file) != 0)
        return Q9LOG_E_WRITE;
    return 0;
}

uint32_t Q9LogCustClose(Q9LogImpl* handle)
{
    // A null handle is a no-op that succeeds.
    if (!handle)
        return 0;
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (handle == Q9LOG_DEFAULT_HANDLE)
    {
        if (s.defaultLog)
            CloseImpl(s.defaultLog);
        s.defaultLog = nullptr;
        return 0;
    }
    // The handle is freed only when it was in the live set, so an unknown or already closed
    // pointer is never deleted.
    if (!s.live.erase(handle))
        return Q9LOG_E_BAD_HANDLE;
    CloseImpl(handle);
    return 0;
}

uint32_t* trcheckEx_Q9LogError_(const char* category, const char* format)
{
    // Level 2 is the error level the header names.
    return Cell(Q9LOG_DEFAULT_HANDLE, 2, category, format);
}

uint32_t Q9LogError(const char* category, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    uint32_t st = Write(Q9LOG_DEFAULT_HANDLE, 2, category, format, ap);
    va_end(ap);
    return st;
}

uint32_t* trcheckEx_Q9LogInfoEx_(const char* category, const char* format)
{
    return Cell(Q9LOG_DEFAULT_HANDLE, 0, category, format);
}

uint32_t Q9LogInfoEx(const char* category, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    uint32_t st = Write(Q9LOG_DEFAULT_HANDLE, 0, category, format, ap);
    va_end(ap);
    return st;
}

uint32_t* trcheckEx_Q9LogCustExv_0(Q9LogImpl* handle, uint32_t level, const char* category)
{
    // The format of a category cell is a text no statement can have (it
    // begins with a zero byte), so it never meets a statement's own cell.
    try
    {
        static const std::string kCategoryFormat("\0category", 9);
        return Cell(handle, level, category, kCategoryFormat);
    }
    catch (...)
    {
        return &g_unavailableCell;
    }
}

uint32_t Q9LogCustWithCodeExv(Q9LogImpl* handle, uint32_t code, uint32_t level, const char* category,
                              const char* format, va_list args)
{
    return Write(handle, level, category, format, args, &code);
}

uint32_t* trcheckEx_Q9Log_(uint32_t level, const char* category, const char* format)
{
    return Cell(Q9LOG_DEFAULT_HANDLE, level, category, format);
}

uint32_t Q9Log(uint32_t level, const char* category, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    uint32_t st = Write(Q9LOG_DEFAULT_HANDLE, level, category, format, ap);
    va_end(ap);
    return st;
}

bool Q9LogCellUnavailable(const uint32_t* cell)
{
    // Only pointer identity counts; the shared cell's value is always 0.
    return cell == &g_unavailableCell;
}

void Q9LogTestSetCellAnswer(Q9LogTestCell answer)
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.answer = answer;
}

void Q9LogTestSetSink(Q9LogTestSink sink, void* context)
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = sink;
    s.sinkContext = context;
}

void Q9LogTestReset()
{
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.answer = Q9LOG_TEST_CELL_AUTO;
    s.sink = nullptr;
    s.sinkContext = nullptr;
    // Custom logs and all cells remain; only the default log is closed.
    if (s.defaultLog)
        CloseImpl(s.defaultLog);
    s.defaultLog = nullptr;
}
