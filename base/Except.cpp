/*
 * Builds the messages and codes of the exception family. Platform codes get their platform
 * description, printf-style text is formatted into a fixed buffer, and argument errors add " - "
 * and a parameter after the text. The printf-style argument constructor also asks the process log
 * whether to write its text, and writes it when the log says yes.
 */
#include "base/Except.h"

#include <cstdarg>

#include "base/Log.h"
#include "platform/q9sys/Q9Err.h"
#include "platform/q9sys/Q9Format.h"
#include "platform/q9sys/Q9Log.h"

namespace tq4base
{

namespace
{

constexpr size_t kFormatBuffer = 1024;

std::string Describe(unsigned code)
{
    const char* text = Q9ErrGetDescrStr(code);
    return text ? text : "";
}

// A null format counts as an empty one. A negative result from Q9FormatV gives an empty text,
// never what is left in the buffer.
std::string FormatBounded(const char* format, va_list args)
{
    char buf[kFormatBuffer];
    int n = Q9FormatV(buf, sizeof buf, format ? format : "", args);
    if (n < 0)
        return std::string();
    return buf;
}

} // namespace

CQ9Error::CQ9Error(const char* text, unsigned code_) : CExcept(text), code(code_) {}

CQ9Error::CQ9Error(const std::string& text, unsigned code_) : CExcept(text), code(code_) {}

CQ9Error::CQ9Error(unsigned code_) : CExcept(Describe(code_)), code(code_) {}

// The delegated constructor sets the code and the platform description first; the formatted text
// then replaces that description.
CQ9Error::CQ9Error(unsigned code_, const char* format, ...) : CQ9Error(code_)
{
    va_list ap;
    va_start(ap, format);
    message = FormatBounded(format, ap);
    va_end(ap);
    formatted = true;
}

CQ9Error::CQ9Error(const std::exception& e) : CExcept(e.what()), code(3) {}

CArgumentException::CArgumentException() : CQ9Error(2u) {}

CArgumentException::CArgumentException(const std::string& param) : CQ9Error(2u), parameter(param)
{
    message += " - ";
    message += parameter;
}

CArgumentException::CArgumentException(const char* format, ...) : CQ9Error(2u)
{
    va_list ap;
    va_start(ap, format);
    va_list logArgs;
    // Formatting uses up ap, so a copy is taken first for the log call below.
    va_copy(logArgs, ap);
    message = FormatBounded(format, ap);
    message += " - ";
    message += parameter;
    // The log line is the unformatted text with the same suffix, asked of the
    // log service at every construction.
    std::string logFormat = std::string(format ? format : "") + " - " + parameter;
    Q9LogImpl* h = GetLog()->Get();
    // The log statement is disabled when the cell is null or zero, and then nothing is written.
    const uint32_t* cell = trcheckEx_Q9LogCustExv_(h, 2, "", logFormat.c_str());
    if (cell && *cell)
        Q9LogCustExv(h, 2, "", logFormat.c_str(), logArgs);
    va_end(logArgs);
    va_end(ap);
    formatted = true;
}

CArgumentNullException::CArgumentNullException() : CArgumentException("") {}

void ThrowQ9ErrorFromStd(const std::exception& e)
{
    throw CQ9Error(e);
}

} // namespace tq4base
