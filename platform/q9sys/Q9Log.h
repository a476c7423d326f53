// Log service of the system library.
//
// A log is opened from an ini section with the keys
//   file   - the log file (windows-1251 bytes); absent or empty: the log is
//            open but discards its lines
//   level  - the lowest level written (0 progress, 1 warnings, 2 errors; default 0)
//   append - 1 (default) appends to the file, 0 empties it at open
//   flush  - 1 (default) writes every line through to the file as it is
//            logged, so a process that crashes loses no line; 0 keeps lines
//            in a buffer until it fills, the log is flushed or it closes
// Each call writes one line:
//   "YYYY-MM-DD hh:mm:ss.mmm <thread id> <level> [<category>] <text>"
// with the local time to the millisecond. Texts are formatted by Q9Format
// (Windows forms %I64d... understood).
//
// Handles are Q9LogImpl*. The all-bits-set handle (Q9LOG_DEFAULT_HANDLE) is
// the default log (Q9LogOpenEx) for writes, checks and close; 0 is accepted
// by close. A log that is not open writes nothing.
//
// Enable cells: every log statement of the system asks once for the u32 cell
// of its (log, level, category, format) and keeps what it read. Cells live for
// the whole process at stable addresses; a new cell holds 1 when the log
// writes that level and 0 when it does not. A log that is not open answers
// with no cell (null), so statements first reached before the log is opened
// stay enabled. A cell that cannot be looked up for want of memory is
// answered by one shared cell holding 0 (Q9LogCellUnavailable), so that the
// statement writes nothing this time, and a caller that knows it asks again
// next time.
//
// Nothing here throws: a line that cannot be formatted or kept for want of
// memory is skipped (Q9LOG_E_NO_MEMORY), the next one written.
#pragma once

#include <cstdarg>
#include <cstdint>

struct Q9LogImpl;

#define Q9LOG_DEFAULT_HANDLE (reinterpret_cast<Q9LogImpl*>(~static_cast<uintptr_t>(0)))

// Opens a log from section of the ini handle (the default ini handle is
// accepted). Returns 0, or Q9LOG_S_NOTE (0x5000, success) when the section
// names no file and the log discards its lines; Q9LOG_E_OPEN when the file
// cannot be opened; Q9LOG_E_BAD_INI when the ini handle is not open;
// Q9LOG_E_BAD_ARG for a null handle pointer.
uint32_t Q9LogCustOpenEx(Q9LogImpl** handle, const char* section, void* ini);

// Opens (or reopens with new settings) the default log; results as above.
uint32_t Q9LogOpenEx(const char* section, void* ini);

// The enable cell of one statement of a custom log (or the default log), or null.
uint32_t* trcheckEx_Q9LogCustExv_(Q9LogImpl* handle, uint32_t level, const char* category, const char* format);

// Writes one line. 0 on success (also when the level is below the log's
// threshold); Q9LOG_E_BAD_HANDLE when the log is not open; Q9LOG_E_NO_MEMORY,
// the line skipped, when memory runs out.
uint32_t Q9LogCustExv(Q9LogImpl* handle, uint32_t level, const char* category, const char* format, va_list args);
uint32_t Q9LogCustFlush(Q9LogImpl* handle);
uint32_t Q9LogCustClose(Q9LogImpl* handle);

// Default-log statements: errors (level 2) and progress lines (level 0).
uint32_t* trcheckEx_Q9LogError_(const char* category, const char* format);
uint32_t Q9LogError(const char* category, const char* format, ...);
uint32_t* trcheckEx_Q9LogInfoEx_(const char* category, const char* format);
uint32_t Q9LogInfoEx(const char* category, const char* format, ...);

// The enable cell of a whole category: one cell per (log, level, category),
// shared by every statement of that level and category whatever its format,
// so that a category is switched on or off in one place. Same rules as
// trcheckEx_Q9LogCustExv_ otherwise.
uint32_t* trcheckEx_Q9LogCustExv_0(Q9LogImpl* handle, uint32_t level, const char* category);

// Writes one line carrying a code: the formatted text followed by
// " (code <code>)", the code in decimal. Results as Q9LogCustExv.
uint32_t Q9LogCustWithCodeExv(Q9LogImpl* handle, uint32_t code, uint32_t level, const char* category,
                              const char* format, va_list args);

// Default-log statements of any level.
uint32_t* trcheckEx_Q9Log_(uint32_t level, const char* category, const char* format);
uint32_t Q9Log(uint32_t level, const char* category, const char* format, ...);

// True for the cell answered when a cell cannot be looked up for want of
// memory: the statement counts as off this time and asks again next time.
bool Q9LogCellUnavailable(const uint32_t* cell);

// ---- Test support -------------------------------------------------------
// What trcheckEx_... answer: the cell rule above (AUTO), or always no cell,
// a cell set to 0, a cell set to 1 (the cell is created when missing, also
// for a log that is not open).
enum Q9LogTestCell
{
    Q9LOG_TEST_CELL_AUTO,
    Q9LOG_TEST_CELL_NULL,
    Q9LOG_TEST_CELL_ZERO,
    Q9LOG_TEST_CELL_ONE
};
void Q9LogTestSetCellAnswer(Q9LogTestCell answer);

// Receives every line an open log writes (after the level filter), with
// the handle it was written through and the formatted text without its
// header; called under the service's lock,
// so it must not log. Null removes it.
typedef void (*Q9LogTestSink)(void* context, Q9LogImpl* handle, uint32_t level, const char* category, const char* text);
void Q9LogTestSetSink(Q9LogTestSink sink, void* context);

// Back to the state at load: cell answer AUTO, no sink, default log closed.
// Cells handed out before stay valid.
void Q9LogTestReset();
