// The steps of the main object's method frame, for the files that define
// its methods (com/OleKavel.h describes the frame).
//
// Each method has log statements of its own (each with its own enable word,
// asked of the log service on its first execution), so the steps that log
// are macros written into the method; they take the method's name from the
// body's opening line, KAVEL_METHOD.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "base/Log.h"
#include "base/OnlineTimer.h"
#include "com/ComConvert.h"
#include "com/KavelError.h"
#include "com/methods/Generate.h"
#include "platform/com/Bstr.h"
#include "platform/q9sys/Q9Printable.h"
#include "platform/win32/Win32Time.h"
#include "storage/Records.h"

// How a text argument is converted into its buffer (the rules of the
// catalogue, com/methods/OleKavelCatalogue.h).
enum class EKavelRule
{
    strict,
    lenient,
    quiet,
    bounded
};

// A converted text of a method: its buffer's bytes and its rule.
struct SKavelText
{
    size_t size;
    EKavelRule rule;
};

// SKavelTexts_<Name> of every method, from its catalogue row.
TQ4_OLE_KAVEL_CATALOGUE(TQ4_KAVEL_ROW_TEXTS, )

// The opening line of every body that logs or times: the method's name,
// from which the steps below take it (the name is written nowhere else).
#define KAVEL_METHOD(name)                                                                                             \
    [[maybe_unused]] static constexpr char kavelName_[] = #name;                                                       \
    [[maybe_unused]] static constexpr char kavelLogName_[] = "COleKavel::" #name;                                      \
    using kavelTexts_ [[maybe_unused]] = SKavelTexts_##name

// Step 1: the method's timer "COleKavel::<method>", created on its first
// call, measuring until the method returns.
#define KAVEL_TIMER()                                                                                                  \
    static OnlineTimer kavelTimer_(kavelLogName_);                                                                     \
    OnlineTimerGuard kavelTimerGuard_(kavelTimer_)

// Step 3: the thread line.
#define KAVEL_THREAD_LINE() TQ4_LOG_INFO("%s - ThreadId(%d)", kavelLogName_, ThreadIdForLog())

// Step 4: the parameter line, "COleKavel::<method>: " and the method's own
// format with its arguments; without a format, the method's name alone. The
// texts among the arguments are the caller's: the line shows each of them
// as printable text (KavelShown).
#define KAVEL_PARAM_LINE(...) TQ4_KAVEL_CAT(KAVEL_PARAM_LINE_, __VA_OPT__(WITH))(__VA_ARGS__)
#define KAVEL_PARAM_LINE_() TQ4_LOG_INFO("%s", kavelLogName_)
#define KAVEL_PARAM_LINE_WITH(format, ...)                                                                             \
    TQ4_LOG_INFO("%s: " format, kavelLogName_ __VA_OPT__(, KAVEL_SHOWN_EACH(__VA_ARGS__)))
// KavelShown applied to each of one to five arguments.
#define KAVEL_SHOWN_EACH(...) TQ4_KAVEL_CAT(KAVEL_SHOWN_, TQ4_KAVEL_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define KAVEL_SHOWN_1(a) KavelShown(a)
#define KAVEL_SHOWN_2(a, ...) KavelShown(a), KAVEL_SHOWN_1(__VA_ARGS__)
#define KAVEL_SHOWN_3(a, ...) KavelShown(a), KAVEL_SHOWN_2(__VA_ARGS__)
#define KAVEL_SHOWN_4(a, ...) KavelShown(a), KAVEL_SHOWN_3(__VA_ARGS__)
#define KAVEL_SHOWN_5(a, ...) KavelShown(a), KAVEL_SHOWN_4(__VA_ARGS__)

// Step 4 without a thread line: the method's name alone.
#define KAVEL_NAME_LINE() KAVEL_PARAM_LINE_()

// Steps 3 and 4: the thread line and the parameter line.
#define KAVEL_LINES(...)                                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        KAVEL_THREAD_LINE();                                                                                           \
        KAVEL_PARAM_LINE(__VA_ARGS__);                                                                                 \
    } while (0)

// A failure with error information and its log line, "COleKavel::<method>
// error - <text>", at level 2 (error): a log that keeps errors alone has it.
#define KAVEL_FAIL(text)                                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        const std::string kavelError_ = (text);                                                                        \
        TQ4_LOG_ERROR("%s error - %s", kavelLogName_, kavelError_.c_str());                                            \
        return ReportKavelError(kavelError_.c_str());                                                                  \
    } while (0)

// Step 2: the text argument Name converted into its buffer NameText, of
// the width and by the rule of the method's catalogue row. The strict rule's
// failure is the input error; the quiet and bounded rules' is E_FAIL. Both
// carry why the text was refused (TextRefusal) as error information, the
// input error after its own text.
#define KAVEL_TEXT(name)                                                                                               \
    KAVEL_TEXT_BUFFER(name);                                                                                           \
    KAVEL_TEXT_CONVERT(name)
// The same in two steps, for a body that has to act between them.
#define KAVEL_TEXT_BUFFER(name) char name##Text[kavelTexts_::name.size]
#define KAVEL_TEXT_CONVERT(name)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        switch (ConvertText(kavelTexts_::name.rule, name, name##Text, sizeof name##Text))                              \
        {                                                                                                              \
        case EKavelConversion::done:                                                                                   \
            break;                                                                                                     \
        case EKavelConversion::wrong_input:                                                                            \
            KAVEL_FAIL(KavelErrorText("Wrong input parameters: " + m_holder.m_lastError,                               \
                                      TextRefusal(#name, name, kavelTexts_::name.size)));                              \
        case EKavelConversion::refused:                                                                                \
            return ReportKavelFailure(TextRefusal(#name, name, kavelTexts_::name.size).c_str());                       \
        }                                                                                                              \
    } while (0)

// Step 6: the journal line write makes (a call of a journal writer on
// m_journal). A call that finds the journal closed writes nothing; one whose
// line is not written whole ends here, E_FAIL with why, before its
// operation and without the error line of KAVEL_FAIL (a run of failures
// logs its start once).
#define KAVEL_JOURNAL(write)                                                                                           \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!JournalTakesLines() || !Journaled(kavelName_, (write)))                                                   \
            return JournalRefused();                                                                                   \
    } while (0)

// Step 5.
#define KAVEL_CHECK_CONNECTION()                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!Connected())                                                                                              \
            return NotConnected();                                                                                     \
    } while (0)

// A text argument of a parameter line as the line shows it
// (Q9PrintableText), held in a temporary that lives until the statement that
// writes the line has ended; a null text as it stands.
struct SKavelShownText
{
    std::string text;
};
inline const char* KavelShown(const char* text, SKavelShownText&& held = SKavelShownText())
{
    if (!text)
        return text;
    held.text = Q9PrintableText(text);
    return held.text.c_str();
}
// Any other argument (a number) as it stands.
template <class T>
requires std::is_arithmetic_v<T> T KavelShown(T value)
{
    return value;
}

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

// Why the text argument of that name was refused for a buffer of size
// bytes: "<name> is null", "<name> is longer than <size - 1> characters" or
// "<name> does not convert into <size - 1> bytes" (the code page made it
// longer). The text itself is never shown: it may be a password.
inline std::string TextRefusal(const char* name, BSTR text, size_t size)
{
    if (!text)
        return std::string(name) + " is null";
    const std::string limit = std::to_string(size - 1);
    if (SysStringLen(text) >= size)
        return std::string(name) + " is longer than " + limit + " characters";
    return std::string(name) + " does not convert into " + limit + " bytes";
}

// What a conversion by a rule gave.
enum class EKavelConversion
{
    done,
    wrong_input,
    refused
};

// The text converted into the buffer by the rule.
inline EKavelConversion ConvertText(EKavelRule rule, BSTR text, char* buffer, size_t size)
{
    switch (rule)
    {
    case EKavelRule::strict:
        return ConvertStrict(text, buffer, size) ? EKavelConversion::done : EKavelConversion::wrong_input;
    case EKavelRule::quiet:
        return ConvertStrict(text, buffer, size) ? EKavelConversion::done : EKavelConversion::refused;
    case EKavelRule::bounded:
        if (SysStringLen(text) >= size)
            return EKavelConversion::refused;
        break;
    case EKavelRule::lenient:
        break;
    }
    ConvertLenient(text, buffer, size);
    return EKavelConversion::done;
}
