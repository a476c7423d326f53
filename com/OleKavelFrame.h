// The steps of the main object's method frame, for the files that define
// its methods (com/OleKavel.h describes the frame).
//
// Each method has log statements of its own (each with its own enable word,
// asked of the log service on its first execution), so the steps that log
// are macros written into the method; their name argument is the method's
// name as a string literal.
#pragma once

#include <cstring>
#include <string>

#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "com/ComConvert.h"
#include "com/KavelError.h"
#include "platform/com/Bstr.h"
#include "platform/win32/Win32Time.h"

// Step 1: the method's timer, created on its first call, measuring until the
// method returns.
#define KAVEL_TIMER(name)                                                                                              \
    static OnlineTimer kavelTimer_("COleKavel::" name);                                                                \
    OnlineTimerGuard kavelTimerGuard_(kavelTimer_)

// Step 3: the thread line.
#define KAVEL_THREAD_LINE(name) TQ4_LOG_INFO("COleKavel::" name " - ThreadId(%d)", ThreadIdForLog())

// Step 4 without a format of its own: the method's name alone.
#define KAVEL_NAME_LINE(name) TQ4_LOG_INFO("COleKavel::" name)

// Steps 3 and 4: the thread line and the parameter line.
#define KAVEL_LINES(name, ...)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        KAVEL_THREAD_LINE(name);                                                                                       \
        TQ4_LOG_INFO(__VA_ARGS__);                                                                                     \
    } while (0)

// A failure with error information and its log line.
#define KAVEL_FAIL(name, text)                                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        const std::string kavelError_ = (text);                                                                        \
        TQ4_LOG_INFO("COleKavel::" name " error - %s", kavelError_.c_str());                                           \
        return ReportKavelError(kavelError_.c_str());                                                                  \
    } while (0)

// Step 2, strict: a null text, or one that does not convert into the buffer,
// is the input error.
#define KAVEL_STRICT(name, text, buffer)                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!ConvertStrict(text, buffer, sizeof(buffer)))                                                              \
            KAVEL_FAIL(name, "Wrong input parameters: " + m_holder.m_lastError);                                       \
    } while (0)

// Step 5.
#define KAVEL_CHECK_CONNECTION()                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!Connected())                                                                                              \
            return NotConnected();                                                                                     \
    } while (0)

// The id of the calling thread, as the thread lines print it.
inline int ThreadIdForLog()
{
    return static_cast<int>(GetCurrentThreadId());
}

// The strict conversion: true with the text in the buffer; false for a null
// text, a text of as many characters as the buffer has bytes or more, and a
// text whose converted form does not fit.
inline bool ConvertStrict(BSTR text, char* buffer, size_t size)
{
    std::memset(buffer, 0, size);
    if (!text)
        return false;
    return BSTRToChar(nullptr, text, buffer, static_cast<int>(size)) == S_OK;
}

// The lenient conversion: the text in the buffer, or the empty text when it
// is null, does not convert or is too long for the buffer (a text cut to the
// buffer could name another client or instrument).
inline void ConvertLenient(BSTR text, char* buffer, size_t size)
{
    if (BSTRToChar(nullptr, text, buffer, static_cast<int>(size)) != S_OK)
        std::memset(buffer, 0, size);
}
